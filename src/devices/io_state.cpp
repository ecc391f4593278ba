/*
 * Turns window events and system readings into one stable picture of the input per frame. The
 * IO_On* writers mostly change g_IOPending as events arrive; IO_Update clears the frame's press,
 * release and wheel marks, then lets IO_Poll merge the pending state into g_IOState, or fills the
 * frame from a recording. Down flags are levels that last until a release, while presses and
 * releases are edges that one poll consumes. Setters and clearers that must outlast the next poll
 * therefore write both states. The typed text is edited in the pending state, but its length is
 * held only in g_IOState. IO_Start has to run before key events count, because it fills the key
 * map.
 */
#include "devices/io_state.h"

#include <cstring>
#include <initializer_list>

#include "devices/gamepad.h"
#include "devices/input_recorder.h"
#include "devices/virtual_keys.h"
#include "platform/input.h"
#include "world/room_list.h"
#include "world/view_ports.h"

IOState g_IOState{};
IOPendingState g_IOPending{};

namespace {

constexpr int32_t VK_LSHIFT = 0xA0;
constexpr int32_t VK_RSHIFT = 0xA1;
constexpr int32_t VK_SHIFT = 0x10;

IOHooks s_hooks;
IOPointerSlot s_mousePointer{};  // the left mouse button as a pointer
// 1024 characters of up to four bytes and the terminating 0.
char s_utf8[IO_TEXT_WORDS * 4];

// Guards the 256-entry key tables. Mapped codes need this check too, since IO_MapKey can return a
// number outside the tables.
bool ValidKey(int32_t key) {
    return key >= 0 && key < IO_KEY_COUNT;
}
// Buttons count from 1 but are stored from 0, so button 2 of device 3 is mouseDown[3][1].
bool ValidButton(int32_t button, int32_t device) {
    return button >= 1 && button <= IO_BUTTON_COUNT && device >= 0 && device < IO_DEVICE_COUNT;
}
bool ValidDevice(int32_t device) {
    return device >= 0 && device < IO_DEVICE_COUNT;
}

bool KeyHeld(int32_t vk) {
    return s_hooks.keyHeld ? s_hooks.keyHeld(vk) : Platform_KeyHeld(vk);
}

void CopyText(uint32_t* to, const uint32_t* from) {
    std::memcpy(to, from, sizeof(uint32_t) * IO_TEXT_WORDS);
}

// Encodes one code point; a surrogate pair in the text (two units typed as two characters)
// joins into one character, a lone surrogate becomes U+FFFD so the text stays valid UTF-8.
size_t EncodeText(const uint32_t* text, char* out) {
    // The text must hold its terminating 0 within IO_TEXT_WORDS. The longest result is then 1024 *
    // 4 + 1 = 4097 bytes, which fits the 4100 of s_utf8.
    size_t n = 0;
    for (int32_t i = 0; i < IO_TEXT_WORDS && text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < IO_TEXT_WORDS && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i skips the second half, which would otherwise be encoded
            // again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            c = 0xFFFD;
        }
        // The limits are the largest values that 7, 11 and 16 payload bits hold. For example 0xE9
        // takes two bytes: 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[n++] = static_cast<char>(0xC0 | (c >> 6));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = static_cast<char>(0xE0 | (c >> 12));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out[n++] = static_cast<char>(0xF0 | (c >> 18));
            out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[n++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
    return n;
}

// Decodes the next code point of UTF-8 text; malformed bytes decode as U+FFFD one byte each.
uint32_t DecodeNext(const unsigned char*& p) {
    // Moves p past what it decoded. The caller stops at the terminating 0 itself, because a 0 here
    // would be returned as a character and stepped over.
    const unsigned char lead = *p;
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    // The lead byte's high bits tell how many bytes follow: 110 means one, 1110 two, 11110 three.
    // Other leads, including a stray continuation byte, give -1.
    int32_t extra = (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++p;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three following bytes.
    uint32_t c = lead & (0x3F >> extra);
    for (int32_t k = 1; k <= extra; ++k) {
        // The terminating 0 fails this test as well, so a sequence cut off by the end of the text
        // is not read past it. Only the lead is consumed: C3 41 decodes as U+FFFD and then "A".
        if ((p[k] & 0xC0) != 0x80) {
            ++p;
            return 0xFFFD;
        }
        c = (c << 6) | (p[k] & 0x3F);
    }
    p += extra + 1;
    return c;
}

// Clears the mouse in both states; with the frame state alone, the next poll would bring a held
// button back. The position stays, as do the touch contacts.
void ClearDeviceZero() {
    IOState& s = g_IOState;
    IOPendingState& p = g_IOPending;
    s.mouseLastButton[0] = s.mouseButton[0] = 0;
    p.mouseLastButton = p.mouseButton = 0;
    std::memset(s.mouseDown[0], 0, IO_BUTTON_COUNT);
    std::memset(s.mousePressed[0], 0, IO_BUTTON_COUNT);
    std::memset(s.mouseReleased[0], 0, IO_BUTTON_COUNT);
    std::memset(p.mouseDown, 0, IO_BUTTON_COUNT);
    std::memset(p.mousePressed, 0, IO_BUTTON_COUNT);
    std::memset(p.mouseReleased, 0, IO_BUTTON_COUNT);
    s.wheelUp[0] = s.wheelDown[0] = 0;
    p.wheelUp = p.wheelDown = 0;
}

void SetWindowSlotZero(int32_t state, int32_t x, int32_t y) {
    s_mousePointer = {state, x, y, 0, 0};
}

}  // namespace

IOHooks& IO_Hooks() {
    return s_hooks;
}

bool IO_KeyHeldNow(int32_t vk) {
    return KeyHeld(vk);
}

// IO_Clear touches neither the pointer snapshot nor the key map, so both are set up here. Until
// IO_ResetKeyMap has run, the zero-filled map turns every key in range into code 0.
// IO_SetCommandLineFile must have been called before this for a file to be opened.
void IO_Start() {
    std::memset(g_IOState.pointerSnapshot, 0, sizeof g_IOState.pointerSnapshot);
    s_mousePointer = {};
    IO_Clear();
    IO_ResetKeyMap();
    IO_OpenCommandLineFile();
    IO_CreateVirtualKeys();
}

void IO_End() {
    Gamepad_Shutdown();
    IO_CloseCommandLineFile();
    IO_DestroyVirtualKeys();
}

// Empties the text in both states along with its shared length, then the keys and device 0. Touch
// devices and the key map keep their values.
void IO_Clear() {
    IOState& s = g_IOState;
    s.keyboardString[0] = 0;
    s.keyboardStringLength = 0;
    CopyText(g_IOPending.keyboardString, s.keyboardString);
    IO_ClearKeyboard();
    s.lastChar = g_IOPending.lastChar = 0;
    ClearDeviceZero();
}

// Leaves the typed text alone. A key still held reads as up until its next key-down event; if that
// is an auto-repeat, the key comes back as down without a new press.
void IO_ClearKeyboard() {
    IOState& s = g_IOState;
    IOPendingState& p = g_IOPending;
    s.lastKey = s.currentKey = p.lastKey = p.currentKey = 0;
    s.lastChar = p.lastChar = 0;
    s.anyKeyDownForced = s.anyKeyPressedForced = s.anyKeyReleasedForced = 0;
    std::memset(s.keyDown, 0, IO_KEY_COUNT);
    std::memset(s.keyPressed, 0, IO_KEY_COUNT);
    std::memset(s.keyReleased, 0, IO_KEY_COUNT);
    std::memset(p.keyDown, 0, IO_KEY_COUNT);
    std::memset(p.keyPressed, 0, IO_KEY_COUNT);
    std::memset(p.keyReleased, 0, IO_KEY_COUNT);
}

void IO_Update() {
    IOState& s = g_IOState;
    // The edges of the last frame go first, for every device, because IO_Poll only sets these
    // marks and does not take them back.
    std::memset(s.keyPressed, 0, IO_KEY_COUNT);
    std::memset(s.keyReleased, 0, IO_KEY_COUNT);
    std::memset(s.mousePressed, 0, sizeof s.mousePressed);
    std::memset(s.mouseReleased, 0, sizeof s.mouseReleased);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
    if (IO_CommandLinePlayback()) {
        // The devices have no say: the frame comes from the file.
        IO_PlayCommandLineFrame();
    } else {
        // The recorder runs after the devices and virtual keys have been updated, so it records
        // the finished frame or plays over it. Recording takes precedence over playing.
        IO_Poll();
        Gamepad_Update();
        IO_UpdateVirtualKeys();
        if (InputRecorder::Recording())
            InputRecorder::RecordFrame();
        else if (InputRecorder::Playing())
            InputRecorder::PlayFrame();
    }
    // Comes last, so the file receives the frame as the devices, the recorder or the playback left
    // it.
    if (IO_CommandLineRecording()) IO_RecordCommandLineFrame();
}

void IO_Poll() {
    IOState& s = g_IOState;
    IOPendingState& p = g_IOPending;
    // A resync runs the other way: the frame state overwrites the keys, text and mouse buttons
    // that events have left pending. The mouse position and the touch flags are not part of it.
    if (p.resyncPending) {
        p.resyncPending = false;
        p.lastChar = s.lastChar;
        CopyText(p.keyboardString, s.keyboardString);
        p.lastKey = s.lastKey;
        p.currentKey = s.currentKey;
        std::memcpy(p.keyDown, s.keyDown, IO_KEY_COUNT);
        std::memcpy(p.keyReleased, s.keyReleased, IO_KEY_COUNT);
        std::memcpy(p.keyPressed, s.keyPressed, IO_KEY_COUNT);
        p.mouseLastButton = s.mouseLastButton[0];
        p.mouseButton = s.mouseButton[0];
        std::memcpy(p.mouseDown, s.mouseDown[0], IO_BUTTON_COUNT);
        std::memcpy(p.mouseReleased, s.mouseReleased[0], IO_BUTTON_COUNT);
        std::memcpy(p.mousePressed, s.mousePressed[0], IO_BUTTON_COUNT);
        p.wheelUp = s.wheelUp[0];
        p.wheelDown = s.wheelDown[0];
    }
    if (s_hooks.cursorScreen)
        s_hooks.cursorScreen(&s.cursorScreen[0], &s.cursorScreen[1]);
    else
        Platform_CursorScreen(&s.cursorScreen[0], &s.cursorScreen[1]);

    s.rawX[0] = s.mouseWindowX = p.mouseX;
    s.rawY[0] = s.mouseWindowY = p.mouseY;
    // Only the position follows the mouse. The slot's state stays as the last left-button event
    // set it, so a drag still shows IO_POINTER_DOWN.
    s_mousePointer.x = p.mouseX;
    s_mousePointer.y = p.mouseY;

    // Shift arrives as the generic code only: its sides come from the keyboard's state.
    for (const int32_t side : {VK_LSHIFT, VK_RSHIFT}) {
        const bool held = KeyHeld(side);
        // Reads the previous frame's level, so this loop must run before keyDown is copied below.
        // It limits the press to one poll: the first poll with the side held gives an edge, the
        // next finds wasDown set and gives none.
        const bool wasDown = s.keyDown[side] != 0;
        // A side counts as down only if the keyboard reports it and the generic Shift has arrived
        // as an event too.
        if (held && p.keyDown[VK_SHIFT]) {
            p.keyDown[side] = 1;
            p.keyReleased[side] = 0;
            p.keyPressed[side] = wasDown ? 0 : 1;
        } else {
            p.keyDown[side] = 0;
            p.keyPressed[side] = 0;
            p.keyReleased[side] = held != wasDown ? 1 : 0;
        }
    }

    s.lastChar = p.lastChar;
    CopyText(s.keyboardString, p.keyboardString);
    s.lastKey = p.lastKey;
    s.currentKey = p.currentKey;
    std::memcpy(s.keyDown, p.keyDown, IO_KEY_COUNT);
    // Edges are added to the frame, not copied over it, so marks already set there survive. A key
    // tapped between two polls shows as pressed and released while its down flag is 0.
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
        if (p.keyPressed[k]) s.keyPressed[k] = 1;
        if (p.keyReleased[k]) s.keyReleased[k] = 1;
    }

    s.mouseLastButton[0] = p.mouseLastButton;
    s.mouseButton[0] = p.mouseButton;
    std::memcpy(s.mouseDown[0], p.mouseDown, IO_BUTTON_COUNT);
    s.wheelUp[0] = p.wheelUp;
    s.wheelDown[0] = p.wheelDown;
    for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
        if (p.mousePressed[b]) s.mousePressed[0][b] = 1;
        if (p.mouseReleased[b]) s.mouseReleased[0][b] = 1;
    }

    // Touch edges come from comparing the flags with those of the last poll: 1 against 0 is a
    // press, 0 against 1 a release, equal flags neither. Device 0 is left out because the mouse
    // fills it above.
    for (int32_t d = 1; d < IO_DEVICE_COUNT; ++d) {
        const int32_t flags = p.touchFlags[d];
        const int32_t changed = flags ^ p.touchFlagsPrevious[d];
        for (int32_t b = 0; b < 2; ++b) {
            const int32_t bit = 1 << b;
            s.mouseDown[d][b] = (flags & bit) ? 1 : 0;
            if (changed & bit) {
                if (flags & bit)
                    s.mousePressed[d][b] = 1;
                else
                    s.mouseReleased[d][b] = 1;
            }
        }
        p.touchFlagsPrevious[d] = flags;
    }

    // The merged edges are used up here; left in place, one press would be reported again every
    // frame. The down flags stay, since they hold until a release arrives.
    std::memset(p.keyPressed, 0, IO_KEY_COUNT);
    std::memset(p.keyReleased, 0, IO_KEY_COUNT);
    std::memset(p.mousePressed, 0, IO_BUTTON_COUNT);
    std::memset(p.mouseReleased, 0, IO_BUTTON_COUNT);
    p.wheelUp = p.wheelDown = 0;
}

void IO_OnKeyDown(int32_t key, uint32_t, bool isRepeat) {
    const int32_t code = IO_MapKey(key);
    // The map may hold any number, so a key mapped outside 0-255 is silently dropped here.
    if (!ValidKey(code)) return;
    IOPendingState& p = g_IOPending;
    // Remembers the key that was current, for IO_OnKeyUp: with A held and then B pressed,
    // releasing B makes A current again.
    p.previousKey = p.currentKey;
    p.currentKey = code;
    p.lastKey = code;
    // Auto-repeat renews the down flag and the last key but makes no new press.
    if (p.keyDown[code] != 1 && !isRepeat) p.keyPressed[code] = 1;
    p.keyDown[code] = 1;
}

void IO_OnKeyUp(int32_t key, uint32_t) {
    const int32_t code = IO_MapKey(key);
    if (!ValidKey(code)) return;
    IOPendingState& p = g_IOPending;
    // Releasing a key other than the current one leaves currentKey as it is.
    if (code == p.currentKey) {
        // Only one earlier key is remembered.
        if (ValidKey(p.previousKey) && p.keyDown[p.previousKey] == 1 && p.previousKey != code)
            p.currentKey = p.previousKey;
        else
            p.currentKey = 0;
    }
    p.keyDown[code] = 0;
    p.keyReleased[code] = 1;
}

void IO_OnChar(uint32_t unit) {
    IOPendingState& p = g_IOPending;
    int32_t& length = g_IOState.keyboardStringLength;
    // Control characters are recorded here too, though they do not enter the text.
    p.lastChar = static_cast<int32_t>(unit);
    // At 1023 characters the last one moves to index 0 and the new one goes to index 1, giving a
    // text of length 2. This always leaves room for the character and its terminating 0.
    if (length >= IO_TEXT_WORDS - 2) {
        // A full text starts again from its last character.
        p.keyboardString[0] = p.keyboardString[length - 1];
        length = 1;
    }
    // Unit 8 is backspace: it shortens the text by one and does nothing on an empty one. Other
    // units below 32 are not stored.
    if (unit == 8 && p.keyboardString[0] != 0) {
        if (length > 0) --length;
    } else if (unit >= 32) {
        p.keyboardString[length++] = unit;
    }
    p.keyboardString[length] = 0;
}

void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y) {
    if (button < 1 || button > IO_BUTTON_COUNT) return;
    IOPendingState& p = g_IOPending;
    p.mouseLastButton = button;
    p.mouseButton = button;
    // A second down event without a release between makes no second press. The event's x and y
    // serve only the pointer slot; the frame's mouse position comes from IO_OnMouseMove.
    if (p.mouseDown[button - 1] == 0) p.mousePressed[button - 1] = 1;
    p.mouseDown[button - 1] = 1;
    if (button == 1) SetWindowSlotZero(IO_POINTER_DOWN, x, y);
}

void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y) {
    if (button < 1 || button > IO_BUTTON_COUNT) return;
    IOPendingState& p = g_IOPending;
    // The release of any button sets this to 0, while mouseLastButton keeps the button pressed
    // last.
    p.mouseButton = 0;
    p.mouseDown[button - 1] = 0;
    // A press not yet polled stays: a click between two frames is pressed and released in one.
    p.mouseReleased[button - 1] = 1;
    if (button == 1) SetWindowSlotZero(0, x, y);
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    g_IOPending.mouseX = x;
    g_IOPending.mouseY = y;
}

void IO_OnWheelUp(int32_t, int32_t, int32_t* handled) {
    // A mark, not a count: several notches between two polls read as one. Both directions can be
    // set in the same frame.
    g_IOPending.wheelUp = 1;
    if (handled) *handled = 1;
}

void IO_OnWheelDown(int32_t, int32_t, int32_t* handled) {
    g_IOPending.wheelDown = 1;
    if (handled) *handled = 1;
}

void IO_OnTouch(int32_t device, int32_t x, int32_t y, bool down) {
    if (!ValidDevice(device)) return;
    // The position goes straight into the frame state, while the down flag waits for the next
    // poll. For device 0 the poll then puts the mouse position over it.
    g_IOState.rawX[device] = x;
    g_IOState.rawY[device] = y;
    g_IOPending.touchFlags[device] = down ? 1 : 0;
}

void IO_CopyPointerTable(const IOPointerSlot* touches, int32_t count) {
    IOPointerSlot* snapshot = g_IOState.pointerSnapshot;
    snapshot[0] = s_mousePointer;
    // A null table or a negative count is treated as no contacts, which also keeps the size
    // computations below from going negative.
    if (!touches || count < 0) count = 0;
    if (count > IO_POINTER_SLOTS - 1) count = IO_POINTER_SLOTS - 1;
    if (count > 0) std::memcpy(snapshot + 1, touches, sizeof(IOPointerSlot) * static_cast<size_t>(count));
    // Clears the unused rest so that contacts of an earlier frame do not linger: with 3 touches,
    // slots 1-3 are copied and the other 124 zeroed.
    std::memset(snapshot + 1 + count, 0, sizeof(IOPointerSlot) * static_cast<size_t>(IO_POINTER_SLOTS - 1 - count));
}

// This and the queries below read the frame state, so events arriving in mid-frame do not change
// the answer. Numbers out of range read as 0.
uint8_t IO_KeyDown(int32_t key) {
    return ValidKey(key) ? g_IOState.keyDown[key] : 0;
}
uint8_t IO_KeyPressed(int32_t key) {
    return ValidKey(key) ? g_IOState.keyPressed[key] : 0;
}
uint8_t IO_KeyReleased(int32_t key) {
    return ValidKey(key) ? g_IOState.keyReleased[key] : 0;
}
uint8_t IO_MouseButtonDown(int32_t button, int32_t device) {
    return ValidButton(button, device) ? g_IOState.mouseDown[device][button - 1] : 0;
}
uint8_t IO_MouseButtonPressed(int32_t button, int32_t device) {
    return ValidButton(button, device) ? g_IOState.mousePressed[device][button - 1] : 0;
}
uint8_t IO_MouseButtonReleased(int32_t button, int32_t device) {
    return ValidButton(button, device) ? g_IOState.mouseReleased[device][button - 1] : 0;
}
uint8_t IO_WheelUp(int32_t device) {
    return ValidDevice(device) ? g_IOState.wheelUp[device] : 0;
}
uint8_t IO_WheelDown(int32_t device) {
    return ValidDevice(device) ? g_IOState.wheelDown[device] : 0;
}
int32_t IO_GetMouseButton(int32_t device) {
    return ValidDevice(device) ? g_IOState.mouseButton[device] : 0;
}
int32_t IO_GetMouseLastButton(int32_t device) {
    return ValidDevice(device) ? g_IOState.mouseLastButton[device] : 0;
}
// Changes the frame state only, so for device 0 the next poll replaces the value. Button 0 is
// refused; IO_ClearMouseDevice is the way back to no button.
void IO_SetMouseButton(int32_t button, int32_t device) {
    if (ValidButton(button, device)) g_IOState.mouseButton[device] = button;
}
void IO_SetMouseLastButton(int32_t button, int32_t device) {
    if (ValidButton(button, device)) g_IOState.mouseLastButton[device] = button;
}
int32_t IO_DeviceMouseRawX(int32_t device) {
    return ValidDevice(device) ? g_IOState.rawX[device] : 0;
}
int32_t IO_DeviceMouseRawY(int32_t device) {
    return ValidDevice(device) ? g_IOState.rawY[device] : 0;
}
int32_t IO_GetLastChar() {
    return g_IOState.lastChar;
}
void IO_SetLastChar(int32_t c) {
    // Keeps the low byte as a signed value: 65 stays 65, 200 becomes -56. Both states get it, or
    // the next poll would undo it.
    const int32_t value = static_cast<int8_t>(c & 0xFF);
    g_IOState.lastChar = g_IOPending.lastChar = value;
}
int32_t IO_GetLastKey() {
    return g_IOState.lastKey;
}
void IO_SetLastKey(int32_t key) {
    g_IOState.lastKey = g_IOPending.lastKey = key;
    // From the next poll currentKey reads 0 as well, unless another key goes down first.
    g_IOPending.currentKey = 0;
}
int32_t IO_GetCurrentKey() {
    return g_IOState.currentKey;
}
void IO_SetCurrentKey(int32_t key) {
    // Lasts until the next poll, which copies the pending currentKey over it.
    if (ValidKey(key)) g_IOState.currentKey = key;
}

const char* IO_GetKeyboardString() {
    EncodeText(g_IOState.keyboardString, s_utf8);
    return s_utf8;
}

// Null gives an empty text, and anything beyond 1024 characters is cut. The pending copy and the
// shared length are set too, so typing continues after the new text.
void IO_SetKeyboardString(const char* text) {
    IOState& s = g_IOState;
    int32_t length = 0;
    if (text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p && length < IO_TEXT_WORDS - 1) s.keyboardString[length++] = DecodeNext(p);
    }
    s.keyboardString[length] = 0;
    s.keyboardStringLength = length;
    CopyText(g_IOPending.keyboardString, s.keyboardString);
}

int32_t IO_MapKey(int32_t key) {
    // A key outside the table passes through unchanged, which is why the callers here check the
    // result.
    return ValidKey(key) ? g_IOState.keyMap[key] : key;
}
void IO_SetKeyMap(int32_t key, int32_t code) {
    if (ValidKey(key)) g_IOState.keyMap[key] = code;
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) g_IOState.keyMap[k] = k;
}

// Takes the code after mapping, and leaves lastKey and currentKey alone.
void IO_ClearKey(int32_t key) {
    if (!ValidKey(key)) return;
    g_IOState.keyDown[key] = g_IOState.keyPressed[key] = g_IOState.keyReleased[key] = 0;
    g_IOPending.keyDown[key] = g_IOPending.keyPressed[key] = g_IOPending.keyReleased[key] = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ValidButton(button, device)) return;
    const int32_t b = button - 1;
    g_IOState.mouseDown[device][b] = g_IOState.mousePressed[device][b] = g_IOState.mouseReleased[device][b] = 0;
    // Only device 0 has pending button arrays. A touch contact still held reads as down again
    // after the next poll, without a new press, because its flags have not changed.
    if (device == 0) g_IOPending.mouseDown[b] = g_IOPending.mousePressed[b] = g_IOPending.mouseReleased[b] = 0;
}

void IO_ClearMouseDevice(int32_t device) {
    if (!ValidDevice(device)) return;
    if (device == 0) {
        ClearDeviceZero();
        return;
    }
    IOState& s = g_IOState;
    // The touch flags are kept, so a contact that is still down returns with the next poll.
    s.mouseButton[device] = s.mouseLastButton[device] = 0;
    std::memset(s.mouseDown[device], 0, IO_BUTTON_COUNT);
    std::memset(s.mousePressed[device], 0, IO_BUTTON_COUNT);
    std::memset(s.mouseReleased[device], 0, IO_BUTTON_COUNT);
    s.wheelUp[device] = s.wheelDown[device] = 0;
}

int32_t IO_MouseRoomX(int32_t device) {
    // Without this check the 0 that the raw queries give for a bad device would be converted like
    // a real position and could come back as some other room coordinate.
    if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
    const int32_t x = IO_DeviceMouseRawX(device), y = IO_DeviceMouseRawY(device);
    if (!g_CurrentRoom) return x;
    int32_t rx = 0, ry = 0;
    // The conversion needs the whole point, so both raw coordinates are read although only one
    // result is returned.
    GR_WindowToRoom(x, y, &rx, &ry);
    return rx;
}
int32_t IO_MouseRoomY(int32_t device) {
    if (device < 0 || device >= IO_DEVICE_COUNT) return 0;
    const int32_t x = IO_DeviceMouseRawX(device), y = IO_DeviceMouseRawY(device);
    if (!g_CurrentRoom) return y;
    int32_t rx = 0, ry = 0;
    GR_WindowToRoom(x, y, &rx, &ry);
    return ry;
}
