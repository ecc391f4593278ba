// The pad record, the mapping database and the standard and raw slots over SDL's virtual
// joysticks, read through the gamepad built-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/ds_map.h"
#include "devices/builtins_gamepad.h"
#include "devices/controller_db.h"
#include "devices/gamepad.h"
#include "host/builtins_platform.h"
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

// ---- The pad record ---------------------------------------------------------------------------

struct PadEvent {
    // Recorded here and compared by the test itself, along with the slot.
    int32_t subtype;
    std::string type;
    double index;
};
// Reads a posted event into g_events and destroys its map.
void RecordEvent(int32_t subtype, int32_t index);
// The events the pads posted, taken off the asynchronous request list.
testsupport::PostedEvents<PadEvent> g_events{RecordEvent};

std::string MapString(CDS_Map* map, const char* key) {
    DsMapEntry* e = map ? map->Find(Str(key)) : nullptr;
    // A marker instead of an empty string, so an absent key can be told from an empty value.
    return e ? e->value.AsCStringOrEmpty() : "<missing>";
}

void RecordEvent(int32_t subtype, int32_t index) {
    CDS_Map* map = DsMap_Get(index);
    DsMapEntry* pad = map ? map->Find(Str("pad_index")) : nullptr;
    // -99 stands for a map without the key, as no slot has that index.
    g_events.push_back({subtype, MapString(map, "event_type"), pad ? static_cast<double>(pad->value) : -99.0});
    DsMap_Destroy(index);
}

// Works on CGamepad objects and the mapping list directly, with no devices attached and no
// built-ins registered. The list is global, so TearDown() empties it for the mapping tests that
// share this fixture.
class PadRecord : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &console;
        g_events.clear();
    }
    void TearDown() override {
        g_events.clear();
        g_DebugConsole = saved;
        Mapping_ClearList();
    }
    testsupport::CaptureConsole console;
    tagIConsole* saved = nullptr;
};

TEST_F(PadRecord, AxisDeadZoneSignAndCodes) {
    CGamepad pad(16, 4);
    pad.SetConnected(true);
    // Beyond the zone the rest of the travel is stretched to the full range: 0.6 gives (0.6 - 0.2)
    // / (1 - 0.2) = 0.5, and 0.1 gives 0.
    pad.SetAxisDeadzone(0.2f);
    struct Case {
        float raw;
        int32_t code;
        float expected;
    };
    const Case cases[] = {
        {0.1f, 1, 0.0f}, {0.6f, 1, 0.5f}, {-1.0f, 1, -1.0f}, {0.6f, 0x8001, -0.5f}, {-1.0f, 0x8001, 1.0f},
        {0.6f, -1, 0.0f}, {0.6f, 7, 0.0f},  // negative code, index beyond the axes
    };
    for (const Case& c : cases) {
        const float axes[4] = {0, c.raw, 0, 0};
        // A null array leaves that kind of input out, so axes can be updated without buttons and
        // the reverse.
        pad.Update(nullptr, axes);
        EXPECT_NEAR(pad.AxisValue(c.code), c.expected, 1e-6) << c.raw << " code " << c.code;
    }
    // Dead zone 1 or more: full deflection for anything at or beyond it.
    pad.SetAxisDeadzone(1.0f);
    const float full[4] = {0, -1.0f, 0, 0};
    pad.Update(nullptr, full);
    EXPECT_EQ(pad.AxisValue(1), -1.0f);
    // Bit 0x1000 reads a button as an axis; with 0x8000 as well the index is out of range.
    const float buttons[16] = {0, 0, 0.75f};
    pad.Update(buttons, nullptr);
    // The low bits pick button 2, whose 0.75 comes through without a dead zone.
    EXPECT_EQ(pad.AxisValue(0x1002), 0.75f);
    EXPECT_EQ(pad.AxisValue(0x9002), 0.0f);
}

TEST_F(PadRecord, AxisHalvesAsButtons) {
    CGamepad pad(16, 4);
    pad.SetConnected(true);
    pad.SetAxisDeadzone(0.25f);
    // One axis inside the dead zone, one well positive and one well negative, so each half can be
    // tested both ways.
    const float axes[4] = {-0.1f, 0.8f, -0.9f, 0};
    pad.Update(nullptr, axes);
    EXPECT_NEAR(pad.ButtonValue(0x1000), -0.1f, 1e-6);  // positive half passes small negatives
    EXPECT_FALSE(pad.ButtonDown(0x1000));
    // 0x2000 on top selects the negative half; -0.1 is short of the 0.25 dead zone and gives 0.
    EXPECT_EQ(pad.ButtonValue(0x3000), 0.0f);
    // The negative half is returned as a positive amount and is not stretched: 0.9, not (0.9 -
    // 0.25) / 0.75.
    EXPECT_NEAR(pad.ButtonValue(0x3002), 0.9f, 1e-6);
    EXPECT_TRUE(pad.ButtonDown(0x7002));  // 0x4000 is ignored
    EXPECT_TRUE(pad.ButtonDown(0x1001));
    // An axis half has a press edge like a button: 0.8 passes the threshold in the first update.
    EXPECT_TRUE(pad.ButtonPressed(0x1001));
    EXPECT_EQ(pad.ButtonValue(0x1009), 0.0f);  // no such axis
}

TEST_F(PadRecord, TriggerThresholdPressHoldRelease) {
    CGamepad pad(16, 4);
    pad.SetConnected(true);
    float b[16] = {};
    // Changes button 10 alone and runs one update; the edges compare that update with the one
    // before.
    auto step = [&](float v) {
        b[10] = v;
        pad.Update(b, nullptr);
    };
    step(0.4f);
    EXPECT_FALSE(pad.ButtonDown(10));
    // The default threshold of 0.5 is inclusive: exactly 0.5 counts as down, while 0.49 below does
    // not.
    step(0.5f);
    EXPECT_TRUE(pad.ButtonDown(10));
    EXPECT_TRUE(pad.ButtonPressed(10));
    // The same value again: still down, but the press edge lasts a single update.
    step(0.5f);
    EXPECT_TRUE(pad.ButtonDown(10));
    EXPECT_FALSE(pad.ButtonPressed(10));
    step(0.49f);
    EXPECT_FALSE(pad.ButtonDown(10));
    EXPECT_TRUE(pad.ButtonReleased(10));
    // A threshold of 0 does not make buttons beyond the count held.
    pad.SetButtonThreshold(0.0f);
    // A button that does not exist reads 0, and 0 >= 0 would count as down, so the index has to be
    // checked before the threshold.
    EXPECT_FALSE(pad.ButtonDown(40));
    EXPECT_FALSE(pad.ButtonDown(-1));
}

TEST_F(PadRecord, DisconnectClearsAndEventsCarryTheSlot) {
    g_GamepadTable = {nullptr, nullptr};
    auto* pad = new CGamepad(16, 4);
    // The pad sits at index 1 before it is connected, so its events must carry 1; an index that
    // was merely left at 0 would show.
    g_GamepadTable[1] = pad;
    pad->SetConnected(true);
    pad->SetCountsWithHats(16, 4, 1);
    const float b[16] = {1, 1}, a[4] = {0.5f};
    const int32_t h[1] = {3};
    pad->UpdateWithHats(b, a, h);
    EXPECT_EQ(pad->HatValue(0), 3);
    pad->SetConnected(true);  // no change, no event
    pad->SetConnected(false);
    // Losing the device sets the counts to 0.
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_EQ(pad->AxisCount(), 0);
    EXPECT_EQ(pad->HatCount(), 0);
    pad->SetConnected(true);
    // Button 0 was down and the hat at 3 before the loss; a reconnected pad must not bring those
    // back.
    EXPECT_EQ(pad->ButtonValue(0), 0.0f);
    EXPECT_EQ(pad->AxisValue(0), 0.0f);
    EXPECT_EQ(pad->HatValue(0), 0);
    EXPECT_EQ(pad->HatValue(5), 0);
    // Three events for four calls, since connecting a connected pad posts nothing.
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[0].type, "gamepad discovered");
    EXPECT_EQ(g_events[1].type, "gamepad lost");
    EXPECT_EQ(g_events[2].type, "gamepad discovered");
    for (const PadEvent& e : g_events) {
        EXPECT_EQ(e.subtype, 75);
        EXPECT_EQ(e.index, 1.0);
    }
    delete pad;
    // The table is global and still holds the pointer just deleted, so it is emptied before
    // another test can look at it.
    g_GamepadTable.clear();
}

TEST_F(PadRecord, ConstantsTranslatePerKindOfSlot) {
    // For standard slots, 0 to 3, the vertical axis comes out as index 1 with the 0x8000 sign bit;
    // for raw slot 5, below, it is plain 1.
    EXPECT_EQ(Gamepad_MapAxis(0, 0x8012), 0x8001);
    EXPECT_EQ(Gamepad_MapAxis(3, 0x8014), 0x8003);
    EXPECT_EQ(Gamepad_MapAxis(5, 0x8012), 1);
    EXPECT_EQ(Gamepad_MapButton(2, 0x8007), 10);
    // A constant with no button behind it falls to 0 in a standard slot but passes unchanged in a
    // raw one.
    EXPECT_EQ(Gamepad_MapButton(2, 0x8020), 0);
    EXPECT_EQ(Gamepad_MapButton(0, 0x8001), 12);
    EXPECT_EQ(Gamepad_MapButton(0, 0x8009), 5);
    EXPECT_EQ(Gamepad_MapButton(0, 0x800D), 0);
    EXPECT_EQ(Gamepad_MapButton(4, 0x8001), 0);
    EXPECT_EQ(Gamepad_MapButton(4, 0x8020), 0x8020);
    // Codes without the 0x8000 bit are not constants and go through as they are, the axis index 7
    // below included.
    EXPECT_EQ(Gamepad_MapButton(0, 0x1003), 0x1003);
    EXPECT_EQ(Gamepad_MapAxis(1, 7), 7);
}

TEST_F(PadRecord, VibrationClampsAndDescriptionFits) {
    CGamepad pad(16, 4);
    pad.SetVibration(1.5f, -0.5f);
    EXPECT_EQ(pad.LeftMotor(), 1.0f);
    EXPECT_EQ(pad.RightMotor(), 0.0f);
    const std::string longName(700, 'x');
    pad.SetDescription(longName.c_str());
    // The name is cut to 511 characters.
    EXPECT_EQ(std::string(pad.Description()).size(), 511u);
    pad.SetDescription(nullptr);
    // Null leaves the earlier description in place.
    EXPECT_EQ(std::string(pad.Description()).size(), 511u);
}

// ---- The mapping database ---------------------------------------------------------------------

using Mappings = PadRecord;

TEST_F(Mappings, ParseAndWriteBack) {
    GamepadMapping* m = Mapping_Parse("0300000000f000000100000000000000,Test,a:b1,leftx:a0,platform:Windows");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entries[MAP_A].kind, MAPPING_BUTTON);
    EXPECT_EQ(m->entries[MAP_A].index, 1);
    EXPECT_EQ(m->entries[MAP_LEFTX].kind, MAPPING_AXIS);
    EXPECT_EQ(Mapping_ToString(m), "0300000000f000000100000000000000,Test,platform:Windows,a:b1,leftx:a0,");
    // The caller owns what Mapping_Parse() returns and frees it with this.
    Mapping_FreeOwned(m);
    // The hat mask is read after the dot, whatever the hat number's length; flags are not written.
    m = Mapping_Parse("g,N,dpup:h10.4,dpdown:h0.4,start:-b2,back:a3~,platform:linux");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->entries[MAP_DPUP].index, 10);
    EXPECT_EQ(m->entries[MAP_DPUP].hatMask, 4);
    EXPECT_EQ(m->entries[MAP_BACK].flags, MAPPING_INVERTED);
    EXPECT_EQ(Mapping_ToString(m), "g,N,platform:linux,start:b2,dpup:h10.4,dpdown:h0.4,back:a3,");
    const int32_t hats[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    // Hat 10 has bit 4 set, so the direction reads as fully pressed. A count of 11 is needed for
    // index 10 to be in range.
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_DPUP, nullptr, 0, nullptr, 0, hats, 11), 1.0f);
    Mapping_FreeOwned(m);
    // A mapping needs a GUID and a name, each ended by a comma; without the second comma there is
    // no result.
    EXPECT_EQ(Mapping_Parse("guid,only one comma"), nullptr);
}

TEST_F(Mappings, TextLinesCommentsAndFailures) {
    const std::string text =
        "# Windows\r\n0300000000f000000100000000000000,One,a:b0,platform:Windows\n\n\r\n"
        "no commas here\n0300000000f000000100000000000000,Two,a:b5,platform:Windows";
    // Comment and blank lines are neither counted nor logged, the line without commas is logged,
    // and the last line counts though no line break ends it.
    EXPECT_EQ(Mapping_ParseText(text.data(), int32_t(text.size())), 2);
    EXPECT_NE(console.Text().find("Unable to parse mapping string - no commas here\n"), std::string::npos);
    // The later one wins.
    const uint8_t guid[16] = {0x03, 0, 0, 0, 0, 0xf0, 0, 0, 0x01};
    ASSERT_NE(Mapping_FindByGUID(guid), nullptr);
    EXPECT_EQ(Mapping_FindByGUID(guid)->name, "Two");
    // The text lookup ignores case: the list has a lower-case f, the query an upper-case one.
    EXPECT_EQ(Mapping_FindByGUIDText("0300000000F000000100000000000000")->name, "Two");
    // A text beginning with a line break has an empty first line.
    console.Take();
    const char* linuxPad = "\nx,Linux pad,a:b0,platform:Linux";
    // Counted, because it parses; the platform matters at lookup, not here.
    EXPECT_EQ(Mapping_ParseText(linuxPad, int32_t(std::strlen(linuxPad))), 1);
    EXPECT_NE(console.Text().find("Unable to parse mapping string - \n"), std::string::npos);
    EXPECT_EQ(Mapping_FindByGUIDText("x"), nullptr);  // other platforms never match
    EXPECT_EQ(Mapping_ParseText(nullptr, 10), 0);
}

TEST_F(Mappings, OddFieldsAreLoggedAndSkipped) {
    const char* strings[] = {
        "g,N,a:,b:zz,x:b99999999999999999999,:,,y:a",
        "g,N,a:b1,nocolon,b:b2",
        "g,N,leftx:h1,rightx:h1.,lefty:+,unknown:b1",
        ",,",
    };
    for (const char* s : strings) {
        GamepadMapping* m = Mapping_Parse(s);
        ASSERT_NE(m, nullptr) << s;
        // Run for its effect alone: writing back entries built from odd fields must get through.
        Mapping_ToString(m);
        Mapping_FreeOwned(m);
    }
    GamepadMapping* m = Mapping_Parse("g,N,a:b1,nocolon,b:b2");
    EXPECT_EQ(m->entries[MAP_A].index, 1);
    EXPECT_EQ(m->entries[MAP_B].kind, MAPPING_UNMAPPED);  // the field without a colon ended it
    Mapping_FreeOwned(m);
    m = Mapping_Parse("g,N,x:b99999999999999999999");
    // An index too large for the type is held at INT32_MAX instead of wrapping to some valid
    // button, so the read below gives 0.
    EXPECT_EQ(m->entries[MAP_X].index, INT32_MAX);
    const float button = 1.0f;
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_X, nullptr, 0, &button, 1, nullptr, 0), 0.0f);
    Mapping_FreeOwned(m);
    EXPECT_NE(console.Text().find("Unable to parse gamepad mapping value - zz"), std::string::npos);
    const std::string huge(100000, 'q');
    // A single line of 100000 characters without a comma must be turned down without overrunning
    // anything.
    EXPECT_EQ(Mapping_ParseText(huge.data(), int32_t(huge.size())), 0);
}

TEST_F(Mappings, ValuesFromRawInputs) {
    // Covers half outputs fed by buttons, half outputs fed by half axes, a trigger on a whole axis
    // and a trigger on the positive half alone.
    GamepadMapping* m = Mapping_Parse("g,N,+leftx:b3,-leftx:b2,+lefty:+a0,-lefty:-a0,lefttrigger:a2,righttrigger:+a2");
    ASSERT_NE(m, nullptr);
    float buttons[4] = {0, 0, 1, 0};
    float axes[3] = {-0.5f, 0, -1.0f};
    // A button candidate is never skipped: the negative half is never reached.
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_LEFTX, axes, 3, buttons, 4, nullptr, 0), 0.0f);
    buttons[3] = 1;
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_LEFTX, axes, 3, buttons, 4, nullptr, 0), 1.0f);
    // Halves on both sides follow the axis.
    EXPECT_NEAR(getMappedPadValueForMappingInput(m, MAP_LEFTY, axes, 3, buttons, 4, nullptr, 0), -0.5f, 1e-6);
    axes[0] = 0.75f;
    EXPECT_NEAR(getMappedPadValueForMappingInput(m, MAP_LEFTY, axes, 3, buttons, 4, nullptr, 0), 0.75f, 1e-6);
    // A trigger on a whole axis turns -1..1 into 0..1, so -1 is fully released.
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_LEFTTRIGGER, axes, 3, buttons, 4, nullptr, 0), 0.0f);
    axes[2] = 1.0f;
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_LEFTTRIGGER, axes, 3, buttons, 4, nullptr, 0), 1.0f);
    axes[2] = -0.5f;
    // On the positive half, a negative axis counts as released; the whole-axis formula would have
    // given 0.25.
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_RIGHTTRIGGER, axes, 3, buttons, 4, nullptr, 0), 0.0f);
    // Inputs beyond the device's counts read as 0.
    EXPECT_EQ(getMappedPadValueForMappingInput(m, MAP_LEFTTRIGGER, axes, 2, buttons, 4, nullptr, 0), 0.5f);
    Mapping_FreeOwned(m);
}

}  // namespace
