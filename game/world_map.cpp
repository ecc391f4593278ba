// The world map: the cursor the player steers over it, the nodes that start an area, the arrow
// of the reworked mode, and the exits by which each area returns to the map (the unlocking ones
// open the next area on their first use).
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(scr_textures_flush);
ZSC_DECLARE_SCRIPT(scr_worldname_sub);
ZSC_DECLARE_SCRIPT(draw_text_outlined);

namespace {

// The cursor's axis flags: a held key raises one during a Step, and the same Step lowers both
// again once the speeds are settled.
ZSC_DEFINE_VARIABLE(v_hortmove, "hortmove");
ZSC_DEFINE_VARIABLE(v_vertmove, "vertmove");
// Steps left before a guarded exit works again; 0 means it is open.
ZSC_DEFINE_VARIABLE(v_hit_timer, "hit_timer");

// The area names the cursor shows, and the unlock flags of the twelve areas that have one.
#define GAME_AREA_NAMES(X)                                                                             \
    X(quenvelt) X(tuvo_belko) X(virstenna_palace) X(kelsibor_cave) X(fairy_pool) X(tressomar_ship)    \
    X(ruvelle_forest) X(salvenor) X(pirthel_forest) X(maldoviq_palace) X(ferrowyn) X(shrine_of_brellin) \
    X(lumarec_lake) X(ostrevane_tower) X(cendrollo_swamp)
// One token builds both the C++ names and the game's names, so the spelling in the list must match
// the game's globals. For instance, fairy_pool gives g_txt_world_fairy_pool for
// "txt_world_fairy_pool" and g_world_unlocked_fairy_pool for "world_unlocked_fairy_pool".
#define GAME_AREA_GLOBALS(area)                                 \
    ZSC_DEFINE_GLOBAL(g_txt_world_##area, "txt_world_" #area); \
    ZSC_DEFINE_GLOBAL(g_world_unlocked_##area, "world_unlocked_" #area);
GAME_AREA_NAMES(GAME_AREA_GLOBALS)
#undef GAME_AREA_GLOBALS

constexpr double kMenuDepth = -10, kMenuOffset = 192;
constexpr double kFadeDepth = -1000;
constexpr double kHighlight = 2;  // drawn fully opaque: alpha is clamped when drawn
constexpr double kBlack = 0, kWhite = 0xFFFFFF, kNameLineSep = 30;
constexpr int32_t kExitSound = asset::snd_collect;
constexpr double kWorldMapRoom = 4;
constexpr double kCutsceneGuardSteps = 80;

using game::Exists;
// Tests the running instance's collision mask at its present position, so the answer depends on
// whose event calls it: a node asks about the cursor, the cursor about nodes, and an exit about
// the player's attack.
bool Over(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), object));
}
// A flag compared with true; a value never set is not true.
bool IsTrue(const RValue& v) { return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(true); }
bool Flag(const Frame& f, const VariableRecord& g) { return IsTrue(f.global(g).get()); }
bool IsSet(const RValue& v) { return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED; }

// ---- The nodes ---------------------------------------------------------------------------------

struct Node {
    // Points to the global's record and not to its value, so an area unlocked during play opens
    // its node at the next Step.
    const VariableRecord* flag;  // null: always open
    double spawnX, spawnY;
    int32_t room;
    const char* group;
    int32_t sprites[4];  // for lang 0 and the others / 2 / 3 / 4; {-1}: never switched
};

// Runs for each node on every step and does two separate things: it lights and starts the node
// under the cursor, then picks the sprite for the language. The second part runs for a locked node
// too.
void NodeStep(Frame& f, const Node& n) {
    f.line(1);
    // The null test must come first, since a node that is always open has no record to read.
    if (!n.flag || Flag(f, *n.flag)) {
        if (Over(f, asset::obj_kaleth_cursor)) {
            f.self(v_image_alpha) = kHighlight;
            // The fade doubles as the lock on starting: once it exists, a jump key still held can
            // neither create a second fade nor change the destination. The highlight above is
            // outside this test and stays on during the fade.
            if (!Exists(f, asset::obj_fade) && truth(f.global(g_key_jump))) {
                f.global(g_player_spawn_x) = n.spawnX;
                f.global(g_player_spawn_y) = n.spawnY;
                // The fade's Create runs inside this call, before the next line writes the
                // destination, so at that moment the global still holds its previous value. Code
                // in that Create cannot rely on it.
                f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth, asset::obj_fade);
                f.global(g_room_destination) = static_cast<double>(n.room);
                // Requested as soon as the area is chosen, ahead of the room change, so loading
                // can begin while the fade is on screen.
                f.call(f_texturegroup_load, str(n.group));
                f.global(g_flipped) = 1.0;
            }
        } else {
            f.self(v_image_alpha) = 0.0;
        }
    } else {
        // A locked node ends up as invisible as an open one without the cursor, and the jump key
        // is never looked at for it.
        f.self(v_image_alpha) = 0.0;
    }
    f.line(20);
    // A negative first entry marks a node with no sprites by language; leaving here keeps whatever
    // sprite the object already has.
    if (n.sprites[0] < 0) return;
    const RValue lang = f.global(g_lang).get();
    int32_t sprite = n.sprites[0];
    // Languages 2, 3 and 4 take entries 1, 2 and 3, so language 3 gives sprites[2]. Everything
    // else, including 0, 1 and a language not yet set, keeps entry 0. The kind is tested because a
    // text spelling the number would also compare equal; only a real switches the sprite.
    for (int32_t l = 2; l <= 4; ++l)
        if (lang.Kind() == KIND_REAL && lang == RValue(static_cast<double>(l))) sprite = n.sprites[l - 1];
    f.self(v_sprite_index) = static_cast<double>(sprite);
}

// node, unlock flag (none: always open), player point, first room, texture group, sprites
#define GAME_NODES(X)                                                                                                \
    X(obj_world_ferrowyn, nullptr, 78, 170, ferrowyn_map1, "txg_ferrowyn", NOSW)                                     \
    X(obj_world_fairy_pool, &g_world_unlocked_fairy_pool, 412, 171, fairy_pool, "txg_fairy_pool",                    \
      SW(spr_world_node_141, spr_world_node_383, spr_world_node_249, spr_world_node_424))                            \
    X(obj_world_quenvelt, &g_world_unlocked_quenvelt, 158, 159, quenvelt_map1, "txg_quenvelt", NOSW)                 \
    X(obj_world_tuvo_belko, nullptr, 355, 61, tuvo_belko_map1, "txg_tuvo_belko", NOSW)                               \
    X(obj_world_virstenna_palace, &g_world_unlocked_virstenna_palace, 521, 64, virstenna_palace_map1,                \
      "txg_virstenna",                                                                                               \
      SW(spr_world_node_567, spr_world_node_393, spr_world_node_350, spr_world_node_503))                            \
    X(obj_world_kelsibor_cave, &g_world_unlocked_kelsibor_cave, 1018, 181, kelsibor_cave_map1, "txg_kelsibor",       \
      SW(spr_world_node_358, spr_world_node_364, spr_world_node_248, spr_world_node_533))                            \
    X(obj_world_lumarec_lake, &g_world_unlocked_lumarec_lake, 101, 180, lumarec_lake_map1, "txg_lumarec",            \
      SW(spr_world_node_101, spr_world_node_361, spr_world_node_376, spr_world_node_191))                            \
    X(obj_world_tressomar_ship, &g_world_unlocked_tressomar_ship, 77, 48, tressomar_ship_map1, "txg_tressomar_ship", \
      SW(spr_world_node_329, spr_world_node_380, spr_world_node_12, spr_world_node_335))                             \
    X(obj_world_shrine_of_brellin, &g_world_unlocked_shrine_of_brellin, 235, 656, shrine_of_brellin_map1,            \
      "txg_shrine_of_brellin",                                                                                       \
      SW(spr_world_node_502, spr_world_node_377, spr_world_node_576, spr_world_node_456))                            \
    X(obj_world_maldoviq_palace, &g_world_unlocked_maldoviq_palace, 145, 65, maldoviq_palace_map1, "txg_maldoviq",   \
      SW(spr_world_node_529, spr_world_node_430, spr_world_node_548, spr_world_node_369))                            \
    X(obj_world_cendrollo_swamp, &g_world_unlocked_cendrollo_swamp, 88, 104, cendrollo_swamp_map1, "txg_cendrollo",  \
      SW(spr_world_node_112, spr_world_node_411, spr_world_node_473, spr_world_node_466))                            \
    X(obj_world_ostrevane_tower, &g_world_unlocked_ostrevane_tower, 128, 174, ostrevane_tower_map1, "txg_ostrevane", \
      SW(spr_world_node_513, spr_world_node_527, spr_world_node_293, spr_world_node_526))                            \
    X(obj_world_pirthel_forest, &g_world_unlocked_pirthel_forest, 1023, 145, pirthel_forest_map1, "txg_pirthel",     \
      SW(spr_world_node_538, spr_world_node_452, spr_world_node_443, spr_world_node_143))                            \
    X(obj_world_salvenor, nullptr, 996, 178, salvenor_map1, "txg_salvenor", NOSW)                                    \
    X(obj_world_ruvelle_forest, &g_world_unlocked_ruvelle_forest, 72, 177, ruvelle_forest_map1, "txg_ruvelle",       \
      SW(spr_world_node_173, spr_world_node_232, spr_world_node_544, spr_world_node_578))

// A name is needed here because braces do not protect commas in macro arguments: the list written
// out in a row would count as four arguments. These two macros may stand below GAME_NODES because
// they are expanded only where that list is used.
#define NOSW {-1, -1, -1, -1}
// The arguments follow the order of Node::sprites: the default first, then languages 2, 3 and 4.
// The commas are protected by the parentheses, so the whole call passes as one argument of a row.
#define SW(a, b, c, d) {asset::a, asset::b, asset::c, asset::d}

// The order in which the cursor names the node under it: where nodes overlap, the last wins.
struct NodeName {
    // The name is held as a pointer to its global and read while drawing, so a change of language
    // shows without touching this table.
    int32_t node;
    const VariableRecord* name;
};
// The unlock flags play no part in this table. With the cursor over both Quenvelt and Cendrollo,
// the last row, Cendrollo, gives the name.
const NodeName kNodeNames[] = {
    {asset::obj_world_quenvelt, &g_txt_world_quenvelt},
    {asset::obj_world_tuvo_belko, &g_txt_world_tuvo_belko},
    {asset::obj_world_virstenna_palace, &g_txt_world_virstenna_palace},
    {asset::obj_world_kelsibor_cave, &g_txt_world_kelsibor_cave},
    {asset::obj_world_fairy_pool, &g_txt_world_fairy_pool},
    {asset::obj_world_tressomar_ship, &g_txt_world_tressomar_ship},
    {asset::obj_world_ruvelle_forest, &g_txt_world_ruvelle_forest},
    {asset::obj_world_salvenor, &g_txt_world_salvenor},
    {asset::obj_world_pirthel_forest, &g_txt_world_pirthel_forest},
    {asset::obj_world_maldoviq_palace, &g_txt_world_maldoviq_palace},
    {asset::obj_world_ferrowyn, &g_txt_world_ferrowyn},
    {asset::obj_world_shrine_of_brellin, &g_txt_world_shrine_of_brellin},
    {asset::obj_world_lumarec_lake, &g_txt_world_lumarec_lake},
    {asset::obj_world_ostrevane_tower, &g_txt_world_ostrevane_tower},
    {asset::obj_world_cendrollo_swamp, &g_txt_world_cendrollo_swamp},
};

// ---- The exits ---------------------------------------------------------------------------------

struct Exit {
    // For an unlocking exit this is also the point used on every firing after the first.
    double x, y;                 // the cursor's point on the map when the exit opens nothing
    const VariableRecord* opens;  // the flag an unlocking exit sets on its first firing, else null
    double openX, openY;         // the cursor's point then: the opened area's own
    // True in one row alone, the plain exit of Ferrowyn; the exit there that unlocks the swamp
    // leaves the shop scene's flag as it is.
    bool clearsShopScene;
};

// Freezes the player, heads for the world map with the sound and the fade, and sets where the
// cursor will stand there.
void Depart(Frame& f, double cursorX, double cursorY, bool clearsShopScene) {
    f.line(3);
    // The write goes through the object index and needs an instance to land on, hence the test
    // before it.
    if (Exists(f, asset::obj_player)) f.dot(RValue(static_cast<double>(asset::obj_player)), v_can_move) = RValue(false);
    f.global(g_room_destination) = kWorldMapRoom;
    f.call(f_audio_play_sound, static_cast<double>(kExitSound), 1.0, false);
    // Besides covering the screen, this instance closes the exit: ExitStep returns while a fade
    // exists, so an attack that overlaps the exit for several steps causes one departure. The
    // destination is already written when its Create runs.
    f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), kFadeDepth, asset::obj_fade);
    f.global(g_cursor_spawn_x) = cursorX;
    f.global(g_cursor_spawn_y) = cursorY;
    if (clearsShopScene) f.global(g_shop_cs_played) = false;
}

// The player's attack fires an exit, not the player's body. The Salvenor exit that unlocks
// Quenvelt shows both paths: its first firing sets the flag and puts the cursor at (604, 156),
// Quenvelt's point; later ones put it at (535, 103), Salvenor's own.
void ExitStep(Frame& f, const Exit& e) {
    f.line(1);
    if (Exists(f, asset::obj_fade)) return;
    if (e.opens && !Flag(f, *e.opens)) {
        if (!Over(f, asset::obj_player_attack)) return;
        // Raised at once, not when the fade ends, so the next firing already takes the plain path
        // below.
        f.global(*e.opens) = true;
        Depart(f, e.openX, e.openY, e.clearsShopScene);
        return;
    }
    // Reached by exits that open nothing and by unlocking exits whose area is already open,
    // whichever way its flag was set.
    if (!Over(f, asset::obj_player_attack)) return;
    Depart(f, e.x, e.y, e.clearsShopScene);
}

// A cutscene in the room shuts the exit for 80 steps from the step it is first seen in.
void GuardedExitStep(Frame& f, const Exit& e) {
    // The exit is tried before the guard is armed, so the step that first sees a cutscene still
    // tests it. That step sets the timer to 80 and lowers it to 79; the next 79 steps skip the
    // exit while it runs down to 0.
    if (f.self(v_hit_timer) == RValue(0.0)) ExitStep(f, e);
    f.line(20);
    // Armed only from 0, so a cutscene that lasts does not keep resetting the count; one still
    // present when the count has run out starts a new one.
    if (Exists(f, asset::par_cutscene) && f.self(v_hit_timer) == RValue(0.0)) f.self(v_hit_timer) = kCutsceneGuardSteps;
    if (f.self(v_hit_timer) != RValue(0.0)) f.self(v_hit_timer) = f.self(v_hit_timer) - RValue(1.0);
}

// exit, own point, the flag it opens (none: plain), the opened area's point, clears the shop scene
#define GAME_EXITS(X)                                                                                 \
    X(obj_tt_quenvelt_to_map, 604, 156, nullptr, 0, 0, false)                                         \
    X(obj_tt_virstenna_to_map, 400, 378, nullptr, 0, 0, false)                                        \
    X(obj_tt_shrine_of_brellin_to_map, 233, 137, nullptr, 0, 0, false)                                \
    X(obj_tt_ruvelle_to_map, 119, 359, nullptr, 0, 0, false)                                          \
    X(obj_tt_tressomar_ship_to_map, 289, 65, nullptr, 0, 0, false)                                    \
    X(obj_tt_pirthel_to_map, 273, 223, nullptr, 0, 0, false)                                          \
    X(obj_tt_maldoviq_to_map, 411, 128, nullptr, 0, 0, false)                                         \
    X(obj_tt_ferrowyn_to_map, 508, 211, nullptr, 0, 0, true)                                          \
    X(obj_tt_tuvo_belko_to_map, 124, 92, nullptr, 0, 0, false)                                        \
    X(obj_tt_kelsibor_cave_to_map, 113, 235, nullptr, 0, 0, false)                                    \
    X(obj_tt_ostrevane_tower_to_map, 626, 319, nullptr, 0, 0, false)                                  \
    X(obj_tt_fairy_pool_to_map, 394, 200, nullptr, 0, 0, false)                                       \
    X(obj_tt_lumarec_to_map, 174, 301, nullptr, 0, 0, false)                                          \
    X(obj_tt_cendrollo_to_map, 83, 150, nullptr, 0, 0, false)                                         \
    X(obj_tt_salvenor_to_map, 535, 103, nullptr, 0, 0, false)                                         \
    X(obj_tt_salvenor_wunlock_to_map, 535, 103, &g_world_unlocked_quenvelt, 604, 156, false)          \
    X(obj_tt_lumarec_wunlock_to_map, 174, 301, &g_world_unlocked_maldoviq_palace, 411, 128, false)    \
    X(obj_tt_ferrowyn_wunlock_to_map, 508, 211, &g_world_unlocked_cendrollo_swamp, 83, 150, false)    \
    X(obj_tt_cendrollo_wunlock_to_map, 83, 150, &g_world_unlocked_ruvelle_forest, 119, 359, false)    \
    X(obj_tt_ruvelle_wunlock_to_map, 119, 359, &g_world_unlocked_fairy_pool, 394, 200, false)         \
    X(obj_tt_fairy_pool_wunlock_to_map, 394, 200, &g_world_unlocked_tressomar_ship, 289, 65, false)   \
    X(obj_tt_tressomar_ship_wunlock_to_map, 289, 65, &g_world_unlocked_shrine_of_brellin, 233, 137, false) \
    X(obj_tt_tuvo_belko_wunlock_to_map, 124, 92, &g_world_unlocked_ostrevane_tower, 626, 319, false)  \
    X(obj_tt_ostrevane_tower_wunlock_to_map, 626, 319, &g_world_unlocked_kelsibor_cave, 113, 235, false) \
    X(obj_tt_kelsibor_cave_wunlock_to_map, 113, 235, &g_world_unlocked_virstenna_palace, 400, 378, false)
// The two with the cutscene guard.
#define GAME_GUARDED_EXITS(X)                                                                          \
    X(obj_tt_quenvelt_wunlock_to_map, 604, 156, &g_world_unlocked_lumarec_lake, 174, 301, false)      \
    X(obj_tt_virstenna_palace_wunlock_to_map, 400, 378, &g_world_unlocked_pirthel_forest, 273, 223, false)

}  // namespace

// ---- obj_kaleth_cursor -------------------------------------------------------------------------

ZSC_EVENT(obj_kaleth_cursor, Create, 0) {
    ZSC_LINE(1);
    call(f_event_inherited);
    // Instances can be switched off as a group, and a switched-off controller would run no events;
    // this wakes it before the cursor depends on the key globals.
    call(f_instance_activate_object, asset::input_controller_object);
    // A fade time of 0 applies full volume at once, whatever gain the music had before.
    call(f_audio_sound_gain, global(g_music_playing).get(), 1.0, 0.0);
    // Draw shows this text before it looks for a name, so it must exist before the first frame.
    self(v_sub_text) = str("");
    self(v_moving) = false;
    self(v_cursor_move) = true;
    self(v_hortmove) = false;
    self(v_vertmove) = false;
    ZSC_LINE(9);
    script(zsc_Script_scr_textures_flush);
}

// Speeds are set from the keys, then cancelled by the border or by an axis without a key; after
// that the menu key is handled. The order matters, because each later test overrides the speeds
// chosen before it.
ZSC_EVENT(obj_kaleth_cursor, Step, 0) {
    ZSC_LINE(1);
    // With movement off, no axis flag is raised, so the tests further down bring both speeds to 0
    // and the cursor stops.
    if (IsTrue(self(v_cursor_move).get())) {
        const auto held = [&](const VariableRecord& key, const VariableRecord& speed, double value,
                              const VariableRecord& axis) {
            // A key that is not held changes nothing, so a later call wins only if its own key is
            // down.
            if (!truth(global(key))) return;
            self(speed) = value;
            self(axis) = true;
            self(v_moving) = true;
        };
        // The order settles opposite keys: left overrides right and down overrides up. Right and
        // up together give hspd 2 and vspd -3, a diagonal.
        held(g_key_right, v_hspd, 2, v_hortmove);
        held(g_key_left, v_hspd, -2, v_hortmove);
        held(g_key_up, v_vspd, -3, v_vertmove);
        held(g_key_down, v_vspd, 3, v_vertmove);
    }
    ZSC_LINE(20);
    // Placed after the keys so that touching the border overrides them on both axes.
    if (Over(*this, asset::obj_map_border)) {
        self(v_hspd) = 0.0;
        self(v_vspd) = 0.0;
    }
    if (!truth(self(v_moving))) {
        self(v_hspd) = 0.0;
        self(v_vspd) = 0.0;
    }
    // Speeds persist from step to step, so an axis without a key must be cleared by hand. If up is
    // released while right stays held, vspd goes from -3 to 0 and hspd remains 2.
    if (!truth(self(v_vertmove))) self(v_vspd) = 0.0;
    if (!truth(self(v_hortmove))) self(v_hspd) = 0.0;
    // Lowered only after the tests above have used them; a flag left up would keep the cursor
    // gliding after its key is released.
    self(v_vertmove) = false;
    self(v_hortmove) = false;
    self(v_moving) = false;
    ZSC_LINE(40);
    // A cutscene, a fade or any open menu blocks the key, so a menu cannot be stacked on another
    // or opened during a departure.
    if (!Exists(*this, asset::par_cutscene) && !Exists(*this, asset::obj_fade) && !Exists(*this, asset::par_menu) &&
        !Exists(*this, asset::obj_main_menu) && truth(global(g_key_menu))) {
        call(f_instance_create_depth, global(g_view_center_x) + RValue(kMenuOffset), global(g_view_center_y).get(),
             kMenuDepth, asset::obj_main_menu);
        // Written after the menu's Create, which runs inside the call above, so these values stand
        // over anything that event assigned to the same globals.
        global(g_main_menu_open) = true;
        global(g_mm_closed) = false;
        global(g_next_menu) = false;
        global(g_menu_back) = false;
        // The menu's Create has switched this cursor off, and a switched-off instance is not
        // destroyed: it waits, where it stands, for the menus to close.
        call(f_instance_destroy);
    }
    ZSC_LINE(50);
    // Tested last, so the keys of the step that first sees the fade still count and control ends
    // with the next step. Only Create turns movement on again here.
    if (Exists(*this, asset::obj_fade)) self(v_cursor_move) = false;
}

// Event number 64 is Draw GUI, so the positions below are fixed on the screen and do not follow
// the cursor or the view.
ZSC_EVENT(obj_kaleth_cursor, Draw, 64) {
    ZSC_LINE(1);
    script(zsc_Script_scr_worldname_sub);
    // Before the language screen has chosen the fonts the current font stays.
    if (const RValue font = global(g_txt_font).get(); IsSet(font)) call(f_draw_set_font, font);
    // Centred horizontally and aligned to the top, so the x passed below is the middle of the text
    // and the y its upper edge.
    call(f_draw_set_halign, 1.0);
    call(f_draw_set_valign, 0.0);
    ZSC_LINE(5);
    const RValue text = self(v_sub_text).get();
    // The changed camera is tested first and wins over widescreen. With neither global set, both
    // read as not true and the text goes to x 192.
    if (IsTrue(global(g_camera_changed).get()))
        script(zsc_Script_draw_text_outlined, 160.0, 150.0, kBlack, kWhite, text, kNameLineSep, 310.0);
    else if (!IsTrue(global(g_widescreen_on).get()))
        script(zsc_Script_draw_text_outlined, 192.0, 180.0, kBlack, kWhite, text, kNameLineSep, 360.0);
    else
        script(zsc_Script_draw_text_outlined, 214.0, 180.0, kBlack, kWhite, text, kNameLineSep, 360.0);
    // The name for the next frame: the one drawn now was chosen in the frame before.
    ZSC_LINE(20);
    // A name no language has set yet reads as none.
    for (const NodeName& n : kNodeNames)
        if (Over(*this, n.node)) {
            // No break follows, as the later rows must still get their turn to replace this name.
            const RValue name = global(*n.name).get();
            self(v_sub_text) = IsSet(name) ? name : str("");
        }
    // The loop only ever sets a name, so without this the last one would stay on screen after the
    // cursor leaves its node.
    if (!Over(*this, asset::par_world_node)) self(v_sub_text) = str("");
}

// ---- obj_win_arrow: shown in the reworked mode only ----------------------------------------------

// The runtime's comparison: the options' true and the start-up's text "1" both equal 1.
ZSC_EVENT(obj_win_arrow, Step, 0) {
    ZSC_LINE(1);
    // The arrow is only made transparent; its instance remains and checks the setting again at
    // each step.
    self(v_image_alpha) = global(g_quorvane) == RValue(1.0) ? 1.0 : 0.0;
}

// ---- The nodes ---------------------------------------------------------------------------------

#define GAME_NODE_STEP(object, flag, x, y, room, group, sprites) \
    ZSC_EVENT(object, Step, 0) {                                  \
        static const Node node{flag, x, y, asset::room, group, sprites}; \
        NodeStep(*this, node);                                    \
    }
// Makes one Step event for each row. Its Node is static, built the first time that event runs and
// then shared by all instances of the object, so nothing belonging to a single instance may be
// stored in it.
GAME_NODES(GAME_NODE_STEP)
#undef GAME_NODE_STEP

// ---- The exits ---------------------------------------------------------------------------------

#define GAME_EXIT_STEP(object, x, y, flag, openX, openY, shop) \
    ZSC_EVENT(object, Step, 0) {                                \
        static const Exit exit{x, y, flag, openX, openY, shop}; \
        ExitStep(*this, exit);                                  \
    }
GAME_EXITS(GAME_EXIT_STEP)
#undef GAME_EXIT_STEP

#define GAME_GUARDED_EXIT(object, x, y, flag, openX, openY, shop) \
    ZSC_EVENT(object, Create, 0) {                                 \
        ZSC_LINE(1);                                               \
        self(v_hit_timer) = 0.0;                                   \
    }                                                              \
    ZSC_EVENT(object, Step, 0) {                                   \
        static const Exit exit{x, y, flag, openX, openY, shop};    \
        GuardedExitStep(*this, exit);                              \
    }
GAME_GUARDED_EXITS(GAME_GUARDED_EXIT)
#undef GAME_GUARDED_EXIT
