// The gamepad's mapping: one entry per mapped engine constant, which turns a raw button, axis, hat
// direction or pair of them into a value, a held flag, press and release edges and a delta; and
// the builder that makes a gamepad's entries: its default cases by type, then the later stages.
#include <cmath>

#include "input/input_class.h"
#include "input/input_controller_db.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;
using namespace input::pad;

INPUT_DECLARE_METHOD(__input_class_gamepad_mapping, tick);

// function __input_class_gamepad_mapping(_zn, _raw, _type, _sdl_name) constructor
INPUT_CONSTRUCTOR(__input_class_gamepad_mapping) {
    ZSC_LINE(2);
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    ZSC_STATIC(m_tick, method(zsc_Method___input_class_gamepad_mapping_tick, false));
    const auto argument = [&](int i) { return arg(i).Kind() == KIND_UNSET ? undefined() : arg(i); };
    ZSC_LINE(6);
    self(m_zn) = argument(0);
    self(m_raw) = argument(1);
    self(m_type) = argument(2);
    self(m_sdl_name) = argument(3);
    self(m_invert) = false;
    self(m_clamp_negative) = false;
    self(m_clamp_positive) = false;
    self(m_reverse) = false;
    self(m_limited_range) = false;
    self(m_extended_range) = false;
    self(m_hat_mask) = undefined();
    self(m_scale) = 256;
    self(m_raw_negative) = undefined();
    self(m_raw_positive) = undefined();
    self(m_hat_mask_negative) = undefined();
    self(m_hat_mask_positive) = undefined();
    self(m_positive_clamp_negative) = false;
    self(m_positive_clamp_positive) = false;
    self(m_negative_clamp_negative) = false;
    self(m_negative_clamp_positive) = false;
    self(m_held_previous) = false;
    self(m_value) = 0;
    self(m_held) = false;
    self(m_press) = false;
    self(m_release) = false;
    self(m___value_previous) = undefined();
    self(m___value_delta) = 0;
    RValue_SetUndefined(&result);
}

namespace {

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One half of a paired source; a half never set reads as 0 (not pressed, centred).
double ButtonHalf(const Frame& f, const RValue& slot, const RValue& raw) {
    if (IsMissing(raw)) return 0;
    return truth(f.call(b_gamepad_button_check, slot, raw)) ? 1 : 0;
}
double AxisHalf(const Frame& f, const RValue& slot, const RValue& raw) {
    if (IsMissing(raw)) return 0;
    return real(f.call(b_gamepad_axis_value, slot, raw));
}
double HatHalf(const Frame& f, const RValue& slot, const RValue& raw, const RValue& mask) {
    if (IsMissing(raw) || IsMissing(mask)) return 0;
    const int64_t bits = static_cast<int64_t>(real(f.call(b_gamepad_hat_value, slot, raw)));
    return (bits & static_cast<int64_t>(real(mask))) > 0 ? 1 : 0;
}

}  // namespace

// tick(slot, active): this frame's value, held state, edges and delta.
INPUT_METHOD(__input_class_gamepad_mapping, tick) {
    const RValue& slot = arg(0);
    const bool active = truth(arg(1));
    // 1.-2. Last frame's state. (Each field is written once, with its final value.)
    ZSC_LINE(20);
    const bool heldPrevious = truth(self(m_held));
    self(m_held_previous) = heldPrevious;
    RValue previous = self(m___value_previous).get();
    if (!IsMissing(previous)) previous = self(m_value).get();
    // 3.-4. Rest; not yet scanning: no read and no edge.
    double value = 0;
    bool held = false;
    bool read = false;
    ZSC_LINE(34);
    if (active && truth(on(self(m___global).get(), m___window_focus))) {
        read = true;
        // 6. The source, by kind.
        const RValue type = self(m_type).get();
        if (type == RValue(int64_t{MAPPING_KIND_BUTTON})) {
            value = ButtonHalf(*this, slot, self(m_raw).get());
        } else if (type == RValue(int64_t{MAPPING_KIND_AXIS})) {
            value = AxisHalf(*this, slot, self(m_raw).get());
        } else if (type == RValue(int64_t{MAPPING_KIND_HAT})) {
            value = HatHalf(*this, slot, self(m_raw).get(), self(m_hat_mask).get());
        } else if (type == RValue(int64_t{MAPPING_KIND_HAT_ON_AXIS})) {
            value = HatHalf(*this, slot, self(m_raw_positive).get(), self(m_hat_mask_positive).get()) -
                    HatHalf(*this, slot, self(m_raw_negative).get(), self(m_hat_mask_negative).get());
        } else if (type == RValue(int64_t{MAPPING_KIND_BUTTON_TO_AXIS})) {
            value = ButtonHalf(*this, slot, self(m_raw_positive).get()) -
                    ButtonHalf(*this, slot, self(m_raw_negative).get());
        } else if (type == RValue(int64_t{MAPPING_KIND_SPLIT_AXIS})) {
            double p = AxisHalf(*this, slot, self(m_raw_positive).get());
            double n = AxisHalf(*this, slot, self(m_raw_negative).get());
            if (truth(self(m_positive_clamp_negative))) p = Clamp(p, -1, 0);
            if (truth(self(m_positive_clamp_positive))) p = Clamp(p, 0, 1);
            if (truth(self(m_negative_clamp_negative))) n = Clamp(n, -1, 0);
            if (truth(self(m_negative_clamp_positive))) n = Clamp(n, 0, 1);
            value = p - n;
        }
        // 7. Ranges and directions, in this order.
        ZSC_LINE(60);
        if (truth(self(m_limited_range))) value = 2 * value - 1;
        if (truth(self(m_extended_range))) value = 0.5 + 0.5 * value;
        if (truth(self(m_reverse))) value = -value;
        if (truth(self(m_clamp_negative))) value = Clamp(value, -1, 0);
        if (truth(self(m_clamp_positive))) value = Clamp(value, 0, 1);
        if (truth(self(m_invert))) value = 1 - value;
        // 8. Scale, clamped.
        value = Clamp((256.0 / real(self(m_scale).get())) * value, -1, 1);
        // 9.-11. The first reading is its own previous value; held past a fifth of the travel.
        if (IsMissing(previous)) previous = RValue(value);
        held = RValue(std::fabs(value)) > RValue(0.2);
    }
    ZSC_LINE(80);
    const RValue current = RValue(value);
    self(m_value) = current;
    self(m___value_previous) = previous;
    if (read) self(m___value_delta) = current - previous;
    self(m_held) = held;
    // 13. Edges, only on a tick that may read.
    const bool edge = active && heldPrevious != held;
    self(m_press) = edge && held;
    self(m_release) = edge && !held;
}

// The mapping builder, run with the gamepad as self. Its first stage is the default cases by type:
// a blacklisted gamepad gets an entry for every name of the SDL look-up table that reads nothing,
// an XInput gamepad the fixed XInput table. Then the device overrides, the SDL2 definition and the
// supplements.
INPUT_FUNCTION(__input_gamepad_set_mapping) {
    ZSC_STATIC(m___global, script(zsc_Script___input_global));
    const RValue _global = statics(m___global).get();
    const RValue gamepad = ObjectValue(self_ptr);
    const RValue os = global(v_os_type).get();
    ZSC_LINE(100);
    if (os != RValue(0)) return;

    // Case 1: blacklisted.
    if (truth(self(m_blacklisted))) {
        ZSC_LINE(104);
        const RValue table = on(_global, m___sdl2_look_up_table).get();
        const RValue names = call(b_variable_struct_get_names, table);
        const int count = LengthOf(*this, names);
        for (int i = 0; i < count; ++i) {
            const RValue name = ElementOf(*this, names, i);
            callMember(gamepad, m_set_mapping, MemberOf(*this, table, name), RValue(0.0), undefined(), name);
        }
        return;
    }

    // Case 2: XInput.
    if (truth(self(m_xinput))) {
        ZSC_LINE(116);
        struct Row {
            double constant;
            const char* name;
            int64_t kind;
            double raw;
        };
        static const Row kXInput[] = {
            {gp_padu, "dpup", MAPPING_KIND_BUTTON, 0},
            {gp_padd, "dpdown", MAPPING_KIND_BUTTON, 1},
            {gp_padl, "dpleft", MAPPING_KIND_BUTTON, 2},
            {gp_padr, "dpright", MAPPING_KIND_BUTTON, 3},
            {gp_start, "start", MAPPING_KIND_BUTTON, 4},
            {gp_select, "back", MAPPING_KIND_BUTTON, 5},
            {gp_stickl, "leftstick", MAPPING_KIND_BUTTON, 6},
            {gp_stickr, "rightstick", MAPPING_KIND_BUTTON, 7},
            {gp_shoulderl, "leftshoulder", MAPPING_KIND_BUTTON, 8},
            {gp_shoulderr, "rightshoulder", MAPPING_KIND_BUTTON, 9},
            {gp_face1, "a", MAPPING_KIND_BUTTON, 12},
            {gp_face2, "b", MAPPING_KIND_BUTTON, 13},
            {gp_face3, "x", MAPPING_KIND_BUTTON, 14},
            {gp_face4, "y", MAPPING_KIND_BUTTON, 15},
            {gp_axislh, "leftx", MAPPING_KIND_AXIS, 0},
            {gp_axislv, "lefty", MAPPING_KIND_AXIS, 1},
            {gp_axisrh, "rightx", MAPPING_KIND_AXIS, 2},
            {gp_axisrv, "righty", MAPPING_KIND_AXIS, 3},
            {gp_shoulderlb, "lefttrigger", MAPPING_KIND_AXIS, 4106},
            {gp_shoulderrb, "righttrigger", MAPPING_KIND_AXIS, 4107},
        };
        RValue left, right;
        for (const Row& row : kXInput) {
            const RValue entry =
                callMember(gamepad, m_set_mapping, row.constant, row.raw, RValue(row.kind), str(row.name));
            if (row.constant == gp_axislv || row.constant == gp_axisrv) on(entry, m_reverse) = true;
            if (row.constant == gp_shoulderlb) left = entry;
            if (row.constant == gp_shoulderrb) right = entry;
        }
        // Trigger scale: Steam Input delivers the full range; XInput reads full at 63/256 until the
        // gamepad's tick sees a trigger pass a quarter.
        ZSC_LINE(150);
        if (truth(call(b_is_numeric, self(m___steam_handle).get()))) {
            on(left, m_scale) = 255;
            on(right, m_scale) = 255;
        } else {
            on(left, m_scale) = 63;
            on(right, m_scale) = 63;
            self(m_scale_trigger) = true;
        }
        return;
    }

    // Device overrides, else the SDL2 definition and the supplements. Without an entry from any
    // stage the gamepad keeps the engine's own mapping.
    ZSC_LINE(160);
    if (db::MappingOverrides(*this, gamepad)) return;
    ZSC_LINE(162);
    db::MappingFromDefinition(*this, gamepad, _global);
    ZSC_LINE(164);
    db::MappingSupplements(*this, gamepad);
}

INPUT_SCRIPT_FILE(__input_gamepad_mapping)
