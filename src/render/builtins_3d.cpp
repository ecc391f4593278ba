// matrix_* and the lighting built-ins: script matrices (arrays of 16 numbers, row order), the
// matrix stack, and the eight lights with the ambient colour.
#include <cmath>
#include <cstring>
#include <iterator>

#include "render/builtins_3d.h"
#include "render/lights.h"
#include "render/matrix.h"
#include "render/render_state.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"

namespace {

// Argument n, or an undefined value (reported as argument n + 1) when fewer were passed.
int32_t ArgInt32(RValue* args, int argc, int n) {
    // The index differs between the branches because the pointer does: a present argument is
    // element n of args, while the substitute is a single undefined value, read at index 0.
    return n < argc ? Arg_GetInt32(args, n) : Arg_GetInt32(Arg_OrUndefined(args, argc, n), 0);
}
// The lighting built-ins read their colours through this, so a value with the top bit set stays
// positive.
uint32_t ArgUInt32(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetUInt32(args, n) : Arg_GetUInt32(Arg_OrUndefined(args, argc, n), 0);
}
float ArgFloat(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetFloat(args, n) : Arg_GetFloat(Arg_OrUndefined(args, argc, n), 0);
}
bool ArgBool(RValue* args, int argc, int n) {
    return n < argc ? Arg_GetBool(args, n) : Arg_GetBool(Arg_OrUndefined(args, argc, n), 0);
}

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// Slot 0 is the base of the stack, so 50 pushes fit above it.
constexpr int32_t kStackSize = 51;

float s_stack[kStackSize][16];
// The index of the current top, not a count. It stays between 0 and kStackSize - 1, so there is
// always a matrix to read, even when the stack counts as empty.
int32_t s_top = 0;

// The array is created inside result and then filled. Scripts see the float rounding: 0.1 comes
// back as about 0.10000000149.
void ResultArray(RValue& result, const float* values, int32_t n) {
    RefDynamicArrayOfRValue* a = Array_Create(&result, n);
    for (int32_t i = 0; i < n; ++i) *a->At(i) = static_cast<double>(values[i]);
}

// The kind alone is not enough, since the callers go on to use the array pointer.
bool IsArray(const RValue* v) {
    return v->Kind() == KIND_ARRAY && v->arr;
}

// The first 16 elements of an array value as floats; false when it has fewer.
bool ReadMatrix(const RValue* v, float out[16], bool exactly16) {
    // Nothing is written to out unless the length passes. With exactly16 false a longer array is
    // accepted and its extra elements are ignored; matrix_transform_vertex is the caller that asks
    // for this.
    if (!IsArray(v)) return false;
    const int32_t n = v->arr->Length();
    if (exactly16 ? n != 16 : n < 16) return false;
    for (int32_t i = 0; i < 16; ++i) out[i] = static_cast<float>(RValue_ToReal(v->arr->At(i)));
    return true;
}

float ArgF(RValue* args, int argc, int n) {
    return ArgFloat(args, argc, n);
}

void F_MatrixBuildIdentity(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    float m[16];
    Matrix_Identity(m);
    ResultArray(result, m, 16);
}

void F_MatrixBuild(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 9) {
        Runtime_ReportError("Illegal argument count or type");
        return;
    }
    float a[9];
    for (int i = 0; i < 9; ++i) a[i] = ArgF(args, argc, i);
    float m[16];
    Matrix_Build(m, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    ResultArray(result, m, 16);
}

void F_MatrixBuildLookat(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    float a[9];
    // The nine numbers lie side by side so that each group of three can be handed on as a pointer
    // into the same array: elements 0-2, 3-5 and 6-8.
    for (int i = 0; i < 9; ++i) a[i] = ArgF(args, argc, i);
    float m[16];
    Matrix_BuildLookAt(m, a, a + 3, a + 6);
    ResultArray(result, m, 16);
}

void F_MatrixBuildProjectionOrtho(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    float m[16];
    Matrix_BuildOrtho(m, ArgF(args, argc, 0), ArgF(args, argc, 1), ArgF(args, argc, 2), ArgF(args, argc, 3));
    ResultArray(result, m, 16);
}

void F_MatrixBuildProjectionPerspective(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const float w = ArgF(args, argc, 0), h = ArgF(args, argc, 1);
    // Refused because a perspective projection divides by both. Only an exact zero is caught;
    // negative values go on to the builder.
    if (w == 0.0f || h == 0.0f) {
        Runtime_ReportError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    float m[16];
    Matrix_BuildPerspective(m, w, h, ArgF(args, argc, 2), ArgF(args, argc, 3));
    ResultArray(result, m, 16);
}

void F_MatrixBuildProjectionPerspectiveFov(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const float fov = ArgF(args, argc, 0), aspect = ArgF(args, argc, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        Runtime_ReportError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    float m[16];
    // Scripts give the angle in degrees, the builder receives radians: 60 becomes about 1.047.
    Matrix_BuildPerspectiveFov(m, fov * kDegToRad, aspect, ArgF(args, argc, 2), ArgF(args, argc, 3));
    ResultArray(result, m, 16);
}

void F_MatrixGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t type = ArgInt32(args, argc, 0);
    // Three matrices can be selected, 0 to 2. The test comes before the graphics state is asked,
    // and a refused call leaves result untouched.
    if (type < 0 || type > 2) {
        Runtime_ReportError("Illegal matrix type");
        return;
    }
    float m[16];
    Graphics::GetMatrix(type, m);
    ResultArray(result, m, 16);
}

void F_MatrixSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t type = ArgInt32(args, argc, 0);
    if (type < 0 || type > 2) {
        Runtime_ReportError("Illegal matrix type");
        return;
    }
    // A missing argument becomes an undefined value, which IsArray rejects, so args is not read
    // past its end.
    const RValue* matrix = Arg_OrUndefined(args, argc, 1);
    if (!IsArray(matrix)) {
        Runtime_ReportError("Illegal argument type, expecting matrix");
        return;
    }
    float m[16];
    // Type and length are tested apart so that each gets its own message. The current matrix is
    // replaced only after all 16 numbers have been read.
    if (!ReadMatrix(matrix, m, true)) {
        Runtime_ReportError("Illegal matrix");
        return;
    }
    Graphics::SetMatrix(type, m);
}

void F_MatrixMultiply(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // The count has to be checked first because args[0] and args[1] are indexed directly below.
    if (argc != 2) {
        Runtime_ReportError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    if (!IsArray(&args[0]) || !IsArray(&args[1])) {
        Runtime_ReportError("Illegal argument type expected array");
        return;
    }
    float a[16], b[16];
    if (!ReadMatrix(&args[0], a, true) || !ReadMatrix(&args[1], b, true)) {
        Runtime_ReportError("Illegal matrix expected array with 16 elements");
        return;
    }
    float m[16];
    Matrix_Multiply(m, a, b);
    ResultArray(result, m, 16);
}

void F_MatrixTransformVertex(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    float m[16];
    // A missing or short matrix is refused: nothing is read beyond the array.
    if (!ReadMatrix(Arg_OrUndefined(args, argc, 0), m, false)) {
        Runtime_ReportError("Illegal argument type");
        return;
    }
    const float x = ArgF(args, argc, 1), y = ArgF(args, argc, 2), z = ArgF(args, argc, 3);
    // Without a fifth argument the vertex counts as a point: w is 1, so the translation in
    // elements 12 to 14 applies in full. Passing 0 for w leaves it out.
    const float w = argc >= 5 ? ArgF(args, argc, 4) : 1.0f;
    float out[4];
    // The vertex is a row multiplied by the matrix, so c selects a column. With an identity matrix
    // whose element 12 is 10, (1, 2, 3) gives 1 + 0 + 0 + 10 = 11 for x, hence (11, 2, 3).
    for (int c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + w * m[12 + c];
    // The transformed w is returned only to a caller that supplied one.
    ResultArray(result, out, argc >= 5 ? 4 : 3);
}

void F_MatrixStackPush(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Both forms of push write to slot s_top + 1, so the last slot must still be free here: s_top
    // 49 is accepted, 50 is full.
    if (s_top >= kStackSize - 1) {
        Runtime_ReportError("matrix_stack_push() - stack is full");
        return;
    }
    // A push without an argument duplicates the top, which lets a script change the copy and get
    // the old matrix back with a pop.
    if (argc == 0) {
        std::memcpy(s_stack[s_top + 1], s_stack[s_top], sizeof s_stack[0]);
        ++s_top;
        return;
    }
    if (!IsArray(&args[0])) {
        Runtime_ReportError("matrix_stack_push() - argument must be matrix");
        return;
    }
    float m[16];
    if (!ReadMatrix(&args[0], m, true)) {
        Runtime_ReportError("matrix_stack_push() - matrix not valid");
        return;
    }
    // The pushed matrix is combined with the current top, so each level includes the ones below
    // it. The product goes into the next slot, apart from both inputs, and s_top moves only
    // afterwards; a rejected matrix has left the stack unchanged.
    Matrix_Multiply(s_stack[s_top + 1], m, s_stack[s_top]);
    ++s_top;
}

void F_MatrixStackPop(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // A pop at the base is not an error: it resets the base to identity, discarding whatever
    // matrix_stack_set put there.
    if (s_top > 0)
        --s_top;
    else
        Matrix_Identity(s_stack[0]);
}

void F_MatrixStackSet(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 1 || !IsArray(&args[0])) {
        Runtime_ReportError("matrix_stack_set() - expects matrix");
        return;
    }
    float m[16];
    if (!ReadMatrix(&args[0], m, true)) {
        Runtime_ReportError("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top without combining it with the level below, unlike a push, and leaves the
    // depth alone. At depth 0 it changes the base.
    std::memcpy(s_stack[s_top], m, sizeof m);
}

void F_MatrixStackClear(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Only the base needs resetting; the slots above it are written by a push before they can be
    // read again.
    s_top = 0;
    Matrix_Identity(s_stack[0]);
}

void F_MatrixStackTop(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    ResultArray(result, s_stack[s_top], 16);
}

void F_MatrixStackIsEmpty(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    // Tests the depth, not the contents: a base changed by matrix_stack_set still counts as empty.
    result = s_top == 0 ? 1.0 : 0.0;
}

// ---- Lights ----

bool LightIndex(RValue* args, int argc, int32_t* index) {
    *index = ArgInt32(args, argc, 0);
    // The index goes straight into the arrays of g_ScriptLights, so callers must return on false
    // before they store anything.
    if (*index < 0 || *index > 7) {
        Runtime_ReportError("Light index out of range - must be between 0 and 7 (inclusive)");
        return false;
    }
    return true;
}

// Red is the low byte: 0x0080FF gives red 1.0, green about 0.502 and blue 0. The top byte is
// ignored and the fourth component is always full.
void StoreColour(int32_t index, uint32_t colour) {
    float* c = g_ScriptLights.colour[index];
    c[0] = static_cast<float>(colour & 0xFF) * (1.0f / 255.0f);
    c[1] = static_cast<float>((colour >> 8) & 0xFF) * (1.0f / 255.0f);
    c[2] = static_cast<float>((colour >> 16) & 0xFF) * (1.0f / 255.0f);
    c[3] = 255.0f * (1.0f / 255.0f);
}

void F_DrawLightDefineDirection(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    int32_t index;
    if (!LightIndex(args, argc, &index)) return;
    float dx = ArgF(args, argc, 1), dy = ArgF(args, argc, 2), dz = ArgF(args, argc, 3);
    const uint32_t colour = ArgUInt32(args, argc, 4);
    // A zero-length direction lights nothing.
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // An overflowed or NaN length fails this test as well and is treated like zero, so no infinity
    // or NaN reaches the store. (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    if (len > 0.0f && std::isfinite(len))
        dx /= len, dy /= len, dz /= len;
    else
        dx = dy = dz = 0.0f;
    g_ScriptLights.type[index] = 0;
    float* d = g_ScriptLights.direction[index];
    // The store keeps the reversed direction, while the graphics call below gets the unreversed
    // one. For (0, 0.6, 0.8) the store holds (0, -0.6, -0.8). The zero tests avoid a negative
    // zero, which draw_light_get would otherwise hand to scripts.
    d[0] = dx == 0.0f ? 0.0f : -dx, d[1] = dy == 0.0f ? 0.0f : -dy, d[2] = dz == 0.0f ? 0.0f : -dz, d[3] = 1.0f;
    // Clears what an earlier point definition of this light may have left; the point version
    // clears the direction in the same way.
    std::memset(g_ScriptLights.posRange[index], 0, sizeof g_ScriptLights.posRange[index]);
    StoreColour(index, colour);
    GR_Light_SetDirectional(index, dx, dy, dz, colour | 0xFF000000u);
}

void F_DrawLightDefinePoint(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    int32_t index;
    if (!LightIndex(args, argc, &index)) return;
    const float x = ArgF(args, argc, 1), y = ArgF(args, argc, 2), z = ArgF(args, argc, 3), range = ArgF(args, argc, 4);
    const uint32_t colour = ArgUInt32(args, argc, 5);
    // The type decides which of the two vectors draw_light_get reports, so it has to change
    // together with them. Defining a light does not enable it; that flag is left as it was.
    g_ScriptLights.type[index] = 1;
    std::memset(g_ScriptLights.direction[index], 0, sizeof g_ScriptLights.direction[index]);
    float* p = g_ScriptLights.posRange[index];
    p[0] = x, p[1] = y, p[2] = z, p[3] = range;
    StoreColour(index, colour);
    GR_Light_SetPoint(index, x, y, z, range, colour | 0xFF000000u);
}

void F_DrawLightEnable(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    int32_t index;
    if (!LightIndex(args, argc, &index)) return;
    const bool on = ArgBool(args, argc, 1);
    // The flag is held as a float, and draw_light_get returns it as the first number of its array.
    g_ScriptLights.enabled[index] = on ? 1.0f : 0.0f;
    GR_Light_Enable(index, on ? 1 : 0);
}

void F_DrawLightDefineAmbient(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const uint32_t colour = ArgUInt32(args, argc, 0);
    // Kept exactly as passed, top byte included, so draw_light_get_ambient returns the same
    // number; the colours of the eight lights are split into floats instead.
    g_ScriptLights.ambient = colour;
    GR_Light_SetAmbient(colour);
}

void F_DrawSetLighting(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    g_ScriptLights.lighting = ArgBool(args, argc, 0);
    GR_SetLighting(g_ScriptLights.lighting);
}

void F_DrawGetLighting(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = g_ScriptLights.lighting ? 1.0 : 0.0;
}

void F_DrawLightGetAmbient(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = static_cast<double>(g_ScriptLights.ambient);
}

void F_DrawLightGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc != 1) {
        Runtime_ReportError("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    // Read directly, without the missing-argument helper, because argc is known to be 1 here.
    const int32_t index = Arg_GetInt32(args, 0);
    if (index < 0 || index > 7) {
        Runtime_ReportError("draw_light_get() - light index out of range");
        return;
    }
    const ScriptLightStore& s = g_ScriptLights;
    // For a directional light these four are the reversed direction and 1, for a point light the
    // position and range.
    const float* v = s.type[index] == 0 ? s.direction[index] : s.posRange[index];
    uint32_t colour = 0;
    // Undoes the split in StoreColour, red back in the low byte. Since the stored alpha is full, a
    // light defined with colour 255 reports 0xFF0000FF, or 4278190335.
    for (int c = 0; c < 4; ++c) colour |= (static_cast<uint32_t>(s.colour[index][c] * 255.0f) & 0xFF) << (8 * c);
    const double values[7] = {s.enabled[index], static_cast<double>(s.type[index]), v[0], v[1], v[2], v[3],
                              static_cast<double>(colour)};
    RefDynamicArrayOfRValue* a = Array_Create(&result, 7);
    for (int i = 0; i < 7; ++i) *a->At(i) = values[i];
}

// An argument count of -1 marks the built-ins that vary: matrix_stack_push works with none or one,
// matrix_transform_vertex with or without w.
const BuiltinDef kMatrixBuiltins[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_build_lookat", F_MatrixBuildLookat, 9},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"matrix_transform_vertex", F_MatrixTransformVertex, -1},
    {"matrix_stack_push", F_MatrixStackPush, -1},
    {"matrix_stack_pop", F_MatrixStackPop, 0},
    {"matrix_stack_set", F_MatrixStackSet, 1},
    {"matrix_stack_clear", F_MatrixStackClear, 0},
    {"matrix_stack_top", F_MatrixStackTop, 0},
    {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0},
};

const BuiltinDef kLightBuiltins[] = {
    {"draw_set_lighting", F_DrawSetLighting, 1},
    {"draw_get_lighting", F_DrawGetLighting, 0},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient, 1},
    {"draw_light_define_direction", F_DrawLightDefineDirection, 5},
    {"draw_light_define_point", F_DrawLightDefinePoint, 6},
    {"draw_light_enable", F_DrawLightEnable, 2},
    {"draw_light_get_ambient", F_DrawLightGetAmbient, 0},
    {"draw_light_get", F_DrawLightGet, 1},
};

}  // namespace

void Matrix_Register() {
    // The static stack starts as zeros, not identity, so this has to run before a script uses it.
    // Running it again drops everything pushed.
    s_top = 0;
    Matrix_Identity(s_stack[0]);
    Function_AddGroup(kMatrixBuiltins, static_cast<int32_t>(std::size(kMatrixBuiltins)));
}

void Lights_Register() {
    Function_AddGroup(kLightBuiltins, static_cast<int32_t>(std::size(kLightBuiltins)));
}
