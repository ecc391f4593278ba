// Key search and the curves between keys of a timeline (skeleton_data.h): linear, stepped, or a
// cubic bezier from (t0, v0) through two control points to (t1, v1), sampled at load at
// kBezierSamples inner points and read back by linear interpolation between samples.
#pragma once

#include "skeleton/skeleton_data.h"

namespace skel {

// The key curves of a timeline of `frameCount` keys: all linear.
void Timeline_InitCurves(Timeline& timeline, int frameCount);
void Timeline_SetStepped(Timeline& timeline, int frame);
// Makes the curve from key `frame` to the next a bezier for value `value` (0 based). A key's
// values are given in order 0, 1, ...: value 0 appends the key's samples block and marks the
// key, and later values append theirs after it. cx1 and cx2 are absolute times, cy1 and cy2
// absolute values, as the 4.0 format writes them.
void Timeline_SetBezier(Timeline& timeline, int frame, int value, float t0, float v0, float cx1, float cy1,
                        float cx2, float cy2, float t1, float v1);

// The key at or before `time`: the last key whose time is <= time; 0 before the first key.
int Timeline_Search(const Timeline& timeline, float time);

// Value `value` of the timeline at `time`, which lies at or after key `frame` (from
// Timeline_Search): the key's own value after the last key or with a stepped curve, else the
// curve's value between the key and the next.
float Timeline_CurveValue(const Timeline& timeline, int frame, int value, float time);

// For timelines whose keys hold no values (deform keys): how far `time` is from key `frame` to
// the next, 0 to 1, by the key's curve (a bezier running from 0 at the key to 1 at the next); 0
// after the last key or with a stepped curve.
float Timeline_CurvePercent(const Timeline& timeline, int frame, float time);

}  // namespace skel
