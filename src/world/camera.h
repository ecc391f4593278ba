// Cameras: the view and projection transforms a room (or part of it) is drawn with, the view
// rectangle they come from and the follow rules. All cameras live in one manager and are
// addressed by their table slot. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value.h"

class CInstance;
class IBuffer;
struct RoomView;

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    void Apply();
    void Update();
    bool RunBeginScript() { return RunScript(m_beginScript); }
    bool RunEndScript() { return RunScript(m_endScript); }
    bool RunScript(const RValue& script);

    void SetBeginScript(const RValue& value);
    void SetEndScript(const RValue& value);
    void SetUpdateScript(const RValue& value);
    const RValue& GetBeginScript() const { return m_beginScript; }
    const RValue& GetEndScript() const { return m_endScript; }
    const RValue& GetUpdateScript() const { return m_updateScript; }

    void SetViewMat(const float m[16]);
    void SetProjMat(const float m[16]);
    const float* GetViewMat() const { return m_view; }
    const float* GetProjMat() const { return m_proj; }
    const float* GetViewProjMat() const { return m_viewProj; }
    const float* GetInvViewProjMat() const { return m_invViewProj; }
    const float* GetInvViewMat() const { return m_invView; }
    const float* GetInvProjMat() const { return m_invProj; }

    void BuildOrthoMatrices(float cx, float cy);
    void BuildPerspectiveMatrices(float cx, float cy);
    void RebuildMatrices();
    void CopyViewAndMatrices(const CCamera& source);

    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    bool Is2D() const { return m_is2D; }
    bool IsViewDirty() const { return m_viewDirty; }
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_angle = v; }
    void SetViewDirty(bool v) { m_viewDirty = v; }

    void Write(IBuffer* buffer) const;
    // False (camera unchanged in its scalar fields only partially) when the buffer runs out.
    bool Read(IBuffer* buffer);

    float m_speedX = 0.0f, m_speedY = 0.0f;
    float m_borderX = 0.0f, m_borderY = 0.0f;
    int32_t m_target = -1;
    int32_t m_id = -1;
    bool m_madeForRoomVisit = false;
    bool m_kept = false;

private:
    void UpdateIs2D();
    void StoreScript(RValue& slot, const RValue& value, const char* name);

    float m_proj[16], m_view[16], m_viewProj[16], m_invProj[16], m_invView[16], m_invViewProj[16];
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_angle = 0.0f;
    RValue m_beginScript{-1.0}, m_endScript{-1.0}, m_updateScript{-1.0};
    bool m_is2D = true;
    bool m_viewDirty = false;
};

class CCameraManager {
public:
    CCameraManager();
    ~CCameraManager();

    CCamera* CreateCamera();
    CCamera* CreateCameraFromView(const RoomView& view);
    CCamera* CloneCamera(int32_t id);
    CCamera* GetCamera(int32_t id);
    CCamera* SetActiveCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_active; }
    int32_t IndexOf(int32_t id);
    void DestroyCamera(int32_t id);
    void InsertCamera(CCamera* camera, int32_t slot);
    void ClearAll();
    void StartRoom();
    void EndRoom();
    void RefreshViewCameras();
    void Serialise(IBuffer* buffer) const;
    // Checks the whole record before touching the table; false (with one log line) keeps it.
    bool Deserialise(IBuffer* buffer);

    CInstance* InternalInstance() const { return m_internal; }
    int32_t Capacity() const { return static_cast<int32_t>(m_table.size()); }
    int32_t FirstDynamicSlot() const { return m_firstDynamic; }
    void SetFirstDynamicSlot(int32_t slot) {
        m_firstDynamic = slot;
        m_freeFrom = 0;
    }
    int32_t CachedIndex() const { return m_cached; }
    CCamera* Slot(int32_t slot) const {
        return slot >= 0 && slot < Capacity() ? m_table[static_cast<size_t>(slot)] : nullptr;
    }

private:
    int32_t FreeSlot();

    CCamera* m_active = nullptr;
    CInstance* m_internal = nullptr;
    std::vector<CCamera*> m_table;
    CCamera* m_fixed[9] = {};
    int32_t m_firstDynamic = 0;
    // Every slot from the first dynamic one up to this one holds a camera: the search for a
    // free slot starts here.
    int32_t m_freeFrom = 0;
    int32_t m_cached = -1;
};

extern CCameraManager g_CameraManager;
extern int32_t g_DefaultCameraId;
// The renderer's current view rectangle and angle.
struct ViewArea {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, angle = 0.0f;
};
extern ViewArea g_CurrentViewArea;
// Set when a view port changes; the view transforms are rebuilt before the next draw.
extern bool g_ViewsDirty;

// Accepts numbers, bools and method values; anything else raises "<name> :: invalid script
// reference" (true when accepted).
bool ValidateScriptRef(const RValue& value, const char* name);

// The default camera, made at game-data load while cameras are on.
void Camera_CreateDefault();
// A camera's inverse view-projection matrix (false: no such camera).
bool Camera_InvViewProj(int32_t id, float out[16]);
