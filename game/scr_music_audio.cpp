// Script file scr_music_audio: one music stream per room that has music, its id kept in a global
// named after the room ("m_" and the room's name), read from "music/<global>.ogg".
#include "game/records.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

// The rooms with music, in the order their streams are made.
#define GAME_MUSIC_STREAMS(X)                                                                              \
    X(m_main_menu)                                                                                         \
    X(m_quenvelt_map1) X(m_quenvelt_map2) X(m_quenvelt_map3) X(m_quenvelt_map4)                            \
    X(m_tuvo_belko_map1) X(m_tuvo_belko_map2) X(m_tuvo_belko_map3)                                         \
    X(m_virstenna_palace_map1) X(m_virstenna_palace_map2) X(m_virstenna_palace_map3)                       \
    X(m_virstenna_palace_map4) X(m_virstenna_palace_map5) X(m_virstenna_palace_map6)                       \
    X(m_virstenna_palace_map7) X(m_virstenna_palace_map8) X(m_virstenna_palace_map9)                       \
    X(m_virstenna_palace_map10) X(m_virstenna_palace_map11)                                                \
    X(m_kelsibor_cave_map1) X(m_kelsibor_cave_map2)                                                        \
    X(m_fairy_pool)                                                                                        \
    X(m_tressomar_ship_map1) X(m_tressomar_ship_map2) X(m_tressomar_ship_map3) X(m_tressomar_ship_map4)    \
    X(m_ruvelle_forest_map1) X(m_ruvelle_forest_map2)                                                      \
    X(m_salvenor_map1) X(m_salvenor_map2) X(m_salvenor_map3) X(m_salvenor_map4)                            \
    X(m_pirthel_forest_map1) X(m_pirthel_forest_map2) X(m_pirthel_forest_map3)                             \
    X(m_maldoviq_palace_map1) X(m_maldoviq_palace_map2) X(m_maldoviq_palace_map3)                          \
    X(m_maldoviq_palace_map4) X(m_maldoviq_palace_map5) X(m_maldoviq_palace_map6)                          \
    X(m_maldoviq_palace_map7) X(m_maldoviq_palace_map8) X(m_maldoviq_palace_map9)                          \
    X(m_ferrowyn_map1) X(m_ferrowyn_map2) X(m_ferrowyn_map3) X(m_ferrowyn_map4) X(m_ferrowyn_map5)         \
    X(m_ferrowyn_map6) X(m_ferrowyn_map7) X(m_ferrowyn_map8) X(m_ferrowyn_map9) X(m_ferrowyn_map10)        \
    X(m_ferrowyn_map11) X(m_ferrowyn_map12) X(m_ferrowyn_map13)                                            \
    X(m_shrine_of_brellin_map1) X(m_shrine_of_brellin_map2) X(m_shrine_of_brellin_map3)                    \
    X(m_lumarec_lake_map1) X(m_lumarec_lake_map2) X(m_lumarec_lake_map3) X(m_lumarec_lake_map4)            \
    X(m_lumarec_lake_map5) X(m_lumarec_lake_map6) X(m_lumarec_lake_map7) X(m_lumarec_lake_map8)            \
    X(m_lumarec_lake_map9) X(m_lumarec_lake_map10)                                                         \
    X(m_ostrevane_tower_map1) X(m_ostrevane_tower_map2) X(m_ostrevane_tower_map3)                          \
    X(m_ostrevane_tower_map4)                                                                              \
    X(m_cendrollo_swamp_map1) X(m_cendrollo_swamp_map2) X(m_cendrollo_swamp_map3)

namespace {

// Pastes and stringizes the bare list entry, so X(m_fairy_pool) defines the record g_m_fairy_pool
// for the script global "m_fairy_pool". The semicolon sits inside the macro because the list puts
// nothing between its entries.
#define GAME_MUSIC_GLOBAL(name) ZSC_DEFINE_GLOBAL(g_##name, #name);
// One record per list entry, defined ahead of the script because its body names each of them. The
// same list drives the definitions here and the stream creation below, so a room added to it gets
// both and the two cannot drift apart. An entry may appear only once, since a repeat would define
// the same record twice.
GAME_MUSIC_STREAMS(GAME_MUSIC_GLOBAL)
#undef GAME_MUSIC_GLOBAL

ZSC_DEFINE_GLOBAL(g_scr_music_audio, "scr_music_audio");

}  // namespace

// function scr_music_audio()
ZSC_SCRIPT(scr_music_audio) {
    // m_main_menu = audio_create_stream("music/m_main_menu.ogg"); ... for every room with music.
#define GAME_MUSIC_CREATE(name) global(g_##name) = call(f_audio_create_stream, ZSC_STR("music/" #name ".ogg"));
    // Expands to one assignment per entry, in list order. For m_fairy_pool the adjacent literals
    // join at compile time into "music/m_fairy_pool.ogg", and the returned id goes into global
    // m_fairy_pool. Renaming an entry therefore changes the global and the expected file name
    // together. Each run creates the streams again and replaces the ids held from the run before.
    GAME_MUSIC_STREAMS(GAME_MUSIC_CREATE)
#undef GAME_MUSIC_CREATE
}

// Only binds the function to its global; no stream is created here. The room globals get their ids
// when scr_music_audio itself is called, which has to come before any code that reads them as
// streams, such as the new game's copy of g_m_main_menu into g_music.
ZSC_GLOBAL_SCRIPT(__scr_music_audio) { global(g_scr_music_audio) = method(zsc_Script_scr_music_audio, false); }
