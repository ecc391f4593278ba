#include "render/matrix.h"

#include <cmath>
#include <cstring>

#include "render/batcher.h"
#include "render/shader.h"
#include "render/state_block.h"

bool g_ViewProjectionChanged = false;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

float s_store[5][16] = {};
uint32_t s_generation = 1;

void Normalise(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0.0f)
        for (int i = 0; i < 3; ++i) v[i] /= len;
}

void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Recompute(bool worldView) {
    if (worldView) Matrix_Multiply(s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_WORLD], s_store[MATRIX_VIEW]);
    Matrix_Multiply(s_store[MATRIX_WORLD_VIEW_PROJECTION], s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_PROJECTION]);
    g_StateDirty |= SB_DIRTY_TRANSFORMS;
    ++s_generation;
    // The applied game shader reads the store as zn_Matrices.
    Shader_UploadMatrices();
}

}  // namespace

void Matrix_Identity(float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void Matrix_Multiply(float out[16], const float a[16], const float b[16]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

float* Matrix_MultiplyCopy(float out[16], const float a[16], const float b[16]) {
    float ca[16], cb[16];
    std::memcpy(ca, a, sizeof ca);
    std::memcpy(cb, b, sizeof cb);
    Matrix_Multiply(out, ca, cb);
    return out;
}

void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(z);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float x[3];
    Cross(x, u, z);
    Normalise(x);
    float y[3];
    Cross(y, z, x);
    Normalise(y);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = x[0], out[4] = x[1], out[8] = x[2];
    out[1] = y[0], out[5] = y[1], out[9] = y[2];
    out[2] = z[0], out[6] = z[1], out[10] = z[2];
    out[12] = -Dot(x, eye);
    out[13] = -Dot(y, eye);
    out[14] = -Dot(z, eye);
    out[15] = 1.0f;
}

void Matrix_BuildOrtho(float out[16], float w, float h, float n, float f) {
    Matrix_Identity(out);
    if (w == 0.0f || h == 0.0f || n == f) return;
    out[0] = 2.0f / w;
    out[5] = 2.0f / h;
    out[10] = 1.0f / (f - n);
    out[14] = n / (n - f);
    out[15] = 1.0f;
}

void Matrix_BuildPerspective(float out[16], float w, float h, float n, float f) {
    Matrix_Identity(out);
    if (w == 0.0f || h == 0.0f || n == f) return;
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * n / w;
    out[5] = 2.0f * n / h;
    out[10] = f / (f - n);
    out[11] = 1.0f;
    out[14] = -n * f / (f - n);
}

void Matrix_BuildPerspectiveFov(float out[16], float fov, float aspect, float n, float f) {
    Matrix_Identity(out);
    if (fov == 0.0f || aspect == 0.0f || n == f) return;
    std::memset(out, 0, 16 * sizeof(float));
    const float t = std::tan(fov / 2.0f);
    out[5] = 1.0f / t;
    out[0] = (1.0f / t) / aspect;
    out[10] = f / (f - n);
    out[11] = 1.0f;
    out[14] = -n * f / (f - n);
}

void Matrix_BuildRotationZ(float out[16], float degrees) {
    const float a = degrees * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = c;
    out[1] = -s;
    out[4] = s;
    out[5] = c;
    out[10] = 1.0f;
    out[15] = 1.0f;
}

void Matrix_Build(float out[16], float x, float y, float z, float xr, float yr, float zr, float xs, float ys, float zs) {
    const float ax = xr * kDegToRad, ay = yr * kDegToRad, az = zr * kDegToRad;
    const float sx = std::sin(ax), cx = std::cos(ax);
    const float sy = std::sin(ay), cy = std::cos(ay);
    const float sz = std::sin(az), cz = std::cos(az);
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = (cz * cy + sx * sy * sz) * xs;
    out[1] = (sx * sy * cz - sz * cy) * ys;
    out[2] = (sy * cx) * zs;
    out[4] = (sz * cx) * xs;
    out[5] = (cz * cx) * ys;
    out[6] = -sx * zs;
    out[8] = (sx * sz * cy - cz * sy) * xs;
    out[9] = (sx * cy * cz + sy * sz) * ys;
    out[10] = (cy * cx) * zs;
    out[12] = x;
    out[13] = y;
    out[14] = z;
    out[15] = 1.0f;
}

namespace Graphics {

uint32_t MatrixGeneration() {
    return s_generation;
}

void GetMatrix(int32_t index, float out[16]) {
    if (index < 0 || index > 4) return;
    std::memcpy(out, s_store[index], sizeof s_store[index]);
}

void SetMatrix(int32_t index, const float m[16]) {
    if (index < 0 || index > 2) return;
    FlushBatch();
    std::memcpy(s_store[index], m, sizeof s_store[index]);
    Recompute(true);
    if (index == MATRIX_VIEW || index == MATRIX_PROJECTION) g_ViewProjectionChanged = true;
}

void SetMatrices(const float* world, const float* view, const float* projection) {
    FlushBatch();
    if (view) std::memcpy(s_store[MATRIX_VIEW], view, sizeof s_store[0]), g_ViewProjectionChanged = true;
    if (projection) std::memcpy(s_store[MATRIX_PROJECTION], projection, sizeof s_store[0]), g_ViewProjectionChanged = true;
    if (world) std::memcpy(s_store[MATRIX_WORLD], world, sizeof s_store[0]);
    Recompute(view || world);
}

}  // namespace Graphics

namespace {
float s_viewArea[4] = {0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

void GR_D3D_GetViewArea(float* left, float* top, float* right, float* bottom) {
    *left = s_viewArea[0], *top = s_viewArea[1], *right = s_viewArea[2], *bottom = s_viewArea[3];
}

void GR_D3D_RememberViewArea(float x, float y, float width, float height) {
    s_viewArea[0] = x, s_viewArea[1] = y, s_viewArea[2] = x + width, s_viewArea[3] = y + height;
}

void GR_D3D_SetViewArea(float x, float y, float width, float height, float angle) {
    s_viewArea[0] = x, s_viewArea[1] = y, s_viewArea[2] = x + width, s_viewArea[3] = y + height;
    const float cxp = x + width / 2.0f, cyp = y + height / 2.0f;
    const float eye[3] = {cxp, cyp, -16000.0f};
    const float target[3] = {cxp, cyp, 0.0f};
    const float a = -angle * kDegToRad;
    // Up is screen-up (y grows downwards), turned by -angle.
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, target, up);
    Matrix_BuildOrtho(projection, width, -height, 1.0f, 32000.0f);
    Graphics::SetMatrices(nullptr, view, projection);
}

bool Matrix_Inverse(float m[16]) {
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0) return false;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(inv[i] / det);
    return true;
}
