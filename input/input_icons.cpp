// Icons: what to draw for a binding. Categories (keyboard and mouse, one per gamepad type, and the
// single icons of "not a binding" and "empty") map binding labels to icon values; the query picks
// the category by the binding's device and falls back to the platform's gamepad table. The
// library's default tables are installed by `__input_config_icons` at start-up.
#include <iterator>

#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_class.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_verb_checks.h"

using namespace zsc;
using namespace input;

ZSC_DECLARE_SCRIPT(input_binding_get);
ZSC_DECLARE_SCRIPT(input_binding_get_icon);
ZSC_DECLARE_SCRIPT(input_player_get_gamepad_type);
ZSC_DECLARE_SCRIPT(input_icons_gamepad);
ZSC_DECLARE_SCRIPT(input_icons_keyboard_and_mouse);
ZSC_DECLARE_SCRIPT(input_icon_not_a_binding);
ZSC_DECLARE_SCRIPT(input_icon_empty);
ZSC_DECLARE_VARIABLE(g___input_class_icon_category);

INPUT_DECLARE_METHOD(__input_class_icon_category, add);

namespace {

ZSC_DEFINE_VARIABLE(m_dictionary, "__dictionary");
ZSC_DEFINE_VARIABLE(m_add, "add");
ZSC_DEFINE_VARIABLE(m_fallback_category_name, "_fallback_category_name");
ZSC_DEFINE_VARIABLE(m_fallback_icon_struct, "_fallback_icon_struct");

bool Missing(const RValue& v) { return v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET; }
// Undefined, or a null pointer.
bool NoIcon(const RValue& v) { return Missing(v) || (v.Kind() == KIND_PTR && v.ptr == nullptr); }
bool IsStruct(const Frame& f, const RValue& v) { return truth(f.call(f_is_struct, v)); }

// The category of that name, made when there is none.
RValue Category(const Frame& f, const RValue& name) {
    const RValue icons = f.on(f.script(zsc_Script___input_global), v__icons).get();
    const RValue found = f.call(f_variable_struct_get, icons, name);
    if (IsStruct(f, found)) return found;
    const RValue made = f.construct(f.global(g___input_class_icon_category).get(), name);
    f.call(f_variable_struct_set, icons, text(name), made);
    return made;
}

// The icon of a single-icon category ("not a binding", "empty"), or the text when it has none.
RValue SingleIcon(const Frame& f, const RValue& icons, const RValue& name) {
    const RValue category = f.call(f_variable_struct_get, icons, name);
    if (!IsStruct(f, category)) return name;
    const RValue icon = f.call(f_variable_struct_get, f.on(category, m_dictionary).get(), ZSC_STR("-3"));
    return NoIcon(icon) ? name : icon;
}

}  // namespace

// function __input_class_icon_category(_name) constructor
INPUT_CONSTRUCTOR(__input_class_icon_category) {
    ZSC_STATIC(m_add, method(zsc_Method___input_class_icon_category_add, false));
    ZSC_LINE(2);
    self(v__name) = arg(0);
    self(m_dictionary) = NewStruct();
    RValue_SetUndefined(&result);
}

// add(_label, _icon): a later icon for the same label replaces the earlier; returns the category.
INPUT_METHOD(__input_class_icon_category, add) {
    ZSC_LINE(8);
    call(f_variable_struct_set, self(m_dictionary).get(), text(arg(0)), arg(1));
    result = Self();
}

INPUT_FUNCTION(input_icons_keyboard_and_mouse) {
    ZSC_LINE(3);
    result = Category(*this, ZSC_STR("keyboard and mouse"));
}

INPUT_FUNCTION(input_icons_gamepad) {
    const RValue& name = arg(0);
    ZSC_LINE(8);
    if (name == ZSC_STR("not a binding")) {
        script(zsc_Script___input_error, ZSC_STR("Please use input_icon_not_a_binding() to define \"not a binding\" fallback icon"));
    } else if (name == ZSC_STR("empty")) {
        script(zsc_Script___input_error, ZSC_STR("Please use input_icon_empty() to define empty binding fallback icon"));
    } else if (name == ZSC_STR("keyboard")) {
        script(zsc_Script___input_error, ZSC_STR("Please use input_icons_keyboard() to define keyboard icons"));
    }
    ZSC_LINE(15);
    result = Category(*this, name);
}

INPUT_FUNCTION(input_icon_not_a_binding) {
    ZSC_LINE(20);
    result = callMember(Category(*this, ZSC_STR("not a binding")), m_add, -3, arg(0));
}

INPUT_FUNCTION(input_icon_empty) {
    ZSC_LINE(25);
    result = callMember(Category(*this, ZSC_STR("empty")), m_add, -3, arg(0));
}

INPUT_FUNCTION(input_icons) {
    ZSC_LINE(30);
    script(zsc_Script___input_error,
           ZSC_STR("input_icons_gamepad() has been removed. Please use one of the following functions:\n"
                   "- input_icons_gamepad()\n- input_icons_keyboard_and_mouse()\n- input_icon_not_a_binding()\n"
                   "- input_icon_empty()"));
}

// function input_binding_get_icon(_binding, _player_index = 0)
INPUT_FUNCTION(input_binding_get_icon) {
    ZSC_STATIC(v__global, script(zsc_Script___input_global));
    ZSC_STATIC(m_fallback_category_name, undefined());
    ZSC_STATIC(m_fallback_icon_struct, undefined());
    const RValue _global = statics(v__global).get();
    const RValue& binding = arg(0);
    const RValue index = ArgOr(*this, 1, RValue(0));
    ZSC_LINE(5);
    VerifyPlayerIndex(*this, index);
    const RValue icons = on(_global, v__icons).get();

    // The fallback table is bound once: the platform's gamepad category as it is then.
    ZSC_LINE(9);
    if (Missing(statics(m_fallback_icon_struct).get())) {
        const RValue os = global(v_os_type).get();
        const char* name = os == RValue(16)   ? "psx"
                           : os == RValue(14) ? "ps4"
                           : os == RValue(22) ? "ps5"
                           : os == RValue(21) ? "switch"
                                              : "xbox one";
        statics(m_fallback_category_name) = str(name);
        const RValue category = call(f_variable_struct_get, icons, str(name));
        if (IsStruct(*this, category)) {
            statics(m_fallback_icon_struct) = on(category, m_dictionary).get();
        } else {
            script(zsc_Script___input_trace, ZSC_STR("Warning! \""), str(name), ZSC_STR("\" icon data not found"));
            statics(m_fallback_icon_struct) = NewStruct();
        }
    }
    const RValue fallback = statics(m_fallback_icon_struct).get();

    ZSC_LINE(25);
    if (!truth(script(zsc_Script_input_value_is_binding, binding))) {
        result = SingleIcon(*this, icons, ZSC_STR("not a binding"));
        return;
    }
    const RValue type = on(binding, vtype).get();
    const RValue label = on(binding, v__label).get();
    if (Missing(type) || Missing(label)) {
        result = SingleIcon(*this, icons, ZSC_STR("empty"));
        return;
    }

    ZSC_LINE(35);
    RValue categoryName;
    const bool keyboardAndMouse = type == ZSC_STR("key") || type == ZSC_STR("mouse button") ||
                                  type == ZSC_STR("mouse wheel up") || type == ZSC_STR("mouse wheel down");
    if (keyboardAndMouse) {
        categoryName = ZSC_STR("keyboard and mouse");
    } else if (type == ZSC_STR("virtual button")) {
        result = ZSC_STR("virtual button");
        return;
    } else if (type == ZSC_STR("gamepad button") || type == ZSC_STR("gamepad axis")) {
        const RValue player = on(_global, v__players, static_cast<int>(real(index))).get();
        const RValue forced = on(player, v__gamepad_type_override).get();
        categoryName = NoIcon(forced) ? script(zsc_Script_input_player_get_gamepad_type, index, binding) : forced;
    } else {
        ZSC_LINE(48);
        script(zsc_Script___input_error, ZSC_STR("\""), type, ZSC_STR("\" unsupported"));
        return;
    }

    ZSC_LINE(52);
    const RValue category = call(f_variable_struct_get, icons, categoryName);
    const RValue table = IsStruct(*this, category) ? on(category, m_dictionary).get() : fallback;
    RValue icon = IsStruct(*this, table) ? call(f_variable_struct_get, table, label) : undefined();
    if (keyboardAndMouse) {
        result = NoIcon(icon) ? label : icon;
        return;
    }
    ZSC_LINE(59);
    if (Missing(icon)) icon = call(f_variable_struct_get, fallback, label);
    if (Missing(icon)) {
        script(zsc_Script___input_trace, ZSC_STR("Warning! Could not find valid icon for \""), label,
               ZSC_STR("\" using \""), statics(m_fallback_category_name).get(), ZSC_STR("\""));
        icon = label;
    }
    result = icon;
}

// function input_verb_get_icon(_verb, _player_index = 0, _alternate = 0, _profile_name = undefined)
INPUT_FUNCTION(input_verb_get_icon) {
    const RValue index = ArgOr(*this, 1, RValue(0));
    const RValue alternate = ArgOr(*this, 2, RValue(0));
    ZSC_LINE(70);
    const RValue binding = script(zsc_Script_input_binding_get, arg(0), index, alternate, arg(3));
    result = script(zsc_Script_input_binding_get_icon, binding, index);
}

INPUT_SCRIPT_FILE(__input_icons)

// ---- The default tables ------------------------------------------------------------------------

namespace {

// One row: a label and its icon in each gamepad category, in the order of kGamepadCategories;
// nullptr where the category has none.
constexpr const char* kGamepadCategories[] = {"xbox one", "ps5",      "switch", "switch joycon left", "switch joycon right",
                                              "xbox 360", "ps4",      "psx",    "gamecube"};
struct IconRow {
    const char* label;
    const char* icons[9];
};
constexpr const char* X = nullptr;
constexpr IconRow kIconRows[] = {
    {"gamepad face south", {"A", "cross", "B", "face south", "face south", "A", "cross", "cross", "A"}},
    {"gamepad face east", {"B", "circle", "A", "face east", "face east", "B", "circle", "circle", "X"}},
    {"gamepad face west", {"X", "square", "Y", "face west", "face west", "X", "square", "square", "B"}},
    {"gamepad face north", {"Y", "triangle", "X", "face north", "face north", "Y", "triangle", "triangle", "Y"}},
    {"gamepad shoulder l", {"LB", "L1", "L", "SL", "SL", "LB", "L1", "L1", X}},
    {"gamepad shoulder r", {"RB", "R1", "R", "SR", "SR", "RB", "R1", "R1", "Z"}},
    {"gamepad trigger l", {"LT", "L2", "ZL", X, X, "LT", "L2", "L2", "L"}},
    {"gamepad trigger r", {"RT", "R2", "ZR", X, X, "RT", "R2", "R2", "R"}},
    {"gamepad select", {"view", "create", "minus", "capture", "home", "back", "share", "select", X}},
    {"gamepad start", {"menu", "options", "plus", "minus", "plus", "start", "options", "start", "start"}},
    {"gamepad dpad left", {"dpad left", "dpad left", "dpad left", X, X, "dpad left", "dpad left", "dpad left", "dpad left"}},
    {"gamepad dpad right",
     {"dpad right", "dpad right", "dpad right", X, X, "dpad right", "dpad right", "dpad right", "dpad right"}},
    {"gamepad dpad up", {"dpad up", "dpad up", "dpad up", X, X, "dpad up", "dpad up", "dpad up", "dpad up"}},
    {"gamepad dpad down", {"dpad down", "dpad down", "dpad down", X, X, "dpad down", "dpad down", "dpad down", "dpad down"}},
    {"gamepad thumbstick l left",
     {"thumbstick l left", "thumbstick l left", "thumbstick l left", "thumbstick left", "thumbstick left",
      "thumbstick l left", "thumbstick l left", "thumbstick l left", "thumbstick l left"}},
    {"gamepad thumbstick l right",
     {"thumbstick l right", "thumbstick l right", "thumbstick l right", "thumbstick right", "thumbstick right",
      "thumbstick l right", "thumbstick l right", "thumbstick l right", "thumbstick l right"}},
    {"gamepad thumbstick l up",
     {"thumbstick l up", "thumbstick l up", "thumbstick l up", "thumbstick up", "thumbstick up", "thumbstick l up",
      "thumbstick l up", "thumbstick l up", "thumbstick l up"}},
    {"gamepad thumbstick l down",
     {"thumbstick l down", "thumbstick l down", "thumbstick l down", "thumbstick down", "thumbstick down",
      "thumbstick l down", "thumbstick l down", "thumbstick l down", "thumbstick l down"}},
    {"gamepad thumbstick l click",
     {"thumbstick l click", "L3", "thumbstick l click", "thumbstick click", "thumbstick click", "thumbstick l click",
      "L3", "L3", "thumbstick l click"}},
    {"gamepad thumbstick r left",
     {"thumbstick r left", "thumbstick r left", "thumbstick r left", X, X, "thumbstick r left", "thumbstick r left",
      "thumbstick r left", "thumbstick r left"}},
    {"gamepad thumbstick r right",
     {"thumbstick r right", "thumbstick r right", "thumbstick r right", X, X, "thumbstick r right",
      "thumbstick r right", "thumbstick r right", "thumbstick r right"}},
    {"gamepad thumbstick r up",
     {"thumbstick r up", "thumbstick r up", "thumbstick r up", X, X, "thumbstick r up", "thumbstick r up",
      "thumbstick r up", "thumbstick r up"}},
    {"gamepad thumbstick r down",
     {"thumbstick r down", "thumbstick r down", "thumbstick r down", X, X, "thumbstick r down", "thumbstick r down",
      "thumbstick r down", "thumbstick r down"}},
    {"gamepad thumbstick r click",
     {"thumbstick r click", "R3", "thumbstick r click", X, X, "thumbstick r click", "R3", "R3", "thumbstick r click"}},
    {"gamepad misc 1", {"share", "mic", "capture", X, X, X, X, X, "capture"}},
    {"gamepad paddle 1", {"P1", X, X, X, X, X, X, X, X}},
    {"gamepad paddle 2", {"P3", X, X, X, X, X, X, X, X}},
    {"gamepad paddle 3", {"P2", X, X, X, X, X, X, X, X}},
    {"gamepad paddle 4", {"P4", X, X, X, X, X, X, X, X}},
    {"gamepad touchpad click", {X, "touchpad click", X, X, X, X, "touchpad click", X, X}},
    {"gamepad guide", {X, X, "home", X, X, X, X, X, "home"}},
};

}  // namespace

// The configuration script's top level: the default categories, made once at start-up.
ZSC_GLOBAL_SCRIPT(__input_config_icons) {
    ZSC_LINE(2);
    script(zsc_Script_input_icon_not_a_binding, ZSC_STR("not a binding"));
    script(zsc_Script_input_icon_empty, ZSC_STR("empty"));
    script(zsc_Script_input_icons_keyboard_and_mouse);
    ZSC_LINE(6);
    for (size_t c = 0; c < std::size(kGamepadCategories); ++c) {
        const RValue category = script(zsc_Script_input_icons_gamepad, str(kGamepadCategories[c]));
        for (const IconRow& row : kIconRows)
            if (row.icons[c]) callMember(category, m_add, str(row.label), str(row.icons[c]));
    }
}
