/*
 * Plays animations on numbered tracks and poses a skeleton from them. A track slot points at its
 * current entry, which links to queued entries through `next` and to the ones it is fading out
 * through `mixingFrom`, newest to oldest. Update moves the clocks and Apply writes the pose, and
 * they work as a pair: a queued entry starts, or a finished mix is dropped, in the Update that
 * follows an Apply which reached that point. Starting or ending an entry sets
 * `animationsChanged_`, so that the next Apply rebuilds the per-timeline layout its weights rely
 * on. Listener notices go through one queue that is drained at the end of the public calls, where
 * ended entries are also deleted.
 */
#include "skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "skeleton/skeleton.h"

namespace skel {

namespace {

// The animation of empty entries: no timelines, no length.
const Animation& EmptyAnimation() {
    static const Animation empty{"<empty>", 0, {}, {}};
    return empty;
}

// Entries a track's chain may hold at once (the weights keep one bit a newer entry); older ones
// beyond are ended.
constexpr size_t kMaxChain = 32;

// How far an entry has faded in, 0 to 1: 0.1 s into a 0.4 s mix gives 0.25. With nothing below it,
// or with a mix of no length, the entry counts as fully in, which also avoids a division by zero.
float MixProgress(const TrackEntry& e) {
    if (!e.mixingFrom) return 1;
    return e.mixDuration > 0 ? std::min(1.0f, e.mixTime / e.mixDuration) : 1;
}

// The animation time of a track time, as TrackEntry::AnimationTime.
float AnimationTimeAt(const TrackEntry& e, float trackTime) {
    const float duration = e.animationEnd - e.animationStart;
    if (e.loop) {
        if (duration <= 0) return e.animationStart;
        float t = std::fmod(trackTime, duration);
        // fmod keeps the sign of the track time, so a negative remainder is lifted into the loop:
        // -0.25 in a loop of 1 becomes 0.75.
        if (t < 0) t += duration;
        // Adding the length to a tiny negative remainder can round up to the length itself. The
        // result stays below the end, so a loop's end reads as its start.
        if (t >= duration) t = 0;
        return e.animationStart + t;
    }
    return std::min(e.animationStart + std::max(trackTime, 0.0f), e.animationEnd);
}

bool KeysAny(const Animation& animation, const std::vector<PropertyId>& ids) {
    for (PropertyId id : ids)
        if (animation.HasProperty(id)) return true;
    return false;
}

// Index of the first timeline that keys at least one of the ids, or -1. KeysAny answers from the
// animation's own property set while this scans the timelines, so the caller still checks for -1.
int TimelineKeying(const Animation& animation, const std::vector<PropertyId>& ids) {
    for (size_t i = 0; i < animation.timelines.size(); ++i)
        for (PropertyId id : animation.timelines[i].properties)
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) return static_cast<int>(i);
    return -1;
}

}  // namespace

float TrackEntry::AnimationTime() const { return AnimationTimeAt(*this, trackTime); }

// ---- state data -------------------------------------------------------------------------------

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    if (!from || !to) return;
    // A pair has a direction: A to B and B to A are separate entries. Updating a known pair in
    // place keeps one entry a pair, which GetMix's first match relies on.
    for (Mix& m : mixes_) {
        if (m.from == from && m.to == to) {
            m.duration = duration;
            return;
        }
    }
    mixes_.push_back(Mix{from, to, duration});
}

bool AnimationStateData::SetMix(std::string_view fromName, std::string_view toName, float duration) {
    if (!skeletonData) return false;
    const Animation* from = skeletonData->FindAnimation(fromName);
    const Animation* to = skeletonData->FindAnimation(toName);
    if (!from || !to) return false;
    SetMix(from, to, duration);
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    for (const Mix& m : mixes_)
        if (m.from == from && m.to == to) return m.duration;
    return defaultMix;
}

// ---- the state --------------------------------------------------------------------------------

struct AnimationStateImpl {
    // An event is queued as its index in `events_`, not as a pointer, because that vector can
    // still grow and move its elements before the queue is drained. -1 means the notice carries no
    // event.
    static void Queue(AnimationState& s, EventType type, TrackEntry* entry, int event = -1) {
        s.queue_.push_back(AnimationState::Queued{type, entry, event});
    }

    // Ends an entry: its end event, then its dispose (it is freed once that is delivered).
    static void End(AnimationState& s, TrackEntry* entry) {
        Queue(s, EventType::End, entry);
        Queue(s, EventType::Dispose, entry);
    }

    // Drops the queued entries behind this one. They never started, so they get a dispose notice
    // but no end. They are freed later, in Drain, so reading their links here is still valid.
    static void DisposeNext(AnimationState& s, TrackEntry* entry) {
        for (TrackEntry* next = entry->next; next;) {
            TrackEntry* after = next->next;
            Queue(s, EventType::Dispose, next);
            next = after;
        }
        entry->next = nullptr;
    }

    // Ends every entry from `entry` down its mixing chain.
    static void EndChain(AnimationState& s, TrackEntry* entry) {
        // Goes from newer to older and unlinks each entry before queueing its notices. The caller
        // must clear its own pointer to the first entry, be it a track slot or a newer entry's
        // `mixingFrom`, or it would dangle after the drain.
        while (entry) {
            TrackEntry* from = entry->mixingFrom;
            entry->mixingFrom = nullptr;
            entry->mixingTo = nullptr;
            DisposeNext(s, entry);
            End(s, entry);
            entry = from;
        }
    }

    static void Drain(AnimationState& s) {
        // A listener may call back into the state, which ends in another Drain. That inner call
        // returns here, and the notices it added are delivered by the outer loop, which reads the
        // queue's size again at each step.
        if (s.draining_) return;
        s.draining_ = true;
        for (size_t i = 0; i < s.queue_.size(); ++i) {
            // Copied, because a listener that queues more notices can make the vector reallocate.
            const AnimationState::Queued q = s.queue_[i];
            if (s.listener) s.listener(s, q.type, q.entry, q.event >= 0 ? &s.events_[q.event] : nullptr);
            // Deleted after the listener call, so the entry can still be read during its own
            // dispose notice.
            if (q.type == EventType::Dispose) delete q.entry;
        }
        s.queue_.clear();
        s.events_.clear();
        s.draining_ = false;
    }

    static TrackEntry* NewEntry(AnimationState& s, int track, const Animation* animation, bool loop,
                                const TrackEntry* last) {
        auto* e = new TrackEntry;
        e->trackIndex = track;
        e->animation = animation;
        e->loop = loop;
        e->animationEnd = animation->duration;
        // The mix length is looked up for the pair (entry before, new animation). It is 0 when
        // there is no entry before it or no state data, which makes the change a cut.
        e->mixDuration = last && s.data ? s.data->GetMix(last->animation, animation) : 0;
        return e;
    }

    static TrackEntry*& Track(AnimationState& s, int track) {
        // Growing fills the gap with null slots: asking for track 3 on an empty state creates 0 to
        // 3. It also invalidates slot references taken earlier. The track must not be negative,
        // which the callers check.
        if (track >= static_cast<int>(s.tracks_.size())) s.tracks_.resize(track + 1, nullptr);
        return s.tracks_[track];
    }

    static void SetCurrent(AnimationState& s, int track, TrackEntry* entry, bool interrupt) {
        TrackEntry*& slot = Track(s, track);
        TrackEntry* from = slot;
        slot = entry;
        if (from) {
            if (interrupt) Queue(s, EventType::Interrupt, from);
            // The old entry goes below the new one even when the mix has no length. It is then
            // applied once more under a fully mixed-in entry, and the following update removes it.
            entry->mixingFrom = from;
            from->mixingTo = entry;
            entry->mixTime = 0;
            // Being mixed out is a new crossfade for the old entry, so the turns its rotate
            // timelines remember from an earlier one must not carry over.
            std::fill(from->timelinesRotation.begin(), from->timelinesRotation.end(), 0.0f);
        }
        Queue(s, EventType::Start, entry);
        s.animationsChanged_ = true;
    }

    static TrackEntry* Set(AnimationState& s, int track, const Animation* animation, bool loop) {
        if (!animation || track < 0) return nullptr;
        bool interrupt = true;
        TrackEntry* current = Track(s, track);
        if (current) {
            DisposeNext(s, current);
            // Example: A plays, then B and C are set with no apply between. B gets interrupt, end
            // and dispose, and C mixes from A with the length stored for A to C. A was already
            // told of its interruption when B replaced it, hence `interrupt` is false.
            if (current->trackLast < 0) {
                // Never applied: replaced outright, what it mixed from carries over.
                TrackEntry* from = current->mixingFrom;
                s.tracks_[track] = from;
                if (from) from->mixingTo = nullptr;
                current->mixingFrom = nullptr;
                Queue(s, EventType::Interrupt, current);
                End(s, current);
                current = from;
                interrupt = false;
            }
        }
        TrackEntry* entry = NewEntry(s, track, animation, loop, current);
        SetCurrent(s, track, entry, interrupt);
        return entry;
    }

    static TrackEntry* Add(AnimationState& s, int track, const Animation* animation, bool loop, float delay,
                           const float* mixDuration) {
        if (!animation || track < 0) return nullptr;
        TrackEntry* last = Track(s, track);
        if (last)
            while (last->next) last = last->next;
        TrackEntry* entry = NewEntry(s, track, animation, loop, last);
        // Must come before the delay is worked out, since that subtracts the entry's mix length.
        if (mixDuration) entry->mixDuration = *mixDuration;
        if (!last) {
            SetCurrent(s, track, entry, true);
            // On an empty track the entry becomes current at once, and its delay is a wait that
            // Update counts down. Behind another entry, the delay is instead a track time of that
            // entry.
            entry->delay = std::max(0.0f, delay);
            return entry;
        }
        last->next = entry;
        if (delay <= 0) {
            // Relative to the end of the last entry (of its current loop), less the mix.
            const float duration = last->animationEnd - last->animationStart;
            // Example: the last entry loops with length 2 and is at 5, the mix is 0.2 and the
            // delay 0. Its current loop ends at 2 * (1 + 2) = 6, so the new one starts at 5.8. Not
            // looping and at 0.5, the end is 2 and the start 1.8. A negative delay moves the start
            // earlier still.
            if (duration > 0) {
                if (last->loop)
                    delay += duration * (1 + std::floor(last->trackTime / duration));
                else
                    delay += std::max(duration, last->trackTime);
                delay -= entry->mixDuration;
            } else {
                // An entry of no length has no end to count from, so the new one is due at the
                // track time already reached, whatever delay was passed.
                delay = last->trackTime;
            }
        }
        entry->delay = delay;
        return entry;
    }

    // Ends the current entry with all it mixes from and all queued behind it. The skeleton is not
    // touched: the pose the track last wrote stays as it is.
    static void Clear(AnimationState& s, int track) {
        if (track < 0 || track >= static_cast<int>(s.tracks_.size())) return;
        TrackEntry* current = s.tracks_[track];
        if (!current) return;
        s.tracks_[track] = nullptr;
        EndChain(s, current);
        s.animationsChanged_ = true;
    }

    // Moves an entry's track time; see the header for stepping back.
    static void Advance(TrackEntry& e, float delta) {
        // Has to run before Move: the line after it copies the new time into `trackTimeSeen`, and
        // a time written from outside would then go unnoticed.
        TakeWrittenTime(e);
        Move(e, delta);
        e.trackTimeSeen = e.trackTime;
    }

    // A track time written since the state last moved it: the last applied time becomes the
    // one the shorter way round a loop from it (straight for a non-looping entry), so the next
    // apply sees the keys in between.
    static void TakeWrittenTime(TrackEntry& e) {
        // Exact float comparison works here because `trackTimeSeen` is a plain copy of the time
        // the state last left.
        if (e.trackTime == e.trackTimeSeen) return;
        const float duration = e.animationEnd - e.animationStart;
        const bool looping = e.loop && duration > 0;
        if (!looping) e.trackTime = std::max(0.0f, e.trackTime);
        e.trackTimeSeen = e.trackTime;
        if (e.trackLast < 0) return;
        float step = AnimationTimeAt(e, e.trackTime) - AnimationTimeAt(e, e.trackLast);
        // Brings the step to within half a loop. Example with length 1: last applied at 0.9,
        // written time 5.1. The raw step is 0.1 - 0.9 = -0.8, a whole loop is added, and the step
        // of 0.2 puts the last time at 4.9.
        if (looping) step -= duration * std::floor(step / duration + 0.5f);
        float last = e.trackTime - step;
        // A negative last time would read as "never applied", so both times move up by whole
        // loops. Written 0.1 after 0.9 in a loop of 1 gives a last time of -0.1, which becomes 0.9
        // with the track time at 1.1.
        if (last < 0 && looping) {
            const float shift = duration * std::ceil(-last / duration);
            last += shift;
            e.trackTime = e.trackTimeSeen = e.trackTime + shift;
        }
        e.trackLast = std::max(0.0f, last);
    }

    static void Move(TrackEntry& e, float delta) {
        e.trackTime += delta;
        if (e.trackTime >= 0) return;
        const float duration = e.animationEnd - e.animationStart;
        // Stepping back past 0 shifts both times by whole loops, which keeps their distance and so
        // the direction QueueEvents sees. With length 2, going from 0.5 back by 1 gives -0.5,
        // stored as 1.5 with the last time at 2.5.
        if (e.loop && duration > 0) {
            const float shift = duration * std::ceil(-e.trackTime / duration);
            e.trackTime = std::max(0.0f, e.trackTime + shift);
            if (e.trackLast >= 0) e.trackLast += shift;
        } else {
            e.trackTime = 0;
        }
    }

    // Advances the entries a current entry mixes from and the mixes; once an entry was applied
    // with its mix complete, everything below it goes.
    static void UpdateMixingFrom(AnimationState& s, TrackEntry* to, float delta) {
        while (TrackEntry* from = to->mixingFrom) {
            // The flag is set by an apply made at full mix, so the older entries go only after the
            // pose has been written with the final weights.
            if (to->mixAppliedDone) {
                EndChain(s, from);
                to->mixingFrom = nullptr;
                s.animationsChanged_ = true;
                return;
            }
            Advance(*from, delta * from->timeScale);
            // Mix time counts without the entry's own time scale and by absolute value, so a fade
            // goes on even while the animations are played backwards.
            to->mixTime += std::fabs(delta);
            to = from;
        }
    }

    // ---- modes ----

    static bool AddProperty(AnimationState& s, PropertyId id) {
        // The list is kept sorted for the binary search. The result tells whether the property was
        // new, that is, not claimed by an entry handled earlier.
        auto it = std::lower_bound(s.propertyIds_.begin(), s.propertyIds_.end(), id);
        if (it != s.propertyIds_.end() && *it == id) return false;
        s.propertyIds_.insert(it, id);
        return true;
    }

    static void Chain(AnimationState& s, TrackEntry* current) {
        // Index 0 is the current entry and higher indices are older ones. The weights, `newerKeys`
        // and `holdNext` all use this numbering.
        s.chain_.clear();
        for (TrackEntry* e = current; e; e = e->mixingFrom) s.chain_.push_back(e);
    }

    static void ComputeModes(AnimationState& s) {
        // Cleared once for all tracks, not for each: a property claimed on a lower track is not
        // "first" on a higher one, which therefore layers over the pose instead of restarting from
        // setup.
        s.propertyIds_.clear();
        for (TrackEntry* current : s.tracks_) {
            if (!current) continue;
            Chain(s, current);
            if (s.chain_.size() > kMaxChain) {
                TrackEntry* keep = s.chain_[kMaxChain - 1];
                EndChain(s, keep->mixingFrom);
                keep->mixingFrom = nullptr;
                s.chain_.resize(kMaxChain);
            }
            // Oldest to newest, the order in which the entries are applied, so the oldest one
            // keying a property is the one to claim it.
            for (int k = static_cast<int>(s.chain_.size()) - 1; k >= 0; --k) {
                TrackEntry& e = *s.chain_[k];
                const std::vector<Timeline>& timelines = e.animation->timelines;
                e.timelineMix.assign(timelines.size(), TrackEntry::TimelineMix{});
                // Kept when the size still fits, so a crossfade in progress does not lose its
                // remembered turn when another entry starts or ends.
                if (e.timelinesRotation.size() != timelines.size() * 2) e.timelinesRotation.assign(timelines.size() * 2, 0.0f);
                for (size_t ti = 0; ti < timelines.size(); ++ti) {
                    const Timeline& t = timelines[ti];
                    TrackEntry::TimelineMix& m = e.timelineMix[ti];
                    // A timeline keying several properties (translate: x and y) counts as first
                    // when any of them is new: it then mixes from setup, so its pose never
                    // depends on the frame before.
                    m.first = t.properties.empty();
                    for (PropertyId id : t.properties)
                        if (AddProperty(s, id)) m.first = true;
                    // Runs from the nearest newer entry to the current one, so `holdNext` ends up
                    // naming the nearest one that shares a property, while `newerKeys` collects a
                    // bit for each such entry.
                    for (int j = k - 1; j >= 0; --j) {
                        const Animation& newer = *s.chain_[j]->animation;
                        if (!KeysAny(newer, t.properties)) continue;
                        m.newerKeys |= 1u << j;
                        if (m.holdNext < 0) {
                            const int index = TimelineKeying(newer, t.properties);
                            // Packs chain index and timeline index into one int: entry 2, timeline
                            // 5 is 2 * 1048576 + 5 = 2097157. Timeline indices must stay below
                            // 1048576, and -1 stands for no such entry.
                            if (index >= 0) m.holdNext = (j << 20) | index;
                        }
                    }
                }
            }
        }
    }

    // ---- applying ----

    static void QueueFired(AnimationState& s, TrackEntry* e, size_t from) {
        for (size_t i = from; i < s.events_.size(); ++i) Queue(s, EventType::Event, e, static_cast<int>(i));
    }

    // The event keys and the completion the entry's track time went through since its last apply.
    static void QueueEvents(AnimationState& s, TrackEntry* e) {
        TakeWrittenTime(*e);
        const float last = e->trackLast, now = e->trackTime;
        const float duration = e->animationEnd - e->animationStart;
        const float start = e->animationStart, end = e->animationEnd;
        const float t0 = AnimationTimeAt(*e, last), t1 = AnimationTimeAt(*e, now);
        const bool firstApply = last < 0;
        const auto forward = [&](float from, float to, bool included) {
            const size_t at = s.events_.size();
            for (const Timeline& t : e->animation->timelines)
                if (t.kind == TimelineKind::Event) EventTimeline_Forward(t, from, to, included, s.events_);
            QueueFired(s, e, at);
        };
        const auto backward = [&](float from, float to, bool included) {
            const size_t at = s.events_.size();
            for (const Timeline& t : e->animation->timelines)
                if (t.kind == TimelineKind::Event) EventTimeline_Backward(t, from, to, included, s.events_);
            QueueFired(s, e, at);
        };
        const auto complete = [&] { Queue(s, EventType::Complete, e); };

        // From here on the forward ranges leave out their starting time, since a key there fired
        // in the apply that reached it. The first apply has none before it, so it includes the
        // start.
        if (firstApply) {  // a key at the start fires
            forward(start, t1, true);
            if (now >= duration) complete();
            return;
        }
        if (now >= last) {
            if (now == last) return;
            if (!e->loop || duration <= 0) {
                forward(t0, t1, false);
                // Fires once, in the apply that passes the end. Later applies have a last time at
                // or beyond the length.
                if (last < duration && now >= duration) complete();
            } else if (now - last >= duration || std::floor(last / duration) != std::floor(now / duration)) {
                // Across the end of a loop (a step of a whole loop or more meets each key once).
                forward(now - last >= duration ? t1 : t0, end, false);
                // Queued once for the step, even if it spans several loops, and placed between the
                // keys before the loop's end and those after its start.
                complete();
                // Example with length 2: from 1.5 to 2.5 fires the keys after 1.5 up to the end,
                // then those from the start to 0.5. From 0.5 to 4.75 the first range starts at
                // 0.75 instead, so the two ranges together cover the loop once.
                forward(start, t1, true);
            } else {
                forward(t0, t1, false);
            }
            return;
        }
        // Going back fires keys latest first and never queues a completion.
        if (!e->loop || duration <= 0) {
            backward(t0, t1, false);
        } else if (last - now >= duration || std::floor(last / duration) != std::floor(now / duration)) {
            // Back across the start of a loop.
            backward(last - now >= duration ? t1 : t0, start, false);
            // Continues from the loop's end, with a key on the end itself included because the
            // step passes over it.
            backward(end, t1, true);
        } else {
            backward(t0, t1, false);
        }
    }

    static void ApplyTrack(AnimationState& s, Skeleton& skeleton, int track, TrackEntry* current) {
        Chain(s, current);
        const int n = static_cast<int>(s.chain_.size());
        // The bottom track uses `first` whatever its entry's own blend says; higher tracks use the
        // blend of their current entry, also for the entries it is fading out.
        const MixBlend blend = track == 0 ? MixBlend::First : current->mixBlend;
        s.chainMix_.resize(n);
        for (int k = 0; k < n; ++k) s.chainMix_[k] = MixProgress(*s.chain_[k]);
        // Past its track end with nothing queued, an entry no longer applies its keys.
        const float currentAlpha = current->trackTime >= current->trackEnd && !current->next ? 0 : current->alpha;
        const auto alphaOf = [&](int k) { return k == 0 ? currentAlpha : s.chain_[k]->alpha; };

        // With a single entry that adds, or one at full alpha on the bottom track, there are no
        // shares to work out, so the timelines are applied directly.
        if (n == 1 && (blend == MixBlend::Add || (track == 0 && currentAlpha == 1))) {
            const float time = current->AnimationTime();
            for (const Timeline& t : current->animation->timelines)
                if (t.kind != TimelineKind::Event)
                    Timeline_Apply(t, skeleton, current->animationLast, time, nullptr, currentAlpha, blend,
                                   MixDirection::In);
            // Has to come before the last times are updated below, as it fires what lies between
            // them and the present time.
            QueueEvents(s, current);
            current->animationLast = time;
            current->trackLast = current->trackTimeSeen = current->trackTime;
            return;
        }

        // The weights, newest entry first: an entry's value counts by its alpha times its mix
        // progress, and what each newer entry leaves of it (one less that entry's weight where it
        // keys the property too, one less its mix progress where it fades it). Applied oldest
        // first, each over the pose the older ones wrote, a timeline's weight is that share over
        // what the newer ones keying the same property leave. Before its first key a timeline
        // layering over the pose writes nothing: its value is the pose under the track, so it
        // takes its share and leaves the rest to the older ones as it is.
        for (int k = 0; k < n; ++k) {
            TrackEntry& e = *s.chain_[k];
            const float own = alphaOf(k) * s.chainMix_[k];
            const float time = e.AnimationTime();
            for (size_t ti = 0; ti < e.timelineMix.size(); ++ti) {
                TrackEntry::TimelineMix& m = e.timelineMix[ti];
                float share = own;
                // Example: both entries have alpha 1 and the current one is at progress 0.25. The
                // older one's share is 0.75. If the newer one keys the property too, it left 0.75,
                // so the older weight is 0.75 / 0.75 = 1 and the newer goes over it at 0.25. If it
                // does not, nothing was taken, and the older weight is 0.75.
                for (int j = 0; j < k; ++j)
                    share *= 1 - ((m.newerKeys >> j) & 1 ? alphaOf(j) * s.chainMix_[j] : s.chainMix_[j]);
                // Added values sum up and do not cover one another, so the plain share is the
                // weight.
                if (blend == MixBlend::Add) {
                    m.weight = share;
                    continue;
                }
                const float left =
                    m.holdNext < 0 ? 1 : s.chain_[m.holdNext >> 20]->timelineMix[m.holdNext & 0xFFFFF].keep;
                const Timeline& t = e.animation->timelines[ti];
                const bool idle = !m.first && blend == MixBlend::Replace && !t.frames.empty() && time < t.frames[0];
                // The lower bound on `left` avoids dividing by almost nothing when newer entries
                // cover the property completely, and the cap absorbs rounding. An idle timeline
                // gets weight 0, so `keep` passes `left` on unchanged.
                m.weight = idle ? 0 : left > 1e-6f ? std::min(1.0f, share / left) : 0;
                m.keep = (1 - m.weight) * left;
            }
        }

        for (int k = n - 1; k >= 0; --k) {
            TrackEntry* e = s.chain_[k];
            const float time = e->AnimationTime();
            const float mixOut = k > 0 ? s.chainMix_[k - 1] : 0;  // of the entry mixing this one out
            const MixDirection direction = k > 0 ? MixDirection::Out : MixDirection::In;
            const std::vector<Timeline>& timelines = e->animation->timelines;
            for (size_t ti = 0; ti < timelines.size(); ++ti) {
                const Timeline& t = timelines[ti];
                const TrackEntry::TimelineMix& m = e->timelineMix[ti];
                const MixBlend timelineBlend = blend == MixBlend::Add ? blend : (m.first ? MixBlend::Setup : blend);
                switch (t.kind) {
                    case TimelineKind::Event: break;
                    case TimelineKind::Attachment:
                    case TimelineKind::DrawOrder: {
                        // These values cannot be blended, so they are applied at alpha 1 or not at
                        // all. While being mixed out, an entry keeps setting them until the mix
                        // reaches its threshold; with a threshold of 0 it stops at once.
                        const float threshold =
                            t.kind == TimelineKind::Attachment ? e->attachmentThreshold : e->drawOrderThreshold;
                        if (k == 0 || mixOut < threshold)
                            Timeline_Apply(t, skeleton, e->animationLast, time, nullptr, 1, timelineBlend,
                                           MixDirection::In);
                        else if (m.first && m.newerKeys == 0)
                            Timeline_Apply(t, skeleton, e->animationLast, time, nullptr, 1, MixBlend::Setup,
                                           MixDirection::Out);
                        break;
                    }
                    case TimelineKind::Rotate:
                        // At full weight there is no blend that could turn the wrong way, so the
                        // timeline is applied like the others. Below it, each timeline uses its
                        // own two floats of memory.
                        if (timelineBlend != MixBlend::Add && m.weight < 1) {
                            RotateTimeline_ApplyShortest(t, skeleton, time, m.weight, timelineBlend,
                                                         &e->timelinesRotation[ti * 2]);
                            break;
                        }
                        [[fallthrough]];
                    default:
                        Timeline_Apply(t, skeleton, e->animationLast, time, nullptr, m.weight, timelineBlend, direction);
                        break;
                }
            }
            if (k > 0 && mixOut >= 1) s.chain_[k - 1]->mixAppliedDone = true;
            // A fading entry stops firing events once the mix reaches its event threshold. Its
            // last time still moves on below, so the keys passed meanwhile are not fired later.
            if (k == 0 || mixOut < e->eventThreshold) QueueEvents(s, e);
            e->animationLast = time;
            e->trackLast = e->trackTimeSeen = e->trackTime;
        }
    }
};

AnimationState::AnimationState(const AnimationStateData* stateData) : data(stateData) {}

AnimationState::~AnimationState() {
    for (TrackEntry* current : tracks_) {
        for (TrackEntry* e = current; e;) {
            TrackEntry* from = e->mixingFrom;
            // Queued entries hang off each entry, so they are freed before it. The listener is not
            // called here.
            for (TrackEntry* next = e->next; next;) {
                TrackEntry* after = next->next;
                delete next;
                next = after;
            }
            delete e;
            e = from;
        }
    }
    // Entries waiting for their dispose notice are already unlinked from the tracks, so the loop
    // above has not freed them.
    for (const Queued& q : queue_)
        if (q.type == EventType::Dispose) delete q.entry;
}

void AnimationState::Update(float delta) {
    using Impl = AnimationStateImpl;
    delta *= timeScale;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackEntry* current = tracks_[i];
        if (!current) continue;
        float d = delta * current->timeScale;
        if (current->delay > 0) {
            // The whole track waits, including what it mixes from. When the delay runs out within
            // a step, only the rest of the step is played: a delay of 0.3 and a step of 0.5 leave
            // 0.2, with the sign of the step kept.
            current->delay -= std::fabs(d);
            if (current->delay > 0) continue;
            d = std::copysign(-current->delay, d);
            current->delay = 0;
        }
        TrackEntry* next = current->next;
        // Tests the last applied time, not the current one, so the old entry has been posed and
        // has fired its events up to the switch. Stepping back never starts a queued entry.
        if (next && d >= 0 && current->trackLast >= 0 && current->trackLast >= next->delay) {
            // The queued entry starts once an apply reached its delay, mixing from this one, with
            // the time played past the delay.
            const float over = current->trackLast - next->delay;
            // The overshoot is turned into seconds and then into the new entry's own speed: 0.2
            // past the delay at time scale 2 is 0.1 s, which is 0.05 for an entry at time scale
            // 0.5.
            const float seconds = current->timeScale != 0 ? over / current->timeScale : 0;
            current->next = nullptr;
            next->delay = 0;
            next->trackTime = next->trackTimeSeen = seconds * next->timeScale;
            Impl::SetCurrent(*this, static_cast<int>(i), next, true);
            // After SetCurrent, which resets the mix time to 0.
            next->mixTime = seconds;
            current = next;
            d = delta * current->timeScale;
        } else if (!current->mixingFrom && !next && current->trackLast >= current->trackEnd) {
            // Only an entry with nothing to fade out and nothing queued is removed at its track
            // end. This is also how a track empties itself after an empty animation has faded out
            // the rest.
            Impl::Clear(*this, static_cast<int>(i));
            continue;
        }
        // Takes the step without the current entry's time scale, since each older entry applies
        // its own.
        Impl::UpdateMixingFrom(*this, current, delta);
        Impl::Advance(*current, d);
    }
    Impl::Drain(*this);
}

bool AnimationState::Apply(Skeleton& skeleton) {
    using Impl = AnimationStateImpl;
    if (animationsChanged_) {
        animationsChanged_ = false;
        Impl::ComputeModes(*this);
    }
    bool applied = false;
    // Lower tracks first, so that higher ones layer over the pose they wrote.
    for (size_t i = 0; i < tracks_.size(); ++i) {
        TrackEntry* current = tracks_[i];
        if (!current || current->delay > 0) continue;
        applied = true;
        Impl::ApplyTrack(*this, skeleton, static_cast<int>(i), current);
    }
    // Delivered after all tracks are applied, so a listener sees the finished pose and can change
    // tracks without disturbing the loop.
    Impl::Drain(*this);
    return applied;
}

TrackEntry* AnimationState::SetAnimation(int track, const Animation* animation, bool loop) {
    // The entry returned belongs to the state and is deleted once its dispose notice has been
    // delivered, so callers must not use it beyond that.
    TrackEntry* entry = AnimationStateImpl::Set(*this, track, animation, loop);
    AnimationStateImpl::Drain(*this);
    return entry;
}

TrackEntry* AnimationState::SetAnimation(int track, std::string_view name, bool loop) {
    const Animation* animation = data && data->skeletonData ? data->skeletonData->FindAnimation(name) : nullptr;
    return animation ? SetAnimation(track, animation, loop) : nullptr;
}

TrackEntry* AnimationState::AddAnimation(int track, const Animation* animation, bool loop, float delay) {
    TrackEntry* entry = AnimationStateImpl::Add(*this, track, animation, loop, delay, nullptr);
    AnimationStateImpl::Drain(*this);
    return entry;
}

TrackEntry* AnimationState::SetEmptyAnimation(int track, float mixDuration) {
    TrackEntry* entry = AnimationStateImpl::Set(*this, track, &EmptyAnimation(), false);
    if (entry) {
        // Set afterwards because Set takes the mix length from the state data. Ending the track at
        // the same time lets Update clear it when the fade is over.
        entry->mixDuration = mixDuration;
        entry->trackEnd = mixDuration;
    }
    AnimationStateImpl::Drain(*this);
    return entry;
}

TrackEntry* AnimationState::AddEmptyAnimation(int track, float mixDuration, float delay) {
    // The length is passed in rather than set afterwards, because a delay of 0 or less is worked
    // out from it.
    TrackEntry* entry = AnimationStateImpl::Add(*this, track, &EmptyAnimation(), false, delay, &mixDuration);
    if (entry) entry->trackEnd = mixDuration;
    AnimationStateImpl::Drain(*this);
    return entry;
}

void AnimationState::ClearTrack(int track) {
    AnimationStateImpl::Clear(*this, track);
    AnimationStateImpl::Drain(*this);
}

void AnimationState::ClearTracks() {
    for (size_t i = 0; i < tracks_.size(); ++i) AnimationStateImpl::Clear(*this, static_cast<int>(i));
    AnimationStateImpl::Drain(*this);
}

TrackEntry* AnimationState::GetCurrent(int track) const {
    // Unlike Track, an index out of range gives null and does not grow the vector.
    return track >= 0 && track < static_cast<int>(tracks_.size()) ? tracks_[track] : nullptr;
}

}  // namespace skel
