// Views and transforms: the drawing (game) size, the viewport, 2D views without cameras, the
// clip rectangle culling reads and the frustum planes. Main thread only.
#pragma once

#include <cstdint>

struct ViewClipRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};
extern ViewClipRect g_ViewClipRect;

struct ViewRecord {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, angle = 0.0f;
    float znear = 1.0f, zfar = 32000.0f;
};
// The rectangle and angle last given to GR_SetView (or a camera view).
extern ViewRecord g_ViewRecord;

void GR_GetGameSize(int32_t* width, int32_t* height);
// Clamps to the window maximum; the current size changes nothing, else the viewport and the view
// are set over the new size.
void GR_SetGameSize(int32_t width, int32_t height);
// The largest drawing size the window allows (the window layer keeps it up to date).
void GR_SetWindowMaxSize(int32_t width, int32_t height);
// The drawing area's size as the window layer keeps it: set when the window is made, when it is
// resized and when the application surface is made (0 x 0 until then).
void GR_Screen_SetSize(int32_t width, int32_t height);
int32_t GR_Screen_GetWidth();
int32_t GR_Screen_GetHeight();
// A new room's drawing size: clamped to the window maximum, and given to GR_SetGameSize only
// when that differs from the kept screen size.
void GR_FitGameSize(int32_t width, int32_t height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_GetViewport(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// The clip rectangle of a view: its own rectangle grown by 0.999, or the bounding box of the
// rotated rectangle.
void GR_ComputeClipRect(float x, float y, float width, float height, float angle);
// A 2D view without a camera: records it, computes the clip rectangle and sets view and projection.
void GR_SetView(float x, float y, float width, float height, float angle);
// The GUI transform: gui width/height (-1: the application surface's), the application surface's
// size (0: none, the back buffer's then) and its window rectangle, the back-buffer size and
// the maximise settings (offsets 2147483648.0 when not given).
struct GUISettings {
    float width = -1.0f, height = -1.0f;
    bool maximise = false;
    float maxScaleX = 1.0f, maxScaleY = 1.0f;
    float maxOffsetX = 2147483648.0f, maxOffsetY = 2147483648.0f;
};
struct GUITransform {
    float view[16], inverse[16];
    float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
};
GUITransform GR_BuildGUIMatrices(const GUISettings& gui, int32_t appWidth, int32_t appHeight, const float appRect[4],
                                 int32_t backWidth, int32_t backHeight);
// The GUI view as the view matrix and the GUI area (in GUI units) as the clip rectangle.
void GR_SetGUIView(const GUITransform& t, int32_t backWidth, int32_t backHeight);
// The same after the viewport over the whole back buffer and the GUI projection (used when the
// surface stack empties during the GUI pass).
void GR_RestoreGUIProjection(const GUITransform& t, int32_t backWidth, int32_t backHeight);
// The GUI size and maximise settings the scripts set (g_GUIPass in render/surface.h tells
// whether the GUI pass is drawing now).
extern GUISettings g_GUISettings;
// One pixel of the screen target at (x, y): a 4-byte pixel as its unsigned 32-bit word (red in
// the low byte), otherwise the first byte. False and 0 when nothing could be read.
struct RValue;
bool GR_Screen_GetPixel(int32_t x, int32_t y, RValue* result);
// The six planes (a, b, c, d; normalised) of a view-projection matrix: left, right, top, bottom,
// near, far.
void Frustum_FromMatrix(const float m[16], float planes[6][4]);
