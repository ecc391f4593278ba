// The animation state: tracks of animations played over time, each track an entry that may be
// mixing out an older one (a crossfade of mixDuration seconds), with queued entries that follow
// the current one. Applying the state poses a skeleton's local values and slots; tracks apply in
// index order, higher tracks layering over lower ones.
//
// A track's pose is a crossfade, recursively: the current entry's values mixed over the pose of
// the entry it mixes from by the mix's progress (mixTime / mixDuration); a property the current
// animation does not key fades from the older pose back to what lies under the track (the setup
// pose on track 0 or for properties no lower track keys, else the lower tracks' pose). The state
// works out, when animations change, which entry keys each property first and which newer
// entries key it again, and turns that into one weight a timeline each apply; a crossfaded
// rotation turns the short way and keeps turning that way while the difference passes 180
// degrees. Attachments and the draw order do not mix: an entry mixing out keeps its keys while
// the mix is below its thresholds, then gives the setup value back unless a newer entry keys it.
//
// Events (start, interrupt, end, complete, dispose, and the animations' own event keys) are
// queued while updating and applying and delivered to the listener afterwards, in order.
//
// Time may step back (a negative delta): track times decrease, a looping entry's track time is
// kept in [0, duration) by whole loops and a non-looping one stops at 0; the event keys met on
// the way back fire, latest first, each key once a step (a key fires when the time arrives on or
// passes it, in either direction: a step back from 0.5 to 0.4 fires a key at 0.4, not one at
// 0.5). Complete events fire only going forward. Mixing and delays always progress by the step's
// size, so a crossfade finishes while playing backwards too. A track time written between two
// applies is taken as a move from the last applied time the shorter way round a loop (forward
// or back), so setting the next or the previous frame fires the keys in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "skeleton/animation.h"
#include "skeleton/skeleton_data.h"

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
    bool loop = false;
    // Below these mix progresses an entry mixing out still fires its events, shows its
    // attachment keys and orders the slots.
    float eventThreshold = 0, attachmentThreshold = 0, drawOrderThreshold = 0;
    float animationStart = 0, animationEnd = 0, animationLast = -1;
    // trackLast: the track time of the last apply (-1 before the first).
    float delay = 0, trackTime = 0, trackLast = -1, trackEnd = 3.4028235e38f;
    // The track time as the state last left it: another one was written (a seek).
    float trackTimeSeen = 0;
    float timeScale = 1;
    float alpha = 1, mixTime = 0, mixDuration = 0;
    MixBlend mixBlend = MixBlend::Replace;
    void* rendererObject = nullptr;

    // The animation time the track time gives: wrapped into [start, end) when looping (a
    // negative track time wraps too), else held at the end.
    float AnimationTime() const;
    bool IsComplete() const { return trackTime >= animationEnd - animationStart; }

    // Filled by the state when animations change, one a timeline of the animation.
    struct TimelineMix {
        bool first = true;        // no lower track, older entry or earlier timeline keys it
        uint32_t newerKeys = 0;   // bit j: the entry j newer in the chain keys it too
        int32_t holdNext = -1;    // the nearest newer timeline keying it: depth << 20 | index
        float weight = 0, keep = 1;  // of the apply being made
    };
    std::vector<TimelineMix> timelineMix;
    std::vector<float> timelinesRotation;  // the shortest-rotation memory: total, valid a timeline
    bool mixAppliedDone = false;  // applied with its mix complete: what it mixes from may go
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
        int event;  // into events_ for Event, else -1
    };

    std::vector<TrackEntry*> tracks_;
    std::vector<Event> events_;  // fired during an apply, delivered by the queue
    std::vector<Queued> queue_;
    bool draining_ = false;
    bool animationsChanged_ = false;
    std::vector<PropertyId> propertyIds_;  // scratch of the mode computation
    std::vector<TrackEntry*> chain_;       // scratch: a track's entries, newest first
    std::vector<float> chainMix_;          // scratch: each chain entry's mix progress

    friend struct AnimationStateImpl;
};

}  // namespace skel
