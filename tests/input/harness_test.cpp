// The harness itself: what it pushes through SDL reaches the runner's built-ins in the next
// frame, and its clock is the runner's.
#include <gtest/gtest.h>

#include "input/input_harness.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;

TEST(InputHarness, DevicesAndClockReachTheRunner) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const auto builtin = [&](const char* name, std::initializer_list<RValue> args = {}) {
        return static_cast<double>(h.CallBuiltin(name, args));
    };
    const auto now = [&] { return static_cast<double>(h.Global("current_time")); };
    const double start = now();
    h.Step(3);
    EXPECT_EQ(now(), start + 3 * InputHarness::kFrameMicros / 1000);
    h.AddTime(1000000);
    EXPECT_EQ(now(), start + (3 * InputHarness::kFrameMicros + 1000000) / 1000);

    h.MouseMove(40, 30);
    h.MouseButton(2, true, 40, 30);
    h.Step();
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("mouse_check_button_pressed", {RValue(2)})));
    h.MouseButton(2, false, 40, 30);
    h.Step();
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("mouse_check_button_released", {RValue(2)})));

    h.Focus(false);
    h.Step();
    EXPECT_FALSE(static_cast<bool>(h.CallBuiltin("window_has_focus")));
    h.Focus(true);
    h.Step();
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("window_has_focus")));

    // Pads are read while the window has the focus.
    const int32_t pad = h.AttachPad();
    ASSERT_GE(pad, 0);
    h.Step();
    EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(0)})));
    h.PadButton(pad, 12, true);  // the south face button
    h.Step();
    EXPECT_EQ(builtin("gamepad_button_check_pressed", {RValue(0), RValue(32769)}), 1);
    h.DetachPad(pad);
    h.Step();
    EXPECT_FALSE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(0)})));

}

}  // namespace
