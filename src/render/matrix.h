// The matrix store every draw uses (view, projection, world and their products) and the 4 x 4
// matrix math of the runner. Matrices are 16 floats in row order; vectors are rows on the left
// (v' = v x M), so transforms compose left to right: world x view x projection.
#pragma once

#include <cstdint>

enum MatrixIndex : int32_t {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
};

void Matrix_Identity(float out[16]);
// out = a x b; out must be neither input.
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
// The same, with both inputs read first (out may be either).
float* Matrix_MultiplyCopy(float out[16], const float a[16], const float b[16]);
// Inverts m in place; false (m unchanged) when its determinant is exactly 0.
bool Matrix_Inverse(float m[16]);
void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
void Matrix_BuildOrtho(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float znear, float zfar);
void Matrix_BuildRotationZ(float out[16], float degrees);
// The script builder: translation, rotations in degrees, scales.
void Matrix_Build(float out[16], float x, float y, float z, float xr, float yr, float zr, float xs, float ys, float zs);

// The view-projection changed since the renderer last looked (its culling reads and clears it).
extern bool g_ViewProjectionChanged;

namespace Graphics {
void GetMatrix(int32_t index, float out[16]);
// Moves on whenever any matrix of the store is set: what was worked out from the matrices at
// one value still holds while it stays.
uint32_t MatrixGeneration();
// index 0-2: flushes the batch, stores, recomputes the products, marks the transforms dirty
// (with no device too: the store keeps what scripts set).
void SetMatrix(int32_t index, const float m[16]);
// Any of the three may be null.
void SetMatrices(const float* world, const float* view, const float* projection);
}  // namespace Graphics

// Sets view and projection for a 2D area: eye over the centre at z -16000, up rotated by -angle
// (degrees), orthographic width x height with the far plane at 32000.
void GR_D3D_SetViewArea(float x, float y, float width, float height, float angle);
// The area of the last GR_D3D_SetViewArea (the view being drawn) as left, top, right, bottom.
// Records the view being drawn without touching the matrices (cameras set their own).
void GR_D3D_RememberViewArea(float x, float y, float width, float height);
void GR_D3D_GetViewArea(float* left, float* top, float* right, float* bottom);
