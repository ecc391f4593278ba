/*
 * Answers keyboard, cursor and joystick queries from SDL's own state and puts synthetic key events
 * into SDL's queue. The keyboard and cursor calls report failure unless SDL's video subsystem is
 * running, whereas the joystick calls start their own subsystem when first needed. Testing for a
 * joystick and reading it follow one path: an installed reader replaces SDL altogether, otherwise
 * a handle cached per slot is used.
 */
#include <SDL.h>

#include "platform/input.h"
#include "platform/keymap.h"

bool Platform_KeyHeld(int32_t vk) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const int32_t scancode = Keymap_VKToScancode(vk);
    if (scancode <= 0) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    // The table is only as long as SDL reports, so the bound is checked before the lookup.
    return keys && scancode < count && keys[scancode] != 0;
}

bool Platform_CursorScreen(int32_t* x, int32_t* y) {
    int gx = 0, gy = 0;
    const bool ok = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (ok) SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
    return ok;
}

bool Platform_PushKeyEvent(int32_t vk, bool down) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const int32_t scancode = Keymap_VKToScancode(vk);
    if (scancode <= 0) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    // Without a focused window the id is 0, which SdlWindow also accepts as its own.
    event.key.windowID = focus ? SDL_GetWindowID(focus) : 0;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    event.key.keysym.mod = static_cast<Uint16>(SDL_GetModState());
    return SDL_PushEvent(&event) == 1;
}

bool Platform_NumLockOn() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    return (SDL_GetModState() & KMOD_NUM) != 0;
}

namespace {

PlatformJoystickReader s_reader = nullptr;
SDL_Joystick* s_joysticks[2] = {};

SDL_Joystick* Open(int32_t slot) {
    if (slot < 0 || slot > 1) return nullptr;
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    SDL_Joystick*& joystick = s_joysticks[slot];
    // The handle of an unplugged device is dropped here so that the slot can be opened again.
    if (joystick && !SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        joystick = nullptr;
    }
    if (!joystick && slot < SDL_NumJoysticks()) joystick = SDL_JoystickOpen(slot);
    return joystick;
}

}  // namespace

bool PlatformJoystick_Present(int32_t slot) {
    if (s_reader) {
        PlatformJoystickState state{};
        return s_reader(slot, &state);
    }
    return Open(slot) != nullptr;
}

bool PlatformJoystick_Read(int32_t slot, PlatformJoystickState* state) {
    if (s_reader) return s_reader(slot, state);
    SDL_Joystick* joystick = Open(slot);
    if (!joystick) return false;
    SDL_JoystickUpdate();
    const auto axis = [joystick](int index) {
        // Shifts SDL's signed range to 0 to 65535: -32768 gives 0, 0 gives 32768 and 32767 gives
        // 65535. A missing axis therefore reads as centred.
        return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(joystick, index)) + 32768);
    };
    state->x = SDL_JoystickNumAxes(joystick) > 0 ? axis(0) : 32768u;
    state->y = SDL_JoystickNumAxes(joystick) > 1 ? axis(1) : 32768u;
    state->buttons = 0;
    const int buttons = SDL_JoystickNumButtons(joystick);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(joystick, b)) state->buttons |= 1u << b;
    return true;
}

void PlatformJoystick_SetReader(PlatformJoystickReader reader) {
    s_reader = reader;
}
