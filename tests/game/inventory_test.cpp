// The inventory screen end to end: opened and closed with the menu key as the player does, its
// slots, relics and counters, the cursor moved by keyboard and by a virtual pad, the item names
// on the text recorder, and the music's gain on the audio core.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "tools/assets/media.h"

ZSC_DECLARE_SCRIPT(scr_magic_pouch);

namespace inventorytest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using inputtest::Text;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40, vk_c = 67, vk_z = 90;
constexpr int32_t kPadRight = 3, kPadA = 12, kPadY = 15, kAxisLY = 1;

// Opens the screen the way the player does: on the menu flag, while no screen is open, at the
// view's reference point moved 192 to the right, depth -1000.
ZSC_DEFINE_GLOBAL(g_gametest_key_menu, "key_menu");
ZSC_DEFINE_GLOBAL(g_gametest_inven_open, "inven_open");
ZSC_DEFINE_GLOBAL(g_gametest_vcx, "view_center_x");
ZSC_DEFINE_GLOBAL(g_gametest_vcy, "view_center_y");
ZSC_DEFINE_FUNCTION(f_gametest_create, "instance_create_depth");
ZSC_EVENT(gametest_pouch_opener, Step, 0) {
    if (truth(global(g_gametest_key_menu)) && global(g_gametest_inven_open) == RValue(false)) {
        global(g_gametest_inven_open) = true;
        call(f_gametest_create, global(g_gametest_vcx) + RValue(192.0), global(g_gametest_vcy).get(), -1000.0,
             static_cast<double>(asset::obj_magic_pouch));
    }
}
// Draws the item name as the selection text does, at its own position.
ZSC_DEFINE_FUNCTION(f_gametest_halign, "draw_set_halign");
ZSC_EVENT(gametest_namer, Draw, 0) {
    call(f_gametest_halign, 0.0);
    script(zsc_Script_scr_magic_pouch);
}

void SetGlobal(GameHarness& h, const std::string& name, const RValue& value) {
    h.CallBuiltin("variable_global_set", {str(name.c_str()), value});
}

using Globals = std::vector<std::pair<std::string, RValue>>;

// The item flags all false and the amounts 0: a new game's inventory.
Globals NothingOwned() {
    Globals g = {{"rope_amt", RValue(0.0)}, {"bomb_amt", RValue(0.0)}, {"have_bread", RValue(false)},
                 {"lanterntype", RValue(0.0)}, {"canteen_full", RValue(false)}, {"last_item", RValue(478.0)},
                 {"swordtype", RValue(1.0)}, {"shieldtype", RValue(1.0)}, {"character", RValue(0.0)},
                 {"quorvane", RValue(false)}, {"max_health", RValue(6.0)}, {"rubie_amt", RValue(0.0)},
                 {"lampoil_amt", RValue(0.0)}, {"invSelect", RValue(0.0)}};
    for (const char* item : {"power_glove", "flute", "magic_cape", "green_shroud", "wand_of_brellin", "canteen",
                             "magic_cloak", "haldrevin_feather", "ruvelle_spore", "fairy_dust", "heat_crystal",
                             "cloak", "haldrevin_egg"})
        g.push_back({std::string("item_unlocked_") + item, RValue(false)});
    return g;
}

// The ten usable items.
Globals AllUsable() {
    Globals g = {{"rope_amt", RValue(5.0)}, {"bomb_amt", RValue(3.0)}, {"have_bread", RValue(true)},
                 {"lanterntype", RValue(2.0)}};
    for (const char* item : {"power_glove", "flute", "magic_cape", "wand_of_brellin", "canteen", "magic_cloak"})
        g.push_back({std::string("item_unlocked_") + item, RValue(true)});
    return g;
}

int32_t FreeIndex(const assets::AssetTable& t) {
    int32_t next = 0;
    for (const assets::ObjectRow& o : t.objects) next = std::max(next, o.index + 1);
    return next;
}

// A plain room with the opener (and whatever else a test places); `placed` adds instances.
GameSetup PouchRoom(std::vector<gametest::ScenarioInstance> placed = {}, bool audio = false) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = audio;
    placed.push_back({0, 0, "gametest_pouch_opener"});
    setup.rooms["rm_room_6"] = std::move(placed);
    setup.edit = [](assets::AssetTable& t) {
        const int32_t opener = FreeIndex(t);
        t.objects.push_back({.index = opener, .name = "gametest_pouch_opener",
                             .events = {{gamedata::EV_STEP, 0, "zsc_Object_gametest_pouch_opener_Step_0"}}});
        t.objects.push_back({.index = opener + 1, .name = "gametest_namer",
                             .events = {{gamedata::EV_DRAW, 0, "zsc_Object_gametest_namer_Draw_0"}}});
        // A pickup of another kind descending from the empty-slot object.
        t.objects.push_back({.index = opener + 2, .name = "gametest_pickup", .parentName = "par_collectable"});
    };
    return setup;
}

void Apply(GameHarness& h, const Globals& globals) {
    for (const auto& [name, value] : globals) SetGlobal(h, name, value);
}

void ClaimKeyboard(GameHarness& h) {
    h.Step(2);
    h.Press(vk_z);
    h.Step();
}

// One press of the menu key; the screen opens in the first of its two frames.
int32_t Open(GameHarness& h) {
    h.Press(vk_c);
    const std::vector<int32_t> ids = h.Instances("obj_magic_pouch");
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? -1 : ids[0];
}

// Opens and waits until the slide-in has ended.
int32_t OpenAndRest(GameHarness& h) {
    const int32_t pouch = Open(h);
    h.Step(36);
    return pouch;
}

void Close(GameHarness& h) {
    h.Press(vk_c);
    h.Step(40);
    EXPECT_TRUE(h.Instances("obj_magic_pouch").empty());
}

std::string Slots(GameHarness& h, int32_t pouch) {
    std::string out;
    for (int k = 1; k <= 10; ++k) out += (k > 1 ? " " : "") + Text(h.Var(pouch, "item_slot_" + std::to_string(k)));
    return out;
}

double X(GameHarness& h, int32_t id) { return real(h.Var(id, "x")); }
double Y(GameHarness& h, int32_t id) { return real(h.Var(id, "y")); }

int32_t Cursor(GameHarness& h) {
    const std::vector<int32_t> ids = h.Instances("obj_inv_select");
    return ids.size() == 1 ? ids[0] : -1;
}

// The cursor's place relative to the screen: "dx,dy".
std::string CursorPlace(GameHarness& h, int32_t pouch) {
    const int32_t cursor = Cursor(h);
    if (cursor < 0) return "none";
    return Text(RValue(X(h, cursor) - X(h, pouch))) + "," + Text(RValue(Y(h, cursor) - Y(h, pouch)));
}

// The texts drawn in the last frame at a point, joined with "|".
std::string TextsAt(GameHarness& h, double x, double y) {
    std::string out;
    for (const gametest::DrawnText& t : h.Texts())
        if (t.x == x && t.y == y) out += (out.empty() ? "" : "|") + t.text;
    return out;
}

// ---- Opening and closing ----------------------------------------------------------------------

TEST(InventoryScreen, OpeningFreezesTheGameAndClosingRestoresIt) {
    GameSetup setup = PouchRoom({{40, 40, "obj_dark_room"}, {60, 200, "gametest_pickup"}}, true);
    setup.music = true;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    ClaimKeyboard(h);
    h.CallScript("scr_music_audio");
    SetGlobal(h, "music", h.GlobalValue("m_main_menu"));
    ASSERT_GE(real(h.GlobalValue("music")), 0);
    SetGlobal(h, "rumble", RValue(true));
    SetGlobal(h, "lang", RValue(6.0));

    h.KeyDown(vk_c);
    h.Step();
    const int32_t pouch = h.Instances("obj_magic_pouch").at(0);
    EXPECT_FALSE(truth(h.GlobalValue("key_menu")));
    EXPECT_FALSE(truth(h.GlobalValue("rumble")));
    EXPECT_TRUE(truth(h.GlobalValue("inven_open")));
    EXPECT_EQ(real(h.Var(pouch, "image_index")), 1);
    EXPECT_FLOAT_EQ(real(h.CallBuiltin("audio_sound_get_gain", {h.GlobalValue("music")})), 0.4f);
    EXPECT_EQ(real(h.CallBuiltin("draw_get_halign")), 0);
    EXPECT_EQ(real(h.CallBuiltin("draw_get_valign")), 1);
    // Frozen: the opener and the pickup; running: the controls, the input controller, the
    // darkness and the screen's own objects.
    EXPECT_TRUE(h.Instances("gametest_pouch_opener").empty());
    EXPECT_TRUE(h.Instances("gametest_pickup").empty());
    EXPECT_EQ(h.Instances("gametest_pickup", true).size(), 1u);
    EXPECT_EQ(h.Instances("input_controller_object").size(), 1u);
    EXPECT_EQ(h.Instances("obj_dark_room").size(), 1u);
    EXPECT_EQ(h.Instances("obj_controller").size(), 0u);
    for (const char* part : {"obj_hearts_amt", "obj_rubies_amt", "obj_lampoil_amt", "obj_inv_sword",
                             "obj_inv_shield", "obj_selection_text", "obj_inv_select"})
        EXPECT_EQ(h.Instances(part).size(), 1u) << part;

    // Rumble asked for while open is taken back in the screen's next step.
    SetGlobal(h, "rumble", RValue(true));
    h.KeyUp(vk_c);
    h.Step();
    EXPECT_FALSE(truth(h.GlobalValue("rumble")));
    // The input controller has switched the controls back on for the key flags.
    EXPECT_EQ(h.Instances("obj_controls").size(), 1u);

    h.Step(36);
    SetGlobal(h, "crouch", RValue(true));
    h.Press(vk_c);
    h.Step(34);
    ASSERT_EQ(h.Instances("obj_magic_pouch").size(), 1u);  // 36 steps up: its lower edge still shows
    h.Step();
    EXPECT_TRUE(h.Instances("obj_magic_pouch").empty());
    EXPECT_FALSE(truth(h.GlobalValue("inven_open")));
    EXPECT_FALSE(truth(h.GlobalValue("crouch")));
    EXPECT_EQ(real(h.CallBuiltin("audio_sound_get_gain", {h.GlobalValue("music")})), 1);
    EXPECT_EQ(real(h.CallBuiltin("draw_get_halign")), 0);
    EXPECT_EQ(real(h.CallBuiltin("draw_get_valign")), 1);
    h.Step();
    EXPECT_EQ(h.Instances("gametest_pickup").size(), 1u);
    EXPECT_EQ(h.Instances("obj_controller").size(), 1u);
    for (const char* part : {"obj_hearts_amt", "obj_inv_sword", "obj_selection_text", "obj_inv_select"})
        EXPECT_TRUE(h.Instances(part).empty()) << part;
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(InventoryScreen, SlidesAsOnePanelAndReversesOnAPressDuringTheSlide) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    SetGlobal(h, "bomb_amt", RValue(2.0));
    ClaimKeyboard(h);
    const double top = real(h.GlobalValue("view_center_y"));
    const int32_t pouch = Open(h);  // two steps
    const int32_t bombs = h.Instances("obj_inv_bombs").at(0);
    const int32_t hearts = h.Instances("obj_hearts_amt").at(0);
    EXPECT_EQ(Y(h, pouch), top + 12);
    EXPECT_EQ(real(h.GlobalValue("view_center_x")) + 192, X(h, pouch));
    for (int step = 3; step <= 40; ++step) {
        h.Step();
        const double expected = top + 6 * std::min(step, 37);
        ASSERT_EQ(Y(h, pouch), expected) << step;
        ASSERT_EQ(Y(h, bombs) - Y(h, pouch), -162) << step;
        ASSERT_EQ(Y(h, hearts) - Y(h, pouch), -132) << step;
        ASSERT_EQ(CursorPlace(h, pouch), "-130,-162") << step;
        // The cursor may move only once the slide has ended.
        // Alarm 0 fires in the step after the 37th move.
        ASSERT_EQ(truth(h.Var(pouch, "control")), step >= 38) << step;
    }
    Close(h);

    // Opened again and turned back after five steps: it goes straight up.
    const int32_t again = Open(h);
    h.Step(3);
    EXPECT_EQ(Y(h, again), top + 30);
    h.KeyDown(vk_c);
    h.Step();
    EXPECT_EQ(real(h.Var(again, "vspeed")), -6);
    EXPECT_EQ(Y(h, again), top + 24);
    h.KeyUp(vk_c);
    h.Step(4);
    EXPECT_TRUE(h.Instances("obj_magic_pouch").empty());
    EXPECT_FALSE(truth(h.GlobalValue("inven_open")));
    h.Step();
    EXPECT_TRUE(h.Instances("obj_inv_bombs").empty());
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// The screen removes the empty-slot instances it made, by id: a pickup of that family stays.
TEST(InventoryScreen, ClosingRemovesItsEmptySlotsButNotOtherPickups) {
    GameHarness h(PouchRoom({{60, 200, "gametest_pickup"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    SetGlobal(h, "rope_amt", RValue(1.0));
    ClaimKeyboard(h);
    const int32_t pickup = h.Instances("gametest_pickup").at(0);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenAndRest(h);
        EXPECT_EQ(h.Instances("par_collectable").size(), 9u);  // the pickup is frozen
        Close(h);
        h.Step();
        EXPECT_EQ(h.Instances("par_collectable"), std::vector<int32_t>{pickup});
        EXPECT_EQ(h.Instances("par_collectable", true), std::vector<int32_t>{pickup});
    }
}

// ---- Slots and relics -------------------------------------------------------------------------

TEST(InventorySlots, FilledInTheTableOrderFromTheItemsOwned) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    struct Case {
        const char* label;
        Globals owned;
        const char* slots;
    };
    const Case cases[] = {
        {"nothing", {}, "478 478 478 478 478 478 478 478 478 478"},
        {"ropes and bombs", {{"rope_amt", RValue(4.0)}, {"bomb_amt", RValue(1.0)}},
         "475 477 478 478 478 478 478 478 478 478"},
        {"cape and shroud",
         {{"item_unlocked_magic_cape", RValue(true)}, {"item_unlocked_green_shroud", RValue(true)}},
         "470 478 478 478 478 478 478 478 478 478"},
        {"shroud alone", {{"item_unlocked_green_shroud", RValue(true)}, {"have_bread", RValue(true)}},
         "452 453 478 478 478 478 478 478 478 478"},
        {"lantern 0", {{"lanterntype", RValue(0.0)}}, "478 478 478 478 478 478 478 478 478 478"},
        {"lantern 3", {{"lanterntype", RValue(3.0)}, {"item_unlocked_flute", RValue(true)}},
         "456 458 478 478 478 478 478 478 478 478"},
        {"all ten", AllUsable(), "475 477 452 455 456 458 470 462 463 468"},
        // What a slot load leaves: texts.
        {"texts", {{"have_bread", str("1")}, {"item_unlocked_flute", str("0")}, {"item_unlocked_canteen", str("1")}},
         "452 463 478 478 478 478 478 478 478 478"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Apply(h, NothingOwned());
        Apply(h, c.owned);
        const int32_t pouch = Open(h);
        ASSERT_GE(pouch, 0);
        EXPECT_EQ(Slots(h, pouch), c.slots);
        // Each slot's object stands at its place.
        for (int k = 0; k < 10; ++k) {
            const std::string code = Text(h.Var(pouch, "item_slot_" + std::to_string(k + 1)));
            const double dx = k < 5 ? -100 : -30, dy = -162 + 30 * (k % 5);
            int32_t found = 0;
            for (const assets::ObjectRow& o : h.Table().objects)
                if (std::to_string(o.index) == code)
                    for (int32_t id : h.Instances(o.name))
                        if (X(h, id) - X(h, pouch) == dx && Y(h, id) - Y(h, pouch) == dy) ++found;
            EXPECT_GE(found, 1) << "slot " << k + 1;
        }
        Close(h);
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(InventorySlots, RelicsAtTheirPlacesOnlyWhenOwned) {
    struct Relic {
        const char* object;
        double dx, dy;
        bool shown;  // in the first opening; the second owns all six
    };
    const Relic relics[] = {{"obj_inv_haldrevin_feather", 60, -45, false}, {"obj_inv_ruvelle_spore", 105, -45, true},
                            {"obj_inv_fairy_dust", 150, -45, false},       {"obj_inv_heat_crystal", 60, -18, false},
                            {"obj_inv_cloak", 105, -18, false},            {"obj_inv_haldrevin_egg", 150, -18, true}};
    for (bool all : {false, true}) {
        GameHarness h(PouchRoom());
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        Apply(h, NothingOwned());
        SetGlobal(h, "item_unlocked_ruvelle_spore", RValue(true));
        SetGlobal(h, "item_unlocked_haldrevin_egg", str("1"));
        SetGlobal(h, "item_unlocked_cloak", str("0"));
        if (all)
            for (const char* flag : {"item_unlocked_haldrevin_feather", "item_unlocked_fairy_dust",
                                     "item_unlocked_heat_crystal", "item_unlocked_cloak"})
                SetGlobal(h, flag, RValue(true));
        ClaimKeyboard(h);
        const int32_t pouch = Open(h);
        for (const Relic& r : relics) {
            const bool shown = all || r.shown;
            const std::vector<int32_t> ids = h.Instances(r.object);
            ASSERT_EQ(ids.size(), shown ? 1u : 0u) << r.object;
            if (!shown) continue;
            EXPECT_EQ(X(h, ids[0]) - X(h, pouch), r.dx) << r.object;
            EXPECT_EQ(Y(h, ids[0]) - Y(h, pouch), r.dy) << r.object;
        }
    }
}

// ---- The remembered item ----------------------------------------------------------------------

TEST(InventoryCursor, OpensBesideTheRememberedItem) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    struct Case {
        const char* label;
        Globals state;
        const char* place;  // relative to the screen
        double lastItem;    // once the cursor has named its slot
        double selected;
    };
    const Case cases[] = {
        {"ropes used up, bombs", {{"last_item", RValue(475.0)}, {"bomb_amt", RValue(2.0)}}, "-130,-162", 477, 4},
        {"ropes used up, bread", {{"last_item", RValue(475.0)}, {"have_bread", RValue(true)}}, "-130,-162", 452, 12},
        {"ropes used up, none", {{"last_item", RValue(475.0)}, {"item_unlocked_flute", RValue(true)}}, "-130,-162",
         456, 6},
        {"nothing remembered, bombs", {{"bomb_amt", RValue(1.0)}, {"item_unlocked_flute", RValue(true)}}, "-130,-162",
         477, 4},
        {"the lantern", {{"last_item", RValue(458.0)}, {"rope_amt", RValue(1.0)}, {"lanterntype", RValue(1.0)}},
         "-130,-132", 458, 7},
        {"the cloak, right column",
         {{"last_item", RValue(468.0)}, {"rope_amt", RValue(1.0)}, {"bomb_amt", RValue(1.0)},
          {"have_bread", RValue(true)}, {"item_unlocked_flute", RValue(true)}, {"item_unlocked_canteen", RValue(true)},
          {"item_unlocked_magic_cloak", RValue(true)}},
         "-60,-162", 468, 13},
        // A lantern kind without a picture or name: its slot is still there and selectable.
        {"lantern kind 5", {{"last_item", RValue(458.0)}, {"lanterntype", RValue(5.0)}}, "-130,-162", 458, 7},
        // A remembered cape that this opening has no slot for: the first slot's place.
        {"cape not owned", {{"last_item", RValue(470.0)}, {"item_unlocked_flute", RValue(true)}}, "-130,-162", 456, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Apply(h, NothingOwned());
        Apply(h, c.state);
        const int32_t pouch = Open(h);
        ASSERT_GE(pouch, 0);
        EXPECT_EQ(CursorPlace(h, pouch), c.place);
        EXPECT_EQ(real(h.GlobalValue("invSelect")), c.selected);
        EXPECT_EQ(real(h.GlobalValue("last_item")), c.lastItem);
        Close(h);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

// ---- Moving the cursor ------------------------------------------------------------------------

TEST(InventoryCursor, MovesOverTheGridOncePerPressAndNamesTheSlotOfTheStepBefore) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    Apply(h, {{"rope_amt", RValue(1.0)}, {"bomb_amt", RValue(1.0)}, {"have_bread", RValue(true)},
              {"item_unlocked_flute", RValue(true)}, {"item_unlocked_power_glove", RValue(true)},
              {"lanterntype", RValue(1.0)}});
    ClaimKeyboard(h);
    const int32_t pouch = OpenAndRest(h);
    ASSERT_EQ(CursorPlace(h, pouch), "-130,-162");
    ASSERT_EQ(real(h.GlobalValue("invSelect")), 3);

    // Down: 30 lower; the globals follow one step later.
    h.KeyDown(vk_down);
    h.Step();
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-132");
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 3);
    // Right pressed while down is held: latched, no key has gone up.
    h.KeyDown(vk_right);
    h.Step();
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-132");
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 4);
    EXPECT_EQ(real(h.GlobalValue("last_item")), 477);
    h.KeyUp(vk_right);
    h.KeyUp(vk_down);
    h.Step();
    h.Press(vk_up);
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-162");
    // Right: 69, not 70, to the lantern; then onto the empty slot below it.
    h.Press(vk_right);
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-162");
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 7);
    EXPECT_EQ(real(h.GlobalValue("last_item")), 458);
    h.Press(vk_right);  // the right edge
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-162");
    h.Press(vk_down);
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-132");
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 0);
    EXPECT_EQ(real(h.GlobalValue("last_item")), 458);
    EXPECT_EQ(real(h.Var(Cursor(h), "image_alpha")), 1);
    for (int i = 0; i < 4; ++i) h.Press(vk_down);  // to the bottom row, and not past it
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-42");
    h.Press(vk_left);
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-42");
    h.Press(vk_left);  // the left edge
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-42");
    for (int i = 0; i < 5; ++i) h.Press(vk_up);
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-162");
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 3);

    // Down and right in one step: only down.
    h.KeyDown(vk_down);
    h.KeyDown(vk_right);
    h.Step();
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-132");
    h.KeyUp(vk_down);
    h.KeyUp(vk_right);
    h.Step();
    // The menu key with a direction: the move is made and the cursor is gone, invSelect keeps
    // the slot the step began on.
    h.KeyDown(vk_down);
    h.KeyDown(vk_c);
    h.Step();
    EXPECT_EQ(Cursor(h), -1);
    EXPECT_EQ(real(h.GlobalValue("invSelect")), 4);
    h.KeyUp(vk_down);
    h.KeyUp(vk_c);
    h.Step(40);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(InventoryCursor, WithAPadTheLatchOpensWhenTheStickIsBack) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    Apply(h, AllUsable());
    const int32_t pad = h.AttachPad();
    h.Step(30);
    h.PadButton(pad, kPadA, true);
    h.Step(2);
    h.PadButton(pad, kPadA, false);
    h.Step(2);
    // The menu verb on the pad: the top face button.
    h.PadButton(pad, kPadY, true);
    h.Step();
    h.PadButton(pad, kPadY, false);
    h.Step(37);
    const std::vector<int32_t> pouches = h.Instances("obj_magic_pouch");
    ASSERT_EQ(pouches.size(), 1u);
    const int32_t pouch = pouches[0];
    ASSERT_TRUE(truth(h.Var(pouch, "control")));
    ASSERT_EQ(CursorPlace(h, pouch), "-130,-162");
    h.PadAxis(pad, kAxisLY, -32768);  // down (the pad reports y up positive)
    h.Step(3);
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-132");
    // The d-pad while the stick is still held down: latched, whatever the keyboard does.
    h.PadButton(pad, kPadRight, true);
    h.Step();
    h.PadButton(pad, kPadRight, false);
    h.Step();
    EXPECT_EQ(CursorPlace(h, pouch), "-130,-132");
    EXPECT_EQ(real(h.CallBuiltin("gamepad_get_axis_deadzone", {RValue(0.0)})), 0.5);
    // Back inside the dead zone: the next press moves.
    h.PadAxis(pad, kAxisLY, -10000);
    h.Step();
    h.PadButton(pad, kPadRight, true);
    h.Step();
    h.PadButton(pad, kPadRight, false);
    h.Step();
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-132");
    h.PadAxis(pad, kAxisLY, 0);
    h.Step();
    h.PadButton(pad, kPadRight, true);  // the right edge
    h.Step(2);
    EXPECT_EQ(CursorPlace(h, pouch), "-61,-132");
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- Names ------------------------------------------------------------------------------------

TEST(InventoryNames, DrawnByLanguageCodeAndState) {
    GameHarness h(PouchRoom({{100, 100, "gametest_namer"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    struct Case {
        double lang, code;
        Globals state;
        const char* drawn;  // "text@dx,dy" joined by " "
    };
    const Case cases[] = {
        {0, 5, {}, "Power Glove@25,0"},
        {2, 5, {}, "Gant de@30,-9 Pouvoir@30,11"},
        {4, 7, {{"lanterntype", RValue(2.0)}}, "Toverlantaren@30,-9"},
        {0, 7, {{"lanterntype", RValue(3.0)}}, "Fairy@30,-9 Lantern@30,11"},
        {2, 10, {{"canteen_full", RValue(true)}}, "Flacon@30,0"},
        {2, 10, {{"canteen_full", RValue(false)}}, "Flacon@30,-9 (vide)@30,11"},
        {3, 10, {{"canteen_full", str("1")}}, "Flasche@30,-9 (voll)@30,11"},
        {6, 12, {}, "Хлеб@30,0"},
        {1, 13, {}, "Manto@30,-9 Mágico@30,11"},
        {0, 0, {}, ""},
        {0, 1, {}, ""},
        {0, 2, {}, ""},
        {0, 14, {}, ""},
        {7, 3, {}, ""},
        {-1, 3, {}, ""},
        {0, 7, {{"lanterntype", RValue(0.0)}}, ""},
        {0, 7, {{"lanterntype", RValue(4.0)}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lang) + " " + std::to_string(c.code));
        Apply(h, c.state);
        SetGlobal(h, "lang", RValue(c.lang));
        SetGlobal(h, "invSelect", RValue(c.code));
        h.Step();
        std::string drawn;
        for (const gametest::DrawnText& t : h.Texts())
            drawn += (drawn.empty() ? "" : " ") + t.text + "@" + Text(RValue(t.x - 100)) + "," + Text(RValue(t.y - 100));
        EXPECT_EQ(drawn, c.drawn);
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// Every name of the table in every language: one line at 30 to the right, two lines 9 above and 11
// below; the power glove's one line at 25, the Dutch magic lantern's single line where a first
// line goes. Ropes and bombs are named while some are left (with none the selection is cleared).
TEST(InventoryNames, EveryItemInEveryLanguage) {
    GameHarness h(PouchRoom({{100, 100, "gametest_namer"}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    struct Row {
        double code;
        Globals state;
        const char* names[7];  // English to Russian; "first|second" for two lines
    };
    const Row rows[] = {
        {3, {{"rope_amt", RValue(2.0)}}, {"Ropes", "Cuerdas", "Cordes", "Seile", "Touwen", "Corde", "Канаты"}},
        {4, {{"bomb_amt", RValue(2.0)}}, {"Bombs", "Bombas", "Bombes", "Bomben", "Bommen", "Bombe", "Бомбы"}},
        {5, {}, {"Power Glove", "Guante de Poder", "Gant de|Pouvoir", "Handschuh|der Macht", "Vechthandschoen",
                 "Guanto di Potere", "Рукавица Силы"}},
        {6, {}, {"Flute", "Flauta", "Flûte", "Flöte", "Fluit", "Flauto", "Флейта"}},
        {7, {{"lanterntype", RValue(1.0)}}, {"Lantern", "Linterna", "Lanterne", "Laterne", "Lantaren", "Lanterna", "Фонарь"}},
        {7, {{"lanterntype", RValue(2.0)}}, {"Magic|Lantern", "Linterna|Mágica", "Lanterne|Magique", "Magische|Laterne",
                                            "Toverlantaren|", "Lanterna|Magica", "Волшебный|Фонарь"}},
        {7, {{"lanterntype", RValue(3.0)}}, {"Fairy|Lantern", "Linterna|de las Hadas", "Lanterne|des Fées", "Feenlaterne",
                                            "Feeën|Lantaren", "Lanterna|delle Fate", "Фонарь|Фей"}},
        {8, {}, {"Magic|Cape", "Capa|Mágica", "Cape|Magique", "Magischer|Umhang", "Tovercape", "Cappa|Magica",
                 "Волшебный|Плащ"}},
        {9, {}, {"Wand of|Brellin", "Bastón de|Brellin", "Wand of|Brellin", "Zauberstab|von Brellin",
                 "Toverstaf|van Brellin", "Bacchetta di|Brellin", "Жезл|Бреллина"}},
        {10, {{"canteen_full", RValue(false)}}, {"Canteen|(Empty)", "Cantimplora|(Vacía)", "Flacon|(vide)", "Flasche|(leer)",
                                                "Veldfles|(Leeg)", "Borraccia|(Vuota)", "Фляга|(Пустая)"}},
        {10, {{"canteen_full", RValue(true)}}, {"Canteen|(Full)", "Cantimplora|(Llena)", "Flacon", "Flasche|(voll)",
                                               "Veldfles", "Borraccia|(Piena)", "Фляга|(Полная)"}},
        {11, {}, {"Shroud", "Velo", "Suaire", "Schleier", "Sluier", "Sindone", "Покрывало"}},
        {12, {}, {"Bread", "Pan", "Pain", "Brot", "Brood", "Pane", "Хлеб"}},
        {13, {}, {"Magic|Cloak", "Manto|Mágico", "Manteau|Magique", "Magischer|Schleier", "Tovermantel",
                  "Mantello|Magico", "Невидимый|Плащ"}},
    };
    for (const Row& r : rows) {
        Apply(h, r.state);
        for (int lang = 0; lang < 7; ++lang) {
            SCOPED_TRACE(std::string(r.names[lang]) + " " + std::to_string(lang));
            // "first|second": two lines (an empty second: the first alone, in its place).
            const std::string name = r.names[lang];
            const size_t bar = name.find('|');
            std::string expected;
            if (bar == std::string::npos) {
                expected = name + (r.code == 5 ? "@25,0" : "@30,0");
            } else {
                expected = name.substr(0, bar) + "@30,-9";
                if (bar + 1 < name.size()) expected += " " + name.substr(bar + 1) + "@30,11";
            }
            SetGlobal(h, "lang", RValue(static_cast<double>(lang)));
            SetGlobal(h, "invSelect", RValue(r.code));
            h.Step();
            std::string drawn;
            for (const gametest::DrawnText& t : h.Texts())
                drawn += (drawn.empty() ? "" : " ") + t.text + "@" + Text(RValue(t.x - 100)) + "," + Text(RValue(t.y - 100));
            EXPECT_EQ(drawn, expected);
        }
    }
}

// ---- Counters and counts ----------------------------------------------------------------------

TEST(InventoryCounters, HeartsOnceMoneyAndOilEveryFrameCountsAtTheSlot) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    // No life-up level the controller knows: it leaves `max_health` as it is.
    Apply(h, {{"lifeup", RValue(-1.0)}, {"max_health", RValue(7.0)}, {"rubie_amt", RValue(120.0)}, {"lampoil_amt", RValue(3.0)},
              {"rope_amt", RValue(4.0)}, {"bomb_amt", RValue(12.0)}, {"lang", RValue(0.0)}});
    ClaimKeyboard(h);
    const int32_t pouch = OpenAndRest(h);
    const double x = X(h, pouch), y = Y(h, pouch);
    EXPECT_EQ(TextsAt(h, x + 50, y - 132), "3.50");
    EXPECT_EQ(TextsAt(h, x + 50, y - 108), "120");
    EXPECT_EQ(TextsAt(h, x + 50, y - 85), "3");
    EXPECT_EQ(TextsAt(h, x - 100, y - 162), "4");  // the rope count at the slot's own place
    EXPECT_EQ(TextsAt(h, x - 100, y - 132), "12");
    EXPECT_EQ(TextsAt(h, x + 55, y - 175), "Ropes");  // the selection text's name
    Apply(h, {{"max_health", RValue(6.0)}, {"rubie_amt", RValue(7.5)}, {"lampoil_amt", RValue(0.0)}});
    h.Step();
    EXPECT_EQ(TextsAt(h, x + 50, y - 132), "3.50");
    EXPECT_EQ(TextsAt(h, x + 50, y - 108), "7.50");
    EXPECT_EQ(TextsAt(h, x + 50, y - 85), "0");
    Close(h);
    OpenAndRest(h);
    EXPECT_EQ(TextsAt(h, x + 50, y - 132), "3");
    // Levels outside the tables draw nothing and raise nothing; the screen still works.
    Apply(h, {{"swordtype", RValue(9.0)}, {"shieldtype", str("x")}, {"lanterntype", RValue(5.0)}});
    h.Step(3);
    EXPECT_EQ(h.Instances("obj_inv_sword").size(), 1u);
    Close(h);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// ---- The bread test object --------------------------------------------------------------------

ZSC_DEFINE_VARIABLE(v_gametest_attack, "attack");
ZSC_EVENT(gametest_attacker, Create, 0) { self(v_gametest_attack) = false; }

TEST(InventoryBread, GrantedWhileTheSwordBoxOverlapsAndThePlayerAttacks) {
    GameSetup setup = PouchRoom({{100, 100, "test_bread"}, {300, 100, "obj_player"}});
    const auto base = setup.edit;
    setup.edit = [base](assets::AssetTable& t) {
        base(t);
        for (assets::ObjectRow& o : t.objects) {
            if (o.name == "test_bread" || o.name == "obj_player_attack") o.sprite = 605;
            if (o.name == "obj_player") {
                // Only an attack flag: no mover parent, whose steps would need the player's Create.
                o.events = {{gamedata::EV_CREATE, 0, "zsc_Object_gametest_attacker_Create_0"}};
                o.parent = -1;
                o.parentName.clear();
            }
        }
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    SetGlobal(h, "have_bread", RValue(false));
    // A swing in progress as the player mirrors it, so the sword box stays.
    SetGlobal(h, "attack", RValue(true));
    const int32_t player = h.Instances("obj_player").at(0);
    const int32_t box = static_cast<int32_t>(real(
        h.CallBuiltin("instance_create_depth", {RValue(200.0), RValue(100.0), RValue(0.0), RValue(static_cast<double>(asset::obj_player_attack))})));
    struct Case {
        double boxX;
        bool attack;
        bool granted;
    };
    for (const Case& c : {Case{200, true, false}, Case{105, false, false}, Case{105, true, true}}) {
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(box)), str("x"), RValue(c.boxX)});
        h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(player)), str("attack"), RValue(c.attack)});
        h.Step();
        EXPECT_EQ(truth(h.GlobalValue("have_bread")), c.granted) << c.boxX << " " << c.attack;
    }
    h.CallBuiltin("variable_instance_set", {RValue(static_cast<double>(player)), str("attack"), RValue(false)});
    h.Step(3);
    EXPECT_TRUE(truth(h.GlobalValue("have_bread")));
    EXPECT_EQ(h.Instances("test_bread").size(), 1u);
}

}  // namespace
}  // namespace inventorytest

namespace inventorytest {
namespace {

// The colour of the window at the centre of a 16 x 16 picture drawn at a room point.
uint32_t PictureColour(GameHarness& h, double x, double y) {
    const gametest::Camera cam = h.ViewCamera();
    const double scale = h.WindowWidth() / cam.width;
    const gametest::Frame frame = h.CaptureFrame();
    return frame.At(static_cast<int32_t>((x + 8 - cam.x) * scale), static_cast<int32_t>((y + 8 - cam.y) * scale)) &
           0xFFFFFF;
}

TEST(InventorySlots, SpentRelicsAndLevelPicturesOnScreen) {
    GameHarness h(PouchRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    Apply(h, NothingOwned());
    Apply(h, {{"item_unlocked_fairy_dust", RValue(true)}, {"item_unlocked_heat_crystal", RValue(true)},
              {"item_unlocked_magic_cloak", RValue(true)}, {"lanterntype", RValue(1.0)}});
    ClaimKeyboard(h);
    const int32_t pouch = OpenAndRest(h);
    h.Step();
    const double x = X(h, pouch), y = Y(h, pouch);
    // A picture shows when the centre of one of its sprite's two frames (as the generator draws
    // them) shows at the centre of its place.
    const auto shows = [&](int32_t sprite, double px, double py) {
        const uint32_t seen = PictureColour(h, px, py);
        for (const assets::SpriteRow& row : h.Table().sprites)
            if (row.index == sprite)
                for (int32_t frame : {0, 1})
                    if (seen == (assets::SpriteFramePixels(row, frame).at(8 * 16 + 8) & 0xFFFFFF)) return true;
        return false;
    };
    // Pictures 30 pixels left of the relic and sword objects.
    const auto dust = [&] { return shows(368, x + 150 - 30, y - 45); };
    const auto crystal = [&] { return shows(231, x + 60 - 30, y - 18); };
    struct Case {
        bool reworked;
        double swordtype;
        bool dust, crystal, sword;
    };
    // The fairy dust is spent (the magic cloak is owned); the crystal only with sword level 3.
    const Case cases[] = {{false, 1, false, true, true},
                          {false, 3, false, false, true},
                          {true, 3, true, true, true},
                          {false, 9, false, true, false},
                          {false, 0, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reworked) + " " + std::to_string(c.swordtype));
        SetGlobal(h, "quorvane", RValue(c.reworked));
        SetGlobal(h, "swordtype", RValue(c.swordtype));
        h.Step();
        EXPECT_EQ(dust(), c.dust);
        EXPECT_EQ(crystal(), c.crystal);
        EXPECT_EQ(shows(c.swordtype == 3 ? 225 : 221, x + 138 - 30, y - 135), c.sword);
    }
    EXPECT_EQ(h.Instances("obj_inv_sword").size(), 1u);
    // The lantern, in the first slot, shows the picture of its level (the fairy lantern's is the
    // third), and none of the other two.
    const int32_t lanterns[] = {234, 235, 237};
    for (int32_t level = 1; level <= 3; ++level) {
        SCOPED_TRACE("lantern " + std::to_string(level));
        SetGlobal(h, "lanterntype", RValue(static_cast<double>(level)));
        h.Step();
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(shows(lanterns[k], x - 100 - 30, y - 162), k + 1 == level) << lanterns[k];
    }
    // The first shield's picture is the character's own (characters counted from 0); the second
    // is one picture for all.
    const struct {
        double shieldtype, character;
        int32_t sprite;
    } shields[] = {{1, 0, 220}, {1, 1, 22}, {1, 2, 571}, {2, 0, 226}, {2, 2, 226}};
    for (const auto& c : shields) {
        SCOPED_TRACE(std::to_string(c.shieldtype) + " " + std::to_string(c.character));
        SetGlobal(h, "shieldtype", RValue(c.shieldtype));
        SetGlobal(h, "character", RValue(c.character));
        h.Step();
        EXPECT_TRUE(shows(c.sprite, x + 150 - 30, y - 90));
    }
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

}  // namespace
}  // namespace inventorytest
