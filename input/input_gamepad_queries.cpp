// The library's gamepads each frame (discovery: new gamepads get their struct, connected ones tick,
// lost ones are dropped) and the public gamepad queries: connection status, releases, description,
// type, the list of mapped constants, and a player's motion data.
#include "input/input_binding.h"
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;
using namespace input::pad;

ZSC_DECLARE_VARIABLE(g___input_class_source);

INPUT_DECLARE_METHOD(__input_class_player, __motion_data_get);

namespace {

ZSC_DEFINE_VARIABLE(m_get_released, "get_released");

constexpr int64_t kSourceKindGamepad = 2;

RValue State(const Frame& f) { return f.script(zsc_Script___input_global); }

}  // namespace

// function __input_gamepads_tick(_steam_handles_changed): the gamepads' part of the library's tick.
// From the library's eleventh frame on, the arrays of gamepads and gamepad sources grow with the
// runner's slot count; each known, connected gamepad ticks; a lost one is dropped (its motors
// stopped, its source taken from the players outside the mixed and multidevice modes); a newly
// connected slot gets its gamepad struct, ticked from the next frame on.
INPUT_FUNCTION(__input_gamepads_tick) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue _global = statics(m___global).get();
    const bool steamChanged = truth(arg(0));
    ZSC_LINE(3);
    if (!(on(_global, m___frame).get() > RValue(10))) return;
    const RValue gamepads = on(_global, m___gamepads).get();
    const RValue sources = on(_global, m___source_gamepad).get();
    const RValue mode = on(_global, m___source_mode).get();
    const bool keepSources = mode == RValue(INPUT_SOURCE_MODE::MIXED) || mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE);
    // 1.-2. Grow the arrays with the slot count; they never shrink.
    ZSC_LINE(10);
    const int devices = static_cast<int>(real(call(b_gamepad_get_device_count)));
    while (LengthOf(*this, gamepads) < devices) call(b_array_push, gamepads, undefined());
    while (LengthOf(*this, sources) < devices) {
        const RValue source = construct(global(g___input_class_source).get(), RValue(kSourceKindGamepad),
                                        RValue(LengthOf(*this, sources)));
        call(b_array_push, sources, source);
        if (keepSources)
            callMember(ElementOf(*this, on(_global, m___players).get(), 0), m___source_add, source);
    }
    // 3. Each slot.
    const int count = LengthOf(*this, gamepads);
    for (int g = 0; g < count; ++g) {
        ZSC_LINE(22);
        const RValue gamepad = ElementOf(*this, gamepads, g);
        const bool known = truth(call(b_is_struct, gamepad));
        const bool connected = truth(call(b_gamepad_is_connected, g));
        if (known && connected) {
            if (steamChanged) {
                callMember(gamepad, m_virtual_set);
                callMember(gamepad, m_led_set);
            }
            callMember(gamepad, m_tick);
        } else if (known) {
            ZSC_LINE(32);
            script(zsc_Script___input_trace, ZSC_STR("Gamepad "), g, ZSC_STR(" disconnected"));
            call(b_gamepad_set_vibration, on(gamepad, m_index).get(), 0, 0);
            call(b_array_set, gamepads, g, undefined());
            if (!keepSources) {
                const RValue source = ElementOf(*this, sources, g);
                const RValue players = on(_global, m___players).get();
                for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) {
                    const RValue player = ElementOf(*this, players, p);
                    if (truth(callMember(player, m___source_contains, source))) {
                        ZSC_LINE(41);
                        script(zsc_Script___input_trace, ZSC_STR("Player "), p, ZSC_STR(" gamepad disconnected"));
                        callMember(player, m___source_remove, source);
                    }
                }
            }
        } else if (connected) {
            ZSC_LINE(48);
            script(zsc_Script___input_trace, ZSC_STR("Gamepad "), g, ZSC_STR(" connected"));
            script(zsc_Script___input_trace, ZSC_STR("New gamepad = \""), call(b_gamepad_get_description, g),
                   ZSC_STR("\", GUID=\""), call(b_gamepad_get_guid, g), ZSC_STR("\", buttons = "),
                   call(b_gamepad_button_count, g), ZSC_STR(", axes = "), call(b_gamepad_axis_count, g),
                   ZSC_STR(", hats = "), call(b_gamepad_hat_count, g));
            call(b_array_set, gamepads, g, construct(method(zsc_Script___input_class_gamepad, false), g));
        }
    }
}

INPUT_FUNCTION(input_gamepads_get_status) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(60);
    result = on(statics(m___global).get(), m___gamepads_status).get();
}

INPUT_FUNCTION(input_gamepad_check_released) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue _global = statics(m___global).get();
    ZSC_LINE(66);
    if (truth(on(_global, m___cleared))) {
        result = false;
        return;
    }
    const RValue gamepad = GamepadInSlot(*this, _global, arg(0));
    result = IsMissing(gamepad) ? RValue(false) : RValue(truth(callMember(gamepad, m_get_released, arg(1))));
}

INPUT_FUNCTION(input_gamepad_get_description) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(76);
    const RValue gamepad = GamepadInSlot(*this, statics(m___global).get(), arg(0));
    result = IsMissing(gamepad) ? ZSC_STR("Unknown") : on(gamepad, m_description).get();
}

// The constants the gamepad answers for: its entries' in the order they were made, or, on the
// engine's own mapping, the engine map's twenty. Always a new array.
INPUT_FUNCTION(input_gamepad_get_map) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(84);
    const RValue gamepad = GamepadInSlot(*this, statics(m___global).get(), arg(0));
    const RValue map = NewArray();
    result = map;
    if (IsMissing(gamepad)) return;
    if (!truth(on(gamepad, m_custom_mapping))) {
        for (double constant : kEngineMapConstants) call(b_array_push, map, constant);
        return;
    }
    ZSC_LINE(93);
    const RValue entries = on(gamepad, m_mapping_array).get();
    const int count = LengthOf(*this, entries);
    for (int i = 0; i < count; ++i) call(b_array_push, map, on(ElementOf(*this, entries, i), m_zn).get());
}

INPUT_FUNCTION(input_gamepad_get_type) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_LINE(100);
    const RValue gamepad = GamepadInSlot(*this, statics(m___global).get(), arg(0));
    result = IsMissing(gamepad) ? ZSC_STR("unknown") : on(gamepad, m_simple_type).get();
}

// function input_motion_data_get(_player_index = 0)
INPUT_FUNCTION(input_motion_data_get) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 0, RValue(0));
    ZSC_LINE(108);
    VerifyPlayerIndex(*this, index);
    const RValue player = ElementOf(*this, on(statics(m___global).get(), m___players).get(), static_cast<int>(real(index)));
    result = callMember(player, m___motion_data_get);
}

// The player's motion reading: in the mixed mode without a gyro gamepad, the sum over every
// gamepad's reader; otherwise the reader of its gyro gamepad (multidevice) or its own gamepad.
INPUT_METHOD(__input_class_player, __motion_data_get) {
    const RValue _global = State(*this);
    const RValue mode = on(_global, m___source_mode).get();
    const RValue gyro = self(m___gyro_gamepad).get();
    ZSC_LINE(120);
    // The mixed reading is one struct shared by every player, kept in the global state.
    if (mode == RValue(INPUT_SOURCE_MODE::MIXED) && IsMissing(gyro)) {
        static const VariableRecord* const kFields[] = {&m_acceleration_x,     &m_acceleration_y,
                                                        &m_acceleration_z,     &m_angular_velocity_x,
                                                        &m_angular_velocity_y, &m_angular_velocity_z};
        RValue mixed = on(_global, m___mixed_motion).get();
        if (!truth(call(b_is_struct, mixed))) {
            mixed = NewStruct();
            on(_global, m___mixed_motion) = mixed;
        }
        for (const VariableRecord* field : kFields) on(mixed, *field) = 0;
        const RValue gamepads = on(_global, m___gamepads).get();
        const int count = LengthOf(*this, gamepads);
        bool any = false;
        for (int g = 0; g < count; ++g) {
            const RValue gamepad = ElementOf(*this, gamepads, g);
            if (!truth(call(b_is_struct, gamepad))) continue;
            const RValue reader = on(gamepad, m___motion).get();
            if (!truth(call(b_is_struct, reader))) continue;
            const RValue reading = callMember(reader, m___tick);
            // A gamepad without a reader, or a reader without a reading, adds nothing.
            if (!truth(call(b_is_struct, reading))) continue;
            any = true;
            for (const VariableRecord* field : kFields) on(mixed, *field) = on(mixed, *field) + on(reading, *field).get();
        }
        if (!any) on(mixed, m_acceleration_y) = -1;
        result = mixed;
        return;
    }
    ZSC_LINE(146);
    const RValue slot = mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE) && !IsMissing(gyro)
                            ? gyro
                            : callMember(Self(), m___source_get_gamepad);
    const RValue gamepad = GamepadInSlot(*this, _global, slot);
    if (IsMissing(gamepad)) return;
    const RValue reader = on(gamepad, m___motion).get();
    if (truth(call(b_is_struct, reader))) result = callMember(reader, m___tick);
}

INPUT_SCRIPT_FILE(__input_gamepad_queries)
