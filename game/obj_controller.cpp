// The game controller: one persistent instance that owns the game's globals. Its Create gives them
// their start values and loads the slot used last; its Step runs the game's housekeeping in one
// fixed order of blocks, each a routine of this file; Escape ends the game.
#include <cstdio>
#include <string>

#include "game/game_rules.h"
#include "game/records.h"
#include "game/save_data.h"
#include "game/slot_menu.h"
#include "game/values.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(default_variables);
ZSC_DECLARE_SCRIPT(gameone_load);
ZSC_DECLARE_SCRIPT(gametwo_load);
ZSC_DECLARE_SCRIPT(gamethree_load);

namespace game {
}  // namespace game

// The rooms with a music and view rule of their own: room, then whether the wide view is allowed
// there (else the narrow view is forced). Each room plays the stream named after it.
#define GAME_ROOM_RULES(X)                                                                                  \
    X(quenvelt_map1, true) X(quenvelt_map2, false) X(quenvelt_map3, true) X(quenvelt_map4, false)          \
    X(tuvo_belko_map1, true) X(tuvo_belko_map2, false) X(tuvo_belko_map3, false)                           \
    X(virstenna_palace_map1, true) X(virstenna_palace_map2, true) X(virstenna_palace_map3, false)          \
    X(virstenna_palace_map4, true) X(virstenna_palace_map5, false) X(virstenna_palace_map6, true)          \
    X(virstenna_palace_map7, false) X(virstenna_palace_map8, true) X(virstenna_palace_map9, false)         \
    X(virstenna_palace_map10, false) X(virstenna_palace_map11, false)                                      \
    X(kelsibor_cave_map1, true) X(kelsibor_cave_map2, false)                                               \
    X(fairy_pool, true)                                                                                    \
    X(tressomar_ship_map1, true) X(tressomar_ship_map2, true) X(tressomar_ship_map3, false)                \
    X(tressomar_ship_map4, false)                                                                          \
    X(ruvelle_forest_map1, true) X(ruvelle_forest_map2, true)                                              \
    X(salvenor_map1, true) X(salvenor_map2, false) X(salvenor_map3, false) X(salvenor_map4, false)         \
    X(pirthel_forest_map1, true) X(pirthel_forest_map2, false) X(pirthel_forest_map3, false)               \
    X(maldoviq_palace_map1, true) X(maldoviq_palace_map2, true) X(maldoviq_palace_map3, false)             \
    X(maldoviq_palace_map4, false) X(maldoviq_palace_map5, true) X(maldoviq_palace_map6, false)            \
    X(maldoviq_palace_map7, true) X(maldoviq_palace_map8, false) X(maldoviq_palace_map9, false)            \
    X(ferrowyn_map1, true) X(ferrowyn_map2, false) X(ferrowyn_map3, false) X(ferrowyn_map4, false)         \
    X(ferrowyn_map5, false) X(ferrowyn_map6, false) X(ferrowyn_map7, true) X(ferrowyn_map8, false)         \
    X(ferrowyn_map9, false) X(ferrowyn_map10, false) X(ferrowyn_map11, true) X(ferrowyn_map12, false)      \
    X(ferrowyn_map13, false)                                                                               \
    X(shrine_of_brellin_map1, false) X(shrine_of_brellin_map2, false) X(shrine_of_brellin_map3, false)     \
    X(lumarec_lake_map1, true) X(lumarec_lake_map2, false) X(lumarec_lake_map3, false)                     \
    X(lumarec_lake_map4, false) X(lumarec_lake_map5, true) X(lumarec_lake_map6, false)                     \
    X(lumarec_lake_map7, false) X(lumarec_lake_map8, false) X(lumarec_lake_map9, false)                    \
    X(lumarec_lake_map10, false)                                                                           \
    X(ostrevane_tower_map1, true) X(ostrevane_tower_map2, false) X(ostrevane_tower_map3, false)            \
    X(ostrevane_tower_map4, false)                                                                         \
    X(cendrollo_swamp_map1, true) X(cendrollo_swamp_map2, true) X(cendrollo_swamp_map3, false)

namespace {

#define GAME_ROOM_STREAM(room, wide) ZSC_DEFINE_GLOBAL(g_m_##room, "m_" #room);
GAME_ROOM_RULES(GAME_ROOM_STREAM)
#undef GAME_ROOM_STREAM

struct RoomRule {
    int32_t room;
    VariableRecord& stream;
    bool wide;  // the wide view allowed; else the narrow view forced
};
#define GAME_ROOM_ROW(room, wide) {asset::room, g_m_##room, wide},
const RoomRule kRoomRules[] = {GAME_ROOM_RULES(GAME_ROOM_ROW)};
#undef GAME_ROOM_ROW

// The controller's own variables.
ZSC_DEFINE_VARIABLE(v_last_save_slot, "last_save_slot");
ZSC_DEFINE_VARIABLE(v_menu_speed, "menu_speed");
ZSC_DEFINE_VARIABLE(v_can_spawn, "can_spawn");
ZSC_DEFINE_VARIABLE(v_autosave, "autosave");

// Built-in variables.

// Globals the controller gives a start value.

// Globals set elsewhere that the blocks read.
ZSC_DEFINE_GLOBAL(g_widescreen, "widescreen");          // the wide-view option
ZSC_DEFINE_GLOBAL(g_camera_changed, "camera_changed");  // the 4:3 option

ZSC_DEFINE_FUNCTION(f_surface_get_width, "surface_get_width");
ZSC_DEFINE_FUNCTION(f_surface_exists, "surface_exists");
ZSC_DEFINE_FUNCTION(f_application_surface_is_enabled, "application_surface_is_enabled");
ZSC_DEFINE_FUNCTION(f_surface_get_height, "surface_get_height");
ZSC_DEFINE_FUNCTION(f_sprite_create_from_surface, "sprite_create_from_surface");
ZSC_DEFINE_FUNCTION(f_sprite_delete, "sprite_delete");

bool IsUnset(const RValue& v) { return v.Kind() == KIND_UNSET || v.Kind() == KIND_UNDEFINED; }
// A flag that may not have been set yet (an option read only by the boot object): unset is false.
bool Flag(const Frame& f, const VariableRecord& g) {
    const RValue v = f.global(g).get();
    return !IsUnset(v) && truth(v);
}
using game::Exists;

// ---- Step blocks -----------------------------------------------------------------------------

// 1: the health meter and maximum follow the life-ups taken; health stays full during a life-up.
void HealthCapacity(Frame& f) {
    struct Capacity {
        double maxHealth;
        int32_t meter;
    };
    static constexpr Capacity kCapacity[] = {{6, asset::spr_heart_meter_309},
                                             {8, asset::spr_heart_meter_310},
                                             {10, asset::spr_heart_meter_312},
                                             {12, asset::spr_heart_meter_313}};
    for (int i = 0; i < 4; ++i)
        if (f.global(g_lifeup) == RValue(static_cast<double>(i))) {
            f.global(g_max_health) = kCapacity[i].maxHealth;
            f.global(g_health_cap) = static_cast<double>(kCapacity[i].meter);
        }
    if (truth(f.global(g_lifeup_event))) f.global(g_health_amt) = f.global(g_max_health).get();
}

// 2: view, viewport, window and application surface for the aspect and the window scale, then
// the anchor the menus are placed at (a 384-wide area, 22 pixels in from the wide view's edge).
void ViewAndWindow(Frame& f) {
    const bool wide = truth(f.self(v_widescreen));
    f.global(g_widescreen_on) = f.self(v_widescreen).get();
    const RValue scale = f.global(g_window_scale).get();
    const auto window = [&](double width) {
        for (double s = 1; s <= 4; ++s)
            if (!IsUnset(scale) && scale == RValue(s)) f.call(f_window_set_size, width * s, 240.0 * s);
    };
    const RValue camera = f.global(v_view_camera, 0).get();
    const RValue aspect = f.global(g_camera_changed).get();
    // A game drawing without the application surface has none to size.
    const bool surface = truth(f.call(f_application_surface_is_enabled));
    const auto resize = [&](double width) {
        if (surface) f.call(f_surface_resize, f.global(v_application_surface).get(), width, 240.0);
    };
    const auto full = [&](double width) {
        f.call(f_camera_set_view_size, camera, width, 240.0);
        f.global(v_view_wport, 0) = width;
        f.global(v_view_hport, 0) = 240.0;
        window(width);
        resize(width);
    };
    if (wide) {
        full(430);
    } else if (IsUnset(aspect) || aspect == RValue(false)) {
        full(384);
    } else {
        f.global(v_view_wport, 0) = 320.0;
        window(320);
        resize(320);
    }
    const RValue x = f.call(f_camera_get_view_x, camera);
    f.global(g_view_center_x) = wide ? x + RValue(22.0) : x;
    f.global(g_view_center_y) = f.call(f_camera_get_view_y, camera);
}

// 3: all sound paused while the window has no focus.
void FocusAudio(Frame& f) {
    if (truth(f.call(f_window_has_focus)))
        f.call(f_audio_resume_all);
    else
        f.call(f_audio_pause_all);
}

// 4: an event freezes the world behind a snapshot of the screen until the event object clears
// the request; only the input, the collect-pause object and a life-up's animation keep running.
void EventPause(Frame& f) {
    if (truth(f.global(g_game_over))) return;
    const bool paused = truth(f.global(g_paused));
    const bool request = truth(f.global(g_event_pause));
    if (!paused && request) {
        // Without a surface to copy the pause still happens, behind no picture (a sprite id of -1,
        // which the end of the pause deletes to no effect).
        const RValue surface = f.global(v_application_surface).get();
        if (truth(f.call(f_surface_exists, surface)))
            f.self(v_pause_sprite) =
                f.call(f_sprite_create_from_surface, surface, 0.0, 0.0, f.call(f_surface_get_width, surface),
                       f.call(f_surface_get_height, surface), false, false, 0.0, 0.0);
        else
            f.self(v_pause_sprite) = -1.0;
        f.global(g_paused) = true;
        f.call(f_instance_deactivate_all, true);
        f.call(f_instance_activate_object, asset::input_controller_object);
        if (truth(f.global(g_lifeup_event))) f.call(f_instance_activate_object, asset::obj_lifeup_cs);
        f.call(f_instance_activate_object, asset::obj_collect_pause);
    } else if (paused && !request) {
        f.global(g_paused) = false;
        f.call(f_sprite_delete, f.self(v_pause_sprite).get());
        f.call(f_instance_activate_all);
    }
}

// 7: the pad vibrates while the player is hurt, and never without a player.
void Rumble(Frame& f) {
    if (!Flag(f, g_rumble_enabled)) return;
    if (Exists(f, asset::obj_player)) {
        const RValue hurt = f.global(g_hurtClock).get();
        f.global(g_rumble) = !IsUnset(hurt) && hurt != RValue(0.0);
    } else {
        if (Flag(f, g_rumble)) f.global(g_rumble) = false;
        if (Exists(f, asset::par_cutscene)) f.global(g_rumble) = false;
    }
}

// 8: one use of the bell gives 480 steps of effect, the first counted in the step it starts.
void BellTimer(Frame& f) {
    if (truth(f.global(g_bell_use)) && f.global(g_bell_timer) == RValue(0.0)) f.global(g_bell_timer) = 480.0;
    if (f.global(g_bell_timer) != RValue(0.0)) --f.global(g_bell_timer);
}

// 16: the room's music loops at full volume and fades out during a room-change fade; cutscenes
// see to their own sound. Nothing starts while `music` holds no sound (before the streams are
// made, a missing file's -1, or no audio).
void Music(Frame& f) {
    if (Exists(f, asset::par_cutscene)) return;
    if (Exists(f, asset::obj_fade)) {
        f.call(f_audio_sound_gain, f.global(g_music_playing).get(), 0.0, 400.0);
        return;
    }
    const RValue music = f.global(g_music).get();
    const uint32_t kind = music.Kind();
    if (kind != KIND_REAL && kind != KIND_INT32 && kind != KIND_INT64) return;
    if (!(static_cast<double>(music) >= 0)) return;
    if (!truth(f.call(f_audio_is_playing, music))) {
        f.global(g_music_playing) = f.call(f_audio_play_sound, music, 1.0, true);
        f.call(f_audio_sound_gain, f.global(g_music_playing).get(), 1.0, 0.0);
    }
}

// The two view rules of the rooms: the wide view where the option asks for it, or the narrow one.
void WideAllowed(Frame& f) {
    if (Flag(f, g_widescreen) && !truth(f.self(v_widescreen))) f.self(v_widescreen) = true;
}
void NarrowForced(Frame& f) {
    if (truth(f.self(v_widescreen))) f.self(v_widescreen) = false;
}

// 17: the world map's music and view; leaving it re-arms the autosave of the next visit.
void WorldMapRoom(Frame& f) {
    if (f.global(v_room) == RValue(static_cast<double>(asset::main_menu))) {
        f.global(g_music) = f.global(g_m_main_menu).get();
        WideAllowed(f);
    } else {
        f.self(v_autosave) = false;
    }
}

// 19: each area room's music and view width.
void RoomRules(Frame& f) {
    const RValue room = f.global(v_room).get();
    for (const RoomRule& rule : kRoomRules) {
        if (room != RValue(static_cast<double>(rule.room))) continue;
        f.global(g_music) = f.global(rule.stream).get();
        if (rule.wide)
            WideAllowed(f);
        else
            NarrowForced(f);
        break;
    }
}

// 21: the ending room is shown narrow.
void EndingRoom(Frame& f) {
    if (f.global(v_room) == RValue(static_cast<double>(asset::rm_credits))) NarrowForced(f);
}

// ---- The world map and the menus -----------------------------------------------------------

ZSC_DEFINE_GLOBAL(g_world_unlocked_quenvelt, "world_unlocked_quenvelt");
ZSC_DEFINE_GLOBAL(g_world_unlocked_pirthel_forest, "world_unlocked_pirthel_forest");
ZSC_DEFINE_GLOBAL(g_world_unlocked_virstenna_palace, "world_unlocked_virstenna_palace");
ZSC_DEFINE_GLOBAL(g_world_unlocked_fairy_pool, "world_unlocked_fairy_pool");
ZSC_DEFINE_GLOBAL(g_world_unlocked_tressomar_ship, "world_unlocked_tressomar_ship");
ZSC_DEFINE_GLOBAL(g_world_unlocked_ruvelle_forest, "world_unlocked_ruvelle_forest");
ZSC_DEFINE_GLOBAL(g_world_unlocked_maldoviq_palace, "world_unlocked_maldoviq_palace");
ZSC_DEFINE_GLOBAL(g_world_unlocked_shrine_of_brellin, "world_unlocked_shrine_of_brellin");
ZSC_DEFINE_GLOBAL(g_world_unlocked_lumarec_lake, "world_unlocked_lumarec_lake");
ZSC_DEFINE_GLOBAL(g_world_unlocked_ostrevane_tower, "world_unlocked_ostrevane_tower");
ZSC_DEFINE_GLOBAL(g_world_unlocked_cendrollo_swamp, "world_unlocked_cendrollo_swamp");

constexpr double kOpeningTitleMusic = asset::snd_title;
constexpr double kMenuOffset = 192, kWideMenuOffset = 214, kMenuDepth = -10;
constexpr double kNoMenuSelect = 100;

bool InWorldMap(const Frame& f) { return f.global(v_room) == RValue(static_cast<double>(asset::main_menu)); }
bool Is(const Frame& f, const VariableRecord& g, bool value) {
    const RValue v = f.global(g).get();
    return !IsUnset(v) && v == RValue(value);
}
void Destroy(Frame& f, int32_t object) { f.call(f_instance_destroy, static_cast<double>(object)); }
void OpenMenu(Frame& f, int32_t menu, double offset = kMenuOffset) {
    f.call(f_instance_create_depth, f.global(g_view_center_x) + RValue(offset), f.global(g_view_center_y).get(),
           kMenuDepth, static_cast<double>(menu));
}

// One option key written on its own, the file opened and closed around it.
void WriteOption(Frame& f, const char* key, const RValue& value) {
    f.call(f_ini_open, ZSC_STR(game::kSaveFile));
    f.call(f_ini_write_string, ZSC_STR("options"), str(key), value);
    f.call(f_ini_close);
}
// A stored on/off option flips and is written as "1" or "0".
void ToggleOption(Frame& f, VariableRecord& g, const char* key) {
    const bool on = !Is(f, g, false);
    WriteOption(f, key, str(on ? "0" : "1"));
    f.global(g) = !on;
}

// 6: arriving on the world map refills health and continues and silences the opening title.
void WorldMapRefill(Frame& f) {
    if (!InWorldMap(f)) return;
    if (f.global(g_health_amt) != f.global(g_max_health).get())
        f.global(g_health_amt) = f.global(g_max_health).get();
    f.global(g_continues) = 3.0;
    if (truth(f.call(f_audio_is_playing, kOpeningTitleMusic))) f.call(f_audio_stop_sound, kOpeningTitleMusic);
}

// 9: the world-map cursor stands still during fades and the intro.
void WorldCursorFrozen(Frame& f) {
    if (!Exists(f, asset::obj_kaleth_cursor)) return;
    const bool busy = Exists(f, asset::cs_intro) || Exists(f, asset::obj_fade_intro) || Exists(f, asset::obj_fade);
    f.dot(RValue(static_cast<double>(asset::obj_kaleth_cursor)), v_cursor_move) = RValue(!busy);
}

// 10: with the menus closed, the world-map cursor comes back and the menus count as gone.
void WorldCursorBack(Frame& f) {
    if (!InWorldMap(f) || !Is(f, g_play_intro, false) || Exists(f, asset::par_cutscene) ||
        !Is(f, g_main_menu_open, false))
        return;
    if (!Exists(f, asset::par_menu) && !Exists(f, asset::obj_kaleth_cursor))
        f.call(f_instance_activate_object, static_cast<double>(asset::obj_kaleth_cursor));
    f.global(g_mm_closed) = true;
}

// 11: going back from a sub-menu brings the main menu again, once the sub-menu is gone.
void MainMenuAgain(Frame& f) {
    if (!InWorldMap(f) || Exists(f, asset::obj_fade)) return;
    for (const int32_t other : {asset::obj_options_menu, asset::obj_endgame_menu})
        if (!Exists(f, asset::obj_main_menu) && !Exists(f, other) && Is(f, g_mm_closed, false) &&
            Is(f, g_menu_back, true))
            OpenMenu(f, asset::obj_main_menu);
}

// 12: choices that move between menus wait until the rows are at rest.
void MenuPress(Frame& f) {
    if (Exists(f, asset::par_mm_item))
        f.self(v_menu_speed) = f.dot(RValue(static_cast<double>(asset::par_mm_item)), v_vspeed).get();
    f.self(v_menu_press) = f.self(v_menu_speed) != RValue(0.0);
}

// 13: the choice under the cursor, carried out when jump confirms it.
void MenuActions(Frame& f) {
    const RValue select = f.global(g_menuSelect).get();
    const auto at = [&](double value) { return select == RValue(value); };
    const bool confirm = truth(f.global(g_key_jump));
    const auto freely = [&] { return confirm && !truth(f.self(v_menu_press)); };
    const bool shown = Exists(f, asset::par_menu);
    const auto dropCursor = [&] { Destroy(f, asset::obj_mm_select); };

    if (at(0) && confirm && Is(f, g_first_run, true)) {
        f.global(g_main_menu_open) = false;
        dropCursor();
    }
    if (at(1) && freely()) {
        f.global(g_main_menu_open) = false;
        dropCursor();
        f.self(v_menu_press) = true;
    }
    // The entries that hand over to a sub-menu, which opens once the main menu has left the view.
    struct SubMenu {
        double select;
        int32_t menu;
    };
    static constexpr SubMenu kSubMenus[] = {{2, asset::obj_load_menu},     {3, asset::obj_save_menu},
                                            {4, asset::obj_options_menu},  {5, asset::obj_endgame_menu},
                                            {10, asset::obj_newgame_menu}, {11, asset::obj_extras_menu}};
    const auto subMenu = [&](const SubMenu& s) {
        if (!at(s.select)) return;
        if (freely()) {
            f.global(g_next_menu) = true;
            f.self(v_menu_press) = true;
            dropCursor();
        }
        if (Is(f, g_next_menu, true) && Is(f, g_mm_closed, true) && !Exists(f, s.menu)) OpenMenu(f, s.menu);
    };
    subMenu(kSubMenus[0]);
    subMenu(kSubMenus[1]);
    subMenu(kSubMenus[2]);
    subMenu(kSubMenus[3]);
    if (at(6) && shown && confirm) ToggleOption(f, g_quorvane, "quorvane");
    if (at(7) && freely()) {
        dropCursor();
        f.self(v_menu_press) = true;
        f.global(g_menu_back) = true;
        f.global(g_next_menu) = true;
    }
    if (at(8) && confirm) f.call(f_game_end);
    if (at(9) && shown && confirm) {
        const bool full = truth(f.call(f_window_get_fullscreen));
        f.call(f_window_set_fullscreen, !full);
        WriteOption(f, "fullscreen", str(full ? "0" : "1"));
    }
    subMenu(kSubMenus[4]);
    subMenu(kSubMenus[5]);
    if (at(12) && shown && confirm) {
        if (Is(f, g_camera_changed, true)) {
            WriteOption(f, "aspect", ZSC_STR("0"));
            f.global(g_camera_changed) = false;
        } else if (Is(f, g_widescreen, false)) {
            WriteOption(f, "wide", ZSC_STR("1"));
            f.global(g_widescreen) = true;
        } else {
            f.call(f_ini_open, ZSC_STR(game::kSaveFile));
            f.call(f_ini_write_string, ZSC_STR("options"), ZSC_STR("aspect"), ZSC_STR("1"));
            f.call(f_ini_write_string, ZSC_STR("options"), ZSC_STR("wide"), ZSC_STR("0"));
            f.call(f_ini_close);
            f.global(g_widescreen) = false;
            f.self(v_widescreen) = false;
            f.global(g_camera_changed) = true;
        }
    }
    if (at(13) && shown && confirm) ToggleOption(f, g_subtitles_enabled, "subtitles");
    if (at(18) && shown && confirm) ToggleOption(f, g_autosave, "autosave");
    if (at(20) && shown && confirm) {
        // The three characters in turn; a number the game never stores changes nothing.
        for (const double c : {0.0, 1.0, 2.0})
            if (f.global(g_character) == RValue(c)) {
                const double next = c == 2 ? 0.0 : c + 1;
                f.call(f_ini_open, ZSC_STR(game::kSaveFile));
                f.call(f_ini_write_real, ZSC_STR("options"), ZSC_STR("character"), next);
                f.call(f_ini_close);
                f.global(g_character) = next;
                break;
            }
    }
    if (at(21) && shown && confirm) f.global(g_health_toggle) = !truth(f.global(g_health_toggle));
    if (at(22) && shown && confirm) f.global(g_itemscheat) = !truth(f.global(g_itemscheat));
}

// 15: no menu, no selection; no cursor survives a hand-over between menus.
void MenuIdle(Frame& f) {
    if (!Exists(f, asset::par_menu)) f.global(g_menuSelect) = kNoMenuSelect;
    if (Is(f, g_next_menu, true)) Destroy(f, asset::obj_mm_select);
}

// 18: the world map ends any game-over state and any boss encounter.
void WorldMapReset(Frame& f) {
    if (!InWorldMap(f)) return;
    f.global(g_game_over) = false;
    if (Exists(f, asset::obj_game_over)) Destroy(f, asset::obj_game_over);
    if (Is(f, g_scripted_cs_trigger, true)) f.global(g_scripted_cs_trigger) = false;
}

// 20: the first visit of the world map in a run opens the main menu.
void FirstVisit(Frame& f) {
    if (!InWorldMap(f) || !Is(f, g_first_run_trigger, false)) return;
    f.global(g_first_run_trigger) = true;
    OpenMenu(f, asset::obj_main_menu, Is(f, g_widescreen, true) ? kWideMenuOffset : kMenuOffset);
}

// 23: every unlocked area has its node on the world map, except while a new game is being set up.
void AreaNodes(Frame& f) {
    if (truth(f.self(v_new_variable_set)) || !InWorldMap(f)) return;
    struct Node {
        const VariableRecord& flag;
        int32_t node;
    };
    static const Node kNodes[] = {{g_world_unlocked_quenvelt, asset::obj_world_quenvelt},
                                  {g_world_unlocked_pirthel_forest, asset::obj_world_pirthel_forest},
                                  {g_world_unlocked_virstenna_palace, asset::obj_world_virstenna_palace},
                                  {g_world_unlocked_kelsibor_cave, asset::obj_world_kelsibor_cave},
                                  {g_world_unlocked_fairy_pool, asset::obj_world_fairy_pool},
                                  {g_world_unlocked_tressomar_ship, asset::obj_world_tressomar_ship},
                                  {g_world_unlocked_ruvelle_forest, asset::obj_world_ruvelle_forest},
                                  {g_world_unlocked_maldoviq_palace, asset::obj_world_maldoviq_palace},
                                  {g_world_unlocked_shrine_of_brellin, asset::obj_world_shrine_of_brellin},
                                  {g_world_unlocked_lumarec_lake, asset::obj_world_lumarec_lake},
                                  {g_world_unlocked_ostrevane_tower, asset::obj_world_ostrevane_tower},
                                  {g_world_unlocked_cendrollo_swamp, asset::obj_world_cendrollo_swamp}};
    for (const Node& n : kNodes)
        if (f.global(n.flag) == RValue(true) && !Exists(f, n.node))
            f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), 0.0, static_cast<double>(n.node));
}

// 5: the player is made in each play room once the room-change fade has gone dark: the fade is
// at full cover in the first Step of the new room, where the old player has gone with its room.
// A cutscene, a pause or the game-over state holds the spawn back until it ends.
constexpr double kPlayerDepth = -400;

void PlayerSpawn(Frame& f) {
    if (Exists(f, asset::obj_fade) && f.dot(RValue(static_cast<double>(asset::obj_fade)), v_a).get() == RValue(1.0))
        f.self(v_can_spawn) = true;
    if (!truth(f.self(v_can_spawn)) || Exists(f, asset::obj_fade_ending)) return;
    const RValue room = f.global(v_room).get();
    if (room == RValue(static_cast<double>(asset::rm_credits)) || InWorldMap(f)) return;
    if (Exists(f, asset::par_cutscene) || !Is(f, g_game_over, false) || !Is(f, g_paused, false) ||
        Exists(f, asset::obj_player))
        return;
    f.call(f_instance_create_depth, f.global(g_player_spawn_x).get(), f.global(g_player_spawn_y).get(), kPlayerDepth,
           static_cast<double>(asset::obj_player));
    f.self(v_can_spawn) = false;
}

// The session's globals as every Create of the controller sets them.
const game::GlobalSetting kSessionGlobals[] = {
    {g_skip_intro, false}, {g_rumble_enabled, false}, {g_view_center_x, 0.0}, {g_view_center_y, 0.0},
    {g_crouch, false}, {g_inven_open, false}, {g_lamp_use, false}, {g_bell_use, false},
    {g_last_item, static_cast<double>(asset::par_collectable)},
    {g_flipped, 1.0}, {g_fade_flipped, 1.0},
    {g_player_spawn_x, 0.0}, {g_player_spawn_y, 0.0}, {g_checkpoint_x, 0.0}, {g_checkpoint_y, 0.0},
    {g_doorkey, RValue(), &g_key_menu},
    {g_game_over, false}, {g_last_area_x, 0.0}, {g_last_area_y, 0.0},
    {g_music, RValue(), &g_m_main_menu}, {g_music_playing, 0.0},
    {g_room_destination, static_cast<double>(asset::main_menu)}, {g_in_world, 0.0},
    {g_health_event, false}, {g_paused, false}, {g_event_pause, false}, {g_mc_clock, 0.0},
    {g_shop_cs_played, false}, {g_lifeup_event, false}, {g_dark_room_alarm, 0.0}, {g_bell_timer, 0.0},
    {g_ishtavel_trap_active, true}, {g_scripted_cs_trigger, false}, {g_menuSelect, 0.0},
};

// The door input of the next steps: "up" in the reworked presentation, "menu" in the first.
void DoorKey(Frame& f) {
    f.global(g_doorkey) = Is(f, g_quorvane, true) ? f.global(g_menu_key_up).get() : f.global(g_key_menu).get();
}

}  // namespace

ZSC_EVENT(obj_controller, Create, 0) {
    ZSC_LINE(1);
    with_(RValue(static_cast<double>(asset::obj_controller)), [&] {
        self(v_debug_toggle) = true;
        for (VariableRecord* cheat : {&g_health_toggle, &g_itemscheat, &g_ostvarcheat, &g_worldunlock, &g_allunlock})
            global(*cheat) = false;
        call(f_ini_open, ZSC_STR(game::kSaveFile));
        self(v_last_save_slot) = call(f_ini_read_real, ZSC_STR("options"), ZSC_STR("last_sslot"), 0.0);
        self(v_new_variable_set) = false;
        self(v_menu_press) = false;
        self(v_menu_speed) = 0.0;
        self(v_can_spawn) = false;
        call(f_ini_close);
        // A hand-edited slot number would leave the saved game unset: start a new game instead.
        const double slot = static_cast<double>(self(v_last_save_slot).get());
        if (slot != 0 && slot != 1 && slot != 2 && slot != 3) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", slot);
            call(f_show_debug_message,
                 str((std::string("savedata.ini: last_sslot ") + number + " is no save slot; starting a new game")
                         .c_str()));
            self(v_last_save_slot) = 0.0;
        }
        ZSC_LINE(12);
        if (self(v_last_save_slot) == RValue(0.0)) {
            global(g_first_run) = true;
            global(g_play_intro) = true;
            if (!truth(self(v_new_variable_set))) {
                script(zsc_Script_default_variables);
                self(v_new_variable_set) = true;
            }
        } else {
            global(g_first_run) = false;
            global(g_play_intro) = false;
        }
        global(g_first_run_trigger) = false;
        return true;
    });
    ZSC_LINE(25);
    self(v_widescreen) = false;
    global(g_widescreen_on) = false;
    self(v_autosave) = false;
    game::SetGlobals(*this, kSessionGlobals);
    for (VariableRecord* flag : {&g_next_menu, &g_main_menu_open, &g_menu_back, &g_mm_closed, &g_menu_control,
                                 &g_save_menu, &g_load_menu})
        global(*flag) = false;
    self(v_pause_sprite) = false;
    ZSC_LINE(70);
    const RValue slot = self(v_last_save_slot).get();
    if (slot == RValue(1.0))
        script(zsc_Script_gameone_load);
    else if (slot == RValue(2.0))
        script(zsc_Script_gametwo_load);
    else if (slot == RValue(3.0))
        script(zsc_Script_gamethree_load);
}

// The Step: the blocks in their fixed order.
ZSC_EVENT(obj_controller, Step, 0) {
    ZSC_LINE(1);
    HealthCapacity(*this);  // 1
    ViewAndWindow(*this);   // 2
    FocusAudio(*this);      // 3
    EventPause(*this);      // 4
    PlayerSpawn(*this);     // 5
    WorldMapRefill(*this);  // 6
    Rumble(*this);          // 7
    BellTimer(*this);       // 8
    WorldCursorFrozen(*this);  // 9
    WorldCursorBack(*this);    // 10
    MainMenuAgain(*this);      // 11
    MenuPress(*this);          // 12
    MenuActions(*this);        // 13
    game::SlotMenuActions(*this);  // 13: the slots and new games
    game::Autosave(*this);         // 14
    MenuIdle(*this);           // 15
    Music(*this);           // 16
    WorldMapRoom(*this);    // 17
    WorldMapReset(*this);   // 18
    RoomRules(*this);       // 19
    FirstVisit(*this);      // 20
    EndingRoom(*this);      // 21
    game::GameRules(*this);  // 22
    AreaNodes(*this);       // 23
    game::BossRooms(*this);  // 24
    game::ModeRules(*this);  // 25, before the door input
    DoorKey(*this);         // the last statement
}

// Escape ends the game, whatever runs.
ZSC_EVENT(obj_controller, KeyPress, 27) { call(f_game_end); }
