// SDL scancode -> Windows virtual-key code table. Scancodes are USB HID usage ids, so the
// table is placed by key position; letters are re-read from the layout in Keymap_Translate.
#include "platform/keymap.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <array>

namespace {

// Translates SDL scancodes to Windows virtual-key codes and back, and works out the control
// character a key produces. The pairs in kKeys are expanded at compile time by MakeTables into
// kTables, which the lookups index directly and nothing changes at run time. Keymap_ScancodeToVK
// goes by key position alone, while Keymap_Translate also takes Num Lock and the layout's letters
// into account. The table tells left and right modifiers apart, and Keymap_GenericModifier folds
// them together. A result of 0 from the lookups means there is no matching key.
struct KeyPair {
    SDL_Scancode scancode;
    uint8_t vk;
    bool extended;
};

// Order matters where several keys share a code, because the first row wins the reverse lookup:
// 0x0D stands for Return, keypad Enter and RETURN2, and maps back to Return. A scancode should
// have one row, as a later row would overwrite the earlier one. The flag is the Windows
// extended-key mark, which separates keypad Enter from Return and right Ctrl from left.
constexpr KeyPair kKeys[] = {
    // Letters and the digit row.
    {SDL_SCANCODE_A, 0x41, false}, {SDL_SCANCODE_B, 0x42, false}, {SDL_SCANCODE_C, 0x43, false},
    {SDL_SCANCODE_D, 0x44, false}, {SDL_SCANCODE_E, 0x45, false}, {SDL_SCANCODE_F, 0x46, false},
    {SDL_SCANCODE_G, 0x47, false}, {SDL_SCANCODE_H, 0x48, false}, {SDL_SCANCODE_I, 0x49, false},
    {SDL_SCANCODE_J, 0x4A, false}, {SDL_SCANCODE_K, 0x4B, false}, {SDL_SCANCODE_L, 0x4C, false},
    {SDL_SCANCODE_M, 0x4D, false}, {SDL_SCANCODE_N, 0x4E, false}, {SDL_SCANCODE_O, 0x4F, false},
    {SDL_SCANCODE_P, 0x50, false}, {SDL_SCANCODE_Q, 0x51, false}, {SDL_SCANCODE_R, 0x52, false},
    {SDL_SCANCODE_S, 0x53, false}, {SDL_SCANCODE_T, 0x54, false}, {SDL_SCANCODE_U, 0x55, false},
    {SDL_SCANCODE_V, 0x56, false}, {SDL_SCANCODE_W, 0x57, false}, {SDL_SCANCODE_X, 0x58, false},
    {SDL_SCANCODE_Y, 0x59, false}, {SDL_SCANCODE_Z, 0x5A, false},
    {SDL_SCANCODE_1, 0x31, false}, {SDL_SCANCODE_2, 0x32, false}, {SDL_SCANCODE_3, 0x33, false},
    {SDL_SCANCODE_4, 0x34, false}, {SDL_SCANCODE_5, 0x35, false}, {SDL_SCANCODE_6, 0x36, false},
    {SDL_SCANCODE_7, 0x37, false}, {SDL_SCANCODE_8, 0x38, false}, {SDL_SCANCODE_9, 0x39, false},
    {SDL_SCANCODE_0, 0x30, false},
    // Main block.
    {SDL_SCANCODE_RETURN, 0x0D, false}, {SDL_SCANCODE_ESCAPE, 0x1B, false},
    {SDL_SCANCODE_BACKSPACE, 0x08, false}, {SDL_SCANCODE_TAB, 0x09, false},
    {SDL_SCANCODE_SPACE, 0x20, false}, {SDL_SCANCODE_MINUS, 0xBD, false},
    {SDL_SCANCODE_EQUALS, 0xBB, false}, {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false}, {SDL_SCANCODE_BACKSLASH, 0xDC, false},
    {SDL_SCANCODE_NONUSHASH, 0xDC, false}, {SDL_SCANCODE_SEMICOLON, 0xBA, false},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, false}, {SDL_SCANCODE_GRAVE, 0xC0, false},
    {SDL_SCANCODE_COMMA, 0xBC, false}, {SDL_SCANCODE_PERIOD, 0xBE, false},
    {SDL_SCANCODE_SLASH, 0xBF, false}, {SDL_SCANCODE_CAPSLOCK, 0x14, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
    // Function keys.
    {SDL_SCANCODE_F1, 0x70, false}, {SDL_SCANCODE_F2, 0x71, false}, {SDL_SCANCODE_F3, 0x72, false},
    {SDL_SCANCODE_F4, 0x73, false}, {SDL_SCANCODE_F5, 0x74, false}, {SDL_SCANCODE_F6, 0x75, false},
    {SDL_SCANCODE_F7, 0x76, false}, {SDL_SCANCODE_F8, 0x77, false}, {SDL_SCANCODE_F9, 0x78, false},
    {SDL_SCANCODE_F10, 0x79, false}, {SDL_SCANCODE_F11, 0x7A, false}, {SDL_SCANCODE_F12, 0x7B, false},
    {SDL_SCANCODE_F13, 0x7C, false}, {SDL_SCANCODE_F14, 0x7D, false}, {SDL_SCANCODE_F15, 0x7E, false},
    {SDL_SCANCODE_F16, 0x7F, false}, {SDL_SCANCODE_F17, 0x80, false}, {SDL_SCANCODE_F18, 0x81, false},
    {SDL_SCANCODE_F19, 0x82, false}, {SDL_SCANCODE_F20, 0x83, false}, {SDL_SCANCODE_F21, 0x84, false},
    {SDL_SCANCODE_F22, 0x85, false}, {SDL_SCANCODE_F23, 0x86, false}, {SDL_SCANCODE_F24, 0x87, false},
    // Navigation block.
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, true}, {SDL_SCANCODE_SCROLLLOCK, 0x91, false},
    {SDL_SCANCODE_PAUSE, 0x13, false}, {SDL_SCANCODE_INSERT, 0x2D, true},
    {SDL_SCANCODE_HOME, 0x24, true}, {SDL_SCANCODE_PAGEUP, 0x21, true},
    {SDL_SCANCODE_DELETE, 0x2E, true}, {SDL_SCANCODE_END, 0x23, true},
    {SDL_SCANCODE_PAGEDOWN, 0x22, true}, {SDL_SCANCODE_RIGHT, 0x27, true},
    {SDL_SCANCODE_LEFT, 0x25, true}, {SDL_SCANCODE_DOWN, 0x28, true}, {SDL_SCANCODE_UP, 0x26, true},
    // Keypad.
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false}, {SDL_SCANCODE_KP_MINUS, 0x6D, false},
    {SDL_SCANCODE_KP_PLUS, 0x6B, false}, {SDL_SCANCODE_KP_ENTER, 0x0D, true},
    {SDL_SCANCODE_KP_1, 0x61, false}, {SDL_SCANCODE_KP_2, 0x62, false}, {SDL_SCANCODE_KP_3, 0x63, false},
    {SDL_SCANCODE_KP_4, 0x64, false}, {SDL_SCANCODE_KP_5, 0x65, false}, {SDL_SCANCODE_KP_6, 0x66, false},
    {SDL_SCANCODE_KP_7, 0x67, false}, {SDL_SCANCODE_KP_8, 0x68, false}, {SDL_SCANCODE_KP_9, 0x69, false},
    {SDL_SCANCODE_KP_0, 0x60, false}, {SDL_SCANCODE_KP_PERIOD, 0x6E, false},
    {SDL_SCANCODE_KP_EQUALS, 0x92, false}, {SDL_SCANCODE_KP_COMMA, 0xC2, false},
    {SDL_SCANCODE_KP_EQUALSAS400, 0x92, false}, {SDL_SCANCODE_KP_CLEAR, 0x0C, false},
    // Modifiers and system keys.
    {SDL_SCANCODE_LCTRL, 0xA2, false}, {SDL_SCANCODE_LSHIFT, 0xA0, false},
    {SDL_SCANCODE_LALT, 0xA4, false}, {SDL_SCANCODE_LGUI, 0x5B, true},
    {SDL_SCANCODE_RCTRL, 0xA3, true}, {SDL_SCANCODE_RSHIFT, 0xA1, false},
    {SDL_SCANCODE_RALT, 0xA5, true}, {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true}, {SDL_SCANCODE_MENU, 0x5D, true},
    {SDL_SCANCODE_EXECUTE, 0x2B, false}, {SDL_SCANCODE_HELP, 0x2F, false},
    {SDL_SCANCODE_SELECT, 0x29, false}, {SDL_SCANCODE_CANCEL, 0x03, false},
    {SDL_SCANCODE_CLEAR, 0x0C, false}, {SDL_SCANCODE_PRIOR, 0x21, false},
    {SDL_SCANCODE_RETURN2, 0x0D, false}, {SDL_SCANCODE_SEPARATOR, 0x6C, false},
    {SDL_SCANCODE_SYSREQ, 0x2C, false}, {SDL_SCANCODE_CRSEL, 0xF7, false},
    {SDL_SCANCODE_EXSEL, 0xF8, false}, {SDL_SCANCODE_SLEEP, 0x5F, false},
    // International keys.
    {SDL_SCANCODE_INTERNATIONAL1, 0xC1, false}, {SDL_SCANCODE_INTERNATIONAL2, 0x15, false},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC, false}, {SDL_SCANCODE_INTERNATIONAL4, 0x1C, false},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D, false}, {SDL_SCANCODE_LANG1, 0x15, false},
    {SDL_SCANCODE_LANG2, 0x19, false},
    // Media and browser keys.
    {SDL_SCANCODE_MUTE, 0xAD, true}, {SDL_SCANCODE_VOLUMEUP, 0xAF, true},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, true}, {SDL_SCANCODE_AUDIOMUTE, 0xAD, true},
    {SDL_SCANCODE_AUDIONEXT, 0xB0, true}, {SDL_SCANCODE_AUDIOPREV, 0xB1, true},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2, true}, {SDL_SCANCODE_AUDIOPLAY, 0xB3, true},
    {SDL_SCANCODE_MEDIASELECT, 0xB5, true}, {SDL_SCANCODE_MAIL, 0xB4, true},
    {SDL_SCANCODE_CALCULATOR, 0xB7, true}, {SDL_SCANCODE_COMPUTER, 0xB6, true},
    {SDL_SCANCODE_APP1, 0xB6, true}, {SDL_SCANCODE_APP2, 0xB7, true},
    {SDL_SCANCODE_WWW, 0xAC, true}, {SDL_SCANCODE_AC_HOME, 0xAC, true},
    {SDL_SCANCODE_AC_SEARCH, 0xAA, true}, {SDL_SCANCODE_AC_BACK, 0xA6, true},
    {SDL_SCANCODE_AC_FORWARD, 0xA7, true}, {SDL_SCANCODE_AC_STOP, 0xA9, true},
    {SDL_SCANCODE_AC_REFRESH, 0xA8, true}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB, true},
    {SDL_SCANCODE_STOP, 0xA9, true},
};

// The first two arrays are indexed by scancode, the third by virtual-key code. Everything starts
// at zero, so a key without a row reads as code 0, not extended, and a code without a key reads as
// scancode 0, SDL's unknown key. Scancodes need 16 bits because their range goes beyond 255.
struct Tables {
    std::array<uint8_t, SDL_NUM_SCANCODES> vk{};
    std::array<bool, SDL_NUM_SCANCODES> extended{};
    std::array<uint16_t, 256> scancode{};  // first scancode for each code
};

// Runs in a constant expression, so a row whose scancode lies outside the arrays stops the build
// instead of writing out of bounds.
constexpr Tables MakeTables() {
    Tables t{};
    for (const KeyPair& k : kKeys) {
        t.vk[k.scancode] = k.vk;
        t.extended[k.scancode] = k.extended;
        // Zero marks a free slot, so the first row for a code is kept. For 0xDC that is the
        // backslash key; the later NONUSHASH and INTERNATIONAL3 rows leave it alone.
        if (t.scancode[k.vk] == 0) t.scancode[k.vk] = static_cast<uint16_t>(k.scancode);
    }
    // The rows hold only the sided modifier codes, 0xA0 to 0xA5, so the generic codes would have
    // no scancode. They are given the left-hand key.
    t.scancode[VK_CODE_SHIFT] = SDL_SCANCODE_LSHIFT;
    t.scancode[VK_CODE_CONTROL] = SDL_SCANCODE_LCTRL;
    t.scancode[VK_CODE_MENU] = SDL_SCANCODE_LALT;
    return t;
}

// Being a compile-time constant, the table is ready even for code that runs during static
// initialisation.
constexpr Tables kTables = MakeTables();

// Guards the scancode-indexed arrays and must be tested before they are read. Scancode 0 is SDL's
// unknown key and is refused along with negative values.
bool InRange(int32_t scancode) { return scancode > 0 && scancode < SDL_NUM_SCANCODES; }

// Keypad digit and point codes with Num Lock off.
int32_t KeypadNavigation(int32_t scancode) {
    // These are the codes of the navigation block, so keypad 7 and Home both give 0x24 here;
    // Keymap_IsExtended still tells them apart, false for the keypad and true for Home. The 0 for
    // other keys makes the caller go on to the table.
    switch (scancode) {
        case SDL_SCANCODE_KP_0: return 0x2D;       // Insert
        case SDL_SCANCODE_KP_1: return 0x23;       // End
        case SDL_SCANCODE_KP_2: return 0x28;       // Down
        case SDL_SCANCODE_KP_3: return 0x22;       // Page Down
        case SDL_SCANCODE_KP_4: return 0x25;       // Left
        case SDL_SCANCODE_KP_5: return 0x0C;       // Clear
        case SDL_SCANCODE_KP_6: return 0x27;       // Right
        case SDL_SCANCODE_KP_7: return 0x24;       // Home
        case SDL_SCANCODE_KP_8: return 0x26;       // Up
        case SDL_SCANCODE_KP_9: return 0x21;       // Page Up
        case SDL_SCANCODE_KP_PERIOD: return 0x2E;  // Delete
        default: return 0;
    }
}

}  // namespace

// Ignores the layout: the key in the position of SDL_SCANCODE_Q gives 0x51 even where the layout
// puts another letter there.
int32_t Keymap_ScancodeToVK(int32_t scancode) { return InRange(scancode) ? kTables.vk[scancode] : 0; }

// Num Lock is handled first, then the layout's letter, and the code by position is the fallback.
int32_t Keymap_Translate(int32_t scancode, int32_t keycode, bool numLockOn) {
    if (!InRange(scancode)) return 0;
    // The table holds the Num Lock codes, so only the off state needs a change: keypad 1 is 0x61
    // in the table and becomes 0x23 here.
    if (!numLockOn) {
        const int32_t nav = KeypadNavigation(scancode);
        if (nav) return nav;
    }
    // The letter rule below applies only where the position holds a letter or a code from 0xBA up,
    // since layouts also put letters on punctuation keys. On a French layout the key at
    // SDL_SCANCODE_SEMICOLON, 0xBA by position, types m, so the result is 0x41 + 12 = 0x4D. A
    // keycode outside a to z leaves the position's code in place.
    const int32_t vk = kTables.vk[scancode];
    // A letter key reports the letter its layout puts there.
    if (keycode >= SDLK_a && keycode <= SDLK_z && ((vk >= 0x41 && vk <= 0x5A) || vk >= 0xBA))
        return 0x41 + (keycode - SDLK_a);
    return vk;
}

// Takes the scancode because the virtual-key code is not enough: 0x0D is extended for keypad Enter
// but not for Return. An out-of-range scancode gives false without touching the table.
bool Keymap_IsExtended(int32_t scancode) { return InRange(scancode) && kTables.extended[scancode]; }

// Folds the left and right codes of a modifier into the one without a side. Any other code,
// including one that is already generic, comes back unchanged.
int32_t Keymap_GenericModifier(int32_t vk) {
    switch (vk) {
        case VK_CODE_LSHIFT:
        case VK_CODE_RSHIFT: return VK_CODE_SHIFT;
        case VK_CODE_LCONTROL:
        case VK_CODE_RCONTROL: return VK_CODE_CONTROL;
        case VK_CODE_LMENU:
        case VK_CODE_RMENU: return VK_CODE_MENU;
        default: return vk;
    }
}

// Not an exact inverse of the forward lookup: keypad Enter becomes 0x0D, which comes back as
// Return, and a navigation code leads to the navigation block even if the keypad produced it.
// Codes outside 1..255 and codes without a key give 0.
int32_t Keymap_VKToScancode(int32_t vk) { return vk > 0 && vk < 256 ? kTables.scancode[vk] : 0; }

// Returns the ASCII code the key produces, or 0 for no character. The four keys in the first
// switch answer with or without Ctrl; the rest need Ctrl.
uint32_t Keymap_ControlCharacter(int32_t vk, bool ctrl, bool shift) {
    switch (vk) {
        case VK_CODE_BACK: return ctrl ? 0x7F : 8;
        case VK_CODE_TAB: return ctrl ? 0 : 9;
        case VK_CODE_RETURN: return ctrl ? 10 : 13;
        case VK_CODE_ESCAPE: return 27;
        default: break;
    }
    // Without Ctrl the remaining keys give no control character, so letters, digits and even Space
    // return 0 from here.
    if (!ctrl) return 0;
    // Ctrl with a letter gives its place in the alphabet, with or without Shift: A is 0x41 - 0x40
    // = 1 and Z is 26. Ctrl+H thus gives 8, the same as Backspace, and Ctrl+M gives 13, the same
    // as Return.
    if (vk >= 0x41 && vk <= 0x5A) return static_cast<uint32_t>(vk - 0x40);
    switch (vk) {
        // The series goes on after Z by the same subtraction from the ASCII character: [ is 0x5B -
        // 0x40 = 27, backslash 28 and ] 29.
        case 0xDB: return 27;  // [
        case 0xDC:             // backslash
        case 0xE2: return 28;  // the key beside left Shift
        case 0xDD: return 29;  // ]
        // Ctrl+Space stays an ordinary space rather than becoming a control code.
        case 0x20: return 32;
        // Shift is required because the characters meant are ^ and _, which a US layout has on
        // Shift+6 and Shift+minus: 0x5E - 0x40 = 30 and 0x5F - 0x40 = 31.
        case 0x36: return shift ? 30 : 0;  // 6
        case 0xBD: return shift ? 31 : 0;  // -
        default: return 0;
    }
}
