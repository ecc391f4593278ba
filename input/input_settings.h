// The input library's settings: compile-time constants every part of the library reads as plain
// values. The validation at the end of initialisation checks each for its kind and range.
#pragma once

#include <cstdint>

// A string setting that may be left undefined is a pointer; null stands for undefined.
constexpr bool INPUT_ALLOW_OUT_OF_FOCUS = false;
constexpr bool INPUT_TIMER_MILLISECONDS = false;
constexpr bool INPUT_ALLOW_STEAMWORKS = true;
constexpr double INPUT_BINDING_SCAN_TIMEOUT = 10000;
constexpr double INPUT_MAX_ALTERNATE_BINDINGS = 2;
constexpr bool INPUT_FLEXIBLE_ALTERNATE_BINDING_IMPORT = false;
constexpr double INPUT_REPEAT_DEFAULT_DELAY = 10;
constexpr double INPUT_REPEAT_DEFAULT_PREDELAY = 30;
constexpr double INPUT_LONG_DELAY = 10;
constexpr double INPUT_DOUBLE_DELAY = 12;
constexpr double INPUT_QUICK_BUFFER = 3;
constexpr double INPUT_CHORD_DEFAULT_TIME = 4;
constexpr bool INPUT_2D_CLAMP = true;
constexpr bool INPUT_2D_XY_AXIS_BIAS_DIAGONALS = false;
constexpr const char* INPUT_AUTO_PROFILE_FOR_KEYBOARD = "keyboard_and_mouse";
constexpr const char* INPUT_AUTO_PROFILE_FOR_MOUSE = "keyboard_and_mouse";
constexpr const char* INPUT_AUTO_PROFILE_FOR_GAMEPAD = "gamepad";
constexpr const char* INPUT_AUTO_PROFILE_FOR_TOUCH = "touch";
constexpr const char* INPUT_AUTO_PROFILE_FOR_MIXED = "mixed";
constexpr const char* INPUT_AUTO_PROFILE_FOR_MULTIDEVICE = "multidevice";
constexpr bool INPUT_ASSIGN_KEYBOARD_AND_MOUSE_TOGETHER = true;
constexpr bool INPUT_ALLOW_ASSYMMETRIC_DEFAULT_PROFILES = true;
constexpr double INPUT_HOTSWAP_DELAY = 33;
constexpr bool INPUT_HOTSWAP_ON_GAMEPAD_AXIS = true;
constexpr bool INPUT_HOTSWAP_ON_MOUSE_BUTTON = true;
constexpr bool INPUT_HOTSWAP_ON_MOUSE_MOVEMENT = false;
constexpr bool INPUT_HOTSWAP_AUTO_PROFILE = true;
constexpr double INPUT_MAX_PLAYERS = 4;
constexpr bool INPUT_SDL2_REMAPPING = true;
constexpr bool INPUT_SDL2_ALLOW_EXTERNAL = true;
constexpr bool INPUT_SDL2_ALLOW_EXTENDED = true;
constexpr const char* INPUT_SDL2_DATABASE_PATH = "sdl2.txt";
constexpr const char* INPUT_CONTROLLER_TYPE_PATH = "controllertypes.csv";
constexpr const char* INPUT_BLACKLIST_PATH = "controllerblacklist.csv";
constexpr bool INPUT_ANDROID_KEYBOARD_ALLOWED = false;
constexpr bool INPUT_SWITCH_KEYBOARD_ALLOWED = false;
constexpr bool INPUT_MERGE_CONTROL_KEYS = false;
constexpr bool INPUT_MOUSE_ALLOW_SCANNING = true;
constexpr double INPUT_MOUSE_MOVE_DEADZONE = 2;
constexpr bool INPUT_MOUSE_ALLOW_VIRTUAL_BUTTONS = true;
constexpr bool INPUT_TOUCHSCREEN_USES_MOUSE_SOURCE = false;
constexpr double INPUT_MAX_TOUCHPOINTS = 11;
constexpr double INPUT_TOUCH_EDGE_DEADZONE = 35;
constexpr bool INPUT_SWITCH_TOUCHSCREEN_ALLOWED = false;
constexpr bool INPUT_WINDOWS_TOUCH_ALLOWED = true;
constexpr bool INPUT_WINDOWS_TOUCH_PRIMARY = false;
constexpr bool INPUT_PS_TOUCHPAD_ALLOWED = false;
constexpr double INPUT_TOUCH_HISTORY_FRAMES = 10;
constexpr double INPUT_VIRTUAL_BUTTON_MIN_THRESHOLD = 50;
constexpr double INPUT_VIRTUAL_BUTTON_MAX_THRESHOLD = 100;
constexpr double INPUT_DEFAULT_AXIS_MIN_THRESHOLD = 0.3;
constexpr double INPUT_DEFAULT_AXIS_MAX_THRESHOLD = 0.95;
constexpr double INPUT_DEFAULT_TRIGGER_MIN_THRESHOLD = 0.02;
constexpr double INPUT_DEFAULT_TRIGGER_MAX_THRESHOLD = 1;
constexpr bool INPUT_SWITCH_HORIZONTAL_HOLDTYPE = true;
constexpr bool INPUT_SWITCH_JOYCON_MOTION_RIGHT_HAND = true;
constexpr double INPUT_GYRO_DEFAULT_SENSITIVITY_X = 2;
constexpr double INPUT_GYRO_DEFAULT_SENSITIVITY_Y = -2;
constexpr const char* INPUT_CURSOR_VERB_UP = "aim_up";
constexpr const char* INPUT_CURSOR_VERB_DOWN = "aim_down";
constexpr const char* INPUT_CURSOR_VERB_LEFT = "aim_left";
constexpr const char* INPUT_CURSOR_VERB_RIGHT = "aim_right";
constexpr double INPUT_CURSOR_START_SPEED = 5;
// The exponent of the cursor's speed curve: 1 moves it linearly with the verbs' values.
constexpr double INPUT_CURSOR_EXPONENT = 1;
constexpr bool INPUT_VIBRATION_ALLOWED = true;
constexpr bool INPUT_PS5_USE_LEGACY_VIBRATION = true;
constexpr bool INPUT_SWITCH_USE_LEGACY_VIBRATION = true;
constexpr double INPUT_VIBRATION_DEFAULT_STRENGTH = 1;
constexpr double INPUT_VIBRATION_JOYCON_STRENGTH = 0.4;
constexpr double INPUT_TRIGGER_EFFECT_DEFAULT_STRENGTH = 1;

// Not checked by the validation, fixed by the platform: the number of gamepad slots the library
// starts with.
constexpr int32_t INPUT_GAMEPAD_SLOTS = 12;
