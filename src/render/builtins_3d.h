// The "3D.." group's renderer built-ins: matrix_* with the matrix stack, and the lights.
#pragma once

void Matrix_Register();
void Lights_Register();
// gpu_get_* / gpu_set_*, the state stack and its ds_map form, draw_flush, draw_texture_flush.
void GpuState_Register();
