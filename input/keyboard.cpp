// The library's layer over the runner's keyboard: the current key, the three checks that answer
// false while the library does not read the keyboard, the readable key names and the set of
// ignored keys.
#include "input/global_fields.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

constexpr double kAnyKey = 1;  // vk_anykey

// if (is_string(_key)) _key = ord(string_upper(_key));
RValue KeyCode(const Frame& f, const RValue& key) {
    if (truth(f.call(f_is_string, key))) return f.call(f_ord, f.call(f_string_upper, key));
    return key;
}

// Whether the keyboard's presses and releases read now: the library reads the keyboard and has not
// cleared this frame's input.
bool EdgesRead(const Frame& f, const RValue& global) {
    return truth(f.on(global, v__keyboard_allowed)) && !truth(f.on(global, v__cleared));
}

}  // namespace

// The keyboard's current key: 0 with none held or while the keyboard is not read.
INPUT_FUNCTION(__input_keyboard_key) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    const RValue _global = statics(v_global).get();
    ZSC_LINE(3);
    if (!truth(on(_global, v__keyboard_allowed)) || !truth(call(f_keyboard_check, kAnyKey))) {
        result = 0;
        return;
    }
    const RValue os = global(v_os_type).get();
    ZSC_LINE(8);
    if (os == RValue(4)) {
        const RValue last = call(f_ord, global(v_keyboard_lastchar).get());
        if (truth(call(f_keyboard_check, last))) {
            result = last;
            return;
        }
        for (double key : {37.0, 38.0, 40.0, 39.0, 8.0})
            if (truth(call(f_keyboard_check, key))) {
                result = key;
                return;
            }
        result = 0;
    } else if (os == RValue(21)) {
        const RValue last = call(f_ord, global(v_keyboard_lastchar).get());
        if (truth(call(f_keyboard_check, last))) {
            result = last;
            return;
        }
        for (double key = 254; key >= 7; --key)
            if (truth(call(f_keyboard_check, key))) {
                result = key;
                return;
            }
        result = 0;
    } else {
        ZSC_LINE(30);
        result = global(v_keyboard_key).get();
    }
}

INPUT_FUNCTION(input_keyboard_check) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(36);
    if (!truth(on(statics(v_global), v__keyboard_allowed))) {
        result = false;
        return;
    }
    result = call(f_keyboard_check, arg(0));
}

INPUT_FUNCTION(input_keyboard_check_pressed) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(44);
    result = EdgesRead(*this, statics(v_global).get()) ? call(f_keyboard_check_pressed, arg(0)) : RValue(false);
}

INPUT_FUNCTION(input_keyboard_check_released) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(53);
    result = EdgesRead(*this, statics(v_global).get()) ? call(f_keyboard_check_released, arg(0)) : RValue(false);
}

// _global.__key_name_dict[$ string(_key)] = string(_key_name);
INPUT_FUNCTION(__input_key_name_set) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(61);
    call(f_variable_struct_set, on(statics(v_global), v__key_name_dict).get(), text(arg(0)), text(arg(1)));
}

// The readable name of a key code, or of the first character of a string.
INPUT_FUNCTION(__input_key_get_name) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(67);
    const RValue key = KeyCode(*this, arg(0));
    ZSC_LINE(68);
    const RValue name = call(f_variable_struct_get, on(statics(v_global), v__key_name_dict).get(), text(key));
    ZSC_LINE(69);
    result = truth(call(f_is_undefined, name)) ? call(f_chr, key) : name;
}

INPUT_FUNCTION(input_ignore_key_add) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(74);
    const RValue key = KeyCode(*this, arg(0));
    ZSC_LINE(75);
    if (key == RValue(kAnyKey)) {
        script(zsc_Script___input_error, ZSC_STR("Cannot ignore vk_anykey (="), kAnyKey, ZSC_STR(")"));
        return;
    }
    const RValue dict = on(statics(v_global), v__ignore_key_dict).get();
    ZSC_LINE(80);
    if (truth(call(f_variable_struct_exists, dict, text(key)))) {
        script(zsc_Script___input_trace, ZSC_STR("Could not ignore keycode "), key, ZSC_STR(", it is already ignored"));
    } else {
        call(f_variable_struct_set, dict, text(key), true);
    }
}

INPUT_FUNCTION(input_ignore_key_remove) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(88);
    const RValue key = KeyCode(*this, arg(0));
    const RValue dict = on(statics(v_global), v__ignore_key_dict).get();
    ZSC_LINE(90);
    if (truth(call(f_variable_struct_exists, dict, text(key)))) {
        call(f_variable_struct_remove, dict, text(key));
    } else {
        script(zsc_Script___input_trace, ZSC_STR("Could not un-ignore keycode "), key,
               ZSC_STR(", it is already permitted"));
    }
}

// Whether the set holds the key; a string names a member itself and is not converted.
INPUT_FUNCTION(__input_key_is_ignored) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(100);
    result = call(f_variable_struct_exists, on(statics(v_global), v__ignore_key_dict).get(), text(arg(0)));
}

INPUT_SCRIPT_FILE(__input_keyboard)
