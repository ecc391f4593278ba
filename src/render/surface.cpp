/*
 * Keeps a hash table of surface records, whose pixels live in texture pages, and redirects drawing
 * into those textures through a stack of saved state. Setting slot 0 saves the bindings, viewport,
 * view and culling switch before binding the surface; a reset pops that entry and puts them back.
 * Pending batched quads are flushed before targets, textures or states change, so they are drawn
 * under the conditions they were queued with. The application surface is an ordinary record picked
 * out by g_ApplicationSurface, with its settings held apart in AppSurface(). GR_AppSurface_Update
 * brings it in step with those settings, and GR_DrawAppSurfaceToWindow puts it on the window as a
 * texel copy or a quad.
 */
#include "render/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "data/ds_hash.h"
#include "platform/gl/gpu_device.h"
#include "render/batcher.h"
#include "render/bitmap.h"
#include "render/draw_state.h"
#include "render/gpu_utils.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/views.h"
#include "render/window_sizes.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"

bool g_GUIPass = false;
bool g_NoCulling = false;

namespace {

// Angles arrive in degrees while the texture draws take radians: 90 becomes about 1.5708.
constexpr float kDegToRad = 0.017453292f;

// What was in force before a push, not what the push set. After the first set from an empty stack,
// stack[0].slots holds four times -1 and the new surface's id is only in SurfaceState::slots.
struct StackEntry {
    int32_t viewport[4] = {0, 0, 0, 0};
    SurfaceViewSave view;
    bool noCulling = false;
    int32_t slots[4] = {-1, -1, -1, -1};
    // False when the surface was already in slot 0: the entry then only balances the later reset
    // and has no level to pop.
    bool pushedLevel = false;  // the render-target level this entry pushed
};

// The slots here are the live bindings; entries 0 to depth - 1 of the stack hold the saved ones.
struct SurfaceState {
    // Live surfaces by id; each entry is MemoryManager memory the table's nodes point at.
    CHash entries{64};
    // Where the search for a new id starts. It only moves up, and GR_Surface_FreeAll leaves it
    // alone, so a freed id is not handed out again straight away.
    int32_t nextId = 0;
    int32_t slots[4] = {-1, -1, -1, -1};
    StackEntry stack[SURFACE_STACK_MAX];
    int32_t depth = 0;
    SurfaceViewHooks hooks;
};

SurfaceState& S() {
    static SurfaceState state;
    return state;
}

// The pointer leads into the table's own memory and is good until the entry is removed. A resize
// that succeeds keeps the same entry.
SurfaceEntry* Find(int32_t id) {
    return static_cast<SurfaceEntry*>(S().entries.FindItem(static_cast<uint32_t>(id)));
}

// Built in place in MemoryManager memory because RemoveEntry gives it back with
// MemoryManager::Free; plain new would not match that.
void AddEntry(int32_t id) {
    void* memory = MemoryManager::Alloc(sizeof(SurfaceEntry), __FILE__, __LINE__, false);
    S().entries.Insert(static_cast<uint32_t>(id), new (memory) SurfaceEntry{id, -1, 0, 0});
}

void RemoveEntry(int32_t id) {
    if (void* entry = S().entries.RemoveItem(static_cast<uint32_t>(id))) MemoryManager::Free(entry);
}

// Null for a null entry, for one without a texture and for a page that yields none, so the result
// of Find can be passed in unchecked.
Graphics::Texture* TextureOf(const SurfaceEntry* e) {
    return e && e->textureId >= 0 ? GR_Texture_GetTexture(e->textureId) : nullptr;
}

void SetAppSize(int32_t width, int32_t height) {
    AppSurface().width = width;
    AppSurface().height = height;
}

// Unbinds the surface from every slot without touching the stack.
void Unbind(int32_t id) {
    // The loop does not stop at the first match, since one surface can be bound to several slots.
    for (int32_t& slot : S().slots)
        if (slot == id) slot = -1;
}

// Looks at the live slots only; GR_Surface_IsTargeted also searches the saved ones.
bool Bound(int32_t id) {
    for (int32_t slot : S().slots)
        if (slot == id) return true;
    return false;
}

// Detaches the surface from the stack and frees its texture.
SurfaceEntry* Detach(int32_t id) {
    // The entry itself stays in the table with textureId -1. GR_Surface_Create can then fill the
    // same id again, and GR_Surface_Free removes the entry afterwards.
    SurfaceEntry* e = Find(id);
    if (!e) return nullptr;
    if (Bound(id)) {
        // Popping first sends drawing back to the previous target. The slots it restores may name
        // this same surface again, so Unbind still has to run after it.
        if (S().depth > 0) GR_Surface_ResetTarget();
        Unbind(id);
    }
    if (e->textureId >= 0) {
        // The texture is unhooked from the render targets while its page still exists, before the
        // page is freed.
        if (Graphics::Texture* t = GR_Texture_GetTexture(e->textureId)) Graphics::UnhookRenderTarget(t);
        GR_Texture_Free(e->textureId);
    }
    e->textureId = -1;
    return e;
}

// A resize to the size a surface already has, when making it again would give it what it has
// (8-bit RGBA, the depth setting new surfaces get, no multisampling): the surface is made blank
// in place, the same pixels as a new one without freeing and making its texture and device
// objects. The game resizes the application surface to its own size every step.
bool BlankInPlace(int32_t id, int32_t width, int32_t height) {
    const SurfaceEntry* e = Find(id);
    Graphics::Texture* t = TextureOf(e);
    // A mismatch answers false with nothing changed, and the caller goes on to make the texture
    // again. The comparison with 0 turns the depth flag into a bool, so it can be held against the
    // global switch.
    if (!t || e->width != width || e->height != height || t->format != eSurfaceFormat_RGBA8Unorm ||
        ((t->flags & TEXTURE_DEPTH) != 0) != g_SurfaceDepthBuffers || g_MultisampleCount > 0)
        return false;
    return Graphics::BlankTarget(t);
}

void RestoreView(const StackEntry& top) {
    // The viewport is put back in both cases; the hook decides only about the view. When it
    // answers true, the plain view must not be set over the camera's.
    GR_SetViewport(top.viewport[0], top.viewport[1], top.viewport[2], top.viewport[3]);
    const SurfaceViewSave& v = top.view;
    if (S().hooks.restore && S().hooks.restore(v)) return;
    GR_SetView(v.x, v.y, v.width, v.height, v.angle);
}

}  // namespace

const char* GR_Surface_FormatName(int32_t format) {
    switch (format) {
        case eSurfaceFormat_RGBA8Unorm: return "surface_rgba8unorm";
        case eSurfaceFormat_R16Float: return "surface_r16float";
        case eSurfaceFormat_R32Float: return "surface_r32float";
        case eSurfaceFormat_RGBA4Unorm: return "surface_rgba4unorm";
        case eSurfaceFormat_R8Unorm: return "surface_r8unorm";
        case eSurfaceFormat_RG8Unorm: return "surface_rg8unorm";
        case eSurfaceFormat_RGBA16Float: return "surface_rgba16float";
        case eSurfaceFormat_RGBA32Float: return "surface_rgba32float";
        default: return "surface_unknown";
    }
}

bool GR_Surface_IsValidFormat(int32_t format) {
    // A code is valid exactly when the switch above names it, so a new format needs its case there
    // before GR_Surface_Create accepts it.
    return std::strcmp(GR_Surface_FormatName(format), "surface_unknown") != 0;
}

bool GR_Surface_FormatIsSupported(int32_t format) {
    // The sign is tested first because a negative code would turn into a large unsigned one in the
    // cast.
    return format >= 0 && Graphics::SurfaceFormatSupported(static_cast<uint32_t>(format));
}

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format) {
    if (width <= 0 || height <= 0 || !GR_Surface_IsValidFormat(format)) return -1;
    // Widened before multiplying: 65536 x 65536 at 4 bytes is 17179869184, which 32 bits cannot
    // hold.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                           static_cast<uint64_t>(Graphics::FormatBytesPerPixel(static_cast<uint32_t>(format)));
    const int32_t largest = Graphics::MaxTextureSize();
    if (bytes > 0xFFFFFFFFull || width > largest || height > largest) {
        g_DebugConsole->Output("Surface of %d x %d is larger than the device allows (%d)\n", width, height, largest);
        return -1;
    }
    SurfaceState& s = S();
    // A negative id makes a new entry. An id that is given must already have one, which is
    // refilled; this is how GR_Surface_Resize keeps a surface's id.
    if (id < 0) {
        id = s.nextId;
        while (Find(id)) ++id;
        s.nextId = id + 1;
        AddEntry(id);
    } else if (!Find(id)) {
        return -1;
    } else if (Find(id)->textureId >= 0) {
        Detach(id);  // a texture still held is not lost
    }
    const int32_t texture = GR_Texture_Create(width, height, true, 0, static_cast<uint32_t>(format));
    // Without a texture the entry goes too, even when the caller supplied the id, so a resize that
    // fails here ends the surface.
    if (texture < 0) {
        RemoveEntry(id);
        // g_ApplicationSurface keeps the dead id. The next GR_AppSurface_Update finds that it
        // names nothing and makes a new surface.
        if (GR_IsApplicationSurface(id)) SetAppSize(1, 1);
        return -1;
    }
    // Not null here: the entry was either added or found above, and Detach leaves it in place.
    SurfaceEntry& e = *Find(id);
    e.textureId = texture;
    e.width = width;
    e.height = height;
    if (GR_IsApplicationSurface(id)) SetAppSize(width, height);
    return id;
}

void GR_Surface_Free(int32_t id, bool forced) {
    if (GR_IsApplicationSurface(id) && !forced) return;
    // Queued quads may still draw from this texture or into it, so they go out before it is freed.
    Graphics::FlushBatch();
    // Detach comes first because it needs the entry to find the texture; an unknown id gives null
    // and nothing more happens.
    if (Detach(id)) RemoveEntry(id);
}

void GR_Surface_FreeAll() {
    Graphics::FlushBatch();
    SurfaceState& s = S();
    // The render-target levels the stack pushed go with it.
    for (int32_t i = s.depth - 1; i >= 0; --i)
        if (s.stack[i].pushedLevel) Graphics::PopRenderTargets();
    // stack[0] holds the state from before the first set, so restoring it alone undoes the whole
    // stack without going through the entries between.
    if (s.depth > 0) {
        g_NoCulling = s.stack[0].noCulling;
        RestoreView(s.stack[0]);
    }
    // The stack and slots are emptied by hand before the textures go, so no binding outlives its
    // surface.
    s.depth = 0;
    for (int32_t& slot : s.slots) slot = -1;
    // This walk frees textures only. The entries are left to Clear, since the walk still needs its
    // nodes.
    for (CHashNode* n = s.entries.First(); n; n = s.entries.After(n)) {
        const SurfaceEntry& e = *static_cast<const SurfaceEntry*>(CHash::Item(n));
        if (e.textureId >= 0) {
            if (Graphics::Texture* t = GR_Texture_GetTexture(e.textureId)) Graphics::UnhookRenderTarget(t);
            GR_Texture_Free(e.textureId);
        }
    }
    s.entries.Clear(CHASH_FREE_ITEM);
    g_ApplicationSurface = -1;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
    // Surfaces saved further down the stack count as well, because a later reset would bind them
    // again.
    if (GR_Surface_IsTargeted(id)) {
        Runtime_ReportError(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
            "surface stack.");
        return false;
    }
    Graphics::FlushBatch();
    if (BlankInPlace(id, width, height)) return true;
    SurfaceEntry* e = Detach(id);
    if (!e) return false;
    // If GR_Surface_Create refuses the new size, the entry remains with width 0 and no texture,
    // and the id still exists. If making the texture fails, the entry is removed.
    e->width = 0;
    if (GR_IsApplicationSurface(id)) SetAppSize(1, 1);
    return GR_Surface_Create(width, height, id, eSurfaceFormat_RGBA8Unorm) >= 0;
}

bool GR_Surface_Exists(int32_t id) {
    return Find(id) != nullptr;
}

// The entries are copied, so the caller may free surfaces while going through the list. The
// table's own order is not by id, hence the sort.
std::vector<SurfaceEntry> GR_Surface_List() {
    std::vector<SurfaceEntry> list;
    const CHash& entries = S().entries;
    list.reserve(static_cast<size_t>(entries.Count()));
    for (CHashNode* n = entries.First(); n; n = entries.After(n))
        list.push_back(*static_cast<const SurfaceEntry*>(CHash::Item(n)));
    std::sort(list.begin(), list.end(), [](const SurfaceEntry& a, const SurfaceEntry& b) { return a.id < b.id; });
    return list;
}

const SurfaceEntry* GR_Surface_GetEntry(int32_t id) {
    return Find(id);
}

int32_t GR_Surface_GetWidth(int32_t id) {
    const SurfaceEntry* e = Find(id);
    if (!e) return -1;
    // The application surface answers with the size in its settings rather than the entry's, but
    // still only while its entry exists.
    return GR_IsApplicationSurface(id) ? AppSurface().width : e->width;
}

int32_t GR_Surface_GetHeight(int32_t id) {
    const SurfaceEntry* e = Find(id);
    if (!e) return -1;
    return GR_IsApplicationSurface(id) ? AppSurface().height : e->height;
}

int32_t GR_Surface_GetTexture(int32_t id) {
    const SurfaceEntry* e = Find(id);
    return e ? e->textureId : -1;
}

int32_t GR_Surface_GetFormat(int32_t id) {
    const SurfaceEntry* e = Find(id);
    // A surface without a texture gives 0 just like an unknown id, so 0 alone does not tell the
    // two apart.
    if (!e || e->textureId < 0) return 0;
    const TexturePage* page = GR_Texture_Lookup(e->textureId);
    return page && page->texture ? static_cast<int32_t>(page->texture->format) : 0;
}

int32_t GR_Surface_GetTarget() {
    return S().slots[0];
}

int32_t GR_Surface_GetTargetExt(int32_t slot) {
    return slot >= 0 && slot <= 3 ? S().slots[slot] : -1;
}

bool GR_Surface_IsTargeted(int32_t id) {
    if (Bound(id)) return true;
    const SurfaceState& s = S();
    // With A set and then B, the live slot 0 holds B and stack[1] holds A; A counts as targeted
    // because the next reset returns to it.
    for (int32_t i = 0; i < s.depth; ++i)
        for (int32_t slot : s.stack[i].slots)
            if (slot == id) return true;
    return false;
}

bool GR_Surface_SetTarget(int32_t slot, int32_t id) {
    SurfaceState& s = S();
    if (slot < 0 || slot > 3) return false;
    // Setting the surface that is already in the slot needs no flush and no device, but in slot 0
    // it still pushes an entry so that sets and resets stay paired.
    const bool changed = id != s.slots[slot];
    if (changed) {
        if (!Graphics_Device()) return false;
        Graphics::FlushBatch();
    }
    const SurfaceEntry* e = Find(id);
    Graphics::Texture* texture = TextureOf(e);
    if (!texture) {
        Runtime_ReportError("Trying to set a surface target that does not exist.");
        return false;
    }
    // Tested before the slot is looked at, so a full stack also refuses slots 1 to 3, which push
    // nothing.
    if (s.depth >= SURFACE_STACK_MAX) {
        Runtime_ReportError(
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // The extra slots save nothing themselves. Their old ids come back from the entry that the
    // last slot 0 set pushed.
    if (slot != 0) {
        if (!changed) return true;
        s.slots[slot] = id;
        return Graphics::SetRenderTarget(slot, texture);
    }
    StackEntry& top = s.stack[s.depth];
    // Entries are reused, so what an earlier push left, pushedLevel above all, has to be cleared.
    top = StackEntry{};
    GR_GetViewport(&top.viewport[0], &top.viewport[1], &top.viewport[2], &top.viewport[3]);
    if (!(s.hooks.capture && s.hooks.capture(&top.view))) {
        // Cleared again because the hook may have written part of the view before answering false.
        top.view = SurfaceViewSave{};
        top.view.x = g_ViewRecord.x;
        top.view.y = g_ViewRecord.y;
        top.view.width = g_ViewRecord.width;
        top.view.height = g_ViewRecord.height;
        top.view.angle = g_ViewRecord.angle;
        top.view.cameraId = -1;
    }
    top.noCulling = g_NoCulling;
    // Has to come before slots[0] takes the new id, or the reset would restore the surface it is
    // meant to leave.
    std::memcpy(top.slots, s.slots, sizeof top.slots);
    ++s.depth;
    if (!changed) return true;
    if (!Graphics::PushRenderTargets()) {
        // The entry was already counted; taking it back keeps the stack in step with the
        // render-target levels.
        --s.depth;
        Runtime_ReportError(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    top.pushedLevel = true;
    if (!Graphics::SetRenderTarget(0, texture)) return false;
    const float w = static_cast<float>(e->width), h = static_cast<float>(e->height);
    // One view unit per surface pixel: a 320 x 240 surface gets the viewport and the view 0, 0,
    // 320, 240.
    GR_SetViewport(0, 0, e->width, e->height);
    if (!(s.hooks.targetView && s.hooks.targetView(0.0f, 0.0f, w, h))) GR_SetView(0.0f, 0.0f, w, h, 0.0f);
    s.slots[0] = id;
    return true;
}

bool GR_Surface_ResetTarget() {
    SurfaceState& s = S();
    if (s.depth < 1) {
        Runtime_ReportError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // The reference stays good after depth is lowered, since a pop does not clear the entry.
    const StackEntry& top = s.stack[s.depth - 1];
    const bool changed = std::memcmp(top.slots, s.slots, sizeof top.slots) != 0;
    // Equal slots mean the targets are already right, so the device is left alone and the view is
    // not restored below. Without a device a changed level is not popped.
    if (changed) {
        if (!Graphics_Device()) return false;
        Graphics::FlushBatch();
        if (top.pushedLevel) {
            if (!Graphics::PopRenderTargets()) return false;
        } else {
            // Only extra slots changed on this level: unbind them here.
            for (int32_t slot = 1; slot < 4; ++slot)
                if (top.slots[slot] != s.slots[slot])
                    Graphics::SetRenderTarget(slot, TextureOf(Find(top.slots[slot])));
        }
    }
    --s.depth;
    std::memcpy(s.slots, top.slots, sizeof s.slots);
    g_NoCulling = top.noCulling;
    // Uses the lowered depth: when the outermost set is undone during the GUI pass,
    // GR_RestoreGUIPass sets the view up instead of the saved one.
    if (g_GUIPass && s.depth == 0) {
        GR_RestoreGUIPass();
        return true;
    }
    if (changed) RestoreView(top);
    return true;
}

int32_t GR_Surface_StackDepth() {
    return S().depth;
}

void GR_Surface_ForgetCamera(int32_t cameraId) {
    SurfaceState& s = S();
    // Entries above depth need no change, as a push clears them before use.
    for (int32_t i = 0; i < s.depth; ++i)
        if (s.stack[i].view.cameraId == cameraId) s.stack[i].view.cameraId = -2;
}

void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks) {
    // The whole set is replaced, so a hook left null in the argument is switched off.
    S().hooks = hooks;
}

const SurfaceViewHooks& GR_Surface_ViewHooks() {
    return S().hooks;
}

bool GR_Surface_Draw(int32_t id, float x, float y) {
    const SurfaceEntry* e = Find(id);
    return e && GR_Texture_DrawSimple(e->textureId, x, y);
}

bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, int32_t colour,
                        float alpha) {
    const SurfaceEntry* e = Find(id);
    return e && GR_Texture_Draw(e->textureId, 0.0f, 0.0f, x, y, xScale, yScale, angle * kDegToRad,
                                static_cast<uint32_t>(colour), alpha);
}

bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha) {
    const SurfaceEntry* e = Find(id);
    // Tested before the divisions below. A negative size draws nothing rather than mirroring.
    if (!e || width <= 0.0f || height <= 0.0f || e->width <= 0 || e->height <= 0) return false;
    // The wanted size becomes a scale of the entry's own size: 640 wide from a 320 wide surface is
    // a scale of 2.
    return GR_Texture_Draw(e->textureId, 0.0f, 0.0f, x, y, width / static_cast<float>(e->width),
                           height / static_cast<float>(e->height), 0.0f, static_cast<uint32_t>(colour), alpha);
}

bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, int32_t colour, float alpha) {
    const SurfaceEntry* e = Find(id);
    if (!e) {
        Runtime_ReportError("Trying to use non-existing surface.");
        return false;
    }
    return GR_Texture_DrawPart(e->textureId, left, top, width, height, x, y, xScale, yScale, 0.0f,
                               static_cast<uint32_t>(colour), alpha);
}

bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha) {
    const SurfaceEntry* e = Find(id);
    return e && GR_Texture_DrawGeneral(e->textureId, left, top, width, height, x, y, xScale, yScale, angle * kDegToRad,
                                       static_cast<uint32_t>(c1), static_cast<uint32_t>(c2),
                                       static_cast<uint32_t>(c3), static_cast<uint32_t>(c4), alpha);
}

bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, int32_t colour,
                          float alpha) {
    const SurfaceEntry* e = Find(id);
    return e && GR_Texture_DrawTiled(e->textureId, 0.0f, 0.0f, x, y, xScale, yScale, tileX, tileY, regionLeft,
                                     regionTop, regionWidth, regionHeight, static_cast<uint32_t>(colour), alpha);
}

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Draws still queued for the surface have to reach its texture before it is read.
    Graphics::FlushBatch();
    const SurfaceEntry* e = Find(id);
    Graphics::Texture* texture = TextureOf(e);
    if (!Graphics_Device() || !texture || width <= 0 || height <= 0) return nullptr;
    if (texture->format != eSurfaceFormat_RGBA8Unorm) {
        g_DebugConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                               GR_Surface_FormatName(static_cast<int32_t>(texture->format)), "surface_rgba8unorm");
        return nullptr;
    }
    // Only logged: a rectangle that leaves the surface is still read and returned.
    if (x < 0 || y < 0 || x + width > texture->width || y + height > texture->height)
        g_DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x,
                               y, width, height);
    // The read gives zeros outside the texture; a rectangle wholly outside reads nothing.
    uint8_t* pixels = Graphics::ReadTextureRect(texture, x, y, width, height);
    if (!pixels) {
        const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
        if (bytes > 0xFFFFFFFFull) return nullptr;
        // Zeroed memory gives a blank bitmap when nothing was read. It comes from calloc because
        // both buffers end in the same std::free.
        pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
        if (!pixels) return nullptr;
    }
    auto* bitmap = new TBitmap();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // The pixels are packed without padding, so they go over row by row to wherever Lock puts each
    // row. At width 100, row 2 starts at byte 800.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* dest = nullptr;
        int32_t pitch = 0;
        // A row that cannot be locked ends the copying, but the bitmap is still returned and
        // belongs to the caller.
        if (!bitmap->Lock(row, &dest, &pitch) || !dest) break;
        std::memcpy(dest, pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4u,
                    static_cast<size_t>(width) * 4u);
        bitmap->Unlock();
    }
    std::free(pixels);
    return bitmap;
}

// ---- The application surface ----

AppSurfaceSettings& AppSurface() {
    static AppSurfaceSettings settings;
    return settings;
}

// Order matters: the requested size is taken first, then a missing surface is made at it, and only
// then is a pending resize applied to a surface that exists.
void GR_AppSurface_Update(int32_t backWidth, int32_t backHeight) {
    AppSurfaceSettings& app = AppSurface();
    if (!app.enabled) {
        SetAppSize(backWidth, backHeight);
        if (GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = -1;
        app.inUse = false;
        return;
    }
    // The requested size counts only when the surface was not in use before, that is when it is
    // being switched on; later changes come through the pending resize.
    if (!app.inUse && app.requestedWidth > 0 && app.requestedHeight > 0)
        SetAppSize(app.requestedWidth, app.requestedHeight);
    if (!GR_Surface_Exists(g_ApplicationSurface)) {
        app.creating = true;
        const int32_t id = GR_Surface_Create(app.width, app.height, -1, eSurfaceFormat_RGBA8Unorm);
        app.creating = false;
        g_ApplicationSurface = id;
        // The screen size follows only a surface that was really made; a failure leaves
        // g_ApplicationSurface at -1 and the next update tries again.
        if (id >= 0) GR_Screen_SetSize(app.width, app.height);
    }
    if (app.resizePending) {
        // Cleared before the attempt, so a resize that fails is not repeated on the next update.
        app.resizePending = false;
        // Set here as well because a resize done in place returns without touching the settings.
        if (GR_Surface_Resize(g_ApplicationSurface, app.pendingWidth, app.pendingHeight))
            SetAppSize(app.pendingWidth, app.pendingHeight);
    }
    app.inUse = true;
}

int32_t GR_Surface_Count() { return S().entries.Count(); }

bool GR_Surface_CheckBalanced() {
    // Only reports; targets left on the stack stay there.
    if (S().depth == 0) return true;
    Runtime_ReportError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return false;
}

bool GR_IsApplicationSurface(int32_t id) {
    // Without the sign test, -1 would count as the application surface while there is none.
    return id >= 0 && id == g_ApplicationSurface;
}

void GR_LetterboxRect(int32_t w, int32_t h, int32_t aw, int32_t ah, bool keepAspect, int32_t out[4]) {
    // The results are edges, left, top, right and bottom, not a size. An empty image or area keeps
    // the whole rectangle, which also keeps the divisions below off zero.
    out[0] = 0, out[1] = 0, out[2] = w, out[3] = h;
    if (!keepAspect || aw <= 0 || ah <= 0 || w <= 0 || h <= 0) return;
    const float r = static_cast<float>(aw) / static_cast<float>(ah);
    // Bars above and below: a 400 x 200 image in 1000 x 1000 has r = 2, hh = 500 and oy = 250,
    // giving 0, 250, 1000, 750.
    if (static_cast<float>(h) > static_cast<float>(w) / r) {
        const float hh = static_cast<float>(ah) / static_cast<float>(aw) * static_cast<float>(w);
        const int32_t oy = static_cast<int32_t>((static_cast<float>(h) - hh) * 0.5f);
        out[1] = oy;
        out[3] = static_cast<int32_t>(hh + static_cast<float>(oy));
    } else {
        // Bars at the sides: the same image in 1000 x 300 is 600 wide, so ox = 200, giving 200, 0,
        // 800, 300.
        const int32_t ox = static_cast<int32_t>((static_cast<float>(w) - r * static_cast<float>(h)) * 0.5f);
        out[0] = ox;
        out[2] = static_cast<int32_t>(r * static_cast<float>(h) + static_cast<float>(ox));
    }
}

void GR_AppSurface_GetPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2) {
    // Sizes that no source fills stay 0. An application surface size of 0 then makes
    // GR_LetterboxRect answer with the whole area.
    int32_t w = 0, h = 0, aw = 0, ah = 0;
    const bool runner = GR_WindowSizes().fromRunner;
    if (runner) {
        GR_BackBufferSize(&w, &h);
    } else if (const Graphics::Texture* screen = Graphics::ScreenTarget()) {
        w = screen->width, h = screen->height;
    }
    const AppSurfaceSettings& app = AppSurface();
    if (runner) {
        GR_AppSurface_GetSize(&aw, &ah);
    } else if (app.inUse) {
        aw = app.width, ah = app.height;
    }
    int32_t r[4];
    GR_LetterboxRect(w, h, aw, ah, app.keepAspect, r);
    *x1 = r[0], *y1 = r[1], *x2 = r[2], *y2 = r[3];
}

namespace {

// The matrix generation once the room draw has set the window's full view for the copy, and
// whether that mark is still unused this frame.
uint32_t s_windowViewGeneration = 0;
bool s_windowViewMarked = false;
bool s_lastCopyWasTexelCopy = false;

// Whether the copy quad, drawn at (x, y, w, h) with the states set for it, would put every texel
// of the surface unchanged on the pixel at the same place of the screen target. It does when:
// - the surface and the screen target have one size and format (neither multisampled into) and
//   the quad covers the screen exactly;
// - the screen alone is drawn into, through the window's full view as the room draw set it (no
//   matrix set since), with the whole screen as viewport and scissor and a depth well inside
//   the view's range;
// - sampling is nearest, every channel is written, the fill is solid, the corners are plain
//   white (no corner ids) and no program of the game's is set.
// Blending, the depth and stencil tests, alpha test, fog and culling are off for this draw.
bool QuadCopiesTexels(const SurfaceEntry* e, float x, float y, float w, float h, bool windowView) {
    Graphics::Texture* source = TextureOf(e);
    Graphics::Texture* screen = Graphics::ScreenTarget();
    if (!windowView || !source || !screen || source == screen || !source->gpu || !screen->gpu) return false;
    const Graphics::TextureGPU& s = *source->gpu;
    const Graphics::TextureGPU& d = *screen->gpu;
    const uint32_t generation = Graphics_DeviceGeneration();
    // Objects made under an earlier device generation do not belong to the current device and
    // cannot be copied.
    if (!s.texture || !d.texture || s.generation != generation || d.generation != generation) return false;
    if (d.multisampled || s.format != d.format || s.width != d.width || s.height != d.height) return false;
    if (e->width != s.width || e->height != s.height) return false;
    // Exact float comparison works here because whole numbers of texture size are held exactly; a
    // letterbox offset of even half a pixel rules the copy out.
    if (x != 0.0f || y != 0.0f || w != static_cast<float>(d.width) || h != static_cast<float>(d.height)) return false;

    if (Graphics::RenderTargetTop() != 0 || Graphics::RenderTargetColour(0, 0) != screen) return false;
    for (int32_t slot = 1; slot < 4; ++slot)
        if (Graphics::RenderTargetColour(0, slot)) return false;
    if (Graphics::MatrixGeneration() != s_windowViewGeneration) return false;
    int32_t vx, vy, vw, vh;
    GR_D3D_GetViewPort(&vx, &vy, &vw, &vh);
    if (vx != 0 || vy != 0 || vw != d.width || vh != d.height) return false;
    const float depth = GR_Draw_GetDepth();
    // Written as a negated range so that a depth that is not a number fails too.
    if (!(depth >= -15000.0f && depth <= 15000.0f)) return false;

    const RenderStateManager& states = g_RenderStateManager;
    if (states.GetSamplerState(0, SS_MAGFILTER) != 0 || states.GetSamplerState(0, SS_MINFILTER) != 0) return false;
    if (states.GetRenderState(RS_COLORWRITEENABLE) != 15 || states.GetRenderState(RS_FILLMODE) != 3) return false;
    return !Draw_Switches().cornerId && !Shader_Pending();
}

}  // namespace

void GR_AppSurface_MarkWindowView() {
    // Stores the generation as it is now, so this has to be called after the last matrix of the
    // window view is set; a later matrix makes the numbers differ.
    s_windowViewGeneration = Graphics::MatrixGeneration();
    s_windowViewMarked = true;
}

bool GR_AppSurface_LastCopyWasTexelCopy() {
    return s_lastCopyWasTexelCopy;
}

void GR_DrawAppSurfaceToWindow(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                               bool interpolate, bool plainStates) {
    // Taken before the early return below, so the mark is used up even when nothing is drawn.
    const bool windowView = std::exchange(s_windowViewMarked, false);
    s_lastCopyWasTexelCopy = false;
    // Queued quads must go out before the states change, or they would be drawn with the copy's
    // states.
    Graphics::FlushBatch();
    const SurfaceEntry* e = Find(id);
    if (!TextureOf(e) || e->width <= 0 || e->height <= 0) return;
    g_RenderStateManager.PushState();
    const bool oldInterpolation = GR_GetInterpolation();
    g_RenderStateManager.SetInterpolation(interpolate);
    if (plainStates) {
        g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
        g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
        g_RenderStateManager.SetRenderState(RS_LIGHTING, 0);
        g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
        g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
        g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 0);
        g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 0);
    }
    float fx = 0.0f, fy = 0.0f, fw = static_cast<float>(width), fh = static_cast<float>(height);
    // Worked in floats as a position and a size: 320 x 240 in 1920 x 1080 would need a height of
    // 1440, so fw becomes 1440 and fx 240. At equal aspect neither branch runs and the offsets
    // stay exactly 0, as the texel copy needs.
    if (keepAspect) {
        const float a = static_cast<float>(e->width) / static_cast<float>(e->height);
        if (fh > fw / a) {
            fy = (fh - fw / a) / 2.0f;
            fh = fw / a;
        } else if (fh < fw / a) {
            fx = (fw - fh * a) / 2.0f;
            fw = fh * a;
        }
    }
    const float qx = static_cast<float>(x) + fx, qy = static_cast<float>(y) + fy;
    // The check also makes sure that both textures have their device objects, which the copy uses
    // without testing again.
    if (plainStates && QuadCopiesTexels(e, qx, qy, fw, fh, windowView)) {
        // The same pixels as the quad, without a pass over the screen that samples the surface.
        Graphics::Texture* source = TextureOf(e);
        Graphics::Texture* screen = Graphics::ScreenTarget();
        Graphics::PrepareTexture(source, true, -1, nullptr, 0, 0);
        GpuDevice* device = Graphics_Device();
        device->CopyTexture(source->gpu->texture, screen->gpu->texture, screen->gpu->width, screen->gpu->height);
        GR_D3D_CheckResult(device->TakeError(), "GR_D3D_Context->CopyResource", __FILE__, __LINE__);
        Graphics::ApplyRenderTargets();
        s_lastCopyWasTexelCopy = true;
    } else {
        // White at full alpha leaves the surface's own colours as they are.
        GR_Surface_DrawStretched(id, qx, qy, fw, fh, 0xFFFFFF, 1.0f);
    }
    // The quad may still be queued, so it is sent before the saved states come back; otherwise it
    // would be drawn with those.
    Graphics::FlushBatch();
    g_RenderStateManager.SetInterpolation(oldInterpolation);
    g_RenderStateManager.PopState(false);
}
