/*
 * Holds one process-wide test function; with none installed, or for a null instance, every point
 * query answers false.
 */
#include "world/point_test.h"

namespace {
InstancePointTest s_pointTest = nullptr;
}  // namespace

void Instance_SetPointTest(InstancePointTest test) {
    s_pointTest = test;
}

InstancePointTest Instance_GetPointTest() {
    return s_pointTest;
}

bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise) {
    return instance && s_pointTest && s_pointTest(instance, x, y, precise);
}
