// The animation state: tracks of animations played over time, each track an entry that may be
// mixing out an older one (a crossfade of mixDuration seconds), with queued entries that follow
// the current one. Applying the state poses a skeleton's local values and slots; tracks apply in
// index order, higher tracks layering over lower ones.
//
// Events (start, interrupt, end, complete, dispose, and the animations' own event keys) are
// queued while updating and applying and delivered to the listener afterwards, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anim/skeleton/animation.h"
#include "anim/skeleton/skeleton_data.h"

namespace skel {

class AnimationState;
class Skeleton;

// Mix durations between pairs of animations, and the default for every other pair.
class AnimationStateData {
public:
    explicit AnimationStateData(const SkeletonData* data) : skeletonData(data) {}

    const SkeletonData* skeletonData;
    float defaultMix = 0;

    void SetMix(const Animation* from, const Animation* to, float duration);
    // False when either animation is not found.
    bool SetMix(std::string_view fromName, std::string_view toName, float duration);
    float GetMix(const Animation* from, const Animation* to) const;  // the pair's, else defaultMix

    struct Mix {
        const Animation* from;
        const Animation* to;
        float duration;
    };
    const std::vector<Mix>& Mixes() const { return mixes_; }

private:
    std::vector<Mix> mixes_;
};

// The numbering the listener sees.
enum class EventType : int { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

struct TrackEntry {
    const Animation* animation = nullptr;
    TrackEntry* next = nullptr;        // queued after this one
    TrackEntry* mixingFrom = nullptr;  // the older entry this one mixes out
    TrackEntry* mixingTo = nullptr;
    int trackIndex = 0;
    bool loop = false, holdPrevious = false, reverse = false;
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    float animationStart = 0, animationEnd = 0, animationLast = -1, nextAnimationLast = -1;
    float delay = 0, trackTime = 0, trackLast = -1, nextTrackLast = -1, trackEnd = 3.4028235e38f;
    float timeScale = 1;
    float alpha = 1, mixTime = 0, mixDuration = 0, interruptAlpha = 1, totalAlpha = 0;
    MixBlend mixBlend = MixBlend::Replace;
    void* rendererObject = nullptr;

    // The animation time the track time gives: wrapped into [start, end) when looping (a
    // negative track time wraps too), else held at the end.
    float AnimationTime() const;
    bool IsComplete() const { return trackTime >= animationEnd - animationStart; }

    // Filled by the state when animations change: the mode and, for timelines that hold, the
    // newer entry they hold for, one a timeline of the animation.
    std::vector<uint8_t> timelineMode;
    std::vector<TrackEntry*> timelineHoldMix;
    std::vector<float> timelinesRotation;  // the shortest-rotation memory of a crossfade
};

using AnimationStateListener = void (*)(AnimationState& state, EventType type, TrackEntry* entry, const Event* event);

class AnimationState {
public:
    explicit AnimationState(const AnimationStateData* data);
    ~AnimationState();  // disposes every entry (dispose events are not delivered)
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    const AnimationStateData* data;
    float timeScale = 1;
    AnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;

    // Advances every track by delta seconds (scaled). A negative delta steps back: track times
    // decrease and looping entries wrap backwards; event keys between the two times fire on
    // the next apply as for a wrap.
    void Update(float delta);
    // Poses the skeleton; false when no track applied anything.
    bool Apply(Skeleton& skeleton);

    // Replaces the track's current entry (mixing out from it, or outright when it was never
    // applied); the new entry's mix duration is the state data's for the pair.
    TrackEntry* SetAnimation(int track, const Animation* animation, bool loop);
    TrackEntry* SetAnimation(int track, std::string_view name, bool loop);  // null when not found
    // Queues an entry after the track's last one; a delay <= 0 starts it that many seconds
    // before the last entry's end (minus the mix duration).
    TrackEntry* AddAnimation(int track, const Animation* animation, bool loop, float delay);
    TrackEntry* SetEmptyAnimation(int track, float mixDuration);
    TrackEntry* AddEmptyAnimation(int track, float mixDuration, float delay);
    void ClearTrack(int track);
    void ClearTracks();

    TrackEntry* GetCurrent(int track) const;
    int TrackCount() const { return static_cast<int>(tracks_.size()); }

private:
    struct Queued {
        EventType type;
        TrackEntry* entry;
        const Event* event;
    };

    std::vector<TrackEntry*> tracks_;
    std::vector<Event> events_;  // fired by the timelines during an apply
    std::vector<Queued> queue_;
    std::vector<TrackEntry*> disposed_;
    bool draining_ = false;
    bool animationsChanged_ = false;
    std::vector<PropertyId> propertyIds_;  // scratch of the mode computation

    friend struct AnimationStateImpl;
};

}  // namespace skel
