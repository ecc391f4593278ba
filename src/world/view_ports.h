// The view ports drawn this frame and the mapping of points between the window, the
// application surface, the ports and the room, through the room's views and cameras. The sizes
// of the window are the renderer's (render/window_sizes.h). Main thread only.
#pragma once

#include <cstdint>

// The view-port table: the views drawn this frame.
constexpr int32_t VIEW_PORT_RECORDS = 32;
struct ViewPortRecord {
    bool registered = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int32_t surfaceId = -1;
    int32_t cameraId = -1;
};
void GR_ViewPort_Register(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                          float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                          int32_t cameraId);
void GR_ViewPort_Unregister(int32_t index);
int32_t GR_ViewPort_Count();
const ViewPortRecord* GR_ViewPort_Get(int32_t index);  // null above 31
// Registers every visible view of the current room (0-7) and unregisters the rest.
void GR_ViewPorts_FromRoom();
// Clears the table (no port registered).
void GR_ViewPorts_Reset();

// Mapping. The functions that return bool leave their outputs unchanged when false.
bool GR_View_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void GR_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// The room position without views: scaled by room size over client size.
bool GR_WindowToRoomNoViews(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
int32_t GR_View_FindAtWindowPoint(int32_t x, int32_t y);
bool GR_View_RoomToPort(int32_t view, float x, float y, int32_t* portX, int32_t* portY);
// draw_getpixel_ext's room point in the window: through the view being drawn onto its port, as
// the ports are scaled onto the application surface. False while a script draws into a surface
// of its own (that surface's transform maps the point then) or when the view cannot map it.
bool GR_View_RoomToWindow(float x, float y, int32_t* windowX, int32_t* windowY);
