// The "3D.." group's renderer built-ins: matrix_* with the matrix stack, and the lights.
#pragma once

void Matrix_Register();
void Lights_Register();
