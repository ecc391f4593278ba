// The renderer's view of the main window: the back ends of the window built-ins (size, position,
// full screen, border, caption, colour, cursor, limits), the displays the window can lie on, the
// table of view ports drawn this frame and the mapping of points between the window, the
// application surface, view ports and the room. Without a window (-headless) the client-size
// queries log "GetClientRect failed (%d)\n" and answer 0, and the setters only store.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WindowState {
    bool fullscreen = false;
    bool bordered = true;
    std::string caption;
    int32_t cursor = 0;              // the constant last set, whatever it was
    uint32_t colour = 0xFF000000u;   // kept with alpha 255: the letterbox colour
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int32_t requestedWidth = -1, requestedHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;  // the back buffer when full screen was entered
    bool moved = false;                         // set whenever the window is moved or resized here
    int32_t windowMode = 3;                     // captions change only in modes 2 and 3
};
extern WindowState g_WindowState;

// Back to the start-up state: no view port registered, the window record cleared.
void GR_Window_ResetState();
// Reads the header's window mode, keep-aspect and show-cursor settings.
void GR_Window_InitFromHeader();

bool GR_Window_GetFullscreen();
void GR_Window_SetFullscreen(bool on);
int32_t GR_Window_GetClientWidth();
int32_t GR_Window_GetClientHeight();
int32_t GR_Window_GetX();
int32_t GR_Window_GetY();
void GR_Window_SetPosition(int32_t x, int32_t y);
void GR_Window_SetSize(int32_t width, int32_t height);
// Resizes the window's client area to the requested size unless it has it (or is full screen).
void GR_Window_ApplyRequestedSize(int32_t width, int32_t height);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_Window_Center();
bool GR_Window_GetShowBorder();
void GR_Window_SetShowBorder(bool show);
const char* GR_Window_GetCaption();
void GR_Window_SetCaption(const char* text);
uint32_t GR_Window_GetColour();
void GR_Window_SetColour(uint32_t colour);
void GR_Window_SetMinWidth(int32_t v);
void GR_Window_SetMaxWidth(int32_t v);
void GR_Window_SetMinHeight(int32_t v);
void GR_Window_SetMaxHeight(int32_t v);
int32_t GR_Window_GetCursor();
void GR_Window_SetCursor(int32_t kind);
void GR_Window_SetMousePosition(int32_t x, int32_t y);
int32_t GR_Window_GetMouseX();
int32_t GR_Window_GetMouseY();
// Eight values per display: the part of (x1, y1, x2, y2) on it (zeros when they do not meet),
// then the display's own rectangle. Returns the number of displays.
int32_t GR_Display_GetRects(double x1, double y1, double x2, double y2, std::vector<double>* out);

// The display (index into the eight-value records of GR_Display_GetRects) that shares the most
// area with the rectangle (the first on ties); with allowNearest and none sharing any, the one
// nearest to it; else -1.
int32_t GR_Display_FindForRect(int32_t x, int32_t y, int32_t width, int32_t height, const std::vector<double>& records,
                               bool allowNearest);
// Brings a window that lies off every display back onto the nearest one (after a display reset).
void GR_Window_KeepOnDisplay();

// The sizes the mapping reads. The client size as tracked is 640 x 480 until a window exists.
void GR_Window_TrackedClientSize(int32_t* width, int32_t* height);
// The back buffer: the window's drawable size, else the header's window size, else 640 x 480.
void GR_BackBufferSize(int32_t* width, int32_t* height);
// The application surface's size while it is in use, else the screen target's (the image that
// is blitted to the window), else the back buffer's.
void GR_AppSurface_GetSize(int32_t* width, int32_t* height);
// Letterbox offsets of the application surface in the back buffer (0 without keep-aspect).
void GR_LetterboxOffsets(int32_t* ox, int32_t* oy);
// GR_AppSurface_GetPosition (render/surface.h) reads the two sizes above once the window layer
// is installed.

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

// Mapping. The functions that return bool leave their outputs unchanged when false.
bool GR_View_WindowToRoom(int32_t view, int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
void GR_WindowToRoom(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
// The room position without views: scaled by room size over client size.
bool GR_WindowToRoomNoViews(int32_t x, int32_t y, int32_t* roomX, int32_t* roomY);
int32_t GR_View_FindAtWindowPoint(int32_t x, int32_t y);
int32_t GR_Mouse_GetRoomX(int32_t device);
int32_t GR_Mouse_GetRoomY(int32_t device);
int32_t GR_View_GetMouseX(int32_t view);
int32_t GR_View_GetMouseY(int32_t view);
bool GR_View_RoomToPort(int32_t view, float x, float y, int32_t* portX, int32_t* portY);

// The application surface's size from the surface settings, else the screen target, else the
// back buffer.
void GR_AppSurface_SizeFromSurfaces(int32_t* width, int32_t* height);
int32_t GR_Window_ResetCountdown();
