/*
 * Tests the keymap functions by rules that hold over whole runs of keys, and by short tables of
 * literal codes. The first test takes the keys of a standard keyboard and checks the two lookups
 * against each other, without naming a code. The later ones fix particular codes, the effect of
 * layout and Num Lock, the folding of left and right modifiers into one code, and control
 * characters. Each test builds its own data.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <map>

#include "platform/keymap.h"

namespace {

// Every key of a full-size ISO/ANSI keyboard (scancodes A through Application, and the eight
// modifiers) has a code, and the code leads back to a key that gives it.
TEST(Keymap, EveryStandardKeyHasACodeThatMapsBack) {
    std::vector<int> keys;
    // Two runs are needed because the scancodes between Application (101) and left Ctrl (224)
    // include keys outside this set, such as F13 to F24 and the media keys.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_APPLICATION; ++sc) keys.push_back(sc);
    for (int sc = SDL_SCANCODE_LCTRL; sc <= SDL_SCANCODE_RGUI; ++sc) keys.push_back(sc);
    for (int sc : keys) {
        const int32_t vk = Keymap_ScancodeToVK(sc);
        // Without this check a key that has no code would pass the next one: code 0 leads back to
        // the unknown scancode, whose code is 0 again.
        ASSERT_NE(vk, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
        // Codes are compared here, not scancodes, because shared codes do not return to the same
        // key. Keypad Enter gives 0x0D, which leads to Return, whose code is 0x0D as well.
        EXPECT_EQ(Keymap_ScancodeToVK(Keymap_VKToScancode(vk)), vk) << sc;
    }
    // Distinct keys give distinct codes, except the pairs that share one there.
    std::map<int32_t, int> seen;
    for (int sc : keys) {
        const int32_t vk = Keymap_ScancodeToVK(sc);
        // The non-US hash key repeats the 0xDC of Backslash, and keypad Enter the 0x0D of Return.
        // Skipping one key of each pair keeps the other in the check.
        if (sc == SDL_SCANCODE_NONUSHASH || sc == SDL_SCANCODE_KP_ENTER) continue;
        // emplace leaves an existing entry alone and returns false in second, so a repeated code
        // fails here.
        EXPECT_TRUE(seen.emplace(vk, sc).second)
            << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) << " repeats code " << vk;
    }
}

TEST(Keymap, CodesOfKeysScriptsUse) {
    struct Case {
        SDL_Scancode sc;
        int32_t vk;
        bool extended;
    };
    const Case cases[] = {
        {SDL_SCANCODE_A, 0x41, false},        {SDL_SCANCODE_Z, 0x5A, false},
        {SDL_SCANCODE_0, 0x30, false},        {SDL_SCANCODE_9, 0x39, false},
        {SDL_SCANCODE_RETURN, 0x0D, false},   {SDL_SCANCODE_KP_ENTER, 0x0D, true},
        {SDL_SCANCODE_ESCAPE, 0x1B, false},   {SDL_SCANCODE_SPACE, 0x20, false},
        {SDL_SCANCODE_LEFT, 0x25, true},      {SDL_SCANCODE_UP, 0x26, true},
        {SDL_SCANCODE_RIGHT, 0x27, true},     {SDL_SCANCODE_DOWN, 0x28, true},
        {SDL_SCANCODE_F1, 0x70, false},       {SDL_SCANCODE_F12, 0x7B, false},
        {SDL_SCANCODE_F24, 0x87, false},      {SDL_SCANCODE_KP_0, 0x60, false},
        {SDL_SCANCODE_KP_9, 0x69, false},     {SDL_SCANCODE_KP_DIVIDE, 0x6F, true},
        {SDL_SCANCODE_LSHIFT, 0xA0, false},   {SDL_SCANCODE_RSHIFT, 0xA1, false},
        {SDL_SCANCODE_LCTRL, 0xA2, false},    {SDL_SCANCODE_RCTRL, 0xA3, true},
        {SDL_SCANCODE_LALT, 0xA4, false},     {SDL_SCANCODE_RALT, 0xA5, true},
        {SDL_SCANCODE_GRAVE, 0xC0, false},    {SDL_SCANCODE_SEMICOLON, 0xBA, false},
        {SDL_SCANCODE_DELETE, 0x2E, true},    {SDL_SCANCODE_KP_PERIOD, 0x6E, false},
        {SDL_SCANCODE_PAUSE, 0x13, false},    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},
        {SDL_SCANCODE_EXECUTE, 0x2B, false},  {SDL_SCANCODE_HELP, 0x2F, false},
        {SDL_SCANCODE_MUTE, 0xAD, true},      {SDL_SCANCODE_AUDIOMUTE, 0xAD, true},
        {SDL_SCANCODE_VOLUMEDOWN, 0xAE, true}, {SDL_SCANCODE_VOLUMEUP, 0xAF, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keymap_ScancodeToVK(c.sc), c.vk) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(Keymap_IsExtended(c.sc), c.extended) << SDL_GetScancodeName(c.sc);
    }
    EXPECT_EQ(Keymap_ScancodeToVK(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(Keymap_ScancodeToVK(-5), 0);
    // SDL_NUM_SCANCODES is one past the last valid scancode, so this tests the upper bound, as -5
    // tests the lower one.
    EXPECT_EQ(Keymap_ScancodeToVK(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(Keymap_VKToScancode(0x10), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(Keymap_VKToScancode(0x12), SDL_SCANCODE_LALT);
    // 0xFF fits in a byte but belongs to no key, and -1 lies below the range. Both give 0, which
    // is SDL_SCANCODE_UNKNOWN.
    EXPECT_EQ(Keymap_VKToScancode(0xFF), 0);
    EXPECT_EQ(Keymap_VKToScancode(-1), 0);
}

// The function keys count up from F1 (0x70) to F24 (0x87), each code leading back to its key.
TEST(Keymap, FunctionKeysCountUpFromF1ToF24) {
    // SDL keeps the function keys in two runs, 58 to 69 and 104 to 115, so counting on from F1
    // would reach other keys after F12.
    const SDL_Scancode first[] = {SDL_SCANCODE_F1, SDL_SCANCODE_F13};  // F1-F12, F13-F24
    for (int32_t n = 1; n <= 24; ++n) {
        // The quotient picks the run and the remainder the place in it: n = 12 is first[0] + 11,
        // or F12, and n = 13 is first[1] + 0, or F13.
        const auto sc = static_cast<SDL_Scancode>(first[(n - 1) / 12] + (n - 1) % 12);
        // The codes have no such gap: F12 is 0x7B and F13 is 0x7C.
        EXPECT_EQ(Keymap_ScancodeToVK(sc), 0x6F + n) << SDL_GetScancodeName(sc);
        EXPECT_EQ(Keymap_VKToScancode(0x6F + n), sc) << "F" << n;
        EXPECT_FALSE(Keymap_IsExtended(sc)) << SDL_GetScancodeName(sc);
    }
}

TEST(Keymap, LettersFollowTheLayoutAndKeypadFollowsNumLock) {
    // French layout: the key in the Q position types "a", the one right of L types "m"; the
    // digit row keeps its digit codes although it types symbols unshifted.
    EXPECT_EQ(Keymap_Translate(SDL_SCANCODE_Q, SDLK_a, true), 0x41);
    EXPECT_EQ(Keymap_Translate(SDL_SCANCODE_SEMICOLON, SDLK_m, true), 0x4D);
    EXPECT_EQ(Keymap_Translate(SDL_SCANCODE_1, SDLK_AMPERSAND, true), 0x31);
    // A non-letter key never becomes a letter.
    EXPECT_EQ(Keymap_Translate(SDL_SCANCODE_LEFT, SDLK_a, true), 0x25);

    struct Case {
        SDL_Scancode sc;
        int32_t on;
        // Keypad plus has the same code in both columns, because Num Lock affects only the digits
        // and the period in these rows.
        int32_t off;
    };
    const Case keypad[] = {
        {SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23}, {SDL_SCANCODE_KP_2, 0x62, 0x28},
        {SDL_SCANCODE_KP_5, 0x65, 0x0C}, {SDL_SCANCODE_KP_8, 0x68, 0x26}, {SDL_SCANCODE_KP_9, 0x69, 0x21},
        {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E}, {SDL_SCANCODE_KP_PLUS, 0x6B, 0x6B},
    };
    for (const Case& c : keypad) {
        const SDL_Keycode sym = SDL_GetKeyFromScancode(c.sc);
        EXPECT_EQ(Keymap_Translate(c.sc, sym, true), c.on) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(Keymap_Translate(c.sc, sym, false), c.off) << SDL_GetScancodeName(c.sc);
    }
}

TEST(Keymap, GenericModifiers) {
    // Each pair is a code and its expected generic form. Codes without one come back unchanged,
    // and that includes left GUI (0x5B), although it has a twin on the right.
    const int32_t pairs[][2] = {{0xA0, 0x10}, {0xA1, 0x10}, {0xA2, 0x11}, {0xA3, 0x11},
                                {0xA4, 0x12}, {0xA5, 0x12}, {0x41, 0x41}, {0x5B, 0x5B}};
    for (const auto& p : pairs) EXPECT_EQ(Keymap_GenericModifier(p[0]), p[1]) << p[0];
}

TEST(Keymap, ControlCharacters) {
    struct Case {
        int32_t vk;
        bool ctrl;
        bool shift;
        uint32_t character;
    };
    // Ctrl changes the keys that have a character of their own in different ways: Backspace goes
    // from 8 to 0x7F, Enter from 13 to 10, Tab loses its 9, and Escape keeps 27. The code 0x36
    // needs Shift as well as Ctrl to give 30, and 0x5A gives 0x5A - 0x40 = 26 with Shift held too.
    const Case cases[] = {
        {0x08, false, false, 8},  {0x08, true, false, 0x7F}, {0x09, false, true, 9}, {0x09, true, false, 0},
        {0x0D, false, false, 13}, {0x0D, true, false, 10},   {0x1B, true, false, 27}, {0x41, true, false, 1},
        {0x5A, true, true, 26},   {0x41, false, false, 0},   {0xDB, true, false, 27}, {0xDC, true, false, 28},
        {0xDD, true, false, 29},  {0x20, true, false, 32},   {0x20, false, false, 0}, {0x36, true, true, 30},
        {0x36, true, false, 0},   {0xBD, true, true, 31},    {0x31, true, false, 0},  {0x70, true, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Keymap_ControlCharacter(c.vk, c.ctrl, c.shift), c.character)
            << std::hex << c.vk << " ctrl " << c.ctrl << " shift " << c.shift;
}

}  // namespace
