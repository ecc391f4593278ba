// Applying an animation's timelines to a posed skeleton at a time, with a weight (alpha) and a
// blend: setup (start from the setup pose), first (from setup, mixing toward the current pose by
// alpha), replace (mix from the current pose) and add (add to the current pose).
#pragma once

#include <vector>

#include "anim/skeleton/skeleton_data.h"

namespace skel {

class Skeleton;

enum class MixBlend : uint8_t { Setup, First, Replace, Add };
enum class MixDirection : uint8_t { In, Out };  // Out: the animation is being mixed out

// Applies one timeline. `lastTime` is the time of the previous apply (event keys after it up to
// `time` fire into `events` when it is not null; lastTime > time means the animation wrapped or
// stepped back). Before the first key, setup and first restore the setup value (first by alpha)
// and the others leave the pose alone.
void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float lastTime, float time,
                    std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction);

// Applies every timeline of the animation. With `loop` and a duration above 0, both times are
// wrapped into the animation's length first (lastTime too, when it is not negative).
void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction);

}  // namespace skel
