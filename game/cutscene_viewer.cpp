// The cutscene viewer: a trigger the sword opens it with, the panel that slides in and hands the
// menus their control, and the one list item that shows an entry at a time and plays it.
#include "game/menu_rows.h"
#include "game/records.h"
#include "game/townsfolk.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;

namespace {

ZSC_DEFINE_VARIABLE(v_list, "list");
ZSC_DEFINE_VARIABLE(v_cs_text, "cs_text");

constexpr double kViewerShift = 192, kViewerDepth = -200, kItemDepth = -300, kPlayDepth = -10;
constexpr double kRearmSteps = 60;
constexpr double kKeyC = 67, kPadFace4 = 32772;
// The entry under the cursor is the menus' deep blue (32, 64, 176) rather than yellow, which
// cannot be read on the beige panel.
constexpr double kTitleColour = 128, kSelectColour = 32 + 256.0 * 64 + 65536.0 * 176;

// The entries: the first three play this game's scenes; the rest are labels of scenes this game
// does not have, and play nothing.
struct Entry {
    const char* label;
    int32_t object;  // -1: none
};
constexpr Entry kEntries[] = {
    {"Intro", asset::cs_intro},
    {"Ending", asset::cs_ending},
    {"Credits", asset::cs_ferrowyn_map12_1},
    {"Harbour Arrival", -1},   {"Lantern Vigil", -1},    {"Old Mill", -1},       {"Mill Fire", -1},
    {"Tide Keeper", -1},       {"Tide Keeper Death", -1}, {"Reed Maze", -1},      {"Salt Road 1", -1},
    {"Salt Road 2", -1},       {"Bell Tower", -1},        {"Bell Tower Reprise", -1}, {"Copper Gate", -1},
    {"Ferry Crossing", -1},    {"Ash Warden", -1},        {"Ash Warden Death", -1}, {"Quiet Orchard", -1},
    {"Orchard Intro", -1},     {"Glass Cavern", -1},      {"Cavern Echo", -1},    {"Stone Choir", -1},
    {"Moth Queen", -1},        {"Moth Queen Death", -1},  {"Frost Stair", -1},    {"Stair Collapse", -1},
    {"Hollow Oak", -1},        {"Oak Spirit", -1},        {"Weir Bridge", -1},    {"Weir Flood", -1},
    {"Iron Barge", -1},        {"Barge Pilot Intro", -1}, {"Dune Camp", -1},      {"Dune Storm", -1},
    {"Signal Fire 1", -1},     {"Signal Fire 2", -1},     {"Marsh Lights", -1},   {"Heron King", -1},
    {"Heron King Death", -1},  {"Rope Bridge", -1},       {"Cliff Shrine", -1},   {"Shrine Reprise", -1},
    {"Amber Vault", -1},       {"Vault Warden", -1},      {"Night Market", -1},   {"Market Thief", -1},
    {"Sunken Chapel", -1},     {"Chapel Bells", -1},
    {"Last Lantern", -1},      {"Farewell", -1},          {"Farewell Reprise", -1}, {"Homecoming", -1},
};
constexpr int32_t kEntryCount = static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]);
static_assert(kEntryCount == 53);

using game::Exists;
bool Is(const Frame& f, const VariableRecord& g, bool value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(value);
}
bool Meets(const Frame& f, int32_t object) {
    return truth(f.call(f_place_meeting, f.self(v_x).get(), f.self(v_y).get(), static_cast<double>(object)));
}

// The entry number `a` holds when it names an entry, else -1.
int32_t EntryAt(const RValue& a) {
    const uint32_t kind = a.Kind();
    if (kind != KIND_REAL && kind != KIND_INT32 && kind != KIND_INT64) return -1;
    for (int32_t k = 0; k < kEntryCount; ++k)
        if (a == RValue(static_cast<double>(k))) return k;
    return -1;
}

}  // namespace

// ---- cutscene_man ----------------------------------------------------------------------------

// He is struck as a townsperson is, with the same lock and re-arm.
ZSC_EVENT(cutscene_man, Create, 0) {
    ZSC_LINE(1);
    self(v_image_speed) = 0.1;
    townsfolk::TalkStart(*this);
}

// A sword strike opens the viewer; it can open again once Alarm 0 has re-armed it.
ZSC_EVENT(cutscene_man, Step, 0) {
    ZSC_LINE(1);
    if (!Exists(*this, asset::obj_player)) return;
    if (!Meets(*this, asset::obj_player_attack)) return;
    if (dot(RValue(static_cast<double>(asset::obj_player)), v_attack).get() != RValue(true)) return;
    if (self(v_triggered) != RValue(false)) return;
    ZSC_LINE(5);
    self(v_triggered) = true;
    call(f_instance_create_depth, global(g_view_center_x) + RValue(kViewerShift), global(g_view_center_y).get(),
         kViewerDepth, static_cast<double>(asset::cs_viewer));
    self(v_alarm, 0) = kRearmSteps;
}

ZSC_EVENT(cutscene_man, Alarm, 0) { townsfolk::Unlock(*this); }

// ---- cs_viewer: the panel ---------------------------------------------------------------------

ZSC_EVENT(cs_viewer, Create, 0) {
    ZSC_LINE(1);
    call(f_instance_create_depth, self(v_x) - RValue(40.0), self(v_y) - RValue(90.0), kItemDepth,
         static_cast<double>(asset::cs_select));
    call(f_instance_create_depth, self(v_x) - RValue(40.0), self(v_y) - RValue(40.0), kItemDepth,
         static_cast<double>(asset::obj_mm_back));
    game::SlideIn(*this);
}

ZSC_EVENT(cs_viewer, Alarm, 0) {
    ZSC_LINE(1);
    global(g_menu_control) = true;
    game::Arrive(*this);
}

ZSC_EVENT(cs_viewer, Step, 0) {
    ZSC_LINE(1);
    if (!Is(*this, g_menu_back, true)) return;
    global(g_menu_control) = false;
    game::SlideAway(*this);
}

ZSC_EVENT(cs_viewer, Other, 40) { game::RowOutside(*this); }

// ---- cs_select: the list item -----------------------------------------------------------------

ZSC_EVENT(cs_select, Create, 0) {
    ZSC_LINE(1);
    self(v_color) = 0.0;
    self(v_title_color) = kTitleColour;
    self(v_select_color) = kSelectColour;
    game::SlideIn(*this);
    self(v_alarm, 1) = 0.0;
    self(v_triggered) = false;
    ZSC_LINE(8);
    for (int32_t k = kEntryCount - 1; k >= 0; --k)
        self(v_list, k) = kEntries[k].object >= 0 ? RValue(static_cast<double>(kEntries[k].object)) : undefined();
    self(v_a) = 0.0;
    // The label is shown from the first frame on, before the first Step has looked the entry up.
    self(v_cs_text) = str(kEntries[0].label);
}

ZSC_EVENT(cs_select, Alarm, 0) { game::Arrive(*this); }

ZSC_EVENT(cs_select, Alarm, 1) { self(v_triggered) = false; }

// C (or the first pad's face button 4) at rest: the item leaves, and with the menu cursor on it
// left or right held moves to the entry beside, jump plays the entry.
ZSC_EVENT(cs_select, Step, 0) {
    ZSC_LINE(1);
    const bool asked = truth(call(f_keyboard_check_pressed, kKeyC)) ||
                       truth(call(f_gamepad_button_check_pressed, 0.0, kPadFace4));
    if (self(v_vspeed) == RValue(0.0) && asked) {
        ZSC_LINE(3);
        game::SlideAway(*this);
        // One step past either end goes round to the other.
        if (self(v_a) == RValue(static_cast<double>(kEntryCount))) self(v_a) = 0.0;
        if (self(v_a) == RValue(-1.0)) self(v_a) = static_cast<double>(kEntryCount - 1);
        if (Meets(*this, asset::obj_mm_select)) {
            ZSC_LINE(8);
            if (truth(global(g_key_left))) self(v_a) -= RValue(1.0);
            if (truth(global(g_key_right))) self(v_a) += RValue(1.0);
            if (truth(global(g_key_jump)) && self(v_triggered) == RValue(false)) {
                ZSC_LINE(11);
                // An index with no entry, or an entry with no scene of this game, plays nothing.
                const int32_t entry = EntryAt(self(v_a).get());
                if (entry >= 0 && kEntries[entry].object >= 0)
                    call(f_instance_create_depth, global(g_view_center_x).get(), global(g_view_center_y).get(),
                         kPlayDepth, static_cast<double>(kEntries[entry].object));
                self(v_triggered) = true;
                self(v_alarm, 1) = kRearmSteps;
            }
        }
    }
    ZSC_LINE(20);
    if (Is(*this, g_menu_back, true)) game::SlideAway(*this);
    ZSC_LINE(22);
    const int32_t entry = EntryAt(self(v_a).get());
    if (entry >= 0) self(v_cs_text) = str(kEntries[entry].label);
}

ZSC_EVENT(cs_select, Other, 40) { game::RowOutside(*this); }

ZSC_EVENT(cs_select, Draw, 0) {
    ZSC_LINE(1);
    self(v_color) = Meets(*this, asset::obj_mm_select) ? self(v_select_color).get() : self(v_title_color).get();
    ZSC_LINE(3);
    const RValue colour = self(v_color).get();
    call(f_draw_text_color, self(v_x).get(), self(v_y).get(), call(f_string_hash_to_newline, self(v_cs_text).get()),
         colour, colour, colour, colour, 1.0);
}
