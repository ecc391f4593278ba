// Property tables of the curve classes' script view ("AnimationCurve", "AnimationCurveChannel",
// "CurvePoint"), used by their native-class descriptors.
#pragma once

#include <cstdint>

#include "runtime/object.h"

extern const NativePropertyRecord kAnimCurveProperties[];
extern const int32_t kAnimCurvePropertyCount;
extern const NativePropertyRecord kAnimCurveChannelProperties[];
extern const int32_t kAnimCurveChannelPropertyCount;
extern const NativePropertyRecord kCurvePointProperties[];
extern const int32_t kCurvePointPropertyCount;
