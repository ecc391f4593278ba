// Virtual joysticks through the pad devices and the two legacy joystick slots: a device that goes
// leaves no handle of ours behind, and a slot whose joystick went is empty again.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/gamepad.h"
#include "platform/input.h"

namespace {

class VirtualJoysticks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PadDevices_Init()); }
    void TearDown() override { PadDevices_Quit(); }

    static VirtualPadDesc Stick() {
        VirtualPadDesc d;
        d.controller = false;
        d.buttons = 4;
        d.axes = 2;
        d.name = "Virtual Stick";
        return d;
    }
};

// SDL keeps a joystick open (listed under its id) until every handle on it is closed.
TEST_F(VirtualJoysticks, ADetachedDeviceLeavesNoOpenJoystick) {
    const int32_t id = PadDevices_AttachVirtual(Stick());
    ASSERT_GE(id, 0);
    EXPECT_NE(SDL_JoystickFromInstanceID(id), nullptr);
    ASSERT_TRUE(PadDevices_DetachVirtual(id));
    EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr);
    EXPECT_FALSE(PadDevices_DetachVirtual(id));
}

TEST_F(VirtualJoysticks, ALegacySlotIsEmptyOnceItsJoystickGoes) {
    const int32_t id = PadDevices_AttachVirtual(Stick());
    ASSERT_GE(id, 0);
    PlatformJoystickState state{};
    EXPECT_TRUE(PlatformJoystick_Present(0));
    EXPECT_TRUE(PlatformJoystick_Read(0, &state));
    EXPECT_EQ(state.x, 32768u);
    EXPECT_FALSE(PlatformJoystick_Present(1));
    ASSERT_TRUE(PadDevices_DetachVirtual(id));
    EXPECT_FALSE(PlatformJoystick_Present(0));
    EXPECT_FALSE(PlatformJoystick_Read(0, &state));
    EXPECT_EQ(SDL_JoystickFromInstanceID(id), nullptr);

    // A joystick that comes afterwards takes the slot: its own axes and buttons are read there.
    const int32_t next = PadDevices_AttachVirtual(Stick());
    ASSERT_GE(next, 0);
    ASSERT_TRUE(PadDevices_SetVirtualAxis(next, 0, 100));
    ASSERT_TRUE(PadDevices_SetVirtualAxis(next, 1, -32768));
    ASSERT_TRUE(PadDevices_SetVirtualButton(next, 2, true));
    EXPECT_TRUE(PlatformJoystick_Present(0));
    ASSERT_TRUE(PlatformJoystick_Read(0, &state));
    EXPECT_EQ(state.x, 32868u);
    EXPECT_EQ(state.y, 0u);
    EXPECT_EQ(state.buttons, 4u);
    ASSERT_TRUE(PadDevices_DetachVirtual(next));
    EXPECT_FALSE(PlatformJoystick_Present(0));
    EXPECT_EQ(SDL_JoystickFromInstanceID(next), nullptr);
}

}  // namespace
