// Every key's code and extended flag as scripts and the input library see them, the keypad with Num
// Lock off, letters re-read from the layout only for letter and punctuation keys, the codes that
// lead back to a key, and the control characters of Ctrl combinations.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/keymap.h"

namespace keymap_table {
namespace {

// Compares the results of the keymap functions with literal tables, so a code changed in the
// keymap has to be changed here too. Each table row holds one key or code with the result it must
// give, and a loop runs the rows with EXPECT checks, so a wrong row does not hide the ones after
// it. The lookups are also checked against each other: letters and digits go from key to code and
// back, and translation with Num Lock on must equal the plain lookup. The tests hand no data to
// one another.
struct Key {
    SDL_Scancode sc;
    int32_t vk;
    // Among the keys that share 0x0D (Return, Return2 and keypad Enter), only keypad Enter has
    // this set, so the flag tells it from the others.
    bool extended;
};

TEST(KeymapTable, EveryKeyOutsideTheLettersDigitsAndFunctionKeysHasItsCode) {
    // Codes repeat in this table: 0xDC stands for Backslash, the non-US hash key and
    // International3. The rows are therefore checked only from key to code, since the way back
    // cannot return each of them.
    const Key keys[] = {
        // Main block.
        {SDL_SCANCODE_RETURN, 0x0D, false}, {SDL_SCANCODE_ESCAPE, 0x1B, false},
        {SDL_SCANCODE_BACKSPACE, 0x08, false}, {SDL_SCANCODE_TAB, 0x09, false}, {SDL_SCANCODE_SPACE, 0x20, false},
        {SDL_SCANCODE_MINUS, 0xBD, false}, {SDL_SCANCODE_EQUALS, 0xBB, false},
        {SDL_SCANCODE_LEFTBRACKET, 0xDB, false}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false},
        {SDL_SCANCODE_BACKSLASH, 0xDC, false}, {SDL_SCANCODE_NONUSHASH, 0xDC, false},
        {SDL_SCANCODE_SEMICOLON, 0xBA, false}, {SDL_SCANCODE_APOSTROPHE, 0xDE, false},
        {SDL_SCANCODE_GRAVE, 0xC0, false}, {SDL_SCANCODE_COMMA, 0xBC, false}, {SDL_SCANCODE_PERIOD, 0xBE, false},
        {SDL_SCANCODE_SLASH, 0xBF, false}, {SDL_SCANCODE_CAPSLOCK, 0x14, false},
        {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
        // Navigation block.
        {SDL_SCANCODE_PRINTSCREEN, 0x2C, true}, {SDL_SCANCODE_SCROLLLOCK, 0x91, false},
        {SDL_SCANCODE_PAUSE, 0x13, false}, {SDL_SCANCODE_INSERT, 0x2D, true}, {SDL_SCANCODE_HOME, 0x24, true},
        {SDL_SCANCODE_PAGEUP, 0x21, true}, {SDL_SCANCODE_DELETE, 0x2E, true}, {SDL_SCANCODE_END, 0x23, true},
        {SDL_SCANCODE_PAGEDOWN, 0x22, true}, {SDL_SCANCODE_RIGHT, 0x27, true}, {SDL_SCANCODE_LEFT, 0x25, true},
        {SDL_SCANCODE_DOWN, 0x28, true}, {SDL_SCANCODE_UP, 0x26, true},
        // Keypad.
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, true}, {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
        {SDL_SCANCODE_KP_MULTIPLY, 0x6A, false}, {SDL_SCANCODE_KP_MINUS, 0x6D, false},
        {SDL_SCANCODE_KP_PLUS, 0x6B, false}, {SDL_SCANCODE_KP_ENTER, 0x0D, true}, {SDL_SCANCODE_KP_1, 0x61, false},
        {SDL_SCANCODE_KP_2, 0x62, false}, {SDL_SCANCODE_KP_3, 0x63, false}, {SDL_SCANCODE_KP_4, 0x64, false},
        {SDL_SCANCODE_KP_5, 0x65, false}, {SDL_SCANCODE_KP_6, 0x66, false}, {SDL_SCANCODE_KP_7, 0x67, false},
        {SDL_SCANCODE_KP_8, 0x68, false}, {SDL_SCANCODE_KP_9, 0x69, false}, {SDL_SCANCODE_KP_0, 0x60, false},
        {SDL_SCANCODE_KP_PERIOD, 0x6E, false}, {SDL_SCANCODE_KP_EQUALS, 0x92, false},
        {SDL_SCANCODE_KP_COMMA, 0xC2, false}, {SDL_SCANCODE_KP_EQUALSAS400, 0x92, false},
        {SDL_SCANCODE_KP_CLEAR, 0x0C, false},
        // Modifiers and system keys.
        {SDL_SCANCODE_LCTRL, 0xA2, false}, {SDL_SCANCODE_LSHIFT, 0xA0, false}, {SDL_SCANCODE_LALT, 0xA4, false},
        {SDL_SCANCODE_LGUI, 0x5B, true}, {SDL_SCANCODE_RCTRL, 0xA3, true}, {SDL_SCANCODE_RSHIFT, 0xA1, false},
        {SDL_SCANCODE_RALT, 0xA5, true}, {SDL_SCANCODE_RGUI, 0x5C, true}, {SDL_SCANCODE_APPLICATION, 0x5D, true},
        {SDL_SCANCODE_MENU, 0x5D, true}, {SDL_SCANCODE_EXECUTE, 0x2B, false}, {SDL_SCANCODE_HELP, 0x2F, false},
        {SDL_SCANCODE_SELECT, 0x29, false}, {SDL_SCANCODE_CANCEL, 0x03, false}, {SDL_SCANCODE_CLEAR, 0x0C, false},
        {SDL_SCANCODE_PRIOR, 0x21, false}, {SDL_SCANCODE_RETURN2, 0x0D, false},
        {SDL_SCANCODE_SEPARATOR, 0x6C, false}, {SDL_SCANCODE_SYSREQ, 0x2C, false}, {SDL_SCANCODE_CRSEL, 0xF7, false},
        {SDL_SCANCODE_EXSEL, 0xF8, false}, {SDL_SCANCODE_SLEEP, 0x5F, false},
        // International keys.
        {SDL_SCANCODE_INTERNATIONAL1, 0xC1, false}, {SDL_SCANCODE_INTERNATIONAL2, 0x15, false},
        {SDL_SCANCODE_INTERNATIONAL3, 0xDC, false}, {SDL_SCANCODE_INTERNATIONAL4, 0x1C, false},
        {SDL_SCANCODE_INTERNATIONAL5, 0x1D, false}, {SDL_SCANCODE_LANG1, 0x15, false},
        {SDL_SCANCODE_LANG2, 0x19, false},
        // Media and browser keys.
        {SDL_SCANCODE_MUTE, 0xAD, true}, {SDL_SCANCODE_VOLUMEUP, 0xAF, true}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE, true},
        {SDL_SCANCODE_AUDIOMUTE, 0xAD, true}, {SDL_SCANCODE_AUDIONEXT, 0xB0, true},
        {SDL_SCANCODE_AUDIOPREV, 0xB1, true}, {SDL_SCANCODE_AUDIOSTOP, 0xB2, true},
        {SDL_SCANCODE_AUDIOPLAY, 0xB3, true}, {SDL_SCANCODE_MEDIASELECT, 0xB5, true},
        {SDL_SCANCODE_MAIL, 0xB4, true}, {SDL_SCANCODE_CALCULATOR, 0xB7, true}, {SDL_SCANCODE_COMPUTER, 0xB6, true},
        {SDL_SCANCODE_APP1, 0xB6, true}, {SDL_SCANCODE_APP2, 0xB7, true}, {SDL_SCANCODE_WWW, 0xAC, true},
        {SDL_SCANCODE_AC_HOME, 0xAC, true}, {SDL_SCANCODE_AC_SEARCH, 0xAA, true}, {SDL_SCANCODE_AC_BACK, 0xA6, true},
        {SDL_SCANCODE_AC_FORWARD, 0xA7, true}, {SDL_SCANCODE_AC_STOP, 0xA9, true},
        {SDL_SCANCODE_AC_REFRESH, 0xA8, true}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB, true},
        {SDL_SCANCODE_STOP, 0xA9, true},
    };
    for (const Key& k : keys) {
        // The number is printed after the name because SDL gives an empty name for scancodes it
        // has no name for.
        EXPECT_EQ(Keymap_ScancodeToVK(k.sc), k.vk) << SDL_GetScancodeName(k.sc) << " " << k.sc;
        EXPECT_EQ(Keymap_IsExtended(k.sc), k.extended) << SDL_GetScancodeName(k.sc) << " " << k.sc;
    }
    // Letters and digits count up from A (0x41) and 0 (0x30).
    for (int i = 0; i < 26; ++i) {
        // SDL numbers A to Z in one run, so i = 25 is Z with code 0x41 + 25 = 0x5A. The sum is an
        // int, and C++ needs the cast to make it a scancode again.
        const auto sc = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
        EXPECT_EQ(Keymap_ScancodeToVK(sc), 0x41 + i) << SDL_GetScancodeName(sc);
        EXPECT_FALSE(Keymap_IsExtended(sc)) << SDL_GetScancodeName(sc);
        EXPECT_EQ(Keymap_VKToScancode(0x41 + i), sc);
    }
    // Zero is left out because SDL places its scancode after 9, not before 1. With i = 0 the sum
    // below would give SDL_SCANCODE_1 - 1, which is the Z key.
    for (int i = 1; i <= 9; ++i) {
        const auto sc = static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i - 1);
        EXPECT_EQ(Keymap_ScancodeToVK(sc), 0x30 + i) << SDL_GetScancodeName(sc);
        EXPECT_EQ(Keymap_VKToScancode(0x30 + i), sc);
    }
    // The codes run the other way from the scancodes: 0x30 comes just before the code of 1, while
    // the key comes just after 9.
    EXPECT_EQ(Keymap_ScancodeToVK(SDL_SCANCODE_0), 0x30);
    EXPECT_EQ(Keymap_VKToScancode(0x30), SDL_SCANCODE_0);
    // One value below the range, SDL_SCANCODE_UNKNOWN (0), the first value past the end and one
    // beyond it. The casts give the braced list a single element type, which a range-based for
    // needs.
    for (int sc : {-1, 0, static_cast<int>(SDL_NUM_SCANCODES), static_cast<int>(SDL_NUM_SCANCODES) + 1}) {
        EXPECT_FALSE(Keymap_IsExtended(sc)) << sc;
        // SDLK_a is passed so that a letter is on offer: a translation that looked at the keycode
        // before checking the scancode would return 0x41 instead of 0.
        EXPECT_EQ(Keymap_Translate(sc, SDLK_a, true), 0) << sc;
    }
}

// A code several keys give leads back to the first of them in the table; the generic modifiers to
// the left ones.
TEST(KeymapTable, ASharedCodeLeadsBackToItsFirstKey) {
    // First means table order, not the lowest scancode: SDL_SCANCODE_CLEAR is 156 and
    // SDL_SCANCODE_KP_CLEAR 216, yet 0x0C leads to the keypad key, and 0xA9 leads to AC_STOP (272)
    // rather than STOP (120). A search upwards through the scancodes would fail these rows. The
    // last three rows have no key, and 0x100 is the first value that does not fit in a byte.
    const struct {
        int32_t vk;
        SDL_Scancode sc;
    } cases[] = {
        {0x0D, SDL_SCANCODE_RETURN},   {0xDC, SDL_SCANCODE_BACKSLASH},  {0x21, SDL_SCANCODE_PAGEUP},
        {0x2C, SDL_SCANCODE_PRINTSCREEN}, {0x0C, SDL_SCANCODE_KP_CLEAR}, {0x92, SDL_SCANCODE_KP_EQUALS},
        {0x5D, SDL_SCANCODE_APPLICATION}, {0x15, SDL_SCANCODE_INTERNATIONAL2}, {0xAD, SDL_SCANCODE_MUTE},
        {0xAC, SDL_SCANCODE_WWW},      {0xA9, SDL_SCANCODE_AC_STOP},   {0xB6, SDL_SCANCODE_COMPUTER},
        {0x10, SDL_SCANCODE_LSHIFT},   {0x11, SDL_SCANCODE_LCTRL},     {0x12, SDL_SCANCODE_LALT},
        {0x01, SDL_SCANCODE_UNKNOWN},  {0x00, SDL_SCANCODE_UNKNOWN},   {0x100, SDL_SCANCODE_UNKNOWN},
    };
    for (const auto& c : cases) EXPECT_EQ(Keymap_VKToScancode(c.vk), c.sc) << std::hex << c.vk;
}

TEST(KeymapTable, TheKeypadWithoutNumLockMovesAndLettersFollowTheLayout) {
    const struct {
        SDL_Scancode sc;
        // The code with Num Lock off. KP_7 gives 0x24, the code of Home, and KP_5 gives 0x0C, the
        // same as the Clear key. Divide and Enter keep their usual codes.
        int32_t off;
    } keypad[] = {
        {SDL_SCANCODE_KP_0, 0x2D}, {SDL_SCANCODE_KP_1, 0x23}, {SDL_SCANCODE_KP_2, 0x28}, {SDL_SCANCODE_KP_3, 0x22},
        {SDL_SCANCODE_KP_4, 0x25}, {SDL_SCANCODE_KP_5, 0x0C}, {SDL_SCANCODE_KP_6, 0x27}, {SDL_SCANCODE_KP_7, 0x24},
        {SDL_SCANCODE_KP_8, 0x26}, {SDL_SCANCODE_KP_9, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x2E},
        {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_KP_ENTER, 0x0D},
    };
    for (const auto& k : keypad) {
        // Both calls below get the same keycode, so the Num Lock argument alone accounts for a
        // difference between them.
        const SDL_Keycode sym = SDL_GetKeyFromScancode(k.sc);
        EXPECT_EQ(Keymap_Translate(k.sc, sym, false), k.off) << SDL_GetScancodeName(k.sc);
        // With Num Lock on, translation must leave keypad codes alone, so the plain lookup
        // supplies the expected value: KP_1 gives 0x61 here and 0x23 above.
        EXPECT_EQ(Keymap_Translate(k.sc, sym, true), Keymap_ScancodeToVK(k.sc)) << SDL_GetScancodeName(k.sc);
    }
    // A layout's letter counts only from a letter key or a punctuation key (codes from 0xBA on).
    const struct {
        SDL_Scancode sc;
        // The keycode the layout gives for that key. SDLK_y is 0x79 and the expected code is the
        // capital, 0x59. SDLK_BACKQUOTE (0x60) and 'z' + 1 (0x7B) lie just outside 'a' to 'z', so
        // they test both ends of the letter range; the A key then falls back to its own 0x41.
        SDL_Keycode key;
        // Where the letter must be ignored, this is the key's own code. Left GUI has 0x5B, one
        // past the code of Z (0x5A), so a range check that is one too wide would turn it into
        // 0x41.
        int32_t vk;
    } letters[] = {
        {SDL_SCANCODE_Z, SDLK_y, 0x59},          {SDL_SCANCODE_Y, SDLK_z, 0x5A},
        {SDL_SCANCODE_A, SDLK_q, 0x51},          {SDL_SCANCODE_GRAVE, SDLK_z, 0x5A},
        {SDL_SCANCODE_APOSTROPHE, SDLK_a, 0x41}, {SDL_SCANCODE_NONUSBACKSLASH, SDLK_w, 0x57},
        {SDL_SCANCODE_A, SDLK_BACKQUOTE, 0x41},  {SDL_SCANCODE_A, SDLK_LEFTBRACKET, 0x41},
        {SDL_SCANCODE_A, 'z' + 1, 0x41},         {SDL_SCANCODE_LGUI, SDLK_a, 0x5B},
        {SDL_SCANCODE_SPACE, SDLK_a, 0x20},      {SDL_SCANCODE_1, SDLK_q, 0x31},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_a, 0x6A},
    };
    for (const auto& l : letters)
        EXPECT_EQ(Keymap_Translate(l.sc, l.key, true), l.vk) << SDL_GetScancodeName(l.sc) << " " << l.key;
}

TEST(KeymapTable, CtrlGivesTheControlCharacterOfEachKeyThatHasOne) {
    // A letter with Ctrl gives its code minus 0x40, so 0x4D becomes 13. The row for 0x5B guards
    // the end of that range: the same subtraction would give 27, but the code belongs to the left
    // GUI key and must give nothing. The codes 0x35 and 0x37 stand on either side of 0x36, a digit
    // that does have a control character with Ctrl and Shift.
    const struct {
        int32_t vk;
        bool ctrl, shift;
        // 0 means that the combination gives no character. The non-US backslash key (0xE2) gives
        // 28 with Ctrl, like 0xDC, and 0 without it.
        uint32_t character;
    } cases[] = {
        {0x1B, false, false, 27}, {0x09, false, true, 9},  {0x0D, true, true, 10}, {0x08, false, true, 8},
        {0x40, true, false, 0},   {0x5B, true, false, 0},  {0x4D, true, false, 13}, {0x41, false, true, 0},
        {0xE2, true, false, 28},  {0xE2, false, false, 0}, {0xDC, true, true, 28}, {0xDD, true, true, 29},
        {0xDB, true, true, 27},   {0x20, true, true, 32},  {0xBD, true, false, 0},  {0xBD, false, true, 0},
        {0x36, false, true, 0},   {0xBE, true, true, 0},   {0x35, true, true, 0},   {0x37, true, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Keymap_ControlCharacter(c.vk, c.ctrl, c.shift), c.character)
            << std::hex << c.vk << " ctrl " << c.ctrl << " shift " << c.shift;
}

}  // namespace
}  // namespace keymap_table
