/*
 * Draws one frame of the current room to the screen. DrawRoom prepares the application surface,
 * runs the pre-draw pass, then renders the room once, or once per visible view, into that surface
 * or straight to the window. Back on the window it runs the post-draw pass, copies the surface and
 * finishes with the GUI and the cursor. Each route sets a viewport and a view or camera before
 * calling DrawTheRoom, which clears and draws the room itself. The port scale, the clip rectangle
 * and the current view index pass between the steps as globals, so their order matters.
 */
#include "host/room_draw.h"

#include <chrono>
#include <cmath>

#include "assets/sprite.h"
#include "devices/io_state.h"
#include "host/profiler.h"
#include "host/window_metrics.h"
#include "render/batcher.h"
#include "render/debug_overlay.h"
#include "render/draw_state.h"
#include "render/matrix.h"
#include "render/primitives.h"
#include "render/surface.h"
#include "render/targets.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "runtime/context_vars.h"
#include "world/camera.h"
#include "world/camera_views.h"
#include "world/commands.h"
#include "host/layer_draw.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"
#include "world/step.h"

namespace {

bool CamerasOn() {
    return World_GameFlags().newFormat;
}

// Keeps the low 24 bits only, so 0xFF336699 becomes 0x336699.
int32_t WindowColour() {
    return static_cast<int32_t>(GR_Window_GetColour() & 0xFFFFFFu);
}

// The destructor adds the elapsed microseconds to the overlay's total, so the enclosing braces
// decide what is measured.
struct ClearTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~ClearTimer() {
        g_DebugOverlayPanels.clearTimeTotal +=
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

// The camera argument matters only when the new-format flag is set; otherwise the plain view is
// used either way.
void FullView(int32_t width, int32_t height, bool camera) {
    GR_SetViewport(0, 0, width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (camera && CamerasOn())
        GR_SetViewCameraDefault(0, 0, w, h, 0);
    else
        GR_SetView(0, 0, w, h, 0);
}

// Every visible view in turn, each into its port or its own surface.
void DrawViews(CRoom* room) {
    const bool cameras = CamerasOn();
    if (room->clearViewBackground) GR_Draw_Clear(WindowColour());
    for (int32_t i = 0; i < ROOM_VIEW_SLOTS; ++i) {
        const RoomView* view = room->views[i];
        if (!view || !view->visible) continue;
        g_RunnerState.viewCurrent = i;
        // Saved for each view and put back at the end of the pass, so the next view's port starts
        // from the same scale.
        const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
        int32_t port[4];
        bool pushed = false;
        // A view with no surface, or whose surface is gone, draws through its port on the current
        // target. The casts drop fractions: a port width of 333 at scale 1.5 gives 499.
        if (view->surfaceId == -1 || !GR_Surface_Exists(view->surfaceId)) {
            port[0] = static_cast<int32_t>(static_cast<float>(view->portX) * scaleX);
            port[1] = static_cast<int32_t>(static_cast<float>(view->portY) * scaleY);
            port[2] = static_cast<int32_t>(static_cast<float>(view->portWidth) * scaleX);
            port[3] = static_cast<int32_t>(static_cast<float>(view->portHeight) * scaleY);
        } else {
            // Geometry still batched for the previous target has to go out before the target
            // changes, or it would land in this view's surface.
            Graphics::FlushBatch();
            if (cameras) g_CameraManager.SetActiveCamera(view->cameraId);
            // Remembers whether the target was really set, so that the reset after drawing undoes
            // only a successful set.
            pushed = GR_Surface_SetTarget(0, view->surfaceId);
            port[0] = port[1] = 0;
            port[2] = GR_Surface_GetWidth(view->surfaceId);
            port[3] = GR_Surface_GetHeight(view->surfaceId);
        }
        GR_SetViewport(port[0], port[1], port[2], port[3]);
        CCamera* camera = cameras ? g_CameraManager.SetActiveCamera(view->cameraId) : nullptr;
        if (camera) {
            camera->RunBeginScript();
            camera->Apply();
        } else {
            GR_SetView(view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle);
        }
        DrawTheRoom(g_ViewClipRect);
        if (cameras) {
            // Looked up again by id because draw events ran in between, and the pointer taken
            // before them may no longer hold.
            if (CCamera* again = g_CameraManager.SetActiveCamera(view->cameraId)) again->RunEndScript();
            g_CameraManager.SetActiveCamera(-1);
        }
        if (pushed) GR_Surface_ResetTarget();
        g_PortScaleX = scaleX;
        g_PortScaleY = scaleY;
    }
    Graphics::FlushBatch();
}

// The flag and sizes are set before GR_RestoreGUIPass and the three GUI events run, and the flag
// drops once they are done.
void DrawGUI(int32_t width, int32_t height, bool appInUse) {
    g_GUIPass = true;
    g_GUIPassSizes = {width, height, appInUse};
    GR_RestoreGUIPass();
    for (int32_t subtype : {DRAW_GUI_BEGIN, DRAW_GUI, DRAW_GUI_END}) {
        DrawEventPass(g_ViewClipRect, 8, subtype);
        UpdateActiveLists();
    }
    g_GUIPass = false;
}

void DrawCursor(int32_t width, int32_t height) {
    CSprite* sprite = Sprite_Get(g_RunnerState.cursorSprite);
    if (!sprite) return;
    float view[16];
    Matrix_Identity(view);
    // Shifts the origin to the window's centre: in a 1280 by 720 window, mouse position (640, 360)
    // lands on (0, 0).
    view[12] = -static_cast<float>(width) / 2.0f;
    view[13] = -static_cast<float>(height) / 2.0f;
    view[14] = 16000.0f;
    Graphics::SetMatrix(MATRIX_VIEW, view);
    const bool saved = g_NoCulling;
    g_NoCulling = true;
    sprite->Draw(static_cast<double>(g_RunnerState.frameCounter), static_cast<float>(g_IOState.mouseWindowX),
                 static_cast<float>(g_IOState.mouseWindowY), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    g_NoCulling = saved;
}

}  // namespace

void DrawTheRoom(const ViewClipRect& clip) {
    ProfileSectionScope marker(PROFILE_DRAW_THE_ROOM);
    g_ViewClipRect = clip;
    const CRoom* room = g_CurrentRoom;
    if (!room) return;
    // The mask gathers what to clear: 2 for the display buffer, 1 for the background colour, 3 for
    // both. At 0 the clear is skipped and the target keeps its contents.
    uint32_t mask = room->clearDisplayBuffer ? 2u : 0u;
    uint32_t colour = 0;
    if (room->showBackgroundColour) {
        colour = room->backgroundColour | 0xFF000000u;
        mask |= 1u;
    }
    if (mask) {
        ClearTimer timer;
        // The colour word's bytes run red to alpha; room colours are 0xBBGGRR already.
        Graphics::Clear(colour, 1.0f, 0, mask);
    }
    DrawEventPass(clip, 8, DRAW_BEGIN);
    UpdateActiveLists();
    DrawLayers(clip);
    UpdateActiveLists();
    DrawEventPass(clip, 8, DRAW_END);
    UpdateActiveLists();
}

void DrawRoom() {
    Graphics::Texture* screen = Graphics::ScreenTarget();
    CRoom* room = g_CurrentRoom;
    if (!screen || !room) return;
    const int32_t width = screen->width, height = screen->height;
    const bool cameras = CamerasOn();

    AppSurfaceSettings& app = AppSurface();
    // Until the game sizes it, the application surface takes the window's size.
    if (app.width <= 0 || app.height <= 0) {
        app.width = app.requestedWidth = width;
        app.height = app.requestedHeight = height;
    }
    // A display reset takes the surfaces' pixels: the application surface is made again.
    if (GR_Surface_Exists(g_ApplicationSurface) &&
        !GR_Texture_GetTexture(GR_Surface_GetTexture(g_ApplicationSurface))) {
        GR_Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = -1;
    }
    GR_AppSurface_Update(width, height);
    // Worked out after the update above, which may change the surface, then held for the frame so
    // that setting and resetting the target stay paired.
    const bool appInUse = app.inUse && GR_Surface_Exists(g_ApplicationSurface);

    FullView(width, height, true);
    g_PortScaleX = g_PortScaleY = 1.0f;

    bool clearLater = false;
    const bool cleared = DrawEventPass_PreDraw(g_ViewClipRect, 8, DRAW_PRE, room->clearDisplayBuffer);
    // When the pre-draw pass did not clear, the window is cleared here. Drawing directly, this
    // must come before the room or it would erase it; with the application surface it waits until
    // the window is the target again.
    if (room->clearDisplayBuffer && !cleared) {
        if (appInUse)
            clearLater = true;
        else
            GR_Draw_Clear(WindowColour());
    }

    if (appInUse) GR_Surface_SetTarget(0, g_ApplicationSurface);
    GR_UpdateViews(app.width, app.height);
    // The mouse maps through the views drawn this frame.
    GR_ViewPorts_FromRoom();
    if (room->viewsEnabled) {
        DrawViews(room);
    } else {
        g_RunnerState.viewCurrent = 0;
        Graphics::FlushBatch();
        // The viewport has the surface's size but the view has the room's, so a room 1000 wide on
        // a surface 500 wide is drawn at half size.
        GR_SetViewport(0, 0, app.width, app.height);
        const float w = static_cast<float>(room->width), h = static_cast<float>(room->height);
        if (cameras)
            GR_SetViewCameraDefault(0, 0, w, h, 0);
        else
            GR_SetView(0, 0, w, h, 0);
        DrawTheRoom(g_ViewClipRect);
    }
    if (appInUse) {
        ClearTimer timer;
        GR_Surface_ResetTarget();
    }

    FullView(width, height, false);
    GR_AppSurface_MarkWindowView();
    // The post-draw pass runs at a port scale of 1, and the scale left by the room drawing is put
    // back afterwards.
    const float scaleX = g_PortScaleX, scaleY = g_PortScaleY;
    g_PortScaleX = g_PortScaleY = 1.0f;
    if (clearLater) GR_Draw_Clear(WindowColour());

    DrawEventPass(g_ViewClipRect, 8, DRAW_POST);
    UpdateActiveLists();
    g_PortScaleX = scaleX;
    g_PortScaleY = scaleY;
    // If the surface targets are out of balance after the events, the frame ends here, without the
    // surface copy, GUI or cursor.
    if (!GR_Surface_CheckBalanced()) {
        g_RunnerState.viewCurrent = 0;
        return;
    }
    if (cameras) SetDrawDepth(0.0f);
    // Copied before the GUI and cursor so that they end up on top of the room.
    if (app.drawEnabled && appInUse)
        GR_DrawAppSurfaceToWindow(g_ApplicationSurface, 0, 0, width, height, app.keepAspect, app.interpolate, true);
    DrawGUI(width, height, appInUse);
    DrawCursor(width, height);
    g_RunnerState.viewCurrent = 0;
}
