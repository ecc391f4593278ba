// The game's verbs and their default bindings: a keyboard-and-mouse, a gamepad and a touch
// profile. The game declares no verb groups.
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_lib.h"

using namespace zsc;
using namespace input;

namespace {

// Makes the default bindings as local values first, then assembles them into one struct per
// profile, and joins the three under an outer struct. Small lambdas wrap the binding scripts, so
// each table entry is a single short call. The touch profile shares just the four direction verbs
// with the other two; its remaining five verbs are its own. The second function supplies the verb
// groups as a struct without members.
constexpr double vk_space = 32, vk_left = 37, vk_up = 38, vk_right = 39, vk_down = 40;
constexpr double gp_face1 = 32769, gp_face2 = 32770, gp_face3 = 32771, gp_face4 = 32772;
constexpr double gp_padu = 32781, gp_padd = 32782, gp_padl = 32783, gp_padr = 32784;
constexpr double gp_axislh = 32785, gp_axislv = 32786;

}  // namespace

// A new struct of three profiles, with new bindings on every call.
INPUT_FUNCTION(__input_config_verbs) {
    // Takes a numeric key code or a one-letter string and hands it on unchanged, so both forms
    // appear in the table below.
    const auto key = [&](const RValue& k) { return script(zsc_Script_input_binding_key, k); };
    // The flag picks the half of the axis: gp_axislv with true is bound to up and with false to
    // down, so one axis serves two opposite verbs.
    const auto axis = [&](double a, bool negative) {
        return script(zsc_Script_input_binding_gamepad_axis, RValue(a), RValue(negative));
    };
    const auto button = [&](double b) { return script(zsc_Script_input_binding_gamepad_button, RValue(b)); };
    // Takes no argument, so the touch bindings differ only by the verb they are stored under; the
    // script is called once for each verb.
    const auto virtual_button = [&] { return script(zsc_Script_input_binding_virtual_button); };

    // The bindings first, in order: keyboard, gamepad, touch.
    ZSC_LINE(4);
    // Each declarator is complete before the next one starts, which fixes the order in which the
    // binding scripts run.
    const RValue kb_up0 = key(vk_up), kb_up1 = key(ZSC_STR("W"));
    const RValue kb_down0 = key(vk_down), kb_down1 = key(ZSC_STR("S"));
    const RValue kb_left0 = key(vk_left), kb_left1 = key(ZSC_STR("A"));
    const RValue kb_right0 = key(vk_right), kb_right1 = key(ZSC_STR("D"));
    const RValue kb_jump = key(ZSC_STR("Z")), kb_attack = key(ZSC_STR("X")), kb_menu = key(ZSC_STR("C"));
    const RValue kb_use = key(ZSC_STR("V")), kb_hint = key(vk_space);

    ZSC_LINE(17);
    // The stick half comes first and the pad button second, and the arrays below keep that order:
    // index 0 is the stick, index 1 the pad.
    const RValue gp_up0 = axis(gp_axislv, true), gp_up1 = button(gp_padu);
    const RValue gp_down0 = axis(gp_axislv, false), gp_down1 = button(gp_padd);
    const RValue gp_left0 = axis(gp_axislh, true), gp_left1 = button(gp_padl);
    const RValue gp_right0 = axis(gp_axislh, false), gp_right1 = button(gp_padr);
    // The face buttons don't follow the order of the verbs: attack takes gp_face3 and use takes
    // gp_face2.
    const RValue gp_jump = button(gp_face1), gp_attack = button(gp_face3), gp_menu = button(gp_face4);
    const RValue gp_use = button(gp_face2), gp_hint = button(gp_select);

    ZSC_LINE(30);
    const RValue t_up = virtual_button(), t_down = virtual_button(), t_left = virtual_button();
    const RValue t_right = virtual_button(), t_accept = virtual_button(), t_cancel = virtual_button();
    const RValue t_action = virtual_button(), t_special = virtual_button(), t_pause = virtual_button();

    ZSC_LINE(36);
    // Directions hold an array of two alternatives while the other verbs hold a bare binding, so
    // code reading a profile must accept both shapes.
    const RValue keyboard_and_mouse = NewStruct({{vup, NewArray({kb_up0, kb_up1})},
                                                 {vdown, NewArray({kb_down0, kb_down1})},
                                                 {vleft, NewArray({kb_left0, kb_left1})},
                                                 {vright, NewArray({kb_right0, kb_right1})},
                                                 {vjump, kb_jump},
                                                 {vattack, kb_attack},
                                                 {vmenu, kb_menu},
                                                 {vuse, kb_use},
                                                 {vhint, kb_hint}});
    ZSC_LINE(47);
    const RValue gamepad = NewStruct({{vup, NewArray({gp_up0, gp_up1})},
                                      {vdown, NewArray({gp_down0, gp_down1})},
                                      {vleft, NewArray({gp_left0, gp_left1})},
                                      {vright, NewArray({gp_right0, gp_right1})},
                                      {vjump, gp_jump},
                                      {vattack, gp_attack},
                                      {vmenu, gp_menu},
                                      {vuse, gp_use},
                                      {vhint, gp_hint}});
    ZSC_LINE(58);
    // No arrays here, and no jump, attack, menu, use or hint member: a lookup of those verbs must
    // not assume that each profile has them.
    const RValue touch = NewStruct({{vup, t_up},
                                    {vdown, t_down},
                                    {vleft, t_left},
                                    {vright, t_right},
                                    {vaccept, t_accept},
                                    {vcancel, t_cancel},
                                    {vaction, t_action},
                                    {vspecial, t_special},
                                    {vpause, t_pause}});
    ZSC_LINE(69);
    result = NewStruct({{vkeyboard_and_mouse, keyboard_and_mouse}, {vgamepad, gamepad}, {vtouch, touch}});
}

// Returns a new empty struct, so a caller can go through its members without first testing for
// undefined.
INPUT_FUNCTION(__input_config_verb_groups) {
    ZSC_LINE(74);
    result = NewStruct();
}

INPUT_SCRIPT_FILE(__input_config)
