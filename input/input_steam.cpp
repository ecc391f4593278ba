// Steam Input: finding out at start-up whether it drives the gamepads (and whether the program
// runs on a Steam Deck or under Wine, and which button labels are in use), its controller-type and
// trigger-mode tables, the per-frame test of whether its controllers changed, and the gamepads'
// motion readers, which read the sensors through it. Steam Input belongs to an optional Steamworks
// extension whose functions are called by name; without it the first call raises, the library
// catches that and everything here stays inert: no Steam function is called again, the tables
// stay empty and no gamepad gets a motion reader.
#include <limits>
#include <vector>

#include "input/global_fields.h"
#include "input/input_class.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_steam.h"

using namespace zsc;

ZSC_DECLARE_SCRIPT(input_window_has_focus);
ZSC_DECLARE_VARIABLE(g___input_class_gamepad_motion);

namespace {

ZSC_DEFINE_FUNCTION(s_is_struct, "is_struct");
ZSC_DEFINE_FUNCTION(s_is_array, "is_array");
ZSC_DEFINE_FUNCTION(s_is_numeric, "is_numeric");
ZSC_DEFINE_FUNCTION(s_array_length, "array_length");
ZSC_DEFINE_FUNCTION(s_array_get, "array_get");
ZSC_DEFINE_FUNCTION(s_variable_struct_set, "variable_struct_set");
ZSC_DEFINE_FUNCTION(s_variable_struct_get, "variable_struct_get");
ZSC_DEFINE_FUNCTION(s_variable_struct_remove, "variable_struct_remove");
ZSC_DEFINE_FUNCTION(s_environment_get_variable, "environment_get_variable");
ZSC_DEFINE_FUNCTION(s_os_get_info, "os_get_info");
ZSC_DEFINE_FUNCTION(s_ds_exists, "ds_exists");
ZSC_DEFINE_FUNCTION(s_ds_map_find_value, "ds_map_find_value");
ZSC_DEFINE_FUNCTION(s_ds_map_destroy, "ds_map_destroy");
ZSC_DEFINE_FUNCTION(s_string_digits, "string_digits");
ZSC_DEFINE_FUNCTION(s_real, "real");

ZSC_DEFINE_VARIABLE(s_global, "_global");
// Not the same name as the one above: the scripts keep the library's state under "_global", while
// the motion constructor keeps it under "__global", which is where __tick reads it.
ZSC_DEFINE_VARIABLE(s___global, "__global");
ZSC_DEFINE_VARIABLE(s___index, "__index");
ZSC_DEFINE_VARIABLE(s___motion_frame, "__motion_frame");
ZSC_DEFINE_VARIABLE(s___motion_data, "__motion_data");
ZSC_DEFINE_VARIABLE(s___accel_x, "__accel_x");
ZSC_DEFINE_VARIABLE(s___accel_y, "__accel_y");
ZSC_DEFINE_VARIABLE(s___accel_z, "__accel_z");
ZSC_DEFINE_VARIABLE(s___gyro_x, "__gyro_x");
ZSC_DEFINE_VARIABLE(s___gyro_y, "__gyro_y");
ZSC_DEFINE_VARIABLE(s___gyro_z, "__gyro_z");
ZSC_DEFINE_VARIABLE(s___clear, "__clear");
ZSC_DEFINE_VARIABLE(s___get_data, "__get_data");
ZSC_DEFINE_VARIABLE(s_pos_accel_x, "pos_accel_x");
ZSC_DEFINE_VARIABLE(s_pos_accel_y, "pos_accel_y");
ZSC_DEFINE_VARIABLE(s_pos_accel_z, "pos_accel_z");
ZSC_DEFINE_VARIABLE(s_rot_vel_x, "rot_vel_x");
ZSC_DEFINE_VARIABLE(s_rot_vel_y, "rot_vel_y");
ZSC_DEFINE_VARIABLE(s_rot_vel_z, "rot_vel_z");

// The Steamworks extension's names, looked up as globals: unset in a game without it.
ZSC_DEFINE_GLOBAL(g_steam_input_init, "steam_input_init");
ZSC_DEFINE_GLOBAL(g_steam_utils_is_steam_running_on_steam_deck, "steam_utils_is_steam_running_on_steam_deck");
ZSC_DEFINE_GLOBAL(g_steam_get_app_id, "steam_get_app_id");
ZSC_DEFINE_GLOBAL(g_steam_input_run_frame, "steam_input_run_frame");
ZSC_DEFINE_GLOBAL(g_steam_input_get_connected_controllers, "steam_input_get_connected_controllers");
ZSC_DEFINE_GLOBAL(g_steam_input_get_motion_data, "steam_input_get_motion_data");
ZSC_DEFINE_GLOBAL(g_steam_input_sce_pad_trigger_effect_mode_feedback, "steam_input_sce_pad_trigger_effect_mode_feedback");
ZSC_DEFINE_GLOBAL(g_steam_input_sce_pad_trigger_effect_mode_weapon, "steam_input_sce_pad_trigger_effect_mode_weapon");
ZSC_DEFINE_GLOBAL(g_steam_input_sce_pad_trigger_effect_mode_vibration, "steam_input_sce_pad_trigger_effect_mode_vibration");
ZSC_DEFINE_GLOBAL(g_steam_input_type_xbox_360_controller, "steam_input_type_xbox_360_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_xbox_one_controller, "steam_input_type_xbox_one_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_ps3_controller, "steam_input_type_ps3_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_ps4_controller, "steam_input_type_ps4_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_ps5_controller, "steam_input_type_ps5_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_steam_controller, "steam_input_type_steam_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_steam_deck_controller, "steam_input_type_steam_deck_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_mobile_touch, "steam_input_type_mobile_touch");
ZSC_DEFINE_GLOBAL(g_steam_input_type_switch_pro_controller, "steam_input_type_switch_pro_controller");
ZSC_DEFINE_GLOBAL(g_steam_input_type_switch_joycon_single, "steam_input_type_switch_joycon_single");
ZSC_DEFINE_GLOBAL(g_steam_input_type_switch_joycon_pair, "steam_input_type_switch_joycon_pair");

// ds_exists has to be told the kind of data structure as well as its id, because ids are numbered
// separately for each kind.
constexpr int kDsKindMap = 1;
// A raw 16384 becomes 1. With the sign change in __tick, a raw pos_accel_y of 16384 is stored as
// -1, the same value that __clear gives at rest.
constexpr double kAccelDivisor = 16384;
// A raw 2949.12 becomes 1; __tick doubles this divisor for some pad types.
constexpr double kGyroDivisor = 2949.12;

int LengthOf(const Frame& f, const RValue& array) { return static_cast<int>(real(f.call(s_array_length, array))); }
RValue Env(const Frame& f, const char* name) { return f.call(s_environment_get_variable, str(name)); }
bool Empty(const RValue& v) { return v == ZSC_STR(""); }

// The Steam Deck by its graphics adapter: the system information's adapter text.
bool AdapterIsSteamDeck(const Frame& f, const RValue& os) {
    const RValue info = f.call(s_os_get_info);
    // os_get_info does not give a map on every platform. Without one there is nothing to look up
    // and nothing to destroy, so the answer is a plain no.
    if (!truth(f.call(s_ds_exists, info, kDsKindMap))) return false;
    // Stays undefined for an os value other than 6 and 0, which the IsMissing test below turns
    // into false.
    RValue adapter = undefined();
    if (os == RValue(6)) {
        adapter = f.call(s_ds_map_find_value, info, ZSC_STR("gl_renderer_string"));
    } else if (os == RValue(0)) {
        adapter = f.call(s_ds_map_find_value, info, ZSC_STR("video_adapter_description"));
    }
    // The missing test has to come first, so that the text search is never given an undefined
    // adapter.
    const bool deck = !input::pad::IsMissing(adapter) &&
                      truth(f.script(zsc_Script___input_string_contains, adapter, ZSC_STR("AMD Custom GPU 04")));
    // The caller owns the map that os_get_info creates, so it is destroyed whatever the search
    // found. The adapter text has been used by then.
    f.call(s_ds_map_destroy, info);
    return deck;
}

// Linux and macOS: Steam's virtual controller is not seen twice, unless Steam's configurator
// says which pads Steam Input takes over (on Linux only).
void SteamVirtualController(const Frame& f, const RValue& global, const RValue& os) {
    using namespace input::pad;
    // The one caller passes only 6 or 1 here, so anything that is not macOS can be treated as
    // Linux.
    const bool mac = os == RValue(1);
    const RValue platformName = mac ? ZSC_STR("macos") : ZSC_STR("linux");
    const RValue guid = mac ? ZSC_STR("030000005e0400008e02000001000000") : ZSC_STR("03000000de280000ff11000001000000");
    const RValue platform = MemberOf(f, f.on(global, m___blacklist_dictionary).get(), platformName);
    // Remains undefined when the blacklist has no struct for this platform. Nothing is listed
    // then, and the removal further down is skipped as well.
    RValue byGuid = undefined();
    if (truth(f.call(s_is_struct, platform))) {
        byGuid = MemberOf(f, platform, ZSC_STR("guid"));
        // A new struct must be hung on the platform's entry, or the id added below would never
        // reach the blacklist.
        if (!truth(f.call(s_is_struct, byGuid))) {
            byGuid = NewStruct();
            f.call(s_variable_struct_set, platform, ZSC_STR("guid"), byGuid);
        }
        // The controller is listed before anything about Steam is known, so each early return
        // below leaves it blacklisted. Only a usable configurator value takes it off again.
        f.call(s_variable_struct_set, byGuid, guid, true);
    }
    const RValue steamEnv = Env(f, "SteamEnv");
    const RValue configurator = Env(f, "EnableConfiguratorSupport");
    if (mac) return;
    const bool usingSteam = truth(f.on(global, m___using_steamworks));
    // The configurator's value counts only if Steam's environment is announced by SteamEnv being
    // "1" or Steam Input itself is in use.
    if (!(steamEnv == ZSC_STR("1") || usingSteam)) return;
    // string_digits drops every character that is not a digit, so the comparison admits digits
    // only: "12a" becomes "12", differs and ends the function. This also keeps text that real()
    // cannot convert, and would raise on, away from the conversion below.
    if (Empty(configurator) || configurator != f.call(s_string_digits, configurator)) return;
    if (!IsMissing(byGuid)) f.call(s_variable_struct_remove, byGuid, guid);
    // The value is a set of flags. For example, 5 is 1 + 4, so playstation and generic are true,
    // xbox and nintendo are false, and the types ignored below are psx, ps4, ps5, gamecube and
    // unknown.
    const int64_t bits = static_cast<int64_t>(real(f.call(s_real, configurator)));
    const bool playstation = bits & 1, xbox = bits & 2, generic = bits & 4, nintendo = bits & 8;
    // With Steam Input in use the ignore list of the environment is not consulted at all; without
    // it, that variable decides whether the types are added.
    if (usingSteam || Empty(Env(f, "SDL_GAMECONTROLLER_IGNORE_DEVICES"))) {
        std::vector<const char*> types;
        if (playstation) types.insert(types.end(), {"psx", "ps4", "ps5"});
        if (xbox) types.insert(types.end(), {"xbox 360", "xbox one"});
        if (nintendo) types.insert(types.end(), {"switch", "switch joycon left", "switch joycon right"});
        if (generic) types.insert(types.end(), {"gamecube", "unknown"});
        // The struct is changed in place, so types that were already ignored stay ignored.
        const RValue ignored = f.on(global, m___ignore_gamepad_types).get();
        for (const char* type : types) f.call(s_variable_struct_set, ignored, str(type), true);
    }
    // The virtual pad counts as Xbox-like unless generic or PlayStation pads are included, or
    // Nintendo pads are while the switch-labels flag is off. A value of 2 passes and 4 does not; 8
    // passes only with the flag on. The flag must therefore be settled before this function runs.
    if (!generic && !playstation && (!nintendo || truth(f.on(global, input::v__steam_switch_labels)))) {
        f.call(s_variable_struct_set, f.on(global, m___simple_type_lookup).get(), ZSC_STR("CommunitySteam"),
               ZSC_STR("xbox one"));
        f.script(zsc_Script___input_trace,
                 ZSC_STR("Steam Input configuration indicates Xbox-like identity for virtual controllers"));
    }
}

}  // namespace

// function __input_steam_type_set(type, raw_type, description): one Steam Input controller type,
// filed under the type's text.
INPUT_FUNCTION(__input_steam_type_set) {
    ZSC_STATIC(s_global, script(zsc_Script___input_global));
    const RValue state = statics(s_global).get();
    // Struct members are named by text, so a numeric type constant is converted first. Both tables
    // use the same key, and filing a type a second time replaces its earlier pair.
    const RValue key = text(arg(0));
    ZSC_LINE(4);
    call(s_variable_struct_set, on(state, input::v__steam_type_to_raw).get(), key, arg(1));
    call(s_variable_struct_set, on(state, input::v__steam_type_to_name).get(), key, arg(2));
}

// function __input_steam_handles_changed(): whether Steam Input's controllers, or the slot it
// gives one of the library's gamepads, changed since the handles were last stored.
INPUT_FUNCTION(__input_steam_handles_changed) {
    ZSC_STATIC(s_global, script(zsc_Script___input_global));
    const RValue state = statics(s_global).get();
    result = false;
    ZSC_LINE(4);
    const RValue handles = callGlobal(g_steam_input_get_connected_controllers);
    // An answer that is not an array gives nothing to compare and counts as no change.
    if (!truth(call(s_is_array, handles))) return;
    const RValue previous = on(state, input::v__steam_handles).get();
    const int count = LengthOf(*this, handles);
    // The array test comes first because the length is only meaningful for an array. Equal lengths
    // are also what lets the loop below index both lists with one counter. Start-up stores an
    // empty list, so the first controller to appear is a change (1 against 0).
    if (!truth(call(s_is_array, previous)) || count != LengthOf(*this, previous)) {
        result = true;
        return;
    }
    ZSC_LINE(11);
    for (int i = 0; i < count; ++i) {
        // The comparison goes by position, so the same handles in another order also count as a
        // change.
        if (call(s_array_get, handles, i) != call(s_array_get, previous, i)) {
            result = true;
            return;
        }
    }
    ZSC_LINE(17);
    // The handles can be the same while Steam Input has moved a controller to another slot, so
    // each gamepad's stored slot is checked too. Empty slots and gamepads without a Steam handle
    // are passed over.
    const RValue gamepads = on(state, input::v__gamepads).get();
    const int slots = LengthOf(*this, gamepads);
    for (int g = 0; g < slots; ++g) {
        const RValue gamepad = call(s_array_get, gamepads, g);
        if (!truth(call(s_is_struct, gamepad))) continue;
        const RValue handle = on(gamepad, input::pad::m___steam_handle).get();
        if (input::pad::IsMissing(handle)) continue;
        // The stored index is only read here, so this keeps answering true on later calls for as
        // long as the two differ.
        if (callGlobal(input::pad::g_steam_input_get_gamepad_index_for_controller, handle) !=
            on(gamepad, input::pad::m___steam_handle_index).get()) {
            result = true;
            return;
        }
    }
}

// function __input_steam_start(): the Steam part of the library's start-up. The probe's first call
// raises without the Steamworks extension; that is caught and traced, and Steam Input stays off.
INPUT_FUNCTION(__input_steam_start) {
    const RValue state = script(zsc_Script___input_global);
    const auto field = [&](const VariableRecord& v) { return on(state, v); };
    const RValue os = global(input::v_os_type).get();
    // 1. Defaults.
    ZSC_LINE(5);
    // All fields get a value before the probe, so whatever raises there, later readers find false,
    // an empty array or an empty struct instead of an unset member.
    field(input::v__steam_switch_labels) = false;
    field(input::v__using_steamworks) = false;
    field(input::v__on_steam_deck) = false;
    field(input::v__on_wine) = false;
    field(input::v__steam_handles) = NewArray();
    field(input::v__steam_type_to_raw) = NewStruct();
    field(input::v__steam_type_to_name) = NewStruct();
    field(input::v__steam_trigger_mode) = NewStruct();
    // 2. The probe.
    if (input::IsOs(os, {0, 6})) {
        ZSC_LINE(15);
        Try(
            [&] {
                // Each answer is stored as it arrives. If the first call raises, neither
                // assignment takes place and both fields keep the false from step 1.
                field(input::v__using_steamworks) = callGlobal(g_steam_input_init, true);
                field(input::v__on_steam_deck) = callGlobal(g_steam_utils_is_steam_running_on_steam_deck);
            },
            [&](const RValue&) { script(zsc_Script___input_trace, ZSC_STR("Steamworks extension unavailable")); });
        ZSC_LINE(21);
        // This stands outside the Try, so the order of the test matters: steam_get_app_id is
        // called only once the probe has shown that the extension is there. The id is compared as
        // text, and a match only produces the message; Steam Input stays on.
        if (truth(field(input::v__using_steamworks)) && text(callGlobal(g_steam_get_app_id)) == ZSC_STR("480"))
            script(zsc_Script___input_trace_loud,
                   ZSC_STR("Error!\nSteamworks extension incorrectly configured (Application ID 480).\nYou may see "
                           "unexpected behaviour when using gamepads.\n\nTo remove this error, set Application ID."
                           "\n\nRozoz " INPUT_VERSION "   " INPUT_CREDIT " " INPUT_DATE));
    }
    // 3. A Steam Deck known by its graphics adapter.
    ZSC_LINE(28);
    // This also covers a Deck on which the probe failed or was not run. The system information is
    // fetched only when the flag is still false, and it has to be settled here because step 4
    // takes its default from it.
    if (!truth(field(input::v__on_steam_deck)) && AdapterIsSteamDeck(*this, os)) field(input::v__on_steam_deck) = true;
    // 4. Button labels: the environment's word, else those of the Steam Deck.
    ZSC_LINE(31);
    const RValue labels = Env(*this, "SDL_GAMECONTROLLER_USE_BUTTON_LABELS");
    // A value that is set wins over the Deck: "0" gives false even on a Deck, and only the exact
    // text "1" gives true.
    field(input::v__steam_switch_labels) =
        Empty(labels) ? RValue(truth(field(input::v__on_steam_deck))) : RValue(labels == ZSC_STR("1"));
    // 5. With Steam Input: Wine, the controller types and the trigger modes.
    if (truth(field(input::v__using_steamworks))) {
        ZSC_LINE(36);
        // Asked only with Steam Input in use; otherwise the flag keeps its false from step 1, even
        // under Wine.
        field(input::v__on_wine) = !Empty(Env(*this, "WINEDLLPATH"));
        // While the labels flag is on, the three Switch types are filed with the raw type of an
        // Xbox 360 pad but keep their own descriptions: a Pro Controller becomes
        // "XBox360Controller" with the name "Switch Pro Controller". Step 4 must have run before
        // this.
        const bool nintendoAsXbox = truth(field(input::v__steam_switch_labels));
        // The type constants are globals of the extension, which is why they are read only inside
        // this block.
        const auto type = [&](const VariableRecord& constant, const char* raw, const char* name) {
            script(zsc_Script___input_steam_type_set, global(constant).get(), str(raw), str(name));
        };
        type(g_steam_input_type_xbox_360_controller, "XBox360Controller", "Xbox 360 Controller");
        type(g_steam_input_type_xbox_one_controller, "XBoxOneController", "Xbox One Controller");
        type(g_steam_input_type_ps3_controller, "PS3Controller", "PS3 Controller");
        type(g_steam_input_type_ps4_controller, "PS4Controller", "PS4 Controller");
        type(g_steam_input_type_ps5_controller, "PS5Controller", "PS5 Controller");
        type(g_steam_input_type_steam_controller, "SteamController", "Steam Controller");
        type(g_steam_input_type_steam_deck_controller, "CommunityDeck", "Steam Deck Controller");
        type(g_steam_input_type_mobile_touch, "MobileTouch", "Steam Link");
        type(g_steam_input_type_switch_pro_controller, nintendoAsXbox ? "XBox360Controller" : "SwitchProController",
             "Switch Pro Controller");
        type(g_steam_input_type_switch_joycon_single, nintendoAsXbox ? "XBox360Controller" : "SwitchJoyConSingle",
             "Joy-Con");
        type(g_steam_input_type_switch_joycon_pair, nintendoAsXbox ? "XBox360Controller" : "SwitchJoyConPair",
             "Joy-Con Pair");
        script(zsc_Script___input_steam_type_set, ZSC_STR("unknown"), ZSC_STR("UnknownNonSteamController"),
               ZSC_STR("Controller"));
        ZSC_LINE(58);
        // This is the struct made in step 1, filled in place. Its keys are the texts "0" to "3",
        // so a mode number has to be looked up by its text.
        const RValue modes = field(input::v__steam_trigger_mode).get();
        call(s_variable_struct_set, modes, ZSC_STR("0"),
             global(input::pad::g_steam_input_sce_pad_trigger_effect_mode_off).get());
        call(s_variable_struct_set, modes, ZSC_STR("1"), global(g_steam_input_sce_pad_trigger_effect_mode_feedback).get());
        call(s_variable_struct_set, modes, ZSC_STR("2"), global(g_steam_input_sce_pad_trigger_effect_mode_weapon).get());
        call(s_variable_struct_set, modes, ZSC_STR("3"),
             global(g_steam_input_sce_pad_trigger_effect_mode_vibration).get());
    }
    // 6. Steam's virtual controller on Linux and macOS.
    if (input::IsOs(os, {6, 1})) {
        ZSC_LINE(68);
        // Runs with or without Steam Input, and comes last because it reads both the Steam Input
        // flag and the labels flag. On macOS the probe is not run, so the Steam Input flag is
        // false there.
        SteamVirtualController(*this, state, os);
    }
}

namespace input {

// The order of the steps matters: Steam Input's frame runs first so that the handles are current,
// then they are compared with the stored list, and only then is the list replaced. Storing first
// would compare the list with itself and hide every added or removed controller.
bool SteamInputTick(const Frame& f, const RValue& global) {
    if (!truth(f.on(global, v__using_steamworks))) return false;
    f.callGlobal(g_steam_input_run_frame);
    const bool changed = truth(f.script(zsc_Script___input_steam_handles_changed));
    // Stored whatever the answer was. If it is not an array, this frame reports no change, but the
    // next frame that does bring an array reports one, because the previous list cannot be
    // compared.
    f.on(global, v__steam_handles) = f.callGlobal(g_steam_input_get_connected_controllers);
    return changed;
}

}  // namespace input

// ---- Motion readers -----------------------------------------------------------------------------

#define INPUT_MOTION_METHODS(X) X(__tick) X(__clear) X(__get_data)
#define INPUT_MOTION_DECLARE(name) INPUT_DECLARE_METHOD(__input_class_gamepad_motion, name);
INPUT_MOTION_METHODS(INPUT_MOTION_DECLARE)
#undef INPUT_MOTION_DECLARE

// function __input_class_gamepad_motion(slot) constructor: one gamepad's accelerometer and
// gyroscope, read at most once per library frame. At rest: acceleration (0, -1, 0), no rotation.
INPUT_CONSTRUCTOR(__input_class_gamepad_motion) {
    ZSC_LINE(2);
    ZSC_STATIC(s___global, script(zsc_Script___input_global));
    // Kept as a static, so it is one struct for all readers and not one per gamepad.
    ZSC_STATIC(s___motion_data, NewStruct());
    ZSC_STATIC(input::pad::m___tick, method(zsc_Method___input_class_gamepad_motion___tick, false));
    ZSC_STATIC(s___clear, method(zsc_Method___input_class_gamepad_motion___clear, false));
    ZSC_STATIC(s___get_data, method(zsc_Method___input_class_gamepad_motion___get_data, false));
    // Any frame number is greater than minus infinity, so the first __tick reads the sensors even
    // in frame 0.
    self(s___motion_frame) = -std::numeric_limits<double>::infinity();
    self(s___index) = arg(0);
    // Gives the six values their rest state, so __get_data can be used before the first __tick.
    // The statics above must be in place by now, since the method is found through them.
    callMember(input::ObjectValue(self_ptr), s___clear);
    RValue_SetUndefined(&result);
}

// Leaves __motion_frame alone, so clearing does not by itself cause a second sensor reading in the
// same frame.
INPUT_METHOD(__input_class_gamepad_motion, __clear) {
    ZSC_LINE(12);
    self(s___accel_x) = 0;
    self(s___accel_y) = -1;
    self(s___accel_z) = 0;
    self(s___gyro_x) = 0;
    self(s___gyro_y) = 0;
    self(s___gyro_z) = 0;
}

// Every reader answers with the one shared struct.
INPUT_METHOD(__input_class_gamepad_motion, __get_data) {
    // The values are overwritten by the next call on any reader, so a caller that needs two
    // gamepads' readings at once must copy the first before asking for the second.
    const RValue data = self(s___motion_data).get();
    ZSC_LINE(22);
    on(data, input::pad::m_acceleration_x) = self(s___accel_x).get();
    on(data, input::pad::m_acceleration_y) = self(s___accel_y).get();
    on(data, input::pad::m_acceleration_z) = self(s___accel_z).get();
    on(data, input::pad::m_angular_velocity_x) = self(s___gyro_x).get();
    on(data, input::pad::m_angular_velocity_y) = self(s___gyro_y).get();
    on(data, input::pad::m_angular_velocity_z) = self(s___gyro_z).get();
    result = data;
}

INPUT_METHOD(__input_class_gamepad_motion, __tick) {
    const RValue state = self(s___global).get();
    ZSC_LINE(32);
    // Worked out before the frame test, so that losing the focus gives the rest values at once,
    // even in a frame whose sensors were already read.
    const bool blocked =
        truth(on(state, input::v__cleared)) || !truth(script(zsc_Script_input_window_has_focus));
    const RValue frame = on(state, input::v__frame).get();
    // A repeated call gets the stored values: after a reading in frame 120, a second call in frame
    // 120 stops here and frame 121 goes on.
    if (!blocked && !(frame > self(s___motion_frame).get())) {
        result = callMember(Self(), s___get_data);
        return;
    }
    // Cleared before the reading, so that a gamepad that has gone, one without a Steam handle or
    // another operating system ends with the rest values and not with the last movement.
    callMember(Self(), s___clear);
    // A blocked call returns without recording the frame, so it does not use up that frame's
    // reading.
    if (blocked) {
        result = callMember(Self(), s___get_data);
        return;
    }
    ZSC_LINE(43);
    // Recorded before the attempt, so a reading that brings nothing is not tried again until the
    // next frame.
    self(s___motion_frame) = frame;
    // The sensors are read only for os value 0. On other systems the cleared values are the
    // answer, even where Steam Input is running.
    if (global(input::v_os_type).get() == RValue(0)) {
        const RValue gamepad = input::pad::GamepadInSlot(*this, state, self(s___index).get());
        const RValue handle =
            input::pad::IsMissing(gamepad) ? undefined() : on(gamepad, input::pad::m___steam_handle).get();
        // An undefined handle, from an empty slot or a gamepad Steam Input does not know, is not
        // numeric and skips the reading.
        if (truth(call(s_is_numeric, handle))) {
            ZSC_LINE(49);
            const RValue data = callGlobal(g_steam_input_get_motion_data, handle);
            if (!truth(call(s_is_struct, data))) return;
            // The axes keep their order, but Y and Z change sign: raw (0, 16384, 0) is stored as
            // (0, -1, 0).
            self(s___accel_x) = on(data, s_pos_accel_x) / kAccelDivisor;
            self(s___accel_y) = RValue(0) - on(data, s_pos_accel_y) / kAccelDivisor;
            self(s___accel_z) = RValue(0) - on(data, s_pos_accel_z) / kAccelDivisor;
            double divisor = kGyroDivisor;
            // These types get the divisor 5898.24, so the same raw value counts half as much:
            // 2949.12 gives 0.5 for them and 1 for the others. A gamepad has one simple type, so
            // the search ends at the first match and the doubling happens once.
            for (const char* halved : {"switch", "xbox 360", "ps4"}) {
                if (on(gamepad, input::pad::m_simple_type).get() == str(halved)) {
                    divisor *= 2;
                    break;
                }
            }
            ZSC_LINE(61);
            // Unlike the acceleration, the rotation also exchanges two axes: Y comes from the raw
            // Z and Z from the raw Y, both with the sign changed. With the undoubled divisor, a
            // raw rot_vel_z of 2949.12 is stored as -1 in __gyro_y.
            self(s___gyro_x) = on(data, s_rot_vel_x) / divisor;
            self(s___gyro_y) = RValue(0) - on(data, s_rot_vel_z) / divisor;
            self(s___gyro_z) = RValue(0) - on(data, s_rot_vel_y) / divisor;
        }
    }
    result = callMember(Self(), s___get_data);
}

INPUT_SCRIPT_FILE(__input_steam)
