/*
 * Turns the input state held by the IO layer into object events. Most go through FireEvent, which
 * skips kinds without listeners and hands FireOne to the list walk; enter and leave events instead
 * compare each instance's present mouse test with its last one. HandleMouse refreshes the shared
 * room position before it fires anything, because the mask tests read it. The joystick answers are
 * cached until Joystick_Reset.
 */
#include "devices/input_events.h"

#include "devices/gestures.h"
#include "devices/event_fire.h"
#include "devices/io_state.h"
#include "platform/input.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/collision.h"
#include "world/step_handlers.h"

namespace {

struct Fire {
    int32_t type;
    int32_t subtype;
    bool atMouse;
    float x, y;
};

int32_t s_mouseRoomX = 0, s_mouseRoomY = 0;
int32_t s_mousePrevRoomX = 0, s_mousePrevRoomY = 0;

constexpr uint32_t JOY_PRESENT_1 = 1u;
constexpr uint32_t JOY_PRESENT_2 = 2u;
constexpr uint32_t JOY_NOT_PROBED = 0x10000u;
uint32_t s_joyFlags = JOY_NOT_PROBED;
int32_t s_joyEventsCached = -1;  // -1 not yet asked; 0 no object has a joystick event; 1 some has

void FireOne(CInstance* instance, void* user) {
    const Fire* fire = static_cast<const Fire*>(user);
    // The mask is tested just before this instance's own event, so changes made by events fired
    // earlier in the walk count.
    if (fire->atMouse && !CInstance_CollisionPoint(instance, fire->x, fire->y, true)) return;
    PerformInstanceEvent(instance, instance, fire->type, fire->subtype);
}

// Fires (type, subtype) on every live instance of the objects that have it; atMouse: only on
// those whose mask covers the mouse.
void FireEvent(int32_t type, int32_t subtype, bool atMouse = false) {
    if (ObjectLists_Get(type, subtype).count <= 0) return;
    const int64_t pass = EventPass_Begin();
    Fire fire{type, subtype, atMouse, static_cast<float>(s_mouseRoomX), static_cast<float>(s_mouseRoomY)};
    Devices_ForEachListed(type, subtype, pass, FireOne, &fire);
}

// Offsets 0-3 from the base are the directions and 5-12 the eight buttons; JoystickEvents fires
// nothing at offset 4, so it is not counted. For the first joystick that makes 16-19 and 21-28.
bool AnyJoystickEvent() {
    int32_t total = 0;
    for (int32_t base : {MOUSE_JOYSTICK1_LEFT, MOUSE_JOYSTICK2_LEFT}) {
        for (int32_t k = 0; k < 4; ++k) total += ObjectLists_Get(EVENT_MOUSE, base + k).count;
        for (int32_t k = 0; k < 8; ++k) total += ObjectLists_Get(EVENT_MOUSE, base + 5 + k).count;
    }
    return total > 0;
}

void ProbeJoysticks() {
    s_joyFlags = (s_joyFlags & ~(JOY_PRESENT_1 | JOY_PRESENT_2)) | (PlatformJoystick_Present(0) ? JOY_PRESENT_1 : 0u) |
                 (PlatformJoystick_Present(1) ? JOY_PRESENT_2 : 0u);
}

void JoystickEvents(int32_t slot, int32_t base) {
    PlatformJoystickState state{};
    if (!PlatformJoystick_Read(slot, &state)) return;
    // From 20000 to 44000 an axis fires nothing. The axes are independent, so x = 10000 with y =
    // 50000 fires both base and base + 3.
    if (state.x < 20000) FireEvent(EVENT_MOUSE, base);
    if (state.x > 44000) FireEvent(EVENT_MOUSE, base + 1);
    if (state.y < 20000) FireEvent(EVENT_MOUSE, base + 2);
    if (state.y > 44000) FireEvent(EVENT_MOUSE, base + 3);
    for (int32_t k = 1; k <= 8; ++k)
        if (state.buttons & (1u << (k - 1))) FireEvent(EVENT_MOUSE, base + 4 + k);
}

void TestUnderMouse(CInstance* instance, void* user) {
    const int64_t stamp = *static_cast<const int64_t*>(user);
    // An instance with both events is met in both walks. A second test would replace the recorded
    // change with "no change", and the event would be lost.
    if (instance->mouseTestStamp >= stamp) return;
    instance->mouseTestStamp = stamp;
    const bool under = CInstance_CollisionPoint(instance, static_cast<float>(s_mouseRoomX),
                                               static_cast<float>(s_mouseRoomY), true);
    const uint16_t now = under ? 1 : 2;
    // The low two bits hold the present answer (1 under, 2 not) and the next two the bits that
    // differ from the last answer. Moving in from 2 gives (2 ^ 1) << 2 | 1 = 13, which holds the
    // enter mask 0x5; moving out from 1 gives 14, which holds the leave mask 0xA; staying gives 1
    // or 2, which holds neither.
    instance->mouseOverState = static_cast<uint16_t>((((instance->mouseOverState & 3) ^ now) << 2) | now);
}

struct EnterLeave {
    uint16_t bits;
    int32_t subtype;
};

void FireEnterLeave(CInstance* instance, void* user) {
    const EnterLeave* e = static_cast<const EnterLeave*>(user);
    if ((instance->mouseOverState & e->bits) == e->bits) PerformInstanceEvent(instance, instance, EVENT_MOUSE, e->subtype);
}

void HeldBlock() {
    bool none = true;
    for (int32_t b = 1; b <= 3; ++b) {
        // A press counts as held even if the button is already up again, so a quick click still
        // gets a held event.
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            FireEvent(EVENT_MOUSE, MOUSE_LEFT_BUTTON + b - 1, true);
            FireEvent(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_BUTTON + b - 1);
            none = false;
        }
    }
    if (none) FireEvent(EVENT_MOUSE, MOUSE_NO_BUTTON, true);
}

}  // namespace

void HandleKeyboard() {
    const IOState& s = g_IOState;
    bool anyHeld = s.anyKeyDownForced || s.anyKeyPressedForced;
    bool anyPressed = s.anyKeyPressedForced != 0;
    bool anyReleased = s.anyKeyReleasedForced != 0;
    // Keys below 8 get no event of their own; subtypes 0 and 1 serve the summaries after the loop,
    // 0 for no key and 1 for any.
    for (int32_t key = 8; key < IO_KEY_COUNT; ++key) {
        if (s.keyDown[key] || s.keyPressed[key]) {
            FireEvent(EVENT_KEYBOARD, key);
            anyHeld = true;
            if (s.keyPressed[key]) {
                FireEvent(EVENT_KEYPRESS, key);
                anyPressed = true;
            }
        }
        if (s.keyReleased[key]) {
            FireEvent(EVENT_KEYRELEASE, key);
            anyReleased = true;
        }
    }
    FireEvent(EVENT_KEYBOARD, anyHeld ? 1 : 0);
    FireEvent(EVENT_KEYPRESS, anyPressed ? 1 : 0);
    FireEvent(EVENT_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleJoystick(bool enabled) {
    if (!enabled) return;
    if (s_joyEventsCached < 0) s_joyEventsCached = AnyJoystickEvent() ? 1 : 0;
    if (s_joyEventsCached == 0) return;
    if (s_joyFlags & JOY_NOT_PROBED) {
        // The devices are first probed in a phase that needs them, so a game without joystick
        // events never asks for them.
        s_joyFlags &= ~JOY_NOT_PROBED;
        ProbeJoysticks();
    }
    if (s_joyFlags & JOY_PRESENT_1) JoystickEvents(0, MOUSE_JOYSTICK1_LEFT);
    if (s_joyFlags & JOY_PRESENT_2) JoystickEvents(1, MOUSE_JOYSTICK2_LEFT);
}

void Joystick_Probe() {
    if (s_joyEventsCached == 1) ProbeJoysticks();
}

void Joystick_Reset() {
    s_joyFlags = JOY_NOT_PROBED;
    s_joyEventsCached = -1;
}

void HandleMouse(bool version2) {
    if (version2) Gesture_Update();
    s_mousePrevRoomX = s_mouseRoomX;
    s_mousePrevRoomY = s_mouseRoomY;
    s_mouseRoomX = IO_MouseRoomX(0);
    s_mouseRoomY = IO_MouseRoomY(0);

    if (!version2) HeldBlock();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonPressed(b, 0)) continue;
        FireEvent(EVENT_MOUSE, MOUSE_LEFT_PRESSED + b - 1, true);
        FireEvent(EVENT_MOUSE, MOUSE_ANY_PRESSED);
        FireEvent(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_PRESSED + b - 1);
    }
    if (version2) HeldBlock();
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_MouseButtonReleased(b, 0)) continue;
        FireEvent(EVENT_MOUSE, MOUSE_LEFT_RELEASED + b - 1, true);
        FireEvent(EVENT_MOUSE, MOUSE_ANY_RELEASED);
        FireEvent(EVENT_MOUSE, MOUSE_GLOBAL_LEFT_RELEASED + b - 1);
    }

    // Enter and leave: every instance with either event is tested once, then the events fire.
    if (ObjectLists_Get(EVENT_MOUSE, MOUSE_ENTER).count > 0 || ObjectLists_Get(EVENT_MOUSE, MOUSE_LEAVE).count > 0) {
        // Both walks share this stamp, which is how TestUnderMouse knows an instance it has
        // already done. All tests end before the first event fires, so event code that moves
        // instances cannot change the answers.
        int64_t stamp = EventPass_Begin();
        Devices_ForEachListed(EVENT_MOUSE, MOUSE_ENTER, stamp, TestUnderMouse, &stamp);
        Devices_ForEachListed(EVENT_MOUSE, MOUSE_LEAVE, stamp, TestUnderMouse, &stamp);
        EnterLeave enter{0x5, MOUSE_ENTER};
        Devices_ForEachListed(EVENT_MOUSE, MOUSE_ENTER, EventPass_Begin(), FireEnterLeave, &enter);
        EnterLeave leave{0xA, MOUSE_LEAVE};
        Devices_ForEachListed(EVENT_MOUSE, MOUSE_LEAVE, EventPass_Begin(), FireEnterLeave, &leave);
    }

    if (IO_WheelUp(0)) FireEvent(EVENT_MOUSE, MOUSE_WHEEL_UP);
    if (IO_WheelDown(0)) FireEvent(EVENT_MOUSE, MOUSE_WHEEL_DOWN);
}
