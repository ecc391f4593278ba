// Keyboard and mouse state. The window's events write the pending state as they arrive; once a
// frame IO_Update merges it into the frame state, which the built-ins, the event phases and the
// game read. Device 0 is the mouse, devices 1-9 are touch contacts. Key codes are Windows
// virtual-key codes 0-255; mouse buttons are 1 (left), 2 (right), 3 (middle), 4 and 5 (extra).
#pragma once

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;
constexpr int32_t IO_DEVICE_COUNT = 10;
constexpr int32_t IO_BUTTON_COUNT = 5;
constexpr int32_t IO_TEXT_WORDS = 1025;  // 1024 characters and the terminating 0
constexpr int32_t IO_POINTER_SLOTS = 128;

// One entry of the window's pointer table: state (0 free; bit 31 = contact active, low bits 3
// when it went down and 2 after a move), client position, a word kept 0, the pointer id.
struct IOPointerSlot {
    int32_t state;
    int32_t x;
    int32_t y;
    int32_t reserved;
    int32_t id;
};
constexpr int32_t IO_POINTER_DOWN = static_cast<int32_t>(0x80000003u);
constexpr int32_t IO_POINTER_MOVED = static_cast<int32_t>(0x80000002u);

struct IOState {
    int32_t lastChar;
    uint32_t keyboardString[IO_TEXT_WORDS];
    int32_t keyboardStringLength;
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton[IO_DEVICE_COUNT];
    int32_t mouseButton[IO_DEVICE_COUNT];
    uint8_t mouseDown[IO_DEVICE_COUNT][IO_BUTTON_COUNT];
    uint8_t mouseReleased[IO_DEVICE_COUNT][IO_BUTTON_COUNT];
    uint8_t mousePressed[IO_DEVICE_COUNT][IO_BUTTON_COUNT];
    uint8_t wheelUp[IO_DEVICE_COUNT];
    uint8_t wheelDown[IO_DEVICE_COUNT];
    int32_t rawX[IO_DEVICE_COUNT];
    int32_t rawY[IO_DEVICE_COUNT];
    int32_t cursorScreen[2];
    int32_t mouseWindowX;
    int32_t mouseWindowY;
    uint8_t anyKeyDownForced;
    uint8_t anyKeyPressedForced;
    uint8_t anyKeyReleasedForced;
    int32_t keyMap[IO_KEY_COUNT];
    IOPointerSlot pointerSnapshot[IO_POINTER_SLOTS];
};

struct IOPendingState {
    int32_t lastChar;
    uint32_t keyboardString[IO_TEXT_WORDS];
    int32_t previousKey;
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton;
    int32_t mouseButton;
    uint8_t mouseDown[IO_BUTTON_COUNT];
    uint8_t mouseReleased[IO_BUTTON_COUNT];
    uint8_t mousePressed[IO_BUTTON_COUNT];
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t mouseX;
    int32_t mouseY;
    int32_t touchFlags[IO_DEVICE_COUNT];
    int32_t touchFlagsPrevious[IO_DEVICE_COUNT];
    bool resyncPending = true;  // the first poll copies the frame state into the pending state
};

extern IOState g_IOState;
extern IOPendingState g_IOPending;

// What the input layer asks of the system. Each is optional; the defaults read the platform
// layer (SDL's keyboard state and global cursor).
struct IOHooks {
    // Test seams over the platform's readers (null: the platform's): tests hold keys and place
    // the cursor without a keyboard or a desktop.
    bool (*keyHeld)(int32_t vk) = nullptr;                    // the key is physically down now
    void (*cursorScreen)(int32_t* x, int32_t* y) = nullptr;  // the cursor in screen pixels
};
IOHooks& IO_Hooks();
// Whether the key is physically down now (the keyHeld hook, else the system's keyboard state).
bool IO_KeyHeldNow(int32_t vk);

// Life cycle and the frame.
void IO_Start();
void IO_End();
void IO_Update();
void IO_Poll();
void IO_Clear();
void IO_ClearKeyboard();

// Writers for the window's events.
void IO_OnKeyDown(int32_t key, uint32_t modifiers, bool isRepeat);
void IO_OnKeyUp(int32_t key, uint32_t modifiers);
void IO_OnChar(uint32_t unit);
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp(int32_t keyState, int32_t position, int32_t* handled);
void IO_OnWheelDown(int32_t keyState, int32_t position, int32_t* handled);
// A touch contact in window slot `device` (0-9; others ignored) at (x, y); down false: lifted.
void IO_OnTouch(int32_t device, int32_t x, int32_t y, bool down);
// The frame's copy of the pointer table: slot 0 is the left mouse button (kept by this module
// from the button and move events), slots 1 on are the window's touch contacts (count entries,
// as many as fit).
void IO_CopyPointerTable(const IOPointerSlot* touches, int32_t count);

// Queries and setters.
uint8_t IO_KeyDown(int32_t key);
uint8_t IO_KeyPressed(int32_t key);
uint8_t IO_KeyReleased(int32_t key);
uint8_t IO_MouseButtonDown(int32_t button, int32_t device);
uint8_t IO_MouseButtonPressed(int32_t button, int32_t device);
uint8_t IO_MouseButtonReleased(int32_t button, int32_t device);
uint8_t IO_WheelUp(int32_t device);
uint8_t IO_WheelDown(int32_t device);
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
int32_t IO_DeviceMouseRawX(int32_t device);
int32_t IO_DeviceMouseRawY(int32_t device);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t c);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
// The frame text as UTF-8, in a buffer owned by the module that the next call reuses.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_MapKey(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);
void IO_ResetKeyMap();
void IO_ClearKey(int32_t key);
void IO_ClearMouseButton(int32_t button, int32_t device);
void IO_ClearMouseDevice(int32_t device);
// Device d's position in room coordinates: through the views of the current room, else the
// client position (0 for a device outside 0-9).
int32_t IO_MouseRoomX(int32_t device);
int32_t IO_MouseRoomY(int32_t device);
