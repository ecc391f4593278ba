/*
 * Keeps the game's cameras in a slot table, works out their view and projection matrices and hands
 * them to the renderer. A camera's Update runs its update script or, without one, follows its
 * target; Apply then publishes the visible area in g_CurrentViewArea and sends the matrices on. A
 * zero in m_proj[11] marks an orthographic camera and selects how matrices are rebuilt and
 * applied. The manager owns the cameras through m_table, while m_active and m_fixed only point at
 * them and must be cleared when a camera is deleted. Saved state is read into a separate table
 * that replaces the current one only after the whole record has proved usable.
 */
#include "world/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/buffer.h"
#include "render/matrix.h"
#include "render/surface.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"

CCameraManager g_CameraManager;
// Stays -1, meaning no camera, until Camera_CreateDefault runs.
int32_t g_DefaultCameraId = -1;
// Overwritten by each Apply, so it describes the camera applied last.
ViewArea g_CurrentViewArea;
bool g_ViewsDirty = false;

namespace {

// Pi / 180 itself is positive; the minus sign is applied where it is used, in front of m_angle.
constexpr float kDegToRadNeg = 0.017453292f;

// Method values are pinned while a camera stores them, so the collector keeps them alive.
void Pin(const RValue& v, bool on) {
    // A value that holds no object needs no pin. Each pin has to be matched by an unpin, or the
    // object would stay a collector root after the camera has dropped it.
    VXObjectBase* o = v.AsObject();
    if (!o) return;
    if (on)
        GCRoots_Add(o);
    else
        GCRoots_Remove(o);
}

// A method cannot be written as a number, so it is saved as -1, which RunScript treats as no
// script once loaded.
int32_t ScriptIndexForSave(const RValue& v) {
    if (v.Kind() == KIND_OBJECT) return -1;
    const uint32_t k = v.Kind();
    if (k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL) return RValue_ToInt32(&v);
    return -1;
}

// A zero, infinite or NaN length cannot be used to normalise a direction.
bool FiniteDivisor(float v) { return v != 0.0f && std::isfinite(v); }

}  // namespace

// Accepts any number without checking that such a script exists, and an object only when it is a
// method. Everything else, such as a string, is reported and gives false.
bool ValidateScriptRef(const RValue& value, const char* name) {
    const uint32_t k = value.Kind();
    if (k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL) return true;
    if (k == KIND_OBJECT && value.AsObject() && Object_IsMethod(value.AsObject())) return true;
    Runtime_ReportError("%s :: invalid script reference", name);
    return false;
}

// ---- CCamera --------------------------------------------------------------------------------------

CCamera::CCamera() {
    // Identity in all six keeps the product and the inverses consistent from the start, and its
    // zero in m_proj[11] makes a new camera orthographic.
    for (float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj}) Matrix_Identity(m);
}

CCamera::~CCamera() {
    for (RValue* v : {&m_beginScript, &m_endScript, &m_updateScript}) {
        // Unpinned before the slot is cleared, because afterwards the slot no longer leads to the
        // object.
        Pin(*v, false);
        *v = RValue();
    }
}

// Holds when no output axis of the projection mixes in another one, depth does not reach w, and
// the view does not turn x or y into depth. Elements 0, 1, 4 and 5 of the view are not tested, so
// a camera rotated within the plane still counts as 2D.
void CCamera::UpdateIs2D() {
    m_is2D = m_proj[11] == 0.0f && m_proj[4] == 0.0f && m_proj[8] == 0.0f && m_proj[1] == 0.0f &&
             m_proj[9] == 0.0f && m_proj[2] == 0.0f && m_proj[6] == 0.0f && m_view[2] == 0.0f && m_view[6] == 0.0f;
}

void CCamera::SetViewMat(const float m[16]) {
    // The source may be this camera's own m_view, so the copy has to allow overlap.
    std::memmove(m_view, m, sizeof m_view);
    std::memcpy(m_invView, m_view, sizeof m_view);
    // The inverse is computed in place, hence the copy first. After each setter m_viewProj is view
    // times projection, and every inverse belongs to its matrix.
    Matrix_Inverse(m_invView);
    Matrix_Multiply(m_viewProj, m_view, m_proj);
    std::memcpy(m_invViewProj, m_viewProj, sizeof m_viewProj);
    Matrix_Inverse(m_invViewProj);
    UpdateIs2D();
}

// Mirror of SetViewMat. When both matrices change, the product matches the new pair only after the
// second setter has run.
void CCamera::SetProjMat(const float m[16]) {
    std::memmove(m_proj, m, sizeof m_proj);
    std::memcpy(m_invProj, m_proj, sizeof m_proj);
    Matrix_Inverse(m_invProj);
    Matrix_Multiply(m_viewProj, m_view, m_proj);
    std::memcpy(m_invViewProj, m_viewProj, sizeof m_viewProj);
    Matrix_Inverse(m_invViewProj);
    UpdateIs2D();
}

void CCamera::BuildOrthoMatrices(float cx, float cy) {
    const float a = -m_angle * kDegToRadNeg;
    // The eye sits 16000 in front of the plane z = 0 and the depth range is 32000, so z from
    // -16000 to 16000 is covered. Angle 0 gives the up vector (0, 1, 0).
    const float eye[3] = {cx, cy, -16000.0f}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    float view[16], proj[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildOrtho(proj, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    // The matrices now agree with the view fields, so Update and Apply need not build them again.
    m_viewDirty = false;
}

void CCamera::BuildPerspectiveMatrices(float cx, float cy) {
    const float a = -m_angle * kDegToRadNeg;
    // The eye stands one view width from the plane z = 0. With a window of width 1 at distance 1,
    // a 640 x 480 view sees 1 x 0.75 there and 640 x 480 at z = 0, the same area an orthographic
    // camera would show.
    const float eye[3] = {cx, cy, -m_viewWidth}, at[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
    float view[16], proj[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_BuildPerspective(proj, 1.0f, -m_viewHeight / m_viewWidth, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(proj);
    m_viewDirty = false;
}

void CCamera::RebuildMatrices() {
    // m_viewX and m_viewY are the corner of the view, while the builders want its centre: x 100
    // with width 640 gives 420.
    const float cx = m_viewX + m_viewWidth * 0.5f, cy = m_viewY + m_viewHeight * 0.5f;
    // The current projection decides the kind, so a perspective camera stays one. Matrices set by
    // hand are replaced by standard ones made from the view fields.
    if (m_proj[11] == 0.0f)
        BuildOrthoMatrices(cx, cy);
    else
        BuildPerspectiveMatrices(cx, cy);
}

// Takes over only the view rectangle, the angle and the matrices; the id, the follow settings and
// the scripts stay this camera's own.
void CCamera::CopyViewAndMatrices(const CCamera& s) {
    std::memcpy(m_proj, s.m_proj, sizeof m_proj);
    std::memcpy(m_view, s.m_view, sizeof m_view);
    std::memcpy(m_viewProj, s.m_viewProj, sizeof m_viewProj);
    std::memcpy(m_invProj, s.m_invProj, sizeof m_invProj);
    std::memcpy(m_invView, s.m_invView, sizeof m_invView);
    std::memcpy(m_invViewProj, s.m_invViewProj, sizeof m_invViewProj);
    m_viewX = s.m_viewX;
    m_viewY = s.m_viewY;
    m_viewWidth = s.m_viewWidth;
    m_viewHeight = s.m_viewHeight;
    m_angle = s.m_angle;
}

void CCamera::Apply() {
    // Must come first, since everything below reads the matrices.
    if (m_viewDirty) RebuildMatrices();
    if (m_proj[11] == 0.0f) {
        const float* t = m_invViewProj;
        auto p = [t](float x, float y, float out[3]) {
            // Turns the clip-space point (x, y, 0) into world space. No divide by w is needed
            // because this branch is orthographic.
            for (int c = 0; c < 3; ++c) out[c] = x * t[c] + y * t[4 + c] + t[12 + c];
        };
        float r[3], l[3], u[3], d[3];
        // The middles of the four screen edges. Clip space runs from -1 to 1, so the distance
        // between opposite ones is the full visible width or height, whatever the rotation.
        p(1, 0, r);
        p(-1, 0, l);
        p(0, 1, u);
        p(0, -1, d);
        auto len = [](const float a[3], const float b[3]) {
            return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        };
        const float w = len(r, l), h = len(u, d);
        // The translation of the inverse view is the eye position, which is the centre of the
        // view: 420 with a width of 640 gives 100.
        g_CurrentViewArea.x = m_invView[12] - w * 0.5f;
        g_CurrentViewArea.y = m_invView[13] - h * 0.5f;
        g_CurrentViewArea.width = w;
        g_CurrentViewArea.height = h;
        float angle = 0.0f;
        // With a degenerate height there is no direction to measure, and the angle stays 0.
        if (FiniteDivisor(h)) {
            const float ux = (u[0] - d[0]) / h, uy = (u[1] - d[1]) / h;
            // Rounding can push uy slightly past 1, where acos would give NaN. acos covers only
            // half a turn, so the sign of ux picks the other half: an up direction of (-1, 0)
            // gives 90 degrees first and 270 in the end.
            float a = std::acos(std::clamp(uy, -1.0f, 1.0f));
            if (ux < 0.0f) a = 6.2831855f - a;
            angle = a / 6.2831855f * 360.0f;
        }
        g_CurrentViewArea.angle = angle;
        GR_D3D_RememberViewArea(g_CurrentViewArea.x, g_CurrentViewArea.y, w, h);
    } else {
        // A perspective camera sees the whole room (a 1 x 1 area while there is none).
        g_CurrentViewArea = {0.0f, 0.0f, g_CurrentRoom ? float(g_CurrentRoom->width) : 1.0f,
                             g_CurrentRoom ? float(g_CurrentRoom->height) : 1.0f, 0.0f};
        GR_D3D_RememberViewArea(0.0f, 0.0f, g_CurrentViewArea.width, g_CurrentViewArea.height);
    }
    // The renderer takes the projection with its y axis flipped to its own convention.
    float proj[16];
    std::memcpy(proj, m_proj, sizeof proj);
    // Done on a copy, so m_proj keeps matching its stored inverse and product.
    for (int r = 0; r < 4; ++r) proj[r * 4 + 1] = -proj[r * 4 + 1];
    Graphics::SetMatrices(nullptr, m_view, proj);
}

// Returns whether the camera has a script, which Update uses to decide about following a target.
// While the script runs, g_EventObject carries the camera's id; the previous value is put back
// afterwards so that an enclosing event finds its own.
bool CCamera::RunScript(const RValue& script) {
    const uint32_t k = script.Kind();
    if (k == KIND_UNSET || k == KIND_UNDEFINED) return false;
    const int32_t savedEventObject = g_EventObject;
    CInstance* self = g_CameraManager.InternalInstance();
    if (k == KIND_OBJECT) {
        g_EventObject = m_id;
        RValue result;
        Method_CallIfMethod(reinterpret_cast<VXObjectBase*>(self), reinterpret_cast<VXObjectBase*>(self), result,
                            script, 0, nullptr);
        g_EventObject = savedEventObject;
        return true;
    }
    const int32_t index = RValue_ToInt32(&script);
    if (index == -1) return false;
    g_EventObject = m_id;
    // Without the internal instance there is no self to run the script on. The call is skipped,
    // yet the result is still true.
    if (self) {
        RValue result;
        Script_Perform(index, reinterpret_cast<VXObjectBase*>(self), reinterpret_cast<VXObjectBase*>(self), 0,
                       &result, nullptr);
    }
    g_EventObject = savedEventObject;
    return true;
}

void CCamera::StoreScript(RValue& slot, const RValue& value, const char* name) {
    ValidateScriptRef(value, name);  // when the error report returns, the value is stored all the same
    // Pinned before the old value is let go: if both are the same method, unpinning first could
    // leave it without a root in between.
    Pin(value, true);
    Pin(slot, false);
    slot = value;
}

void CCamera::SetBeginScript(const RValue& v) { StoreScript(m_beginScript, v, "camera_set_begin_script"); }
void CCamera::SetEndScript(const RValue& v) { StoreScript(m_endScript, v, "camera_set_end_script"); }
void CCamera::SetUpdateScript(const RValue& v) { StoreScript(m_updateScript, v, "camera_set_update_script"); }

void CCamera::Update() {
    // An update script takes precedence, and the target is followed only when there is none.
    if (!RunScript(m_updateScript) && m_target >= 0) {
        CInstance* follow = nullptr;
        // Targets below 100000 are object indexes and follow the first living instance in the
        // object's list; larger ones are ids of single instances.
        if (m_target < 100000) {
            if (CObject* o = Object_Find(m_target))
                for (auto* n = o->allInstances.First(); n && !follow; n = n->next)
                    if (!(n->item->instanceFlags & IFLAG_NOT_ALIVE)) follow = n->item;
        } else if (CInstance* i = CInstance_FindById(m_target)) {
            if (!(i->instanceFlags & IFLAG_NOT_ALIVE)) follow = i;
        }
        if (follow) {
            if (follow->instanceFlags & IFLAG_BBOX_DIRTY) Compute_BoundingBox(follow, true);
            // Floored, so movement of the target within one pixel does not shift the view.
            const float ix = std::floor(follow->x), iy = std::floor(follow->y);
            auto axis = [](float i, float w, float b, float x0, float speed, float roomSize, bool haveRoom) {
                float x;
                // A border that fills the view leaves no room to move, so the target is centred.
                // Otherwise the view shifts just enough to keep the target b away from both edges:
                // i 600, b 100, w 640 and x0 0 give 60.
                if (2.0f * b >= w)
                    x = i - w * 0.5f;
                else if (x0 > i - b)
                    x = i - b;
                else if (i + b > x0 + w)
                    x = i + b - w;
                else
                    x = x0;
                // The far edge is checked last and wins when the view is larger than the room:
                // size 500 with w 640 gives -140.
                x = std::max(0.0f, x);
                if (haveRoom && x + w > roomSize) x = roomSize - w;
                // A negative speed means no limit. Otherwise the step from the old position is
                // capped, so going from 0 to 60 at speed 4 gives 4. As this comes last, it also
                // slows the return into the room.
                if (speed >= 0.0f) {
                    if (x0 > x && x0 - x > speed) x = x0 - speed;
                    if (x > x0 && x - x0 > speed) x = x0 + speed;
                }
                return x;
            };
            CRoom* room = g_CurrentRoom;
            m_viewX = axis(ix, m_viewWidth, m_borderX, m_viewX, m_speedX, room ? float(room->width) : 0.0f, room);
            m_viewY = axis(iy, m_viewHeight, m_borderY, m_viewY, m_speedY, room ? float(room->height) : 0.0f, room);
            // The position was assigned directly, so the rebuild does not wait for the dirty flag.
            RebuildMatrices();
        }
    }
    // Covers a view left dirty when a script ran or no target was found; after a follow the flag
    // is already clear.
    if (m_viewDirty) RebuildMatrices();
}

// The field order has to match Read, and the size has to match kCameraBytes in Deserialise: 112
// values of 4 bytes, 448 in all. Passing through double loses nothing for either type.
void CCamera::Write(IBuffer* b) const {
    auto i32 = [b](int32_t v) {
        RValue r(static_cast<double>(v));
        b->Write(eBuffer_S32, &r);
    };
    auto f32 = [b](float v) {
        RValue r(static_cast<double>(v));
        b->Write(eBuffer_F32, &r);
    };
    i32(m_id);
    for (const float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
        for (int i = 0; i < 16; ++i) f32(m[i]);
    for (float v : {m_viewX, m_viewY, m_viewWidth, m_viewHeight, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
        f32(v);
    i32(m_target);
    for (const RValue* s : {&m_beginScript, &m_endScript, &m_updateScript}) i32(ScriptIndexForSave(*s));
    i32(m_is2D ? 1 : 0);
    i32(m_viewDirty ? 1 : 0);
}

// Stops at the first failed read and leaves the camera partly filled, so the caller has to discard
// it on false.
bool CCamera::Read(IBuffer* b) {
    RValue r;
    auto i32 = [&](int32_t* out) {
        if (b->Read(eBuffer_S32, &r) != 0) return false;
        *out = RValue_ToInt32(&r);
        return true;
    };
    auto f32 = [&](float* out) {
        if (b->Read(eBuffer_F32, &r) != 0) return false;
        *out = static_cast<float>(RValue_ToReal(&r));
        return true;
    };
    if (!i32(&m_id)) return false;
    for (float* m : {m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj})
        for (int i = 0; i < 16; ++i)
            if (!f32(&m[i])) return false;
    for (float* v : {&m_viewX, &m_viewY, &m_viewWidth, &m_viewHeight, &m_speedX, &m_speedY, &m_borderX, &m_borderY,
                     &m_angle})
        if (!f32(v)) return false;
    if (!i32(&m_target)) return false;
    for (RValue* s : {&m_beginScript, &m_endScript, &m_updateScript}) {
        int32_t index = -1;
        if (!i32(&index)) return false;
        // The old value may be a pinned method. The number that replaces it needs no pin.
        Pin(*s, false);
        *s = static_cast<double>(index);
    }
    int32_t is2D = 1, dirty = 0;
    if (!i32(&is2D) || !i32(&dirty)) return false;
    m_is2D = is2D != 0;
    m_viewDirty = dirty != 0;
    return true;
}

// ---- CCameraManager -------------------------------------------------------------------------------

CCameraManager::CCameraManager() : m_table(1, nullptr) {}

CCameraManager::~CCameraManager() {
    for (CCamera*& c : m_table) {
        delete c;
        c = nullptr;
    }
}

// The lowest free slot from the first dynamic one, which the caller fills.
int32_t CCameraManager::FreeSlot() {
    // m_freeFrom is a search hint: slots between the first dynamic one and it are taken.
    // DestroyCamera lowers it again when a slot opens up.
    for (int32_t s = std::max({m_firstDynamic, m_freeFrom, 0}); s < Capacity(); ++s) {
        if (!m_table[static_cast<size_t>(s)]) {
            m_freeFrom = s + 1;
            return s;
        }
    }
    const int32_t old = Capacity();
    // Doubles the table and uses the first new slot: capacity 4 becomes 8, the result is 4 and the
    // hint 5.
    m_table.resize(static_cast<size_t>(std::max(old, 1)) * 2, nullptr);
    m_freeFrom = old + 1;
    return old;
}

CCamera* CCameraManager::CreateCamera() {
    const int32_t slot = FreeSlot();
    auto* c = new CCamera();
    // The id equals the slot number, which Deserialise relies on when it places cameras by id.
    c->m_id = slot;
    m_table[static_cast<size_t>(slot)] = c;
    m_cached = slot;
    return c;
}

CCamera* CCameraManager::CreateCameraFromView(const RoomView& v) {
    CCamera* c = CreateCamera();
    c->SetViewX(v.viewX);
    c->SetViewY(v.viewY);
    c->SetViewWidth(v.viewWidth);
    c->SetViewHeight(v.viewHeight);
    c->m_borderX = static_cast<float>(v.borderX);
    c->m_borderY = static_cast<float>(v.borderY);
    c->m_speedX = static_cast<float>(v.speedX);
    c->m_speedY = static_cast<float>(v.speedY);
    c->m_target = v.follow;
    c->SetViewAngle(0.0f);
    // Comes after the setters because it reads the stored width, height and angle.
    c->BuildOrthoMatrices(v.viewX + v.viewWidth * 0.5f, v.viewY + v.viewHeight * 0.5f);
    return c;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
    CCamera* s = GetCamera(id);
    if (!s) return nullptr;
    // This may reallocate the table, but s stays valid because the cameras are separate objects.
    CCamera* c = CreateCamera();
    c->SetViewX(s->GetViewX());
    c->SetViewY(s->GetViewY());
    c->SetViewWidth(s->GetViewWidth());
    c->SetViewHeight(s->GetViewHeight());
    c->m_speedX = s->m_speedX;
    c->m_speedY = s->m_speedY;
    c->m_borderX = s->m_borderX;
    c->m_borderY = s->m_borderY;
    c->SetViewAngle(s->GetViewAngle());
    c->m_target = s->m_target;
    // Going through the setters gives the clone its own pin on a method, so either camera can be
    // destroyed first.
    c->SetBeginScript(s->GetBeginScript());
    c->SetEndScript(s->GetEndScript());
    c->SetUpdateScript(s->GetUpdateScript());
    // Copied rather than rebuilt, since the original may hold matrices that do not follow from its
    // view rectangle.
    c->SetViewMat(s->GetViewMat());
    c->SetProjMat(s->GetProjMat());
    // Makes EndRoom destroy the clone unless m_kept is set.
    c->m_madeForRoomVisit = true;
    c->m_kept = s->m_kept;
    return c;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    // The cached slot may have been refilled or emptied since, so the id is compared before it is
    // trusted. The cameras of the room's views are tried next, and the full scan comes last.
    if (CCamera* c = Slot(m_cached); c && c->m_id == id) return c;
    for (CCamera* c : m_fixed)
        if (c && c->m_id == id) return c;
    if (id == -1) return nullptr;
    for (int32_t s = 0; s < Capacity(); ++s) {
        CCamera* c = m_table[static_cast<size_t>(s)];
        if (c && c->m_id == id) {
            m_cached = s;
            return c;
        }
    }
    return nullptr;
}

CCamera* CCameraManager::SetActiveCamera(int32_t id) {
    // An unknown id leaves no active camera.
    m_active = GetCamera(id);
    return m_active;
}

// Like GetCamera, but skips m_fixed, whose entries do not tell the table slot.
int32_t CCameraManager::IndexOf(int32_t id) {
    if (id == -1) return -1;
    if (CCamera* c = Slot(m_cached); c && c->m_id == id) return m_cached;
    for (int32_t s = 0; s < Capacity(); ++s) {
        CCamera* c = m_table[static_cast<size_t>(s)];
        if (c && c->m_id == id) {
            m_cached = s;
            return s;
        }
    }
    return -1;
}

void CCameraManager::DestroyCamera(int32_t id) {
    const int32_t slot = IndexOf(id);
    if (slot < 0) return;
    CCamera* c = m_table[static_cast<size_t>(slot)];
    // The borrowed pointers are cleared before the delete, so none of them dangles.
    if (c == m_active) m_active = nullptr;
    for (CCamera*& f : m_fixed)
        if (f == c) f = nullptr;
    delete c;
    m_table[static_cast<size_t>(slot)] = nullptr;
    m_freeFrom = std::min(m_freeFrom, slot);
    if (m_cached == slot) m_cached = -1;
    // id is passed by value, so it is still good here even when the caller took it from the
    // deleted camera.
    GR_Surface_ForgetCamera(id);
    RefreshViewCameras();
}

void CCameraManager::InsertCamera(CCamera* camera, int32_t slot) {
    if (!camera) return;
    // -1 asks for a free slot; any other negative slot leaves the table as it was.
    if (slot == -1) {
        slot = FreeSlot();
        camera->m_id = slot;
        m_table[static_cast<size_t>(slot)] = camera;
        m_cached = slot;
        return;
    }
    if (slot >= Capacity()) {
        const int32_t cap = Capacity();
        // Grows to twice the size or, for a distant slot, to 16 beyond it: from capacity 8, slot
        // 10 gives 16 and slot 40 gives 56.
        m_table.resize(static_cast<size_t>(slot < 2 * cap ? 2 * cap : slot + 16), nullptr);
    }
    if (slot < 0) return;
    // The previous occupant goes through DestroyCamera so that the active and fixed pointers to it
    // are dropped too.
    if (m_table[static_cast<size_t>(slot)]) DestroyCamera(m_table[static_cast<size_t>(slot)]->m_id);
    camera->m_id = slot;
    m_table[static_cast<size_t>(slot)] = camera;
}

void CCameraManager::ClearAll() {
    for (CCamera*& c : m_table) {
        delete c;
        c = nullptr;
    }
    m_freeFrom = 0;
    for (CCamera*& f : m_fixed) f = nullptr;
    m_active = nullptr;
    m_internal = nullptr;
    m_cached = -1;
}

void CCameraManager::StartRoom() {
    // This instance is the self of camera scripts. It is made once and kept until EndRoom.
    if (!m_internal) m_internal = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
    RefreshViewCameras();
}

void CCameraManager::EndRoom() {
    // With the collector running, an unpinned instance is left for it to reclaim; it is deleted
    // here only when the collector is off.
    if (m_internal) {
        // A pinned one is unpinned for the collector: left pinned it would outlive the game.
        if (m_internal->pinned)
            Instance_LetGo(m_internal);
        else if (!GC_IsEnabled())
            delete m_internal;
        m_internal = nullptr;
    }
    for (int32_t s = std::max(m_firstDynamic, 0); s < Capacity(); ++s) {
        CCamera* c = m_table[static_cast<size_t>(s)];
        // Destroying only empties the slot and never resizes the table, so the loop can go on.
        if (c && c->m_madeForRoomVisit && !c->m_kept) DestroyCamera(c->m_id);
    }
    // Must follow the loop, because each DestroyCamera fills these pointers again through
    // RefreshViewCameras.
    for (CCamera*& f : m_fixed) f = nullptr;
}

void CCameraManager::RefreshViewCameras() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    // Entry 0 is the default camera and view v goes to entry v + 1, so view 0 is found in
    // m_fixed[1].
    m_fixed[0] = Slot(IndexOf(g_DefaultCameraId));
    for (int32_t v = 0; v < ROOM_VIEW_SLOTS && v < 8; ++v) {
        const int32_t id = room->views[v]->cameraId;
        m_fixed[v + 1] = id == -1 ? nullptr : Slot(IndexOf(id));
    }
}

// Writes the table size, then for each slot a present flag followed by the record if there is one.
// A table of one empty and one used slot takes 4 + 4 + 4 + 448 = 460 bytes.
void CCameraManager::Serialise(IBuffer* b) const {
    RValue r(static_cast<double>(Capacity()));
    b->Write(eBuffer_S32, &r);
    for (CCamera* c : m_table) {
        RValue present(c ? 1.0 : 0.0);
        b->Write(eBuffer_S32, &present);
        if (c) c->Write(b);
    }
}

bool CCameraManager::Deserialise(IBuffer* b) {
    // Every camera record is 4 + 96 * 4 + 9 * 4 + 4 + 12 + 8 bytes after its present flag.
    constexpr int32_t kCameraBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;
    auto fail = [](const char* why) {
        g_ReleaseConsole->Output("Camera state not loaded: %s\n", why);
        return false;
    };
    const int32_t left = b->m_usedSize - b->m_position;
    RValue r;
    if (left < 4 || b->Read(eBuffer_S32, &r) != 0) return fail("record truncated");
    const int32_t count = RValue_ToInt32(&r);
    // Each slot needs at least its 4-byte flag, so the bytes left bound the count before anything
    // is allocated: with 20 left, at most 4 slots can follow.
    if (count < 0 || count > (left - 4) / 4) return fail("bad camera count");
    std::vector<CCamera*> table(static_cast<size_t>(count), nullptr);
    auto drop = [&table] {
        for (CCamera* c : table) delete c;
    };
    for (int32_t s = 0; s < count; ++s) {
        if (b->Read(eBuffer_S32, &r) != 0) {
            drop();
            return fail("record truncated");
        }
        if (RValue_ToInt32(&r) == 0) continue;
        if (b->m_usedSize - b->m_position < kCameraBytes) {
            drop();
            return fail("record truncated");
        }
        auto* c = new CCamera();
        const bool ok = c->Read(b);
        const int32_t id = c->m_id;
        // The id is used as the index below, so it has to lie within the table and not be taken
        // already.
        if (!ok || id < 0 || id >= count || table[static_cast<size_t>(id)]) {
            delete c;
            drop();
            return fail(ok ? "camera id outside the table" : "record truncated");
        }
        table[static_cast<size_t>(id)] = c;
    }
    // Nothing can fail from here on, so the old cameras go only now; every earlier exit leaves
    // them in place.
    for (CCamera*& c : m_table) delete c;
    // These pointed at the deleted cameras. RefreshViewCameras has to run before they are filled
    // again.
    for (CCamera*& f : m_fixed) f = nullptr;
    m_active = nullptr;
    m_cached = -1;
    // Keeps at least one slot, as the constructor does.
    if (table.empty()) table.push_back(nullptr);
    m_table.swap(table);
    m_freeFrom = 0;
    return true;
}

// ---- Helpers used by the runner -----------------------------------------------------------------

void Camera_CreateDefault() {
    CCamera* c = g_CameraManager.CreateCamera();
    g_DefaultCameraId = c->GetID();
}

// Copies the matrix as stored, without rebuilding a dirty view. On false, out is left untouched.
bool Camera_InvViewProj(int32_t id, float out[16]) {
    CCamera* c = g_CameraManager.GetCamera(id);
    if (!c) return false;
    std::memcpy(out, c->GetInvViewProjMat(), 16 * sizeof(float));
    return true;
}
