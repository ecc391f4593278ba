// The library's gamepads on SDL virtual pads: discovery and loss, the XInput mapping and its
// entries, warm-up and trigger calibration, vibration, identity and type rules on structs whose
// fields the test sets, blacklisting, the public queries and the library's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "devices/gamepad.h"
#include "input/player_test_support.h"
#include "platform/gamepad.h"

ZSC_DECLARE_SCRIPT(__input_gamepad_set_type);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_blacklist);
ZSC_DECLARE_SCRIPT(__input_gamepad_find_in_sdl2_database);
ZSC_DECLARE_SCRIPT(__input_gamepad_set_vid_pid);

namespace {

using inputtest::CallMethod;
using inputtest::LibraryError;
using inputtest::MethodOf;
using inputtest::NewOrError;
using inputtest::Set;
using zsc::str;
using zsc::undefined;

// The engine's constants for the inputs used below. They are the keys of the mapping entries and
// the arguments of the public queries, not raw input numbers.
constexpr double gp_face1 = 32769, gp_shoulderlb = 32775, gp_shoulderrb = 32776, gp_axislh = 32785,
                 gp_axislv = 32786;
constexpr int kButtonA = 12;  // the standard layout's bit of A

class GamepadTest : public inputtest::PlayerTest {
protected:
    // Joysticks are attached to the process-wide device layer and not through the harness, so they
    // are detached here; one left behind would take a raw slot in the next test.
    void TearDown() override {
        for (int32_t id : m_joysticks) PadDevices_DetachVirtual(id);
    }

    double Frame() { return static_cast<double>(h.Field("__frame")); }
    // Reads the array anew on each call. The entry is a struct only while a gamepad is known in
    // that slot, so a test that compares two connections must keep the earlier value itself.
    RValue Pad(int slot) { return At(h.Field("__gamepads"), slot); }
    bool IsStruct(const RValue& v) { return static_cast<bool>(h.CallBuiltin("is_struct", {v})); }
    // The tests below see four values: 1 in the frame a pad is found, 2 while it stays, -1 in the
    // frame it is lost and 0 when there is none.
    double Status(int slot) { return static_cast<double>(At(h.Member(h.Field("__gamepads_status"), "gamepads"), slot)); }
    // Runs frames until the library has ticked `frame` times.
    void StepTo(double frame) {
        while (Frame() < frame && h.Running()) h.Step();
    }
    // A plain joystick (it takes a raw slot from 4 on).
    int32_t AttachJoystick(uint16_t vendor, uint16_t product, int buttons = 4, int axes = 4, int hats = 1) {
        VirtualPadDesc desc;
        desc.controller = false;
        desc.name = "Virtual stick";
        desc.vendor = vendor;
        desc.product = product;
        desc.buttons = buttons;
        desc.axes = axes;
        desc.hats = hats;
        const int32_t id = PadDevices_AttachVirtual(desc);
        // A negative id means the attach failed. It is not recorded, so TearDown detaches only
        // devices that exist, and the caller checks the returned value.
        if (id >= 0) m_joysticks.push_back(id);
        return id;
    }
    // A pad discovered and past its warm-up.
    int32_t WarmPad() {
        const int32_t pad = h.AttachPad();
        StepTo(11);
        h.AddTime(300000);
        h.Step();
        return pad;
    }
    // Runs a script of the gamepad layer with a struct as self.
    RValue RunOn(const RValue& self, ScriptFunction fn) {
        Set(h, self, "__test_run", MethodOf(fn));
        return Call(self, "__test_run");
    }
    // Every line ends in a line break, so an empty result means no line at all, while a single
    // empty line would give a lone break.
    std::string Joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }

    std::vector<int32_t> m_joysticks;
};

TEST_F(GamepadTest, DiscoveryOnTheEleventhTick) {
    const int32_t pad = h.AttachPad();
    ASSERT_GE(pad, 0);
    // Set before the first step, so the trigger is already down when the pad is discovered and the
    // recalibration has to show in the pad's first tick.
    h.PadAxis(pad, 4, 32767);  // a trigger held from the start: the first tick recalibrates
    // Ten ticks pass without a struct or a status, although the pad has been attached since before
    // the first one.
    while (Frame() < 10) {
        h.Step();
        EXPECT_FALSE(IsStruct(Pad(0)));
        EXPECT_EQ(Status(0), 0);
    }
    // Empties the trace list, so the comparison below sees the eleventh tick alone.
    Lines();
    h.Step();
    ASSERT_EQ(Frame(), 11);
    EXPECT_EQ(Joined(Lines()),
              "Gamepad 0 connected\n"
              "New gamepad = \"XInput STANDARD GAMEPAD\", GUID=\"none\", buttons = 16, axes = 4, hats = 0\n"
              "Gamepad 0 has a custom mapping, clearing Zanther's native mapping string\n"
              "Gamepad 0 discovered, type = \"xbox one\" (CommunityLikeXBox, guessed=1), description = \"XInput\" "
              "(vendor=, product=)\n");
    EXPECT_EQ(Status(0), 1);
    // The discovering tick does not yet read the pad; its first own tick comes one frame later,
    // and there the held trigger changes the scale. The step after that must stay silent, as the
    // change is made once.
    h.Step();
    EXPECT_EQ(Joined(Lines()), "Recalibrated XInput trigger scale for gamepad 0\n");
    EXPECT_EQ(Status(0), 2);
    h.Step();
    EXPECT_EQ(Joined(Lines()), "");
}

TEST_F(GamepadTest, WithoutDevicesNothingIsDiscovered) {
    StepTo(15);
    for (int slot = 0; slot < Length(h.Field("__gamepads")); ++slot) EXPECT_FALSE(IsStruct(Pad(slot)));
    // Leaving out the first letter finds both "Gamepad" and "gamepad" in a trace.
    for (const std::string& line : Lines()) EXPECT_EQ(line.find("amepad"), std::string::npos) << line;
}

// The arrays of gamepads and gamepad sources grow with the runner's slot count and never shrink;
// in the mixed mode player 0 takes every new source.
TEST_F(GamepadTest, SlotCountGrowsTheArrays) {
    StepTo(12);
    h.CallScript("input_source_mode_set", {RValue(3)});
    // Taken after the mode is set and before the count changes, so the growth of 4 counts only the
    // sources of slots 12 to 15.
    const int held = Length(h.Member(Player(0), "__source_array"));
    // The raise to 16 comes first and the drop to 4 second. The same expectations hold in both
    // passes: after the drop the arrays still have 16 entries and player 0 has lost no source.
    for (int count : {16, 4}) {
        SCOPED_TRACE(count);
        Gamepad_SetCount(count);
        h.Step();
        EXPECT_EQ(Length(h.Field("__gamepads")), 16);
        EXPECT_EQ(Length(h.Field("__source_gamepad")), 16);
        // The last new source carries its own slot number, so sources made later are numbered on
        // from the existing ones.
        EXPECT_EQ(Text(h.Member(At(h.Field("__source_gamepad"), 15), "__gamepad")), "15");
        EXPECT_EQ(Length(h.Member(Player(0), "__source_array")), held + 4);
    }
    // The count belongs to the runner's gamepad layer, not to the harness, so it is put back for
    // the tests that follow. The step checks that the library also runs on with this count.
    Gamepad_SetCount(12);
    h.Step();
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

// The road of a button press: a free pad's A hands player 0 the pad, and the game's verb check
// sees the jump from the next frame on, once.
TEST_F(GamepadTest, APressOnAFreePadTakesPlayerZeroAndJumps) {
    const int32_t pad = WarmPad();
    // Both lambdas ask through the public scripts, as a game would, so the test covers the way
    // from the device to the player's verbs.
    const auto sources = [&] { return Text(h.CallScript("input_source_get_array", {RValue(0)})); };
    const auto pressed = [&] { return Text(h.CallScript("input_check_pressed", {str("jump")})); };
    EXPECT_EQ(sources(), "[  ]");
    h.PadButton(pad, kButtonA, true);
    h.Step();
    // The press is spent on the hand-over: in this frame the pad becomes player 0's source and the
    // profile changes, while the verb still reads 0.
    EXPECT_EQ(sources(), "[ gamepad 0 ]");
    EXPECT_EQ(Text(h.Member(Player(0), "__profile_name")), "gamepad");
    EXPECT_EQ(pressed(), "0");
    h.Step();
    EXPECT_EQ(pressed(), "1");
    h.Step();
    // Two digits, pressed then held: in its second frame the jump is no longer pressed but still
    // down.
    EXPECT_EQ(pressed() + Text(h.CallScript("input_check", {str("jump")})), "01");
    EXPECT_TRUE(h.Running()) << h.ErrorOutput();
}

TEST_F(GamepadTest, XInputIdentityAndMapping) {
    const int32_t pad = WarmPad();
    const RValue g = Pad(0);
    // The fields are joined in the order of this list. Vendor and product are empty for an XInput
    // pad, so its type comes from a guess and not from the ids.
    std::string identity;
    for (const char* f : {"xinput", "description", "vendor", "product", "raw_type", "guessed_type", "simple_type",
                          "sdl2_definition", "blacklisted", "custom_mapping", "scale_trigger"})
        identity += Text(h.Member(g, f)) + "|";
    EXPECT_EQ(identity, "1|XInput|||CommunityLikeXBox|1|xbox one|undefined|0|1|1|");

    // Table 1, in order: constant, raw, kind, SDL name, reverse, scale.
    std::string entries;
    const RValue array = h.Member(g, "mapping_array");
    // One line per entry. For example "32786 1 1 lefty 1 256" is the vertical stick axis, read
    // from raw input 1 as an axis, reversed, at scale 256. The two triggers start at scale 63
    // until a calibration raises it.
    for (int i = 0; i < Length(array); ++i) {
        const RValue e = At(array, i);
        for (const char* f : {"zn", "raw", "type", "sdl_name", "reverse", "scale"})
            entries += Text(h.Member(e, f)) + (std::string(f) == "scale" ? "\n" : " ");
    }
    EXPECT_EQ(entries,
              "32781 0 0 dpup 0 256\n32782 1 0 dpdown 0 256\n32783 2 0 dpleft 0 256\n32784 3 0 dpright 0 256\n"
              "32778 4 0 start 0 256\n32777 5 0 back 0 256\n32779 6 0 leftstick 0 256\n"
              "32780 7 0 rightstick 0 256\n32773 8 0 leftshoulder 0 256\n32774 9 0 rightshoulder 0 256\n"
              "32769 12 0 a 0 256\n32770 13 0 b 0 256\n32771 14 0 x 0 256\n32772 15 0 y 0 256\n"
              "32785 0 1 leftx 0 256\n32786 1 1 lefty 1 256\n32787 2 1 rightx 0 256\n32788 3 1 righty 1 256\n"
              "32775 4106 1 lefttrigger 0 63\n32776 4107 1 righttrigger 0 63\n");
    // The list has the order of the mapping entries above, not the numeric order of the constants.
    EXPECT_EQ(Text(h.CallScript("input_gamepad_get_map", {RValue(0)})),
              "[ 32781,32782,32783,32784,32778,32777,32779,32780,32773,32774,32769,32770,32771,32772,32785,32786,"
              "32787,32788,32775,32776 ]");
    // The engine's mapping is off the slot: raw numbers address the pad's own inputs.
    EXPECT_EQ(Text(h.CallBuiltin("gamepad_get_mapping", {RValue(0)})), "no mapping");

    // Stick up reads -1 on the vertical axis; A is pressed once, then held.
    h.PadAxis(pad, 1, 32767);
    // Axis and button are both set before the step, so one frame delivers them together.
    h.PadButton(pad, kButtonA, true);
    h.Step();
    // The axis at 32767 reads about 1, and the entry's reverse flag turns that into -1. The
    // tolerance is needed because 32767 out of 32768 falls just short of a full unit.
    EXPECT_NEAR(static_cast<double>(h.CallScript("input_gamepad_value", {RValue(0), RValue(gp_axislv)})), -1, 1e-4);
    EXPECT_EQ(Text(h.CallScript("input_gamepad_check_pressed", {RValue(0), RValue(gp_face1)})), "1");
    // In the library's own mapping the trigger entry has the axis kind, so it counts as an axis
    // here; under the engine's mapping the answer depends on the pad.
    EXPECT_EQ(Text(h.CallScript("input_gamepad_is_axis", {RValue(0), RValue(gp_shoulderlb)})), "1");
    h.Step();
    EXPECT_EQ(Text(h.CallScript("input_gamepad_check_pressed", {RValue(0), RValue(gp_face1)})) +
                  Text(h.CallScript("input_gamepad_check", {RValue(0), RValue(gp_face1)})),
              "01");
    // Let go: released in that frame only.
    const auto edges = [&] {
        return Text(h.CallScript("input_gamepad_check_pressed", {RValue(0), RValue(gp_face1)})) +
               Text(h.CallScript("input_gamepad_check", {RValue(0), RValue(gp_face1)})) +
               Text(h.CallScript("input_gamepad_check_released", {RValue(0), RValue(gp_face1)}));
    };
    h.PadButton(pad, kButtonA, false);
    h.Step();
    EXPECT_EQ(edges(), "001");
    h.Step();
    EXPECT_EQ(edges(), "000");
    // A constant without an entry reads nothing and is no axis.
    const RValue guide = RValue(32889);
    EXPECT_EQ(Text(h.CallScript("input_gamepad_check", {RValue(0), guide})) +
                  Text(h.CallScript("input_gamepad_value", {RValue(0), guide})) +
                  Text(h.CallScript("input_gamepad_delta", {RValue(0), guide})) +
                  Text(h.CallScript("input_gamepad_is_axis", {RValue(0), guide})),
              "0000");
}

TEST_F(GamepadTest, WarmUpAndTriggerCalibration) {
    const int32_t pad = h.AttachPad();
    // Pressed before the pad is discovered, so the button is down during the whole wait.
    h.PadButton(pad, kButtonA, true);
    StepTo(11);
    const RValue g = Pad(0);
    // The scan start is fixed when the pad connects, 250 after the connection time, and the same
    // fixed value then serves as the limit of the loop.
    const double scanStart = static_cast<double>(h.Member(g, "__scan_start_time"));
    EXPECT_EQ(scanStart, static_cast<double>(h.Member(g, "__connection_time")) + 250);
    // Held from connection: not held until the time is past the scan start, then pressed once.
    int pressedFrames = 0;
    while (static_cast<double>(h.Field("__current_time")) <= scanStart) {
        h.Step();
        // The step above may itself carry the time past the scan start. The time is therefore
        // looked at again before deciding whether this frame must read as not held or may already
        // bring the press.
        if (static_cast<double>(h.Field("__current_time")) <= scanStart)
            EXPECT_EQ(Text(h.CallScript("input_gamepad_check", {RValue(0), RValue(gp_face1)})), "0");
        else
            pressedFrames += static_cast<int>(h.CallScript("input_gamepad_check_pressed", {RValue(0), RValue(gp_face1)}));
    }
    // One frame more than needed: a press reported twice would raise the count to 2, and one that
    // came a frame late would still be counted.
    h.Step();
    pressedFrames += static_cast<int>(h.CallScript("input_gamepad_check_pressed", {RValue(0), RValue(gp_face1)}));
    EXPECT_EQ(pressedFrames, 1);

    // Triggers at rest: scale 63 stays. A trigger past a quarter: 255 on both, one trace.
    const auto scales = [&] {
        return Text(h.Member(h.Member(h.Member(g, "mapping_zn_to_raw"), "32775"), "scale")) + " " +
               Text(h.Member(h.Member(h.Member(g, "mapping_zn_to_raw"), "32776"), "scale"));
    };
    h.Step(3);
    EXPECT_EQ(scales(), "63 63");
    Lines();
    // Only the right trigger moves, yet both scales must change. At scale 63 a reading of 63/256,
    // about 0.246, already counts as full, so a reading beyond a quarter shows that the trigger
    // has a wider range.
    h.PadAxis(pad, 5, 32767);
    h.Step(3);
    EXPECT_EQ(scales(), "255 255");
    EXPECT_EQ(Joined(Lines()), "Recalibrated XInput trigger scale for gamepad 0\n");
    // At scale 255 a reading is multiplied by 256/255, which brings the fully pressed trigger to 1
    // itself and allows the much tighter tolerance here.
    EXPECT_NEAR(static_cast<double>(h.CallScript("input_gamepad_value", {RValue(0), RValue(gp_shoulderrb)})), 1, 1e-9);
}

// One mapping entry, ticked by hand on the pad's readings.
TEST_F(GamepadTest, MappingEntries) {
    const int32_t pad = WarmPad();
    // The hat cases need a plain joystick, as the standard pad reports no hats. It is expected in
    // slot 4, the first raw slot, which those cases name.
    const int32_t stick = AttachJoystick(0x1234, 0x5678);
    ASSERT_GE(stick, 0);
    h.Step();
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(4)})));
    const RValue ctor = h.Global("__input_class_gamepad_mapping");
    struct Case {
        const char* name;
        int slot;
        int kind;
        // Fields written over the constructor's values before the first tick. They are applied in
        // order and untouched fields keep their defaults, so a case lists only what it is about.
        std::vector<std::pair<const char*, RValue>> settings;
        // Moves the device. It runs only when its case is reached, because all cases share the
        // same pad and stick.
        std::function<void()> device;
        // The range options, by the numbers: extended maps -1, 0 and 1 to 0, 0.5 and 1; limited
        // maps 0, 0.5 and 1 to -1, 0 and 1; invert turns 0.25 into 0.75; reverse only changes the
        // sign.
        double value;
        // An axis is held when its size is above 0.2, not at it. The sign does not matter: a value
        // of -1 is held too.
        bool held;
    };
    // Copies v into the returned function, as v ends with the call, while pad lives on in the test
    // and is taken by reference.
    const auto axis0 = [&](int16_t v) { return [&, v] { h.PadAxis(pad, 0, v); }; };
    // Scale works as reading times 256 / scale. The first case uses that to hit the threshold
    // exactly: 6528 / 32768 is 0.19921875, and times 256 / 255 it is 0.2. At scale 128 the reading
    // doubles, so 0.3 gives 0.6, while 0.7 would give 1.4 and is cut to 1. In the hat pairs each
    // half has its own mask, 2 for right and 8 for left, and opposite halves cancel out.
    const std::vector<Case> cases = {
        {"0.2 exactly", 0, 1, {{"raw", RValue(0)}, {"scale", RValue(255)}}, axis0(6528), 0.2, false},
        {"0.21", 0, 1, {{"raw", RValue(0)}}, axis0(6882), 0.21, true},
        {"reverse", 0, 1, {{"raw", RValue(0)}, {"reverse", RValue(true)}}, axis0(-16384), 0.5, true},
        {"extended -1", 0, 1, {{"raw", RValue(0)}, {"extended_range", RValue(true)}}, axis0(-32768), 0, false},
        {"extended 0", 0, 1, {{"raw", RValue(0)}, {"extended_range", RValue(true)}}, axis0(0), 0.5, true},
        {"extended 1", 0, 1, {{"raw", RValue(0)}, {"extended_range", RValue(true)}}, axis0(32767), 1, true},
        {"limited 0", 0, 1, {{"raw", RValue(0)}, {"limited_range", RValue(true)}}, axis0(0), -1, true},
        {"limited 0.5", 0, 1, {{"raw", RValue(0)}, {"limited_range", RValue(true)}}, axis0(16384), 0, false},
        {"limited 1", 0, 1, {{"raw", RValue(0)}, {"limited_range", RValue(true)}}, axis0(32767), 1, true},
        {"inverted 0.25", 0, 1, {{"raw", RValue(0)}, {"invert", RValue(true)}}, axis0(8192), 0.75, true},
        {"scale 128 at 0.3", 0, 1, {{"raw", RValue(0)}, {"scale", RValue(128)}}, axis0(9830), 0.6, true},
        {"scale 128 at 0.7", 0, 1, {{"raw", RValue(0)}, {"scale", RValue(128)}}, axis0(22938), 1, true},
        {"hat pair, both bits",
         4,
         3,
         {{"raw_positive", RValue(0)}, {"hat_mask_positive", RValue(2)}, {"raw_negative", RValue(0)},
          {"hat_mask_negative", RValue(8)}},
         [&] { PadDevices_SetVirtualHat(stick, 0, PAD_HAT_RIGHT | PAD_HAT_LEFT); },
         0,
         false},
        {"hat pair, right",
         4,
         3,
         {{"raw_positive", RValue(0)}, {"hat_mask_positive", RValue(2)}, {"raw_negative", RValue(0)},
          {"hat_mask_negative", RValue(8)}},
         [&] { PadDevices_SetVirtualHat(stick, 0, PAD_HAT_RIGHT); },
         1,
         true},
        {"hat pair, one half never set",
         4,
         3,
         {{"raw_positive", RValue(0)}, {"hat_mask_positive", RValue(8)}},
         [&] { PadDevices_SetVirtualHat(stick, 0, PAD_HAT_LEFT); },
         1,
         true},
        {"split axis, clamped halves",
         0,
         5,
         {{"raw_positive", RValue(0)},
          {"raw_negative", RValue(1)},
          {"positive_clamp_positive", RValue(true)},
          {"negative_clamp_negative", RValue(true)}},
         [&] {
             // The halves read 0.8 and -0.3. Taken apart from each other they span 1.1, so the
             // expected 1 also shows that the combined value is cut to the unit range.
             h.PadAxis(pad, 0, 26214);
             h.PadAxis(pad, 1, -9830);
         },
         1,
         true},
        {"no kind", 0, -1, {{"type", undefined()}, {"raw", RValue(0)}}, axis0(32767), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Every case builds a new entry, so no held state or previous value comes from the case
        // before. The raw number is left undefined here and set with the other fields, since pairs
        // use two raw numbers in its place.
        const RValue entry = NewOrError(ctor, {RValue(gp_axislh), undefined(), RValue(c.kind), str("leftx")}, &error);
        ASSERT_EQ(error, "");
        for (const auto& [field, value] : c.settings) Set(h, entry, field, value);
        c.device();
        // The runner reads the devices once per frame, so the new position reaches the entry's
        // tick only after a step.
        h.Step();
        // This entry is not part of the pad's own mapping, so nothing else ticks it. The arguments
        // are the slot to read and whether the pad is active.
        Call(entry, "tick", {RValue(c.slot), RValue(true)});
        EXPECT_NEAR(static_cast<double>(h.Member(entry, "value")), c.value, 1e-4);
        EXPECT_EQ(static_cast<bool>(h.Member(entry, "held")), c.held);
    }

    // Edges of a button: held on the first active tick, focus lost and back, an inactive tick.
    std::string error;
    const RValue entry = NewOrError(ctor, {RValue(gp_face1), RValue(kButtonA), RValue(0), str("a")}, &error);
    h.PadButton(pad, kButtonA, true);
    h.Step();
    // Sets the focus, ticks the entry once and returns five digits: value, held, press, release
    // and delta. The button stays down for the whole sequence, so each change comes from the focus
    // or the active flag. No frame runs between the calls.
    const auto tick = [&](bool active, bool focus) {
        Set(h, h.State(), "__window_focus", RValue(focus));
        Call(entry, "tick", {RValue(0), RValue(active)});
        std::string out;
        for (const char* f : {"value", "held", "press", "release", "__value_delta"}) out += Text(h.Member(entry, f));
        return out;
    };
    EXPECT_EQ(tick(true, true), "11100");   // held on the first active tick: press, delta 0
    EXPECT_EQ(tick(true, true), "11000");
    EXPECT_EQ(tick(true, false), "00010");  // focus lost while held: one release, value 0
    EXPECT_EQ(tick(true, false), "00000");
    EXPECT_EQ(tick(true, true), "11101");   // focus back: a new press, the change from 0
    EXPECT_EQ(tick(false, true), "00001");  // inactive: rest, no release, the delta kept
    EXPECT_EQ(tick(true, true), "11101");   // active again: a new press
}

TEST_F(GamepadTest, EngineMappingDeltaIsTheChangeSinceTheLastTick) {
    // The joystick has no custom mapping, so its values come from the engine's mapping, where the
    // library has to work out the delta by itself from one tick to the next.
    const int32_t stick = AttachJoystick(0x1234, 0x5678);
    StepTo(12);
    ASSERT_TRUE(IsStruct(Pad(4)));
    EXPECT_EQ(Text(h.Member(Pad(4), "custom_mapping")), "0");
    EXPECT_EQ(Text(h.CallScript("input_gamepad_get_map", {RValue(4)})),
              "[ 32769,32770,32771,32772,32782,32781,32783,32784,32773,32774,32775,32776,32785,32786,32787,32788,"
              "32778,32779,32780,32777 ]");
    // On the engine's mapping a trigger is an axis only for an XInput pad.
    EXPECT_EQ(Text(h.CallScript("input_gamepad_is_axis", {RValue(4), RValue(gp_shoulderlb)})) +
                  Text(h.CallScript("input_gamepad_is_axis", {RValue(4), RValue(gp_axislh)})),
              "01");
    const auto delta = [&] {
        return static_cast<double>(h.CallScript("input_gamepad_delta", {RValue(4), RValue(gp_axislh)}));
    };
    EXPECT_EQ(delta(), 0);
    // 26214 of 32768 is 0.8. The first step shows the full move as the delta; in the second the
    // stick stays where it is and the delta goes back to 0.
    ASSERT_TRUE(PadDevices_SetVirtualAxis(stick, 0, 26214));
    h.Step();
    EXPECT_NEAR(delta(), 0.8, 1e-4);
    h.Step();
    EXPECT_EQ(delta(), 0);
}

// A stick already held when the pad is first seen has not moved: its first tick reads no change.
TEST_F(GamepadTest, EngineMappingStickHeldAtConnectionReadsNoChange) {
    const int32_t stick = AttachJoystick(0x1234, 0x5678);
    // Moved before the first frame, so there is no earlier reading to compare with. The value must
    // come through in full, while the delta may not count the way from the centre.
    ASSERT_TRUE(PadDevices_SetVirtualAxis(stick, 0, 26214));
    StepTo(11);
    ASSERT_TRUE(IsStruct(Pad(4)));
    h.Step();  // the pad's first tick
    EXPECT_NEAR(static_cast<double>(h.CallScript("input_gamepad_value", {RValue(4), RValue(gp_axislh)})), 0.8, 1e-4);
    EXPECT_EQ(Text(h.CallScript("input_gamepad_delta", {RValue(4), RValue(gp_axislh)})), "0");
}

TEST_F(GamepadTest, UnplugAndReplug) {
    const int32_t pad = WarmPad();
    const RValue first = Pad(0);
    // Hands the pad to player 0, so that unplugging it also has to clear the player's source and
    // write the player's own trace after the gamepad's.
    h.CallScript("input_source_set", {At(h.Field("__source_gamepad"), 0), RValue(0)});
    Lines();
    h.DetachPad(pad);
    h.Step();
    EXPECT_EQ(Joined(Lines()), "Gamepad 0 disconnected\nPlayer 0 gamepad disconnected\n");
    EXPECT_FALSE(IsStruct(Pad(0)));
    EXPECT_EQ(Length(h.Member(Player(0), "__source_array")), 0);
    EXPECT_EQ(Gamepad_Get(0)->LeftMotor() + Gamepad_Get(0)->RightMotor(), 0);
    // The loss shows as -1 for a single frame; one step later the slot reads 0, the same as one
    // that has been empty all along.
    EXPECT_EQ(Status(0), -1);
    h.Step();
    EXPECT_EQ(Status(0), 0);

    h.AttachPad();
    // One step discovers the pad, without the eleven ticks needed after the start, and the second
    // gives it its first tick.
    h.Step(2);
    const RValue second = Pad(0);
    ASSERT_TRUE(IsStruct(second));
    // The new connection gets a new struct, so a reference kept from the old one does not come
    // back to life, and the warm-up starts over from a later connection time.
    EXPECT_FALSE(Same(first, second));
    EXPECT_EQ(static_cast<double>(h.Member(second, "__scan_start_time")),
              static_cast<double>(h.Member(second, "__connection_time")) + 250);
    EXPECT_GT(static_cast<double>(h.Member(second, "__connection_time")),
              static_cast<double>(h.Member(first, "__connection_time")));
}

// A pad plugged back in the frame after it was reported gone is a new connection again.
TEST_F(GamepadTest, ReplugRightAfterUnplugIsANewConnection) {
    h.DetachPad(WarmPad());
    h.Step();
    ASSERT_EQ(Status(0), -1);
    // Attached while the slot still reads -1. The status has to go straight from -1 to 1 and list
    // slot 0 as new, without a frame at 0 in between.
    h.AttachPad();
    h.Step();
    const RValue status = h.Field("__gamepads_status");
    EXPECT_EQ(Status(0), 1);
    EXPECT_EQ(Text(h.Member(status, "new_connections")) + " " + Text(h.Member(status, "any_changed")), "[ 0 ] 1");
    h.Step();
    EXPECT_EQ(Status(0), 2);
}

TEST_F(GamepadTest, Vibration) {
    const int32_t pad = WarmPad();
    const int32_t stick = AttachJoystick(0x1234, 0x5678);
    // Two more ticks let the library discover the joystick, which was attached after the pad's
    // warm-up. The checks on slot 4 at the end need its struct.
    StepTo(Frame() + 2);
    // std::to_string writes six decimals, and four characters keep two of them: 0.5 becomes
    // "0.50".
    const auto motors = [&](int slot) {
        return std::to_string(Gamepad_Get(slot)->LeftMotor()).substr(0, 4) + " " +
               std::to_string(Gamepad_Get(slot)->RightMotor()).substr(0, 4);
    };
    // A request lasts for one tick of the library. The next frame has none, so it sends these
    // values to the device and then sets the motors back to 0; lasting vibration needs a call in
    // every frame.
    Call(Pad(0), "__vibration_set", {RValue(0.5), RValue(1.0)});
    h.Step();
    EXPECT_EQ(motors(0), "0.50 1.00");
    h.Step();  // the runner sends the motors to the device at the start of a frame
    uint16_t low = 0, high = 0;
    ASSERT_TRUE(PadDevices_VirtualRumble(pad, &low, &high));
    // Half strength is 0.5 * 65535 = 32767.5, cut to 32767. The first motor drives the low
    // frequency and the second the high one.
    EXPECT_EQ(low, 32767);
    EXPECT_EQ(high, 65535);
    // That frame had no call: still.
    EXPECT_EQ(motors(0), "0.00 0.00");
    // Without focus: still.
    Set(h, h.State(), "__window_focus", RValue(false));
    Call(Pad(0), "__vibration_set", {RValue(0.5), RValue(1.0)});
    // Ticked by hand right after the focus flag is cleared, so no frame runs between the flag, the
    // request and the tick that has to drop it.
    Call(Pad(0), "tick");
    EXPECT_EQ(motors(0), "0.00 0.00");
    // A pad in a raw slot is never vibrated.
    ASSERT_TRUE(IsStruct(Pad(4)));
    EXPECT_EQ(Text(h.Member(Pad(4), "__vibration_support")), "0");
    Call(Pad(4), "__vibration_set", {RValue(1.0), RValue(1.0)});
    h.Step();
    EXPECT_EQ(motors(4), "0.00 0.00");
    (void)stick;
}

TEST_F(GamepadTest, GuidParsing) {
    struct Case {
        const char* guid;
        bool legacy;
        bool quiet;
        const char* parsed;  // vendor/product/description
        const char* trace;
    };
    // In the pattern the vendor is at characters 8 to 11 and the product at 16 to 19, so
    // "030000005e0400008e02..." gives 5e04 and 8e02 with the letter case kept. The legacy reading
    // takes the vendor from the first four characters instead. If characters 12 to 15 are not
    // zero, the first 20 characters become the description. An unexpected driver id only warns and
    // the ids are still read, while a wrong length or pattern yields none.
    const std::vector<Case> cases = {
        {"030000005e0400008e02000000000000", false, false, "5e04/8e02/", ""},
        {"050000007e0500000620000001800000", false, false, "7e05/0620/", ""},
        {"03000000de280000ff11000001000000", false, false, "de28/ff11/", ""},
        {"030000005e0400008e02000000000000", true, false, "0300/0000/", ""},
        {"030000005E0400008E02000000000000", false, false, "5E04/8E02/", ""},
        {"03000000de28aaaa1234000001000000", false, false, "//03000000de28aaaa1234", ""},
        {"00000000000000000000000000000000", false, false, "//", "Warning! GUID was empty\n"},
        {"00000000000000000000000000000000", false, true, "//", ""},
        {"03000000de280000ff11000101000000", false, false, "//",
         "Warning! GUID \"03000000de280000ff11000101000000\" does not fit expected pattern. VID+PID cannot be "
         "extracted\n"},
        {"03000000123400005678", false, false, "//",
         "Warning! GUID \"03000000123400005678\" does not fit expected pattern. VID+PID cannot be extracted\n"},
        {"06000000123400005678000000000000", false, false, "1234/5678/",
         "Warning! GUID \"06000000123400005678000000000000\" driver ID does not match expected (Found 0600, "
         "expect either 0300 or 0500)\n"},
        {"06000000123400005678000000000000", false, true, "1234/5678/", ""},
        {"none", false, false, "//none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        const RValue r =
            h.CallScript("__input_gamepad_guid_parse", {str(c.guid), RValue(c.legacy), RValue(c.quiet)});
        EXPECT_EQ(Text(h.Member(r, "vendor")) + "/" + Text(h.Member(r, "product")) + "/" +
                      Text(h.Member(r, "description")),
                  c.parsed);
        // Compared in every case, also where no trace is expected, so the quiet flag must silence
        // the warning and leave the parsed result as it is.
        EXPECT_EQ(Joined(Lines()), c.trace);
    }
}

// A gamepad struct of the test's own: the identity fields a discovery would have set.
RValue Identity(inputtest::InputHarness& h, int slot, const char* description, const char* vendor, const char* product,
                int buttons = 16, int axes = 4, int hats = 0) {
    // A plain struct, not a gamepad of the library, so a single script can be run on chosen ids
    // and counts without a matching device. It has no methods and no mapping.
    const RValue g = zsc::NewStruct();
    Set(h, g, "index", RValue(slot));
    Set(h, g, "description", str(description));
    Set(h, g, "guid", str("03000000000000000000000000000000"));
    Set(h, g, "vendor", str(vendor));
    Set(h, g, "product", str(product));
    // Follows the slot, as slots 0 to 3 belong to XInput. A test that wants another rule to apply
    // in such a slot has to overwrite this field afterwards.
    Set(h, g, "xinput", RValue(slot < 4));
    Set(h, g, "button_count", RValue(buttons));
    Set(h, g, "axis_count", RValue(axes));
    Set(h, g, "hat_count", RValue(hats));
    Set(h, g, "blacklisted", RValue(false));
    Set(h, g, "raw_type", str("Unknown"));
    Set(h, g, "simple_type", str("unknown"));
    return g;
}

TEST_F(GamepadTest, TypeDetection) {
    // Entries of the test's own, keyed by vendor followed directly by product, so the expected
    // types do not depend on what the library loaded.
    Set(h, h.Field("__raw_type_dictionary"), "abcd1234", str("CommunitySaturn"));
    Set(h, h.Field("__raw_type_dictionary"), "5e048e02", str("XBox360Controller"));
    struct Case {
        int slot;
        const char* description;
        const char* vendor;
        const char* product;
        const char* type;  // raw type, guessed, simple type
        // A null pointer leaves the traces unchecked, whereas an empty string demands that there
        // be none.
        const char* trace;
    };
    // The first two rows have the same ids: the XInput pad ignores the database and is guessed,
    // the other finds its type there. The rest shows the order of the guesses: "M30" and
    // "Ultimate" win over the general 8BitDo rule, "Steam" over "Xbox", and "Wii" over the right
    // Joy-Con. Letter case does not count.
    const std::vector<Case> cases = {
        {0, "XInput", "5e04", "8e02", "CommunityLikeXBox 1 xbox one", ""},
        {4, "Pad", "5e04", "8e02", "XBox360Controller 0 xbox 360", ""},
        {4, "", "", "", "Unknown 1 unknown",
         "Warning! VID+PID not found. Guessing controller type based on description = \"\"\n"},
        {4, "8BitDo Zero 2 gamepad", "0102", "0304", "Community8BitDo 1 switch",
         "Warning! VID+PID \"01020304\" not found in raw type database. Guessing controller type based on "
         "description = \"8BitDo Zero 2 gamepad\"\n"},
        {4, "8BitDo Ultimate", "", "", "CommunityLikeXBox 1 xbox one", nullptr},
        {4, "8BitDo M30 pad", "", "", "CommunitySaturn 1 unknown", nullptr},
        {4, "8bitdo snes", "", "", "Community8BitDo 1 switch", nullptr},
        {4, "Steam Xbox pad", "", "", "SteamController 1 xbox 360", nullptr},
        {4, "Wii Joy-Con (R)", "", "", "CommunityLikeSwitch 1 switch", nullptr},
        {4, "Joy-Con (R)", "", "", "SwitchJoyConRight 1 switch joycon right", nullptr},
        {4, "Xbox 360 pad", "", "", "CommunityXBox360 1 xbox 360", nullptr},
        {4, "My XBOX thing", "", "", "CommunityLikeXBox 1 xbox one", nullptr},
        {4, "MFi pad", "", "", "AppleController 1 xbox one", nullptr},
        {4, "Pad", "abcd", "1234", "CommunitySaturn 0 unknown",
         "Warning! Raw type \"CommunitySaturn\" not found in lookup table, setting simple type to \"unknown\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const RValue g = Identity(h, c.slot, c.description, c.vendor, c.product);
        Lines();
        // The script writes its result into g, so the fields are read back from the struct and not
        // from a return value.
        RunOn(g, zsc_Script___input_gamepad_set_type);
        EXPECT_EQ(Text(h.Member(g, "raw_type")) + " " + Text(h.Member(g, "guessed_type")) + " " +
                      Text(h.Member(g, "simple_type")),
                  c.type);
        const std::vector<std::string> lines = Lines();
        if (c.trace) {
            EXPECT_EQ(Joined(lines), c.trace);
        }
    }
}

TEST_F(GamepadTest, DeviceOverrides) {
    // Neighbours of an adapter: joysticks whose GUIDs hold the adapter's ids.
    ASSERT_GE(AttachJoystick(0x0e8f, 0x3013), 0);
    h.Step();
    ASSERT_TRUE(static_cast<bool>(h.CallBuiltin("gamepad_is_connected", {RValue(4)})));
    struct Case {
        int slot;
        const char* vendor;
        const char* product;
        int buttons, axes, hats;
        const char* result;  // description, raw type, guessed, and the trace
    };
    // The adapter rows differ only in the slot: 5 and 3 lie next to the joystick in slot 4 and are
    // renamed, 6 does not and stays "Pad". The rows with ids 6325 and 7505 are told apart by their
    // counts alone, so 17 buttons, or 13 with a hat, decide the type.
    const std::vector<Case> cases = {
        {5, "3412", "adbe", 12, 6, 0,
         "GameCube CommunityGameCube 0 Overridding controller 5 type to GameCube\n"},
        {5, "0d00", "0000", 15, 4, 0, "MFi Extended AppleController 0 Overriding controller 5 type to MFi\n"},
        {5, "6325", "7505", 17, 4, 0,
         "NeoGeo Mini CommunityNeoGeoMini 0 Overriding controller 5 type to NeoGeo Mini\n"},
        {5, "6325", "7505", 13, 4, 1, "N64 CommunityN64 0 Overriding controller 5 type to N64\n"},
        {5, "6325", "7505", 25, 6, 0, "Pad Unknown 1 "},  // the rule's own cases only
        {5, "0000", "0000", 25, 6, 0, "N64 Adapter CommunityN64 0 Overriding controller 5 type to N64\n"},
        {3, "0000", "0000", 25, 6, 0, "N64 Adapter CommunityN64 0 Overriding controller 3 type to N64\n"},
        {6, "0000", "0000", 25, 6, 0, "Pad Unknown 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vendor) + c.product + " " + std::to_string(c.buttons));
        const RValue g = Identity(h, c.slot, "Pad", c.vendor, c.product, c.buttons, c.axes, c.hats);
        // Needed for the row in slot 3, which Identity marks as an XInput pad.
        Set(h, g, "xinput", RValue(false));
        Lines();
        RunOn(g, zsc_Script___input_gamepad_set_type);
        std::string overrides;
        // Keeps only the override traces; the type guess before them may warn as well. The
        // shortened prefix covers both spellings that occur in the expected texts.
        for (const std::string& line : Lines())
            if (line.rfind("Overrid", 0) == 0) overrides += line + "\n";
        EXPECT_EQ(Text(h.Member(g, "description")) + " " + Text(h.Member(g, "raw_type")) + " " +
                      Text(h.Member(g, "guessed_type")) + " " + overrides,
                  c.result);
    }
    // The fifth rule: either id, and a neighbour with both.
    ASSERT_GE(AttachJoystick(0x20d6, 0xa710), 0);
    h.Step();
    // Ids appear in the GUID with their bytes swapped, so 0x20d6 reads "d620". Only the vendor
    // matches here, and the product is zero; the joystick just attached supplies both ids.
    const RValue g = Identity(h, 6, "Pad", "d620", "0000", 8, 4, 0);
    Set(h, g, "xinput", RValue(false));
    RunOn(g, zsc_Script___input_gamepad_set_type);
    EXPECT_EQ(Text(h.Member(g, "description")) + " " + Text(h.Member(g, "raw_type")), "N64 Adapter CommunityN64");
}

TEST_F(GamepadTest, DatabaseLookupPreference) {
    const RValue db = h.Field("__sdl2_database");
    // Makes an entry as the database holds it: a line split at its commas into GUID, name and
    // mapping.
    const auto definition = [&](const char* guid, const char* name) {
        return h.CallBuiltin("string_split", {str((std::string(guid) + "," + name + ",a:b0").c_str()), str(",")});
    };
    const char* guid = "03000000aaaa0000bbbb000000000000";
    // The three indexes are filled from the weakest to the strongest, and the same pad is looked
    // up after each. A new name thus shows that the index just added wins over all those already
    // there.
    Set(h, h.Member(db, "by_vendor_product"), "aaaabbbb", zsc::NewArray({definition(guid, "By ids")}));
    // Builds a new pad each time, because the script overwrites the description with the name it
    // found. If nothing is found the engine's name stays, and the trace after the bar tells why.
    const auto lookup = [&](const char* g, const char* vendor, const char* product) {
        const RValue pad = Identity(h, 5, "Engine name", vendor, product);
        Set(h, pad, "guid", str(g));
        Set(h, pad, "xinput", RValue(false));
        Set(h, pad, "sdl2_definition", undefined());
        Lines();
        RunOn(pad, zsc_Script___input_gamepad_find_in_sdl2_database);
        return Text(h.Member(pad, "description")) + (IsStruct(h.Member(pad, "sdl2_definition")) ? "" : "") +
               "|" + Joined(Lines());
    };
    EXPECT_EQ(lookup(guid, "aaaa", "bbbb"), "By ids|");
    // The key is the first 20 characters of the GUID, up to and including the product id.
    Set(h, h.Member(db, "by_description"), "03000000aaaa0000bbbb", zsc::NewArray({definition(guid, "By key")}));
    EXPECT_EQ(lookup(guid, "aaaa", "bbbb"), "By key|");
    Set(h, h.Member(db, "by_guid"), guid, definition(guid, "By GUID"));
    EXPECT_EQ(lookup(guid, "aaaa", "bbbb"), "By GUID|");
    EXPECT_EQ(lookup("03000000cccc0000dddd000000000000", "cccc", "dddd"),
              "Engine name|Warning! No SDL definition found for 03000000cccc0000dddd000000000000 (vendor=cccc, "
              "product=dddd)\n");
    // An XInput pad is never looked up.
    const RValue x = Identity(h, 0, "XInput", "aaaa", "bbbb");
    // This GUID is now present in the index by GUID, so the unchanged description shows that the
    // lookup was skipped and did not merely fail.
    Set(h, x, "guid", str(guid));
    RunOn(x, zsc_Script___input_gamepad_find_in_sdl2_database);
    EXPECT_EQ(Text(h.Member(x, "description")), "XInput");
}

TEST_F(GamepadTest, Blacklist) {
    // A table of the test's own takes the place of the loaded one for this platform, so each file
    // rule has known entries to find.
    const RValue windows = zsc::NewStruct();
    Set(h, h.Field("__blacklist_dictionary"), "windows", windows);
    const RValue byGuid = zsc::NewStruct(), byIds = zsc::NewStruct();
    Set(h, byGuid, "03000000000000000000000000000009", RValue(true));
    Set(h, byIds, "beefcafe", RValue(true));
    Set(h, windows, "guid", byGuid);
    Set(h, windows, "vid+pid", byIds);
    // The description is compared in lower case and without spaces, so "Virtual stick" is searched
    // as "virtualstick". The first entry, with its capitals and space, does not match; the second
    // does and is the one reported, before "stick" gets its turn.
    Set(h, windows, "description contains",
        zsc::NewArray({str("Virtual Stick"), str("virtualstick"), str("stick")}));
    Set(h, h.Field("__ignore_gamepad_types"), "ps4", RValue(true));
    // The description rule asks the engine about the slot instead of reading the struct, which
    // says "Pad". The matching case therefore uses slot 4 and needs this device there.
    ASSERT_GE(AttachJoystick(0x1234, 0x5678), 0);  // slot 4: "Virtual stick"
    h.Step();
    struct Case {
        const char* name;
        int slot;
        const char* vendor;
        const char* product;
        int buttons, axes, hats;
        const char* guid;
        const char* simple;
        const char* trace;  // "" when the pad is not blacklisted
    };
    const char* plain = "03000000000000000000000000000000";
    // The rows come in pairs around each limit: 21 buttons pass and 22 do not; with four axes 18
    // pass and 19 do not; with eight axes one button is enough to pass. Steam Input's ignored
    // types do not apply to a pad with vendor de28, although its simple type is the same.
    const std::vector<Case> cases = {
        {"no inputs", 5, "00f0", "0100", 0, 0, 0, plain, "unknown",
         "Warning! Controller 5 (VID+PID \"00f00100\") blacklisted: no button or axis"},
        {"Switch Pro, 21 buttons", 5, "7e05", "0920", 21, 4, 0, plain, "switch", ""},
        {"Switch Pro, 22 buttons", 5, "7e05", "0920", 22, 4, 0, plain, "switch",
         "Warning! Controller is blacklisted (Switch Pro Controller over USB)"},
        {"PS3 4 axes 19 buttons", 5, "4c05", "6802", 19, 4, 0, plain, "psx",
         "Warning! Controller is blacklisted (Incorrectly configured PS3 controller)"},
        {"PS3 8 axes 0 buttons", 5, "4c05", "6802", 0, 8, 0, plain, "psx",
         "Warning! Controller is blacklisted (Incorrectly configured PS3 controller)"},
        {"PS3 4 axes 18 buttons", 5, "4c05", "6802", 18, 4, 0, plain, "psx", ""},
        {"PS3 8 axes 1 button", 5, "4c05", "6802", 1, 8, 0, plain, "psx", ""},
        {"Steam Input type", 5, "0102", "0304", 16, 4, 0, plain, "ps4",
         "Warning! Controller type is blacklisted by Steam Input (\"ps4\")"},
        {"Steam Input's own pad", 5, "de28", "0304", 16, 4, 0, plain, "ps4", ""},
        {"file, by GUID", 5, "0102", "0304", 16, 4, 0, "03000000000000000000000000000009", "unknown",
         "Warning! Controller is blacklisted (found by GUID \"03000000000000000000000000000009\")"},
        {"file, by ids", 5, "beef", "cafe", 16, 4, 0, plain, "unknown",
         "Warning! Controller is blacklisted (found by VID+PID \"beefcafe\")"},
        {"file, by description", 4, "0102", "0304", 16, 4, 0, plain, "unknown",
         "Warning! Controller is blacklisted (banned substring \"virtualstick\" found in description)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RValue g = Identity(h, c.slot, "Pad", c.vendor, c.product, c.buttons, c.axes, c.hats);
        Set(h, g, "guid", str(c.guid));
        Set(h, g, "simple_type", str(c.simple));
        Lines();
        RunOn(g, zsc_Script___input_gamepad_set_blacklist);
        const std::string trace = Joined(Lines());
        EXPECT_EQ(trace, *c.trace ? std::string(c.trace) + "\n" : "");
        // The expected flag is derived from the trace, so a pad blacklisted without a message
        // fails, and so does a message without the flag.
        EXPECT_EQ(static_cast<bool>(h.Member(g, "blacklisted")), *c.trace != 0);
    }
}

TEST_F(GamepadTest, BlacklistedXInputPadReadsNothing) {
    const int32_t pad = WarmPad();
    const RValue g = Pad(0);
    // Set on a pad that already works and followed by a second discovery, so the entries of the
    // earlier mapping must be replaced and not just left unread.
    Set(h, g, "blacklisted", RValue(true));
    Lines();
    Call(g, "discover");
    EXPECT_EQ(Lines().front(), "Warning! Resetting Rozoz's mapping for gamepad 0");
    const RValue entries = h.Member(g, "mapping_array");
    // Checked before the loop, which reads exactly this many entries.
    ASSERT_EQ(Length(entries), 27);
    h.PadButton(pad, kButtonA, true);
    h.PadAxis(pad, 0, 32767);
    // Lets the warm-up of the second discovery pass. Without it, zeros could come from the wait
    // instead of the blacklisting.
    h.AddTime(300000);
    h.Step(2);
    for (int i = 0; i < 27; ++i) {
        const RValue e = At(entries, i);
        EXPECT_EQ(Text(h.Member(e, "type")) + Text(h.Member(e, "raw")) + Text(h.Member(e, "value")) +
                      Text(h.Member(e, "held")),
                  "undefined000")
            << Text(h.Member(e, "sdl_name"));
    }
    // An empty list counts as contained in any existing pad's map. The entries of a blacklisted
    // pad are still listed by constant, so face button 1 is found too; for the empty slot 1 even
    // the empty list gives 0.
    EXPECT_EQ(Text(h.CallScript("input_gamepad_map_contains", {RValue(0), zsc::NewArray()})), "1");
    EXPECT_EQ(Text(h.CallScript("input_gamepad_map_contains", {RValue(0), RValue(5)})), "0");
    EXPECT_EQ(Text(h.CallScript("input_gamepad_map_contains", {RValue(0), zsc::NewArray({RValue(gp_face1)})})), "1");
    EXPECT_EQ(Text(h.CallScript("input_gamepad_map_contains", {RValue(1), zsc::NewArray()})), "0");
}

TEST_F(GamepadTest, PublicQueriesWithoutAGamepad) {
    WarmPad();
    // Used as a slot below: the first number past the end of the array.
    const int length = Length(h.Field("__gamepads"));
    struct Query {
        const char* script;
        int args;
    };
    const std::vector<Query> queries = {{"input_gamepad_is_connected", 1},   {"input_gamepad_value", 2},
                                        {"input_gamepad_check_pressed", 2},  {"input_gamepad_check_released", 2},
                                        {"input_gamepad_get_description", 1}, {"input_gamepad_get_map", 1},
                                        {"input_gamepad_check", 2},          {"input_gamepad_is_axis", 2},
                                        {"input_gamepad_delta", 2},          {"input_gamepad_get_type", 1}};
    // Joins the type and text of every answer in the order of the queries. The type is needed
    // because a false bool and the number 0 have the same text.
    const auto answers = [&](const RValue& slot) {
        std::string out;
        for (const Query& q : queries) {
            const RValue r = q.args == 1 ? h.CallScript(q.script, {slot})
                                         : h.CallScript(q.script, {slot, RValue(gp_face1)});
            out += std::string(h.CallBuiltin("typeof", {r}).AsCStringOrEmpty()) + ":" + Text(r) + " ";
        }
        return out;
    };
    const std::string rejected =
        "bool:0 number:0 bool:0 bool:0 string:Unknown array:[  ] bool:0 bool:0 bool:0 string:unknown ";
    for (const RValue& slot : {undefined(), RValue(-1), RValue(-0.5), RValue(length), str("0")}) {
        SCOPED_TRACE(Text(slot));
        EXPECT_EQ(answers(slot), rejected);
    }
    // Slot 1 is in range but empty. It differs from the rejected slots in one answer: the value is
    // a bool here and a number there.
    EXPECT_EQ(answers(RValue(1)),
              "bool:0 bool:0 bool:0 bool:0 string:Unknown array:[  ] bool:0 bool:0 bool:0 string:unknown ");
    // A fraction is cut off, so 0.9 means slot 0. The sign is looked at first, which is why -0.5
    // was rejected above and not read as slot 0 as well.
    EXPECT_EQ(answers(RValue(0.9)),
              "bool:1 number:0 bool:0 bool:0 string:XInput array:[ 32781,32782,32783,32784,32778,32777,32779,"
              "32780,32773,32774,32769,32770,32771,32772,32785,32786,32787,32788,32775,32776 ] bool:0 bool:0 "
              "number:0 string:xbox one ");
    // Two lists are two arrays.
    EXPECT_FALSE(Same(h.CallScript("input_gamepad_get_map", {RValue(0)}), h.CallScript("input_gamepad_get_map", {RValue(0)})));

    // Momentary answers are false once momentary input is cleared.
    Set(h, h.State(), "__cleared", RValue(true));
    // The first 30 characters cover the first four answers: connected, value, pressed and
    // released. Clearing momentary input leaves the connection alone.
    EXPECT_EQ(answers(RValue(0)).substr(0, 30), "bool:1 number:0 bool:0 bool:0 ");
    EXPECT_EQ(Text(h.CallScript("input_gamepad_delta", {RValue(0), RValue(gp_axislh)})), "0");
    // The delta changes its type as well: a number while input runs, as in the answers for 0.9
    // above, and a bool once input is cleared.
    EXPECT_EQ(h.CallBuiltin("typeof", {h.CallScript("input_gamepad_delta", {RValue(0), RValue(gp_axislh)})})
                  .AsCStringOrEmpty(),
              std::string("bool"));

    for (const RValue& v : {RValue(32789), undefined()})
        EXPECT_EQ(Text(h.CallScript("input_gamepad_constant_get_name", {v})), "unknown");
    // The status is handed out as the library's own struct, not a copy, so a game that writes to
    // it changes the library's state.
    EXPECT_TRUE(Same(h.CallScript("input_gamepads_get_status"), h.Field("__gamepads_status")));
}

TEST_F(GamepadTest, LibraryErrorsRaise) {
    std::string error;
    // Valid players are 0 to 3, so 4 is the first index refused.
    h.CallScript("input_motion_data_get", {RValue(4)}, &error);
    EXPECT_EQ(error, LibraryError("Player index too large (4 must be less than 4)\nIncrease INPUT_MAX_PLAYERS to "
                                  "support more players"));
    EXPECT_EQ(Text(h.CallScript("input_motion_data_get")), "undefined");
    WarmPad();
    // Emptied so that the text of the first error cannot pass for the second.
    error.clear();
    // 32777 directly follows the trigger constants 32775 and 32776, and the mapping table gives it
    // to the back button.
    Call(Pad(0), "__trigger_effect_apply", {RValue(32777), zsc::NewStruct(), RValue(1)}, &error);
    EXPECT_EQ(error, LibraryError("Value 32777 not a gamepad trigger"));
}

// The text of a value with struct members in name order.
inputtest::InputHarness* s_harness = nullptr;
// Goes down through structs and arrays and leaves the rest to Text. s_harness must be set before
// the first call, and a value that contains itself would not come to an end.
std::string Canonical(const RValue& v) {
    inputtest::InputHarness& h = *s_harness;
    if (static_cast<bool>(h.CallBuiltin("is_struct", {v}))) {
        const RValue names = h.CallBuiltin("variable_struct_get_names", {v});
        std::vector<std::string> sorted;
        for (int i = 0; i < static_cast<int>(h.CallBuiltin("array_length", {names})); ++i)
            sorted.push_back(inputtest::Text(h.CallBuiltin("array_get", {names, RValue(i)})));
        // The names are sorted because the order in which a struct lists its members is no part of
        // what these tests compare.
        std::sort(sorted.begin(), sorted.end());
        std::string out = "{";
        for (const std::string& name : sorted) out += " " + name + ":" + Canonical(h.Member(v, name));
        return out + " }";
    }
    if (static_cast<bool>(h.CallBuiltin("is_array", {v}))) {
        std::string out = "[";
        for (int i = 0; i < static_cast<int>(h.CallBuiltin("array_length", {v})); ++i)
            out += " " + Canonical(h.CallBuiltin("array_get", {v, RValue(i)}));
        return out + " ]";
    }
    return inputtest::Text(h, v);
}

// Steam Input's functions, bound to the extension's global names for the test.
std::vector<std::string> s_steamCalls;
// Turns the arguments into text at once, so a later change to a struct that was passed cannot
// alter the record.
void SteamCall(const char* name, int argc, RValue** argv) {
    std::string call = name;
    for (int i = 0; i < argc; ++i) call += " " + Canonical(*argv[i]);
    s_steamCalls.push_back(call);
}
void SteamTriggerEffect(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
    SteamCall("trigger", argc, argv);
    // The answer travels back through __trigger_effect_apply, whose result the test expects to be
    // 1.
    result = RValue(true);
}
void SteamLedColour(VXObjectBase*, VXObjectBase*, RValue& result, int argc, RValue** argv) {
    SteamCall("led", argc, argv);
    RValue_SetUndefined(&result);
}

TEST_F(GamepadTest, SteamInputOutputs) {
    WarmPad();
    const RValue g = Pad(0);
    s_harness = &h;
    // The record is global and would otherwise keep the calls of an earlier run in the same
    // process.
    s_steamCalls.clear();
    const auto global = [&](const char* name, const RValue& v) {
        h.CallBuiltin("variable_global_set", {str(name), v});
    };
    global("steam_input_set_dualsense_trigger_effect", MethodOf(SteamTriggerEffect));
    global("steam_input_set_led_color", MethodOf(SteamLedColour));
    global("steam_input_sce_pad_trigger_effect_mode_off", RValue(0));
    global("steam_input_sce_pad_trigger_effect_trigger_mask_l2", RValue(1));
    global("steam_input_sce_pad_trigger_effect_trigger_mask_r2", RValue(2));
    global("steam_input_led_flag_set_color", RValue(10));
    global("steam_input_led_flag_restore_user_default", RValue(11));
    Set(h, h.State(), "__using_steamworks", RValue(true));
    Set(h, h.Field("__steam_trigger_mode"), "feedback", RValue(5));
    // The outputs below are sent to this handle, which shows up as the first argument in each
    // record. Without a handle the pad counts as having no Steam Input.
    Set(h, g, "__steam_handle", RValue(7));

    // The strength goes into the command's copy: every application sends the same.
    const RValue params = zsc::NewStruct();
    Set(h, params, "position", RValue(0.1));
    Set(h, params, "strength", RValue(0.8));
    const RValue effect = zsc::NewStruct();
    Set(h, effect, "__mode_name", str("feedback"));
    Set(h, effect, "__mode", str("feedback"));
    Set(h, effect, "__params", params);
    // Applied twice because a product written back into the effect would show only the second
    // time: 0.8 * 0.5 = 0.40 is right, while another halving would send 0.20.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Text(Call(g, "__trigger_effect_apply", {RValue(gp_shoulderrb), effect, RValue(0.5)})), "1");
    // There is one command per trigger. The left one is filled with mode 0 and no data, the right
    // one carries the effect, and the mask 2 names the right trigger alone.
    const std::string sent =
        "trigger 7 { command:[ { command_data:{ } mode:0 } { command_data:{ feedback_param:{ position:0.10 "
        "strength:0.40 } } mode:5 } ] trigger_mask:2 }";
    EXPECT_EQ(s_steamCalls, (std::vector<std::string>{sent, sent}));
    EXPECT_EQ(Text(h.Member(params, "strength")), "0.80");

    // Colour: a colour, then back to the user's.
    s_steamCalls.clear();
    Call(g, "__color_set", {RValue(255)});
    // Undefined stands for giving the colour back: it is sent as 0 with the restore flag 11 in
    // place of the set flag 10.
    Call(g, "__color_set", {undefined()});
    EXPECT_EQ(s_steamCalls, (std::vector<std::string>{"led 7 255 10", "led 7 0 11"}));

    // Light patterns of a Steam Input pad by type and slot.
    struct Case {
        int slot;
        const char* simple;
        const char* raw;
        const char* pattern;
    };
    // The value is the slot plus one, and the list marks the light that is on. The layout follows
    // the type: a row of five for ps5, a ring of four for Xbox 360 and a column of four for the
    // Joy-Con pair.
    const std::vector<Case> cases = {
        {0, "ps5", "PS5Controller", "{ layout:horizontal pattern:[ 0 0 1 0 0 ] value:1 }"},
        {2, "xbox 360", "XBox360Controller", "{ layout:radial pattern:[ 0 0 1 0 ] value:3 }"},
        {1, "switch", "SwitchJoyConPair", "{ layout:vertical pattern:[ 0 1 0 0 ] value:2 }"},
        {0, "xbox one", "CommunityLikeXBox", "undefined"},
        {4, "ps5", "PS5Controller", "undefined"},  // past the end of the pattern list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.simple);
        // The same struct serves every case with only its slot and types changed, so led_set must
        // also clear the pattern left by the case before, as the two undefined rows show.
        Set(h, g, "index", RValue(c.slot));
        Set(h, g, "simple_type", str(c.simple));
        Set(h, g, "raw_type", str(c.raw));
        Call(g, "led_set");
        EXPECT_EQ(Canonical(h.Member(g, "__led_pattern")), c.pattern);
    }
    Set(h, g, "__steam_handle", undefined());
    // The slot and type are still those of the last case, which gave no pattern either, so this
    // call checks that led_set copes without a handle.
    Call(g, "led_set");
    EXPECT_EQ(Text(h.Member(g, "__led_pattern")), "undefined");
}

}  // namespace
