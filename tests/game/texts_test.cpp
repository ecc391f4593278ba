// The per-language text tables (scr_game_text, scr_worldname_sub, scr_message_text), outlined
// text (draw_text_outlined) and the spacing of the stand-in fonts, drawn on the real window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/face_metrics.h"
#include "game/game_harness.h"
#include "game/menu_texts.h"
#include "game/text_tables.h"
#include "game_assets.h"
#include "runtime/zsc.h"
#include "world/instance.h"

ZSC_DECLARE_SCRIPT(scr_message_text);
ZSC_DECLARE_SCRIPT(draw_text_outlined);

namespace textstest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using inputtest::Text;
using zsc::real;
using zsc::str;
using zsc::truth;

GameSetup PlainRoom(std::vector<gametest::ScenarioInstance> instances = {}) {
    GameSetup setup;
    setup.startRoom = "rm_room_6";
    setup.audio = false;
    setup.rooms["rm_room_6"] = std::move(instances);
    return setup;
}

void SetGlobal(GameHarness& h, const char* name, const RValue& value) {
    h.CallBuiltin("variable_global_set", {str(name), value});
}
std::string GlobalText(GameHarness& h, const std::string& name) { return Text(h.GlobalValue(name)); }

void RunWithLanguage(GameHarness& h, const char* script, double lang) {
    SetGlobal(h, "lang", RValue(lang));
    h.CallScript(script);
}

// ---- scr_game_text ----

TEST(GameText, EveryTextOfEveryLanguage) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ASSERT_EQ(game::kGameTextCount, 50u);
    for (int lang = 0; lang < 7; ++lang) {
        SCOPED_TRACE(lang);
        RunWithLanguage(h, "scr_game_text", lang);
        for (const gametest::MenuText& t : gametest::kMenuTexts) EXPECT_EQ(GlobalText(h, t.variable), t.texts[lang]) << t.variable;
        EXPECT_NE(GlobalText(h, "txt_gametitle"), "");
    }
    // What a player sees: a few texts that look like slips and are not.
    const auto in = [&](double lang, const char* name) {
        RunWithLanguage(h, "scr_game_text", lang);
        return GlobalText(h, name);
    };
    EXPECT_EQ(in(1, "txt_yes"), "Yes");
    EXPECT_EQ(in(6, "txt_yes"), "Yes");
    EXPECT_EQ(in(6, "txt_no"), "Нет");
    EXPECT_EQ(in(6, "txt_autosave_on").substr(0, 4), "A. C");  // Latin capitals, then Cyrillic
    EXPECT_EQ(in(6, "txt_autosave_off").substr(0, 4), "A. C");
    EXPECT_EQ(in(0, "txt_char_arvenel"), "Character:  Arvenel          ");
    for (double lang : {0, 1, 2, 3, 4, 5, 6}) {
        const bool same = lang == 2 || lang == 3 || lang == 5;
        EXPECT_EQ(in(lang, "txt_no_money") == in(lang, "txt_no_money_quorv"), same) << lang;
    }
    // English, French, Italian and Russian share the title's English form.
    const std::string title = in(0, "txt_gametitle");
    for (double lang : {2, 5, 6}) EXPECT_EQ(in(lang, "txt_gametitle"), title) << lang;
    for (double lang : {1, 3, 4}) EXPECT_NE(in(lang, "txt_gametitle"), title) << lang;
}

TEST(GameText, ALanguageOutsideTheTablesAssignsNothing) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    for (const char* script : {"scr_game_text", "scr_worldname_sub"}) RunWithLanguage(h, script, 1);
    for (const char* script : {"scr_game_text", "scr_worldname_sub"}) {
        SCOPED_TRACE(script);
        for (const RValue& lang : {RValue(7.0), RValue(10.0), RValue(-1.0), RValue(0.5), str("English")}) {
            SetGlobal(h, "lang", lang);
            h.CallScript(script);
            EXPECT_EQ(GlobalText(h, "txt_locked"), "¡Cerrado!") << Text(lang);
            EXPECT_EQ(GlobalText(h, "txt_world_lumarec_lake"), "Lago Lumarec") << Text(lang);
        }
    }
}

// ---- scr_worldname_sub ----

TEST(WorldNames, ByLanguage) {
    GameHarness h(PlainRoom());
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    ASSERT_EQ(game::kWorldNameCount, 15u);
    const char* const areas[] = {"quenvelt",  "tuvo_belko",      "virstenna_palace", "kelsibor_cave",
                                 "fairy_pool", "tressomar_ship", "ruvelle_forest",   "salvenor",
                                 "pirthel_forest", "maldoviq_palace", "ferrowyn",   "shrine_of_brellin",
                                 "lumarec_lake", "ostrevane_tower", "cendrollo_swamp"};
    const auto name = [&](const char* area) { return GlobalText(h, std::string("txt_world_") + area); };
    for (double lang : {0, 2, 3, 4}) {
        RunWithLanguage(h, "scr_worldname_sub", lang);
        for (const char* area : areas) EXPECT_EQ(name(area), "") << lang << " " << area;
    }
    RunWithLanguage(h, "scr_worldname_sub", 1);
    EXPECT_EQ(name("virstenna_palace"), "Palacio Virstenna");
    EXPECT_EQ(name("fairy_pool"), "Estanque de las Hadas");
    RunWithLanguage(h, "scr_worldname_sub", 5);
    EXPECT_EQ(name("cendrollo_swamp"), "Palude di Cendrollo");
    for (double lang : {1, 5}) {
        RunWithLanguage(h, "scr_worldname_sub", lang);
        for (const char* area : {"quenvelt", "tuvo_belko", "salvenor", "ferrowyn"}) EXPECT_EQ(name(area), "") << area;
    }
    RunWithLanguage(h, "scr_worldname_sub", 6);
    for (const char* area : areas) EXPECT_NE(name(area), "") << area;
    EXPECT_EQ(name("ostrevane_tower"), "Крепость Остревейн");
}

// ---- scr_message_text ----

TEST(UnlockMessages, ByStageAndLanguage) {
    GameSetup setup;
    setup.startRoom = "rm_message";
    setup.audio = false;
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<int32_t> boxes = h.Instances("obj_message");
    ASSERT_EQ(boxes.size(), 1u);
    CInstance* box = CInstance_FindById(boxes[0]);
    ASSERT_NE(box, nullptr);
    const auto message = [&](double lang, double stage) {
        SetGlobal(h, "lang", RValue(lang));
        SetGlobal(h, "game_beaten", RValue(stage));
        h.CallBuiltin("variable_instance_set", {RValue(boxes[0]), str("message_text"), str("before")});
        RValue result;
        zsc_Script_scr_message_text(box, box, result, 0, nullptr);
        return Text(h.Var(boxes[0], "message_text"));
    };
    const std::string press = "Press the Jump Key to Continue.";
    EXPECT_EQ(message(0, 0),
              "You have unlocked Hero Mode! This difficult mode, available under 'New Game', causes enemies to do "
              "double damage and makes the canteen unavailable. Perhaps you should beat the game again in Hero mode "
              "to see what happens...?" + std::string(34, ' ') + press);
    EXPECT_EQ(message(0, 2),
              "Congrats on beating the game on Hero Mode! You have now have unlocked Arvenel and King Dunmorvald as "
              "playable characters, available under the new Extras menu! I wonder what'll happen if you beat the "
              "game as the King..." + std::string(43, ' ') + press);
    EXPECT_EQ(message(0, 4),
              "Wow! You are a true warrior! Congratulations! As a reward, god mode and infinite item cheats are now "
              "available to you. There are no further unlockables. Thank you so much for playing the game!" +
                  std::string(34, ' ') + press);
    // Each language closes with its own request; French after 3 spaces, Dutch after 2 (34 in the
    // third message).
    const char* const closings[] = {"Press the Jump Key to Continue.", "Presiona Salto para continuar.",
                                    "   Pressez le bouton Saut pour continuer.",
                                    "Drücke die Sprungtaste um fortzufahren.",
                                    "  Druk op de 'Springen' knop om door te gaan.",
                                    "Premi il tasto di salto per proseguire.",
                                    "Нажмите кнопку прыжка чтобы прололжить."};
    for (int lang = 0; lang < 7; ++lang)
        for (double stage : {0, 2, 4}) {
            const std::string text = message(lang, stage);
            EXPECT_TRUE(text.ends_with(closings[lang])) << lang << " " << stage << ": " << text;
            EXPECT_GT(text.size(), std::string(closings[lang]).size() + 40) << lang << " " << stage;
        }
    // The run of spaces before the closing request, where the texts fix it.
    const auto run = [&](double lang, double stage) {
        const std::string text = message(lang, stage);
        std::string closing = closings[static_cast<int>(lang)];
        closing.erase(0, closing.find_first_not_of(' '));
        size_t n = 0;
        for (size_t at = text.size() - closing.size(); at > n && text[at - 1 - n] == ' ';) ++n;
        return static_cast<int>(n);
    };
    EXPECT_EQ(run(2, 0), 3);
    EXPECT_EQ(run(2, 4), 3);
    EXPECT_EQ(run(4, 2), 2);
    EXPECT_EQ(run(4, 4), 34);
    // The stages in which the message has been seen keep what is shown, as do unknown languages.
    for (double stage : {1, 3, 5}) EXPECT_EQ(message(0, stage), "before") << stage;
    EXPECT_EQ(message(7, 0), "before");
}

// ---- draw_text_outlined ----

// A test object's Draw GUI: a grey panel, then the text with the alignment and alpha of the
// globals, outlined (or plain white, for the glyphs' own pixels), then the draw colour and alpha
// it leaves.
ZSC_DEFINE_GLOBAL(g_gametest_halign, "gametest_halign");
ZSC_DEFINE_GLOBAL(g_gametest_text, "gametest_text");
ZSC_DEFINE_GLOBAL(g_gametest_plain, "gametest_plain");
ZSC_DEFINE_GLOBAL(g_gametest_colour_after, "gametest_colour_after");
ZSC_DEFINE_GLOBAL(g_gametest_alpha_after, "gametest_alpha_after");
ZSC_DEFINE_FUNCTION(f_gametest_draw_set_colour, "draw_set_colour");
ZSC_DEFINE_FUNCTION(f_gametest_draw_set_alpha, "draw_set_alpha");
ZSC_DEFINE_FUNCTION(f_gametest_draw_get_colour, "draw_get_colour");
ZSC_DEFINE_FUNCTION(f_gametest_draw_get_alpha, "draw_get_alpha");
ZSC_DEFINE_FUNCTION(f_gametest_draw_rectangle, "draw_rectangle");
ZSC_DEFINE_FUNCTION(f_gametest_draw_set_font, "draw_set_font");
ZSC_DEFINE_FUNCTION(f_gametest_draw_set_halign, "draw_set_halign");
ZSC_DEFINE_FUNCTION(f_gametest_draw_text_ext, "draw_text_ext");

constexpr double kGrey = 0x808080, kTextX = 200, kTextY = 40;
constexpr int32_t kPanelWidth = 400, kPanelHeight = 120;

ZSC_EVENT(gametest_outlined, Draw, 64) {
    call(f_gametest_draw_set_alpha, 1.0);
    call(f_gametest_draw_set_colour, kGrey);
    call(f_gametest_draw_rectangle, 0.0, 0.0, static_cast<double>(kPanelWidth), static_cast<double>(kPanelHeight),
         false);
    call(f_gametest_draw_set_font, static_cast<double>(asset::fnt_large));
    call(f_gametest_draw_set_halign, global(g_gametest_halign).get());
    // Nearly opaque: the outline stays black, and a reset to 1 would show.
    call(f_gametest_draw_set_alpha, 0.9);
    if (truth(global(g_gametest_plain))) {
        call(f_gametest_draw_set_colour, 16777215.0);
        call(f_gametest_draw_text_ext, kTextX, kTextY, global(g_gametest_text).get(), -1.0, 1000.0);
    } else {
        call(f_gametest_draw_set_colour, 0x00FF00);
        script(zsc_Script_draw_text_outlined, kTextX, kTextY, 0.0, 16777215.0, global(g_gametest_text).get(), -1.0,
               1000.0);
    }
    global(g_gametest_colour_after) = call(f_gametest_draw_get_colour);
    global(g_gametest_alpha_after) = call(f_gametest_draw_get_alpha);
    call(f_gametest_draw_set_alpha, 1.0);
}

// The outlined frame against the plain one: where the glyphs' ink is, and the black around it.
struct Ring {
    int32_t glyph = 0, dark = 0;  // solid glyph pixels (plain), black pixels (outlined)
    int32_t minX = 1 << 30, maxX = -1;  // of the solid glyph pixels
    int32_t far = 0;     // black pixels more than one pixel from any ink
    int32_t open = 0;    // solid glyph pixels with a neighbour neither ink nor black
    int32_t dimmed = 0;  // fully covered glyph pixels not white in the outlined frame
};

Ring Compare(const gametest::Frame& plain, const gametest::Frame& outlined) {
    const auto level = [](const gametest::Frame& f, int32_t x, int32_t y) { return f.At(x, y) & 0xFF; };
    const auto ink = [&](int32_t x, int32_t y) { return level(plain, x, y) > 0x80; };  // only text is brighter
    const auto dark = [&](int32_t x, int32_t y) { return level(outlined, x, y) <= 0x40; };
    Ring r;
    for (int32_t y = 1; y < kPanelHeight - 1; ++y)
        for (int32_t x = 1; x < kPanelWidth - 1; ++x) {
            bool inkNear = false, openNear = false;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    inkNear |= ink(x + dx, y + dy);
                    openNear |= !ink(x + dx, y + dy) && !dark(x + dx, y + dy);
                }
            if (dark(x, y)) {
                ++r.dark;
                if (!inkNear) ++r.far;
            }
            if (level(plain, x, y) >= 0xC0) {
                ++r.glyph;
                r.minX = std::min(r.minX, x);
                r.maxX = std::max(r.maxX, x);
                if (openNear) ++r.open;
                // Full coverage: white at the alpha over black (0xE5) rather than over grey (0xF2).
                if (level(plain, x, y) >= 0xF0 && level(outlined, x, y) < 0xE0) ++r.dimmed;
            }
        }
    return r;
}

TEST(OutlinedText, WhiteGlyphsInAOnePixelBlackRing) {
    GameSetup setup = PlainRoom({{0, 0, "obj_win_arrow"}});
    setup.globals = {{"gametest_halign", RValue(0.0)}, {"gametest_text", str("HIX Zanther")},
                     {"gametest_plain", RValue(false)}};
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_win_arrow)
                o.events.push_back({gamedata::EV_DRAW, 64, "zsc_Object_gametest_outlined_Draw_64"});
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // One GUI pixel to one window pixel.
    h.CallBuiltin("display_set_gui_size", {RValue(h.WindowWidth()), RValue(h.WindowHeight())});
    const auto frame = [&](bool plain) {
        SetGlobal(h, "gametest_plain", RValue(plain));
        h.Step();
        return h.CaptureFrame();
    };
    for (const double halign : {0.0, 1.0}) {
        SCOPED_TRACE(halign);
        SetGlobal(h, "gametest_halign", RValue(halign));
        const gametest::Frame plain = frame(true);
        const gametest::Frame outlined = frame(false);
        const Ring r = Compare(plain, outlined);
        EXPECT_GT(r.glyph, 40);
        EXPECT_GT(r.dark, r.glyph / 2);
        EXPECT_EQ(r.open, 0);    // every glyph pixel is walled in by ink or black
        EXPECT_EQ(r.far, 0);     // and the wall is one pixel thick
        EXPECT_EQ(r.dimmed, 0);  // the text is drawn over its outline
        if (halign == 0) {
            EXPECT_NEAR(r.minX, kTextX, 3);
        } else {
            EXPECT_NEAR((r.minX + r.maxX) / 2.0, kTextX, 3);
        }
        // Nine draws: eight black copies around the white one.
        ASSERT_EQ(h.Texts().size(), 9u);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(h.Texts()[i].colour, 0u);
        EXPECT_EQ(h.Texts()[8].colour, 0xFFFFFFu);
        EXPECT_EQ(h.Texts()[8].x, kTextX);
        EXPECT_EQ(h.Texts()[8].y, kTextY);
        EXPECT_EQ(real(h.GlobalValue("gametest_colour_after")), 16777215);
        EXPECT_NEAR(real(h.GlobalValue("gametest_alpha_after")), 0.9, 0.01);
    }
    // An empty text draws nothing, and the text colour is still left.
    SetGlobal(h, "gametest_text", str(""));
    const gametest::Frame empty = frame(false);
    const Ring none = Compare(empty, empty);
    EXPECT_EQ(none.glyph + none.dark, 0);
    EXPECT_EQ(real(h.GlobalValue("gametest_colour_after")), 16777215);
}


// ---- The fonts' spacing ---------------------------------------------------------------------------

ZSC_DEFINE_GLOBAL(g_gametest_font, "gametest_font");
ZSC_DEFINE_FUNCTION(f_gametest_draw_text, "draw_text");

// White text on black at (kTextX, kTextY) of the GUI layer, in the font the test names.
ZSC_EVENT(gametest_pair, Draw, 64) {
    call(f_gametest_draw_set_alpha, 1.0);
    call(f_gametest_draw_set_colour, 0.0);
    call(f_gametest_draw_rectangle, 0.0, 0.0, static_cast<double>(kPanelWidth), static_cast<double>(kPanelHeight),
         false);
    call(f_gametest_draw_set_font, global(g_gametest_font).get());
    call(f_gametest_draw_set_halign, 0.0);
    call(f_gametest_draw_set_colour, 16777215.0);
    call(f_gametest_draw_text, kTextX, kTextY, global(g_gametest_text).get());
}

// The next letter after a first one stands where the face puts it: its ink's right edge in the
// pair, against its ink's right edge drawn alone at the same point, is the first letter's advance
// plus the face's kerning for the pair. So in the game's fonts, chunk fonts of DejaVu Sans at their
// sizes, and in the menus' sprite font (the glyph sprite, 12 pixels, one pixel between glyphs),
// whose glyphs carry the face's advances and, sprite fonts having none, no kerning.
TEST(FontSpacing, TheLetterAfterAnotherStandsAtTheFacesAdvanceAndKerning) {
    gametest::Face face;
    ASSERT_TRUE(face.Open()) << ZANTHER_STANDIN_FONT;
    GameSetup setup = PlainRoom({{0, 0, "obj_win_arrow"}});
    setup.globals = {{"gametest_text", str("")}, {"gametest_font", RValue(static_cast<double>(asset::fnt_text))}};
    setup.edit = [](assets::AssetTable& t) {
        for (assets::ObjectRow& o : t.objects)
            if (o.index == asset::obj_win_arrow) o.events.push_back({gamedata::EV_DRAW, 64, "zsc_Object_gametest_pair_Draw_64"});
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.CallBuiltin("display_set_gui_size", {RValue(h.WindowWidth()), RValue(h.WindowHeight())});
    const RValue sprite = h.CallBuiltin("font_add_sprite", {RValue(static_cast<double>(asset::spr_font_glyphs)), RValue(32.0),
                                                            RValue(true), RValue(1.0)});
    // The rightmost column of ink, or -1.
    const auto rightEdge = [&](const RValue& font, const std::string& text) {
        SetGlobal(h, "gametest_font", font);
        SetGlobal(h, "gametest_text", str(text.c_str()));
        h.Step();
        const gametest::Frame f = h.CaptureFrame();
        int32_t right = -1;
        for (int32_t y = 0; y < kPanelHeight; ++y)
            for (int32_t x = 0; x < kPanelWidth; ++x)
                if ((f.At(x, y) & 0xFF) > 0x20) right = std::max(right, x);
        return right;
    };
    struct Case {
        const char* font;
        RValue index;
        int32_t size;
        bool kerned;
    };
    const Case fonts[] = {{"fnt_text", RValue(static_cast<double>(asset::fnt_text)), 12, true},
                          {"fnt_large", RValue(static_cast<double>(asset::fnt_large)), 14, true},
                          {"fnt_small", RValue(static_cast<double>(asset::fnt_small)), 10, true},
                          {"the menus' sprite font", sprite, 12, false}};
    int32_t kernedPairs = 0;
    for (const Case& c : fonts)
        for (const char* pair : {"Ad", "As", "AT", "Ay", "Te", "To", "Yo", "LT", "o."}) {
            SCOPED_TRACE(std::string(c.font) + " \"" + pair + "\"");
            const int32_t kerning = c.kerned ? face.Kerning(pair[0], pair[1], c.size) : 0;
            kernedPairs += kerning != 0;
            const int32_t alone = rightEdge(c.index, std::string(1, pair[1]));
            ASSERT_GE(alone, 0);
            EXPECT_EQ(rightEdge(c.index, pair) - alone, face.Advance(pair[0], c.size) + kerning);
        }
    EXPECT_GE(kernedPairs, 8) << "the face kerns these pairs at these sizes";
}

}  // namespace
}  // namespace textstest
