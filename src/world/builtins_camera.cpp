// The camera and view built-ins. Camera built-ins answer -1 unless they have something to give,
// check their argument count first and ignore ids no camera has; the view built-ins work on the
// current room's eight views, reading any index outside 0-7 as view 0.
#include "world/builtins_camera.h"

#include <cmath>
#include <cstring>

#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "world/camera.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/selectors.h"

namespace {

// The match is exact, so a surplus argument is refused just like a missing one. It reports but
// does not touch the result, which callers set to -1 beforehand.
bool CountIs(int argc, int wanted, const char* name) {
    if (argc == wanted) return true;
    Runtime_ReportError("%s() - wrong number of arguments", name);
    return false;
}

// The camera named by the first argument, after the count check; null when none.
CCamera* CameraArg(RValue& result, int argc, RValue* args, int wanted, const char* name) {
    // Set before either check, so a wrong count and an unknown id both answer -1. Setters that
    // write nothing further answer -1 on success too.
    result = -1.0;
    if (!CountIs(argc, wanted, name)) return nullptr;
    // Read only after the count check, which guarantees that the first argument exists. An unknown
    // id comes back as null with no report made here, and callers then do nothing.
    return g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
}

void F_CameraCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue*) {
    result = -1.0;
    if (argc != 0) {
        Runtime_ReportError("camera_create() - doesn't take any arguments");
        return;
    }
    result = static_cast<double>(g_CameraManager.CreateCamera()->GetID());
}

// Takes x, y, width and height, then optionally angle, target, x and y speed, x and y border, in
// that order. Arguments after the tenth are ignored.
void F_CameraCreateView(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    // Unlike the exact counts elsewhere, this is a minimum, because the six trailing arguments
    // have defaults.
    if (argc < 4) {
        Runtime_ReportError("camera_create_view() - must have at least 4 arguments");
        return;
    }
    CCamera* c = g_CameraManager.CreateCamera();
    result = static_cast<double>(c->GetID());
    c->SetViewX(Arg_GetFloat(args, 0));
    c->SetViewY(Arg_GetFloat(args, 1));
    c->SetViewWidth(Arg_GetFloat(args, 2));
    c->SetViewHeight(Arg_GetFloat(args, 3));
    // Argument n is read only when argc > n, so the list can stop anywhere after the fourth. With
    // six arguments, angle and target come from the caller, both speeds become -1 and both borders
    // 0.
    c->SetViewAngle(argc > 4 ? Arg_GetFloat(args, 4) : 0.0f);
    c->m_target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
    c->m_speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1.0f;
    c->m_speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1.0f;
    c->m_borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0.0f;
    c->m_borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0.0f;
    // The matrices are built from the view's centre, not its corner: a 640 x 480 view at (100, 50)
    // passes (420, 290). This has to follow the position and size setters, whose values are read
    // back here.
    c->BuildOrthoMatrices(c->GetViewX() + c->GetViewWidth() * 0.5f, c->GetViewY() + c->GetViewHeight() * 0.5f);
}

// The camera is looked up first and destroyed by its own id, so an id that names no camera changes
// nothing. The answer is -1 either way.
void F_CameraDestroy(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_destroy")) g_CameraManager.DestroyCamera(c->GetID());
}

void F_CameraApply(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (CCamera* c = CameraArg(result, argc, args, 1, "camera_apply")) c->Apply();
}

// Copies position, size, speed, border, angle and both matrices from the second camera to the
// first. The target and the three scripts stay those of the destination. It does its own lookups
// instead of using CameraArg because a missing camera is reported here, with a message telling
// which of the two it was.
void F_CameraCopyTransforms(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (!CountIs(argc, 2, "camera_copy_transforms")) return;
    CCamera* to = g_CameraManager.GetCamera(Arg_GetInt32(args, 0));
    if (!to) {
        Runtime_ReportError("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    CCamera* from = g_CameraManager.GetCamera(Arg_GetInt32(args, 1));
    if (!from) {
        Runtime_ReportError("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    // Compares the cameras found rather than the raw arguments, so two values that convert to the
    // same id are caught as well.
    if (from == to) {
        Runtime_ReportError("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    to->SetViewX(from->GetViewX());
    to->SetViewY(from->GetViewY());
    to->SetViewWidth(from->GetViewWidth());
    to->SetViewHeight(from->GetViewHeight());
    to->m_speedX = from->m_speedX;
    to->m_speedY = from->m_speedY;
    to->m_borderX = from->m_borderX;
    to->m_borderY = from->m_borderY;
    to->SetViewAngle(from->GetViewAngle());
    // Both matrices are passed on as the source's getters return them, with no rebuild from its
    // position and size at this point.
    to->SetViewMat(from->GetViewMat());
    to->SetProjMat(from->GetProjMat());
}

// Arguments are neither counted nor read; -1 means that no camera is active at the moment.
void F_CameraGetActive(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    CCamera* c = g_CameraManager.GetActiveCamera();
    result = c ? static_cast<double>(c->GetID()) : -1.0;
}

// The stored id is looked up on each call, so once its camera is gone the answer is -1 instead of
// a number that names nothing.
void F_CameraGetDefault(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = g_CameraManager.GetCamera(g_DefaultCameraId) ? static_cast<double>(g_DefaultCameraId) : -1.0;
}

// Extra arguments are accepted and the result is left untouched. An id without a camera leaves the
// previous default in place.
void F_CameraSetDefault(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1) return;
    if (CCamera* c = g_CameraManager.GetCamera(Arg_GetInt32(args, 0))) g_DefaultCameraId = c->GetID();
}

// The 16 numbers of a matrix argument; false after reporting what is wrong.
bool MatrixArg(RValue* arg, const char* name, float out[16]) {
    // The array pointer is read only when the kind says the value holds an array; a value of
    // another kind takes the same error path as a null array.
    RefDynamicArrayOfRValue* a = arg->Kind() == KIND_ARRAY ? arg->arr : nullptr;
    if (!a) {
        Runtime_ReportError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // Exactly 16 is required, since the loop below reads that many elements without further
    // checks. `out` is written only after both tests pass.
    if (a->length != 16) {
        Runtime_ReportError("%s() - must be 16 entries in array", name);
        return false;
    }
    for (int i = 0; i < 16; ++i) out[i] = Arg_GetFloat(a->elements, i);
    return true;
}

// Shared body of the two matrix setters; `projection` picks which matrix is replaced, `name` is
// what errors are reported under.
void SetMatrix(RValue& result, int argc, RValue* args, const char* name, bool projection) {
    CCamera* c = CameraArg(result, argc, args, 2, name);
    if (!c) return;
    float m[16];
    // The array is checked and copied before the camera is touched, so a bad array leaves the
    // camera as it was.
    if (!MatrixArg(&args[1], name, m)) return;
    // A pending rebuild has to run before the new matrix is stored. After camera_set_view_pos the
    // camera is dirty; left that way, the next camera_get_view_mat would rebuild from position and
    // size and replace the matrix set here.
    if (c->IsViewDirty()) c->RebuildMatrices();
    if (projection)
        c->SetProjMat(m);
    else
        c->SetViewMat(m);
}
void F_CameraSetViewMat(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetMatrix(r, argc, args, "camera_set_view_mat", false);
}
void F_CameraSetProjMat(RValue& r, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    SetMatrix(r, argc, args, "camera_set_proj_mat", true);
}

// Replaces the -1 in the result with a new 16-element array, widening each float to double and
// keeping the element order.
void PutMatrix(RValue& result, const float m[16]) {
    RefDynamicArrayOfRValue* a = Array_Create(&result, 16);
    for (int i = 0; i < 16; ++i) a->elements[i] = static_cast<double>(m[i]);
}
void F_CameraGetViewMat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_mat");
    if (!c) return;
    // Position, size and angle setters only mark the camera dirty, so the matrices are brought up
    // to date here; otherwise a script would read the ones from before its last change.
    if (c->IsViewDirty()) c->RebuildMatrices();
    PutMatrix(result, c->GetViewMat());
}
void F_CameraGetProjMat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CCamera* c = CameraArg(result, argc, args, 1, "camera_get_proj_mat");
    if (!c) return;
    if (c->IsViewDirty()) c->RebuildMatrices();
    // The matrix the camera uploads: its y axis flipped.
    float m[16];
    // The flip is done on a local copy, so reading the matrix does not alter the camera's own.
    std::memcpy(m, c->GetProjMat(), sizeof m);
    // Negates elements 1, 5, 9 and 13, the second entry in each group of four.
    for (int r = 0; r < 4; ++r) m[r * 4 + 1] = -m[r * 4 + 1];
    PutMatrix(result, m);
}

// Generates the setter and getter for one script slot. The setter hands over the argument as it
// is, with no conversion to a number, and the getter returns what the camera gives back. `name`
// must be a string literal, because it is joined to the "camera_set_" and "camera_get_" prefixes
// at compile time.
#define CAMERA_SCRIPT(Name, name, Setter, Getter)                                                      \
    void F_CameraSet##Name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {     \
        if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_" name)) c->Setter(args[1]);     \
    }                                                                                                  \
    void F_CameraGet##Name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {     \
        if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_" name)) result = c->Getter();    \
    }
CAMERA_SCRIPT(UpdateScript, "update_script", SetUpdateScript, GetUpdateScript)
CAMERA_SCRIPT(BeginScript, "begin_script", SetBeginScript, GetBeginScript)
CAMERA_SCRIPT(EndScript, "end_script", SetEndScript, GetEndScript)

#define CAMERA_PAIR(Name, name, a, b, dirty)                                                           \
    void F_CameraSet##Name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {     \
        CCamera* c = CameraArg(result, argc, args, 3, "camera_set_" name);                             \
        if (!c) return;                                                                                \
        a;                                                                                             \
        b;                                                                                             \
        if (dirty) c->SetViewDirty(true);                                                              \
    }
CAMERA_PAIR(ViewPos, "view_pos", c->SetViewX(Arg_GetFloat(args, 1)), c->SetViewY(Arg_GetFloat(args, 2)), true)
CAMERA_PAIR(ViewSize, "view_size", c->SetViewWidth(Arg_GetFloat(args, 1)), c->SetViewHeight(Arg_GetFloat(args, 2)),
            true)
CAMERA_PAIR(ViewSpeed, "view_speed", c->m_speedX = Arg_GetFloat(args, 1), c->m_speedY = Arg_GetFloat(args, 2), false)
CAMERA_PAIR(ViewBorder, "view_border", c->m_borderX = Arg_GetFloat(args, 1), c->m_borderY = Arg_GetFloat(args, 2),
            false)

void F_CameraSetViewAngle(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_angle")) {
        c->SetViewAngle(Arg_GetFloat(args, 1));
        // Only marks the matrices as out of date; the rebuild waits until they are needed, so
        // several changes in a row can share one.
        c->SetViewDirty(true);
    }
}
void F_CameraSetViewTarget(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The camera is not marked dirty here, unlike after a change of angle, position or size.
    if (CCamera* c = CameraArg(result, argc, args, 2, "camera_set_view_target")) c->m_target = Arg_GetInt32(args, 1);
}

// `expr` must call the camera `c`, the variable declared inside the macro. It is evaluated only
// once a camera has been found; otherwise the -1 from CameraArg stands.
#define CAMERA_GET(Name, name, expr)                                                                   \
    void F_CameraGet##Name(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {     \
        if (CCamera* c = CameraArg(result, argc, args, 1, "camera_get_" name))                         \
            result = static_cast<double>(expr);                                                        \
    }
// These getters read single values rather than matrices, so they do not trigger a rebuild on a
// dirty camera.
CAMERA_GET(ViewX, "view_x", c->GetViewX())
CAMERA_GET(ViewY, "view_y", c->GetViewY())
CAMERA_GET(ViewWidth, "view_width", c->GetViewWidth())
CAMERA_GET(ViewHeight, "view_height", c->GetViewHeight())
CAMERA_GET(ViewSpeedX, "view_speed_x", c->m_speedX)
CAMERA_GET(ViewSpeedY, "view_speed_y", c->m_speedY)
CAMERA_GET(ViewBorderX, "view_border_x", c->m_borderX)
CAMERA_GET(ViewBorderY, "view_border_y", c->m_borderY)
CAMERA_GET(ViewAngle, "view_angle", c->GetViewAngle())

void F_CameraGetViewTarget(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    CCamera* c = CameraArg(result, argc, args, 1, "camera_get_view_target");
    if (!c) return;
    // A negative target is returned as a plain number, so the -1 that camera_create_view stores by
    // default reads back as -1. Zero and above become an instance reference.
    if (c->m_target < 0)
        result = static_cast<double>(c->m_target);
    else
        Value_SetInstanceRef(result, c->m_target);
}

// ---- Views ----------------------------------------------------------------------------------------

RoomView* ViewArg(RValue* args) {
    // Null means there is no current room; getters then answer a fixed value and setters write
    // nothing.
    if (!g_CurrentRoom) return nullptr;
    int32_t v = Arg_GetInt32(args, 0);
    // An index past the end falls back to the first view, not the nearest one: 9 selects view 0,
    // not view 7. This holds for setters too, which then write to view 0.
    if (v < 0 || v >= ROOM_VIEW_SLOTS) v = 0;
    return g_CurrentRoom->views[v];
}
// Converts the second argument, the value in every view setter. Under the default rounding mode
// halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundedArg(RValue* args) {
    const double v = std::nearbyint(Arg_GetReal(args, 1));
    // True only for NaN, which is unequal to itself. It needs its own test because both range
    // comparisons below are false for NaN and the cast would then be undefined.
    if (!(v == v)) return 0;
    // Casting a double outside the int32 range is undefined, so large values stop at the limits:
    // 1e12 gives 2147483647.
    if (v >= 2147483647.0) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum has no
    // direct int literal.
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

void F_ViewGetCamera(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RoomView* v = ViewArg(args);
    // Without a room the answer is 0, where the other view getters answer -1.
    result = v ? static_cast<double>(v->cameraId) : 0.0;
}
void F_ViewGetVisible(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RoomView* v = ViewArg(args);
    // Three answers are possible: 1 visible, 0 hidden, -1 when there is no room.
    result = v ? (v->visible ? 1.0 : 0.0) : -1.0;
}
// Generates the getter and setter for one port field. The setter stores a rounded, range-limited
// integer and leaves the result alone. It raises g_ViewsDirty even when there was no view to
// write.
#define VIEW_PORT(Name, field)                                                                         \
    void F_ViewGet##Name(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {            \
        RoomView* v = ViewArg(args);                                                                   \
        result = v ? static_cast<double>(v->field) : -1.0;                                             \
    }                                                                                                  \
    void F_ViewSet##Name(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {                   \
        if (RoomView* v = ViewArg(args)) v->field = RoundedArg(args);                                  \
        g_ViewsDirty = true;                                                                           \
    }
VIEW_PORT(Xport, portX)
VIEW_PORT(Yport, portY)
VIEW_PORT(Wport, portWidth)
VIEW_PORT(Hport, portHeight)

void F_ViewGetSurfaceId(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RoomView* v = ViewArg(args);
    result = v ? static_cast<double>(v->surfaceId) : -1.0;
}
void F_ViewSetCamera(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // The number is stored without looking up a camera, so an id that no camera has is kept and
    // read back unchanged. g_ViewsDirty is raised only by the port setters.
    if (RoomView* v = ViewArg(args)) v->cameraId = RoundedArg(args);
}
void F_ViewSetVisible(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    // The value is already a whole number here, so the test means 1 or more. An argument of 0.6
    // rounds to 1 and shows the view; 0.4 and negative values hide it.
    if (RoomView* v = ViewArg(args)) v->visible = RoundedArg(args) > 0.5;
}
void F_ViewSetSurfaceId(RValue&, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    if (RoomView* v = ViewArg(args)) v->surfaceId = RoundedArg(args);
}

// Ties each script-visible name to its function and an argument count. The count is the one the
// function insists on where it checks exactly; for camera_create_view it is the minimum, 4,
// although up to ten are read. The names must agree with those given to the macros above, which
// appear in error messages.
const BuiltinDef kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_copy_transforms", F_CameraCopyTransforms, 2},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_get_xport", F_ViewGetXport, 1},
    {"view_get_yport", F_ViewGetYport, 1},
    {"view_get_wport", F_ViewGetWport, 1},
    {"view_get_hport", F_ViewGetHport, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_camera", F_ViewSetCamera, 2},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_set_xport", F_ViewSetXport, 2},
    {"view_set_yport", F_ViewSetYport, 2},
    {"view_set_wport", F_ViewSetWport, 2},
    {"view_set_hport", F_ViewSetHport, 2},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
};

}  // namespace

// The count is computed from the table's size, so a new built-in needs only its row there. The
// table has static storage and stays valid after this call returns.
void Camera_RegisterBuiltins() {
    Function_AddGroup(kCameraBuiltins, static_cast<int32_t>(sizeof(kCameraBuiltins) / sizeof(kCameraBuiltins[0])));
}
