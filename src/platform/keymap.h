// Keyboard translation: physical keys (SDL scancodes) to Windows virtual-key codes, the numbers
// that scripts compare key constants with.
#pragma once

#include <cstdint>

// Virtual-key codes the window layer treats specially.
enum : int32_t {
    VK_CODE_BACK = 0x08,
    VK_CODE_TAB = 0x09,
    VK_CODE_RETURN = 0x0D,
    VK_CODE_SHIFT = 0x10,
    VK_CODE_CONTROL = 0x11,
    VK_CODE_MENU = 0x12,  // Alt
    VK_CODE_ESCAPE = 0x1B,
    VK_CODE_F4 = 0x73,
    VK_CODE_LSHIFT = 0xA0,
    VK_CODE_RSHIFT = 0xA1,
    VK_CODE_LCONTROL = 0xA2,
    VK_CODE_RCONTROL = 0xA3,
    VK_CODE_LMENU = 0xA4,
    VK_CODE_RMENU = 0xA5,
};

// The virtual-key code of a physical key, or 0 for a key that has none. Letter keys follow
// the keyboard layout (keycode, an SDL keycode: the key labelled "A" gives 0x41 wherever it
// sits); every other key is placed by its position. With Num Lock off the keypad digits and
// point give the navigation codes (End, Down, ..., Delete; 5 gives Clear), as they do there.
// Modifier keys give their left/right codes (0xA0-0xA5).
int32_t Keymap_Translate(int32_t scancode, int32_t keycode, bool numLockOn);
// Position-only form: the code of the key with Num Lock on and a US layout.
int32_t Keymap_ScancodeToVK(int32_t scancode);
// The key sets the extended-key bit there (right-hand Ctrl/Alt, the navigation block, keypad
// Enter and divide, Num Lock, Print Screen, the Windows and menu keys).
bool Keymap_IsExtended(int32_t scancode);
// Shift, Ctrl or Alt code (0x10-0x12) for a left/right modifier code; other codes unchanged.
int32_t Keymap_GenericModifier(int32_t vk);
// A scancode that gives this virtual-key code, or 0 (SDL_SCANCODE_UNKNOWN) when none does.
// The generic modifiers 0x10-0x12 give the left-hand key.
int32_t Keymap_VKToScancode(int32_t vk);
// The control character a key types by itself or with Ctrl (and Shift), as the US layout there
// gives it, or 0 for none: Backspace 8 (with Ctrl 127), Tab 9 (nothing with Ctrl), Enter 13 (with
// Ctrl 10), Escape 27; with Ctrl: letters 1-26, [ 27, \ 28, ] 29, Space 32, and with Shift too,
// 6 gives 30 and - gives 31.
uint32_t Keymap_ControlCharacter(int32_t vk, bool ctrl, bool shift);
