/*
 * Keeps a fixed pool of on-screen rectangles and turns pointer contacts inside them into key or
 * mouse button flags in the shared input state. Scripts fill and change pool entries through the
 * built-ins registered at the end, which address a slot by its number plus one. The per-frame
 * update compares the touched slots with those of the previous update to tell a press from a hold
 * and a release. Drawing reads the same pool but looks at the visible bit, while the hit test
 * looks at the in-use bit. The pool has to be created, or read from a save record, before the
 * lookups return anything.
 */
#include "devices/virtual_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "devices/io_state.h"
#include "render/debug_overlay.h"
#include "render/surface.h"
#include "render/window_sizes.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/value.h"

namespace {

VirtualKey s_pool[VIRTUAL_KEY_SLOTS];
// While this is false, lookups give null and the update and drawing return at once; the pool array
// itself is static and stays allocated.
bool s_exists = false;
int32_t s_count = 0;
// One bit per slot touched at the last update, bit i for slot i.
uint32_t s_previousTouched = 0;
std::vector<float> s_rects;  // reused by the drawing

void Put16(std::vector<uint8_t>* out, int16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}
void Put32(std::vector<uint8_t>* out, int32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// The two bytes are joined as an int and then narrowed, so FF FF gives 65535 and comes back as -1.
int16_t Get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before its shift, so a high byte of 0x80 or more does not shift
// into the sign bit of an int.
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
}

// Two 16-bit and ten 32-bit fields, 44 bytes per key. The writer and the reader must both keep to
// this layout.
constexpr size_t kRecordBytes = 2 * 2 + 10 * 4;

// t means touched now, c means changed since the last update. A contact lasting three updates sets
// pressed on the first, down on the second and third, and released on the one after. Flags are
// only set here, so values from other input sources survive.
void SetFlag(uint8_t* pressed, uint8_t* down, uint8_t* released, bool t, bool c) {
    if (t && c) *pressed = 1;
    if (t && !c) *down = 1;
    if (c && !t) *released = 1;
}

}  // namespace

// The slot number is written after the wipe because handles and save records are taken from it.
void IO_CreateVirtualKeys() {
    std::memset(s_pool, 0, sizeof s_pool);
    for (int32_t i = 0; i < VIRTUAL_KEY_SLOTS; ++i) s_pool[i].slot = static_cast<int16_t>(i);
    s_count = VIRTUAL_KEY_SLOTS;
    s_exists = true;
}

void IO_DestroyVirtualKeys() {
    s_exists = false;
    s_count = 0;
}

// The bound is s_count, not the pool size: after a record with 10 keys is read, slot 10 and above
// give null.
VirtualKey* IO_VirtualKey(int32_t slot) {
    return s_exists && slot >= 0 && slot < s_count ? &s_pool[slot] : nullptr;
}

// Any nonzero flag counts as taken. The lowest free slot wins, so the slots that can register
// touches are used up first. The slot is not reserved here; the caller must set its flags before
// the next search.
VirtualKey* IO_FindFreeVirtualKey() {
    if (!s_exists) return nullptr;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_pool[i].flags == 0) return &s_pool[i];
    return nullptr;
}

void IO_FreeVirtualKey(int32_t slot) {
    if (VirtualKey* key = IO_VirtualKey(slot)) key->flags = 0;
}

void IO_FreeAllVirtualKeys() {
    if (!s_exists) return;
    for (int32_t i = 0; i < s_count; ++i) s_pool[i].flags = 0;
}

// Run this once per pointer snapshot: it consumes the entries it tests, so a second run on the
// same snapshot would see the contacts as lifted.
void IO_UpdateVirtualKeys() {
    if (!s_exists) return;
    uint32_t touched = 0;
    for (IOPointerSlot& pointer : g_IOState.pointerSnapshot) {
        if (pointer.state >= 0) continue;
        float fx = static_cast<float>(pointer.x), fy = static_cast<float>(pointer.y);
        ConvertWindowToGUI(&fx, &fy);
        const int32_t gx = static_cast<int32_t>(fx), gy = static_cast<int32_t>(fy);
        // The limit of 32 matches the width of the touched mask; shifting by a larger slot number
        // would be undefined.
        for (int32_t i = 0; i < s_count && i < 32; ++i) {
            const VirtualKey& key = s_pool[i];
            // Half-open test: with x1 = 10 and x2 = 20, position 19 hits and 20 does not, so
            // adjoining keys do not share an edge and a zero-width key is never hit.
            if ((key.flags & VKEY_IN_USE) && gx >= key.x1 && gx < key.x2 && gy >= key.y1 && gy < key.y2)
                touched |= 1u << i;
        }
        pointer.state = 0;
    }
    // XOR leaves a bit set where a slot differs from the last update, in either direction.
    const uint32_t changed = touched ^ s_previousTouched;
    IOState& s = g_IOState;
    for (int32_t i = 0; i < s_count && i < 32; ++i) {
        const VirtualKey& key = s_pool[i];
        if (!(key.flags & VKEY_IN_USE)) continue;
        const bool t = (touched >> i) & 1u, c = (changed >> i) & 1u;
        // A key code in range takes priority; the button is looked at when the code is exactly 0.
        if (key.keyCode > 0 && key.keyCode < IO_KEY_COUNT) {
            SetFlag(&s.keyPressed[key.keyCode], &s.keyDown[key.keyCode], &s.keyReleased[key.keyCode], t, c);
        } else if (key.keyCode == 0 && key.button >= 1 && key.button <= IO_BUTTON_COUNT) {
            // Buttons count from 1 and the state arrays from 0, so button 1 uses index 0.
            const int32_t b = key.button - 1;
            SetFlag(&s.mousePressed[0][b], &s.mouseDown[0][b], &s.mouseReleased[0][b], t, c);
        }
    }
    s_previousTouched = touched;
}

void IO_VirtualKeyWindowRects(std::vector<float>* rects, int32_t windowWidth, int32_t windowHeight, int32_t guiWidth,
                              int32_t guiHeight, float surfaceLeft, float surfaceTop) {
    rects->clear();
    // Both GUI sizes are divisors below, so zero or negative sizes give an empty list.
    if (!s_exists || guiWidth <= 0 || guiHeight <= 0) return;
    const auto X = [&](int32_t v) {
        // The surface margin is taken off both sides. With a GUI width of 320, a window width of
        // 1280 and a left margin of 160, x = 160 maps to 0.5 * 960 + 160 = 640.
        return static_cast<float>(v) / static_cast<float>(guiWidth) * (static_cast<float>(windowWidth) - 2 * surfaceLeft) +
               surfaceLeft;
    };
    const auto Y = [&](int32_t v) {
        return static_cast<float>(v) / static_cast<float>(guiHeight) * (static_cast<float>(windowHeight) - 2 * surfaceTop) +
               surfaceTop;
    };
    for (int32_t i = 0; i < s_count; ++i) {
        const VirtualKey& key = s_pool[i];
        if (!(key.flags & VKEY_VISIBLE)) continue;
        rects->insert(rects->end(), {X(key.x1), Y(key.y1), X(key.x2), Y(key.y2)});
    }
}

void IO_DrawVirtualKeys() {
    if (!s_exists) return;
    bool any = false;
    for (int32_t i = 0; i < s_count && !any; ++i) any = (s_pool[i].flags & VKEY_VISIBLE) != 0;
    if (!any) return;
    // The keys are scaled from the GUI size onto the application surface's rectangle.
    const int32_t ww = GR_Window_GetClientWidth(), wh = GR_Window_GetClientHeight();
    int32_t gw = static_cast<int32_t>(g_GUISettings.width), gh = static_cast<int32_t>(g_GUISettings.height);
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GR_AppSurface_GetPosition(&x1, &y1, &x2, &y2);
    const float left = static_cast<float>(x1), top = static_cast<float>(y1);
    // A GUI size of -1 stands for the window's own size and must be replaced before the scaling,
    // which rejects it.
    if (gw == -1) gw = ww;
    if (gh == -1) gh = wh;
    IO_VirtualKeyWindowRects(&s_rects, ww, wh, gw, gh, left, top);
    DebugOverlay_SetupState();
    // Four floats make one rectangle, and the far corner is turned into a width and height for the
    // draw call.
    for (size_t i = 0; i + 3 < s_rects.size(); i += 4)
        DebugOverlay_DrawRect(s_rects[i], s_rects[i + 1], s_rects[i + 2] - s_rects[i], s_rects[i + 3] - s_rects[i + 1],
                              0xFFFFFFFFu);
    DebugOverlay_RestoreState();
}

// Writes nothing but the tag and a zero count once the pool is destroyed. A full pool of 128 keys
// takes 8 + 128 * 44 = 5640 bytes.
void IO_WriteVirtualKeys(std::vector<uint8_t>* out) {
    Put32(out, VIRTUAL_KEY_SAVE_TAG);
    Put32(out, s_count);
    for (int32_t i = 0; i < s_count; ++i) {
        const VirtualKey& k = s_pool[i];
        Put16(out, k.flags);
        Put16(out, k.slot);
        for (int32_t v : {k.x1, k.y1, k.x2, k.y2, k.width, k.height, k.reserved[0], k.reserved[1], k.keyCode, k.button})
            Put32(out, v);
    }
}

bool IO_ReadVirtualKeys(const uint8_t* data, size_t size, size_t* consumed) {
    *consumed = 0;
    if (!data || size < 4) return false;
    *consumed = 4;
    if (Get32(data) != VIRTUAL_KEY_SAVE_TAG) return false;
    if (size < 8) return false;
    const int32_t count = Get32(data + 4);
    // A count the pool cannot hold refuses the record: it is never read into the pool.
    if (count < 0 || count > VIRTUAL_KEY_SLOTS) return false;
    // The size was checked to be at least 8 above, so this unsigned subtraction cannot wrap. All
    // checks come before the pool is recreated, which is what leaves it intact on failure.
    if (size - 8 < static_cast<size_t>(count) * kRecordBytes) return false;
    const uint8_t* p = data + 8;
    IO_CreateVirtualKeys();
    for (int32_t i = 0; i < count; ++i, p += kRecordBytes) {
        VirtualKey& k = s_pool[i];
        k.flags = Get16(p);
        k.slot = Get16(p + 2);
        // Same order as the list in the writer; a change to one needs the same change in the
        // other.
        int32_t* fields[] = {&k.x1, &k.y1, &k.x2, &k.y2, &k.width, &k.height, &k.reserved[0], &k.reserved[1],
                             &k.keyCode, &k.button};
        for (int32_t f = 0; f < 10; ++f) *fields[f] = Get32(p + 4 + 4 * f);
    }
    s_count = count;
    *consumed = 8 + static_cast<size_t>(count) * kRecordBytes;
    return true;
}

namespace {

// Handle 1 is slot 0. The range is tested in 64 bits before 1 is subtracted, so an extreme value
// cannot overflow. Callers do nothing on null, as the error has been reported here.
VirtualKey* KeyOfHandle(RValue* args) {
    const int64_t handle = Arg_GetInt32(args, 0);
    VirtualKey* key = handle >= 1 && handle <= VIRTUAL_KEY_SLOTS ? IO_VirtualKey(static_cast<int32_t>(handle - 1)) : nullptr;
    if (!key) Runtime_ReportError("Illegal virtual key handle");
    return key;
}

// Returns -1 when no slot is free. The new key starts hidden, because only the in-use bit is set,
// yet it already takes touches.
void F_VirtualKeyAdd(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    VirtualKey* key = IO_FindFreeVirtualKey();
    if (!key) {
        result = -1.0;
        return;
    }
    key->x1 = Arg_GetInt32(args, 0);
    key->y1 = Arg_GetInt32(args, 1);
    key->width = Arg_GetInt32(args, 2);
    key->height = Arg_GetInt32(args, 3);
    key->keyCode = Arg_GetInt32(args, 4);
    // The far edges saturate instead of wrapping.
    key->x2 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{key->x1} + key->width, INT32_MIN, INT32_MAX));
    // For example, y1 = 2147483600 with a height of 100 gives 2147483647. The sum is formed in 64
    // bits, where two 32-bit values always fit.
    key->y2 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{key->y1} + key->height, INT32_MIN, INT32_MAX));
    key->flags = VKEY_IN_USE;
    key->reserved[0] = key->reserved[1] = 0;
    key->button = 0;
    result = static_cast<double>(key->slot + 1);
}
void F_VirtualKeyDelete(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    if (VirtualKey* key = KeyOfHandle(args)) key->flags = 0;
}
void F_VirtualKeyShow(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    if (VirtualKey* key = KeyOfHandle(args)) key->flags |= VKEY_VISIBLE;
}
void F_VirtualKeyHide(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // Clears the visible bit alone, so a hidden key in use still reacts to touches.
    if (VirtualKey* key = KeyOfHandle(args)) key->flags &= ~VKEY_VISIBLE;
}

const BuiltinDef kVirtualKeys[] = {
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
};

}  // namespace

void VirtualKey_Register() {
    Function_AddGroup(kVirtualKeys, static_cast<int32_t>(sizeof kVirtualKeys / sizeof kVirtualKeys[0]));
}
