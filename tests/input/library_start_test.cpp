// The library's start-up in the runner: the lines it writes, the state it leaves, the controller
// object the guard keeps alive, and the clock that the controller's tick advances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game_assets.h"
#include "input/input_harness.h"

namespace {

using inputtest::InputHarness;

const std::vector<std::string> kStartLines = {
    "Rozoz: Welcome to Rozoz by the Zanther developers! This is version 6.0.1 Beta, 2023-05-11",
    "Rozoz: On runtime 2023.4.0.113, using is_instanceof()",
    "Rozoz: Using new string functions",
    "Rozoz: Steamworks extension unavailable",
};

// The lines of the library among the output.
std::vector<std::string> LibraryLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind("Rozoz", 0) == 0) out.push_back(line);
    return out;
}

TEST(InputStart, WritesItsLinesOnceAndInitialisesOnce) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    EXPECT_EQ(LibraryLines(h.TakeDebugLines()), kStartLines);
    // Later calls return undefined and write nothing.
    EXPECT_EQ(h.CallScript("__input_initialize").Kind(), KIND_UNDEFINED);
    const RValue a = h.State(), b = h.CallScript("__input_global");
    EXPECT_EQ(a.AsObject(), b.AsObject());
    EXPECT_TRUE(LibraryLines(h.TakeDebugLines()).empty());
}

TEST(InputStart, GuardCreatesTheControllerAndTheTickDrivesTheClock) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.TakeDebugLines();
    EXPECT_EQ(h.InstanceCount(asset::input_controller_object), 0);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 0);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_previous_time")), -1);
    h.Step();  // the guard creates the controller after this frame's Begin Step: no tick yet
    EXPECT_EQ(h.InstanceCount(asset::input_controller_object), 1);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 0);
    h.Step(3);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 3);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_previous_time")), 2);
    EXPECT_EQ(h.Field("__current_time"), RValue(static_cast<double>(4 * InputHarness::kFrameMicros / 1000)));
    EXPECT_EQ(h.Field("__previous_current_time"), RValue(static_cast<double>(3 * InputHarness::kFrameMicros / 1000)));
    EXPECT_TRUE(LibraryLines(h.TakeDebugLines()).empty());  // created silently
}

}  // namespace
