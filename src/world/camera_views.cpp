/*
 * Points a camera at a view rectangle and, once per frame, moves the room's visible views and
 * works out the port scale. GR_SetViewCamera is the shared path: a 2D camera takes its matrices
 * from a sixteen-entry cache when the same rectangle and angle are still stored there, and
 * otherwise builds them and stores a copy, while any other camera is rebuilt on each call.
 * GR_UpdateViews moves the views first, through their cameras in the new format or
 * FollowWithoutCamera in the old one, and measures the visible ports afterwards.
 */
#include "world/camera_views.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "render/debug_overlay.h"
#include "render/views.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/runner_state.h"

float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;

namespace {

// A negative stamp marks the entry as unused, even when it still owns a camera from before a cache
// clear; that camera is then reused instead of allocated again.
struct CacheEntry {
    std::unique_ptr<CCamera> camera;
    int64_t stamp = -1;
};
CacheEntry s_cache[16];
int32_t s_misses = 0;

// Entries are stamped with the renderer's frame counter (the overlay's end-of-frame pass).
int64_t Stamp() { return static_cast<int64_t>(g_DebugOverlay.drawnFrames); }

// The tolerance is absolute, so beyond a few hundred units, where floats lie further apart than
// this, it amounts to equality. A NaN is near nothing, so a rectangle holding one is built anew
// each time.
bool Near(float a, float b) { return std::fabs(a - b) < 0.00001f; }

// The camera-less follow of a view (same rules as a camera's).
void FollowWithoutCamera(RoomView& view, const CRoom& room) {
    if (view.follow < 0) return;
    CInstance* follow = nullptr;
    // Below 100000 the value is an object index and the first living instance of that object is
    // followed; from there on it is an instance id.
    if (view.follow < 100000) {
        if (CObject* o = Object_Find(view.follow))
            for (auto* n = o->allInstances.First(); n && !follow; n = n->next)
                if (!(n->item->instanceFlags & IFLAG_NOT_ALIVE)) follow = n->item;
    } else if (CInstance* i = CInstance_FindById(view.follow)) {
        if (!(i->instanceFlags & IFLAG_NOT_ALIVE)) follow = i;
    }
    if (!follow) return;
    if (follow->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(follow, true);
    auto axis = [](float i, float w, float b, float x0, float speed, float roomSize) {
        float x = x0;
        // A border of at least half the view centres the target. Otherwise the view moves just
        // enough to keep the target b away from its edges: with w 640, b 100, x0 0 and the target
        // at 600, x becomes 600 + 100 - 640 = 60, and a speed of 8 then cuts that to 8.
        if (2.0f * b >= w)
            x = i - w / 2;
        else if (x0 > i - b)
            x = i - b;
        else if (i + b > x0 + w)
            x = i + b - w;
        x = std::max(0.0f, x);
        // This comes after the clamp to 0, so a view wider than the room ends at a negative x: 500
        // - 640 = -140.
        if (x + w > roomSize) x = roomSize - w;
        if (speed >= 0.0f) x = std::clamp(x, x0 - speed, x0 + speed);
        return x;
    };
    view.viewX = axis(std::floor(follow->x), view.viewWidth, float(view.borderX), view.viewX, float(view.speedX),
                      float(room.width));
    view.viewY = axis(std::floor(follow->y), view.viewHeight, float(view.borderY), view.viewY, float(view.speedY),
                      float(room.height));
}

}  // namespace

void GR_SetViewCamera(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (!camera) return;
    // Only orthographic set-ups are cached, so this branch builds its matrices without looking
    // there.
    if (!camera->Is2D()) {
        camera->SetViewX(x);
        camera->SetViewY(y);
        camera->SetViewWidth(w);
        camera->SetViewHeight(h);
        camera->SetViewAngle(angle);
        camera->BuildPerspectiveMatrices(x + w / 2, y + h / 2);
        camera->Apply();
        g_ViewRecord = {x, y, w, h, angle, 1.0f, 32000.0f};
        GR_ComputeClipRect(x, y, w, h, angle);
        return;
    }
    for (CacheEntry& e : s_cache) {
        if (e.stamp < 0 || !e.camera) continue;
        const CCamera& c = *e.camera;
        if (Near(c.GetViewHeight(), h) && Near(c.GetViewWidth(), w) && Near(c.GetViewX(), x) && Near(c.GetViewY(), y) &&
            Near(c.GetViewAngle(), angle)) {
            // Renewing the stamp keeps an entry in use from being the next one replaced.
            e.stamp = Stamp();
            camera->CopyViewAndMatrices(c);
            camera->Apply();
            GR_ComputeClipRect(x, y, w, h, angle);
            return;
        }
    }
    ++s_misses;
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    camera->BuildOrthoMatrices(x + w / 2, y + h / 2);
    camera->Apply();
    GR_ComputeClipRect(x, y, w, h, angle);
    CacheEntry* slot = nullptr;
    for (CacheEntry& e : s_cache)
        if (e.stamp < 0) {
            slot = &e;
            break;
        }
    // With no unused entry left, the one with the oldest stamp is overwritten; on a tie the lowest
    // index goes.
    if (!slot) {
        slot = &s_cache[0];
        for (CacheEntry& e : s_cache)
            if (e.stamp < slot->stamp) slot = &e;
    }
    if (!slot->camera) slot->camera = std::make_unique<CCamera>();
    slot->camera->CopyViewAndMatrices(*camera);
    slot->stamp = Stamp();
}

void GR_SetViewCameraDefault(float x, float y, float w, float h, float angle) {
    GR_SetViewCamera(x, y, w, h, angle, g_CameraManager.GetCamera(g_DefaultCameraId));
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}

void GR_CreateDefaultViewCamera() { Camera_CreateDefault(); }

int32_t GR_ViewCameraCacheMisses() { return s_misses; }

void GR_ViewCameraCacheClear() {
    for (CacheEntry& e : s_cache) e.stamp = -1;
    s_misses = 0;
}

void GR_UpdateViews(int32_t appWidth, int32_t appHeight) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    if (!room->viewsEnabled) {
        g_PortScaleX = g_PortScaleY = 1.0f;
        return;
    }
    for (int32_t v = 0; v < ROOM_VIEW_SLOTS; ++v) {
        RoomView& view = *room->views[v];
        if (!view.visible) continue;
        if (World_GameFlags().newFormat) {
            if (CCamera* c = g_CameraManager.GetCamera(view.cameraId)) {
                // Code run by the camera's update can read which view it belongs to; the index
                // goes back to 0 afterwards.
                g_RunnerState.viewCurrent = v;
                c->Update();
                g_RunnerState.viewCurrent = 0;
            }
        } else {
            FollowWithoutCamera(view, *room);
        }
    }
    // The limits start inside out, so with no visible view right stays below left and the scale
    // falls back to 1.
    float left = 999999.0f, top = 999999.0f, right = -999999.0f, bottom = -999999.0f;
    for (const RoomView* view : room->views) {
        if (!view->visible) continue;
        left = std::min(left, float(view->portX));
        top = std::min(top, float(view->portY));
        right = std::max(right, float(view->portX + view->portWidth));
        bottom = std::max(bottom, float(view->portY + view->portHeight));
    }
    // An empty port box keeps the scale at 1.
    const float sx = float(appWidth) / (right - left), sy = float(appHeight) / (bottom - top);
    g_PortScaleX = right > left && std::isfinite(sx) && sx != 0.0f ? sx : 1.0f;
    g_PortScaleY = bottom > top && std::isfinite(sy) && sy != 0.0f ? sy : 1.0f;
}

void GR_Screen_FitToRoom() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    int32_t width = room->width, height = room->height;
    if (room->viewsEnabled) {
        width = height = 8;
        for (const RoomView* view : room->views) {
            if (!view->visible) continue;
            // Ports from saved games may hold any values: the sums are taken wide and kept in range.
            const int64_t right = static_cast<int64_t>(view->portX) + view->portWidth;
            const int64_t bottom = static_cast<int64_t>(view->portY) + view->portHeight;
            // The lower bound is the extent so far, which makes the clamp a running maximum: ports
            // ending at 640 and 1280 give 1280, and a port ending left of 8 leaves the starting 8.
            width = static_cast<int32_t>(std::clamp<int64_t>(right, width, INT32_MAX));
            height = static_cast<int32_t>(std::clamp<int64_t>(bottom, height, INT32_MAX));
        }
    }
    GR_FitGameSize(width, height);
}
