// Player cursors and the pointer on the running library: conversion between the coordinate
// spaces, the cursor's update (mouse, gyroscope, aim verbs, elastic band, translation, limit), the
// cursor and mouse functions, mouse capture on the runner's window, and the touch pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "input/player_test_support.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

namespace cursor_test {

using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;

constexpr int vk_i = 73, vk_j = 74, vk_k = 75, vk_l = 76, vk_a = 65;
constexpr double ROOM = 0, GUI = 1, DEVICE = 2;

// The library's configuration with four aim verbs added to the keyboard profile (I J K L).
std::function<RValue()> s_config;
void ConfigStandIn(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) {
    result = s_config();
}

// A motion reader whose reading is fixed: angular velocity 0.25 about y.
RValue s_reading;
void ReadMotion(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) {
    result = s_reading;
}

// Sets a built-in variable of the runner (view_enabled, ...).
void SetBuiltin(const char* name, const RValue& value) {
    RValue v = value;
    Variable_SetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &v);
}

double GetBuiltin(const char* name) {
    RValue v;
    Variable_GetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &v);
    return static_cast<double>(v);
}

// A windowed runner at the desktop's corner. (Under the offscreen driver the desktop pointer is the
// window's own, so the window stays at 0,0 for device readings to match the pointer.)
class Cursor : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Windowed(0, 0);
        Frames(2);
        h.TakeDebugLines();
    }
    void Windowed(int x, int y) {
        StayWindowed();
        h.CallBuiltin("window_set_fullscreen", {RValue(false)});
        h.CallBuiltin("window_set_position", {RValue(x), RValue(y)});
    }
    // The game's start-up objects set full screen and the window's size every step: they go.
    void StayWindowed() {
        for (const char* name : {"obj_lang", "sprite_loader"}) {
            const RValue object = h.CallBuiltin("asset_get_index", {str(name)});
            if (static_cast<double>(object) >= 0 && static_cast<double>(h.CallBuiltin("instance_number", {object})) > 0)
                h.CallBuiltin("instance_destroy", {object});
        }
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            StayWindowed();
            h.Step();
            ASSERT_TRUE(h.Running()) << h.ErrorOutput();
        }
    }
    double Num(const char* script, std::initializer_list<RValue> args = {}) {
        return static_cast<double>(h.CallScript(script, args));
    }
    double Builtin(const char* name, std::initializer_list<RValue> args = {}) {
        return static_cast<double>(h.CallBuiltin(name, args));
    }
    std::string Error(const char* script, std::initializer_list<RValue> args = {}) {
        std::string error;
        h.CallScript(script, args, &error);
        return error;
    }
    RValue CursorOf(int p) { return h.Member(Player(p), "__cursor"); }
    // The cursor's position in its own space, "x,y".
    std::string Pos(int p = 0) {
        const RValue c = CursorOf(p);
        return Text(h.Member(c, "__x")) + "," + Text(h.Member(c, "__y"));
    }
    // Members of a struct by name, space-separated.
    std::string Members(const RValue& r, std::initializer_list<const char*> names) {
        std::string out;
        for (const char* n : names) out += (out.empty() ? "" : " ") + Text(h.Member(r, n));
        return out;
    }
    std::string Limit(int p) {
        return Members(h.CallScript("input_cursor_limit_get", {RValue(p)}),
                       {"left", "top", "right", "bottom", "circle_x", "circle_y", "circle_radius", "boundary_margin"});
    }
    std::string Gyro(int p) {
        return Members(h.CallScript("input_cursor_gyro_params_get", {RValue(p)}),
                       {"axis_x", "axis_y", "sensitivity_x", "sensitivity_y", "gamepad"});
    }
    std::string Pair(const RValue& r) { return Text(h.Member(r, "x")) + "," + Text(h.Member(r, "y")); }
    RValue Transform(double x, double y, double in, double out, const RValue& camera = RValue()) {
        return h.CallScript("__input_transform_coordinate", {RValue(x), RValue(y), RValue(in), RValue(out), camera});
    }
    // Views on, with view 0 showing this camera.
    void ViewOn(const RValue& camera) {
        h.CallBuiltin("view_set_camera", {RValue(0), camera});
        h.CallBuiltin("view_set_visible", {RValue(0), RValue(true)});
        SetBuiltin("view_enabled", RValue(true));
    }
    // The four aim verbs on I J K L for every player; player 0 takes the keyboard and mouse.
    void AimVerbs() {
        const RValue config = h.CallScript("__input_config_verbs");
        const RValue keyboard = h.Member(config, "keyboard_and_mouse");
        for (auto [verb, key] :
             {std::pair{"aim_up", vk_i}, {"aim_left", vk_j}, {"aim_down", vk_k}, {"aim_right", vk_l}})
            Set(h, keyboard, verb, Key(key));
        s_config = [config] { return config; };
        h.CallBuiltin("variable_global_set", {str("__input_config_verbs"), MethodOf(ConfigStandIn)});
        std::string error;
        h.CallScript("__input_finalize_default_profiles", {}, &error);
        ASSERT_EQ(error, "");
        ASSERT_EQ(Text(h.Field("__cursor_verbs_valid")), "1");
        h.KeyDown(vk_a);
        Frames();
        h.KeyUp(vk_a);
        Frames();
        ASSERT_EQ(Text(Call(Player(0), "__source_contains", {h.Field("__source_mouse")})), "1");
    }
    void Hold(int key) {
        h.KeyDown(key);
        Frames();
        h.KeyUp(key);
        Frames();
    }
};

// Views off: room space is the whole room. Equal spaces, even unknown ones, leave the point alone;
// an unknown output space is the library's error; every call answers the one result struct.
TEST_F(Cursor, ConversionBetweenSpaces) {
    SetBuiltin("view_enabled", RValue(false));
    const double roomW = GetBuiltin("room_width"), roomH = GetBuiltin("room_height");
    h.CallBuiltin("display_set_gui_size", {RValue(roomW / 2), RValue(roomH / 2)});
    const RValue first = Transform(40, 60, ROOM, GUI);
    EXPECT_EQ(Pair(first), "20,30");
    EXPECT_EQ(Pair(Transform(20, 30, GUI, ROOM)), "40,60");
    const RValue second = Transform(3.5, -2, 7, 7);
    EXPECT_TRUE(Same(first, second));
    EXPECT_EQ(Pair(first), "3.50,-2");
    EXPECT_EQ(Error("__input_transform_coordinate", {RValue(1), RValue(2), RValue(ROOM), RValue(3)}),
              LibraryError("Unhandled output coordinate system (3)"));
    EXPECT_EQ(Error("__input_transform_coordinate", {RValue(1), RValue(2), RValue(5), RValue(GUI)}),
              LibraryError("Unhandled input coordinate system (5)"));

    // A camera turned 30 degrees, given explicitly while views are off: its centre is the GUI's
    // centre, and a point goes to GUI space and back unchanged.
    const RValue camera =
        h.CallBuiltin("camera_create_view", {RValue(100), RValue(50), RValue(320), RValue(240), RValue(30)});
    const RValue centre = Transform(260, 170, ROOM, GUI, camera);
    EXPECT_NEAR(static_cast<double>(h.Member(centre, "x")), roomW / 4, 1e-9);
    EXPECT_NEAR(static_cast<double>(h.Member(centre, "y")), roomH / 4, 1e-9);
    for (auto [x, y] : {std::pair{300.0, 100.0}, {-40.0, 512.25}}) {
        const RValue g = Transform(x, y, ROOM, GUI, camera);
        const RValue back =
            Transform(static_cast<double>(h.Member(g, "x")), static_cast<double>(h.Member(g, "y")), GUI, ROOM, camera);
        EXPECT_NEAR(static_cast<double>(h.Member(back, "x")), x, 1e-9);
        EXPECT_NEAR(static_cast<double>(h.Member(back, "y")), y, 1e-9);
    }
}

// The drawn rectangle of the window: after a resize the old one serves until 200 ms have passed.
TEST_F(Cursor, DrawnRectangleFollowsAResizedWindowAfterAPause) {
    const auto deviceToGui = [&] {
        h.CallBuiltin("display_set_gui_size", {RValue(200), RValue(100)});
        return Pair(Transform(100, 60, DEVICE, GUI));
    };
    const auto expected = [&](const std::string& rect) {
        double l, t, r, b;
        EXPECT_EQ(std::sscanf(rect.c_str(), "[ %lf,%lf,%lf,%lf ]", &l, &t, &r, &b), 4) << rect;
        return Text(RValue((100 - l) / (r - l) * 200)) + "," + Text(RValue((60 - t) / (b - t) * 100));
    };
    deviceToGui();
    h.AddTime(300000);
    Frames();  // the first reading's second look is behind
    const std::string before = Text(h.CallBuiltin("application_get_position"));
    EXPECT_EQ(deviceToGui(), expected(before));
    const int width = static_cast<int>(Builtin("window_get_width"));
    h.CallBuiltin("window_set_size", {RValue(width == 640 ? 600 : 640), RValue(400)});
    std::string after = before;
    for (int i = 0; i < 20 && after == before; ++i) {
        Frames();
        after = Text(h.CallBuiltin("application_get_position"));
    }
    ASSERT_NE(after, before);
    EXPECT_EQ(deviceToGui(), expected(before));
    h.AddTime(150000);
    Frames();  // 167 ms later
    EXPECT_EQ(deviceToGui(), expected(before));
    h.AddTime(40000);
    Frames();  // 224 ms later
    EXPECT_EQ(deviceToGui(), expected(after));
}

// The band stretches the frame's own movement before it pulls: from 0 an aim verb moves the cursor
// 5 (its speed), the band makes that 5 + 5 / 0.5 = 15, and the pull halfway to the anchor at 0
// leaves 7.5; the next frame starts there: 7.5 + 5 + 10 = 22.5, halfway to 0 is 11.25.
TEST_F(Cursor, ElasticBandStretchesTheFramesMovement) {
    AimVerbs();
    SetBuiltin("view_enabled", RValue(false));
    h.CallScript("input_cursor_set", {RValue(0), RValue(0)});
    h.CallScript("input_cursor_elastic_set", {RValue(0), RValue(0), RValue(0.5), RValue(0)});
    h.KeyDown(vk_l);
    std::string steps;
    for (int i = 0; i < 2; ++i) {
        Frames();
        steps += Pos() + " ";
    }
    h.KeyUp(vk_l);
    EXPECT_EQ(steps, "7.50,0 11.25,0 ");
}

// The update's order with aim verbs configured: verbs move at the cursor's speed, inversion turns
// verbs and captured movement over but not the absolute pointer, a moving mouse overrides the
// verbs, and a binding scan stops them.
TEST_F(Cursor, AimVerbsMouseAndInversion) {
    AimVerbs();
    SetBuiltin("view_enabled", RValue(false));
    h.CallScript("input_cursor_set", {RValue(10), RValue(20)});
    h.KeyDown(vk_l);
    Frames();
    EXPECT_EQ(Pos(), "15,20");
    Frames();
    EXPECT_EQ(Pos(), "20,20");
    h.KeyUp(vk_l);
    h.CallScript("input_cursor_inverted_set", {RValue(true)});
    h.KeyDown(vk_k);
    Frames();
    EXPECT_EQ(Pos(), "20,15");
    h.KeyUp(vk_k);
    Frames();

    // During a binding scan of the player the held verb moves nothing.
    h.KeyDown(vk_l);
    Frames();
    EXPECT_EQ(Pos(), "25,15");
    Set(h, Player(0), "__rebind_state", RValue(1));
    Call(CursorOf(0), "__tick");
    EXPECT_EQ(Pos(), "25,15");
    Set(h, Player(0), "__rebind_state", RValue(0));
    Call(CursorOf(0), "__tick");
    EXPECT_EQ(Pos(), "30,15");

    // The pointer moves while the verb is held: the cursor is on the pointer (room space, the whole
    // room in the window), the verb ignored; while the mouse stays in use the cursor stays there.
    const double scaleX = GetBuiltin("room_width") / Builtin("window_get_width");
    const double scaleY = GetBuiltin("room_height") / Builtin("window_get_height");
    h.MouseMove(200, 100);
    Frames();
    const std::string onPointer = Text(RValue(200 * scaleX)) + "," + Text(RValue(100 * scaleY));
    EXPECT_EQ(Pos(), onPointer);
    EXPECT_EQ(Text(h.Member(CursorOf(0), "__using_mouse")), "1");
    h.KeyUp(vk_l);
    Frames(2);
    EXPECT_EQ(Pos(), onPointer);

    // A captured mouse moving down moves the inverted cursor up, once the grace period is over.
    h.CallScript("input_mouse_capture_set", {RValue(true)});
    Frames(11);
    const std::string held = Pos();
    const double cx = Builtin("window_get_width") / 2, cy = Builtin("window_get_height") / 2;
    h.MouseMove(static_cast<int>(cx), static_cast<int>(cy) + 8);
    Frames();
    EXPECT_EQ(Text(At(h.Field("__pointer_dy"), 2)), "8");
    const RValue c = CursorOf(0);
    EXPECT_EQ(static_cast<double>(h.Member(c, "__y")) - static_cast<double>(h.Member(c, "__prev_y")), -8 * scaleY);
    EXPECT_EQ(Pos().substr(0, Pos().find(',')), held.substr(0, held.find(',')));
    h.CallScript("input_mouse_capture_set", {RValue(false)});
}

// Timed translation, the elastic band and the three limits, on a player whose mouse is off.
TEST_F(Cursor, TranslationElasticAndLimits) {
    Hold(vk_a);  // player 0 takes the keyboard and mouse: it ticks
    h.CallScript("input_cursor_mouse_enabled_set", {RValue(false)});
    const auto set = [&](double x, double y) { h.CallScript("input_cursor_set", {RValue(x), RValue(y)}); };
    set(0, 0);
    h.CallScript("input_cursor_translate", {RValue(100), RValue(50), RValue(10), RValue(0)});
    Frames();
    EXPECT_EQ(Pos(0), "10,5");
    Frames(9);
    EXPECT_EQ(Pos(0), "100,50");
    EXPECT_EQ(Text(h.Member(CursorOf(0), "__translation_active")), "0");
    // An undefined end leaves its axis alone; a translation without duration lands at once.
    h.CallScript("input_cursor_translate", {RValue(), RValue(70), RValue(2), RValue(0)});
    Frames(2);
    EXPECT_EQ(Pos(0), "100,70");
    h.CallScript("input_cursor_translate", {RValue(-5), RValue(-6), RValue(0), RValue(0)});
    Frames();
    EXPECT_EQ(Pos(0), "-5,-6");
    EXPECT_EQ(Text(h.Member(CursorOf(0), "__translation_active")), "0");
    // A relative translation ends at the offset from where it starts.
    set(10, 20);
    h.CallScript("input_cursor_translate", {RValue(5), RValue(-4), RValue(2), RValue(0), RValue(true)});
    Frames(2);
    EXPECT_EQ(Pos(0), "15,16");

    // The band halves the distance to its anchor every update; a new anchor carries the cursor.
    set(10, 0);
    h.CallScript("input_cursor_elastic_set", {RValue(0), RValue(0), RValue(0.5), RValue(0)});
    std::string steps;
    for (int i = 0; i < 3; ++i) {
        Frames();
        steps += Pos(0) + " ";
    }
    EXPECT_EQ(steps, "5,0 2.50,0 1.25,0 ");
    h.CallScript("input_cursor_elastic_set", {RValue(100), RValue(0), RValue(0.5), RValue(0)});
    EXPECT_EQ(Pos(0), "101.25,0");
    h.CallScript("input_cursor_elastic_set", {RValue(0), RValue(0), RValue(0.5), RValue(0), RValue(false)});
    EXPECT_EQ(Pos(0), "101.25,0");
    h.CallScript("input_cursor_elastic_remove", {RValue(0)});
    EXPECT_EQ(Members(h.CallScript("input_cursor_elastic_get", {RValue(0)}), {"x", "y", "strength"}),
              "undefined undefined 0");

    // Each setter confines at once and clears the other kinds.
    const auto limit = [&] { return Limit(0); };
    set(30, 40);
    h.CallScript("input_cursor_limit_aabb", {RValue(50), RValue(0), RValue(20), RValue(100), RValue(0)});
    EXPECT_EQ(Pos(0), "20,40");
    set(30, 40);
    h.CallScript("input_cursor_limit_circle", {RValue(0), RValue(0), RValue(10), RValue(0)});
    EXPECT_EQ(Pos(0), "6,8");
    EXPECT_EQ(limit(), "undefined undefined undefined undefined 0 0 10 undefined");
    set(3000, -3000);
    h.CallScript("input_cursor_limit_aabb", {RValue(0), RValue(0), RValue(5), RValue(), RValue(0)});
    EXPECT_EQ(Pos(0), "3000,-3000");
    Frames();
    EXPECT_EQ(Pos(0), "3000,-3000");
    const RValue a = h.CallScript("input_cursor_limit_get", {RValue(0)});
    EXPECT_FALSE(Same(a, h.CallScript("input_cursor_limit_get", {RValue(0)})));

    // The boundary in room space under a camera at 1000,500 of 640 by 360.
    ViewOn(h.CallBuiltin("camera_create_view", {RValue(1000), RValue(500), RValue(640), RValue(360)}));
    h.CallScript("input_cursor_limit_boundary", {RValue(10), RValue(0)});
    EXPECT_EQ(Pos(0), "1630,510");
    set(0, 9000);
    Frames();
    EXPECT_EQ(Pos(0), "1010,850");
    EXPECT_EQ(limit(), "undefined undefined undefined undefined undefined undefined undefined 10");
    // Without arguments: player 0, a margin of 0.
    set(0, 9000);
    h.CallScript("input_cursor_limit_boundary", {});
    EXPECT_EQ(Pos(0), "1000,860");
    EXPECT_EQ(limit(), "undefined undefined undefined undefined undefined undefined undefined 0");

    // A limit that is no number is the runtime's error when the cursor uses it, not a crash.
    EXPECT_NE(Error("input_cursor_limit_circle", {str("left"), RValue(0), RValue(10), RValue(0)}), "");
    EXPECT_TRUE(h.Running());
}

// Player indexes: -3 fans out in the setters that allow it and is refused elsewhere; too large an
// index is refused; 2.7 is player 2. A fresh player's settings.
TEST_F(Cursor, PlayerIndexesAndFreshSettings) {
    const std::string invalid = LibraryError("Invalid player index provided (-3)");
    const std::string tooLarge = LibraryError(
        "Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to support more players");
    struct Case {
        const char* script;
        std::vector<RValue> args;  // the player index is appended
    };
    const RValue u;
    const std::vector<Case> fanOut = {
        {"input_cursor_set", {RValue(7), RValue(8)}},
        {"input_cursor_speed_set", {RValue(9)}},
        {"input_cursor_coord_space_set", {RValue(GUI)}},
        {"input_cursor_limit_aabb", {RValue(1), RValue(2), RValue(3), RValue(4)}},
        {"input_cursor_limit_circle", {RValue(1), RValue(2), RValue(3)}},
        {"input_cursor_limit_boundary", {RValue(1)}},
        {"input_cursor_limit_remove", {}},
        {"input_cursor_elastic_set", {RValue(1), RValue(2), RValue(0.25)}},
        {"input_cursor_gyro_params_set", {RValue(2), RValue(2), RValue(3), RValue(4)}},
        {"input_cursor_inverted_set", {RValue(true)}},
    };
    const std::vector<Case> single = {
        {"input_cursor_x", {}},
        {"input_cursor_y", {}},
        {"input_cursor_dx", {}},
        {"input_cursor_dy", {}},
        {"input_cursor_translate", {RValue(1), RValue(1), RValue(1)}},
        {"input_cursor_speed_get", {}},
        {"input_cursor_coord_space_get", {}},
        {"input_cursor_limit_get", {}},
        {"input_cursor_elastic_get", {}},
        {"input_cursor_elastic_remove", {}},
        {"input_cursor_gyro_enabled_set", {RValue(true)}},
        {"input_cursor_gyro_enabled_get", {}},
        {"input_cursor_gyro_params_get", {}},
        {"input_cursor_inverted_get", {}},
        {"input_cursor_mouse_enabled_set", {RValue(false)}},
        {"input_cursor_mouse_enabled_get", {}},
    };
    const auto call = [&](const Case& c, const RValue& index, std::string* error) {
        std::vector<RValue> args = c.args;
        args.push_back(index);  // the player index follows the other arguments
        const RValue* a = args.data();
        switch (args.size()) {
            case 1:
                return h.CallScript(c.script, {a[0]}, error);
            case 2:
                return h.CallScript(c.script, {a[0], a[1]}, error);
            case 3:
                return h.CallScript(c.script, {a[0], a[1], a[2]}, error);
            case 4:
                return h.CallScript(c.script, {a[0], a[1], a[2], a[3]}, error);
            default:
                return h.CallScript(c.script, {a[0], a[1], a[2], a[3], a[4]}, error);
        }
    };
    // A fresh player.
    EXPECT_EQ(Text(h.CallScript("input_cursor_speed_get", {RValue(3)})), "5");
    EXPECT_EQ(h.CallScript("input_cursor_coord_space_get", {RValue(3)}).Kind(), KIND_INT64);
    EXPECT_EQ(Gyro(3), "1 0 2 -2 undefined");
    EXPECT_TRUE(Same(h.CallScript("input_cursor_gyro_params_get", {RValue(3)}),
                     h.CallScript("input_cursor_gyro_params_get", {RValue(2)})));
    EXPECT_EQ(Text(h.CallScript("input_cursor_inverted_get", {RValue(3)})) +
                  Text(h.CallScript("input_cursor_mouse_enabled_get", {RValue(3)})) +
                  Text(h.CallScript("input_cursor_gyro_enabled_get", {RValue(3)})),
              "010");

    for (const Case& c : single) {
        SCOPED_TRACE(c.script);
        std::string error;
        call(c, RValue(-3), &error);
        EXPECT_EQ(error, invalid);
        error.clear();
        call(c, RValue(4), &error);
        EXPECT_EQ(error, tooLarge);
    }
    for (const Case& c : fanOut) {
        SCOPED_TRACE(c.script);
        std::string error;
        call(c, RValue(4), &error);
        EXPECT_EQ(error, tooLarge);
        error.clear();
        call(c, RValue(-3), &error);
        EXPECT_EQ(error, "");
    }
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const RValue c = CursorOf(p);
        EXPECT_EQ(Text(h.Member(c, "__speed")) + " " + Text(h.Member(c, "__coord_space")) + " " + Limit(p) + " | " +
                      Members(h.CallScript("input_cursor_elastic_get", {RValue(p)}), {"x", "y", "strength"}) + " | " +
                      Gyro(p) + " | " + Text(h.CallScript("input_cursor_inverted_get", {RValue(p)})),
                  "9 1 undefined undefined undefined undefined undefined undefined undefined undefined | 1 2 0.25 | "
                  "2 2 3 4 undefined | 1");
    }
    h.CallScript("input_cursor_speed_set", {RValue(11), RValue(2.7)});
    EXPECT_EQ(Text(h.Member(CursorOf(2), "__speed")), "11");
}

// The mouse readers by coordinate space; the pointer's bounds; capture: blocking by the window's
// place on the desktop, the grace period, re-centring, movement and the window's tracking.
TEST_F(Cursor, MouseReadersAndCapture) {
    Set(h, h.State(), "__pointer_x", zsc::NewArray({RValue(10), RValue(20), RValue(30)}));
    h.CallScript("input_mouse_coord_space_set", {RValue(GUI)});
    EXPECT_EQ(Text(h.CallScript("input_mouse_x")) + Text(h.CallScript("input_mouse_x", {RValue()})) +
                  Text(h.CallScript("input_mouse_x", {RValue(DEVICE)})) +
                  Text(h.CallScript("input_mouse_x", {RValue(0.9)})),
              "20203010");
    h.CallScript("input_mouse_coord_space_set", {RValue(5)});
    EXPECT_EQ(Text(h.CallScript("input_mouse_coord_space_get")), "5");
    EXPECT_NE(Error("input_mouse_x"), "");
    EXPECT_NE(Error("input_cursor_coord_space_set", {RValue(5)}), "");
    EXPECT_EQ(Text(h.CallScript("input_cursor_coord_space_get")), "0");
    h.CallScript("input_mouse_coord_space_set", {RValue(DEVICE)});

    const double w = Builtin("window_get_width"), hgt = Builtin("window_get_height");
    struct Move {
        int x;
        const char* moved;
        const char* inBounds;
    };
    h.MouseMove(100, 100);
    Frames();
    for (const Move& m : {Move{102, "0", "1"}, Move{105, "1", "1"}, Move{0, "1", "1"}}) {
        SCOPED_TRACE(m.x);
        h.MouseMove(m.x, 100);
        Frames();
        EXPECT_EQ(Text(h.CallScript("input_mouse_moved")), m.moved);
        EXPECT_EQ(Text(h.CallScript("input_mouse_in_bounds")), m.inBounds);
    }
    // The desktop pointer here is the window's own: with the window one pixel left of the desktop,
    // its last column lies at the window's width.
    h.MouseMove(static_cast<int>(w) - 1, 100);
    h.CallBuiltin("window_set_position", {RValue(-1), RValue(0)});
    EXPECT_EQ(Builtin("display_mouse_get_x") - Builtin("window_get_x"), w);
    EXPECT_EQ(Text(h.CallScript("input_mouse_in_bounds")), "0");
    h.CallBuiltin("window_set_position", {RValue(0), RValue(0)});

    // On with the default sensitivity, for a window wholly on the desktop. Moved partly off it in
    // the same frame, the monitors read earlier in the frame still serve.
    const auto capture = [&] {
        return Members(h.CallScript("input_mouse_capture_get"), {"capture", "sensitivity", "blocked"});
    };
    h.CallScript("input_mouse_capture_set", {RValue(true)});
    EXPECT_EQ(capture(), "1 1 0");
    Frames();  // the tick's first look at the window
    h.CallScript("input_mouse_capture_set", {RValue(true)});
    h.CallBuiltin("window_set_position", {RValue(-100), RValue(0)});
    h.CallScript("input_mouse_capture_set", {RValue(false)});
    h.CallScript("input_mouse_capture_set", {RValue(true)});
    EXPECT_EQ(capture(), "1 1 0");
    // The next tick sees the window moved and applies capture again: now it is blocked.
    Frames();
    EXPECT_EQ(capture(), "1 1 1");
    EXPECT_EQ(Text(h.Field("__mouse_capture_frame")), Text(h.Field("__frame")));
    h.CallBuiltin("window_set_position", {RValue(0), RValue(0)});
    Frames();
    EXPECT_EQ(capture(), "1 1 0");
    EXPECT_EQ(Text(h.CallScript("__input_window_changed")), "0");

    // Ten frames of grace: the pointer is only re-centred. Then an offset of 5 device pixels is
    // movement in device space, and in room space under a camera at 1000,500 drawn at scale 1.
    const double cx = w / 2, cy = hgt / 2;
    ViewOn(h.CallBuiltin("camera_create_view", {RValue(1000), RValue(500), RValue(w), RValue(hgt)}));
    h.CallBuiltin("view_set_wport", {RValue(0), RValue(w)});
    h.CallBuiltin("view_set_hport", {RValue(0), RValue(hgt)});
    h.CallScript("input_mouse_capture_set", {RValue(true), RValue(1)});
    const std::string start = Text(h.Field("__pointer_x"));
    for (int i = 0; i < 10; ++i) {
        h.MouseMove(static_cast<int>(cx) + 5, static_cast<int>(cy));
        Frames();
        EXPECT_EQ(Text(h.Field("__pointer_x")), start) << i;
        EXPECT_EQ(Builtin("display_mouse_get_x") - Builtin("window_get_x"), cx) << i;
    }
    h.MouseMove(static_cast<int>(cx) + 5, static_cast<int>(cy));
    Frames();
    EXPECT_EQ(Text(At(h.Field("__pointer_dx"), 2)) + " " + Text(At(h.Field("__pointer_dx"), 0)), "5 5");
    EXPECT_EQ(static_cast<double>(At(h.Field("__pointer_x"), 2)),
              static_cast<double>(At(h.CallBuiltin("json_parse", {str(start.c_str())}), 2)) + 5);
    EXPECT_EQ(Text(h.Field("__pointer_moved")), "1");
    EXPECT_EQ(Builtin("display_mouse_get_x") - Builtin("window_get_x"), cx);

    // The cursor's space changes to device space: it goes onto the pointer, the pointer's movement
    // its own.
    h.CallScript("input_cursor_coord_space_set", {RValue(DEVICE)});
    EXPECT_EQ(Text(h.CallScript("input_cursor_x", {RValue(0), RValue(DEVICE)})), Text(At(h.Field("__pointer_x"), 2)));
    EXPECT_EQ(Text(h.CallScript("input_cursor_dx", {RValue(0), RValue(DEVICE)})), "5");
    h.CallScript("input_cursor_set", {RValue(1), RValue(2)});
    h.CallScript("input_cursor_coord_space_set", {RValue(DEVICE)});
    EXPECT_EQ(Pos(), "1,2");
    h.CallScript("input_mouse_capture_set", {RValue(false)});

    // Full screen never blocks, wherever the window last stood.
    h.CallBuiltin("window_set_position", {RValue(-100), RValue(0)});
    h.CallBuiltin("window_set_fullscreen", {RValue(true)});
    Frames();
    h.CallScript("input_mouse_capture_set", {RValue(true)});
    EXPECT_EQ(capture(), "1 1 0");
    h.CallScript("input_mouse_capture_set", {RValue(false)});
}

// Captured movement is the pointer's offset from the window's centre times the sensitivity, on
// both axes: 5 right and 3 up at sensitivity 2 is 10 and -6 in device space.
TEST_F(Cursor, CapturedMovementScalesBySensitivity) {
    h.CallScript("input_mouse_capture_set", {RValue(true), RValue(2)});
    Frames(11);  // the grace period: the pointer only goes back to the centre
    const double cx = Builtin("window_get_width") / 2, cy = Builtin("window_get_height") / 2;
    h.MouseMove(static_cast<int>(cx) + 5, static_cast<int>(cy) - 3);
    Frames();
    EXPECT_EQ(Text(At(h.Field("__pointer_dx"), 2)) + " " + Text(At(h.Field("__pointer_dy"), 2)), "10 -6");
    EXPECT_EQ(Text(h.Field("__pointer_moved")), "1");
    h.CallScript("input_mouse_capture_set", {RValue(false)});
}

// The touch pointer: the latest held touch drives it; a release is that of the point that drove it
// the frame before; presses and releases near the GUI's edges are not reported.
TEST_F(Cursor, TouchPointer) {
    const double w = Builtin("window_get_width"), hgt = Builtin("window_get_height");
    h.CallBuiltin("display_set_gui_size", {RValue(w), RValue(hgt)});
    using A = inputtest::InputHarness::FingerAction;
    const auto state = [&] {
        return Text(h.Field("__pointer_index")) + " " + Text(h.Field("__pointer_pressed")) +
               Text(h.Field("__pointer_released"));
    };
    h.Finger(10, A::Down, 200, 200);
    Frames();
    h.Finger(11, A::Down, 300, 200);
    Frames();
    EXPECT_EQ(state(), "1 10");
    h.Finger(11, A::Up, 300, 200);
    Frames();
    EXPECT_EQ(state(), "0 01");
    h.Finger(10, A::Up, 200, 200);
    Frames(2);

    // Touch points 3 and 5 held: 5, pressed later, drives.
    for (int f = 0; f < 4; ++f) h.Finger(20 + f, A::Down, 100 + 20 * f, 200);
    Frames();
    for (int f = 4; f < 6; ++f) h.Finger(20 + f, A::Down, 100 + 20 * f, 200);
    Frames();
    for (int f : {0, 1, 2, 4}) h.Finger(20 + f, A::Up, 100 + 20 * f, 200);
    Frames();
    EXPECT_EQ(Text(h.Field("__pointer_index")), "5");
    for (int f : {3, 5}) h.Finger(20 + f, A::Up, 100 + 20 * f, 200);
    Frames(2);

    struct Edge {
        int pressX, releaseX;
        const char* pressed;
        const char* released;
    };
    const int right = static_cast<int>(w);
    for (const Edge& e : {Edge{20, right - 30, "0", "0"}, Edge{35, right - 35, "1", "1"}}) {
        SCOPED_TRACE(e.pressX);
        // Touch point 0 is the mouse.
        h.MouseMove(e.pressX, 200);
        h.MouseButton(1, true, e.pressX, 200);
        Frames();
        EXPECT_EQ(Text(h.Field("__pointer_pressed")), e.pressed);
        h.MouseMove(e.releaseX, 200);
        Frames();
        h.MouseButton(1, false, e.releaseX, 200);
        Frames();
        EXPECT_EQ(Text(h.Field("__pointer_released")), e.released);
    }
}

// The gyroscope moves the cursor by whole tenths; a mixed reading skips readers without a reading.
TEST_F(Cursor, GyroscopeAndMixedMotion) {
    AimVerbs();
    ASSERT_GE(h.AttachPad("Stand-in pad"), 0);
    Frames(12);
    const RValue gamepad = At(h.Field("__gamepads"), 0);
    ASSERT_EQ(Text(h.CallBuiltin("is_struct", {gamepad})), "1");
    const RValue reader = zsc::NewStruct();
    Set(h, reader, "__tick", MethodOf(ReadMotion));
    Set(h, gamepad, "__motion", reader);
    h.CallBuiltin("variable_global_set", {str("__test_motion_reader"), reader});
    s_reading = h.CallBuiltin("json_parse", {str("{\"acceleration_x\":0,\"acceleration_y\":0,\"acceleration_z\":0,"
                                                 "\"angular_velocity_x\":0,\"angular_velocity_y\":0.25,"
                                                 "\"angular_velocity_z\":0}")});
    h.CallBuiltin("variable_global_set", {str("__test_motion_reading"), s_reading});

    h.CallScript("input_cursor_gyro_params_set", {RValue(), RValue(), RValue(2), RValue(), RValue(0), RValue(0)});
    h.CallScript("input_cursor_gyro_enabled_set", {RValue(true)});
    Set(h, Player(0), "__gyro_screen_width", RValue(1920));
    Set(h, h.State(), "__source_mode", RValue(4));  // the gyro gamepad is honoured
    h.CallScript("input_cursor_set", {RValue(0), RValue(0)});
    Call(CursorOf(0), "__tick");
    EXPECT_EQ(Pos(), "16,0");

    // Mixed: a reader without a reading adds nothing; with none, the reading is "at rest".
    Set(h, h.State(), "__source_mode", RValue(3));
    s_reading = RValue();
    const RValue mixed = Call(Player(1), "__motion_data_get");
    EXPECT_EQ(Members(mixed, {"acceleration_x", "acceleration_y", "angular_velocity_y"}), "0 -1 0");
    Set(h, h.State(), "__source_mode", RValue(2));
}

}  // namespace cursor_test
