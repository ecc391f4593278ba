// Surfaces: off-screen render targets that scripts address by small integer ids. The id table,
// creation, resizing and freeing, the format names, the surface stack that redirects drawing
// (surface_set_target / surface_reset_target), drawing a surface, and copying a rectangle of
// one into a bitmap. The room draw uses the same machinery for the application surface and for
// views that draw into surfaces. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/buffer_surface.h"

class TBitmap;

struct SurfaceEntry {
    int32_t id = -1;
    int32_t textureId = -1;  // texture page id, -1 while there is none
    int32_t width = 0, height = 0;
};

// Surface formats: SurfaceFormat (render/buffer_surface.h), the codes of the surface_* constants.
const char* GR_Surface_FormatName(int32_t format);  // "surface_unknown" for any other code
bool GR_Surface_IsValidFormat(int32_t format);
bool GR_Surface_FormatIsSupported(int32_t format);  // whether the device renders to it

// The id, or -1 (sizes not above 0, a byte count past 32 bits or beyond the device's largest
// texture, no texture; an id >= 0 that names no surface). A negative id takes a new id that
// names no live surface.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
// The application surface is freed only when forced.
void GR_Surface_Free(int32_t id, bool forced);
void GR_Surface_FreeAll();
// Refused ("Surface in use via surface_set_target(). ..." and false) while targeted; the new
// texture is rgba8unorm whatever the old format was.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);

bool GR_Surface_Exists(int32_t id);
// Every live surface, in id order (the application surface included).
std::vector<SurfaceEntry> GR_Surface_List();
const SurfaceEntry* GR_Surface_GetEntry(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);    // -1 without a surface
int32_t GR_Surface_GetHeight(int32_t id);   // -1 without a surface
int32_t GR_Surface_GetTexture(int32_t id);  // -1 without a surface
int32_t GR_Surface_GetFormat(int32_t id);   // 0 without a surface
int32_t GR_Surface_GetTarget();             // slot 0
int32_t GR_Surface_GetTargetExt(int32_t slot);  // -1 outside 0-3
// Bound to a slot or saved in any stack entry.
bool GR_Surface_IsTargeted(int32_t id);

// The surface stack: slot 0 pushes (at most 17 entries), slots 1-3 only bind; the reset pops
// one entry and gives all four slots back.
constexpr int32_t SURFACE_STACK_MAX = 17;
bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_ResetTarget();
int32_t GR_Surface_StackDepth();
// A destroyed camera: stack entries that saved it restore the plain view instead.
void GR_Surface_ForgetCamera(int32_t cameraId);

// What the stack saves of the view, and how cameras take part. Without hooks (and for entries
// without a camera) the plain view of GR_SetView is saved and restored.
struct SurfaceViewSave {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
    float view[16] = {}, projection[16] = {};
    int32_t cameraId = -1;  // -1 no camera, -2 destroyed since
};
struct SurfaceViewHooks {
    // Fills the active camera's view when cameras are in use; false when they are not.
    bool (*capture)(SurfaceViewSave* out) = nullptr;
    // Restores a saved camera view; false to fall back to the plain view.
    bool (*restore)(const SurfaceViewSave& saved) = nullptr;
    // The view over a surface just set as target; false to use GR_SetView.
    bool (*targetView)(float x, float y, float width, float height) = nullptr;
    // The debugger's notes on surface creation, resizing and freeing (null: none wanted).
    void (*debugNote)(const char* text) = nullptr;
    // The current room's size for the tiled surface built-ins; false (or no hook) when no room is
    // current, and the tiled forms then draw nothing.
    bool (*roomSize)(float* width, float* height) = nullptr;
    // draw_getpixel_ext's mapping of a room point to a pixel of the drawing through the view being
    // drawn (view_current); false when no view maps it, and the current view, projection and
    // viewport map it instead (as they do without the hook).
    bool (*roomToWindow)(float x, float y, int32_t* windowX, int32_t* windowY) = nullptr;
};
const SurfaceViewHooks& GR_Surface_ViewHooks();
void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks);

// Set while the GUI events run (the room draw pass sets it).
extern bool g_GUIPass;
// While set, sprite drawing skips its view test; the surface stack saves and restores it.
extern bool g_NoCulling;

// Drawing; an id without a surface draws nothing (the part form reports "Trying to use
// non-existing surface." and answers false). Angles in degrees, colours BGR values.
bool GR_Surface_Draw(int32_t id, float x, float y);
bool GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, int32_t colour,
                        float alpha);
bool GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, int32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, int32_t colour, float alpha);
bool GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                            float alpha);
bool GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileX, bool tileY,
                          float regionLeft, float regionTop, float regionWidth, float regionHeight, int32_t colour,
                          float alpha);

// A new 32-bit bitmap (format 7) of the rectangle; pixels outside the surface are 0. Null
// without a device, a surface or its texture, or for a format other than rgba8unorm.
TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// The application surface's settings, kept with the room draw pass. Its id is
// g_ApplicationSurface (negative: none).
struct AppSurfaceSettings {
    bool enabled = true;      // application_surface_enable
    bool drawEnabled = true;  // application_surface_draw_enable
    bool inUse = true;        // in use this frame
    int32_t width = 0, height = 0;
    int32_t requestedWidth = 0, requestedHeight = 0;
    bool resizePending = false;
    int32_t pendingWidth = 0, pendingHeight = 0;
    bool creating = false;
    bool keepAspect = true;    // the options' aspect switch
    bool interpolate = false;  // the options' interpolation switch
};
AppSurfaceSettings& AppSurface();
// Keeps the application surface in step with its settings at the start of a room draw: made
// when it does not exist, resized when asked, freed (and the size the back buffer's) when
// switched off. In use this frame = enabled.
void GR_AppSurface_Update(int32_t backWidth, int32_t backHeight);
// The surface stack must be empty after the Post-Draw pass: false, with the runtime error, when
// a target was left set.
bool GR_Surface_CheckBalanced();
// The live surfaces (the application surface among them).
int32_t GR_Surface_Count();
bool GR_IsApplicationSurface(int32_t id);
// Where the application surface lies in the back buffer (letterboxed with keep-aspect). The back
// buffer's and the application surface's sizes are the main window's (render/window_sizes.h)
// once the runner has started (else the screen target's and the application surface's own).
void GR_AppSurface_GetPosition(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// The rectangle an image of appW x appH takes in a backW x backH area: centred at its own aspect
// with keepAspect, else the whole area.
void GR_LetterboxRect(int32_t backW, int32_t backH, int32_t appW, int32_t appH, bool keepAspect, int32_t out[4]);
// The room draw calls this once it has set the window's full view for the Post-Draw pass. The
// copy below may then, while no matrix has been set since, copy the application surface texel
// for texel instead of drawing it; the mark serves one copy.
void GR_AppSurface_MarkWindowView();
// Whether the last copy below was such a texel copy (for diagnostics and tests).
bool GR_AppSurface_LastCopyWasTexelCopy();
// Copies a surface onto the window area (x, y, width, height), letterboxed with keepAspect. With
// plainStates culling, depth, blending, alpha test, stencil and fog are off for the copy. When a
// quad would put every texel unchanged on its pixel (one size, the window's view, plain states),
// the texels are copied as they are.
void GR_DrawAppSurfaceToWindow(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                               bool interpolate, bool plainStates);
