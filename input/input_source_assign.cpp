// Handing sources to players: set, add, clear and share a source, ask whether a player uses one and
// read a player's sources; taking a source back from every player; and the source mode, the one
// global choice of who hands devices out.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_source_claim.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_VARIABLE(g___input_class_source);

ZSC_DECLARE_SCRIPT(__input_source_relinquish);
ZSC_DECLARE_SCRIPT(input_source_set);
ZSC_DECLARE_SCRIPT(input_source_clear);

namespace {

namespace KIND = __INPUT_SOURCE_KIND;
constexpr double kAll = -3;
constexpr int kFixedGamepadSlots = 12;

RValue Player(const Frame& f, const RValue& global, const RValue& index) {
    return f.on(global, v__players, static_cast<int>(index)).get();
}

void VerifySource(const Frame& f, const RValue& global, const RValue& source) {
    bool ok = truth(f.call(f_is_struct, source));
    if (ok) {
        if (truth(f.on(global, v__use_is_instanceof)))
            ok = truth(f.call(f_is_instanceof, source, f.global(g___input_class_source).get()));
        else
            ok = f.call(f_instanceof, source) == ZSC_STR("__input_class_source");
    }
    if (!ok) f.script(zsc_Script___input_error, ZSC_STR("Invalid source provided ("), source, ZSC_STR(")"));
}

void VerifyClaim(const Frame& f, const RValue& global, const RValue& source) {
    if (const char* what = ClaimRefusal(f, global, source))
        f.script(
            zsc_Script___input_error, ZSC_STR("Cannot claim "), source,
            ZSC_STR(", no ") + str(what) +
                ZSC_STR(" bindings have been created in a default profile (see __input_config_verbs_and_bindings())"));
}

// The player ends with this one source, its profile following when asked.
void Assign(const Frame& f, const RValue& player, const RValue& source, bool autoProfile) {
    f.callMember(player, v__sources_clear);
    f.callMember(player, v__source_add, source);
    if (autoProfile) f.callMember(player, v__profile_set_auto);
}

}  // namespace

namespace input {

const char* ClaimRefusal(const Frame& f, const RValue& global, const RValue& source) {
    if (SameObject(source, f.on(global, v__source_keyboard).get())) {
        if (!truth(f.on(global, v__any_keyboard_binding_defined)) && !truth(f.on(global, v__any_mouse_binding_defined)))
            return "keyboard or mouse";
    } else if (SameObject(source, f.on(global, v__source_mouse).get())) {
        if (!truth(f.on(global, v__any_mouse_binding_defined))) return "mouse";
    } else if (SameObject(source, f.on(global, v__source_touch).get())) {
        if (!truth(f.on(global, v__any_touch_binding_defined))) return "virtual button";
    } else if (f.on(source, v__source).get() == RValue(__INPUT_SOURCE_KIND::GAMEPAD)) {
        if (!truth(f.on(global, v__any_gamepad_binding_defined))) return "gamepad";
    }
    return nullptr;
}

}  // namespace input

// function input_source_set(_source, _player_index = 0, _auto_profile = true, _exclusive = true)
INPUT_FUNCTION(input_source_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue source = ArgOr(*this, 0, undefined());
    const RValue index = ArgOr(*this, 1, RValue(0));
    const bool autoProfile = truth(ArgOr(*this, 2, RValue(true)));
    const bool exclusive = truth(ArgOr(*this, 3, RValue(true)));
    ZSC_LINE(3);
    VerifyPlayerIndex(*this, index);
    const RValue player = Player(*this, _global, index);
    if (source == RValue(kAll)) {
        ZSC_LINE(7);
        if (exclusive) script(zsc_Script_input_source_clear, kAll);
        callMember(player, v__source_add, on(_global, v__source_keyboard).get());
        if (IsOs(global(v_os_type).get(), {4, 3, 20, 21}))
            callMember(player, v__source_add, on(_global, v__source_touch).get());
        else
            callMember(player, v__source_add, on(_global, v__source_mouse).get());
        ZSC_LINE(13);
        for (int slot = 0; slot < kFixedGamepadSlots; ++slot)
            callMember(player, v__source_add, on(_global, v__source_gamepad, slot).get());
        if (autoProfile) callMember(player, v__profile_set_auto);
        return;
    }
    ZSC_LINE(18);
    VerifySource(*this, _global, source);
    VerifyClaim(*this, _global, source);
    if (exclusive) script(zsc_Script___input_source_relinquish, source);
    Assign(*this, player, source, autoProfile);
}

// function input_source_add(_source, _player_index = 0, _exclusive = true)
INPUT_FUNCTION(input_source_add) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue source = ArgOr(*this, 0, undefined());
    const RValue index = ArgOr(*this, 1, RValue(0));
    const bool exclusive = truth(ArgOr(*this, 2, RValue(true)));
    ZSC_LINE(27);
    VerifyPlayerIndex(*this, index);
    VerifySource(*this, _global, source);
    VerifyClaim(*this, _global, source);
    if (exclusive) script(zsc_Script___input_source_relinquish, source);
    callMember(Player(*this, _global, index), v__source_add, source);
}

// function input_source_clear(_player_index = 0)
INPUT_FUNCTION(input_source_clear) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue index = ArgOr(*this, 0, RValue(0));
    ZSC_LINE(36);
    if (index == RValue(kAll)) {
        for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p)
            callMember(on(_global, v__players, p).get(), v__sources_clear);
        return;
    }
    VerifyPlayerIndex(*this, index);
    callMember(Player(*this, _global, index), v__sources_clear);
}

// function input_source_share(_source, _player_array, _auto_profile = true, _exclusive = true)
INPUT_FUNCTION(input_source_share) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue source = ArgOr(*this, 0, undefined());
    const RValue list = arg(1);
    const bool autoProfile = truth(ArgOr(*this, 2, RValue(true)));
    const bool exclusive = truth(ArgOr(*this, 3, RValue(true)));
    ZSC_LINE(47);
    VerifySource(*this, _global, source);
    VerifyClaim(*this, _global, source);
    // The length first: a list that is no array is refused before any player changes.
    const int count = static_cast<int>(real(call(f_array_length, list)));
    if (exclusive) script(zsc_Script___input_source_relinquish, source);
    ZSC_LINE(52);
    for (int i = 0; i < count; ++i) {
        const RValue index = At(*this, list, i);
        VerifyPlayerIndex(*this, index);
        Assign(*this, Player(*this, _global, index), source, autoProfile);
    }
}

// function input_source_using(_source, _player_index = 0)
INPUT_FUNCTION(input_source_using) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(60);
    VerifyPlayerIndex(*this, index);
    result = callMember(Player(*this, statics(v_global).get(), index), v__source_contains, arg(0));
}

// function input_source_get_array(_player_index = 0)
INPUT_FUNCTION(input_source_get_array) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue index = ArgOr(*this, 0, RValue(0));
    ZSC_LINE(66);
    VerifyPlayerIndex(*this, index);
    result = on(Player(*this, statics(v_global).get(), index), v__source_array).get();
}

// function __input_source_relinquish(_source): no player keeps the source.
INPUT_FUNCTION(__input_source_relinquish) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(72);
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p)
        callMember(on(statics(v_global).get(), v__players, p).get(), v__source_remove, arg(0));
}

// function input_source_mode_set(_mode): switching reassigns the sources once.
INPUT_FUNCTION(input_source_mode_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    const RValue mode = arg(0).Kind() == KIND_UNSET ? undefined() : arg(0);
    ZSC_LINE(79);
    if (on(_global, v__source_mode).get() != mode) {
        on(_global, v__previous_source_mode) = on(_global, v__source_mode).get();
        if (mode == RValue(INPUT_SOURCE_MODE::JOIN)) {
            ZSC_LINE(83);
            script(zsc_Script___input_trace, ZSC_STR("Storing previous source mode ("),
                   on(_global, v__previous_source_mode).get(), ZSC_STR(")"));
        } else if (mode == RValue(INPUT_SOURCE_MODE::HOTSWAP)) {
            ZSC_LINE(86);
            for (int p = 1; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) script(zsc_Script_input_source_clear, p);
        } else if (mode == RValue(INPUT_SOURCE_MODE::MIXED) || mode == RValue(INPUT_SOURCE_MODE::MULTIDEVICE)) {
            ZSC_LINE(89);
            script(zsc_Script_input_source_set, kAll, 0, false);
        }
    }
    ZSC_LINE(92);
    on(_global, v__source_mode) = mode;
}

// function input_source_mode_get()
INPUT_FUNCTION(input_source_mode_get) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(97);
    result = on(statics(v_global).get(), v__source_mode).get();
}

INPUT_SCRIPT_FILE(__input_source_assign)
