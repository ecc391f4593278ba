// The pad devices and the input layer's direct reads, on SDL's virtual joysticks: the kinds and
// identities devices are listed with, a standard controller's buttons, sticks and triggers as
// read back, a plain joystick's raw buttons, axes and hats, rumble and lights, the count of
// devices that came and went, the start-up counting, and the legacy joystick slots and keys.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/keymap.h"
#include "platform/window.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace pad_devices_test {

class PadDevices : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(PadDevices_Init()); }
    void TearDown() override {
        for (int32_t id : m_attached) PadDevices_DetachVirtual(id);
        PadDevices_Quit();
    }

    int32_t Attach(const VirtualPadDesc& desc) {
        const int32_t id = PadDevices_AttachVirtual(desc);
        if (id >= 0) m_attached.push_back(id);
        return id;
    }
    static VirtualPadDesc Controller(PadKind kind = PadKind::Gamepad) {
        VirtualPadDesc d;
        d.controller = true;
        d.kind = kind;
        d.vendor = 0x1234;
        d.product = 0x5678;
        d.name = "Test Pad";
        return d;
    }
    static VirtualPadDesc Stick(int buttons, int axes, int hats) {
        VirtualPadDesc d;
        d.controller = false;
        d.buttons = buttons;
        d.axes = axes;
        d.hats = hats;
        d.vendor = 0x0E0F;
        d.product = 0x0102;
        d.name = "Test Stick";
        return d;
    }
    static const PadDeviceInfo* Find(const std::vector<PadDeviceInfo>& list, int32_t id) {
        for (const PadDeviceInfo& info : list)
            if (info.id == id) return &info;
        return nullptr;
    }
    static PadControllerState Read(PadDevice& device) {
        PadDevices_Update();
        PadControllerState state;
        EXPECT_TRUE(device.ReadController(&state));
        return state;
    }

    void CheckControllerReadings(PadKind kind);

    std::vector<int32_t> m_attached;
};

// Every kind a standard controller can report is listed as that kind, with its identity, and
// reads as a standard controller; a plain joystick is of no known kind and no controller.
TEST_F(PadDevices, DevicesAreListedWithTheirKindAndIdentity) {
    ASSERT_TRUE(PadDevices_ControllersAvailable());
    const PadKind kinds[] = {PadKind::Gamepad,  PadKind::Wheel,   PadKind::ArcadeStick,
                             PadKind::FlightStick, PadKind::DancePad, PadKind::Guitar,
                             PadKind::DrumKit,  PadKind::ArcadePad, PadKind::Throttle};
    for (PadKind kind : kinds) {
        VirtualPadDesc desc = Controller(kind);
        desc.product = static_cast<uint16_t>(0x5600 + static_cast<int>(kind));
        desc.name = "Pad of kind " + std::to_string(static_cast<int>(kind));
        const int32_t id = Attach(desc);
        ASSERT_GE(id, 0) << static_cast<int>(kind);
        const std::vector<PadDeviceInfo> list = PadDevices_List();
        const PadDeviceInfo* info = Find(list, id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, kind);
        EXPECT_TRUE(info->controller) << static_cast<int>(kind);
        EXPECT_EQ(info->vendor, 0x1234);
        EXPECT_EQ(info->product, desc.product);
        EXPECT_FALSE(info->name.empty());
        std::unique_ptr<PadDevice> device = PadDevice_Open(id, true);
        ASSERT_NE(device, nullptr) << static_cast<int>(kind);
        EXPECT_EQ(device->Id(), id);
        ASSERT_TRUE(PadDevices_SetVirtualButton(id, 12, true));
        EXPECT_EQ(Read(*device).buttons, 1u << 12) << static_cast<int>(kind) << ": A reads as A";
    }
    // A standard controller of no kind the joystick reports is a gamepad by its layout.
    VirtualPadDesc unknown = Controller(PadKind::Unknown);
    unknown.product = 0x5700;
    const int32_t plain = Attach(unknown);
    ASSERT_GE(plain, 0);
    {
        const std::vector<PadDeviceInfo> all = PadDevices_List();
        ASSERT_NE(Find(all, plain), nullptr);
        EXPECT_TRUE(Find(all, plain)->controller);
        EXPECT_EQ(Find(all, plain)->kind, PadKind::Gamepad);
    }
    const int32_t stick = Attach(Stick(3, 2, 1));
    ASSERT_GE(stick, 0);
    const std::vector<PadDeviceInfo> list = PadDevices_List();
    const PadDeviceInfo* info = Find(list, stick);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->kind, PadKind::Unknown);
    EXPECT_FALSE(info->controller);
    EXPECT_EQ(info->name, "Test Stick");
    EXPECT_EQ(info->vendor, 0x0E0F);
    EXPECT_EQ(info->product, 0x0102);
    EXPECT_EQ(PadDevice_Open(stick, true), nullptr) << "no layout known for it";
    EXPECT_NE(PadDevice_Open(stick, false), nullptr);
    EXPECT_EQ(PadDevice_Open(-12345, false), nullptr);
}

// Each bit of the layout reaches the reading as that bit alone; 10 and 11 have no button.
void PadDevices::CheckControllerReadings(PadKind kind) {
    SCOPED_TRACE(static_cast<int>(kind));
    const int32_t id = Attach(Controller(kind));
    ASSERT_GE(id, 0);
    std::unique_ptr<PadDevice> device = PadDevice_Open(id, true);
    ASSERT_NE(device, nullptr);
    const PadControllerState idle = Read(*device);
    EXPECT_EQ(idle.buttons, 0u);
    for (int bit = -1; bit <= 16; ++bit) {
        const bool exists = bit >= 0 && bit < 16 && bit != 10 && bit != 11;
        EXPECT_EQ(PadDevices_SetVirtualButton(id, bit, true), exists) << bit;
        EXPECT_EQ(Read(*device).buttons, exists ? 1u << bit : 0u) << bit;
        EXPECT_EQ(PadDevices_SetVirtualButton(id, bit, false), exists) << bit;
        EXPECT_EQ(Read(*device).buttons, 0u) << bit;
    }
    // Two at once.
    PadDevices_SetVirtualButton(id, 0, true);
    PadDevices_SetVirtualButton(id, 15, true);
    EXPECT_EQ(Read(*device).buttons, 0x8001u);
    PadDevices_SetVirtualButton(id, 0, false);
    PadDevices_SetVirtualButton(id, 15, false);

    // Sticks: y up positive on both sides of the layout.
    const struct {
        int16_t lx, ly, rx, ry;
        int16_t readLY = ly, readRY = ry;
    } sticks[] = {{1000, 2000, -3000, -4000},
                  {-32768, 32767, 32767, -32767},
                  {0, -12345, 12, 0},
                  // Full down on the y axes reads one short: turned over, -32768 has no opposite.
                  {5, -32768, -5, -32768, -32767, -32767}};
    for (const auto& s : sticks) {
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 0, s.lx));
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 1, s.ly));
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 2, s.rx));
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 3, s.ry));
        const PadControllerState state = Read(*device);
        EXPECT_EQ(state.thumbLX, s.lx);
        EXPECT_EQ(state.thumbLY, s.readLY);
        EXPECT_EQ(state.thumbRX, s.rx);
        EXPECT_EQ(state.thumbRY, s.readRY);
    }
    // Triggers read 0..255 over the axis's whole range, half-way at its centre.
    const struct {
        int16_t left, right;
        uint8_t leftRead, rightRead;
    } triggers[] = {{-32768, 32767, 0, 255}, {0, -32768, 127, 0}, {32767, 16384, 255, 191}};
    for (const auto& t : triggers) {
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 4, t.left));
        ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 5, t.right));
        const PadControllerState state = Read(*device);
        EXPECT_EQ(state.leftTrigger, t.leftRead) << t.left;
        EXPECT_EQ(state.rightTrigger, t.rightRead) << t.right;
    }
    std::vector<uint8_t> buttons;
    std::vector<int16_t> axes;
    std::vector<uint8_t> hats;
    EXPECT_FALSE(device->ReadRaw(&buttons, &axes, &hats)) << "a controller reads as one";

    EXPECT_FALSE(PadDevices_SetVirtualButton(99999, 0, true));
    EXPECT_FALSE(PadDevices_SetVirtualAxis(99999, 0, 1));
    EXPECT_FALSE(PadDevices_SetVirtualHat(99999, 0, 1));
    // Gone, the device answers no more.
    ASSERT_TRUE(PadDevices_DetachVirtual(id));
    m_attached.clear();
    PadDevices_Update();
    PadControllerState state;
    EXPECT_FALSE(device->ReadController(&state));
}

// The standard layout for a gamepad, which SDL lays out itself, and for another kind, which
// takes it through a mapping of its own.
TEST_F(PadDevices, AControllersButtonsSticksAndTriggersReadBack) {
    CheckControllerReadings(PadKind::Gamepad);
    CheckControllerReadings(PadKind::Wheel);
}

TEST_F(PadDevices, AJoysticksRawButtonsAxesAndHatsReadBack) {
    const int32_t id = Attach(Stick(5, 3, 2));
    ASSERT_GE(id, 0);
    std::unique_ptr<PadDevice> device = PadDevice_Open(id, false);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Id(), id);
    PadControllerState state;
    EXPECT_FALSE(device->ReadController(&state)) << "a plain joystick reads raw";

    ASSERT_TRUE(PadDevices_SetVirtualButton(id, 0, true));
    ASSERT_TRUE(PadDevices_SetVirtualButton(id, 3, true));
    ASSERT_TRUE(PadDevices_SetVirtualButton(id, 4, true));
    EXPECT_FALSE(PadDevices_SetVirtualButton(id, 5, true));
    ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 0, -32768));
    ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 1, 1234));  // plain joysticks keep their sign
    ASSERT_TRUE(PadDevices_SetVirtualAxis(id, 2, 32767));
    ASSERT_TRUE(PadDevices_SetVirtualHat(id, 0, PAD_HAT_UP | PAD_HAT_RIGHT));
    ASSERT_TRUE(PadDevices_SetVirtualHat(id, 1, 0x10 | PAD_HAT_LEFT));  // bits past the four go
    PadDevices_Update();
    std::vector<uint8_t> buttons = {9, 9, 9, 9, 9, 9, 9, 9};
    std::vector<int16_t> axes;
    std::vector<uint8_t> hats;
    ASSERT_TRUE(device->ReadRaw(&buttons, &axes, &hats));
    EXPECT_EQ(buttons, (std::vector<uint8_t>{1, 0, 0, 1, 1}));
    EXPECT_EQ(axes, (std::vector<int16_t>{-32768, 1234, 32767}));
    EXPECT_EQ(hats, (std::vector<uint8_t>{PAD_HAT_UP | PAD_HAT_RIGHT, PAD_HAT_LEFT}));

    ASSERT_TRUE(PadDevices_DetachVirtual(id));
    m_attached.clear();
    PadDevices_Update();
    EXPECT_FALSE(device->ReadRaw(&buttons, &axes, &hats));

    // A joystick with no buttons, axes or hats reads back none of them.
    const int32_t bare = Attach(Stick(0, 0, 0));
    ASSERT_GE(bare, 0);
    std::unique_ptr<PadDevice> bareDevice = PadDevice_Open(bare, false);
    ASSERT_NE(bareDevice, nullptr);
    PadDevices_Update();
    buttons = {9};
    axes = {9};
    hats = {9};
    ASSERT_TRUE(bareDevice->ReadRaw(&buttons, &axes, &hats));
    EXPECT_TRUE(buttons.empty());
    EXPECT_TRUE(axes.empty());
    EXPECT_TRUE(hats.empty());
}

TEST_F(PadDevices, RumbleAndLightsReachTheDevice) {
    for (const bool controller : {true, false}) {
        const int32_t id = Attach(controller ? Controller() : Stick(2, 2, 0));
        ASSERT_GE(id, 0);
        std::unique_ptr<PadDevice> device = PadDevice_Open(id, controller);
        ASSERT_NE(device, nullptr);
        uint16_t low = 1, high = 1;
        ASSERT_TRUE(PadDevices_VirtualRumble(id, &low, &high));
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
        uint8_t r = 0, g = 0, b = 0;
        EXPECT_FALSE(PadDevices_VirtualLight(id, &r, &g, &b)) << "no light set yet";
        device->Rumble(1000, 60000);
        ASSERT_TRUE(PadDevices_VirtualRumble(id, &low, &high));
        EXPECT_EQ(low, 1000) << controller;
        EXPECT_EQ(high, 60000) << controller;
        EXPECT_TRUE(device->SetLight(10, 20, 30)) << controller;
        ASSERT_TRUE(PadDevices_VirtualLight(id, &r, &g, &b));
        EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({10, 20, 30})) << controller;
    }
    uint16_t low = 7, high = 7;
    uint8_t r = 7, g = 7, b = 7;
    EXPECT_FALSE(PadDevices_VirtualRumble(99999, &low, &high));
    EXPECT_FALSE(PadDevices_VirtualLight(99999, &r, &g, &b));
    EXPECT_EQ(low, 7);
    EXPECT_EQ(r, 7);
}

// Each device that comes or goes moves the count on: once for each of the system's events about
// it (a removal is posted by the joystick and the controller support both) and once for the
// attach or detach that made it; nothing else moves it.
TEST_F(PadDevices, TheChangeCountFollowsDevicesComingAndGoing) {
    const uint32_t start = PadDevices_ChangeCount();
    PadDevices_Update();
    EXPECT_EQ(PadDevices_ChangeCount(), start);
    const int32_t id = Attach(Stick(1, 1, 0));
    ASSERT_GE(id, 0);
    EXPECT_EQ(PadDevices_ChangeCount(), start + 2);
    PadDevices_Update();
    SDL_PumpEvents();
    EXPECT_EQ(PadDevices_ChangeCount(), start + 2);
    ASSERT_TRUE(PadDevices_DetachVirtual(id));
    m_attached.clear();
    EXPECT_EQ(PadDevices_ChangeCount(), start + 5);
    EXPECT_FALSE(PadDevices_DetachVirtual(id));
    EXPECT_EQ(PadDevices_ChangeCount(), start + 5);
}

// Starts are counted: the devices stay until the last user quits; after that nothing attaches
// or lists, and a start without the controller support lists none as a controller.
TEST(PadDeviceUsers, TheLastQuitEndsTheDevices) {
    ASSERT_TRUE(PadDevices_Init());
    ASSERT_TRUE(PadDevices_Init());
    PadDevices_Quit();
    EXPECT_TRUE(PadDevices_ControllersAvailable());
    VirtualPadDesc desc;
    desc.name = "Counted";
    desc.vendor = 1;
    desc.product = 2;
    const int32_t id = PadDevices_AttachVirtual(desc);
    ASSERT_GE(id, 0);
    EXPECT_NE(PadDevices_List().size(), 0u);
    PadDevices_Quit();
    EXPECT_FALSE(PadDevices_ControllersAvailable());
    EXPECT_TRUE(PadDevices_List().empty());
    EXPECT_EQ(PadDevices_AttachVirtual(desc), -1);
    EXPECT_FALSE(PadDevices_DetachVirtual(id)) << "the quit detached it";
    PadDevices_Update();  // harmless without a user
    PadDevices_Quit();    // one too many: harmless

    PadDevices_DisableControllersForTest(true);
    ASSERT_TRUE(PadDevices_Init());
    EXPECT_FALSE(PadDevices_ControllersAvailable());
    const int32_t plain = PadDevices_AttachVirtual(desc);
    ASSERT_GE(plain, 0);
    const std::vector<PadDeviceInfo> list = PadDevices_List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].controller);
    EXPECT_EQ(PadDevice_Open(plain, true), nullptr);
    std::unique_ptr<PadDevice> raw = PadDevice_Open(plain, false);
    ASSERT_NE(raw, nullptr);
    ASSERT_TRUE(PadDevices_SetVirtualButton(plain, 12, true));  // A, the device's first button
    PadDevices_Update();
    std::vector<uint8_t> buttons;
    std::vector<int16_t> axes;
    std::vector<uint8_t> hats;
    ASSERT_TRUE(raw->ReadRaw(&buttons, &axes, &hats));
    ASSERT_GT(buttons.size(), 1u);
    EXPECT_EQ(buttons[0], 1) << "read without the controller support's update";
    EXPECT_EQ(buttons[1], 0);
    raw.reset();
    PadDevices_Quit();
    PadDevices_DisableControllersForTest(false);
}

// In a process of its own (the legacy slots keep the joystick support up once they started it):
// the last quit stops the joystick and controller support it started, legacy slots read while it
// ran or not.
void ReportSubsystemsAndExit() {
    const bool started = PadDevices_Init();
    const bool up = SDL_WasInit(SDL_INIT_JOYSTICK) != 0 && SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0;
    PlatformJoystickState state{};
    PlatformJoystick_Present(0);
    PlatformJoystick_Read(1, &state);
    PadDevices_Quit();
    std::fprintf(stderr, "started %d up %d joysticks %d controllers %d\n", started, up,
                 SDL_WasInit(SDL_INIT_JOYSTICK) != 0, SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0);
    // A slot read with the support stopped starts it, for good: the pad devices' quit keeps it.
    const bool present = PlatformJoystick_Present(0);
    const bool slotsStarted = SDL_WasInit(SDL_INIT_JOYSTICK) != 0;
    PadDevices_Init();
    PadDevices_Quit();
    std::fprintf(stderr, "slot %d started %d kept %d\n", present, slotsStarted, SDL_WasInit(SDL_INIT_JOYSTICK) != 0);
    std::exit(0);
}

TEST(PadDeviceUsersDeathTest, TheLastQuitStopsTheSupportItStarted) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportSubsystemsAndExit(), ::testing::ExitedWithCode(0),
                "^started 1 up 1 joysticks 0 controllers 0\nslot 0 started 1 kept 1\n$");
}

// ---- the input layer's direct reads ---------------------------------------------------------------

// The legacy slots read the first two joysticks: axes moved to 0..65535, buttons as bits; one
// axis only leaves the other at the centre; a reader of the test's own takes the place of the
// system's joysticks. In a process of its own: the slots keep the joystick support (and its
// threads) running once used.
void ReportLegacySlotsAndExit() {
    PadDevices_Init();
    VirtualPadDesc stick;
    stick.controller = false;
    stick.buttons = 3;
    stick.axes = 2;
    stick.name = "Legacy";
    const int32_t id = PadDevices_AttachVirtual(stick);
    PadDevices_SetVirtualAxis(id, 0, -32768);
    PadDevices_SetVirtualAxis(id, 1, 32767);
    PadDevices_SetVirtualButton(id, 0, true);
    PadDevices_SetVirtualButton(id, 2, true);
    PlatformJoystickState state{1, 1, 1};
    const bool read0 = PlatformJoystick_Read(0, &state);
    std::fprintf(stderr, "slot 0: %d %u %u %u\n", read0, state.x, state.y, state.buttons);
    std::fprintf(stderr, "slots -1 and 2: %d %d %d\n", PlatformJoystick_Present(-1), PlatformJoystick_Present(2),
                 PlatformJoystick_Read(2, &state));
    stick.buttons = 0;
    stick.axes = 1;
    const int32_t second = PadDevices_AttachVirtual(stick);
    PadDevices_SetVirtualAxis(second, 0, 100);
    const bool present1 = PlatformJoystick_Present(1);
    const bool read1 = PlatformJoystick_Read(1, &state);
    std::fprintf(stderr, "slot 1: %d %d %u %u %u\n", present1, read1, state.x, state.y, state.buttons);
    PadDevices_AttachVirtual(stick);  // a third joystick has no slot
    std::fprintf(stderr, "slot 2 of three: %d %d\n", PlatformJoystick_Present(2), PlatformJoystick_Present(-1));
    PlatformJoystick_SetReader([](int32_t slot, PlatformJoystickState* s) {
        if (slot != 1) return false;
        *s = {5, 6, 7};
        return true;
    });
    const bool own0 = PlatformJoystick_Present(0);
    const bool own1 = PlatformJoystick_Present(1);
    const bool ownRead = PlatformJoystick_Read(1, &state);
    std::fprintf(stderr, "own reader: %d %d %d %u %u %u\n", own0, own1, ownRead, state.x, state.y, state.buttons);
    PlatformJoystick_SetReader(nullptr);
    std::fprintf(stderr, "system again: %d\n", PlatformJoystick_Present(0));
    std::exit(0);
}

TEST(PadDeviceUsersDeathTest, LegacySlotsReadAxesAndButtons) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportLegacySlotsAndExit(), ::testing::ExitedWithCode(0),
                "^slot 0: 1 0 65535 5\n"
                "slots -1 and 2: 0 0 0\n"
                "slot 1: 1 1 32868 32768 0\n"
                "slot 2 of three: 0 0\n"
                "own reader: 0 1 1 5 6 7\n"
                "system again: 1\n$");
}

// Without a video system the keyboard and cursor reads say so (in a process of its own: the
// clipboard keeps the video system running once a test used it); with one, a pushed key reaches
// the window and Num Lock is what the system holds.
// The reads of the child process below, on standard error.
void ReportReadsAndExit() {
    int32_t x = 5, y = 5;
    const bool cursor = Platform_CursorScreen(&x, &y);
    std::fprintf(stderr, "video %d cursor %d at %d,%d push %d held %d num lock %d\n", SDL_WasInit(SDL_INIT_VIDEO) != 0,
                 cursor, x, y, Platform_PushKeyEvent('A', true), Platform_KeyHeld('A'), Platform_NumLockOn());
    std::exit(0);
}

TEST(InputReadsDeathTest, KeysAndCursorNeedTheVideoSystem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportReadsAndExit(), ::testing::ExitedWithCode(0),
                "^video 0 cursor 0 at 0,0 push 0 held 0 num lock 0\n$");
}

TEST(InputReads, KeysAndTheCursorWithAVideoSystem) {
    int32_t x = 5, y = 5;
    WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    desc.title = "input reads";
    std::string error;
    std::unique_ptr<PlatformWindow> window = Window_CreatePlatform(desc, &error);
    ASSERT_NE(window, nullptr) << error;
    WindowEvent e;
    while (window->PollEvent(&e)) {
    }
    EXPECT_TRUE(Platform_CursorScreen(&x, &y));
    EXPECT_FALSE(Platform_PushKeyEvent(0, true)) << "no key has code 0";
    const Uint16 saved = static_cast<Uint16>(SDL_GetModState());
    SDL_SetModState(KMOD_NUM);
    EXPECT_TRUE(Platform_NumLockOn());
    for (const bool down : {true, false}) {
        ASSERT_TRUE(Platform_PushKeyEvent('B', down));
        std::vector<WindowEvent> events;
        while (window->PollEvent(&e)) events.push_back(e);
        ASSERT_FALSE(events.empty()) << down;
        EXPECT_EQ(events[0].type, down ? WindowEventType::KeyDown : WindowEventType::KeyUp);
        EXPECT_EQ(events[0].key, 'B');
    }
    SDL_SetModState(KMOD_NONE);
    EXPECT_FALSE(Platform_NumLockOn());
    EXPECT_FALSE(Platform_KeyHeld('B')) << "a pushed event leaves the keyboard's state alone";
    EXPECT_FALSE(Platform_KeyHeld(0));
    SDL_SetModState(static_cast<SDL_Keymod>(saved));
    window.reset();
    EXPECT_FALSE(Platform_NumLockOn());
}

}  // namespace pad_devices_test
