// The language screen: the first-start choice through the keyboard, a stored language, the files
// it reads and writes, the full-screen option and the fonts of scr_font.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace languagetest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using inputtest::Text;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_up = 38, vk_right = 39, vk_z = 90;
constexpr uint32_t kWhite = 0xFFFFFF;

std::string LanguageFile(int language) {
    return "[settings]\r\nlanguage=\"" + std::to_string(language) + ".000000\"\r\n";
}

// The language room as a first start finds it, with these files in the save area.
GameSetup FirstStart(std::map<std::string, std::string> files = {}) {
    GameSetup setup;
    // In a window: going full screen changes the focus, which the input library waits out.
    if (!files.count("savedata.ini")) files["savedata.ini"] = "[options]\r\nfullscreen=\"0\"\r\n";
    setup.audio = false;
    setup.saveFiles = std::move(files);
    return setup;
}

// The texts drawn in white in the last frame, in order (the outlined texts' own draws).
std::vector<std::string> Shown(const GameHarness& h) {
    std::vector<std::string> out;
    for (const gametest::DrawnText& t : h.Texts())
        if (t.colour == kWhite) out.push_back(t.text);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int32_t Lang(GameHarness& h) {
    const std::vector<int32_t> ids = h.Instances("obj_lang");
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? -1 : ids[0];
}

// The library gives player 0 the keyboard once it has seen a key: Up, which the screen ignores.
void ClaimKeyboard(GameHarness& h) {
    h.Step(2);
    h.Press(vk_up);
}

TEST(LanguageChoice, FirstStartChoosesStoresAndMovesOn) {
    GameHarness h(FirstStart());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "English"}));
    const std::vector<gametest::DrawnText>& texts = h.Texts();
    ASSERT_EQ(texts.size(), 18u);  // two outlined texts
    EXPECT_EQ(texts[8].x, 180);
    EXPECT_EQ(texts[8].y, 80);
    EXPECT_EQ(texts[17].y, 105);

    // Left wraps to the last label and Right back to the first; both in one step cancel out.
    h.Press(vk_left);
    EXPECT_EQ(Shown(h).back(), "Russian");
    h.Press(vk_right);
    EXPECT_EQ(Shown(h).back(), "English");
    h.Hold(vk_left);
    h.Hold(vk_right);
    h.Step();
    EXPECT_EQ(Shown(h).back(), "English");
    h.Release(vk_left);
    h.Release(vk_right);
    h.Step();

    h.Press(vk_right);
    EXPECT_EQ(Shown(h).back(), "Español");
    h.Press(vk_right);
    EXPECT_EQ(Shown(h).back(), "Français");
    EXPECT_FALSE(std::ifstream(h.SaveArea() + "/language.ini").good());
    // Jump confirms: stored at once, then "OK, Loading..." for 120 steps counting this one.
    h.Hold(vk_z);
    h.Step();
    EXPECT_EQ(ReadFile(h.SaveArea() + "/language.ini"), LanguageFile(2));
    EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "OK, Loading..."}));
    h.Release(vk_z);
    // Nothing moves or confirms again while it loads.
    for (int32_t vk : {vk_left, vk_right, vk_z}) h.Press(vk);
    EXPECT_EQ(real(h.Var(Lang(h), "lang_selector")), 2);
    EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "OK, Loading..."}));
    EXPECT_EQ(ReadFile(h.SaveArea() + "/language.ini"), LanguageFile(2));
    h.Step(119 - 1 - 6);
    EXPECT_EQ(h.CurrentRoom(), 0);
    EXPECT_EQ(real(h.Var(Lang(h), "select_time")), 1);
    h.Step();
    EXPECT_EQ(h.CurrentRoom(), asset::rm_boot);
    // Set up for French in that step.
    EXPECT_EQ(real(h.GlobalValue("lang")), 2);
    EXPECT_STREQ(h.GlobalValue("txt_locked").AsCStringOrEmpty(), "Enfermé!");
    const RValue font = h.GlobalValue("font");
    EXPECT_EQ(Text(h.CallBuiltin("font_get_name", {font})), "__newfont" + Text(font));
    // One glyph per frame of the glyph sprite, from the space on.
    EXPECT_EQ(real(h.CallBuiltin("font_get_first", {font})), 32);
    EXPECT_EQ(real(h.CallBuiltin("font_get_last", {font})) - 32,
              real(h.CallBuiltin("sprite_get_number", {RValue(asset::spr_font_glyphs)})));
    EXPECT_EQ(real(h.GlobalValue("txt_font")), asset::fnt_text);
}

TEST(LanguageChoice, StoredLanguageSkipsTheChoice) {
    GameHarness h(FirstStart({{"language.ini", LanguageFile(3)}}));
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(real(h.Var(Lang(h), "select_time")), 0);
    h.Step();
    EXPECT_EQ(h.CurrentRoom(), asset::rm_boot);
    EXPECT_TRUE(h.Texts().empty());  // the room was never drawn
    EXPECT_STREQ(h.GlobalValue("txt_locked").AsCStringOrEmpty(), "Verschlossen!");
    EXPECT_EQ(ReadFile(h.SaveArea() + "/language.ini"), LanguageFile(3));
}

// A jump in the first step of a stored language still confirms the highlight: English is stored
// over the German and set up instead.
TEST(LanguageChoice, JumpInTheFirstStepConfirmsTheHighlight) {
    GameSetup setup = FirstStart({{"language.ini", LanguageFile(3)}});
    setup.startRoom = "rm_room_6";
    setup.rooms["rm_room_6"] = {};
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ClaimKeyboard(h);
    h.CallBuiltin("instance_create_depth", {RValue(0), RValue(0), RValue(0), RValue(asset::obj_lang)});
    h.Hold(vk_z);
    h.Step();
    EXPECT_EQ(h.CurrentRoom(), asset::rm_boot);
    EXPECT_EQ(ReadFile(h.SaveArea() + "/language.ini"), LanguageFile(0));
    EXPECT_EQ(real(h.GlobalValue("lang")), 0);
    EXPECT_STREQ(h.GlobalValue("txt_locked").AsCStringOrEmpty(), "Locked!");
}

TEST(LanguageFiles, UnreadableAndUnknownValues) {
    struct Case {
        const char* file;
        bool choice;  // the choice is shown, else language 0 (English) is set up at once
        double fontType;
        const char* debugLine;
    };
    const Case cases[] = {
        {"[settings]\r\nlanguage=\"abc\"\r\nfont_opt=\"x\"\r\n", false, 0, nullptr},
        {"[settings]\r\nlanguage=\"8\"\r\nfont_opt=\"2\"\r\n", true, 2,
         "language.ini: language 8 is none the game knows; showing the choice"},
        {"[settings]\r\nlanguage=\"-1\"\r\n", true, 0,
         "language.ini: language -1 is none the game knows; showing the choice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GameHarness h(FirstStart({{"language.ini", c.file}}));
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        const std::vector<std::string> lines = h.TakeDebugLines();
        if (c.debugLine) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.debugLine), lines.end()) << testing::PrintToString(lines);
        }
        EXPECT_EQ(real(h.GlobalValue("font_type")), c.fontType);
        h.Step();
        EXPECT_EQ(h.CurrentRoom(), c.choice ? 0 : asset::rm_boot);
        if (c.choice) {
            EXPECT_EQ(real(h.GlobalValue("lang")), 10);
            EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "English"}));
        } else {
            EXPECT_STREQ(h.GlobalValue("txt_locked").AsCStringOrEmpty(), "Locked!");
        }
    }
}

TEST(LanguageFiles, FullScreenOption) {
    struct Case {
        const char* savedata;  // empty: no file
        bool full;
    };
    const Case cases[] = {{"", true},
                          {"[options]\r\nwide=\"1\"\r\n", true},
                          {"[options]\r\nfullscreen=\"1\"\r\n", true},
                          {"[options]\r\nfullscreen=\"0\"\r\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.savedata);
        GameSetup setup = FirstStart();
        setup.saveFiles.erase("savedata.ini");
        if (*c.savedata) setup.saveFiles["savedata.ini"] = c.savedata;
        GameHarness h(setup);
        ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        EXPECT_FALSE(h.FullScreen());
        h.Step();
        EXPECT_EQ(h.FullScreen(), c.full);
        // Asked again in every step: a window switched back goes full screen again.
        h.CallBuiltin("window_set_fullscreen", {RValue(false)});
        h.Step();
        EXPECT_EQ(h.FullScreen(), c.full);
    }
}

TEST(LanguageFiles, MissingPreloadGroupIsOnlyReported) {
    GameSetup setup = FirstStart();
    setup.edit = [](assets::AssetTable& t) {
        std::erase_if(t.textureGroups, [](const assets::TextureGroupRow& g) { return g.name == "txg_preload"; });
    };
    // The engine writes the report straight to its console.
    testing::internal::CaptureStdout();
    GameHarness h(setup);
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_NE(console.find("texturegroup_load(): Texture group txg_preload not found\n"), std::string::npos) << console;
    h.Step(3);
    EXPECT_TRUE(h.Running());
    EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "English"}));
}

// ---- scr_font ----

TEST(LanguageFonts, FontsByOptionAndLanguage) {
    GameHarness h(FirstStart());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    constexpr double kSpriteFont = -2;  // a new font made from the glyph sprite
    struct Case {
        double fontType, lang, font, txtFont;
    };
    const Case cases[] = {
        {0, 6, asset::fnt_cyrillic, asset::fnt_cyrillic}, {0, 0, kSpriteFont, asset::fnt_text},
        {0, 3, kSpriteFont, asset::fnt_text},             {0, 5, kSpriteFont, asset::fnt_text},
        {1, 0, asset::fnt_large, asset::fnt_large},       {1, 6, asset::fnt_large, asset::fnt_large},
        {2, 4, asset::fnt_plain, asset::fnt_plain},       {2, 6, asset::fnt_plain, asset::fnt_plain},
        {3, 0, asset::fnt_text, asset::fnt_text},         {3, 6, asset::fnt_text, asset::fnt_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fontType << " " << c.lang);
        // As the screen's Create leaves them.
        for (const char* g : {"font", "txt_font"})
            h.CallBuiltin("variable_global_set", {str(g), RValue(static_cast<double>(asset::fnt_text))});
        h.CallBuiltin("variable_global_set", {str("font_type"), RValue(c.fontType)});
        h.CallBuiltin("variable_global_set", {str("lang"), RValue(c.lang)});
        h.CallScript("scr_font");
        const RValue font = h.GlobalValue("font");
        if (c.font == kSpriteFont) {
            EXPECT_EQ(Text(h.CallBuiltin("font_get_name", {font})), "__newfont" + Text(font));
        } else {
            EXPECT_EQ(real(font), c.font);
        }
        EXPECT_EQ(real(h.GlobalValue("txt_font")), c.txtFont);
    }
}

TEST(LanguageFonts, WithoutTheGlyphSpriteTextsUseTheDefaultFont) {
    GameHarness h(FirstStart());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallBuiltin("sprite_delete", {RValue(asset::spr_font_glyphs)});
    h.TakeDebugLines();
    h.CallScript("scr_font");
    EXPECT_EQ(real(h.GlobalValue("font")), -1);
    EXPECT_EQ(real(h.GlobalValue("txt_font")), asset::fnt_text);
    EXPECT_EQ(h.TakeDebugLines(), (std::vector<std::string>{"scr_font: no sprite font, texts use the default font: "
                                                            "Trying to create font from non-existing sprite."}));
    h.Step();
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(Shown(h), (std::vector<std::string>{"Select Language", "English"}));
}

}  // namespace
}  // namespace languagetest
