// Fixed mappings of particular devices, which the mapping builder applies in place of their SDL2
// definitions: each device is a table of rows (constant, SDL2 name, how the input is read).
#include <cstddef>

#include "input/input_controller_db.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;

namespace {

// How a row of a fixed mapping reads its input.
enum class Source { Button, Axis, Hat, HatOnAxis, ButtonToAxis, None };
// One bit each, so a row can combine them with |. The first two change the finished entry, while
// kTestTriggerBefore acts on the gamepad itself before the row's entry is made.
enum : unsigned { kReverse = 1, kClampPositive = 2, kTestTriggerBefore = 4 };

// The tables fill this by position, so the order of the fields is part of their format. Trailing
// fields left out of a row become 0, which means no second half and no flags.
struct Row {
    double constant;
    const char* name;
    Source source;
    int a = 0;  // button or axis number, hat mask, or the positive half of a pair
    int b = 0;  // the negative half of a pair
    unsigned flags = 0;
};

// Only axes 0, 1, 3 and 4 are read; the test that selects this table requires 2 and 5 to repeat 1
// and 4. The two triggers have rows without a source, so they get entries that rest at 0.
const Row kXboxOneWireless[] = {
    {gp_face1, "a", Source::Button, 0},
    {gp_face2, "b", Source::Button, 1},
    {gp_face3, "x", Source::Button, 3},
    {gp_face4, "y", Source::Button, 4},
    {gp_shoulderl, "leftshoulder", Source::Button, 6},
    {gp_shoulderr, "rightshoulder", Source::Button, 7},
    {gp_select, "back", Source::Button, 15},
    {gp_start, "start", Source::Button, 11},
    {gp_stickl, "leftstick", Source::Button, 13},
    {gp_stickr, "rightstick", Source::Button, 14},
    {gp_axislh, "leftx", Source::Axis, 0},
    {gp_axislv, "lefty", Source::Axis, 1},
    {gp_axisrh, "rightx", Source::Axis, 3},
    {gp_axisrv, "righty", Source::Axis, 4},
    {gp_padu, "dpup", Source::Hat, 1},
    {gp_padr, "dpright", Source::Hat, 2},
    {gp_padd, "dpdown", Source::Hat, 4},
    {gp_padl, "dpleft", Source::Hat, 8},
    {gp_shoulderlb, "lefttrigger", Source::None},
    {gp_shoulderrb, "righttrigger", Source::None},
    {gp_guide, "guide", Source::Button, 16},
};

// The trigger test is requested on one row only, because the flag belongs to the gamepad and not
// to an entry. Until that changes, a trigger reads 0 or 1 and nothing between.
const Row kStadia[] = {
    {gp_face1, "a", Source::Button, 0},
    {gp_face2, "b", Source::Button, 1},
    {gp_face3, "x", Source::Button, 2},
    {gp_face4, "y", Source::Button, 3},
    {gp_shoulderl, "leftshoulder", Source::Button, 4},
    {gp_shoulderr, "rightshoulder", Source::Button, 5},
    {gp_stickl, "leftstick", Source::Button, 6},
    {gp_stickr, "rightstick", Source::Button, 7},
    {gp_select, "back", Source::Button, 8},
    {gp_start, "start", Source::Button, 9},
    {gp_guide, "guide", Source::Button, 10},
    {gp_misc1, "misc1", Source::Button, 14},
    {gp_padu, "dpup", Source::Hat, 1},
    {gp_padr, "dpright", Source::Hat, 2},
    {gp_padd, "dpdown", Source::Hat, 4},
    {gp_padl, "dpleft", Source::Hat, 8},
    {gp_axislh, "leftx", Source::Axis, 0},
    {gp_axislv, "lefty", Source::Axis, 1},
    // Digital triggers until the gamepad's tick sees analogue ones.
    {gp_shoulderrb, "righttrigger", Source::Button, 11, 0, kTestTriggerBefore},
    {gp_shoulderlb, "lefttrigger", Source::Button, 12},
    {gp_axisrh, "rightx", Source::Axis, 3},
    {gp_axisrv, "righty", Source::Axis, 4},
};

// Clamping keeps only the positive half of a trigger's axis: a raw 0.6 stays 0.6, a raw -0.4 reads
// 0. A constant without a row, such as gp_select, gets no entry, since the builder stops after a
// table has been applied.
const Row kGameCube[] = {
    {gp_face1, "a", Source::Button, 0},
    {gp_face3, "x", Source::Button, 1},
    {gp_face2, "b", Source::Button, 2},
    {gp_face4, "y", Source::Button, 3},
    {gp_shoulderr, "rightshoulder", Source::Button, 4},
    {gp_start, "start", Source::Button, 7},
    {gp_padu, "dpup", Source::Button, 8},
    {gp_padd, "dpdown", Source::Button, 9},
    {gp_padl, "dpleft", Source::Button, 10},
    {gp_padr, "dpright", Source::Button, 11},
    {gp_shoulderlb, "lefttrigger", Source::Axis, 2, 0, kClampPositive},
    {gp_shoulderrb, "righttrigger", Source::Axis, 5, 0, kClampPositive},
    {gp_axislh, "leftx", Source::Axis, 0},
    {gp_axislv, "lefty", Source::Axis, 1},
    {gp_axisrh, "rightx", Source::Axis, 3},
    {gp_axisrv, "righty", Source::Axis, 4},
};

// Both vertical axes are negated when read, so a raw 1 gives -1.
const Row kMFi[] = {
    {gp_padl, "dpleft", Source::Button, 0},
    {gp_padd, "dpdown", Source::Button, 1},
    {gp_padr, "dpright", Source::Button, 2},
    {gp_padu, "dpup", Source::Button, 3},
    {gp_face1, "a", Source::Button, 4},
    {gp_face2, "b", Source::Button, 5},
    {gp_face3, "x", Source::Button, 6},
    {gp_face4, "y", Source::Button, 7},
    {gp_shoulderl, "leftshoulder", Source::Button, 8},
    {gp_shoulderr, "rightshoulder", Source::Button, 9},
    {gp_stickr, "rightstick", Source::Button, 10},
    {gp_stickl, "leftstick", Source::Button, 11},
    {gp_select, "back", Source::Button, 13},
    {gp_start, "start", Source::Button, 14},
    {gp_axislh, "leftx", Source::Axis, 0},
    {gp_axislv, "lefty", Source::Axis, 1, 0, kReverse},
    {gp_axisrh, "rightx", Source::Axis, 2},
    {gp_axisrv, "righty", Source::Axis, 3, 0, kReverse},
    {gp_shoulderlb, "lefttrigger", Source::None},
    {gp_shoulderrb, "righttrigger", Source::None},
    {gp_guide, "guide", Source::Button, 12},
};

// The stick is built from the hat's direction bits. For leftx, bit 2 gives 1, bit 8 gives -1 and
// neither gives 0, so it has no values in between.
const Row kJoyCon[] = {
    {gp_face1, "a", Source::Button, 0},
    {gp_face2, "b", Source::Button, 1},
    {gp_face3, "x", Source::Button, 2},
    {gp_face4, "y", Source::Button, 3},
    {gp_shoulderl, "leftshoulder", Source::Button, 4},
    {gp_shoulderr, "rightshoulder", Source::Button, 5},
    {gp_select, "back", Source::Button, 8},
    {gp_start, "start", Source::Button, 9},
    {gp_stickl, "leftstick", Source::Button, 10},
    {gp_stickr, "rightstick", Source::Button, 11},
    {gp_guide, "guide", Source::Button, 12},
    {gp_misc1, "misc1", Source::Button, 13},
    {gp_axislh, "leftx", Source::HatOnAxis, 2, 8},
    {gp_axislv, "lefty", Source::HatOnAxis, 4, 1},
};

const Row kNeoGeoMini[] = {
    {gp_face1, "a", Source::Button, 1},
    {gp_face2, "b", Source::Button, 0},
    {gp_face3, "x", Source::Button, 2},
    {gp_face4, "y", Source::Button, 3},
    {gp_select, "back", Source::Button, 8},
    {gp_start, "start", Source::Button, 9},
    {gp_padu, "dpup", Source::Hat, 1},
    {gp_padr, "dpright", Source::Hat, 2},
    {gp_padd, "dpdown", Source::Hat, 4},
    {gp_padl, "dpleft", Source::Hat, 8},
};

// The right stick comes from button pairs, positive half first: for rightx, button 8 alone gives
// 1, button 3 alone -1, both together 0. The 0 in the righty row is button number 0, not an empty
// half.
const Row kN64[] = {
    {gp_face1, "a", Source::Button, 1},
    {gp_face2, "b", Source::Button, 2},
    {gp_start, "start", Source::Button, 12},
    {gp_shoulderl, "leftshoulder", Source::Button, 4},
    {gp_shoulderr, "rightshoulder", Source::Button, 5},
    {gp_shoulderlb, "lefttrigger", Source::Button, 6},
    {gp_shoulderrb, "righttrigger", Source::Button, 7},
    {gp_padu, "dpup", Source::Hat, 1},
    {gp_padr, "dpright", Source::Hat, 2},
    {gp_padd, "dpdown", Source::Hat, 4},
    {gp_padl, "dpleft", Source::Hat, 8},
    {gp_axislh, "leftx", Source::Axis, 0},
    {gp_axislv, "lefty", Source::Axis, 1},
    {gp_axisrh, "rightx", Source::ButtonToAxis, 8, 3},
    {gp_axisrv, "righty", Source::ButtonToAxis, 0, 9},
};

// Traces the message, then makes the rows' entries in order.
template <size_t N>
bool Apply(const Frame& f, const RValue& gamepad, const char* message, const Row (&rows)[N]) {
    f.script(zsc_Script___input_trace, str(message));
    for (const Row& row : rows) {
        // Set before the entry is made and never cleared by this loop, so one flagged row is
        // enough for the whole table.
        if (row.flags & kTestTriggerBefore) f.on(gamepad, m_test_trigger) = true;
        const RValue name = str(row.name);
        const auto make = [&](const RValue& raw, const RValue& kind) {
            return f.callMember(gamepad, m_set_mapping, row.constant, raw, kind, name);
        };
        // Each case must assign this, because the flag writes after the switch go to it. A new
        // Source value therefore needs its own case here.
        RValue entry;
        switch (row.source) {
            case Source::Button:
                entry = make(RValue(row.a), RValue(MAPPING_KIND_BUTTON));
                break;
            case Source::Axis:
                entry = make(RValue(row.a), RValue(MAPPING_KIND_AXIS));
                break;
            case Source::Hat:
                // The raw number is the hat, which is 0 for every table; row.a is the bit to test.
                // A diagonal sets two bits, so a hat value of 3 holds both the mask 1 and mask 2
                // entries.
                entry = make(RValue(0), RValue(MAPPING_KIND_HAT));
                f.on(entry, m_hat_mask) = row.a;
                break;
            case Source::HatOnAxis:
                // For this kind tick reads the two halves and not the single raw number. A half
                // starts undefined and would read as 0, so both must be pointed at hat 0 as well
                // as given a mask.
                entry = make(RValue(0), RValue(MAPPING_KIND_HAT_ON_AXIS));
                f.on(entry, m_raw_negative) = 0;
                f.on(entry, m_raw_positive) = 0;
                f.on(entry, m_hat_mask_negative) = row.b;
                f.on(entry, m_hat_mask_positive) = row.a;
                break;
            case Source::ButtonToAxis:
                // No single raw number applies to a pair. The value is button a minus button b.
                entry = make(undefined(), RValue(MAPPING_KIND_BUTTON_TO_AXIS));
                f.on(entry, m_raw_negative) = row.b;
                f.on(entry, m_raw_positive) = row.a;
                break;
            case Source::None:
                // With no kind, tick finds no source to read and the value stays 0, yet the
                // constant still has an entry.
                entry = make(RValue(0), undefined());
                break;
        }
        // The order of these two writes doesn't matter: tick negates before it clamps, whichever
        // was set first.
        if (row.flags & kReverse) f.on(entry, m_reverse) = true;
        if (row.flags & kClampPositive) f.on(entry, m_clamp_positive) = true;
    }
    // True tells the builder to stop, so neither the SDL2 definition nor the supplements can add
    // to or alter the table's entries.
    return true;
}

}  // namespace

namespace input::db {

// Tests run from top to bottom and the first match is applied alone. Vendor and product are
// compared as exact strings, so a different spelling of the same id doesn't match.
bool MappingOverrides(const Frame& f, const RValue& gamepad) {
    const RValue os = f.global(v_os_type).get();
    const auto field = [&](const VariableRecord& v) { return f.on(gamepad, v).get(); };
    const auto is = [&](const VariableRecord& v, const char* value) { return field(v) == str(value); };
    const auto count = [&](const VariableRecord& v, int value) { return field(v) == RValue(value); };
    // Required by the MFi, NeoGeo Mini and N64 tests, where a guessed type isn't enough to choose
    // a table; the Stadia and GameCube tests accept one.
    const bool stated = field(m_guessed_type) == RValue(false);
    const RValue slot = field(m_index);
    // Reads the device at the moment of the call, unlike the stored fields above.
    const auto axis = [&](int a) { return f.call(b_gamepad_axis_value, slot, a); };
    // The live axis reads stand last, so they happen only once the ids and the button count agree.
    // The comparison is exact, with no tolerance.
    if (os == RValue(0) && is(m_vendor, "5e04") && (is(m_product, "e002") || is(m_product, "fd02")) &&
        count(m_button_count, 17) && axis(1) == axis(2) && axis(4) == axis(5))
        return Apply(f, gamepad, "Setting Xbox One Wireless controller to alternate mapping. Trigger data unavailable.",
                     kXboxOneWireless);
    if (is(m_raw_type, "CommunityStadia") && os == RValue(0))
        return Apply(f, gamepad, "Setting default Stadia controller mapping", kStadia);
    if (is(m_raw_type, "CommunityGameCube") && is(m_vendor, "3412") && is(m_product, "adbe") && os == RValue(0))
        return Apply(f, gamepad, "Setting GameCube adapter slot to alternate mapping", kGameCube);
    if (is(m_raw_type, "AppleController") && stated && os == RValue(0))
        return Apply(f, gamepad, "Setting MFi controller mapping", kMFi);
    // The ids alone don't decide this: with any other count of buttons, axes or hats the gamepad
    // falls through to the later tests.
    if (is(m_vendor, "7e05") && is(m_product, "0920") && os == RValue(0) && count(m_button_count, 16) &&
        count(m_axis_count, 4) && count(m_hat_count, 1))
        return Apply(f, gamepad, "Overriding mapping from Switch Pro to Joy-Con", kJoyCon);
    if (is(m_raw_type, "CommunityNeoGeoMini") && stated && IsOs(os, {0, 6}))
        return Apply(f, gamepad, "Overriding mapping to NeoGeo Mini", kNeoGeoMini);
    if (is(m_vendor, "6325") && is(m_product, "7505") && is(m_raw_type, "CommunityN64") && stated &&
        IsOs(os, {0, 6}))
        return Apply(f, gamepad, "Overriding mapping to N64", kN64);
    // Nothing has been written to the gamepad at this point, so the builder goes on to the SDL2
    // definition with no entries from here.
    return false;
}

}  // namespace input::db
