// The gamepad struct: one per connected gamepad slot. It identifies the device, builds the
// library's own mapping of it, answers held / pressed / released / value / delta / axis questions
// per engine gamepad constant, and drives the motors, the light pattern, the light colour and
// the trigger effects.
#include <cmath>

#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;

// Answers input questions about one gamepad from one of two sources, chosen by m_custom_mapping:
// the engine's own mapping, or entries built by set_mapping. Construction puts the fields at rest
// and runs discover, which settles identity, mapping, lights and vibration support in that order.
// After that the tick does the work: it refreshes the entries or the stored engine values, which
// the query methods then read, and sends the motor strengths left by __vibration_set. Steam Input,
// when in use, can replace the identity and takes over the light colour.
ZSC_DECLARE_VARIABLE(g___input_class_gamepad_motion);

// The single list of method names, expanded once to declare the methods and once in the
// constructor to bind them as statics. A method left out of it would be neither declared nor
// reachable as a member.
#define INPUT_GAMEPAD_METHODS(X)                                                                           \
    X(discover) X(get_held) X(get_pressed) X(get_released) X(get_value) X(get_delta) X(is_axis)              \
    X(set_mapping) X(tick) X(virtual_set) X(led_set) X(__color_set) X(__vibration_set)                       \
    X(__trigger_effect_apply)

#define INPUT_GAMEPAD_DECLARE(name) INPUT_DECLARE_METHOD(__input_class_gamepad, name);
INPUT_GAMEPAD_METHODS(INPUT_GAMEPAD_DECLARE)
#undef INPUT_GAMEPAD_DECLARE
INPUT_DECLARE_METHOD(__input_class_gamepad_mapping, tick);
ZSC_DECLARE_SCRIPT(input_window_has_focus);

namespace {

// On the engine's mapping these four constants are read as analogue axes by get_value, while the
// rest go through the button check.
bool IsStickAxis(const RValue& c) {
    return c == RValue(gp_axislh) || c == RValue(gp_axislv) || c == RValue(gp_axisrh) || c == RValue(gp_axisrv);
}

// The mapping entry filed under a constant, or undefined.
RValue EntryFor(const Frame& f, const RValue& constant) {
    // Struct members are keyed by strings, so the constant is turned into text here exactly as
    // set_mapping does when filing. The two conversions must stay the same or lookups would miss.
    // The result is either a struct or undefined, so callers need just one test.
    const RValue table = f.self(m_mapping_zn_to_raw).get();
    if (!truth(f.call(b_is_struct, table))) return undefined();
    const RValue entry = MemberOf(f, table, text(constant));
    return truth(f.call(b_is_struct, entry)) ? entry : undefined();
}

// Position of a constant among the engine map's constants, or -1.
int EngineMapPosition(const RValue& constant) {
    // The 20 is also the size of the value and delta arrays made in the constructor and the tick,
    // and the position returned here indexes them. Change them together.
    for (int i = 0; i < 20; ++i)
        if (constant == RValue(kEngineMapConstants[i])) return i;
    return -1;
}

// A shallow copy of a struct's members.
RValue CopyStruct(const Frame& f, const RValue& source) {
    const RValue copy = NewStruct();
    // A source that is not a struct gives an empty struct, so the caller can test and set members
    // without checking first.
    if (!truth(f.call(b_is_struct, source))) return copy;
    const RValue names = f.call(b_variable_struct_get_names, source);
    const int count = LengthOf(f, names);
    for (int i = 0; i < count; ++i) {
        const RValue name = ElementOf(f, names, i);
        f.call(b_variable_struct_set, copy, name, MemberOf(f, source, name));
    }
    return copy;
}

}  // namespace

// function __input_class_gamepad(_index) constructor
INPUT_CONSTRUCTOR(__input_class_gamepad) {
    ZSC_LINE(2);
    // The global state is kept as a static next to the methods, so the methods reach it through
    // self without asking for it again.
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
#define INPUT_GAMEPAD_STATIC(name) ZSC_STATIC(m_##name, method(zsc_Method___input_class_gamepad_##name, false));
    INPUT_GAMEPAD_METHODS(INPUT_GAMEPAD_STATIC)
#undef INPUT_GAMEPAD_STATIC
    const RValue slot = arg(0);
    ZSC_LINE(20);
    self(m_index) = slot;
    self(m_description) = call(b_gamepad_get_description, slot);
    self(m_guid) = call(b_gamepad_get_guid, slot);
    // From here on these are resting values. Undefined means not known yet, and discover, called
    // at the end, fills in what it can.
    self(m_xinput) = undefined();
    self(m_raw_type) = undefined();
    self(m_simple_type) = undefined();
    self(m_sdl2_definition) = undefined();
    self(m_guessed_type) = false;
    self(m_blacklisted) = false;
    self(m_scale_trigger) = false;
    self(m_test_trigger) = false;
    self(m_vendor) = undefined();
    self(m_product) = undefined();
    self(m_custom_mapping) = false;
    self(m_mac_cleared_mapping) = false;
    self(m_button_count) = undefined();
    self(m_axis_count) = undefined();
    self(m_hat_count) = undefined();
    self(m___steam_handle_index) = undefined();
    self(m___steam_handle) = undefined();
    self(m___vibration_support) = false;
    self(m___vibration_scale) = 1;
    self(m___vibration_left) = 0;
    self(m___vibration_right) = 0;
    self(m___vibration_received_this_frame) = false;
    self(m___led_pattern) = undefined();
    self(m___motion) = undefined();
    // The same entries are reached three ways: by constant for the queries, by raw number, and as
    // a list in order of creation for the tick.
    self(m_mapping_zn_to_raw) = NewStruct();
    self(m_mapping_raw_to_zn) = NewStruct();
    self(m_mapping_array) = NewArray();
    self(m___connection_time) = global(v_current_time).get();
    // Mapped inputs are held at rest for a short while after connection. A gamepad connected at
    // time 1000 gets 1250 here, and since the tick asks for a strictly later time, scanning starts
    // at 1251.
    self(m___scan_start_time) = self(m___connection_time) + RValue(250);
    // Last tick's values of the engine map's constants (undefined before the first tick) and their
    // changes, for a gamepad on the engine's own mapping.
    self(m___engine_values) = undefined();
    // Zeros from the start, so get_delta has something to read even before the first tick.
    self(m___engine_deltas) = call(f_array_create, 20, 0);
    ZSC_LINE(60);
    // Comes last because discover reads the slot, the flags and the mapping tables set above.
    callMember(ObjectValue(self_ptr), m_discover);
    RValue_SetUndefined(&result);
}

INPUT_METHOD(__input_class_gamepad, discover) {
    const RValue _global = self(m___global).get();
    const RValue slot = self(m_index).get();
    const RValue os = global(v_os_type).get();
    // 1. The engine's own dead zone is off for this slot.
    ZSC_LINE(70);
    call(b_gamepad_set_axis_deadzone, slot, 0);
    // 2. Back to the engine's mapping.
    if (truth(self(m_custom_mapping))) {
        ZSC_LINE(74);
        // Clearing the flag matters as much as emptying the tables: set_mapping takes the engine's
        // mapping off the device only while it is false. Without the fresh tables, a second
        // discover would append new entries behind the old ones and the tick would run both.
        self(m_custom_mapping) = false;
        script(zsc_Script___input_trace, ZSC_STR("Warning! Resetting Rozoz's mapping for gamepad "), slot);
        self(m_mapping_zn_to_raw) = NewStruct();
        self(m_mapping_raw_to_zn) = NewStruct();
        self(m_mapping_array) = NewArray();
    }
    // 3. Counts.
    ZSC_LINE(82);
    self(m_button_count) = call(b_gamepad_button_count, slot);
    self(m_axis_count) = call(b_gamepad_axis_count, slot);
    self(m_hat_count) = call(b_gamepad_hat_count, slot);
    // 4. Identity, type, blacklist, mapping.
    ZSC_LINE(87);
    // These scripts build up the identity fields and then the mapping. They run before the Steam
    // step, which may overwrite the description and types, and before the light and vibration
    // steps, which read them.
    script(zsc_Script___input_gamepad_set_vid_pid);
    script(zsc_Script___input_gamepad_set_description);
    script(zsc_Script___input_gamepad_find_in_sdl2_database);
    script(zsc_Script___input_gamepad_set_type);
    script(zsc_Script___input_gamepad_set_blacklist);
    script(zsc_Script___input_gamepad_set_mapping);
    // 5. Steam Input identity and the light pattern.
    ZSC_LINE(95);
    // virtual_set goes first because led_set needs its results: the Steam handle decides whether
    // os 0 gets a pattern at all, and the simple type picks the layout.
    callMember(Self(), m_virtual_set);
    callMember(Self(), m_led_set);
    // 6. Vibration set-up.
    ZSC_LINE(99);
    // On os 0 the gamepad must also be an XInput device, while on other systems the platform's
    // permission is enough.
    self(m___vibration_support) =
        truth(on(_global, m___vibration_allowed_on_platform)) && (os != RValue(0) || truth(self(m_xinput)));
    if (truth(self(m___vibration_support))) {
        if (os == RValue(22)) {
            ZSC_LINE(103);
            // This branch leaves the vibration scale at the 1 given by the constructor.
            call(b_ps5_gamepad_set_vibration_mode, slot, 2);
        } else {
            ZSC_LINE(106);
            const bool joycon = IsOs(os, {0, 21}) &&
                                truth(script(zsc_Script___input_string_contains, self(m_raw_type).get(),
                                             ZSC_STR("JoyCon"), ZSC_STR("SwitchHandheld")));
            // The scale is applied in the tick, not when a strength is set. At 0.4, a requested
            // strength of 0.5 reaches the motor as 0.2.
            self(m___vibration_scale) = joycon ? 0.4 : 1.0;
            call(b_gamepad_set_vibration, slot, 0, 0);
        }
    }
    // 7. Motion sensors.
    ZSC_LINE(112);
    if (truth(on(_global, m___gamepad_motion_support)))
        self(m___motion) = construct(GlobalCallee(g___input_class_gamepad_motion), slot);
    // 8. What was found.
    ZSC_LINE(116);
    // Traced last, so that the line shows the identity after Steam has had its chance to replace
    // it.
    script(zsc_Script___input_trace, ZSC_STR("Gamepad "), slot, ZSC_STR(" discovered, type = \""),
           self(m_simple_type).get(), ZSC_STR("\" ("), self(m_raw_type).get(), ZSC_STR(", guessed="),
           self(m_guessed_type).get(), ZSC_STR("), description = \""), self(m_description).get(),
           ZSC_STR("\" (vendor="), self(m_vendor).get(), ZSC_STR(", product="), self(m_product).get(), ZSC_STR(")"));
}

namespace {

// get_held, get_pressed and get_released: the engine's answer, or the mapping entry's.
RValue EdgeQuery(const ScriptFrame& f, const RValue& global, const FunctionRecord& engine,
                 const VariableRecord& field) {
    // The three queries differ only in the engine function to ask and the entry field to read, and
    // pass both in. That keeps the rules for focus and unmapped constants the same for held,
    // pressed and released.
    const RValue& constant = f.arg(0);
    // Without focus the answer is false for all three. A button held while focus is lost stops
    // reading as held, and no release is reported for it through this path.
    if (!truth(f.on(global, m___window_focus))) return RValue(false);
    if (!truth(f.self(m_custom_mapping))) return f.call(engine, f.self(m_index).get(), constant);
    const RValue entry = EntryFor(f, constant);
    if (IsMissing(entry)) return RValue(false);
    return f.on(entry, field).get();
}

// A number of the custom mapping's entry for the constant; 0 for a constant it does not map.
RValue EntryNumber(const Frame& f, const RValue& constant, const VariableRecord& field) {
    const RValue entry = EntryFor(f, constant);
    return IsMissing(entry) ? RValue(0) : f.on(entry, field).get();
}

}  // namespace

INPUT_METHOD(__input_class_gamepad, get_held) {
    ZSC_LINE(130);
    result = EdgeQuery(*this, self(m___global).get(), b_gamepad_button_check, m_held);
}
INPUT_METHOD(__input_class_gamepad, get_pressed) {
    ZSC_LINE(134);
    result = EdgeQuery(*this, self(m___global).get(), b_gamepad_button_check_pressed, m_press);
}
INPUT_METHOD(__input_class_gamepad, get_released) {
    ZSC_LINE(138);
    result = EdgeQuery(*this, self(m___global).get(), b_gamepad_button_check_released, m_release);
}

INPUT_METHOD(__input_class_gamepad, get_value) {
    const RValue& constant = arg(0);
    ZSC_LINE(143);
    // The same focus rule as for the button queries. It also shapes the deltas on the engine's
    // mapping, since the tick collects its values through this method: a stick at 0.8 when focus
    // goes reads 0 at the next tick, a change of -0.8.
    if (!truth(on(self(m___global).get(), m___window_focus))) {
        result = 0;
        return;
    }
    if (!truth(self(m_custom_mapping))) {
        const RValue slot = self(m_index).get();
        // Sticks give their position, other constants become 1 or 0, so callers get a number in
        // either case.
        if (IsStickAxis(constant)) {
            result = call(b_gamepad_axis_value, slot, constant);
        } else {
            result = truth(call(b_gamepad_button_check, slot, constant)) ? 1 : 0;
        }
        return;
    }
    result = EntryNumber(*this, constant, m_value);
}

// The change since the last tick. On the engine's own mapping the gamepad's tick keeps the values
// of the engine map's constants, so a stick resting deflected reads 0, not its deflection.
INPUT_METHOD(__input_class_gamepad, get_delta) {
    const RValue& constant = arg(0);
    ZSC_LINE(162);
    if (!truth(self(m_custom_mapping))) {
        // Changes are kept for the constants in the engine map alone, and others read 0. The
        // stored number is returned as it is, so asking several times between two ticks gives the
        // same answer.
        const int position = EngineMapPosition(constant);
        result = position < 0 ? RValue(0) : ElementOf(*this, self(m___engine_deltas).get(), position);
        return;
    }
    result = EntryNumber(*this, constant, m___value_delta);
}

INPUT_METHOD(__input_class_gamepad, is_axis) {
    const RValue& constant = arg(0);
    ZSC_LINE(173);
    if (!truth(self(m_custom_mapping))) {
        // With no entry to consult, whether the two triggers count as axes depends on the device
        // being XInput or on the system. For other constants the stick test decides.
        if (constant == RValue(gp_shoulderlb) || constant == RValue(gp_shoulderrb)) {
            result = truth(self(m_xinput)) || IsOs(global(v_os_type).get(), {15, 23, 14, 22, 3, 20});
        } else {
            result = IsStickAxis(constant);
        }
        return;
    }
    const RValue entry = EntryFor(*this, constant);
    // With a custom mapping the entry's own type decides, even for a stick constant: one mapped to
    // a button is not an axis. A constant without an entry gives false.
    result = !IsMissing(entry) && on(entry, m_type).get() == RValue(int64_t{MAPPING_KIND_AXIS});
}

// set_mapping(constant, raw, type, sdl_name): adds one mapped input and returns its entry.
INPUT_METHOD(__input_class_gamepad, set_mapping) {
    const RValue& constant = arg(0);
    // An entry may have no raw number. It is then filed by constant and ticked like the others,
    // but left out of the raw-number table below.
    RValue raw = arg(1).Kind() == KIND_UNSET ? undefined() : arg(1);
    const RValue& type = arg(2);
    const RValue& name = arg(3);
    const RValue slot = self(m_index).get();
    const RValue os = global(v_os_type).get();
    // 1. The first mapped input takes the engine's own mapping off the device.
    ZSC_LINE(190);
    if (!truth(self(m_custom_mapping))) {
        // Set before anything else so that the removal below happens once per mapping. From this
        // moment the queries stop asking the engine and read entries, so constants not mapped yet
        // answer false or 0.
        self(m_custom_mapping) = true;
        if (os == RValue(1)) {
            const RValue mapping = call(b_gamepad_get_mapping, slot);
            // Either answer means the engine had no mapping to clear. The flag then stays as it
            // was, and with it the decision whether raw numbers are shifted below.
            if (mapping != ZSC_STR("") && mapping != ZSC_STR("no mapping")) {
                script(zsc_Script___input_trace, ZSC_STR("Gamepad "), slot,
                       ZSC_STR(" has a custom mapping, clearing Zanther's native mapping string"));
                self(m_mac_cleared_mapping) = true;
            }
            // A mapping string made of the GUID and the description with no inputs after them,
            // which replaces the engine's mapping with one that maps nothing.
            call(b_gamepad_test_mapping, slot,
                 call(b_gamepad_get_guid, slot) + ZSC_STR(",") + call(b_gamepad_get_description, slot) + ZSC_STR(","));
        } else if (IsOs(os, {24, 6, 0, 4})) {
            ZSC_LINE(203);
            script(zsc_Script___input_trace, ZSC_STR("Gamepad "), slot,
                   ZSC_STR(" has a custom mapping, clearing Zanther's native mapping string"));
            call(b_gamepad_remove_mapping, slot);
        } else if (!IsOs(os, {15, 23, 14, 22, 21})) {
            // Systems outside these lists get a notice and nothing more. The entry is still made,
            // and the queries use it as elsewhere.
            ZSC_LINE(208);
            script(zsc_Script___input_trace, ZSC_STR("Gamepad "), slot,
                   ZSC_STR(" cannot remove Zanther's native mapping string, this feature is not supported by Rozoz "
                           "on this platform"));
        }
    }
    // 2. The engine's neutralised mapping moves the raw numbers.
    if (truth(self(m_mac_cleared_mapping)) && os == RValue(1)) {
        // Axis 2 becomes 8 and button 0 becomes 17, while other types keep their number. This must
        // happen before the entry is built, because the entry and the raw-number table both need
        // the shifted value.
        if (type == RValue(int64_t{MAPPING_KIND_AXIS})) raw += RValue(6);
        else if (type == RValue(int64_t{MAPPING_KIND_BUTTON})) raw += RValue(17);
    }
    // 3.-7. The entry, filed by constant and raw number and appended.
    ZSC_LINE(218);
    const RValue entry = construct(method(zsc_Script___input_class_gamepad_mapping, false), constant, raw, type, name);
    // Mapping a constant again replaces its entry in this table, so the queries see the newest
    // one, while the list below keeps both.
    call(b_variable_struct_set, self(m_mapping_zn_to_raw).get(), text(constant), entry);
    if (!IsMissing(raw)) call(b_variable_struct_set, self(m_mapping_raw_to_zn).get(), text(raw), entry);
    call(b_array_push, self(m_mapping_array).get(), entry);
    // Returned so that the caller can adjust the entry, as the tick does when it marks trigger
    // entries with an extended range.
    result = entry;
}

INPUT_METHOD(__input_class_gamepad, tick) {
    const RValue _global = self(m___global).get();
    const RValue slot = self(m_index).get();
    const RValue os = global(v_os_type).get();
    ZSC_LINE(230);
    // Both corrections come before the entries are ticked, so a new scale or a newly added entry
    // takes effect in this same tick.
    if (os == RValue(0)) {
        // 1a. The XInput triggers read full at a quarter of their travel until one reads past it.
        if (truth(self(m_scale_trigger))) {
            // One trigger past a quarter, say at 0.3, is enough to correct both, and a reading of
            // exactly 0.25 is not. Clearing the flag afterwards makes this a one-time change.
            if (call(b_gamepad_axis_value, slot, 4106) > RValue(0.25) ||
                call(b_gamepad_axis_value, slot, 4107) > RValue(0.25)) {
                ZSC_LINE(236);
                const RValue left = EntryFor(*this, RValue(gp_shoulderlb));
                const RValue right = EntryFor(*this, RValue(gp_shoulderrb));
                if (!IsMissing(left)) on(left, m_scale) = 255;
                if (!IsMissing(right)) on(right, m_scale) = 255;
                self(m_scale_trigger) = false;
                script(zsc_Script___input_trace, ZSC_STR("Recalibrated XInput trigger scale for gamepad "), slot);
            }
        }
        // 1b. An analogue-trigger Stadia controller gets axis entries once its triggers differ.
        if (truth(self(m_test_trigger))) {
            // While each pair of axes reads the same there is no sign of analogue triggers, and
            // the mapping stays as it was. The first difference in either pair adds the four
            // entries, and the flag is cleared so that they are not appended again on later ticks.
            if (call(b_gamepad_axis_value, slot, 1) != call(b_gamepad_axis_value, slot, 2) ||
                call(b_gamepad_axis_value, slot, 4) != call(b_gamepad_axis_value, slot, 5)) {
                ZSC_LINE(248);
                const RValue self_value = Self();
                const RValue axis = RValue(int64_t{MAPPING_KIND_AXIS});
                callMember(self_value, m_set_mapping, gp_axisrh, 2, axis, ZSC_STR("rightx"));
                callMember(self_value, m_set_mapping, gp_axisrv, 3, axis, ZSC_STR("righty"));
                on(callMember(self_value, m_set_mapping, gp_shoulderrb, 4, axis, ZSC_STR("righttrigger")),
                   m_extended_range) = true;
                on(callMember(self_value, m_set_mapping, gp_shoulderlb, 5, axis, ZSC_STR("lefttrigger")),
                   m_extended_range) = true;
                self(m_test_trigger) = false;
                script(zsc_Script___input_trace,
                       ZSC_STR("Setting Stadia controller to analogue trigger mapping for gamepad "), slot);
            }
        }
    }

    // 2. Mapped inputs: at rest until the scan start time has passed.
    ZSC_LINE(262);
    const bool scan = global(v_current_time).get() > self(m___scan_start_time).get();
    // Read after the corrections above, since those may have appended entries that should be
    // counted.
    const RValue entries = self(m_mapping_array).get();
    const int count = LengthOf(*this, entries);
    for (int i = 0; i < count; ++i) {
        RValue r;
        const RValue entry = ElementOf(*this, entries, i);
        RValue args[2] = {slot, RValue(scan)};
        RValue* pointers[2] = {&args[0], &args[1]};
        // Called directly, with the entry as self and this gamepad as the other instance. The
        // entry receives the slot and whether scanning has begun.
        zsc_Method___input_class_gamepad_mapping_tick(entry.AsObject(), self_ptr, r, 2, pointers);
    }
    // On the engine's own mapping: the values of the engine map's constants and their changes.
    if (!truth(self(m_custom_mapping))) {
        ZSC_LINE(275);
        const RValue previous = self(m___engine_values).get();
        // There is nothing to compare with on the first tick, so the changes are 0. Otherwise a
        // stick already deflected at connection would appear to have just moved.
        const bool first = !truth(call(b_is_array, previous));
        // A new array for each tick, because the previous values are still needed while the
        // changes are worked out. A stick going from 0.25 to 0.75 gives 0.5, and 0 on the next
        // tick if it stays there. The new array replaces the old one after the loop.
        const RValue values = call(f_array_create, 20, 0);
        const RValue deltas = self(m___engine_deltas).get();
        const RValue self_value = Self();
        for (int i = 0; i < 20; ++i) {
            const RValue v = callMember(self_value, m_get_value, kEngineMapConstants[i]);
            call(b_array_set, values, i, v);
            call(b_array_set, deltas, i, first ? RValue(0) : v - ElementOf(*this, previous, i));
        }
        self(m___engine_values) = values;
    }

    // 3. The motors: this frame's strengths with focus, else still.
    ZSC_LINE(290);
    if (truth(self(m___vibration_support))) {
        // Strengths count for one tick only. Unless __vibration_set is called again before the
        // next tick, or if focus is lost, the motors are set to 0, so an effect that simply ends
        // cannot leave them running.
        if (truth(self(m___vibration_received_this_frame)) && truth(script(zsc_Script_input_window_has_focus))) {
            const RValue scale = self(m___vibration_scale).get();
            const RValue left = scale * self(m___vibration_left).get();
            const RValue right = scale * self(m___vibration_right).get();
            if (os != RValue(21)) {
                call(b_gamepad_set_vibration, slot, left, right);
            } else {
                ZSC_LINE(299);
                const RValue raw = self(m_raw_type).get();
                call(b_switch_controller_vibrate_hd, slot, 0, right, 250, left, 160);
                // A single left or right JoyCon gets the call for index 0 alone. Other types are
                // sent the same strengths for index 1 too.
                if (raw != ZSC_STR("SwitchJoyConLeft") && raw != ZSC_STR("SwitchJoyConRight"))
                    call(b_switch_controller_vibrate_hd, slot, 1, right, 250, left, 160);
            }
        } else {
            call(b_gamepad_set_vibration, slot, 0, 0);
        }
        self(m___vibration_received_this_frame) = false;
    }
}

// Binds the gamepad to its Steam Input controller and takes its identity from Steam's type tables.
INPUT_METHOD(__input_class_gamepad, virtual_set) {
    const RValue _global = self(m___global).get();
    ZSC_LINE(312);
    if (!truth(on(_global, m___using_steamworks))) return;
    const RValue os = global(v_os_type).get();
    const RValue slot = self(m_index).get();
    bool isXinput = os == RValue(0) && truth(self(m_xinput));
    RValue steamIndex = slot;
    if (os == RValue(6)) {
        ZSC_LINE(318);
        int counter = -1;
        isXinput = false;
        // Runs up to and including this slot, counting the gamepads that match on the way, so the
        // Steam index is that count less one. With matches in slots 1 and 2, slot 2 gets index 1.
        for (int i = 0; !(RValue(i) > slot); ++i) {
            if (call(b_gamepad_get_description, i) == ZSC_STR("Valve Streaming Gamepad") ||
                truth(script(zsc_Script___input_string_contains, call(b_gamepad_get_guid, i),
                             ZSC_STR("03000000de280000fc11"), ZSC_STR("03000000de280000ff11")))) {
                ++counter;
                isXinput = true;
            }
        }
        steamIndex = counter;
    }
    ZSC_LINE(330);
    self(m___steam_handle) = callGlobal(g_steam_input_get_controller_for_gamepad_index, steamIndex);
    const RValue handle = self(m___steam_handle).get();
    if (!isXinput || !truth(call(b_is_numeric, handle)) || !(handle > RValue(0))) {
        // Other methods take a numeric handle as proof of a Steam controller. A handle of 0 would
        // pass that test, so a failed lookup is put back to undefined here.
        self(m___steam_handle) = undefined();
        return;
    }
    ZSC_LINE(336);
    self(m___steam_handle_index) = callGlobal(g_steam_input_get_gamepad_index_for_controller, handle);
    // From here on an early return keeps the handle, so Steam's light and trigger calls still
    // work, and leaves the identity found by discover in place.
    if (self(m___steam_handle_index).get() == RValue(-1)) return;
    const RValue steamType = callGlobal(g_steam_input_get_input_type_for_handle, handle);
    if (!truth(call(b_is_numeric, steamType)) || steamType < RValue(0)) return;
    ZSC_LINE(341);
    // Steam's type leads to a name and a raw type, and the raw type to a simple type. The fields
    // are written after all three lookups succeed, so the description and the types cannot end up
    // describing different devices.
    const RValue name = MemberOf(*this, on(_global, m___steam_type_to_name).get(), steamType);
    if (IsMissing(name)) return;
    const RValue raw = MemberOf(*this, on(_global, m___steam_type_to_raw).get(), steamType);
    if (IsMissing(raw)) return;
    const RValue simple = MemberOf(*this, on(_global, m___simple_type_lookup).get(), raw);
    if (IsMissing(simple)) return;
    self(m_description) = name;
    self(m_raw_type) = raw;
    self(m_simple_type) = simple;
}

// The player-number light pattern.
INPUT_METHOD(__input_class_gamepad, led_set) {
    const RValue _global = self(m___global).get();
    const RValue os = global(v_os_type).get();
    const RValue slot = self(m_index).get();
    const bool steamPad = truth(call(b_is_numeric, self(m___steam_handle).get()));
    ZSC_LINE(356);
    // Cleared first, so each early return below means no pattern, even if an earlier call had set
    // one.
    self(m___led_pattern) = undefined();
    if (!(IsOs(os, {22, 21, 3, 20}) || (os == RValue(0) && steamPad))) return;
    RValue offset = RValue(0);
    RValue layout = undefined();
    const VariableRecord* patternName = &m_xbox_360;
    if (IsOs(os, {3, 20, 21})) {
        // On these systems slot 0 has no pattern and the count starts at slot 1, which the offset
        // of -1 turns into position 0 and player number 1.
        if (slot == RValue(0)) return;
        offset = RValue(-1);
    }
    const RValue raw = self(m_raw_type).get();
    if (raw == ZSC_STR("AppleController") && IsOs(os, {3, 20})) layout = ZSC_STR("horizontal");
    ZSC_LINE(368);
    const RValue simple = self(m_simple_type).get();
    // The simple type has the last word and may replace the layout chosen just above from the raw
    // type. A gamepad matched by neither has no layout and so no pattern.
    if (simple == ZSC_STR("ps5")) {
        layout = ZSC_STR("horizontal");
        patternName = &m_ps5;
    } else if (simple == ZSC_STR("switch") || simple == ZSC_STR("switch joycon left") ||
               simple == ZSC_STR("switch joycon right")) {
        layout = raw == ZSC_STR("SwitchJoyConPair") ? ZSC_STR("vertical") : ZSC_STR("horizontal");
        // A Switch controller reached through Steam keeps the default pattern table and takes only
        // its layout from here.
        if (!steamPad) patternName = &m_switch;
    } else if (simple == ZSC_STR("xbox 360")) {
        layout = ZSC_STR("radial");
    }
    ZSC_LINE(380);
    if (IsMissing(layout)) return;
    // A player position past the end of the pattern list has no pattern.
    const RValue patterns = on(on(_global, m___gamepad_led_pattern_dict).get(), *patternName).get();
    const RValue position = slot + offset;
    if (!truth(call(b_is_array, patterns)) || position < RValue(0) ||
        !(position < RValue(LengthOf(*this, patterns))))
        return;
    // The position counts from 0 and the shown value from 1. On os 22 slot 2 gives position 2,
    // value 3 and the third pattern in the list.
    self(m___led_pattern) = NewStruct({{m_value, position + RValue(1)},
                                       {m_pattern, ElementOf(*this, patterns, static_cast<int>(real(position)))},
                                       {m_layout, layout}});
}

// The light colour; undefined goes back to the default colour.
INPUT_METHOD(__input_class_gamepad, __color_set) {
    const RValue _global = self(m___global).get();
    // A call without an argument is treated like undefined, so both ask for the default colour.
    RValue color = arg(0).Kind() == KIND_UNSET ? undefined() : arg(0);
    const RValue slot = self(m_index).get();
    const RValue os = global(v_os_type).get();
    ZSC_LINE(398);
    if (truth(on(_global, m___using_steamworks))) {
        RValue flag = global(g_steam_input_led_flag_set_color).get();
        if (IsMissing(color)) {
            // The restore flag is what brings the default back. The 0 merely fills the colour
            // argument, which undefined could not do as a number.
            color = RValue(0);
            flag = global(g_steam_input_led_flag_restore_user_default).get();
        }
        const RValue handle = self(m___steam_handle).get();
        if (truth(call(b_is_numeric, handle))) callGlobal(g_steam_input_set_led_color, handle, color, flag);
        // With Steam in use the platform calls below are not reached, even when this gamepad has
        // no handle and nothing was sent.
        return;
    }
    ZSC_LINE(409);
    // On systems other than these two the request is dropped without a message.
    if (IsOs(os, {14, 22})) {
        if (!IsMissing(color)) {
            call(b_gamepad_set_color, slot, color);
        } else if (os == RValue(14)) {
            call(b_ps4_gamepad_reset_color, slot);
        } else {
            call(b_ps5_gamepad_reset_color, slot);
        }
    }
}

// This frame's motor strengths; the gamepad's tick sends them.
INPUT_METHOD(__input_class_gamepad, __vibration_set) {
    ZSC_LINE(421);
    // Stored unscaled and not sent here. If this is called more than once before a tick, the last
    // strengths win, since they replace the earlier ones and are not added up.
    self(m___vibration_left) = arg(0);
    self(m___vibration_right) = arg(1);
    self(m___vibration_received_this_frame) = true;
}

// __trigger_effect_apply(trigger, effect, strength): the platform call's result, or false. The
// command carries a scaled copy of the effect's parameters, so applying an effect again (as every
// regain of focus does) sends the same strength.
INPUT_METHOD(__input_class_gamepad, __trigger_effect_apply) {
    const RValue _global = self(m___global).get();
    const RValue& trigger = arg(0);
    const RValue& effect = arg(1);
    const RValue& strength = arg(2);
    const RValue os = global(v_os_type).get();
    ZSC_LINE(432);
    int triggerIndex;
    if (trigger == RValue(gp_shoulderlb)) {
        // The index picks this trigger's place in the two-part Steam command built below: 0 for
        // left, 1 for right.
        triggerIndex = 0;
    } else if (trigger == RValue(gp_shoulderrb)) {
        triggerIndex = 1;
    } else {
        script(zsc_Script___input_error, ZSC_STR("Value "), trigger, ZSC_STR(" not a gamepad trigger"));
        result = false;
        return;
    }
    ZSC_LINE(442);
    if (os == RValue(22)) {
        // The effect makes the platform call itself and gets the strength unscaled.
        result = callMember(effect, m___apply_ps5, self(m_index).get(), trigger, strength);
        return;
    }
    if (truth(on(_global, m___using_steamworks)) && !truth(on(_global, m___on_wine)) && os == RValue(0)) {
        ZSC_LINE(448);
        const RValue off = global(g_steam_input_sce_pad_trigger_effect_mode_off).get();
        // The command has a part for each trigger. Both start as off with their own empty data,
        // and only the one for the requested trigger is filled in.
        const RValue commands = NewArray({NewStruct({{m_mode, off}, {m_command_data, NewStruct()}}),
                                          NewStruct({{m_mode, off}, {m_command_data, NewStruct()}})});
        const RValue entry = ElementOf(*this, commands, triggerIndex);
        on(entry, m_mode) = MemberOf(*this, on(_global, m___steam_trigger_mode).get(), on(effect, m___mode).get());
        const RValue params = CopyStruct(*this, on(effect, m___params).get());
        // One parameter is scaled at most, with strength taking precedence over amplitude. A
        // strength parameter of 8 applied at 0.5 is sent as 4 while the effect keeps its 8.
        // Effects with neither are sent as they are.
        if (truth(call(b_variable_struct_exists, params, ZSC_STR("strength")))) {
            on(params, m_strength) = on(params, m_strength) * strength;
        } else if (truth(call(b_variable_struct_exists, params, ZSC_STR("amplitude")))) {
            on(params, m_amplitude) = on(params, m_amplitude) * strength;
        }
        // The data member is named after the mode, with "_param" added, so the mode name held by
        // the effect must match the name the Steam call reads.
        call(b_variable_struct_set, on(entry, m_command_data).get(),
             text(on(effect, m___mode_name).get()) + ZSC_STR("_param"), params);
        ZSC_LINE(462);
        // The mask names the one trigger this command is for, so it has to agree with the part
        // filled in above.
        const RValue mask = triggerIndex == 1 ? global(g_steam_input_sce_pad_trigger_effect_trigger_mask_r2).get()
                                              : global(g_steam_input_sce_pad_trigger_effect_trigger_mask_l2).get();
        const RValue command = NewStruct({{m_command, commands}, {m_trigger_mask, mask}});
        const RValue handle = self(m___steam_handle).get();
        // Without a Steam handle nothing is sent and the caller gets false, the same answer as on
        // systems that have no trigger effects.
        result = truth(call(b_is_numeric, handle))
                     ? callGlobal(g_steam_input_set_dualsense_trigger_effect, handle, command)
                     : RValue(false);
        return;
    }
    result = false;
}

INPUT_SCRIPT_FILE(__input_gamepad)
