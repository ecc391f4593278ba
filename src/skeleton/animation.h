// Applying an animation's timelines to a posed skeleton at a time, with a weight (alpha) and a
// blend: setup (start from the setup pose), first (from setup, mixing toward the current pose by
// alpha), replace (mix from the current pose) and add (add to the current pose).
#pragma once

#include <vector>

#include "skeleton/skeleton_data.h"

namespace skel {

class Skeleton;

enum class MixBlend : uint8_t { Setup, First, Replace, Add };
enum class MixDirection : uint8_t { In, Out };  // Out: the animation is being mixed out

// Applies one timeline. `lastTime` is the time of the previous apply (event keys after it up to
// `time` fire into `events` when it is not null; lastTime > time is taken as a wrap: the keys
// after lastTime, then those from the start up to time; the animation state fires its own, for
// steps back too). Before the first key, setup and first restore the setup value (first by
// alpha) and the others leave the pose alone.
void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float lastTime, float time,
                    std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction);

// A rotate timeline crossfaded (alpha below 1, blend setup, first or replace) the short way from
// the value it mixes from to the keyed one. `memory` (2 floats, zero at the start of a crossfade)
// keeps the last turn taken so that the turn stays continuous when the difference passes 180
// degrees while the mix goes on, instead of flipping to the other side.
void RotateTimeline_ApplyShortest(const Timeline& timeline, Skeleton& skeleton, float time, float alpha,
                                  MixBlend blend, float* memory);

// The keys of an event timeline met moving forward from `from` to `to` (from < key <= to, or
// from <= key with `fromIncluded`), appended to `events` in key order.
void EventTimeline_Forward(const Timeline& timeline, float from, float to, bool fromIncluded,
                           std::vector<Event>& events);
// The keys met moving back from `from` to `to` (to <= key < from, or key <= from with
// `fromIncluded`), appended latest first.
void EventTimeline_Backward(const Timeline& timeline, float from, float to, bool fromIncluded,
                            std::vector<Event>& events);

// Fills each timeline's `properties` from its kind and target (a deform timeline keys its slot's
// attachment), and the animation's sorted `propertyIds` and its duration (the last key time), as
// the skeleton reader does: for animations built in code.
void Animation_Index(Animation& animation);

// Applies every timeline of the animation. With `loop` and a duration above 0, both times are
// wrapped into the animation's length first (lastTime too, when it is not negative).
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction);

}  // namespace skel
