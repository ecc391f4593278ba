// The controller's per-step game rules, death and the continue screen with its countdown squares,
// and dark rooms: in scenario rooms through the real window (drawn frames), text recorder and
// audio voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game_assets.h"
#include "runtime/zsc.h"

namespace continuetest {
namespace {

using gametest::GameHarness;
using gametest::GameSetup;
using gametest::ScenarioInstance;
using zsc::real;
using zsc::str;
using zsc::truth;

constexpr int32_t vk_left = 37, vk_z = 90;  // z: the jump verb
constexpr const char* kRoom = "rm_room_6";
constexpr int32_t kRoomIndex = 6;
// The camera stands away from the room's corner, so every position drawn counts from it.
constexpr double kCamX = 200, kCamY = 100;
constexpr int32_t kScale = 2;  // the window shows the view twice as large
constexpr uint32_t kWhite = 0xFFFFFF;
// The defeated character's picture: 14 x 32 pixels standing on (220, 115) from the view; most
// pictures are the player's poses, in their character's colour.
constexpr double kPictureX = 220, kPictureY = 100;
constexpr uint32_t kFirstCharacter = 0x40D050, kBlue479 = 0x4040E0;

// ---- fixture code ----

ZSC_DEFINE_FUNCTION(f_draw_set_alpha, "draw_set_alpha");
ZSC_DEFINE_FUNCTION(f_draw_set_colour, "draw_set_colour");
ZSC_DEFINE_FUNCTION(f_draw_rectangle, "draw_rectangle");

// The controller (which the continue screen keeps active) draws the room white, below everything.
ZSC_EVENT(gametest_backdrop, Draw, 0) {
    call(f_draw_set_alpha, 1.0);
    call(f_draw_set_colour, 16777215.0);
    call(f_draw_rectangle, 0.0, 0.0, 800.0, 480.0, false);
}

GameSetup Scene(std::vector<ScenarioInstance> instances = {}, bool audio = false) {
    GameSetup setup;
    setup.startRoom = kRoom;
    setup.audio = audio;
    setup.rooms[kRoom] = std::move(instances);
    setup.globals = {{"lang", RValue(0.0)}, {"font_type", RValue(0.0)}, {"character", RValue(0.0)}};
    setup.edit = [](assets::AssetTable& t) {
        t.rooms[kRoomIndex].width = 800;
        t.rooms[kRoomIndex].height = 480;
        for (assets::ObjectRow& o : t.objects)
            if (o.name == "obj_controller")
                o.events.push_back({gamedata::EV_DRAW, 0, "zsc_Object_gametest_backdrop_Draw_0"});
    };
    return setup;
}

void SetGlobal(GameHarness& h, const char* name, const RValue& value) {
    h.CallBuiltin("variable_global_set", {str(name), value});
}
void SetVar(GameHarness& h, int32_t instance, const char* name, const RValue& value) {
    h.CallBuiltin("variable_instance_set", {RValue(instance), str(name), value});
}
double Global(GameHarness& h, const char* name) {
    return real(h.GlobalValue(name));
}

// Starts the run: the input gets its device, the texts their language, the camera its place.
void Start(GameHarness& h) {
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // The library gives player 0 the keyboard once it has seen a key.
    h.Step(2);
    h.Press(vk_left);
    h.CallScript("scr_game_text");
    h.CallScript("scr_font");
    const RValue camera = h.CallBuiltin("view_get_camera", {RValue(0)});
    h.CallBuiltin("camera_set_view_pos", {camera, RValue(kCamX), RValue(kCamY)});
    h.Step();
}

int32_t Only(GameHarness& h, const char* object) {
    const std::vector<int32_t> ids = h.Instances(object);
    EXPECT_EQ(ids.size(), 1u) << object;
    return ids.empty() ? -1 : ids[0];
}

// The player dies (there is none in these rooms): the screen's frame 1 is the next frame.
int32_t Die(GameHarness& h) {
    SetGlobal(h, "health_amt", RValue(-2.0));
    h.Step();
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    const std::vector<int32_t> ids = h.Instances("obj_game_over");
    return ids.empty() ? -1 : ids[0];
}

void Jump(GameHarness& h) {
    h.Hold(vk_z);
    h.Step();
    h.Release(vk_z);
}

// The window pixel at a room position (its colour, 0xRRGGBB).
uint32_t Pixel(const gametest::Frame& frame, double x, double y) {
    return frame.At(static_cast<int32_t>((x - kCamX) * kScale), static_cast<int32_t>((y - kCamY) * kScale)) & 0xFFFFFF;
}
int Red(uint32_t rgb) {
    return static_cast<int>(rgb >> 16);
}

const gametest::DrawnText* FindText(const GameHarness& h, const std::string& text) {
    for (const gametest::DrawnText& t : h.Texts())
        if (t.text == text) return &t;
    return nullptr;
}

// ---- per-step rules ----

TEST(GameRules, DeathSpendsOneContinueOutsideTheReworkedMode) {
    struct Case {
        bool quorvane;
        double continues, after;
    };
    const Case cases[] = {{false, 3, 2}, {false, 0, 0}, {true, 3, 3}, {true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quorvane " << c.quorvane << ", continues " << c.continues);
        // A death puff still in the room holds the screen back.
        GameHarness h(Scene({{100, 100, "obj_enemy_destroyed"}}));
        Start(h);
        SetGlobal(h, "quorvane", RValue(c.quorvane));
        SetGlobal(h, "continues", RValue(c.continues));
        SetGlobal(h, "health_amt", RValue(-2.0));
        h.Step();
        EXPECT_TRUE(truth(h.GlobalValue("game_over")));
        EXPECT_EQ(Global(h, "continues"), c.after);
        h.Step(3);  // health still -2: the same death
        EXPECT_EQ(Global(h, "continues"), c.after);
        EXPECT_TRUE(h.Instances("obj_game_over").empty());
    }
}

TEST(GameRules, ScreenComesOnceThePuffIsGoneAndOnlyOnce) {
    GameHarness h(Scene({{100, 100, "obj_enemy_destroyed"}}));
    Start(h);
    SetVar(h, Only(h, "obj_controller"), "x", RValue(37.0));
    SetVar(h, Only(h, "obj_controller"), "y", RValue(41.0));
    SetGlobal(h, "game_over", RValue(true));
    h.Step(2);
    EXPECT_TRUE(h.Instances("obj_game_over").empty());
    h.CallBuiltin("instance_destroy", {RValue(asset::obj_enemy_destroyed)});
    h.Step();
    const int32_t screen = Only(h, "obj_game_over");
    EXPECT_EQ(real(h.Var(screen, "x")), 37);
    EXPECT_EQ(real(h.Var(screen, "y")), 41);
    EXPECT_EQ(real(h.Var(screen, "depth")), -1000);
    h.Step(5);
    EXPECT_EQ(h.Instances("obj_game_over"), std::vector<int32_t>{screen});

    // A room change takes it away in the step the fade appears.
    h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(-100.0), RValue(asset::obj_fade)});
    h.Step();
    const std::vector<int32_t> left = h.Instances("obj_game_over", true);
    EXPECT_EQ(std::count(left.begin(), left.end(), screen), 0);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST(GameRules, StepRulesTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, RValue>> before;
        std::vector<std::pair<const char*, double>> after;  // after one step, then after another
    };
    const Case cases[] = {
        {"checkpoint",
         {{"player_spawn_x", RValue(40.0)}, {"player_spawn_y", RValue(50.0)}},
         {{"checkpoint_x", 40}, {"checkpoint_y", 50}}},
        {"light time", {{"dark_room_alarm", RValue(1.0)}}, {{"dark_room_alarm", 0}}},
        {"caps",
         {{"rubie_amt", RValue(1000.0)},
          {"lampoil_amt", RValue(99.0)},
          {"bomb_amt", RValue(150.0)},
          {"rope_amt", RValue(-5.0)}},
         {{"rubie_amt", 999}, {"lampoil_amt", 99}, {"bomb_amt", 99}, {"rope_amt", -5}}},
        {"money at the cap",
         {{"rubie_amt", RValue(999.0)}, {"rope_amt", RValue(100.0)}},
         {{"rubie_amt", 999}, {"rope_amt", 99}}},
        {"rope spent", {{"invSelect", RValue(3.0)}, {"rope_amt", RValue(0.0)}}, {{"invSelect", 0}}},
        {"bombs left", {{"invSelect", RValue(4.0)}, {"bomb_amt", RValue(5.0)}}, {{"invSelect", 4}}},
        {"bombs spent", {{"invSelect", RValue(4.0)}, {"bomb_amt", RValue(0.0)}}, {{"invSelect", 0}}},
        {"hero mode", {{"hero_mode", str("1")}, {"canteen_full", RValue(true)}}, {{"canteen_full", 0}}},
        {"no hero mode", {{"hero_mode", RValue(false)}, {"canteen_full", RValue(true)}}, {{"canteen_full", 1}}},
        {"unlimited items",
         {{"itemscheat", RValue(true)},
          {"lampoil_amt", RValue(3.0)},
          {"rope_amt", RValue(0.0)},
          {"bomb_amt", RValue(120.0)}},
         {{"lampoil_amt", 99}, {"rope_amt", 99}, {"bomb_amt", 99}}},
    };
    GameHarness h(Scene());
    Start(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.before) SetGlobal(h, name, value);
        for (int step = 0; step < 2; ++step) {
            h.Step();
            for (const auto& [name, value] : c.after) EXPECT_EQ(Global(h, name), value) << name << " step " << step;
        }
        SetGlobal(h, "itemscheat", RValue(false));
        SetGlobal(h, "hero_mode", RValue(false));
    }
}

TEST(GameRules, MarkersHiddenAndOneShown) {
    const std::vector<ScenarioInstance> room = {{10, 10, "obj_turn_marker"},
                                                {30, 10, "obj_door_quenvelt_map1_to_map2"},
                                                {50, 10, "enemy_spawn_ferrowyn_1"},
                                                {70, 10, "prastevin_chamber_keytrigger"},
                                                {90, 10, "obj_stone_head_a"}};  // not a marker, no Step of its own
    GameHarness h(Scene(room));
    Start(h);
    // Object 487, known by its index only.
    const int32_t shown = static_cast<int32_t>(
        real(h.CallBuiltin("instance_create_depth", {RValue(110.0), RValue(10.0), RValue(0.0), RValue(487.0)})));
    std::vector<std::pair<int32_t, double>> expected = {{shown, 1}};
    for (const auto& [name, alpha] : std::vector<std::pair<const char*, double>>{{"obj_turn_marker", 0},
                                                                                 {"obj_door_quenvelt_map1_to_map2", 0},
                                                                                 {"enemy_spawn_ferrowyn_1", 0},
                                                                                 {"prastevin_chamber_keytrigger", 0},
                                                                                 {"obj_stone_head_a", 0.5}})
        expected.push_back({Only(h, name), alpha});
    const auto setAll = [&] {
        for (const auto& [id, alpha] : expected) SetVar(h, id, "image_alpha", RValue(0.5));
    };
    setAll();
    h.Step();
    for (const auto& [id, alpha] : expected) EXPECT_EQ(real(h.Var(id, "image_alpha")), alpha) << id;
    // Listed objects without instances raise nothing.
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();

    SetVar(h, Only(h, "obj_controller"), "debug_toggle", RValue(false));
    setAll();
    h.Step();
    for (const auto& [id, alpha] : expected) EXPECT_EQ(real(h.Var(id, "image_alpha")), 0.5) << id;
}

TEST(GameRules, SplashObjectKeptActiveWhileItsCheatIsOn) {
    GameSetup setup = Scene({{10, 10, "obj_ostvargamers"}});
    // The controls object re-activates it as well: without its Step only the controller does.
    const auto edit = setup.edit;
    setup.edit = [edit](assets::AssetTable& t) {
        edit(t);
        for (assets::ObjectRow& o : t.objects)
            if (o.name == "obj_controls")
                std::erase_if(o.events, [](const assets::EventRow& e) { return e.type == gamedata::EV_STEP; });
    };
    GameHarness h(setup);
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "cheat on" : "cheat off");
        SetGlobal(h, "ostvarcheat", RValue(on));
        h.CallBuiltin("instance_deactivate_object", {RValue(asset::obj_ostvargamers)});
        h.Step(2);
        EXPECT_EQ(h.Instances("obj_ostvargamers").size(), on ? 1u : 0u);
        EXPECT_EQ(h.Instances("obj_ostvargamers", true).size(), 1u);
    }
}

// ---- the continue screen ----

TEST(ContinueScreen, CreateFreezesTheRoomButKeepsItsRunners) {
    GameHarness h(Scene({{100, 100, "obj_win_arrow"}, {0, 0, "obj_dark_room"}}));
    Start(h);
    SetGlobal(h, "shop_cs_played", RValue(true));
    const int32_t screen = Die(h);
    EXPECT_TRUE(h.Instances("obj_win_arrow").empty());
    EXPECT_EQ(h.Instances("obj_win_arrow", true).size(), 1u);
    for (const char* runner : {"obj_controller", "obj_dark_room", "input_controller_object"})
        EXPECT_EQ(h.Instances(runner).size(), 1u) << runner;
    EXPECT_FALSE(truth(h.GlobalValue("shop_cs_played")));
    EXPECT_EQ(real(h.Var(screen, "countdown")), 5);
    EXPECT_FALSE(truth(h.Var(screen, "attack")));
    EXPECT_EQ(real(h.Var(screen, "goClock")), 359);  // its first frame drawn
}

TEST(ContinueScreen, CountsDownWithAFadingSquareOverEachDigit) {
    GameHarness h(Scene());
    Start(h);
    Die(h);
    std::map<int32_t, int> born;  // square -> the frame that made it
    for (int frame = 1; frame <= 359; ++frame) {
        if (frame > 1) h.Step();
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        const int digit = 5 - (frame - 1) / 60;
        const gametest::DrawnText* shown = FindText(h, std::to_string(digit));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->x, kCamX + 260);
        EXPECT_EQ(shown->y, kCamY + 115);
        EXPECT_EQ(shown->colour, kWhite);
        const gametest::DrawnText* prompt = FindText(h, "Continue?");
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->x, kCamX + 115);
        EXPECT_EQ(prompt->y, kCamY + 115);
        EXPECT_EQ(prompt->colour, kWhite);

        for (const int32_t square : h.Instances("obj_goclock")) {
            if (!born.count(square)) {
                EXPECT_EQ((frame - 1) % 60, 0) << "a square made off the digit's first frame";
                EXPECT_EQ(real(h.Var(square, "x")), kCamX + 245);
                EXPECT_EQ(real(h.Var(square, "y")), kCamY + 105);
                EXPECT_EQ(real(h.Var(square, "depth")), -2000);
                born[square] = frame;
            }
            const int age = frame - born[square] + 1;
            EXPECT_LE(age, 60);
            EXPECT_NEAR(real(h.Var(square, "a")), 0.03 * age, 1e-9);
        }
    }
    EXPECT_EQ(born.size(), 6u);
}

TEST(ContinueScreen, BoxAndSquareDrawnOverTheRoom) {
    GameHarness h(Scene());
    Start(h);
    Die(h);
    // The digit's square region: the digit shows through the new square, later the square hides it.
    const auto brightInSquare = [&](const gametest::Frame& frame) {
        int bright = 0;
        for (double y = kCamY + 106; y < kCamY + 125; y += 0.5)
            for (double x = kCamX + 246; x < kCamX + 265; x += 0.5) bright += Red(Pixel(frame, x, y)) > 128;
        return bright;
    };
    gametest::Frame frame = h.CaptureFrame();
    EXPECT_EQ(Pixel(frame, kCamX + 150, kCamY + 90), 0u);                            // the box
    EXPECT_EQ(Pixel(frame, kCamX + 90, kCamY + 90), kWhite);                         // the room outside it
    EXPECT_EQ(Pixel(frame, kCamX + kPictureX, kCamY + kPictureY), kFirstCharacter);  // the picture
    EXPECT_GT(brightInSquare(frame), 0);
    h.Step(39);
    EXPECT_EQ(brightInSquare(h.CaptureFrame()), 0);
    h.Step(21);  // frame 61: the next digit under a new square
    EXPECT_GT(brightInSquare(h.CaptureFrame()), 0);
}

TEST(ContinueScreen, CharacterPictures) {
    struct Case {
        double first, then;      // the character in the screen's first frame, and from its second on
        double waiting, chosen;  // `sprite_index` before and after the choice
        uint32_t choice;         // the colour drawn in the frame of the choice
    };
    const Case cases[] = {{0, 0, 563, 519, kBlue479},
                          {1, 1, 295, 299, 0xE040E0},
                          {2, 2, 537, 463, 0x9040E0},
                          // No such character: the last picture stays, and none of the choice.
                          {7, 7, 563, 563, kFirstCharacter},
                          {1, 7, 295, 295, 0x30C0A0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << c.first << " then " << c.then);
        GameHarness h(Scene());
        Start(h);
        SetGlobal(h, "character", RValue(c.first));
        const int32_t screen = Die(h);
        const auto picture = [&] { return Pixel(h.CaptureFrame(), kCamX + kPictureX, kCamY + kPictureY); };
        EXPECT_EQ(real(h.Var(screen, "sprite_index")), c.waiting);
        SetGlobal(h, "character", RValue(c.then));
        h.Step();
        Jump(h);
        EXPECT_EQ(picture(), c.choice);
        h.Step();
        EXPECT_EQ(real(h.Var(screen, "sprite_index")), c.chosen);
        EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    }
}

TEST(ContinueScreen, ShownBeforeAnyLanguageWithTheDefaultFontAndNoPrompt) {
    GameHarness h(Scene());
    Start(h);
    SetGlobal(h, "font", zsc::undefined());
    SetGlobal(h, "txt_game_over", zsc::undefined());
    Die(h);
    h.Step(2);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(h.Instances("obj_game_over").size(), 1u);
    EXPECT_NE(FindText(h, ""), nullptr);
    EXPECT_NE(FindText(h, "5"), nullptr);
}

int Voices(const GameHarness& h, int32_t sound) {
    const std::vector<gametest::Voice> voices = h.PlayingVoices();
    return static_cast<int>(
        std::count_if(voices.begin(), voices.end(), [&](const auto& v) { return v.sound == sound; }));
}

TEST(ContinueScreen, JumpRestartsTheRoomTenStepsAfterTheLastPress) {
    GameHarness h(Scene({}, true));
    Start(h);
    const int32_t screen = Die(h);
    h.Step(98);

    EXPECT_EQ(Voices(h, 53), 0);
    Jump(h);  // frame 100
    EXPECT_EQ(Voices(h, 53), 1);
    EXPECT_TRUE(truth(h.Var(screen, "attack")));
    EXPECT_EQ(Global(h, "health_amt"), Global(h, "max_health"));
    EXPECT_EQ(Global(h, "room_destination"), kRoomIndex);
    EXPECT_TRUE(truth(h.GlobalValue("game_over")));
    h.Step();  // the choice made, the square goes in the next step
    EXPECT_TRUE(h.Instances("obj_goclock").empty());

    h.Step(3);
    const int before = Voices(h, 53);
    Jump(h);  // the wait starts again
    EXPECT_EQ(Voices(h, 53), before + 1);
    h.Step(9);
    EXPECT_TRUE(h.Instances("obj_fade").empty());
    EXPECT_EQ(h.Instances("obj_game_over"), std::vector<int32_t>{screen});
    h.Step();
    EXPECT_EQ(h.Instances("obj_fade").size(), 1u);
    EXPECT_TRUE(h.Instances("obj_game_over").empty());
    EXPECT_FALSE(truth(h.GlobalValue("game_over")));
    EXPECT_EQ(Global(h, "room_destination"), kRoomIndex);
}

TEST(ContinueScreen, TimeOutReturnsToTheMapUnlessJumpComesFirst) {
    for (const bool jumpLast : {false, true}) {
        SCOPED_TRACE(jumpLast ? "jump in frame 360" : "no jump");
        GameHarness h(Scene());
        Start(h);
        for (const auto& [name, value] :
             std::vector<std::pair<const char*, RValue>>{{"last_area_x", RValue(321.0)},
                                                         {"last_area_y", RValue(123.0)},
                                                         {"continues", RValue(3.0)},
                                                         {"ishtavel_trap_active", RValue(false)},
                                                         {"scripted_cs_trigger", RValue(true)}})
            SetGlobal(h, name, value);
        const int32_t screen = Die(h);  // 2 continues left
        h.Step(358);                    // frame 359
        EXPECT_TRUE(h.Instances("obj_fade").empty());
        if (jumpLast)
            Jump(h);
        else
            h.Step();
        if (jumpLast) {
            EXPECT_EQ(h.Instances("obj_game_over"), std::vector<int32_t>{screen});
            EXPECT_TRUE(h.Instances("obj_fade").empty());
            EXPECT_EQ(Global(h, "room_destination"), kRoomIndex);
            EXPECT_EQ(Global(h, "continues"), 2);
            continue;
        }
        EXPECT_EQ(h.Instances("obj_fade").size(), 1u);
        EXPECT_TRUE(h.Instances("obj_game_over").empty());
        EXPECT_EQ(Global(h, "room_destination"), asset::main_menu);
        EXPECT_EQ(Global(h, "cursor_spawn_x"), 321);
        EXPECT_EQ(Global(h, "cursor_spawn_y"), 123);
        EXPECT_FALSE(truth(h.GlobalValue("game_over")));
        EXPECT_EQ(Global(h, "health_amt"), Global(h, "max_health"));
        EXPECT_EQ(Global(h, "continues"), 3);
        EXPECT_TRUE(truth(h.GlobalValue("ishtavel_trap_active")));
        EXPECT_FALSE(truth(h.GlobalValue("scripted_cs_trigger")));
    }
}

TEST(ContinueScreen, LastContinueSpentReturnsAtOnceUnseen) {
    struct Case {
        bool quorvane;
        bool shown;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.quorvane ? "reworked mode" : "first mode");
        GameHarness h(Scene());
        Start(h);
        SetGlobal(h, "quorvane", RValue(c.quorvane));
        SetGlobal(h, "continues", RValue(c.quorvane ? 0.0 : 1.0));
        SetGlobal(h, "last_area_x", RValue(55.0));
        Die(h);
        EXPECT_EQ(h.Instances("obj_game_over").size(), c.shown ? 1u : 0u);
        EXPECT_EQ(h.Instances("obj_fade").size(), c.shown ? 0u : 1u);
        EXPECT_EQ(Global(h, "continues"), c.shown ? 0 : 3);
        if (!c.shown) {
            EXPECT_EQ(Global(h, "cursor_spawn_x"), 55);
        }
        EXPECT_NE(FindText(h, "Continue?"), nullptr);  // drawn all the same, at alpha 0
        EXPECT_EQ(Pixel(h.CaptureFrame(), kCamX + 150, kCamY + 90), c.shown ? 0u : kWhite);
    }
}

// ---- dark rooms ----

// The veil's opacity as the white room shows through it.
double VeilAlpha(GameHarness& h, double x = kCamX + 50, double y = kCamY + 50) {
    return 1.0 - Red(Pixel(h.CaptureFrame(), x, y)) / 255.0;
}

TEST(DarkRoom, LampLiftsTheVeilAndTheLanternSetsTheLightTime) {
    struct Case {
        double lantern;
        double time;  // 0: none set
    };
    for (const Case& c : {Case{1, 1800}, Case{2, 3600}, Case{3, 3600}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "lantern " << c.lantern);
        GameHarness h(Scene({{0, 0, "obj_dark_room"}}));
        Start(h);
        SetGlobal(h, "lanterntype", RValue(c.lantern));
        const int32_t veil = Only(h, "obj_dark_room");
        EXPECT_EQ(real(h.Var(veil, "a")), 1);
        EXPECT_EQ(real(h.Var(veil, "fade")), -1);
        EXPECT_NEAR(VeilAlpha(h), 1, 0.01);
        // The veil covers the whole view, wherever the camera stands.
        const gametest::Frame dark = h.CaptureFrame();
        for (const auto& [x, y] :
             {std::pair{0, 0}, {dark.width - 1, 0}, {0, dark.height - 1}, {dark.width - 1, dark.height - 1}})
            EXPECT_EQ(dark.At(x, y) & 0xFFFFFF, 0u);

        SetGlobal(h, "lamp_use", RValue(true));
        h.Step();  // the lamp's first frame starts the lift
        EXPECT_EQ(real(h.Var(veil, "a")), 1);
        h.Step(50);
        EXPECT_NEAR(real(h.Var(veil, "a")), 0.5, 1e-9);
        EXPECT_NEAR(VeilAlpha(h), 0.5, 0.02);
        h.Step(49);
        EXPECT_NEAR(real(h.Var(veil, "a")), 0.01, 1e-9);
        EXPECT_EQ(Global(h, "dark_room_alarm"), 0);
        h.Step();  // the 100th frame: lifted
        EXPECT_NEAR(real(h.Var(veil, "a")), 0, 1e-9);
        EXPECT_NEAR(VeilAlpha(h), 0, 0.01);
        EXPECT_EQ(Global(h, "dark_room_alarm"), c.time);
        h.Step(5);  // the lamp still in use
        if (c.time == 0) {
            // No light time: the veil comes back at once, the lamp in use or not.
            EXPECT_NEAR(real(h.Var(veil, "a")), 0.05, 1e-9);
            continue;
        }
        EXPECT_NEAR(real(h.Var(veil, "a")), 0, 1e-9);
        EXPECT_EQ(Global(h, "dark_room_alarm"), c.time);  // set again every frame

        SetGlobal(h, "lamp_use", RValue(false));
        h.Step();
        EXPECT_EQ(Global(h, "dark_room_alarm"), c.time - 1);
        EXPECT_NEAR(real(h.Var(veil, "a")), 0, 1e-9);
        SetGlobal(h, "dark_room_alarm", RValue(3.0));
        h.Step(2);
        EXPECT_NEAR(real(h.Var(veil, "a")), 0, 1e-9);
        h.Step();  // the light runs out: the veil starts back in that step
        EXPECT_EQ(Global(h, "dark_room_alarm"), 0);
        EXPECT_NEAR(real(h.Var(veil, "a")), 0.01, 1e-9);
        h.Step(99);
        EXPECT_NEAR(real(h.Var(veil, "a")), 1, 1e-9);
        EXPECT_NEAR(VeilAlpha(h), 1, 0.01);
        EXPECT_EQ(Global(h, "dark_room_alarm"), 0);
    }
}

TEST(DarkRoom, EnteredWhileLightIsLeftStartsLit) {
    GameHarness h(Scene());
    Start(h);
    SetGlobal(h, "lanterntype", RValue(1.0));
    SetGlobal(h, "dark_room_alarm", RValue(40.0));
    const int32_t veil = static_cast<int32_t>(real(h.CallBuiltin(
        "instance_create_depth", {RValue(0.0), RValue(0.0), RValue(-450.0), RValue(asset::obj_dark_room)})));
    h.Step();
    EXPECT_NEAR(VeilAlpha(h), 0, 0.01);
    EXPECT_EQ(Global(h, "dark_room_alarm"), 39);  // no new time on entry
    h.Step(38);
    EXPECT_EQ(Global(h, "dark_room_alarm"), 1);
    EXPECT_NEAR(real(h.Var(veil, "a")), 0, 1e-9);
    h.Step(50);
    EXPECT_EQ(Global(h, "dark_room_alarm"), 0);
    EXPECT_NEAR(real(h.Var(veil, "a")), 0.5, 1e-9);
    EXPECT_NEAR(VeilAlpha(h), 0.5, 0.02);
    h.Step(50);
    EXPECT_NEAR(VeilAlpha(h), 1, 0.01);
}

TEST(DarkRoom, VeilStaysBehindTheContinueScreenAndItsLightRunsOut) {
    GameHarness h(Scene());
    Start(h);
    SetGlobal(h, "dark_room_alarm", RValue(30.0));
    h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(-450.0), RValue(asset::obj_dark_room)});
    h.Focus(false);  // neither counts on the window's focus
    Die(h);
    EXPECT_NEAR(VeilAlpha(h), 0, 0.01);
    h.Step(130);  // the light runs out behind the screen, and the veil comes back
    EXPECT_EQ(Global(h, "dark_room_alarm"), 0);
    const gametest::Frame frame = h.CaptureFrame();
    EXPECT_EQ(Pixel(frame, kCamX + 50, kCamY + 50), 0u);
    EXPECT_EQ(Pixel(frame, kCamX + kPictureX, kCamY + kPictureY), kFirstCharacter);  // the screen over the veil
    EXPECT_NE(FindText(h, "3"), nullptr);  // frame 131 of the countdown, out of focus
}

TEST(DarkRoom, FlashLiftsTheVeilForItsTenSteps) {
    GameHarness h(Scene({{0, 0, "obj_dark_room"}}));
    Start(h);
    const int32_t veil = Only(h, "obj_dark_room");
    EXPECT_NEAR(VeilAlpha(h), 1, 0.01);
    h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(-500.0), RValue(asset::obj_flash)});
    for (int step = 1; step <= 10; ++step) {
        h.Step();
        SCOPED_TRACE(testing::Message() << "step " << step);
        const bool lifted = step < 10;
        EXPECT_EQ(h.Instances("obj_dark_room").empty(), lifted);
        EXPECT_NEAR(VeilAlpha(h), lifted ? 0 : 1, 0.01);
        EXPECT_EQ(real(h.Var(veil, "a")), 1);  // drawn as before once back
    }
}

// ---- end to end ----

// Steps until the object has an instance (at most `limit` steps); its id, or -1.
int32_t StepUntil(GameHarness& h, const char* object, int limit) {
    for (int i = 0; i < limit && h.Running(); ++i) {
        const std::vector<int32_t> ids = h.Instances(object);
        if (!ids.empty()) return ids[0];
        h.Step();
    }
    return -1;
}

struct Spot {
    double x, y;
    bool operator==(const Spot&) const = default;
};

TEST(ContinueEndToEnd, DeathContinueAndReturnToTheMap) {
    constexpr int32_t vk_right = 39;
    GameSetup setup = Scene();
    setup.rooms["quenvelt_map2"] = {{0, 200, "obj_solid"},  {16, 200, "obj_solid"},  {32, 200, "obj_solid"},
                                    {48, 200, "obj_solid"}, {64, 200, "obj_solid"},  {80, 200, "obj_solid"},
                                    {96, 200, "obj_solid"}, {112, 200, "obj_solid"}, {128, 200, "obj_solid"}};
    GameHarness h(setup);
    Start(h);
    SetGlobal(h, "last_area_x", RValue(394.0));
    SetGlobal(h, "last_area_y", RValue(200.0));
    // Into the area room through a fade, entering it at (80, 182).
    SetGlobal(h, "room_destination", RValue(static_cast<double>(h.Room("quenvelt_map2"))));
    SetGlobal(h, "player_spawn_x", RValue(80.0));
    SetGlobal(h, "player_spawn_y", RValue(182.0));
    h.CallBuiltin("instance_create_depth", {RValue(0.0), RValue(0.0), RValue(-1000.0), RValue(asset::obj_fade)});
    int32_t player = StepUntil(h, "obj_player", 100);
    ASSERT_GE(player, 0);
    h.Step(10);
    const Spot entered{real(h.Var(player, "x")), real(h.Var(player, "y"))};
    EXPECT_EQ(entered.x, 80);
    const double fullHealth = Global(h, "max_health");
    EXPECT_EQ(Global(h, "continues"), 3);
    h.Step(30);  // the fade clears
    h.Hold(vk_right);
    h.Step(20);
    h.Release(vk_right);
    EXPECT_GT(real(h.Var(player, "x")), entered.x + 10);

    // Death: the player leaves its puff, and once the puff is gone the screen comes.
    SetGlobal(h, "health_amt", RValue(0.0));
    EXPECT_GE(StepUntil(h, "obj_enemy_destroyed", 3), 0);
    EXPECT_TRUE(h.Instances("obj_player").empty());
    EXPECT_EQ(Global(h, "continues"), 2);
    const int32_t screen = StepUntil(h, "obj_game_over", 100);
    ASSERT_GE(screen, 0);
    EXPECT_TRUE(h.Instances("obj_enemy_destroyed").empty());

    // Continue: the room again, the player where it entered it, with full health.
    h.Step(2);
    Jump(h);
    const int32_t restart = StepUntil(h, "obj_fade", 20);
    ASSERT_GE(restart, 0);
    EXPECT_TRUE(h.Instances("obj_game_over").empty());
    player = StepUntil(h, "obj_player", 100);
    ASSERT_GE(player, 0);
    EXPECT_EQ(h.CurrentRoom(), h.Room("quenvelt_map2"));
    h.Step(10);
    EXPECT_EQ((Spot{real(h.Var(player, "x")), real(h.Var(player, "y"))}), entered);
    EXPECT_EQ(Global(h, "health_amt"), fullHealth);
    EXPECT_FALSE(truth(h.GlobalValue("game_over")));
    EXPECT_EQ(Global(h, "continues"), 2);

    // A second death, and no choice: back to the world map, at the last area's node.
    h.Step(30);
    SetGlobal(h, "health_amt", RValue(-1.0));
    ASSERT_GE(StepUntil(h, "obj_game_over", 100), 0);
    EXPECT_EQ(Global(h, "continues"), 1);
    h.Step(360);
    ASSERT_FALSE(h.Instances("obj_fade").empty());
    EXPECT_TRUE(h.Instances("obj_game_over").empty());
    const int32_t cursor = StepUntil(h, "obj_kaleth_cursor", 100);
    ASSERT_GE(cursor, 0);
    EXPECT_EQ(h.CurrentRoom(), asset::main_menu);
    EXPECT_EQ((Spot{real(h.Var(cursor, "x")), real(h.Var(cursor, "y"))}), (Spot{394, 200}));
    EXPECT_TRUE(h.Instances("obj_player").empty());
    EXPECT_FALSE(truth(h.GlobalValue("game_over")));
    EXPECT_EQ(Global(h, "continues"), 3);
    EXPECT_EQ(Global(h, "health_amt"), fullHealth);
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

}  // namespace
}  // namespace continuetest
