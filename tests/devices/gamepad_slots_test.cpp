// Standard and raw pad slots over SDL's virtual joysticks, read through the registered gamepad
// built-ins.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/ds_map.h"
#include "data/temp_folders.h"
#include "devices/builtins_gamepad.h"
#include "devices/controller_db.h"
#include "devices/gamepad.h"
#include "platform/gamepad.h"
#include "platform/window.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/posted_events.h"
#include "support/script_errors.h"
#include "support/values.h"

using testsupport::CallBuiltin;
using testsupport::Str;

namespace {

// A main window whose focus the test gives and takes.
class FocusWindow final : public PlatformWindow {
public:
    // Starts true, so pads are read from the first update; a test sets it false to hold back input
    // and rumble.
    bool focus = true;
    bool PollEvent(WindowEvent*) override { return false; }
    void GetClientSize(int32_t* w, int32_t* h) const override { *w = *h = 1; }
    void SetClientSize(int32_t, int32_t) override {}
    void SetTitle(const char*) override {}
    bool SetFullscreen(bool) override { return false; }
    bool IsFullscreen() const override { return false; }
    bool HasFocus() const override { return focus; }
    int32_t CaptureCount() const override { return 0; }
    void SetCursor(WindowCursor) override {}
    WindowCursor Cursor() const override { return WindowCursor::Arrow; }
    void SetSizeLimits(int32_t, int32_t, int32_t, int32_t) override {}
    int32_t FrameHeight() const override { return 0; }
    float RefreshRate() const override { return 0; }
    void BringToFront() override {}
    void Centre() override {}
    void Minimise() override {}
    void Restore() override {}
    void* NativeHandle() const override { return nullptr; }
};

// A posted event reduced to the two keys the tests compare; the index is a double, as script
// numbers are.
struct PadEvent {
    std::string type;
    double index;
};
// Reads a posted event into g_events and destroys its map.
void RecordEvent(int32_t subtype, int32_t index);
// The events the pads posted, taken off the asynchronous request list.
testsupport::PostedEvents<PadEvent> g_events{RecordEvent};

void RecordEvent(int32_t subtype, int32_t index) {
    // Checked here for each event, so the tests need not look at the subtype themselves.
    EXPECT_EQ(subtype, 75);
    CDS_Map* map = DsMap_Get(index);
    DsMapEntry* type = map ? map->Find(Str("event_type")) : nullptr;
    DsMapEntry* pad = map ? map->Find(Str("pad_index")) : nullptr;
    // An absent key becomes an empty type or -99, which matches no slot, so a malformed event
    // fails the test's comparison instead of crashing here.
    g_events.push_back({type ? type->value.AsCStringOrEmpty() : "", pad ? static_cast<double>(pad->value) : -99.0});
    DsMap_Destroy(index);
}

// Tests call Start() themselves instead of having it run in SetUp(), because several must first
// change what it reads: the runner settings, the controller switch, an environment variable or
// mapping files. After that the pattern is attach or change a virtual device, call
// Gamepad_Update(), then read the result through the built-ins. The state behind this is global,
// so TearDown() has to put all of it back.
class PadSlots : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        g_events.clear();
        // The built-in table is global; emptying it lets Start() register into a table without
        // entries from an earlier test.
        Function_Clear();
        // The pads read while this window has the focus, as the runner's main window gives it.
        GamepadRunnerSettings& pads = Gamepad_RunnerSettings();
        // The global settings now point into this fixture, so TearDown() must replace them before
        // the fixture is destroyed.
        pads.window = &window;
        pads.windowNamed = true;
    }
    void TearDown() override {
        // Calls the platform function directly: Detach() erases from this same vector and would
        // invalidate the loop's iterator.
        for (int32_t id : attached) PadDevices_DetachVirtual(id);
        Gamepad_Shutdown();
        XInput_Unload();
        // Undoes the switch thrown by WithoutControllerSupport; left on, it would take controller
        // support from the tests that follow.
        PadDevices_DisableControllersForTest(false);
        // Fresh defaults drop the pointer to the window member and undo flags such as gamepadFlag
        // and noDirectInput.
        Gamepad_RunnerSettings() = GamepadRunnerSettings();
        // Comes after the detaching and the shutdown, so events posted by those are discarded too.
        g_events.clear();
        Mapping_ClearList();
        Function_Clear();
        // Restored last, so whatever the steps above print still goes to the capture console.
        g_DebugConsole = saved;
    }
    // The registrar (mappings, controller support), then the window's part: the table.
    void Start() {
        Gamepad_RegisterBuiltins();
        DInput_CreatePadPool();
        DInput_Init();
        // Drops events posted during start-up, for instance for devices still attached from an
        // earlier turn, so tests count theirs from zero.
        g_events.clear();
    }
    // Remembers the id for TearDown(). The device shows up in a slot after the next
    // Gamepad_Update(), not on return. A failed attach is reported but does not stop the test.
    int32_t Attach(const VirtualPadDesc& desc) {
        const int32_t id = PadDevices_AttachVirtual(desc);
        EXPECT_GE(id, 0);
        attached.push_back(id);
        return id;
    }
    void Detach(int32_t id) {
        PadDevices_DetachVirtual(id);
        // Forgets the id, so TearDown() does not detach the same device a second time.
        std::erase(attached, id);
    }
    // A device with the controller flag set lands in the standard slots, 0 to 3, unless controller
    // support or the gamepad flag is off.
    static VirtualPadDesc Controller() {
        VirtualPadDesc d;
        d.controller = true;
        d.name = "Virtual Controller";
        return d;
    }
    // A plain joystick lands in the raw slots, from 4 up. Vendor and product end up in its GUID,
    // low byte first: 0x1234 and 0x5678 give 03000000341200007856000000000000, which is how a
    // test's mapping string is matched to its device.
    static VirtualPadDesc Joystick(uint16_t vendor, uint16_t product, int32_t buttons = 4, int32_t axes = 2,
                                   int32_t hats = 1) {
        VirtualPadDesc d;
        d.controller = false;
        d.vendor = vendor;
        d.product = product;
        d.buttons = buttons;
        d.axes = axes;
        d.hats = hats;
        d.name = "Virtual Stick";
        return d;
    }
    // Booleans come back as 1.0 or 0.0, so checks and counts can be compared alike. It also serves
    // for calls made for their effect, with the result dropped.
    static double Real(const char* name, std::vector<RValue> args) { return static_cast<double>(CallBuiltin(name, args)); }
    static std::string Text(const char* name, std::vector<RValue> args) {
        // The text is copied into the returned string, so it does not depend on the temporary
        // RValue that goes at the end of this statement.
        return CallBuiltin(name, args).AsCStringOrEmpty();
    }

    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
    FocusWindow window;
    // Ids still to be detached in TearDown(); Attach() adds to it and Detach() removes from it.
    std::vector<int32_t> attached;
};

TEST_F(PadSlots, EveryBuiltinIsRegisteredWithItsArgumentCount) {
    Start();
    // The order matters as well as the counts: it must be the registration order, because the loop
    // below walks the table in step with this list.
    const std::vector<std::pair<const char*, int32_t>> counts = {
        {"gamepad_is_supported", 0}, {"gamepad_get_device_count", 0}, {"gamepad_is_connected", 1},
        {"gamepad_get_description", 1}, {"gamepad_get_button_threshold", 1}, {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1}, {"gamepad_set_axis_deadzone", 2}, {"gamepad_button_count", 1},
        {"gamepad_axis_count", 1}, {"gamepad_hat_count", 1}, {"gamepad_button_check", 2},
        {"gamepad_button_check_pressed", 2}, {"gamepad_button_check_released", 2}, {"gamepad_button_value", 2},
        {"gamepad_axis_value", 2}, {"gamepad_hat_value", 2}, {"gamepad_set_vibration", 3}, {"gamepad_set_color", 2},
        {"gamepad_set_colour", 2}, {"gamepad_get_guid", 1}, {"gamepad_get_mapping", 1}, {"gamepad_test_mapping", 2},
        {"gamepad_remove_mapping", 1}, {"gamepad_add_hardware_mapping_from_string", 1},
        {"gamepad_add_hardware_mapping_from_file", 1}, {"gamepad_get_hardware_mappings", 0},
        {"gamepad_set_option", 3}, {"gamepad_get_option", 2},
    };
    int32_t first = -1;
    // Finds where the block starts; entry i is then expected at first + i, so
    // gamepad_is_connected, third in the list, sits at first + 2. A built-in registered in between
    // shifts all that follow and fails the name check.
    ASSERT_TRUE(Function_Find(counts.front().first, &first));
    for (size_t i = 0; i < counts.size(); ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(first + static_cast<int32_t>(i));
        // Must be fatal, since the next line dereferences the entry.
        ASSERT_NE(entry, nullptr) << counts[i].first;
        EXPECT_STREQ(entry->Name(), counts[i].first);
        EXPECT_EQ(entry->argumentCount, counts[i].second) << counts[i].first;
    }
}

TEST_F(PadSlots, ControllerInSlotZero) {
    Start();
    const int32_t id = Attach(Controller());
    Gamepad_Update();
    ASSERT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 1.0);
    EXPECT_EQ(Text("gamepad_get_description", {RValue(0.0)}), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text("gamepad_get_guid", {RValue(0.0)}), "none");
    // A standard slot has a fixed layout of 16 buttons and 4 axes.
    EXPECT_EQ(Real("gamepad_button_count", {RValue(0.0)}), 16.0);
    EXPECT_EQ(Real("gamepad_axis_count", {RValue(0.0)}), 4.0);

    PadDevices_SetVirtualButton(id, 12, true);        // A
    PadDevices_SetVirtualAxis(id, 1, 32767);           // left stick up
    PadDevices_SetVirtualAxis(id, 4, 32767);           // full left trigger
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8001))}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check_pressed", {RValue(0.0), RValue(double(0x8001))}), 1.0);
    EXPECT_EQ(Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8002))}), 0.0);
    // The device axis was pushed to positive full scale, yet the script sees a negative value: in
    // a standard slot 0x8012 translates to axis 1 with the sign turned, so that up is negative.
    EXPECT_LT(Real("gamepad_axis_value", {RValue(0.0), RValue(double(0x8012))}), -0.99);
    // A full trigger reads 255/256 = 0.99609375, not 1. The fraction is exact in binary, so an
    // exact comparison is right.
    EXPECT_EQ(Real("gamepad_button_value", {RValue(0.0), RValue(double(0x8007))}), 0.99609375);
    EXPECT_EQ(Real("gamepad_button_value", {RValue(0.0), RValue(double(0x8008))}), 0.0);  // the right trigger rests

    // Without the focus the values stay as they were.
    window.focus = false;
    // The release happens while the window lacks the focus, so the update below must not take it
    // in.
    PadDevices_SetVirtualButton(id, 12, false);
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8001))}), 1.0);
    window.focus = true;
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8001))}), 0.0);
    // The release edge is reported by the first update with the focus, not lost while the focus
    // was away.
    EXPECT_EQ(Real("gamepad_button_check_released", {RValue(0.0), RValue(double(0x8001))}), 1.0);

    // Vibration goes out every frame.
    Real("gamepad_set_vibration", {RValue(0.0), RValue(1.0), RValue(0.5)});
    Gamepad_Update();
    uint16_t low = 0, high = 0;
    ASSERT_TRUE(PadDevices_VirtualRumble(id, &low, &high));
    // The first strength drives the low motor and the second the high one: 1.0 gives 65535, and
    // 0.5 * 65535 = 32767.5 is cut to 32767.
    EXPECT_EQ(low, 65535);
    EXPECT_EQ(high, 32767);
    // Without the focus the motors rest, and take the strengths again with it.
    window.focus = false;
    Gamepad_Update();
    ASSERT_TRUE(PadDevices_VirtualRumble(id, &low, &high));
    // Both values are unsigned, so a sum of 0 means that each motor is at rest.
    EXPECT_EQ(low + high, 0);
    window.focus = true;
    Gamepad_Update();
    ASSERT_TRUE(PadDevices_VirtualRumble(id, &low, &high));
    EXPECT_EQ(low, 65535);
    // No second gamepad_set_vibration was made: the pad kept its strengths while the motors were
    // off.
    EXPECT_EQ(high, 32767);
}

// The colour (0xBBGGRR) reaches the controller's light, in standard and raw slots alike.
TEST_F(PadSlots, SetColourLightsTheDevice) {
    Start();
    const int32_t controller = Attach(Controller());
    const int32_t stick = Attach(Joystick(0x1234, 0x0001));
    Gamepad_Update();
    // The stick must hold slot 4, or the colour set on that slot below would prove nothing.
    ASSERT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 1.0);
    uint8_t r = 0, g = 0, b = 0;
    // The light reports false until a colour has been set, which makes the checks after each call
    // meaningful.
    EXPECT_FALSE(PadDevices_VirtualLight(controller, &r, &g, &b));

    // Red is the low byte: 0xFF8040 splits into blue 0xFF, green 0x80 and red 0x40.
    Real("gamepad_set_colour", {RValue(0.0), RValue(double(0xFF8040))});
    ASSERT_TRUE(PadDevices_VirtualLight(controller, &r, &g, &b));
    EXPECT_EQ(r, 0x40);
    EXPECT_EQ(g, 0x80);
    EXPECT_EQ(b, 0xFF);
    // Uses the other spelling of the built-in, so both names are shown to reach a device.
    Real("gamepad_set_color", {RValue(4.0), RValue(double(0x0000FF))});
    ASSERT_TRUE(PadDevices_VirtualLight(stick, &r, &g, &b));
    EXPECT_EQ(r, 0xFF);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // Empty slots and pads outside the table take nothing.
    EXPECT_EQ(Real("gamepad_set_colour", {RValue(1.0), RValue(255.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_set_colour", {RValue(-1.0), RValue(255.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_set_colour", {RValue(99.0), RValue(255.0)}), 0.0);
}

// A standard slot describes its device by the kind the system reports for it.
TEST_F(PadSlots, StandardSlotDescriptionFollowsTheDeviceKind) {
    Start();
    // Throttle has no text of its own and shows the general fallback.
    const struct {
        PadKind kind;
        const char* description;
    } kCases[] = {
        {PadKind::Gamepad, "XInput STANDARD GAMEPAD"}, {PadKind::Wheel, "XInput WHEEL"},
        {PadKind::ArcadeStick, "XInput ARCADE STICK"}, {PadKind::FlightStick, "XInput FLIGHT STICK"},
        {PadKind::DancePad, "XInput DANCE PAD"},      {PadKind::Guitar, "XInput GUITAR"},
        {PadKind::DrumKit, "XInput DRUM KIT"},        {PadKind::ArcadePad, "XInput ARCADE PAD"},
        {PadKind::Throttle, "XInput device"},
    };
    for (const auto& c : kCases) {
        VirtualPadDesc desc = Controller();
        desc.kind = c.kind;
        desc.vendor = 0x1234;  // a model identity, so that the layout can be given to the other kinds
        // Adding the kind's number gives each case its own product id, so no two cases share an
        // identity.
        desc.product = uint16_t(0x5600 + int(c.kind));
        const int32_t id = Attach(desc);
        Gamepad_Update();
        EXPECT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 1.0) << c.description;
        EXPECT_EQ(Text("gamepad_get_description", {RValue(0.0)}), c.description);
        Detach(id);
        // This update frees slot 0. Without it the next controller could not take that slot, and
        // the loop reads slot 0 each time.
        Gamepad_Update();
    }
    // Asks the function directly, as the loop attaches no device of an unknown kind.
    EXPECT_STREQ(XInput_DescriptionFor(PadKind::Unknown), "XInput device");
}

TEST_F(PadSlots, HotPlugAndRestartAnnouncements) {
    Start();
    const int32_t first = Attach(Controller());
    Gamepad_Update();
    // Slot 0 is taken, so this one goes to slot 1 and stays there when the first controller
    // leaves.
    const int32_t second = Attach(Controller());
    Gamepad_Update();
    Detach(first);
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 0.0);
    // The counts, values and description must go along with the device; a slot that kept them
    // would show a pad that is no longer there.
    EXPECT_EQ(Real("gamepad_button_count", {RValue(0.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(0.0), RValue(double(0x8011))}), 0.0);
    EXPECT_EQ(Text("gamepad_get_description", {RValue(0.0)}), "");
    // Takes the freed slot 0, not slot 2: the lowest empty slot is used.
    Attach(Controller());
    Gamepad_Update();
    // Fatal, because the lines below index the list. The four events are found 0, found 1, lost 0,
    // found 0.
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0].type, "gamepad discovered");
    EXPECT_EQ(g_events[0].index, 0.0);
    EXPECT_EQ(g_events[1].type, "gamepad discovered");
    EXPECT_EQ(g_events[1].index, 1.0);
    EXPECT_EQ(g_events[2].type, "gamepad lost");
    EXPECT_EQ(g_events[2].index, 0.0);
    EXPECT_EQ(g_events[3].type, "gamepad discovered");
    EXPECT_EQ(g_events[3].index, 0.0);
    g_events.clear();
    // Announces the connected pads again, one event each in slot order, though nothing was plugged
    // in. The list was cleared first, so just these two remain.
    Gamepad_PostDiscoveredAll();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].index, 0.0);
    EXPECT_EQ(g_events[1].index, 1.0);
    (void)second;
}

TEST_F(PadSlots, RawJoystickSlotGuidAndHats) {
    Start();
    // Vendor 0x2DC8 and product 0x3100 appear in the GUID below with their bytes swapped, as c82d
    // and 0031.
    const int32_t id = Attach(Joystick(0x2DC8, 0x3100, 4, 2, 1));
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 1.0);
    EXPECT_EQ(Text("gamepad_get_guid", {RValue(4.0)}), "03000000c82d00000031000000000000");
    EXPECT_EQ(Text("gamepad_get_description", {RValue(4.0)}), "Virtual Stick");
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(4.0)}), "no mapping");
    EXPECT_NE(console.Text().find("No gamepad mapping found for GUID 03000000c82d00000031000000000000\n"),
              std::string::npos);
    EXPECT_EQ(Real("gamepad_hat_count", {RValue(4.0)}), 1.0);
    PadDevices_SetVirtualHat(id, 0, PAD_HAT_UP | PAD_HAT_RIGHT);
    PadDevices_SetVirtualButton(id, 0, true);
    PadDevices_SetVirtualAxis(id, 1, -32768);
    Gamepad_Update();
    // The hat reads as its direction bits combined, so up and right together give 3; a centred hat
    // gives 0.
    EXPECT_EQ(Real("gamepad_hat_value", {RValue(4.0), RValue(0.0)}), 3.0);
    // In a raw slot the first button constant means device button 0, where a standard slot takes
    // it to button 12.
    EXPECT_EQ(Real("gamepad_button_check", {RValue(4.0), RValue(double(0x8001))}), 1.0);
    // The sign is kept here, unlike in a standard slot: -32768 reads as -1.
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(double(0x8012))}), -1.0);
    PadDevices_SetVirtualHat(id, 0, 0);
    PadDevices_SetVirtualAxis(id, 1, 16384);
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_hat_value", {RValue(4.0), RValue(0.0)}), 0.0);
    // A plain index reaches the same axis as the constant 0x8012. 16384 is half of 32768, and it
    // reads as 0.5 with no dead zone taken off.
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(1.0)}), 0.5);
    // A vendor and product pair left to the standard slots never gets a raw slot.
    Attach(Joystick(0x045E, 0x028E));
    Gamepad_Update();
    // Slot 4 is in use, so slot 5 is where this joystick would have appeared.
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(5.0)}), 0.0);
}

TEST_F(PadSlots, MappedRawJoystick) {
    Start();
    // The mapping goes in before the joystick is attached, and its GUID spells the vendor and
    // product used below.
    CallBuiltin("gamepad_add_hardware_mapping_from_string",
                {Str("03000000341200007856000000000000,Mapped Pad,a:b2,b:b0,back:b1,leftx:a1,lefty:a0,platform:Windows")});
    const int32_t id = Attach(Joystick(0x1234, 0x5678, 5, 3, 1));
    Gamepad_Update();
    EXPECT_EQ(Text("gamepad_get_description", {RValue(4.0)}), "Mapped Pad");
    // Written back in a fixed order with the platform first, not in the order of the string given:
    // back was third there and is last here.
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(4.0)}),
              "03000000341200007856000000000000,Mapped Pad,platform:Windows,a:b2,b:b0,leftx:a1,lefty:a0,back:b1,");
    // Device button 2 is a, button 1 is back and button 4 is unmapped; b's button 0 stays up, so a
    // mix-up of indices would show.
    PadDevices_SetVirtualButton(id, 2, true);
    PadDevices_SetVirtualButton(id, 1, true);
    PadDevices_SetVirtualButton(id, 4, true);
    // Device axis 1 is mapped to leftx, and axis 2, set next, has no mapping.
    PadDevices_SetVirtualAxis(id, 1, 32767);
    PadDevices_SetVirtualAxis(id, 2, -32768);
    Gamepad_Update();
    // 17 mapped buttons then raw buttons 3 and 4; 4 mapped axes then raw axis 2.
    EXPECT_EQ(Real("gamepad_button_count", {RValue(4.0)}), 19.0);
    EXPECT_EQ(Real("gamepad_axis_count", {RValue(4.0)}), 5.0);
    EXPECT_EQ(Real("gamepad_button_check", {RValue(4.0), RValue(double(0x8001))}), 1.0);  // a
    EXPECT_EQ(Real("gamepad_button_check", {RValue(4.0), RValue(double(0x8002))}), 0.0);  // b
    EXPECT_EQ(Real("gamepad_button_value", {RValue(4.0), RValue(16.0)}), 1.0);           // back
    EXPECT_EQ(Real("gamepad_button_value", {RValue(4.0), RValue(17.0)}), 0.0);           // raw 3
    EXPECT_EQ(Real("gamepad_button_value", {RValue(4.0), RValue(18.0)}), 1.0);           // raw 4
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(double(0x8011))}), 1.0);
    // Indices 0 to 3 are the mapped axes, so 4 is the first unmapped one, device axis 2.
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(4.0)}), -1.0);
    // The device has a hat, but a mapped pad reports none.
    EXPECT_EQ(Real("gamepad_hat_count", {RValue(4.0)}), 0.0);
}

// A mapped joystick's right stick reads through the right-stick constants, each axis its own.
TEST_F(PadSlots, MappedRawJoystickRightStick) {
    Start();
    CallBuiltin("gamepad_add_hardware_mapping_from_string",
                {Str("03000000341200007956000000000000,Four Axes,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows")});
    const int32_t id = Attach(Joystick(0x1234, 0x5679, 2, 4, 0));
    // Set before the first update, so the pad's first reading already holds them. Opposite
    // extremes on the two axes make a swap visible.
    PadDevices_SetVirtualAxis(id, 2, 32767);
    PadDevices_SetVirtualAxis(id, 3, -32768);
    Gamepad_Update();
    // Confirms that the mapping was taken; without it the axis constants below would not test the
    // mapped path.
    ASSERT_EQ(Text("gamepad_get_description", {RValue(4.0)}), "Four Axes");
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(double(0x8011))}), 0.0);   // left stick at rest
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(double(0x8013))}), 1.0);   // right x
    EXPECT_EQ(Real("gamepad_axis_value", {RValue(4.0), RValue(double(0x8014))}), -1.0);  // right y
}

TEST_F(PadSlots, RawSlotsRunOutAndAreReused) {
    Start();
    // The pool holds one record for each of the eight raw slots, and no more.
    EXPECT_EQ(DInput_PoolSizeForTest(), 8);
    // Four standard slots and eight raw ones.
    EXPECT_EQ(Gamepad_Count(), 12);
    std::vector<int32_t> ids;
    // Each joystick has its own product id. The first eight fill slots 4 to 11 in order, so ids[i]
    // sits in slot 4 + i, and ids[8] is left over.
    for (int i = 0; i < 9; ++i) ids.push_back(Attach(Joystick(0x1000, uint16_t(0x2000 + i))));
    Gamepad_Update();
    for (int slot = 4; slot < 12; ++slot) EXPECT_EQ(Real("gamepad_is_connected", {RValue(double(slot))}), 1.0) << slot;
    EXPECT_EQ(g_events.size(), 8u);  // the ninth has no slot and posts nothing
    g_events.clear();
    // ids[1] holds slot 5, which is the index expected in the event.
    Detach(ids[1]);
    Gamepad_Update();
    // The ninth joystick was set up before: it stays without a slot; only a new device takes one.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].type, "gamepad lost");
    EXPECT_EQ(g_events[0].index, 5.0);
    // Removes the leftover as well, so the device attached next is the sole candidate for slot 5.
    Detach(ids[8]);
    Gamepad_Update();
    g_events.clear();
    Attach(Joystick(0x1000, 0x3000));
    Gamepad_Update();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].type, "gamepad discovered");
    EXPECT_EQ(g_events[0].index, 5.0);
}

TEST_F(PadSlots, FailedReadLogsAndDisconnects) {
    Start();
    const int32_t id = Attach(Joystick(0x1000, 0x2000));
    Gamepad_Update();
    ASSERT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 1.0);
    // Gone before the device-change work has run: the poll finds it unreadable.
    Detach(id);
    // Polls directly, because Gamepad_Update() would also run the rescan and take the device away
    // before a read could fail.
    DInput_Poll();
    EXPECT_NE(console.Text().find("Lost device -> Virtual Stick - 8007001e\n"), std::string::npos);
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 0.0);
    // Event 0 is the discovery from the first update; event 1 comes from the failed read.
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[1].type, "gamepad lost");
    // The rescan then frees the slot without a second event.
    Gamepad_Update();
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(PadSlots, OversizedDeviceIsCutToTheRecord) {
    Start();
    // Each count is beyond what the record holds: 200 buttons are cut to 128, 60 axes to 40 and 9
    // hats to 4.
    const int32_t id = Attach(Joystick(0x1000, 0x2000, 200, 60, 9));
    // Button 199 lies past the cut and 127 is the last one kept, so the pair tests both sides of
    // the limit.
    PadDevices_SetVirtualButton(id, 199, true);
    PadDevices_SetVirtualButton(id, 127, true);
    Gamepad_Update();
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_button_count", {RValue(4.0)}), 128.0);
    EXPECT_EQ(Real("gamepad_axis_count", {RValue(4.0)}), 40.0);
    EXPECT_EQ(Real("gamepad_hat_count", {RValue(4.0)}), 4.0);
    EXPECT_EQ(Real("gamepad_button_value", {RValue(4.0), RValue(127.0)}), 1.0);
    // The index is beyond the record, so it reads 0 although the device's button is down.
    EXPECT_EQ(Real("gamepad_button_value", {RValue(4.0), RValue(199.0)}), 0.0);
}

TEST_F(PadSlots, GamepadFlagClearKeepsStandardSlotsIdle) {
    // Set before Start(), so that registration and set-up already see it.
    Gamepad_RunnerSettings().gamepadFlag = false;
    Start();
    Attach(Controller());
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 0.0);
    // The flag keeps the slots empty but does not change the answer on support.
    EXPECT_EQ(Real("gamepad_is_supported", {}), 1.0);
}

TEST_F(PadSlots, ANewRunnerTurnStartsAfresh) {
    // Stays set through both calls to Start(), as each registration loads mappings. The checks
    // before unsetenv() are non-fatal, so the variable cannot leak into later tests that way.
    setenv("SDL_GAMECONTROLLERCONFIG", "03000000341200007856000000000000,From Env,a:b1,platform:Windows", 1);
    Start();
    Attach(Joystick(0x1000, 0x2000));
    Attach(Controller());
    Gamepad_Update();
    // The next turn: input shut down, built-ins registered again, a new window.
    Gamepad_Shutdown();
    Function_Clear();
    Start();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    Gamepad_Update();
    // The entry is listed once: the second registration does not add to the list of the first.
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", {}),
              "03000000341200007856000000000000,From Env,platform:Windows,a:b1,\n");
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 1.0);
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 1.0);
    // Both devices stayed attached over the restart; a second entry for the joystick would appear
    // here.
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(5.0)}), 0.0);
    // A window made again without the shutdown in between keeps one slot per device.
    DInput_Init();
    Gamepad_Update();
    // Slot 1 would hold a duplicate of the controller and slot 5 one of the joystick.
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(1.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(5.0)}), 0.0);
}

TEST_F(PadSlots, NoDirectInputLeavesFourSlots) {
    // Must come before Start(), which creates the raw slots.
    Gamepad_RunnerSettings().noDirectInput = true;
    Start();
    Attach(Joystick(0x1000, 0x2000));
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 4.0);
    // With four slots, index 4 is outside the table, so the text says so instead of giving "none"
    // or a GUID.
    EXPECT_EQ(Text("gamepad_get_guid", {RValue(4.0)}), "device index out of range");
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 0.0);
}

TEST_F(PadSlots, WithoutControllerSupport) {
    // Must come before Start(), since the registrar is what sets up controller support.
    PadDevices_DisableControllersForTest(true);
    Start();
    Attach(Controller());
    Gamepad_Update();
    EXPECT_EQ(Real("gamepad_is_supported", {}), 0.0);
    EXPECT_EQ(Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8001))}), 0.0);
    // A second call on purpose: the warning must be logged once, not on each call.
    Real("gamepad_button_check", {RValue(0.0), RValue(double(0x8001))});
    const std::string log = console.Text();
    const std::string warning = "!!!!! SDL game controller support not found. Gamepad support disabled";
    // Fatal, because the next line searches from one past this hit; without a hit the offset would
    // wrap round to 0.
    ASSERT_NE(log.find(warning), std::string::npos);
    EXPECT_EQ(log.find(warning, log.find(warning) + 1), std::string::npos);
    // The controller is served raw.
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(0.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_is_connected", {RValue(4.0)}), 1.0);
}

TEST_F(PadSlots, BuiltinArgumentsAndErrors) {
    testsupport::VariableTablesScope tables;
    Start();
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 12.0);
    Real("gamepad_set_axis_deadzone", {RValue(0.0), RValue(0.3)});
    EXPECT_EQ(testsupport::ErrorOf([] { Real("gamepad_set_axis_deadzone", {RValue(0.0), RValue(1.5)}); }),
              "Axis dead zone is outside the accepted range");
    // The rejected 1.5 left the earlier 0.3 in place. The tolerance allows for a value kept as a
    // float.
    EXPECT_NEAR(Real("gamepad_get_axis_deadzone", {RValue(0.0)}), 0.3, 1e-6);
    // A pad outside the table is ignored without a script error, unlike a value outside the range.
    EXPECT_EQ(testsupport::ErrorOf([] { Real("gamepad_set_axis_deadzone", {RValue(99.0), RValue(0.2)}); }), "");
    EXPECT_EQ(testsupport::ErrorOf([] { Real("gamepad_set_button_threshold", {RValue(1.0), RValue(-0.1)}); }),
              "Button threshold is outside the accepted range");
    // The rejected -0.1 leaves the default of 0.5.
    EXPECT_EQ(Real("gamepad_get_button_threshold", {RValue(1.0)}), 0.5);
    EXPECT_EQ(Text("gamepad_get_guid", {RValue(-1.0)}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(-1.0)}), "device index out of range");
    // Slot 0 is empty but inside the table, so the answer differs from the one for -1.
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(0.0)}), "no mapping");
    // A failed read gives undefined, while a failed write, below, gives a real boolean false; both
    // log a line.
    EXPECT_EQ(CallBuiltin("gamepad_get_option", {RValue(0.0), Str("light")}).Kind(), KIND_UNDEFINED);
    EXPECT_NE(console.Text().find("Could not get option 'light' for gamepad 0.\n"), std::string::npos);
    const RValue set = CallBuiltin("gamepad_set_option", {RValue(0.0), Str("light"), RValue(1.0)});
    EXPECT_EQ(set.Kind(), KIND_BOOL);
    EXPECT_EQ(static_cast<double>(set), 0.0);
    EXPECT_NE(console.Text().find("Failed to set option 'light' for gamepad 0.\n"), std::string::npos);
    EXPECT_EQ(Real("gamepad_hat_value", {RValue(0.0), RValue(-3.0)}), 0.0);
    EXPECT_EQ(Real("gamepad_button_check", {RValue(40.0), RValue(1.0)}), 0.0);

    EXPECT_EQ(Text("gamepad_get_hardware_mappings", {}), "");
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {Str("a,First,a:b0")});
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {Str("b,Second,b:b1")});
    // Logged and not stored: the list below still has two entries.
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {Str("not a mapping")});
    EXPECT_NE(console.Text().find("Unable to parse mapping string - not a mapping\n"), std::string::npos);
    // Newest first, and a string that names no platform is written back with Windows.
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", {}),
              "b,Second,platform:Windows,b:b1,\na,First,platform:Windows,a:b0,\n");
    // A pad's own mapping.
    CallBuiltin("gamepad_test_mapping", {RValue(0.0), Str("t,Own,x:b3")});
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(0.0)}), "t,Own,platform:Windows,x:b3,");
    CallBuiltin("gamepad_remove_mapping", {RValue(0.0)});
    EXPECT_EQ(Text("gamepad_get_mapping", {RValue(0.0)}), "no mapping");
    // The result is the number of mappings read, so a missing file gives 0.
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {Str("no such file.txt")}), 0.0);
}

TEST_F(PadSlots, MappingSourcesAtRegistrationLaterFirst) {
    TempFolders folders;
    // Both copies must exist before Start(), which reads them at registration. The save area's
    // copy has CRLF line ends, so those are covered too.
    folders.WriteProgram("gamecontrollerdb.txt", "# Windows\nbundle,Bundled,a:b0,platform:Windows\n");
    folders.WriteSave("gamecontrollerdb.txt",
                      "# Windows\r\n03000000341200007856000000000000,From File,a:b0,platform:Windows\r\n"
                      "linuxguid,Other System,a:b0,platform:Linux\r\n");
    setenv("SDL_GAMECONTROLLERCONFIG", "03000000341200007856000000000000,From Env,a:b1,platform:Windows", 1);
    Start();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    // The save area's copy is read, not the program folder's; the environment's comes last.
    EXPECT_EQ(Text("gamepad_get_hardware_mappings", {}),
              "03000000341200007856000000000000,From Env,platform:Windows,a:b1,\n"
              "linuxguid,Other System,platform:linux,a:b0,\n"
              "03000000341200007856000000000000,From File,platform:Windows,a:b0,\n");
    EXPECT_EQ(Mapping_FindByGUIDText("linuxguid"), nullptr);
    // A raw pad with that GUID takes the newest one.
    Attach(Joystick(0x1234, 0x5678));
    Gamepad_Update();
    EXPECT_EQ(Text("gamepad_get_description", {RValue(4.0)}), "From Env");
    folders.WriteProgram("more.txt", "one,One,a:b0\ntwo,Two,a:b0\nbroken\n");
    // Two lines parse; the broken one is logged and does not stop the rest or count.
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {Str("more.txt")}), 2.0);
    EXPECT_NE(console.Text().find("Unable to parse mapping string - broken\n"), std::string::npos);
}

}  // namespace
