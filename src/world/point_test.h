// The point test of instance masks: whether an instance's collision mask covers a point. The
// collision module installs the test (sprite masks, bounding boxes, precise per-pixel masks);
// until then no instance has a mask, so none covers any point.
#pragma once

struct CInstance;

// precise: a precise mask is tested pixel by pixel, else its bounding box.
using InstancePointTest = bool (*)(CInstance* instance, float x, float y, bool precise);

// Installs the test (null: none, no mask covers any point).
void Instance_SetPointTest(InstancePointTest test);
InstancePointTest Instance_GetPointTest();
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
