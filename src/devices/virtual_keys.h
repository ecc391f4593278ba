// Virtual keys: rectangles in GUI coordinates that act as a keyboard key (or a mouse button
// of device 0) while a touch contact or the left mouse button is inside them. The pool has 128
// slots; scripts hold slot + 1. Only slots 0-31 can register a touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t VIRTUAL_KEY_SLOTS = 128;
constexpr int32_t VIRTUAL_KEY_SAVE_TAG = 852;

enum : int16_t {
    VKEY_IN_USE = 1,
    VKEY_VISIBLE = 2,
};

struct VirtualKey {
    int16_t flags;
    int16_t slot;
    int32_t x1, y1, x2, y2;  // x2, y2 exclusive
    int32_t width, height;
    int32_t reserved[2];
    int32_t keyCode;  // 0: acts as mouse button `button` of device 0
    int32_t button;
};

// Creates the pool (all free) / frees it.
void IO_CreateVirtualKeys();
void IO_DestroyVirtualKeys();
// The pool's record of a slot (null without a pool or for a slot outside it).
VirtualKey* IO_VirtualKey(int32_t slot);
VirtualKey* IO_FindFreeVirtualKey();
void IO_FreeVirtualKey(int32_t slot);
void IO_FreeAllVirtualKeys();
// The frame's hit test over the pointer snapshot (after the poll).
void IO_UpdateVirtualKeys();
// The rectangles of the visible keys in window pixels (x1, y1, x2, y2 each), as they are drawn
// over the window; the drawing itself goes through the hook below.
void IO_VirtualKeyWindowRects(std::vector<float>* rects, int32_t windowWidth, int32_t windowHeight, int32_t guiWidth,
                              int32_t guiHeight, float surfaceLeft, float surfaceTop);
void IO_DrawVirtualKeys();

// The game-save record: tag 852, count, then per key two int16 and ten int32 (little-endian).
void IO_WriteVirtualKeys(std::vector<uint8_t>* out);
// False, the pool unchanged, for a wrong tag, a count outside 0-128 or a truncated record;
// *consumed gets the bytes read (only the tag when it is wrong).
bool IO_ReadVirtualKeys(const uint8_t* data, size_t size, size_t* consumed);

// The built-ins virtual_key_add, _delete, _show and _hide.
void VirtualKey_Register();

// Touches reach the keys through the renderer's GUI transform. Visible keys are drawn as white
// rectangles over the window, in the overlay's window-pixel set-up, scaled from the GUI size
// onto the application surface's rectangle.
