// Math and random built-ins of the "Math.." group, and the direct entry points that compiled
// scripts call instead of the table entries.
#pragma once

#include <cstdint>

#include "runtime/value.h"

// Adds the math built-ins (rounding, powers, trigonometry, list functions, geometry, the
// comparison epsilon) to the function table.
void MathBuiltins_Register();
// Adds the random built-ins.
void RandomBuiltins_Register();

double Math_Abs(double x);
double Math_Sign(double x);
double Math_DegToRad(double x);
// max and min over an array of value pointers: a copy of the winning value (0 for none).
void Math_Max(RValue& result, int count, RValue** values);
void Math_Min(RValue& result, int count, RValue** values);
float Math_PointDirection(float x1, float y1, float x2, float y2);
// irandom for compiled code: an integer in [0, n] or [n, 0], two draws.
double Math_IRandom(int64_t n);

// The rounding of `round`: nearest, ties to even; infinities and NaN unchanged; a value whose
// rounding does not fit a signed 64-bit integer gives 0.
double Math_Round(double x);
