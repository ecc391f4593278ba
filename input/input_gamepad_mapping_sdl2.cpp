// The later stages of the mapping builder: the mapping an SDL2 definition spells ("a:b1",
// "-leftx:h0.8", "lefttrigger:a2~" ...), and the two supplements (the touchpad button of a
// PS4-style pad, the guide button of an Ouya). The fixed mappings of particular devices are in
// input_gamepad_overrides.cpp.
#include <cstdint>
#include <string>

#include "input/input_controller_db.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"

ZSC_DECLARE_SCRIPT(__input_axis_is_directional);

using namespace zsc;
using namespace input;
using namespace input::pad;

namespace {

// A whole number of up to five digits, optionally followed by a point and more digits: the form
// of a raw number in a definition. The fraction's first digit, if any, is written to *digit.
bool ReadNumber(const std::string& s, int* whole, int* digit) {
    size_t i = 0;
    int value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (i >= 5) return false;
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    if (i == 0) return false;
    *digit = -1;
    if (i < s.size()) {
        if (s[i] != '.' || i + 1 >= s.size()) return false;
        *digit = s[i + 1] - '0';
        for (size_t j = i + 1; j < s.size(); ++j)
            if (s[j] < '0' || s[j] > '9') return false;
    }
    *whole = value;
    return true;
}

bool IsStickAxis(double c) { return c == gp_axislh || c == gp_axislv || c == gp_axisrh || c == gp_axisrv; }

// One element of a definition.
void ReadElement(const Frame& f, const RValue& gamepad, const RValue& table, const RValue& element) {
    const std::string full = text(element).AsCStringOrEmpty();
    const auto parseWarning = [&] {
        f.script(zsc_Script___input_trace, ZSC_STR("Warning! Mapping entry could not be parsed (full string was \""),
                 str(full.c_str()), ZSC_STR("\")"));
    };
    // 1.-2. Name part (with its output half) and source part.
    const size_t colon = full.find(':');
    std::string name = colon == std::string::npos ? std::string() : full.substr(0, colon);
    std::string source = colon == std::string::npos ? full : full.substr(colon + 1);
    int half = 0;
    if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
        half = name[0] == '-' ? -1 : 1;
        name.erase(0, 1);
    }
    // 3. The engine constant.
    const RValue nameValue = str(name.c_str());
    const RValue constantValue = MemberOf(f, table, nameValue);
    if (constantValue.Kind() != KIND_REAL) {
        f.script(zsc_Script___input_trace, ZSC_STR("Warning! Entry name \""), nameValue,
                 ZSC_STR("\" not recognised (full string was \""), str(full.c_str()), ZSC_STR("\")"));
        return;
    }
    const double constant = real(constantValue);
    // 4. Inversion.
    bool invert = false, reverse = false, rangeNegative = false, rangePositive = false;
    if (!source.empty() && source.back() == '~') {
        source.pop_back();
        (IsStickAxis(constant) ? reverse : invert) = true;
    }
    // 5. Range characters, then the kind letter.
    int64_t kind = -1;
    size_t i = 0;
    for (; i < source.size() && kind < 0; ++i) {
        const char c = source[i];
        if (c == '-') {
            rangeNegative = true;
        } else if (c == '+') {
            rangePositive = true;
        } else if (c == 'b') {
            kind = half ? MAPPING_KIND_BUTTON_TO_AXIS : MAPPING_KIND_BUTTON;
        } else if (c == 'a') {
            kind = half ? MAPPING_KIND_SPLIT_AXIS : MAPPING_KIND_AXIS;
        } else if (c == 'h') {
            kind = half ? MAPPING_KIND_HAT_ON_AXIS : MAPPING_KIND_HAT;
        } else {
            parseWarning();
        }
    }
    // 6. The raw number (and a hat's direction bit): without one the element makes nothing.
    int raw = 0, direction = -1;
    const bool hat = kind == MAPPING_KIND_HAT || kind == MAPPING_KIND_HAT_ON_AXIS;
    if (kind < 0 || !ReadNumber(source.substr(i), &raw, &direction) || (hat && direction < 0)) {
        parseWarning();
        return;
    }
    // 7. The entry: made by the first element for the constant, filled by later ones.
    const RValue filed = MemberOf(f, f.on(gamepad, m_mapping_zn_to_raw).get(), text(RValue(constant)));
    RValue entry = truth(f.call(b_is_struct, filed)) ? filed : undefined();
    const RValue kindValue = RValue(kind);
    if (kind == MAPPING_KIND_HAT_ON_AXIS || kind == MAPPING_KIND_BUTTON_TO_AXIS) {
        if (IsMissing(entry)) entry = f.callMember(gamepad, m_set_mapping, constant, undefined(), kindValue, nameValue);
        if (half < 0) f.on(entry, m_raw_negative) = raw;
        if (half > 0) f.on(entry, m_raw_positive) = raw;
    } else if (kind == MAPPING_KIND_SPLIT_AXIS) {
        if (IsMissing(entry)) entry = f.callMember(gamepad, m_set_mapping, constant, undefined(), kindValue, nameValue);
        if (half < 0) {
            f.on(entry, m_raw_negative) = raw;
            if (rangeNegative) f.on(entry, m_negative_clamp_negative) = true;
            if (rangePositive) f.on(entry, m_negative_clamp_positive) = true;
        } else {
            f.on(entry, m_raw_positive) = raw;
            if (rangeNegative) f.on(entry, m_positive_clamp_negative) = true;
            if (rangePositive) f.on(entry, m_positive_clamp_positive) = true;
        }
    } else {
        if (IsMissing(entry)) {
            entry = f.callMember(gamepad, m_set_mapping, constant, RValue(raw), kindValue, nameValue);
        } else {
            f.script(zsc_Script___input_trace, ZSC_STR("Warning! Mapping for \""), str(full.c_str()),
                     ZSC_STR("\" is a redefinition of entry name \""), nameValue, ZSC_STR("\""));
        }
        if (invert) f.on(entry, m_invert) = true;
        if (reverse) f.on(entry, m_reverse) = true;
        if (rangeNegative) f.on(entry, m_clamp_negative) = true;
        if (rangePositive) f.on(entry, m_clamp_positive) = true;
    }
    // 8. A hat's direction bit.
    if (kind == MAPPING_KIND_HAT) f.on(entry, m_hat_mask) = direction;
    if (kind == MAPPING_KIND_HAT_ON_AXIS) {
        if (half < 0) f.on(entry, m_hat_mask_negative) = direction;
        if (half > 0) f.on(entry, m_hat_mask_positive) = direction;
    }
    // 9. An axis on a trigger or button rests at -1: it reads 0 .. 1.
    if ((kind == MAPPING_KIND_AXIS || kind == MAPPING_KIND_SPLIT_AXIS) &&
        !truth(f.script(zsc_Script___input_axis_is_directional, constant)) &&
        f.call(b_gamepad_axis_count, f.on(gamepad, m_index).get()) >= RValue(raw))
        f.on(entry, m_extended_range) = true;
}

// The entry filed for a constant reads the raw number given.
bool HasRaw(const Frame& f, const RValue& gamepad, double constant, int raw) {
    const RValue entry = MemberOf(f, f.on(gamepad, m_mapping_zn_to_raw).get(), text(RValue(constant)));
    return truth(f.call(b_is_struct, entry)) && f.on(entry, m_raw).get() == RValue(raw);
}

}  // namespace

namespace input::db {


void MappingFromDefinition(const Frame& f, const RValue& gamepad, const RValue& global) {
    const RValue definition = f.on(gamepad, m_sdl2_definition).get();
    if (!truth(f.call(b_is_array, definition))) {
        f.script(zsc_Script___input_trace, ZSC_STR("No SDL2 remapping available, falling back to Zanther's mapping ("),
                 f.call(b_gamepad_get_mapping, f.on(gamepad, m_index).get()), ZSC_STR(")"));
        return;
    }
    const RValue table = f.on(global, m___sdl2_look_up_table).get();
    // The elements after the GUID and the name, up to the one before the last: the last element
    // (the platform field of a whole line) is never read.
    const int end = LengthOf(f, definition) - 1;
    for (int i = 2; i < end; ++i) ReadElement(f, gamepad, table, ElementOf(f, definition, i));
}

void MappingSupplements(const Frame& f, const RValue& gamepad) {
    const RValue raw = f.on(gamepad, m_raw_type).get();
    if (f.on(gamepad, m_simple_type).get() == ZSC_STR("ps4") && raw != ZSC_STR("XInputPS4Controller") &&
        !truth(f.call(b_is_struct, MemberOf(f, f.on(gamepad, m_mapping_zn_to_raw).get(), text(RValue(gp_touchpad))))) &&
        HasRaw(f, gamepad, gp_face3, 0) && HasRaw(f, gamepad, gp_face1, 1) && HasRaw(f, gamepad, gp_face2, 2) &&
        HasRaw(f, gamepad, gp_face4, 3))
        f.callMember(gamepad, m_set_mapping, gp_touchpad, 13, RValue(MAPPING_KIND_BUTTON), ZSC_STR("touchpad"));
    if (raw == ZSC_STR("CommunityOuya"))
        f.callMember(gamepad, m_set_mapping, gp_guide, 15, RValue(MAPPING_KIND_BUTTON), ZSC_STR("guide"));
}

}  // namespace input::db
