// Editing a player's bindings: reading, writing and clearing one slot (player, profile, verb,
// alternate), setting a binding so that no other slot keeps the same input, swapping two slots,
// finding the slots that hold an input, whether a player's devices can produce a binding, and the
// properties of one binding value (its gamepad, its thresholds, its name).
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_profile_exists);
ZSC_DECLARE_SCRIPT(input_verb_get_group);
ZSC_DECLARE_SCRIPT(input_verb_consume);
ZSC_DECLARE_SCRIPT(input_binding_get);
ZSC_DECLARE_SCRIPT(input_binding_set);
ZSC_DECLARE_SCRIPT(input_binding_remove);
ZSC_DECLARE_SCRIPT(input_binding_swap);
ZSC_DECLARE_SCRIPT(input_binding_test_collisions);
ZSC_DECLARE_SCRIPT(input_binding_get_name);

namespace {

ZSC_DEFINE_VARIABLE(m_verb, "verb");
ZSC_DEFINE_VARIABLE(m_alternate, "alternate");

bool Missing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
int Length(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(f_array_length, array))); }
bool IsBinding(const Frame& f, const RValue& v) { return truth(f.script(zsc_Script_input_value_is_binding, v)); }

void VerifyAlternate(const Frame& f, const RValue& alternate) {
    VerifyBelow(f, alternate, RValue(INPUT_MAX_ALTERNATE_BINDINGS), "Invalid \"alternate\" argument (",
                "\"alternate\" argument too large (",
                ")\nIncrease INPUT_MAX_ALTERNATE_BINDINGS for more alternate binding slots");
}

// The profile must exist for the player; undefined stands for the current profile. A player index
// that is a string other than "default" is left to the caller's own check.
void VerifyProfileName(const Frame& f, const RValue& profile, const RValue& playerIndex) {
    if (playerIndex.Kind() == KIND_STRING && playerIndex != ZSC_STR("default")) return;
    if (!truth(f.script(zsc_Script_input_profile_exists, profile, playerIndex)))
        f.script(zsc_Script___input_error, ZSC_STR("Profile name \""), profile, ZSC_STR("\" doesn't exist"));
}

void VerifyBinding(const Frame& f, const RValue& binding) {
    if (!IsBinding(f, binding)) f.script(zsc_Script___input_error, ZSC_STR("Value provided is not a binding"));
}

RValue PlayerAt(const Frame& f, const RValue& global, const RValue& index) {
    return f.on(global, v__players, static_cast<int>(real(index))).get();
}

// Two labels name the same input; in the multidevice mode bindings tied to different gamepads
// do not collide.
bool Collides(const Frame& f, const RValue& global, const RValue& slot, const RValue& binding, bool byGamepad) {
    if (!truth(f.call(f_is_struct, slot))) return false;
    if (f.on(slot, v__label).get() != f.on(binding, v__label).get()) return false;
    if (!byGamepad || f.on(global, v__source_mode).get() != RValue(INPUT_SOURCE_MODE::MULTIDEVICE)) return true;
    const RValue a = f.on(slot, v__gamepad_index).get();
    const RValue b = f.on(binding, v__gamepad_index).get();
    return Missing(a) || Missing(b) || a == b;
}

RValue CollisionRecord(const RValue& verb, int alternate) {
    return NewStruct({{m_verb, verb}, {m_alternate, RValue(int64_t{alternate})}});
}

// The slots of a profile that hold the binding's input: of every verb, or (with a verb) of the
// verbs that share its group or have none.
RValue FindSlots(const ScriptFrame& f, const RValue& global, const RValue& player, const RValue& profile,
                 const RValue& binding, const RValue* verb) {
    const RValue found = NewArray();
    const RValue verbs = f.on(global, v__basic_verb_array).get();
    const RValue group = verb ? f.script(zsc_Script_input_verb_get_group, *verb) : undefined();
    const RValue groups = f.on(global, v__verb_to_group_dict).get();
    const int count = Length(f, verbs);
    for (int i = 0; i < count; ++i) {
        const RValue other = At(f, verbs, i);
        if (verb && !Missing(group)) {
            const RValue otherGroup = f.call(f_variable_struct_get, groups, other);
            if (!Missing(otherGroup) && otherGroup != group) continue;
        }
        for (int k = 0; k < static_cast<int>(INPUT_MAX_ALTERNATE_BINDINGS); ++k) {
            const RValue slot = f.callMember(player, v__binding_get, profile, other, k, false);
            if (Collides(f, global, slot, binding, verb != nullptr)) f.call(f_array_push, found, CollisionRecord(other, k));
        }
    }
    return found;
}

// The player index, alternate and profile name a slot function takes from argument `first` on.
struct SlotArgs {
    RValue index, alternate, profile;
};
SlotArgs SlotArgsFrom(const ScriptFrame& f, int first) {
    return {ArgOr(f, first, RValue(0)), ArgOr(f, first + 1, RValue(0)), ArgOr(f, first + 2, undefined())};
}

// The first four property scripts refuse anything but a binding.
void VerifyParameter(const Frame& f, const RValue& binding) {
    if (!IsBinding(f, binding))
        f.script(zsc_Script___input_error, ZSC_STR("Parameter is not a binding (typeof="), f.call(f_typeof, binding),
                 ZSC_STR(")"));
}

}  // namespace

// function input_binding_get(_verb, _player_index = 0, _alternate = 0, _profile_name = undefined)
INPUT_FUNCTION(input_binding_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const auto [index, alternate, profile] = SlotArgsFrom(*this, 1);
    ZSC_LINE(5);
    VerifyAlternate(*this, alternate);
    VerifyBasicVerb(*this, _global, verb);
    VerifyProfileName(*this, profile, index);
    ZSC_LINE(9);
    if (index.Kind() == KIND_STRING) {
        if (index != ZSC_STR("default"))
            script(zsc_Script___input_error, ZSC_STR("Player \""), index, ZSC_STR("\" not supported"));
        if (Missing(profile))
            script(zsc_Script___input_error,
                   ZSC_STR("Source must be specified when getting a binding from the default player"));
        const RValue stored = callMember(on(_global, v__default_player).get(), v__binding_get, profile, verb, alternate, false);
        result = truth(call(f_is_struct, stored)) ? callMember(stored, v__duplicate) : stored;
        return;
    }
    ZSC_LINE(19);
    VerifyPlayerIndex(*this, index);
    result = callMember(PlayerAt(*this, _global, index), v__binding_get, profile, verb, alternate, true);
}

// function input_binding_set(_verb, _binding, _player_index = 0, _alternate = 0, _profile_name = undefined)
INPUT_FUNCTION(input_binding_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const RValue& binding = arg(1);
    const auto [index, alternate, profile] = SlotArgsFrom(*this, 2);
    ZSC_LINE(26);
    VerifyPlayerIndex(*this, index);
    VerifyAlternate(*this, alternate);
    VerifyBasicVerb(*this, _global, verb);
    VerifyProfileName(*this, profile, index);
    VerifyBinding(*this, binding);
    ZSC_LINE(32);
    callMember(PlayerAt(*this, _global, index), v__binding_set, profile, verb, alternate, binding);
}

// function input_binding_remove(_verb, _player_index = 0, _alternate = 0, _profile_name = undefined):
// the slot takes a new empty binding.
INPUT_FUNCTION(input_binding_remove) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const auto [index, alternate, profile] = SlotArgsFrom(*this, 1);
    ZSC_LINE(38);
    VerifyPlayerIndex(*this, index);
    VerifyAlternate(*this, alternate);
    VerifyProfileName(*this, profile, index);
    // A name that is no basic verb has no slots to clear.
    VerifyBasicVerb(*this, _global, verb);
    ZSC_LINE(44);
    callMember(PlayerAt(*this, _global, index), v__binding_remove, profile, verb, alternate);
}

// function input_binding_set_safe(_verb, _binding, _player_index = 0, _alternate = 0, _profile_name = undefined):
// the slot that already holds the input takes the binding the target slot held.
INPUT_FUNCTION(input_binding_set_safe) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const RValue& binding = arg(1);
    const auto [index, alternate, profile] = SlotArgsFrom(*this, 2);
    ZSC_LINE(50);
    VerifyBasicVerb(*this, _global, verb);
    VerifyPlayerIndex(*this, index);
    VerifyAlternate(*this, alternate);
    if (!IsBinding(*this, binding)) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Value isn't a binding, ignoring"));
        result = false;
        return;
    }
    ZSC_LINE(58);
    const RValue collisions = script(zsc_Script_input_binding_test_collisions, verb, binding, index, profile);
    const int count = Length(*this, collisions);
    if (count == 0) {
        script(zsc_Script_input_binding_set, verb, binding, index, alternate, profile);
    } else {
        ZSC_LINE(63);
        if (count > 1)
            script(zsc_Script___input_trace,
                   ZSC_STR("Warning! More than one binding collision found, resolution may not be desirable"));
        const RValue resolved = callMember(PlayerAt(*this, _global, index), v__profile_get, profile);
        if (Missing(resolved)) {
            script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot set binding, profile was "), resolved);
            result = false;
            return;
        }
        ZSC_LINE(71);
        const RValue first = At(*this, collisions, 0);
        const RValue otherVerb = on(first, m_verb).get();
        const RValue otherAlternate = on(first, m_alternate).get();
        if (otherVerb == verb && otherAlternate == alternate) {
            script(zsc_Script___input_trace, ZSC_STR("New binding ("), script(zsc_Script_input_binding_get_name, binding),
                   ZSC_STR(") is the same as existing binding for profile="), resolved, ZSC_STR(", verb="), verb,
                   ZSC_STR(", alternate="), alternate);
        } else {
            ZSC_LINE(78);
            script(zsc_Script___input_trace, ZSC_STR("Collision found in profile="), resolved, ZSC_STR(", verb="),
                   otherVerb, ZSC_STR(", alternate="), otherAlternate);
            script(zsc_Script_input_binding_swap, verb, alternate, otherVerb, otherAlternate, index, resolved);
            script(zsc_Script_input_binding_set, verb, binding, index, alternate, resolved);
        }
    }
    ZSC_LINE(84);
    script(zsc_Script_input_verb_consume, verb, index);
    result = true;
}

// function input_binding_swap(_verb_a, _alternate_a, _verb_b, _alternate_b, _player_index = 0, _profile_name = undefined)
INPUT_FUNCTION(input_binding_swap) {
    const RValue& verbA = arg(0);
    const RValue alternateA = ArgOr(*this, 1, RValue(0));
    const RValue& verbB = arg(2);
    const RValue alternateB = ArgOr(*this, 3, RValue(0));
    const RValue index = ArgOr(*this, 4, RValue(0));
    const RValue profile = ArgOr(*this, 5, undefined());
    ZSC_LINE(92);
    VerifyPlayerIndex(*this, index);
    VerifyProfileName(*this, profile, index);
    const RValue a = script(zsc_Script_input_binding_get, verbA, index, alternateA, profile);
    const RValue b = script(zsc_Script_input_binding_get, verbB, index, alternateB, profile);
    ZSC_LINE(97);
    if (Missing(b)) {
        script(zsc_Script_input_binding_remove, verbA, index, alternateA, profile);
    } else {
        script(zsc_Script_input_binding_set, verbA, b, index, alternateA, profile);
    }
    if (Missing(a)) {
        script(zsc_Script_input_binding_remove, verbB, index, alternateB, profile);
    } else {
        script(zsc_Script_input_binding_set, verbB, a, index, alternateB, profile);
    }
}

// function input_binding_test_collisions(_verb, _binding, _player_index = 0, _profile_name = undefined):
// the slots that hold the same input among the verbs that could be confused with this one.
INPUT_FUNCTION(input_binding_test_collisions) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& verb = arg(0);
    const RValue& binding = arg(1);
    const RValue index = ArgOr(*this, 2, RValue(0));
    const RValue profile = ArgOr(*this, 3, undefined());
    ZSC_LINE(110);
    VerifyBasicVerb(*this, _global, verb);
    VerifyPlayerIndex(*this, index);
    VerifyProfileName(*this, profile, index);
    VerifyBinding(*this, binding);
    ZSC_LINE(115);
    const RValue player = PlayerAt(*this, _global, index);
    const RValue resolved = callMember(player, v__profile_get, profile);
    if (Missing(resolved)) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot test binding collisions, profile was "), resolved);
        result = NewArray();
        return;
    }
    result = FindSlots(*this, _global, player, resolved, binding, &verb);
}

// function input_binding_get_verbs(_binding, _player_index = 0, _profile_name = undefined): every slot
// that holds the same input, whatever its group or gamepad.
INPUT_FUNCTION(input_binding_get_verbs) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue& binding = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    const RValue profile = ArgOr(*this, 2, undefined());
    ZSC_LINE(128);
    VerifyPlayerIndex(*this, index);
    VerifyProfileName(*this, profile, index);
    VerifyBinding(*this, binding);
    const RValue player = PlayerAt(*this, _global, index);
    const RValue resolved = callMember(player, v__profile_get, profile);
    ZSC_LINE(134);
    if (Missing(resolved)) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Cannot get verbs from binding, profile was "), resolved);
        result = NewArray();
        return;
    }
    result = FindSlots(*this, _global, player, resolved, binding, nullptr);
}

// function input_binding_is_valid(_binding, _player_index = 0): whether a source the player holds
// now can produce the binding.
INPUT_FUNCTION(input_binding_is_valid) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue& binding = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(143);
    VerifyPlayerIndex(*this, index);
    if (Missing(binding)) {
        result = false;
        return;
    }
    VerifyBinding(*this, binding);
    ZSC_LINE(149);
    result = callMember(PlayerAt(*this, statics(v_global).get(), index), v__sources_validate_binding, binding);
}

// ---- Properties of one binding -----------------------------------------------------------------

INPUT_FUNCTION(input_binding_gamepad_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(155);
    VerifyParameter(*this, arg(0));
    callMember(arg(0), v__gamepad_set, arg(1));
}

INPUT_FUNCTION(input_binding_gamepad_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(161);
    VerifyParameter(*this, arg(0));
    result = callMember(arg(0), v__gamepad_get);
}

INPUT_FUNCTION(input_binding_threshold_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(167);
    VerifyParameter(*this, arg(0));
    callMember(arg(0), v__threshold_set, arg(1), arg(2));
}

INPUT_FUNCTION(input_binding_threshold_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(173);
    VerifyParameter(*this, arg(0));
    result = callMember(arg(0), v__threshold_get);
}

INPUT_FUNCTION(input_binding_get_name) {
    ZSC_LINE(179);
    result = IsBinding(*this, arg(0)) ? on(arg(0), v__label).get() : RValue(ZSC_STR("not a binding"));
}

INPUT_SCRIPT_FILE(__input_binding_slots)
