// Views through cameras: the cached camera set-ups of whole-target views, the per-frame view
// update (camera updates, or following without cameras), the port scale and fitting the
// drawing size to a room. Main thread only.
#pragma once

#include <cstdint>

class CCamera;

void GR_SetViewCamera(float x, float y, float w, float h, float angle, CCamera* camera);
// GR_SetViewCamera on the default camera, which then becomes the active one.
void GR_SetViewCameraDefault(float x, float y, float w, float h, float angle);
void GR_CreateDefaultViewCamera();
// Cache statistics for tests: how many set-ups were built rather than found.
int32_t GR_ViewCameraCacheMisses();
void GR_ViewCameraCacheClear();

// The per-frame view update; appWidth x appHeight is the application surface's size.
void GR_UpdateViews(int32_t appWidth, int32_t appHeight);
// Room ports to application surface (1 when views are off or the port box is empty).
extern float g_PortScaleX, g_PortScaleY;
// At room start: the drawing size becomes the ports' extent (or the room's size).
void GR_Screen_FitToRoom();
