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
void ConfigStandIn(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { result = s_config(); }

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
            if (static_cast<double>(h.CallBuiltin("instance_number", {object})) > 0)
                h.CallBuiltin("instance_destroy", {object});
        }
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            StayWindowed();
            h.Step();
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
        for (auto [verb, key] : {std::pair{"aim_up", vk_i}, {"aim_left", vk_j}, {"aim_down", vk_k}, {"aim_right", vk_l}})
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
    const RValue camera = h.CallBuiltin("camera_create_view", {RValue(100), RValue(50), RValue(320), RValue(240), RValue(30)});
    const RValue centre = Transform(260, 170, ROOM, GUI, camera);
    EXPECT_NEAR(static_cast<double>(h.Member(centre, "x")), roomW / 4, 1e-9);
    EXPECT_NEAR(static_cast<double>(h.Member(centre, "y")), roomH / 4, 1e-9);
    for (auto [x, y] : {std::pair{300.0, 100.0}, {-40.0, 512.25}}) {
        const RValue g = Transform(x, y, ROOM, GUI, camera);
        const RValue back = Transform(static_cast<double>(h.Member(g, "x")), static_cast<double>(h.Member(g, "y")), GUI, ROOM, camera);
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

}  // namespace cursor_test
