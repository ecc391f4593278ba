// The menu items that show a state: the label each setting, cheat and save slot gives, the
// wrapped labels, and the slot items' one read of the save file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace optionitemstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using zsc::real;
using zsc::str;
using zsc::undefined;

constexpr int32_t vk_up = 38, vk_down = 40, vk_v = 86, vk_z = 90;

// The world map with the English texts; with no menu open the items are made by the test.
struct Map {
    GameHarness h;
    // Everything Set or CallScript does goes through h, so the harness is built first, from
    // Setup's rooms, globals and save file. The font and text scripts run next, before the key
    // press, since Label and Drawn read the txt_ globals later on. Passing true for menu leaves
    // first_run_trigger alone, which the tests that walk the real menus with OpenSubMenu need.
    explicit Map(bool menu = false, std::vector<std::pair<std::string, RValue>> globals = {})
        : h(Setup(std::move(globals))) {
        h.CallScript("scr_font");
        h.CallScript("scr_game_text");
        if (!menu) Set("first_run_trigger", RValue(true));
        h.Press(vk_v);
    }
    static GameSetup Setup(std::vector<std::pair<std::string, RValue>> globals) {
        GameSetup setup;
        setup.startRoom = "main_menu";
        setup.audio = false;
        setup.rooms["main_menu"] = {};
        setup.globals = {{"lang", RValue(0.0)}, {"font_type", RValue(1.0)}};
        // The caller's globals go in behind the two defaults, as part of the start state and not
        // as later Set calls. The save file beside them names a last slot but has no slot
        // sections, so a test that needs those writes its own file.
        setup.globals.insert(setup.globals.end(), globals.begin(), globals.end());
        setup.saveFiles["savedata.ini"] = "[options]\r\nlast_sslot=\"1.000000\"\r\n";
        return setup;
    }
    // Takes three frames in all: two with the key down and one after the release. A test that must
    // look at the very frame in which a press takes effect can't use this, because that frame may
    // be past when it returns.
    void Tap(int32_t vk) {
        h.Hold(vk);
        h.Step(2);
        h.Release(vk);
        h.Step();
    }
    // From the main menu at rest: the entry `rows` below the first, confirmed, and the sub-menu
    // it opens at rest (the main menu's rows parked above the view among them).
    void OpenSubMenu(int rows, const char* menu) {
        // The fixed waits let the rows come to rest before a key is sent. Each row down costs four
        // frames, three in Tap and one more, so four rows take 45 + 16 + 1 + 3 = 65 frames up to
        // the end of the confirming tap. The wait for the sub-menu then ends as soon as it exists,
        // or after 120 frames. A failed ASSERT leaves only this helper, and the calling test goes
        // on.
        h.Step(45);
        for (int i = 0; i < rows; ++i) {
            Tap(vk_down);
            h.Step();
        }
        h.Step();
        Tap(vk_z);
        for (int i = 0; i < 120 && h.Instances(menu).empty(); ++i) h.Step();
        ASSERT_EQ(h.Instances(menu).size(), 1u);
        h.Step(70);
    }
    // Looks for the label's present text among the texts of the last frame and gives the first
    // match, or null when it was not drawn. The result points at an entry of the harness's list,
    // so read it before the next step. Labels with equal text can't be told apart here; DrawnAt
    // goes by place instead.
    const gametest::DrawnText* Drawn(const char* label) {
        const std::string text = Label(label);
        for (const gametest::DrawnText& t : h.Texts())
            if (t.text == text) return &t;
        return nullptr;
    }
    void Set(const std::string& name, const RValue& v) { h.CallBuiltin("variable_global_set", {str(name.c_str()), v}); }
    int32_t Make(const std::string& object, double x, double y) {
        return static_cast<int32_t>(real(h.CallBuiltin(
            "instance_create_depth", {RValue(x), RValue(y), RValue(-50.0), RValue(static_cast<double>(h.Object(object)))})));
    }
    void Destroy(int32_t id) { h.CallBuiltin("instance_destroy", {RValue(id)}); }
    std::string Label(const char* name) { return inputtest::Text(h.GlobalValue(name)); }
    void WriteSaveData(const std::string& text) {
        // The directory is made first because opening the stream would not create it. The stream
        // is a temporary, so the file is flushed and closed by the end of the statement and an
        // item made on the next line reads the whole text. Binary mode keeps the \r\n line ends as
        // written.
        std::filesystem::create_directories(h.SaveArea());
        std::ofstream(h.SaveArea() + "/savedata.ini", std::ios::binary) << text;
    }
    // The texts the last frame drew at an instance's place.
    std::vector<gametest::DrawnText> DrawnAt(int32_t id) {
        // The match on x and y is exact, so it holds for an item at rest that draws at its own
        // position. Two items at one place would both be found, which is why the tests destroy an
        // item before reusing its place or put the next one at another x.
        const double x = real(h.Var(id, "x")), y = real(h.Var(id, "y"));
        std::vector<gametest::DrawnText> found;
        for (const gametest::DrawnText& t : h.Texts())
            if (t.x == x && t.y == y) found.push_back(t);
        return found;
    }
};

// The shifts bind tighter than the bars, so the first number is the low byte: the values are
// 0x531A6C for a row at rest and 0xB04020 for the row under the cursor.
constexpr uint32_t kNormal = 108 | 26 << 8 | 83 << 16, kHighlight = 32 | 64 << 8 | 176 << 16;

// All cases share one Map, so globals set by one case are still there for the next. Each case
// therefore names the globals its label depends on, while the window mode and the save file are
// set afresh every time.
TEST(OptionItems, LabelFollowsTheStateItShows) {
    struct Case {
        const char* object;
        std::vector<std::pair<const char*, RValue>> globals;
        const char* label;            // the text global drawn, or "" for nothing drawn
        bool fullScreen = false;
        const char* hmode = nullptr;  // the slot's "hmodeactive"; null: not in the file
    };
    const RValue yes(true), no(false), none = undefined();
    // Undefined does not count the same way for every setting. For quorvane and widescreen only a
    // false value gives the off or narrow label, so undefined shows as on or wide; for subtitles,
    // autosave and the cheats undefined shows as off. With camera_changed undefined the aspect
    // item shows the 4:3 label, as it does for true.
    const Case cases[] = {
        {"obj_mm_quorvane", {{"quorvane", no}}, "txt_qourv_off"},
        {"obj_mm_quorvane", {{"quorvane", str("0")}}, "txt_qourv_off"},
        {"obj_mm_quorvane", {{"quorvane", yes}}, "txt_quorv_on"},
        {"obj_mm_quorvane", {{"quorvane", str("1")}}, "txt_quorv_on"},
        {"obj_mm_quorvane", {{"quorvane", none}}, "txt_quorv_on"},
        {"obj_mm_fullscreen", {}, "txt_fs_off"},
        {"obj_mm_fullscreen", {}, "txt_fs_on", true},
        {"obj_mm_aspect", {{"widescreen", str("0")}, {"camera_changed", str("0")}}, "txt_aspectog"},
        {"obj_mm_aspect", {{"widescreen", no}, {"camera_changed", yes}}, "txt_aspect43"},
        {"obj_mm_aspect", {{"widescreen", no}, {"camera_changed", none}}, "txt_aspect43"},
        {"obj_mm_aspect", {{"widescreen", str("1")}, {"camera_changed", yes}}, "txt_aspectwide"},
        {"obj_mm_aspect", {{"widescreen", none}, {"camera_changed", no}}, "txt_aspectwide"},
        {"obj_mm_subtitles", {{"subtitles_enabled", none}}, "txt_subs_off"},
        {"obj_mm_subtitles", {{"subtitles_enabled", str("1")}}, "txt_subs_on"},
        {"obj_mm_subtitles", {{"subtitles_enabled", no}}, "txt_subs_off"},
        {"obj_mm_autosave", {{"autosave", none}}, "txt_autosave_off"},
        {"obj_mm_autosave", {{"autosave", yes}}, "txt_autosave_on"},
        {"obj_mm_autosave", {{"autosave", str("0")}}, "txt_autosave_off"},
        {"obj_mm_char_select", {{"character", RValue(0.0)}}, "txt_char_saphrine"},
        {"obj_mm_char_select", {{"character", RValue(1.0)}}, "txt_char_arvenel"},
        {"obj_mm_char_select", {{"character", RValue(2.0)}}, "txt_char_dunmo"},
        {"obj_mm_char_select", {{"character", RValue(3.0)}}, ""},
        {"obj_mm_char_select", {{"character", none}}, ""},
        {"obj_mm_god_toggle", {{"health_toggle", yes}}, "txt_godmode_on"},
        {"obj_mm_god_toggle", {{"health_toggle", none}}, "txt_godmode_off"},
        {"obj_mm_unlimited_items_toggle", {{"itemscheat", yes}}, "txt_cheat_unlitems_on"},
        {"obj_mm_unlimited_items_toggle", {{"itemscheat", RValue(0.0)}}, "txt_cheat_unlitems_off"},
        {"obj_mm_hero_m", {}, "txt_heromode"},
        {"obj_mm_game_one", {}, "txt_game_one_hm", false, "1"},
        {"obj_mm_game_two", {}, "txt_game_two_hm", false, "TRUE"},
        {"obj_mm_game_three", {}, "txt_game_three_hm", false, "yes"},
        {"obj_mm_game_one", {}, "txt_game_one", false, "0"},
        {"obj_mm_game_two", {}, "txt_game_two", false, "0.4"},
        {"obj_mm_game_three", {}, "txt_game_three", false, "false"},
        {"obj_mm_game_one", {}, "txt_game_one"},  // no key
    };
    Map m;
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    const char* sections[] = {"game one", "game two", "game three"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " -> " + c.label + (c.hmode ? std::string(" hmodeactive ") + c.hmode : ""));
        for (const auto& [name, value] : c.globals) m.Set(name, value);
        m.h.CallBuiltin("window_set_fullscreen", {RValue(c.fullScreen)});
        std::string file = "[options]\r\nlast_sslot=\"1.000000\"\r\n";
        // All three slots get the same hmodeactive, so a case needs only the object to pick its
        // slot. With a null hmode the sections still exist but lack the key, which must give the
        // plain label, just as "0", "0.4" and "false" do.
        for (const char* section : sections) {
            file += std::string("[") + section + "]\r\ncontinues=\"3.000000\"\r\n";
            if (c.hmode) file += std::string("hmodeactive=\"") + c.hmode + "\"\r\n";
        }
        // The file has to be in place before Make, because a slot item reads it when it is created
        // and not while it is shown.
        m.WriteSaveData(file);
        const int32_t item = m.Make(c.object, 100, 20);
        m.h.Step();
        const std::vector<gametest::DrawnText> drawn = m.DrawnAt(item);
        if (*c.label) {
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0].text, m.Label(c.label));
            EXPECT_EQ(drawn[0].colour, kNormal);
        } else {
            EXPECT_TRUE(drawn.empty());
        }
        m.Destroy(item);
    }
    m.h.CallBuiltin("window_set_fullscreen", {RValue(false)});
}

TEST(OptionItems, SlotReadsItsFileOnceAndLeavesItClosed) {
    // No file, a file without the slot's section: the plain label, and nothing reported.
    Map m;
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    std::filesystem::remove(m.h.SaveArea() + "/savedata.ini");
    // Throws away what was reported while the game started, so that the later check for no debug
    // lines covers only the making and drawing of the two items.
    m.h.TakeDebugLines();
    const int32_t two = m.Make("obj_mm_game_two", 100, 20);
    m.WriteSaveData("[game one]\r\nhmodeactive=\"1\"\r\n");
    const int32_t one = m.Make("obj_mm_game_one", 200, 20);
    EXPECT_EQ(inputtest::Text(m.h.CallBuiltin("ini_close")), "");  // none left open
    EXPECT_EQ(inputtest::Text(m.h.Var(two, "hero")), "0");
    m.h.Step();
    ASSERT_EQ(m.DrawnAt(two).size(), 1u);
    EXPECT_EQ(m.DrawnAt(two)[0].text, m.Label("txt_game_two"));
    EXPECT_TRUE(m.h.TakeDebugLines().empty());
    // A save made while the items are shown changes neither label.
    m.Set("hero_mode", RValue(true));
    // Both saves store the opposite of what the items show: slot two, shown plain, is saved with
    // hero mode on, and slot one, shown with it, is saved with hero mode off. An item that read
    // the file again in a later frame would change its label and fail the checks below.
    m.h.CallScript("gametwo_save");
    m.Set("hero_mode", RValue(false));
    m.h.CallScript("gameone_save");
    m.h.Step();
    ASSERT_EQ(m.DrawnAt(two).size(), 1u);
    EXPECT_EQ(m.DrawnAt(two)[0].text, m.Label("txt_game_two"));
    ASSERT_EQ(m.DrawnAt(one).size(), 1u);
    EXPECT_EQ(m.DrawnAt(one)[0].text, m.Label("txt_game_one_hm"));
    // Items made now read what the saves wrote.
    const int32_t fresh = m.Make("obj_mm_game_two", 300, 20);
    m.h.Step();
    ASSERT_EQ(m.DrawnAt(fresh).size(), 1u);
    EXPECT_EQ(m.DrawnAt(fresh)[0].text, m.Label("txt_game_two_hm"));
}

TEST(OptionItems, OptionsMenuRowsLightUnderTheCursorAndShowAChoiceInItsFrame) {
    Map m(true, {{"quorvane", str("0")},
                 {"widescreen", str("0")},
                 {"camera_changed", str("0")},
                 {"subtitles_enabled", str("1")},
                 {"autosave", str("0")}});
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    m.OpenSubMenu(4, "obj_options_menu");  // Continue, Load, Save, New, Options
    // Every label listed must have been drawn, and only the selected one may have the highlight
    // colour. The comparison goes through std::string so that it compares the text and not the two
    // pointers. A failed ASSERT ends this lambda, not the test.
    const auto lit = [&](std::vector<const char*> labels, const char* selected) {
        for (const char* label : labels) {
            SCOPED_TRACE(label);
            const gametest::DrawnText* t = m.Drawn(label);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->colour, std::string(label) == selected ? kHighlight : kNormal);
        }
    };
    EXPECT_EQ(real(m.h.GlobalValue("menuSelect")), 6);
    lit({"txt_qourv_off", "txt_fs_off", "txt_aspectog", "txt_subs_on", "txt_autosave_off"}, "txt_qourv_off");
    // The frame in which the controller switches the mode draws the new label.
    m.h.Hold(vk_z);
    // Steps one frame at a time and stops on the frame in which the value turns true. The release
    // after it does not step, so the drawn texts are still those of that frame, and a label that
    // lagged one frame behind would be caught.
    for (int i = 0; i < 3 && !zsc::truth(m.h.GlobalValue("quorvane")); ++i) m.h.Step();
    m.h.Release(vk_z);
    ASSERT_TRUE(zsc::truth(m.h.GlobalValue("quorvane")));
    EXPECT_EQ(m.Drawn("txt_qourv_off"), nullptr);
    lit({"txt_quorv_on", "txt_fs_off"}, "txt_quorv_on");
    m.h.Step();
    m.Tap(vk_down);
    m.h.Step();
    EXPECT_EQ(real(m.h.GlobalValue("menuSelect")), 9);
    lit({"txt_quorv_on", "txt_fs_off", "txt_aspectog"}, "txt_fs_off");
    // Up finds the wrapped row by its second line, and goes no higher.
    const int32_t cursor = m.h.Instances("obj_mm_select").at(0);
    // Taken while the cursor is still on the full screen row. The wrapped row's second line lies
    // 20 pixels above that, so this is where the cursor must land on the first press and stay on
    // the second.
    const double row = real(m.h.Var(cursor, "y")) - 20;
    for (int i = 0; i < 2; ++i) {
        m.Tap(vk_up);
        m.h.Step();
        EXPECT_EQ(real(m.h.GlobalValue("menuSelect")), 6);
        EXPECT_EQ(real(m.h.Var(cursor, "y")), row);
    }
    lit({"txt_quorv_on", "txt_fs_off"}, "txt_quorv_on");
}

TEST(OptionItems, CharacterWithoutALabelStaysSelectableAndUnchanged) {
    Map m(true, {{"extras_unlocked", str("1")}, {"character", RValue(3.0)}});
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    // The Extras entry is the sixth row, hence five rows down, and the test sets extras_unlocked
    // for it. Character 3 has no label, so the item draws nothing, yet the cursor starts on it;
    // confirming must neither change the character nor close the menu.
    m.OpenSubMenu(5, "obj_extras_menu");  // Continue, Load, Save, New, Options, Extras
    EXPECT_EQ(real(m.h.GlobalValue("menuSelect")), 20);
    const int32_t item = m.h.Instances("obj_mm_char_select").at(0);
    EXPECT_TRUE(m.DrawnAt(item).empty());
    m.Tap(vk_z);
    m.h.Step();
    EXPECT_EQ(real(m.h.GlobalValue("character")), 3);
    EXPECT_EQ(m.h.Instances("obj_extras_menu").size(), 1u);
}

// The extent, in view pixels, of what the frame drew over the room's background.
struct Extent {
    double width = 0, height = 0;
};
// The box of the pixels that differ from the frame drawn without the item (the world map's art
// behind it is a picture, not one colour).
Extent DrawnExtent(GameHarness& h, const gametest::Frame& without) {
    const gametest::Frame f = h.CaptureFrame();
    const gametest::Camera view = h.ViewCamera();
    // The box starts inside out, so the first differing pixel sets all four sides. If none
    // differs, right stays at -1 and the extent is zero. Both frames must have the same size,
    // since one is read at the other's coordinates.
    int32_t left = f.width, right = -1, top = f.height, bottom = -1;
    for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x)
            if (f.At(x, y) != without.At(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    const double scale = f.width / view.width;
    // Both edge pixels belong to the box, hence the + 1. In a frame twice as wide as the view,
    // differing columns 80 to 299 give (299 - 80 + 1) / 2 = 110 view pixels. The height uses the
    // same scale as the width.
    return {(right - left + 1) / scale, (bottom - top + 1) / scale};
}

TEST(OptionItems, QuorvaneAndCharacterLabelsWrapAtTheirWidth) {
    struct Case {
        const char* object;
        const char* label;
        std::pair<const char*, RValue> state;
        bool wraps;
    };
    const std::string longLabel = "Quorvane Mode: On";  // two lines at 110 pixels
    const Case cases[] = {
        {"obj_mm_quorvane", "txt_quorv_on", {"quorvane", RValue(true)}, true},
        {"obj_mm_char_select", "txt_char_dunmo", {"character", RValue(2.0)}, true},
        {"obj_mm_aspect", "txt_aspectog", {"widescreen", RValue(false)}, false},
        {"obj_mm_autosave", "txt_autosave_on", {"autosave", RValue(true)}, false},
    };
    Map m;
    ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
    m.Set("camera_changed", RValue(false));
    for (const int32_t cursor : m.h.Instances("obj_kaleth_cursor", true))  // only the label draws
        m.Destroy(cursor);
    // The measurements below use the current font, so it must be the labels' own font before
    // string_width and string_height are called.
    m.h.CallBuiltin("draw_set_font", {m.h.GlobalValue("font")});
    // The cursor centred the area name it drew; the main menu's Step sets left alignment back.
    m.h.CallBuiltin("draw_set_halign", {RValue(0.0)});
    const double width = real(m.h.CallBuiltin("string_width", {str(longLabel.c_str())}));
    const double line = real(m.h.CallBuiltin("string_height", {str("M")}));
    // These bounds make the two outcomes distinct. On one line the text is clearly wider than 110,
    // and it is short enough for two lines. A line is lower than the 20 pixel spacing: at a height
    // of 16, one line may measure up to 17 and two lines must come out above 20 and at most 37.
    ASSERT_GT(width, 110 + 20);
    ASSERT_LT(width, 200);
    ASSERT_LT(line, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        m.Set(c.label, str(longLabel.c_str()));
        m.Set(c.state.first, c.state.second);
        m.h.Step(2);
        // The background is captured after the state is set and before the item exists, so the
        // item's label is what differs in the second capture. The item of the previous case must
        // be gone by then, or it would be part of the background.
        const gametest::Frame without = m.h.CaptureFrame();
        const int32_t item = m.Make(c.object, 40, 20);
        m.h.Step(2);
        const Extent e = DrawnExtent(m.h, without);
        if (c.wraps) {
            // Two lines, the second 20 pixels below the first, none wider than 110.
            EXPECT_LE(e.width, 111);
            EXPECT_GT(e.height, 20);
            EXPECT_LE(e.height, 20 + line + 1);
        } else {
            EXPECT_GT(e.width, 110);
            EXPECT_LE(e.height, line + 1);
        }
        m.Destroy(item);
    }
    // The other labels break at "#" only.
    m.Set("txt_aspectog", str("Aspect:#Original"));
    const int32_t aspect = m.Make("obj_mm_aspect", 40, 20);
    m.h.Step();
    ASSERT_EQ(m.DrawnAt(aspect).size(), 1u);
    EXPECT_EQ(m.DrawnAt(aspect)[0].text, "Aspect:\r\nOriginal");
}

// Each item leaves by its own exits: upward at 5 pixels a step, for 60 steps.
TEST(OptionItems, LeaveUpwardAtFivePixelsAStepOnTheirExits) {
    struct Case {
        const char* object;
        const char* exit;
        bool value;
    };
    const Case cases[] = {{"obj_mm_fullscreen", "next_menu", true},
                          {"obj_mm_hero_m", "menu_back", true},
                          {"obj_mm_game_one", "main_menu_open", false},
                          {"obj_mm_game_three", "next_menu", true}};
    // Each case gets a new Map, so no exit flag or moving item is left from the case before. The
    // three flags are first set to the values that keep an item in place, and then only the case's
    // own flag is changed.
    for (const Case& c : cases) {
        Map m;
        ASSERT_TRUE(m.h.Running()) << m.h.ErrorOutput();
        m.Set("next_menu", RValue(false));
        m.Set("menu_back", RValue(false));
        m.Set("main_menu_open", RValue(true));
        const int32_t item = m.Make(c.object, 100, 20);
        m.h.Step(45);
        ASSERT_EQ(real(m.h.Var(item, "vspeed")), 0) << c.object;
        const double y = real(m.h.Var(item, "y"));
        m.Set(c.exit, RValue(c.value));
        m.h.Step();
        EXPECT_EQ(real(m.h.Var(item, "vspeed")), -5) << c.object;
        EXPECT_EQ(real(m.h.Var(item, "y")), y - 5) << c.object;
        // The alarm still reads its full 60 after this frame because alarms count down before the
        // Step event that sets it, while the move by vspeed comes after Step and so already shows
        // in y. Over 60 steps at 5 pixels the item travels 300 pixels.
        EXPECT_EQ(real(m.h.CallAs(item, "alarm_get", {RValue(0.0)})), 60) << c.object;
    }
}

}  // namespace
}  // namespace optionitemstest
