// The controls object: the one place where player input becomes the thirteen control flags the
// rest of the game reads. Every step it asks the input library about player 0's verbs; beside
// the flags it keeps which device was used last (`gamepad`, and its own `keyboard`), the gamepad
// slot the game's direct gamepad checks address (`pad`), and the effect object of one cheat
// active while that cheat is on. The input library's controller object activates it every step,
// so the flags keep following the player while a screen has switched everything else off.
#include <cstring>

#include "game/records.h"
#include "game/save_data.h"
#include "game_assets.h"

using namespace zsc;
using namespace game::records;

ZSC_DECLARE_SCRIPT(input_check);
ZSC_DECLARE_SCRIPT(input_check_pressed);

namespace {

ZSC_DEFINE_GLOBAL(g_forcekb, "forcekb");
ZSC_DEFINE_GLOBAL(g_forcegp, "forcegp");
ZSC_DEFINE_GLOBAL(g_custom_controls, "custom_controls");
ZSC_DEFINE_VARIABLE(v_keyboard, "keyboard");
ZSC_DEFINE_VARIABLE(v_async_load, "async_load");

ZSC_DEFINE_FUNCTION(f_ds_map_find_value, "ds_map_find_value");

enum class Check { Held, Pressed };

struct ControlFlag {
    VariableRecord& global;
    const char* verb;
    Check check;
};

// The flags in the order they are set.
const ControlFlag kFlags[] = {
    {g_key_right, "right", Check::Held},         {g_key_left, "left", Check::Held},
    {g_key_up, "up", Check::Held},               {g_key_down, "down", Check::Held},
    {g_menu_key_right, "right", Check::Pressed}, {g_menu_key_left, "left", Check::Pressed},
    {g_menu_key_up, "up", Check::Pressed},       {g_menu_key_down, "down", Check::Pressed},
    {g_key_jump, "jump", Check::Pressed},        {g_key_attack, "attack", Check::Pressed},
    {g_key_use, "use", Check::Pressed},          {g_key_menu, "menu", Check::Pressed},
    {g_key_hint, "hint", Check::Pressed},
};

// The gamepad codes the device scan walks: gp_face1 to gp_axisrv.
constexpr double kFirstPadCode = 32769, kLastPadCode = 32788;
constexpr double kAnyKey = 1;
constexpr double kDeadZone = 0.5, kButtonThreshold = 0.5;

// Player 0's verbs, no buffering (both passed as undefined).
void SetFlags(Frame& f) {
    for (const ControlFlag& flag : kFlags) {
        const RValue verb = str(flag.verb);
        f.global(flag.global) = flag.check == Check::Held
                                    ? f.script(zsc_Script_input_check, verb, undefined(), undefined())
                                    : f.script(zsc_Script_input_check_pressed, verb, undefined(), undefined());
    }
}

bool IsText(const RValue& v, const char* text) {
    return v.Kind() == KIND_STRING && std::strcmp(v.AsCStringOrEmpty(), text) == 0;
}

}  // namespace

ZSC_EVENT(obj_controls, Create, 0) {
    ZSC_LINE(1);
    global(g_ostvarcheat) = false;
    global(g_pad) = 0.0;
    global(g_gamepad) = false;
    global(g_rumble) = false;
    ZSC_LINE(6);
    SetFlags(*this);
    ZSC_LINE(20);
    call(f_gamepad_set_axis_deadzone, global(g_pad).get(), kDeadZone);
    self(v_keyboard) = false;
    // The input preferences of "savedata.ini"; nothing reads them yet.
    ZSC_LINE(23);
    call(f_ini_open, ZSC_STR(game::kSaveFile));
    global(g_forcekb) = game::ReadText(*this, "options", "force_kb", RValue(false));
    global(g_forcegp) = game::ReadText(*this, "options", "force_gp", RValue(false));
    global(g_custom_controls) = game::ReadText(*this, "options", "ccontrols_enabled", RValue(false));
    call(f_ini_close);
}

ZSC_EVENT(obj_controls, Step, 0) {
    ZSC_LINE(1);
    SetFlags(*this);
    // The device used last: a pad button held claims the gamepad, a key going down the keyboard
    // (tested last, so it wins a step with both).
    ZSC_LINE(15);
    if (!truth(global(g_gamepad))) {
        for (double code = kFirstPadCode; code <= kLastPadCode; ++code)
            if (truth(call(f_gamepad_button_check, global(g_pad).get(), code))) {
                self(v_keyboard) = false;
                global(g_gamepad) = true;
            }
    }
    ZSC_LINE(25);
    if (!truth(self(v_keyboard)) && truth(call(f_keyboard_check_pressed, kAnyKey))) {
        global(g_gamepad) = false;
        self(v_keyboard) = true;
    }
    ZSC_LINE(31);
    if (truth(global(g_ostvarcheat))) call(f_instance_activate_object, asset::obj_ostvargamers);
}

// Asynchronous system event: a gamepad reported or lost becomes the slot the game addresses.
ZSC_EVENT(obj_controls, Other, 75) {
    ZSC_LINE(1);
    const RValue map = self(v_async_load).get();
    const RValue type = call(f_ds_map_find_value, map, ZSC_STR("event_type"));
    if (IsText(type, "gamepad discovered")) {
        ZSC_LINE(4);
        global(g_pad) = call(f_ds_map_find_value, map, ZSC_STR("pad_index"));
        call(f_gamepad_set_axis_deadzone, global(g_pad).get(), kDeadZone);
        call(f_gamepad_set_button_threshold, global(g_pad).get(), kButtonThreshold);
    } else if (IsText(type, "gamepad lost")) {
        ZSC_LINE(9);
        global(g_pad) = call(f_ds_map_find_value, map, ZSC_STR("pad_index"));
    }
}
