// The menus over the world map: the seven menu panels, the selection cursor, the plain items,
// the headings and the version label. Menus, rows and cursor never call one another: they slide
// in and out and report through the menu globals (`next_menu`, `menu_back`, `main_menu_open`,
// `mm_closed`, `menu_control`, `menuSelect`), and the game controller carries out the choices.
//
// The panels share one set of events, the items another and the headings a third; each picks its
// own row of the tables below by its object index.
#include <cstdint>
#include <iterator>

#include "game/menu_rows.h"
#include "game/object_events.h"
#include "game/records.h"
#include "game/values.h"
#include "game_assets.h"
#include "runtime/zsc.h"

using namespace zsc;
using namespace game::records;
using game::Arrive;
using game::RowOutside;
using game::SlideAway;
using game::SlideIn;

namespace {

// Menu globals.

// Label globals.
ZSC_DEFINE_GLOBAL(g_txt_startgame, "txt_startgame");
ZSC_DEFINE_GLOBAL(g_txt_m_continue, "txt_m_continue");
ZSC_DEFINE_GLOBAL(g_txt_loadgame, "txt_loadgame");
ZSC_DEFINE_GLOBAL(g_txt_savegame, "txt_savegame");
ZSC_DEFINE_GLOBAL(g_txt_newgame, "txt_newgame");
ZSC_DEFINE_GLOBAL(g_txt_extras, "txt_extras");
ZSC_DEFINE_GLOBAL(g_txt_endgame, "txt_endgame");
ZSC_DEFINE_GLOBAL(g_txt_yes, "txt_yes");
ZSC_DEFINE_GLOBAL(g_txt_no, "txt_no");
ZSC_DEFINE_GLOBAL(g_txt_back, "txt_back");
ZSC_DEFINE_GLOBAL(g_txt_gametitle, "txt_gametitle");
ZSC_DEFINE_GLOBAL(g_txt_game_menu, "txt_game_menu");
ZSC_DEFINE_GLOBAL(g_txt_options, "txt_options");

// Built-in and own instance variables.
ZSC_DEFINE_VARIABLE(v_idle_timer, "idle_timer");

constexpr double kIdleSteps = 7200;
constexpr double kRowDepth = -50;
constexpr double vk_anykey = 1, gp_axislv = 32786;

constexpr double Rgb(int r, int g, int b) { return r + 256.0 * g + 65536.0 * b; }

// A flag compared with true or false; one never set yet is neither.
bool Is(const Frame& f, const VariableRecord& g, bool value) {
    const RValue v = f.global(g).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(value);
}
// The language number compared, unset being no language.
bool LangIs(const Frame& f, double lang) {
    const RValue v = f.global(g_lang).get();
    return v.Kind() != KIND_UNSET && v.Kind() != KIND_UNDEFINED && v == RValue(lang);
}

// The language's font for the rows' labels; before the fonts are set up the current one stays.
void SetFont(Frame& f) {
    const RValue font = f.global(g_font).get();
    if (font.Kind() == KIND_REAL || font.Kind() == KIND_INT32 || font.Kind() == KIND_INT64)
        f.call(f_draw_set_font, font);
}
using game::Exists;
int32_t ObjectOf(const Frame& f) { return static_cast<int32_t>(real(f.self(v_object_index).get())); }

// ---- Panels --------------------------------------------------------------------------------

enum class When { Always, FirstRun, NotFirstRun, ExtrasLocked, ExtrasOpen, HeroUnlocked, Cheats, NoCheats };

struct MenuRow {
    int32_t object;  // -1: the cursor
    double dx, dy;
    When when = When::Always;
    double depth = kRowDepth;
};

constexpr int32_t kCursor = -1;

const MenuRow kMainRows[] = {
    {asset::obj_mm_title, -65, -165},
    {asset::obj_mm_game_menu, -40, -140},
    {kCursor, -40, -115},
    {asset::obj_mm_start_game, -40, -115, When::FirstRun},
    {asset::obj_mm_continue, -40, -115, When::NotFirstRun},
    {asset::obj_mm_load, -40, -95},
    {asset::obj_mm_save, -40, -75},
    {asset::obj_mm_new, -40, -55},
    {asset::obj_mm_options, -40, -35},
    {asset::obj_mm_extras, -40, -15, When::ExtrasOpen},
    {asset::obj_mm_end_game, -40, 5, When::ExtrasOpen},
    {asset::obj_mm_end_game, -40, -15, When::ExtrasLocked},
};
const MenuRow kSaveRows[] = {
    {asset::obj_mm_title, -65, -165},       {asset::obj_mm_save_title, -40, -135}, {kCursor, -40, -100},
    {asset::obj_mm_game_one, -40, -100},    {asset::obj_mm_game_two, -40, -80},    {asset::obj_mm_game_three, -40, -60},
    {asset::obj_mm_back, -40, -40},
};
const MenuRow kLoadRows[] = {
    {asset::obj_mm_title, -65, -165},       {asset::obj_mm_load_title, -40, -135}, {kCursor, -40, -100},
    {asset::obj_mm_game_one, -40, -100},    {asset::obj_mm_game_two, -40, -80},    {asset::obj_mm_game_three, -40, -60},
    {asset::obj_mm_back, -40, -40},
};
const MenuRow kOptionsRows[] = {
    {asset::obj_mm_title, -65, -170},
    {asset::obj_mm_options_title, -40, -145},
    {kCursor, -40, -100},
    {asset::obj_mm_quorvane, -40, -120},
    {asset::obj_mm_fullscreen, -40, -80},
    {asset::obj_mm_aspect, -40, -60},
    {asset::obj_mm_subtitles, -40, -40},
    {asset::obj_mm_autosave, -40, -20, When::Always, -55},
    {asset::obj_mm_back, -40, 0, When::Always, -55},
};
const MenuRow kEndGameRows[] = {
    {asset::obj_mm_title, -65, -155}, {asset::obj_mm_endgame_title, -40, -125}, {kCursor, -40, -90},
    {asset::obj_mm_yes, -40, -90},    {asset::obj_mm_no, -40, -70},
};
const MenuRow kNewGameRows[] = {
    {asset::obj_mm_title, -65, -165}, {asset::obj_mm_newgame_title, -40, -135}, {kCursor, -40, -100},
    {asset::obj_mm_yes_new, -40, -100}, {asset::obj_mm_no, -40, -80},
    {asset::obj_mm_hero_m, -40, -60, When::HeroUnlocked},
};
const MenuRow kExtrasRows[] = {
    {asset::obj_mm_title, -65, -170},
    {asset::obj_mm_extras_title, -40, -145},
    {kCursor, -40, -100},
    {asset::obj_mm_char_select, -40, -120},
    {asset::obj_mm_god_toggle, -40, -80, When::Cheats},
    {asset::obj_mm_unlimited_items_toggle, -40, -60, When::Cheats},
    {asset::obj_mm_back, -40, -40, When::Cheats, -55},
    {asset::obj_mm_back, -40, -80, When::NoCheats, -55},
};

struct MenuKind {
    int32_t object;
    const MenuRow* rows;
    size_t count;
};
#define MENU(object, rows) {asset::object, rows, std::size(rows)}
const MenuKind kMenus[] = {
    MENU(obj_main_menu, kMainRows),       MENU(obj_save_menu, kSaveRows),       MENU(obj_load_menu, kLoadRows),
    MENU(obj_options_menu, kOptionsRows), MENU(obj_endgame_menu, kEndGameRows), MENU(obj_newgame_menu, kNewGameRows),
    MENU(obj_extras_menu, kExtrasRows),
};
#undef MENU

const MenuKind* MenuOf(int32_t object) {
    for (const MenuKind& m : kMenus)
        if (m.object == object) return &m;
    return nullptr;
}

bool Holds(const Frame& f, When when) {
    switch (when) {
        case When::Always: return true;
        case When::FirstRun: return Is(f, g_first_run, true);
        case When::NotFirstRun: return !Is(f, g_first_run, true);
        case When::ExtrasLocked: return Is(f, g_extras_unlocked, false);
        case When::ExtrasOpen: return !Is(f, g_extras_unlocked, false);
        case When::HeroUnlocked: return Is(f, g_hero_mode_unlocked, true);
        case When::Cheats: return Is(f, g_cheats_unlocked, true);
        case When::NoCheats: return !Is(f, g_cheats_unlocked, true);
    }
    return false;
}

// A panel starts to close: the cursor goes and the menu rises out of the view.
void CloseMenu(Frame& f) {
    f.global(g_menu_control) = false;
    SlideAway(f);
    f.call(f_instance_destroy, static_cast<double>(asset::obj_mm_select));
}

void OpenIntroFade(Frame& f) {
    if (!Exists(f, asset::obj_fade_intro))
        f.call(f_instance_create_depth, f.self(v_x).get(), f.self(v_y).get(), -1000.0,
               static_cast<double>(asset::obj_fade_intro));
}

// ---- Rows ----------------------------------------------------------------------------------

// The exit tests of a row, each one global compared with true or false.
enum Exit : unsigned { kNextMenu = 1, kMenuBack = 2, kMenusClosed = 4 };
constexpr unsigned kAsContinue = kNextMenu | kMenuBack | kMenusClosed;
constexpr unsigned kAsYes = kNextMenu | kMenuBack;

void RowStep(Frame& f, unsigned exits) {
    if ((exits & kMenusClosed) && Is(f, g_main_menu_open, false)) SlideAway(f);
    if ((exits & kNextMenu) && Is(f, g_next_menu, true)) SlideAway(f);
    if ((exits & kMenuBack) && Is(f, g_menu_back, true)) SlideAway(f);
}

// A label global not set up yet draws as nothing.
RValue Label(const Frame& f, const RValue& text) {
    if (text.Kind() == KIND_UNSET || text.Kind() == KIND_UNDEFINED) return str("");
    return f.call(f_string_hash_to_newline, text);
}

void DrawLabel(Frame& f, double x, const RValue& text, const RValue& colour) {
    f.call(f_draw_text_color, x, f.self(v_y).get(), Label(f, text), colour, colour, colour, colour, 1.0);
}

struct ItemKind {
    int32_t object;
    VariableRecord* label;  // null: the fixed "Options"
    unsigned exits;
};
const ItemKind kItems[] = {
    {asset::obj_mm_start_game, &g_txt_startgame, kMenusClosed | kNextMenu},
    {asset::obj_mm_continue, &g_txt_m_continue, kAsContinue},
    {asset::obj_mm_load, &g_txt_loadgame, kAsContinue},
    {asset::obj_mm_save, &g_txt_savegame, kAsContinue},
    {asset::obj_mm_new, &g_txt_newgame, kAsContinue},
    {asset::obj_mm_options, nullptr, kNextMenu | kMenusClosed},
    {asset::obj_mm_extras, &g_txt_extras, kAsContinue},
    {asset::obj_mm_end_game, &g_txt_endgame, kAsContinue},
    {asset::obj_mm_yes, &g_txt_yes, kAsYes},
    {asset::obj_mm_yes_new, &g_txt_yes, kAsYes},
    {asset::obj_mm_no, &g_txt_no, kAsYes},
    {asset::obj_mm_back, &g_txt_back, kAsYes},
};
const ItemKind* ItemOf(int32_t object) {
    for (const ItemKind& k : kItems)
        if (k.object == object) return &k;
    return nullptr;
}

constexpr int32_t kSprGameTitleBacking = asset::spr_title_backing_317,
                  kSprHeadingBacking = asset::spr_title_backing_318;
constexpr double kGameTitleColour = Rgb(197, 177, 91), kHeadingColour = Rgb(80, 16, 50);

struct HeadingKind {
    int32_t object;
    VariableRecord* text;
    double offset;  // of the text from x; the game's title moves by language instead
    unsigned exits;
};
const HeadingKind kHeadings[] = {
    {asset::obj_mm_title, &g_txt_gametitle, 0, kAsContinue},
    {asset::obj_mm_game_menu, &g_txt_game_menu, 0, kAsContinue},
    {asset::obj_mm_options_title, &g_txt_options, 15, kAsYes},
    {asset::obj_mm_save_title, &g_txt_savegame, 5, kAsYes},
    {asset::obj_mm_load_title, &g_txt_loadgame, 5, kAsYes},
    {asset::obj_mm_endgame_title, &g_txt_endgame, 10, kAsYes},
    {asset::obj_mm_newgame_title, &g_txt_newgame, 10, kAsYes},
    {asset::obj_mm_extras_title, &g_txt_extras, 15, kAsYes},
};
const HeadingKind* HeadingOf(int32_t object) {
    for (const HeadingKind& k : kHeadings)
        if (k.object == object) return &k;
    return nullptr;
}

// ---- Cursor --------------------------------------------------------------------------------

struct CursorRow {
    int32_t object;
    double menuSelect;
};
const CursorRow kCursorRows[] = {
    {asset::obj_mm_start_game, 0},   {asset::obj_mm_continue, 1},        {asset::obj_mm_load, 2},
    {asset::obj_mm_save, 3},         {asset::obj_mm_options, 4},         {asset::obj_mm_end_game, 5},
    {asset::obj_mm_quorvane, 6},     {asset::obj_mm_back, 7},            {asset::obj_mm_no, 7},
    {asset::obj_mm_yes, 8},          {asset::obj_mm_fullscreen, 9},      {asset::obj_mm_new, 10},
    {asset::obj_mm_extras, 11},      {asset::obj_mm_aspect, 12},         {asset::obj_mm_subtitles, 13},
    {asset::obj_mm_game_one, 14},    {asset::obj_mm_game_two, 15},       {asset::obj_mm_game_three, 16},
    {asset::obj_mm_yes_new, 17},     {asset::obj_mm_autosave, 18},       {asset::obj_mm_hero_m, 19},
    {asset::obj_mm_char_select, 20}, {asset::obj_mm_god_toggle, 21},     {asset::obj_mm_unlimited_items_toggle, 22},
};
constexpr double kStartGameReach = 30;  // the start-game row is tested right of the cursor
constexpr double kRowStep = 20, kRowReach = 22;

bool Meets(const Frame& f, double x, double y, int32_t object) {
    return truth(f.call(f_place_meeting, x, y, static_cast<double>(object)));
}

}  // namespace

// ---- Panels ----------------------------------------------------------------------------------

ZSC_EVENT(mm_menu, Create, 0) {
    ZSC_LINE(1);
    const MenuKind* menu = MenuOf(ObjectOf(*this));
    // A menu belongs to the world map; anywhere else it goes, though its rows are made all the same.
    if (global(v_room) != RValue(static_cast<double>(asset::main_menu))) call(f_instance_destroy);
    self(v_image_speed) = 0.0;
    self(v_image_index) = LangIs(*this, 0) ? 0.0 : 1.0;
    ZSC_LINE(5);
    const int32_t object = menu ? menu->object : -1;
    if (object == asset::obj_main_menu) {
        if (!Exists(*this, asset::version_bot))
            call(f_instance_create_depth, self(v_x).get(), self(v_y).get(), -1000.0,
                 static_cast<double>(asset::version_bot));
        self(v_idle_timer) = kIdleSteps;
        global(g_main_menu_open) = true;
        global(g_mm_closed) = false;
        global(g_menu_back) = false;
        SetFont(*this);
        call(f_instance_activate_object, static_cast<double>(asset::input_controller_object));
        call(f_instance_deactivate_object, static_cast<double>(asset::obj_kaleth_cursor));
    } else {
        global(g_next_menu) = false;
        if (object == asset::obj_save_menu) global(g_save_menu) = true;
        if (object == asset::obj_load_menu) global(g_load_menu) = true;
    }
    ZSC_LINE(20);
    if (menu)
        for (size_t i = 0; i < menu->count; ++i) {
            const MenuRow& row = menu->rows[i];
            if (!Holds(*this, row.when)) continue;
            const int32_t made = row.object == kCursor ? asset::obj_mm_select : row.object;
            call(f_instance_create_depth, self(v_x) + RValue(row.dx), self(v_y) + RValue(row.dy), row.depth,
                 static_cast<double>(made));
        }
    SlideIn(*this);
}

ZSC_EVENT(mm_menu, Alarm, 0) {
    global(g_menu_control) = true;
    self(v_vspeed) = 0.0;
}

ZSC_EVENT(mm_menu, Step, 0) {
    ZSC_LINE(1);
    if (ObjectOf(*this) != asset::obj_main_menu) {
        if (Is(*this, g_menu_back, true)) CloseMenu(*this);
        return;
    }
    call(f_draw_set_halign, 0.0);
    SetFont(*this);
    ZSC_LINE(4);
    if (Is(*this, g_first_run, false) && self(v_vspeed) == RValue(0.0) && truth(global(g_key_menu)))
        global(g_main_menu_open) = false;
    if (Is(*this, g_next_menu, true)) CloseMenu(*this);
    if (Is(*this, g_main_menu_open, false)) CloseMenu(*this);
    ZSC_LINE(8);
    // Not on a first start: focused steps without a cursor move run down to the intro's replay.
    if (Is(*this, g_first_run, false)) {
        if (truth(call(f_window_has_focus)) && self(v_idle_timer) != RValue(0.0)) --self(v_idle_timer);
        if (self(v_idle_timer) == RValue(0.0)) {
            global(g_main_menu_open) = false;
            global(g_next_menu) = false;
            global(g_play_intro) = true;
        }
    }
    ZSC_LINE(16);
    if (Exists(*this, asset::obj_mm_select) &&
        dot(RValue(static_cast<double>(asset::obj_mm_select)), v_moving).get() == RValue(true))
        self(v_idle_timer) = kIdleSteps;
}

ZSC_EVENT(mm_menu, Other, 40) {
    ZSC_LINE(1);
    const int32_t object = ObjectOf(*this);
    if (object == asset::obj_main_menu) {
        if (Is(*this, g_main_menu_open, false) && Is(*this, g_play_intro, false)) call(f_instance_activate_all);
        global(g_mm_closed) = true;
        if (Is(*this, g_next_menu, false) && Is(*this, g_play_intro, true)) OpenIntroFade(*this);
    } else if (object == asset::obj_newgame_menu) {
        global(g_next_menu) = false;
        if (Is(*this, g_play_intro, true)) {
            if (!Exists(*this, asset::obj_fade_intro)) {
                OpenIntroFade(*this);
                global(g_mm_closed) = true;
            }
        } else {
            global(g_mm_closed) = false;
        }
    } else {
        global(g_mm_closed) = false;
        global(g_next_menu) = false;
        if (object == asset::obj_save_menu) global(g_save_menu) = false;
        if (object == asset::obj_load_menu) global(g_load_menu) = false;
    }
    call(f_instance_destroy);
}

// ---- Selection cursor ------------------------------------------------------------------------

ZSC_EVENT(obj_mm_select, Create, 0) {
    SlideIn(*this);
    self(v_pressed) = false;
    self(v_moving) = false;
}

ZSC_EVENT(obj_mm_select, Alarm, 0) { self(v_vspeed) = 0.0; }

ZSC_EVENT(obj_mm_select, Step, 0) {
    ZSC_LINE(1);
    // One move per press: a key must go up, or the stick come back to rest, before the next.
    if (Is(*this, g_gamepad, true)) {
        call(f_gamepad_set_axis_deadzone, global(g_pad).get(), 0.5);
        if (call(f_gamepad_axis_value, global(g_pad).get(), gp_axislv) == RValue(0.0)) self(v_pressed) = false;
    } else if (truth(call(f_keyboard_check_released, vk_anykey))) {
        self(v_pressed) = false;
    }
    global(g_gamepad) = call(f_gamepad_is_connected, 0.0) == RValue(true);
    ZSC_LINE(10);
    const double x = real(self(v_x).get());
    if (self(v_vspeed) == RValue(0.0))
        for (const CursorRow& row : kCursorRows) {
            const double at = row.object == asset::obj_mm_start_game ? x + kStartGameReach : x;
            if (Meets(*this, at, real(self(v_y).get()), row.object)) global(g_menuSelect) = row.menuSelect;
        }
    self(v_moving) = false;
    ZSC_LINE(18);
    if (self(v_vspeed) == RValue(0.0) && Is(*this, g_menu_control, true)) {
        if (Meets(*this, x, real(self(v_y).get()) + kRowReach, asset::par_mm_item) &&
            truth(global(g_menu_key_down)) && self(v_pressed) == RValue(false)) {
            self(v_y) += RValue(kRowStep);
            self(v_pressed) = true;
            self(v_moving) = true;
        }
        if (Meets(*this, x, real(self(v_y).get()) - kRowReach, asset::par_mm_item) &&
            truth(global(g_menu_key_up)) && self(v_pressed) == RValue(false)) {
            self(v_y) -= RValue(kRowStep);
            self(v_pressed) = true;
            self(v_moving) = true;
        }
    }
    ZSC_LINE(32);
    if (Is(*this, g_next_menu, true)) call(f_instance_destroy);
    if (Is(*this, g_menu_back, true)) call(f_instance_destroy);
    if (Exists(*this, asset::obj_fade)) {
        global(g_menu_control) = false;
        call(f_instance_destroy);
    }
    if (Is(*this, g_main_menu_open, false)) call(f_instance_destroy);
}

ZSC_EVENT(obj_mm_select, Other, 40) { RowOutside(*this); }

// ---- Items -----------------------------------------------------------------------------------

ZSC_EVENT(mm_item, Create, 0) {
    self(v_color) = 0.0;
    self(v_title_color) = Rgb(108, 26, 83);
    // The highlight is a deep blue: a light orchid, as bright as the panel behind the rows, could
    // not be read on it, and no panel reads both it and the plum rows (the two colours are too
    // close in brightness for any backdrop to stand 4.5 times apart from both).
    self(v_select_color) = Rgb(32, 64, 176);
    SlideIn(*this);
}

namespace {

template <auto kindOf>
void KindRowStep(Frame& f) {
    if (const auto* kind = kindOf(ObjectOf(f))) RowStep(f, kind->exits);
}

// What items and headings do alike: they stop where they arrive, take the exits of their kind and
// go once outside the view.
template <game::Name object, auto kindOf>
struct RowEvents {
    RowEvents() {
        game::AddEvent<object, "Alarm_0", Arrive>();
        game::AddEvent<object, "Step_0", KindRowStep<kindOf>>();
        game::AddEvent<object, "Other_40", RowOutside>();
    }
};

const RowEvents<"mm_item", ItemOf> itemRows;
const RowEvents<"mm_heading", HeadingOf> headingRows;

}  // namespace

ZSC_EVENT(mm_item, Draw, 0) {
    const ItemKind* item = ItemOf(ObjectOf(*this));
    if (!item) return;
    const RValue label = item->label ? global(*item->label).get() : str("Options");
    self(v_color) = Meets(*this, real(self(v_x).get()), real(self(v_y).get()), asset::obj_mm_select)
                        ? self(v_select_color).get()
                        : self(v_title_color).get();
    DrawLabel(*this, real(self(v_x).get()), label, self(v_color).get());
}

// ---- Headings --------------------------------------------------------------------------------

ZSC_EVENT(mm_heading, Create, 0) {
    self(v_title_color) = ObjectOf(*this) == asset::obj_mm_title ? kGameTitleColour : kHeadingColour;
    SlideIn(*this);
}

ZSC_EVENT(mm_heading, Draw, 0) {
    const HeadingKind* heading = HeadingOf(ObjectOf(*this));
    if (!heading) return;
    const bool gameTitle = heading->object == asset::obj_mm_title;
    const double x = real(self(v_x).get());
    call(f_draw_sprite, static_cast<double>(gameTitle ? kSprGameTitleBacking : kSprHeadingBacking), 1.0, x,
         self(v_y) + RValue(10.0));
    const double offset = gameTitle ? (LangIs(*this, 3) ? -35.0 : -12.0) : heading->offset;
    DrawLabel(*this, x + offset, global(*heading->text).get(), self(v_title_color).get());
}

// ---- Version label ---------------------------------------------------------------------------

namespace {
ZSC_DEFINE_FUNCTION(f_draw_get_colour, "draw_get_colour");
ZSC_DEFINE_FUNCTION(f_display_get_gui_width, "display_get_gui_width");
ZSC_DEFINE_FUNCTION(f_display_get_gui_height, "display_get_gui_height");
constexpr double kAlignRight = 2, kAlignBottom = 2;  // fa_right, fa_bottom
constexpr double kVersionMargin = 3;                  // clear of the edges, the outline within it
constexpr double kVersionOutline = 0x101010, kVersionColour = 0xFFFFFF;
}  // namespace

ZSC_DECLARE_SCRIPT(draw_text_outlined);

ZSC_EVENT(version_bot, Step, 0) {
    if (!Exists(*this, asset::par_menu)) call(f_instance_destroy);
    if (Exists(*this, asset::par_cutscene)) call(f_instance_destroy);
}

// The version stands in the screen's lower right corner, wholly inside it whatever the width of
// the screen and the height of the font, outlined so that the map under it never breaks its
// letters. (Left-aligned at x 318, as first placed, it ran off a 320-wide screen, and a font
// taller than 12 pixels ran it over the lower edge.) The draw state is left as it was found.
ZSC_EVENT(version_bot, Draw, 64) {
    self(v_image_alpha) = 0.5;
    const RValue colour = call(f_draw_get_colour);
    call(f_draw_set_halign, kAlignRight);
    call(f_draw_set_valign, kAlignBottom);
    const RValue right = call(f_display_get_gui_width) - RValue(kVersionMargin);
    const RValue bottom = call(f_display_get_gui_height) - RValue(kVersionMargin);
    script(zsc_Script_draw_text_outlined, right, bottom, kVersionOutline, kVersionColour,
           Label(*this, ZSC_STR("v1.4.2")), -1.0, -1.0);
    call(f_draw_set_halign, 0.0);
    call(f_draw_set_valign, 0.0);
    call(f_draw_set_colour, colour);
}
