// A player's output and its cursor: vibration events summed onto the player's gamepad, pausing,
// events that wait without a gamepad and the bound on their queue, the light colour, and the
// cursor following the mouse.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "input/player_test_support.h"

namespace {

using inputtest::PadTest;
using inputtest::PlayerTest;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// A player on a gamepad source of the pad's slot, with stand-in vibration events: each plays
// `frames` more frames at fixed outputs; its tick takes the step off and answers whether any
// remain.
class Vibration : public PadTest {
protected:
    static inline inputtest::InputHarness* s_h = nullptr;

    static void Tick(VXObjectBase* self, VXObjectBase*, RValue& result, int argc, RValue** argv) {
        const RValue event = inputtest::SelfValue(self);
        const double frames = static_cast<double>(s_h->Member(event, "frames")) - (argc > 0 ? static_cast<double>(*argv[0]) : 0);
        Set(*s_h, event, "frames", RValue(frames));
        result = RValue(frames > 0);
    }

    void SetUp() override {
        PadTest::SetUp();
        s_h = &h;
        player = Player(0);
        Call(player, "__source_add", {GamepadSource(0)});
        Set(h, player, "__connected", RValue(true));
        Set(h, player, "__vibration_strength", RValue(0.5));
        s_colors.clear();
        h.TakeDebugLines();
    }
    void TearDown() override { s_h = nullptr; }

    RValue Event(double left, double right, double frames, bool force = false) {
        const RValue e = zsc::NewStruct();
        Set(h, e, "__force", RValue(force));
        Set(h, e, "__output_left", RValue(left));
        Set(h, e, "__output_right", RValue(right));
        Set(h, e, "frames", RValue(frames));
        Set(h, e, "__tick", inputtest::MethodOf(Tick));
        return e;
    }
    RValue Events() { return h.Member(player, "__vibration_event_array"); }
    // The requests of one vibration tick, "left,right" each.
    std::vector<std::string> TickVibration() {
        s_vibrations.clear();
        Call(player, "__tick_vibration");
        std::vector<std::string> out;
        char text[64];
        for (const auto& [l, r] : s_vibrations) {
            std::snprintf(text, sizeof text, "%.3f,%.3f", l, r);
            out.push_back(text);
        }
        return out;
    }

    RValue player;
};

using Pair = std::vector<std::string>;

TEST_F(Vibration, EventsAreSummedAndScaledAndLeaveWhenTheyEnd) {
    const RValue a = Event(0.5, 0.2, 3), b = Event(0.3, 0.3, 2);
    Call(player, "__vibration_add_event", {a});
    Call(player, "__vibration_add_event", {b});
    EXPECT_EQ(TickVibration(), (Pair{"0.400,0.250"}));
    EXPECT_EQ(Length(Events()), 2);
    // b ends this frame: it still counts, then leaves.
    EXPECT_EQ(TickVibration(), (Pair{"0.400,0.250"}));
    EXPECT_EQ(Length(Events()), 1);
    EXPECT_TRUE(Same(At(Events(), 0), a));
    // Two ending together both leave.
    Call(player, "__vibration_add_event", {Event(0.1, 0.1, 1)});
    EXPECT_EQ(TickVibration(), (Pair{"0.300,0.150"}));
    EXPECT_EQ(Length(Events()), 0);
    // Nothing playing: the gamepad is asked for silence.
    EXPECT_EQ(TickVibration(), (Pair{"0.000,0.000"}));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(Vibration, PausedVibrationTakesAndPlaysOnlyForcedEvents) {
    const RValue waiting = Event(0.5, 0.5, 5);
    Call(player, "__vibration_add_event", {waiting});
    Set(h, player, "__vibration_paused", RValue(true));
    Call(player, "__vibration_add_event", {Event(0.2, 0.2, 5)});
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning! New vibration event ignored, player 0 vibration is paused"});
    Call(player, "__vibration_add_event", {Event(0.2, 0.4, 5, true)});
    EXPECT_EQ(Length(Events()), 2);
    EXPECT_EQ(TickVibration(), (Pair{"0.100,0.200"}));
    EXPECT_EQ(Text(h.Member(waiting, "frames")), "5");
    Set(h, player, "__vibration_paused", RValue(false));
    EXPECT_EQ(TickVibration(), (Pair{"0.350,0.450"}));
    EXPECT_EQ(Text(h.Member(waiting, "frames")), "4");
}

TEST_F(Vibration, EventsWaitWithoutAGamepadAndTheirQueueIsBounded) {
    const RValue keyboardPlayer = Player(1);
    Call(keyboardPlayer, "__source_add", {h.Field("__source_keyboard")});
    Set(h, keyboardPlayer, "__connected", RValue(true));
    const RValue first = Event(1, 1, 2);
    Call(keyboardPlayer, "__vibration_add_event", {first});
    s_vibrations.clear();
    Call(keyboardPlayer, "__tick_vibration");
    EXPECT_TRUE(s_vibrations.empty());
    EXPECT_EQ(Text(h.Member(first, "frames")), "2");

    // The modes that share gamepads hold the events too.
    for (int mode : {3, 4}) {
        Set(h, h.State(), "__source_mode", RValue(mode));
        Call(player, "__vibration_add_event", {Event(1, 1, 2)});
        EXPECT_TRUE(TickVibration().empty());
    }
    Set(h, h.State(), "__source_mode", undefined());
    h.TakeDebugLines();

    // A game vibrating every frame on the keyboard keeps only the newest events.
    for (int i = 1; i < 300; ++i) Call(keyboardPlayer, "__vibration_add_event", {Event(1, 1, i)});
    const RValue events = h.Member(keyboardPlayer, "__vibration_event_array");
    EXPECT_EQ(Length(events), 256);
    EXPECT_EQ(Text(h.Member(At(events, 0), "frames")), "44");
    EXPECT_EQ(Lines(),
              std::vector<std::string>{"Warning! Player 1 has 256 vibration events waiting, dropping the oldest"});
}

TEST_F(PadTest, ColourReachesTheGamepadsNowAndLater) {
    const RValue player = Player(2);
    Call(player, "__color_set", {RValue(255)});
    EXPECT_TRUE(s_colors.empty());
    EXPECT_EQ(Text(h.Member(player, "__color")), "255");
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    Call(player, "__source_add", {GamepadSource(0)});
    EXPECT_EQ(s_colors, std::vector<std::string>{"255"});
    Call(player, "__color_set", {undefined()});
    EXPECT_EQ(s_colors, (std::vector<std::string>{"255", "undefined"}));
    // Adding another source applies the colour again; a gamepad source whose slot holds no
    // gamepad is passed over.
    Call(player, "__source_add", {GamepadSource(6)});
    Call(player, "__color_set", {RValue(16)});
    EXPECT_EQ(s_colors, (std::vector<std::string>{"255", "undefined", "undefined", "16"}));
}

TEST_F(PlayerTest, CursorFollowsTheMouseOnceThePointerMoves) {
    const RValue player = Player(0);
    const RValue cursor = h.Member(player, "__cursor");
    const RValue state = h.State();
    const auto pointer = [&](const char* field, double a, double b, double c) {
        Set(h, state, field, zsc::NewArray({RValue(a), RValue(b), RValue(c)}));
    };
    const auto position = [&] { return Text(h.Member(cursor, "__x")) + "," + Text(h.Member(cursor, "__y")); };
    pointer("__pointer_x", 10, 20, 30);
    pointer("__pointer_y", 11, 21, 31);

    Call(cursor, "__tick");
    EXPECT_EQ(position(), "0,0");
    // Moving without the mouse source does nothing.
    Set(h, state, "__pointer_moved", RValue(true));
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "0,0");
    // With it (and the mouse enabled) the cursor takes the pointer's position in its own space.
    Call(player, "__source_add", {h.Field("__source_keyboard")});
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "10,11");
    EXPECT_EQ(Text(h.Member(cursor, "__using_mouse")), "1");
    // It keeps following once the pointer rests; inversion does not apply to the position.
    Set(h, state, "__pointer_moved", RValue(false));
    Set(h, player, "__cursor_inverted", RValue(true));
    Set(h, cursor, "__coord_space", RValue(int64_t{1}));
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "20,21");
    EXPECT_EQ(Text(h.Member(cursor, "__prev_x")) + "," + Text(h.Member(cursor, "__prev_y")), "10,11");
    // Captured: the pointer's movement is added, the vertical part turned over when inverted.
    Set(h, state, "__mouse_capture", RValue(true));
    pointer("__pointer_dx", 0, 3, 0);
    pointer("__pointer_dy", 0, 4, 0);
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "23,17");
    Set(h, player, "__cursor_inverted", RValue(false));
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "26,21");
    // The mouse switched off leaves the cursor where it is.
    Set(h, player, "__mouse_enabled", RValue(false));
    Call(cursor, "__tick");
    EXPECT_EQ(position(), "26,21");
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
