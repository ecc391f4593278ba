// The library's core: the global state and its accessor, the initialisation that fills it once,
// the clock, the guard that keeps the controller object alive, and the per-frame tick.
#include <limits>
#include <string>

#include "input/global_fields.h"
#include "input/input_controller_db.h"
#include "input/input_binding.h"
#include "input/input_binding_vars.h"
#include "input/input_gamepad.h"
#include "input/input_lib.h"
#include "input/input_player_vars.h"
#include "input/input_steam.h"

using namespace zsc;
using namespace input;

// Defined by hand and not through INPUT_FUNCTION, so the initializer is absent from this file's
// binding list. The top level at the end binds it separately, after the library has started.
ZSC_DEFINE_GLOBAL(g___input_initialize, "__input_initialize");
// Declared here and defined elsewhere. Both globals must already hold their constructors when the
// initializer runs, since steps 12 and 21 construct players and sources from them.
ZSC_DECLARE_VARIABLE(g___input_class_player);
ZSC_DECLARE_VARIABLE(g___input_class_source);

namespace {

// Lower than any finite number: as a priority it puts the background button beneath buttons of
// finite priority, and as a frame number it lies before frame 0.
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kTimeSourceGlobal = 0;  // the runner's built-in time source
constexpr double kTimeSourceUnitsFrames = 1;

// An array of n copies of a value.
RValue Filled(const Frame& f, int n, const RValue& value) { return f.call(f_array_create, n, value); }

// The controller data files of the program folder and the environment's mapping text, on the
// platforms that read them. A missing file is a warning; the tables then stay empty.
void LoadControllerData(const Frame& f, const RValue& _global, const RValue& os) {
    // Tests the platform code the initializer has already read, so this function does not fetch it
    // again.
    const auto onPlatform = [&](std::initializer_list<int> codes) { return IsOs(os, codes); };
    const auto missing = [&](const char* path) {
        f.script(zsc_Script___input_trace, ZSC_STR("Warning! \""), str(path), ZSC_STR("\" not found in Included Files"));
    };
    // Decides both the SDL database and the blacklist; the controller type table has a platform
    // list of its own. Code 0 gives true, codes 14 and 24 give false.
    const bool sdlPlatform = !onPlatform({24}) && onPlatform({0, 1, 4, 6});
    if (!sdlPlatform) {
        f.script(zsc_Script___input_trace, ZSC_STR("Skipping loading SDL database"));
    } else {
        // The existence test comes first so that the loader is not started on an absent file.
        // Absence leads to a trace, and start-up goes on.
        if (truth(f.call(db::c_file_exists, str(INPUT_SDL2_DATABASE_PATH))))
            f.script(zsc_Script___input_load_sdl2_from_file, str(INPUT_SDL2_DATABASE_PATH));
        else
            missing(INPUT_SDL2_DATABASE_PATH);
        // Runs after the file step whether or not the file was found, so the environment can
        // supply mappings without a database file.
        if (INPUT_SDL2_ALLOW_EXTERNAL) f.script(zsc_Script___input_load_sdl2_environment);
    }
    f.script(zsc_Script___input_define_gamepad_types);
    // Created before the platform test, so platforms that skip the file still have an empty struct
    // here and not an unset field. The blacklist below follows the same order.
    f.on(_global, v__raw_type_dictionary) = NewStruct();
    // This list names the platforms that skip the table, the reverse of the SDL test: code 0 goes
    // on to look for the file, code 24 does not.
    if (onPlatform({3, 14, 15, 20, 21, 22, 23, 24})) {
        f.script(zsc_Script___input_trace, ZSC_STR("Skipping loading controller type database"));
    } else if (truth(f.call(db::c_file_exists, str(INPUT_CONTROLLER_TYPE_PATH)))) {
        f.script(zsc_Script___input_load_type_csv, str(INPUT_CONTROLLER_TYPE_PATH));
    } else {
        missing(INPUT_CONTROLLER_TYPE_PATH);
    }
    f.on(_global, v__blacklist_dictionary) = NewStruct();
    if (!sdlPlatform) {
        f.script(zsc_Script___input_trace, ZSC_STR("Skipping loading controller blacklist database"));
    } else if (truth(f.call(db::c_file_exists, str(INPUT_BLACKLIST_PATH)))) {
        f.script(zsc_Script___input_load_blacklist_csv, str(INPUT_BLACKLIST_PATH));
    } else {
        missing(INPUT_BLACKLIST_PATH);
    }
}

}  // namespace

// function __input_global() { static _struct = {}; __input_initialize(); return _struct; }
INPUT_FUNCTION(__input_global) {
    ZSC_LINE(1);
    // The struct is made once and kept between calls, and it exists before the initializer is
    // called. That order lets the initializer call back into this function and receive the same
    // struct to fill.
    ZSC_STATIC(v_struct, NewStruct());
    ZSC_LINE(2);
    // On the first call the path is: this function, the initializer, this function again, the
    // initializer again, which returns at once because its flag is set. The inner call then hands
    // the empty struct to the outer initializer. Later calls pay for the flag test alone.
    script(zsc_Script___input_initialize);
    ZSC_LINE(3);
    result = statics(v_struct).get();
}

// The clock: frames since start-up (`__frame`), and the frame before.
INPUT_FUNCTION(__input_get_time) {
    // Keeps the global struct after the first call, so later calls read the field directly. The
    // first call may itself start the library, through __input_global.
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(8);
    result = on(statics(v_global), v__frame).get();
}

INPUT_FUNCTION(__input_get_previous_time) {
    ZSC_STATIC(v_global, script(zsc_Script___input_global));
    ZSC_LINE(13);
    // At frame 120 this gives 119. Before the first tick the frame is 0 and the result is -1, so
    // callers must accept a negative frame.
    result = on(statics(v_global), v__frame) - RValue(1);
}

// Fills the global state, once. Returns true from the run that initialises, undefined after.
ZSC_SCRIPT(__input_initialize) {
    // 1. Once only: the flag is set before anything else, so the nested calls that fetching the
    //    state makes return at once.
    ZSC_STATIC(v_initialized, false);
    ZSC_LINE(20);
    if (truth(statics(v_initialized))) return;
    // Were this set after the fetch below, __input_global and this function would call each other
    // without end. The flag is not cleared again here, so a run cut short by an error is not
    // repeated.
    statics(v_initialized) = true;

    // 2. The (still empty) global state.
    ZSC_LINE(24);
    const RValue _global = script(zsc_Script___input_global);
    // Gives a reference into the shared struct: assigning to it writes the state, while .get()
    // takes the present value, as the steps below do when they copy one field to another.
    const auto field = [&](const VariableRecord& v) { return on(_global, v); };
    const RValue os = global(v_os_type).get();
    const auto platform = [&](std::initializer_list<int> codes) {
        for (int code : codes)
            if (os == RValue(code)) return true;
        return false;
    };

    // 3. Welcome.
    ZSC_LINE(28);
    script(zsc_Script___input_trace, ZSC_STR("Welcome to Rozoz by "), ZSC_STR(INPUT_CREDIT),
           ZSC_STR("! This is version "), ZSC_STR(INPUT_VERSION ", " INPUT_DATE));

    // 4. Runtime feature choices.
    ZSC_LINE(32);
    const RValue runtime = ZSC_STR(INPUT_RUNTIME_VERSION);
    // String positions start at 1, so this takes the first four characters, the year. A text that
    // begins with "2023" gives true, another year gives false, and platform 24 gives false without
    // looking at the text.
    field(v__use_is_instanceof) =
        platform({24}) ? RValue(false) : RValue(call(f_string_copy, runtime, 1, 4) == ZSC_STR("2023"));
    // Compares eight characters, so the text must begin with exactly "2022.0.0"; the same year
    // with other digits after it does not count.
    field(v__use_legacy_strings) = RValue(call(f_string_copy, runtime, 1, 8) == ZSC_STR("2022.0.0"));
    if (truth(field(v__use_is_instanceof)))
        script(zsc_Script___input_trace, ZSC_STR("On runtime "), runtime, ZSC_STR(", using is_instanceof()"));
    if (!truth(field(v__use_legacy_strings))) script(zsc_Script___input_trace, ZSC_STR("Using new string functions"));

    // 5. The guard's time source: every frame, from the next one on.
    ZSC_LINE(40);
    // The arguments ask for a period of one frame, no callback arguments and, with -1, repetition
    // without end. The callback is made from the function itself and so does not depend on its
    // global name being bound.
    field(v__time_source) = call(f_time_source_create, kTimeSourceGlobal, 1, kTimeSourceUnitsFrames,
                                 method(zsc_Script___input_ensure_controller_object), NewArray(), -1);
    // Creating a time source does not run it; without this call the guard would never be invoked.
    call(f_time_source_start, field(v__time_source).get());

    // 6. Time and frame.
    ZSC_LINE(45);
    field(v__frame) = 0;
    field(v__current_time) = global(v_current_time).get();
    // Copied from the field just set, so the first difference between the two is 0 and not the
    // whole time since the program began: 850 - 850, say.
    field(v__previous_current_time) = field(v__current_time).get();
    field(v__cleared) = false;
    field(v__window_focus) = true;

    // 7. Accessibility, tap, pointer and mouse capture, binding flags.
    ZSC_LINE(52);
    field(v__toggle_momentary_dict) = NewStruct();
    field(v__toggle_momentary_state) = false;
    field(v__cooldown_dict) = NewStruct();
    field(v__cooldown_state) = false;
    field(v__tap_presses) = 0;
    field(v__tap_releases) = 0;
    field(v__tap_click) = false;
    field(v__pointer_index) = 0;
    field(v__pointer_index_previous) = 0;
    field(v__pointer_pressed) = false;
    field(v__pointer_released) = false;
    // Undefined and not 0, because 0 is a usable pointer index, the one __pointer_index starts
    // with.
    field(v__pointer_pressed_index) = undefined();
    field(v__pointer_durations) = Filled(*this, static_cast<int>(INPUT_MAX_TOUCHPOINTS), 0);
    field(v__pointer_coord_space) = RValue(int64_t{0});
    // Four separate calls make four separate arrays, so a write to one coordinate's array does not
    // show up in another's.
    field(v__pointer_x) = Filled(*this, 3, 0);
    field(v__pointer_y) = Filled(*this, 3, 0);
    field(v__pointer_dx) = Filled(*this, 3, 0);
    field(v__pointer_dy) = Filled(*this, 3, 0);
    field(v__pointer_moved) = false;
    field(v__mouse_capture) = false;
    field(v__mouse_capture_blocked) = false;
    field(v__mouse_capture_sensitivity) = 1;
    field(v__mouse_capture_frame) = 0;
    field(v__strict_binding_check) = false;
    field(v__any_keyboard_binding_defined) = false;
    field(v__any_mouse_binding_defined) = false;
    field(v__any_touch_binding_defined) = false;
    field(v__any_gamepad_binding_defined) = false;

    // 8. Platform permissions and window focus.
    ZSC_LINE(82);
    // The keyboard and vibration lists name the platforms that have the feature, the mouse list
    // those that lack it. A code in none of them gets the mouse alone; code 14, for instance, gets
    // mouse and vibration but no keyboard.
    field(v__keyboard_allowed) = platform({0, 1, 6, 24});
    field(v__mouse_allowed_on_platform) = !platform({3, 4, 15, 20, 21, 23});
    field(v__vibration_allowed_on_platform) = platform({0, 14, 15, 21, 22, 23});
    field(v__window_focus_block_mouse) = false;
    // No real frame number equals this, so the starting value cannot be taken for a focus change
    // at frame 0.
    field(v__window_focus_frame) = kMinusInfinity;
    field(v__cursor_verbs_valid) = false;
    field(v__swap_ab) = false;

    // 9. Verb tables, key tables, ignored gamepad types.
    ZSC_LINE(91);
    field(v__all_verb_dict) = NewStruct();
    field(v__all_verb_array) = NewArray();
    field(v__basic_verb_dict) = NewStruct();
    field(v__basic_verb_array) = NewArray();
    field(v__chord_verb_dict) = NewStruct();
    field(v__chord_verb_array) = NewArray();
    // The key tables must exist before step 16, which names keys and marks some as ignored.
    field(v__key_name_dict) = NewStruct();
    field(v__ignore_key_dict) = NewStruct();
    field(v__ignore_gamepad_types) = NewStruct();

    // 10. Virtual buttons: the background button alone, its order settled.
    ZSC_LINE(100);
    // The list is made before the first button is created, so that creation finds it in place.
    field(v__virtual_array) = NewArray();
    field(v__virtual_background) = script(zsc_Script_input_virtual_create);
    on(field(v__virtual_background).get(), v__priority) = kMinusInfinity;
    callMember(field(v__virtual_background).get(), v__set_as_background);
    // Cleared last, whatever the creation and the two changes above left in it: a single button
    // needs no sorting.
    field(v__virtual_order_dirty) = false;
    field(v__touch_player) = undefined();

    // 11. Status records.
    ZSC_LINE(106);
    field(v__players_status) = NewStruct({{vany_changed, false},
                                          {vnew_connections, NewArray()},
                                          {vnew_disconnections, NewArray()},
                                          {vplayers, Filled(*this, static_cast<int>(INPUT_MAX_PLAYERS), int64_t{0})}});
    field(v__gamepads_status) = NewStruct({{vany_changed, false},
                                           {vnew_connections, NewArray()},
                                           {vnew_disconnections, NewArray()},
                                           {vgamepads, Filled(*this, INPUT_GAMEPAD_SLOTS, int64_t{0})}});

    // 12. Players: the default player (no index), then one per slot.
    ZSC_LINE(112);
    field(v__default_player) = construct(global(g___input_class_player).get());
    // Undefined is a placeholder until the loop below replaces it slot by slot. Filling the array
    // with one constructed player would make the slots share a single struct.
    field(v__players) = Filled(*this, static_cast<int>(INPUT_MAX_PLAYERS), undefined());
    for (int p = 0; p < static_cast<int>(INPUT_MAX_PLAYERS); ++p) {
        const RValue player = construct(global(g___input_class_player).get());
        call(f_array_set, field(v__players).get(), p, player);
        // The player is a struct and is held by reference, so an index written after storing it
        // still reaches the one in the array. The default player gets no index here.
        on(player, v__index) = p;
    }

    // 13. Source mode and joining.
    ZSC_LINE(120);
    // Undefined until step 24 sets mode 2, the value the previous mode already holds.
    field(v__source_mode) = undefined();
    field(v__previous_source_mode) = RValue(int64_t{2});
    field(v__hotswap_callback) = undefined();
    field(v__join_player_min) = 1;
    field(v__join_player_max) = INPUT_MAX_PLAYERS;
    field(v__join_leave_verb) = ZSC_STR("cancel");
    field(v__join_abort_callback) = undefined();
    field(v__join_drop_down) = true;

    // 14. Gamepads.
    ZSC_LINE(130);
    field(v__gamepads) = Filled(*this, INPUT_GAMEPAD_SLOTS, undefined());

    // 15. Controller data: the SDL database record, the SDL name table, the SDL database from its
    //     file and the environment, the gamepad types, the type and blacklist tables from their
    //     files, and the light patterns.
    ZSC_LINE(136);
    // The three empty lookups have to be in place before LoadControllerData runs the loaders.
    field(v__sdl2_database) =
        NewStruct({{vby_guid, NewStruct()}, {vby_vendor_product, NewStruct()}, {vby_description, NewStruct()}});
    {
        const RValue table = NewStruct();
        // Pairs a name with the constant it stands for: "dpup" gives 32781. The rows are not in
        // numeric order, and nothing depends on their order, as they become keys of a struct.
        static const struct {
            const char* name;
            double constant;
        } kNames[] = {
            {"a", 32769},          {"b", 32770},          {"x", 32771},           {"y", 32772},
            {"dpup", 32781},       {"dpdown", 32782},     {"dpleft", 32783},      {"dpright", 32784},
            {"leftstick", 32779},  {"rightstick", 32780}, {"leftshoulder", 32773}, {"rightshoulder", 32774},
            {"lefttrigger", 32775}, {"righttrigger", 32776}, {"start", 32778},    {"back", 32777},
            {"leftx", 32785},      {"lefty", 32786},      {"rightx", 32787},      {"righty", 32788},
        };
        for (const auto& n : kNames) call(f_variable_struct_set, table, str(n.name), n.constant);
        // The extra names go into the same table. With the setting off they have no key there, so
        // a lookup of "guide" finds nothing.
        if (INPUT_SDL2_ALLOW_EXTENDED) {
            static const struct {
                const char* name;
                double constant;
            } kExtended[] = {{"guide", 32889},   {"misc1", 32890},   {"touchpad", 32891}, {"paddle1", 32892},
                             {"paddle2", 32893}, {"paddle3", 32894}, {"paddle4", 32895}};
            for (const auto& n : kExtended) call(f_variable_struct_set, table, str(n.name), n.constant);
        }
        // Stored before the files are loaded, so that the names can be resolved while mappings are
        // read.
        field(v__sdl2_look_up_table) = table;
    }
    LoadControllerData(*this, _global, os);
    {
        const RValue T = RValue(true), F = RValue(false);
        // The outer index picks a pattern, the inner one a light. The ps5 patterns have five
        // lights, the others four; there are eight patterns for switch and four for each of the
        // other two. Pattern 0 of ps5 lights the middle light alone.
        field(v__gamepad_led_pattern_dict) = NewStruct({
            {vps5, NewArray({NewArray({F, F, T, F, F}), NewArray({F, T, F, T, F}), NewArray({T, F, T, F, T}),
                             NewArray({T, T, F, T, T})})},
            {v_switch, NewArray({NewArray({T, F, F, F}), NewArray({T, T, F, F}), NewArray({T, T, T, F}),
                                 NewArray({T, T, T, T}), NewArray({T, F, F, T}), NewArray({T, F, T, F}),
                                 NewArray({T, F, T, T}), NewArray({F, T, T, F})})},
            {vxbox_360, NewArray({NewArray({T, F, F, F}), NewArray({F, T, F, F}), NewArray({F, F, T, F}),
                                  NewArray({F, F, F, T})})},
        });
    }

    // 16. Key names and ignored keys.
    ZSC_LINE(160);
    {
        const auto name = [&](double key, const char* keyName) {
            script(zsc_Script___input_key_name_set, key, str(keyName));
        };
        const bool mac = platform({1}), onLinux = platform({6}), p21 = platform({21});
        // The same printed character has different codes by platform. On platform 1 code 192
        // belongs to the apostrophe, named below, so the backtick takes 50 there.
        name(mac ? 50 : onLinux ? 223 : 192, "`");
        name(mac || p21 ? 109 : 189, "-");
        name(mac ? 24 : 187, "=");
        name(186, ";");
        name(mac ? 192 : 222, "'");
        name(188, ",");
        name(p21 ? 110 : 190, ".");
        name(221, "]");
        name(219, "[");
        name(191, "/");
        name(220, "\\");
        name(145, "scroll lock");
        name(20, "caps lock");
        name(144, "num lock");
        // Left and right trade codes on platform 1: left is 92 there and 91 elsewhere.
        name(mac ? 92 : 91, "left meta");
        name(mac ? 91 : 92, "right meta");
        name(12, "clear");
        name(93, "menu");
        name(44, "print screen");
        name(19, "pause break");
        name(27, "escape");
        name(8, "backspace");
        name(32, "space");
        name(13, "enter");
        name(38, "arrow up");
        name(40, "arrow down");
        name(37, "arrow left");
        name(39, "arrow right");
        name(9, "tab");
        name(165, "right alt");
        name(164, "left alt");
        name(18, "alt");
        name(161, "right shift");
        name(160, "left shift");
        name(16, "shift");
        name(163, "right ctrl");
        name(162, "left ctrl");
        name(17, "ctrl");
        // The codes run on from 111: f1 is 112 and f12 is 123. The temporary string lives until
        // the call ends, so its c_str() stays valid for the lambda.
        for (int f = 1; f <= 12; ++f) name(111 + f, ("f" + std::to_string(f)).c_str());
        name(111, "numpad /");
        name(106, "numpad *");
        name(109, "numpad -");
        name(107, "numpad +");
        name(110, "numpad .");
        // Digit 0 is 96 and digit 9 is 105, just below the operator keys named above.
        for (int n = 0; n <= 9; ++n) name(96 + n, ("numpad " + std::to_string(n)).c_str());
        name(46, "delete");
        name(45, "insert");
        name(36, "home");
        name(33, "page up");
        name(34, "page down");
        name(35, "end");
        ZSC_LINE(214);
        // Code 10 borrows the name of code 13, so it must come after 13 has been named "enter".
        script(zsc_Script___input_key_name_set, 10, script(zsc_Script___input_key_get_name, 13));
        // These platforms get a second pair of codes for f11 and f12, beside the 122 and 123 named
        // by the loop above.
        if (platform({1, 6, 21})) {
            name(128, "f11");
            name(129, "f12");
        }
        if (platform({0, 24}))
            for (int k = 124; k <= 143; ++k) name(k, ("f" + std::to_string(k)).c_str());
        // Codes 2 to 7 take the name of the digit key with the same character: for k = 2 the text
        // is "2", its ord is 50, and the name found for 50 is given to code 2.
        if (p21)
            for (int k = 2; k <= 7; ++k)
                script(zsc_Script___input_key_name_set, k,
                       script(zsc_Script___input_key_get_name, call(f_ord, text(RValue(k)))));

        ZSC_LINE(226);
        const auto ignore = [&](double key) { script(zsc_Script_input_ignore_key_add, key); };
        for (double key : {18.0, 165.0, 164.0}) ignore(key);
        // Both branches ignore the same two codes; the order differs so that the left meta key, as
        // named above, goes first.
        if (mac) {
            ignore(92);
            ignore(91);
        } else {
            ignore(91);
            ignore(92);
        }
        ignore(255);
        if (platform({3, 20})) ignore(124);
        if (platform({24})) ignore(122);
        ignore(144);
        ignore(145);
        if (platform({0, 24})) {
            // The run from 21 to 31 leaves out 27, which is escape and must stay usable.
            for (double key : {21.0, 22.0, 23.0, 24.0, 25.0, 26.0, 28.0, 29.0, 30.0, 31.0}) ignore(key);
            ignore(229);
            for (int key = 166; key <= 183; ++key) ignore(key);
            ignore(251);
        }
    }

    // 17. Steam Input: whether it drives the gamepads (input_steam.cpp). Without the Steamworks
    //     extension its functions are unset globals: the probe's first call raises, and the
    //     library runs without it.
    ZSC_LINE(180);
    script(zsc_Script___input_steam_start);

    // 18. Motion sensors.
    ZSC_LINE(204);
    // Has to follow step 17, since the Steam flag is not set anywhere in this function. On the
    // three listed platforms the flag is not even read.
    field(v__gamepad_motion_support) = platform({14, 22, 21}) || truth(field(v__using_steamworks));

    // 19. The runner's double-click handling is off: the library counts clicks itself.
    ZSC_LINE(207);
    call(f_device_mouse_dbclick_enable, false);

    // 20. Profiles, verb groups and icons.
    ZSC_LINE(210);
    field(v__profile_array) = undefined();
    field(v__profile_dict) = undefined();
    field(v__default_profile_dict) = undefined();
    field(v__verb_to_group_dict) = NewStruct();
    field(v__group_to_verbs_dict) = NewStruct();
    field(v__verb_group_array) = NewArray();
    field(v__icons) = NewStruct();

    // 21. Global sources: the keyboard is the mouse too; one gamepad source per slot.
    ZSC_LINE(218);
    {
        const RValue source = global(g___input_class_source).get();
        field(v__source_keyboard) = construct(source, RValue(__INPUT_SOURCE_KIND::KEYBOARD));
        // Takes the same source struct, not a second one, so state kept on it is shared by both
        // fields.
        field(v__source_mouse) = field(v__source_keyboard).get();
        field(v__source_touch) = construct(source, RValue(__INPUT_SOURCE_KIND::TOUCH));
        field(v__source_gamepad) = Filled(*this, INPUT_GAMEPAD_SLOTS, undefined());
        // Constructs a source per slot and passes the slot number with it. The undefined entries
        // above are all replaced by the end of the loop.
        for (int slot = 0; slot < INPUT_GAMEPAD_SLOTS; ++slot)
            call(f_array_set, field(v__source_gamepad).get(), slot,
                 construct(source, RValue(__INPUT_SOURCE_KIND::GAMEPAD), slot));
    }

    // 22. Default profiles.
    ZSC_LINE(224);
    // Placed after the players, verb tables and sources have been created, as are the verb groups
    // and source mode that follow.
    script(zsc_Script___input_finalize_default_profiles);

    // 23. Verb groups.
    ZSC_LINE(227);
    script(zsc_Script___input_finalize_verb_groups);

    // 24. Source mode.
    ZSC_LINE(230);
    script(zsc_Script_input_source_mode_set, int64_t{2});

    // 25. The settings.
    ZSC_LINE(232);
    // A setting that fails raises an error that does not return, so the true result below means
    // the settings passed.
    script(zsc_Script___input_validate_macros);

    // 26.
    result = true;
}

// The guard, run every frame by the time source: one active, persistent controller object.
INPUT_FUNCTION(__input_ensure_controller_object) {
    // Survives between frames and tells the first creation, which is normal, from a later one,
    // which deserves a warning.
    ZSC_STATIC(v_created, false);
    ZSC_LINE(240);
    // A deactivated instance counts as not existing, just like a destroyed one. Hence the
    // activation followed by a second test: if the instance now exists it was merely deactivated,
    // otherwise there is none.
    if (!truth(call(f_instance_exists, asset::input_controller_object))) {
        call(f_instance_activate_object, asset::input_controller_object);
        if (truth(call(f_instance_exists, asset::input_controller_object))) {
            ZSC_LINE(244);
            script(zsc_Script___input_trace,
                   ZSC_STR("Warning! input_controller_object has been deactivated. Please ensure that "
                           "input_controller_object is never deactivated. You may need to use "
                           "instance_activate_object(input_controller_object)"));
        } else {
            ZSC_LINE(249);
            // On the first run the flag is false, so it is set and the object is created without a
            // trace. If a later run finds no instance, the flag is true and the warning is
            // written. Creation follows in both cases.
            if (truth(statics(v_created))) {
                script(zsc_Script___input_trace,
                       ZSC_STR("Warning! input_controller_object has been destroyed. Please ensure that "
                               "input_controller_object is never destroyed"));
            } else {
                statics(v_created) = true;
            }
            ZSC_LINE(256);
            call(f_instance_create_depth, 0, 0, 0, asset::input_controller_object);
        }
    }
    ZSC_LINE(260);
    // By now an instance exists on each path: it was there, was reactivated or was just created.
    // The reference points at that instance's variable, so the assignment below changes the
    // instance itself.
    TargetRef persistent = dot(RValue(asset::input_controller_object), v_persistent);
    if (!truth(persistent)) {
        script(zsc_Script___input_trace,
               ZSC_STR("Warning! input_controller_object has been set as non-persistent. Please ensure that "
                       "input_controller_object is always persistent"));
        // Repaired at once, because a non-persistent instance is lost when the room changes.
        persistent = RValue(true);
    }
}

// Defined with the tick (input_system_tick.cpp).
INPUT_FUNCTION_ELSEWHERE(__input_system_tick);

// The script file's top level: binds the functions' names, starts the library, and only then binds
// the initializer's name.
ZSC_GLOBAL_SCRIPT(__input_system) {
    // Comes first so that code run during initialisation can already reach these functions by
    // their global names.
    BindFileFunctions(*this);
    ZSC_LINE(290);
    // Does nothing if an earlier call to __input_global has already started the library.
    script(zsc_Script___input_initialize);
    global(g___input_initialize) = method(zsc_Script___input_initialize);
}
