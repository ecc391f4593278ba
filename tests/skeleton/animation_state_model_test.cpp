// A reference model of the animation state, written out plainly from the state's contract.
// A track: entries set (mixing out the current one, or replacing one never applied) and queued
// (starting once an apply reached their delay, a delay of 0 or less counting back from the end
// of the last entry, of the loop it plays, less the mix), delays waited out, crossfades
// progressing by the step and ended once applied complete, an entry past its own end keying
// nothing and then clearing the track, empty animations fading the track out and clearing it at
// their end. Several tracks: applied in index order, each over the pose the lower ones left for
// the properties they key (over the setup pose for what no lower track keys, and track 0 always
// from the setup pose), each entry's value counting by its alpha times its mix, an entry that
// does not key a property fading it back to what lies under the track by its mix; a track of
// the add blend adds its keyed offsets by the same weights instead. And what the listener hears,
// track by track (start, interrupt, end, dispose, complete and the event keys met). Compared
// with the state over seeded random sequences of sets, queues and steps, on animations whose
// keys make the time readable from the pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "skeleton/anim_fixture.h"
#include "skeleton/animation_state.h"
#include "skeleton/skeleton.h"
#include "support/model_rng.h"

namespace skel {
// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace state_model {

using test::Keys;
using test::Rig;

const char* const kTypeNames[] = {"start", "interrupt", "end", "complete", "dispose", "event"};

void Record(AnimationState& state, EventType type, TrackEntry* entry, const Event* event) {
    auto& log = *static_cast<std::vector<std::string>*>(state.rendererObject);
    std::string line = std::string(kTypeNames[static_cast<int>(type)]) + " " + std::to_string(entry->trackIndex) + " " +
                       entry->animation->name;
    if (event) line += " " + std::to_string(event->intValue);
    log.push_back(line);
}

using testsupport::Rng;

// The two properties the model follows: the hand's rotation (setup 0) and the arm's x (setup 5).
enum { kRotation = 0, kX = 1 };
const float kSetup[2] = {0, 5};

// An animation of the model: the hand's rotation c + k t and the arm's x 5 + x t from its first
// key (at `start`) to its duration, each where it keys them; event keys at some times.
struct ModelAnimation {
    std::string name;
    float duration = 0, start = 0, c = 0, k = 0, x = 0;
    bool keysRotation = true, keysX = false;
    std::vector<float> events;  // key times, int value = the key's place
    bool empty = false;
    bool Keys(int property) const { return !empty && (property == kRotation ? keysRotation : keysX); }
    float Value(int property, float t) const { return property == kRotation ? c + k * t : 5 + x * t; }
};

// The rig's animation keying what the model's keys.
void AddToRig(Rig& rig, const ModelAnimation& m) {
    std::vector<Timeline> timelines;
    if (m.keysRotation)
        timelines.push_back(Keys(TimelineKind::Rotate, Rig::Hand, 1,
                                 {{m.start, m.Value(kRotation, m.start)}, {m.duration, m.Value(kRotation, m.duration)}}));
    if (m.keysX)
        timelines.push_back(
            Keys(TimelineKind::TranslateX, Rig::Arm, 1,
                 {{m.start, m.Value(kX, m.start) - 5}, {m.duration, m.Value(kX, m.duration) - 5}}));
    if (!m.events.empty()) {
        Timeline events;
        events.kind = TimelineKind::Event;
        for (size_t k = 0; k < m.events.size(); ++k) {
            events.frames.push_back(m.events[k]);
            Event e;
            e.data = &rig.data.events[0];
            e.time = m.events[k];
            e.intValue = static_cast<int>(k);
            events.events.push_back(e);
        }
        Timeline_InitCurves(events, events.FrameCount());
        timelines.push_back(events);
    }
    rig.Add(m.name, std::move(timelines), m.duration);
}

struct ModelEntry {
    const ModelAnimation* animation;
    int track = 0;
    bool loop = false, add = false;
    float delay = 0, trackTime = 0, trackLast = -1, mixTime = 0, mixDuration = 0, trackEnd = 3.4028235e38f;
    float alpha = 1;
    std::shared_ptr<ModelEntry> from;  // mixing from
    std::vector<std::shared_ptr<ModelEntry>> next;  // queued after it
    bool appliedDone = false;

    float Duration() const { return animation->duration; }
    float Time(float trackT) const {
        const float d = Duration();
        if (loop) {
            if (d <= 0) return 0;
            float t = std::fmod(trackT, d);
            if (t < 0) t += d;
            return t >= d ? 0 : t;
        }
        return std::min(std::max(trackT, 0.0f), d);
    }
    float Mix() const { return !from ? 1 : mixDuration > 0 ? std::min(1.0f, mixTime / mixDuration) : 1; }
};
using Entry = std::shared_ptr<ModelEntry>;

struct Model {
    std::vector<Entry> tracks;  // each track's current entry
    std::vector<std::string> log;
    float pose[2] = {kSetup[0], kSetup[1]};  // as the applies leave it
    std::map<std::pair<const ModelAnimation*, const ModelAnimation*>, float> mixes;

    Entry& Current(int track) {
        if (track >= static_cast<int>(tracks.size())) tracks.resize(track + 1);
        return tracks[track];
    }
    float MixOf(const ModelAnimation* a, const ModelAnimation* b) const {
        auto it = mixes.find({a, b});
        return it == mixes.end() ? 0.0f : it->second;
    }
    void Say(const char* type, const Entry& e, int event = -1) {
        log.push_back(std::string(type) + " " + std::to_string(e->track) + " " + e->animation->name +
                      (event >= 0 ? " " + std::to_string(event) : ""));
    }
    void DisposeNext(const Entry& e) {
        for (const Entry& n : e->next) Say("dispose", n);
        e->next.clear();
    }
    void EndChain(Entry e) {
        while (e) {
            Entry older = e->from;
            e->from = nullptr;
            DisposeNext(e);
            Say("end", e);
            Say("dispose", e);
            e = older;
        }
    }
    void MakeCurrent(int track, const Entry& e, bool interrupt) {
        Entry& current = Current(track);
        if (current) {
            if (interrupt) Say("interrupt", current);
            e->from = current;
            e->mixTime = 0;
        }
        current = e;
        Say("start", e);
    }
    Entry NewEntry(int track, const ModelAnimation* a, bool loop) {
        auto e = std::make_shared<ModelEntry>();
        e->animation = a;
        e->track = track;
        e->loop = loop;
        return e;
    }
    Entry Set(int track, const ModelAnimation* a, bool loop, float mixDuration = -1) {
        bool interrupt = true;
        Entry& current = Current(track);
        if (current) {
            DisposeNext(current);
            if (current->trackLast < 0) {  // never applied: replaced outright
                Entry old = current;
                current = old->from;
                old->from = nullptr;
                Say("interrupt", old);
                Say("end", old);
                Say("dispose", old);
                interrupt = false;
            }
        }
        Entry e = NewEntry(track, a, loop);
        e->mixDuration = current ? MixOf(current->animation, a) : 0;
        if (mixDuration >= 0) e->mixDuration = e->trackEnd = mixDuration;
        MakeCurrent(track, e, interrupt);
        return e;
    }
    Entry Add(int track, const ModelAnimation* a, bool loop, float delay, float mixDuration = -1) {
        Entry last = Current(track);
        while (last && !last->next.empty()) last = last->next.back();
        Entry e = NewEntry(track, a, loop);
        e->mixDuration = last ? MixOf(last->animation, a) : 0;
        if (mixDuration >= 0) e->mixDuration = e->trackEnd = mixDuration;
        if (!last) {
            MakeCurrent(track, e, true);
            e->delay = std::max(0.0f, delay);
            return e;
        }
        // Queued: a delay of 0 or less counts back from the end of the last entry (of the loop
        // it plays), less the mix.
        if (delay <= 0) {
            const float d = last->Duration();
            if (d > 0) {
                delay += last->loop ? d * (1 + std::floor(last->trackTime / d)) : std::max(d, last->trackTime);
                delay -= e->mixDuration;
            } else {
                delay = last->trackTime;
            }
        }
        e->delay = delay;
        Current(track)->next.push_back(e);  // the queue: kept whole on the current entry
        return e;
    }
    void Update(float delta) {
        for (Entry& current : tracks) {
            Entry c = current;
            if (!c) continue;
            float d = delta;
            if (c->delay > 0) {
                c->delay -= d;
                if (c->delay > 0) continue;
                d = -c->delay;
                c->delay = 0;
            }
            Entry n = c->next.empty() ? nullptr : c->next.front();
            if (n && c->trackLast >= 0 && c->trackLast >= n->delay) {
                // The queued entry starts with the time played past its delay.
                const float over = c->trackLast - n->delay;
                std::vector<Entry> rest(c->next.begin() + 1, c->next.end());
                c->next.clear();
                n->next = rest;
                n->delay = 0;
                n->trackTime = over;
                MakeCurrent(c->track, n, true);
                n->mixTime = over;
                c = n;
                d = delta;
            } else if (!c->from && !n && c->trackLast >= c->trackEnd) {
                current = nullptr;
                EndChain(c);
                continue;
            }
            for (Entry to = c; to->from; to = to->from) {
                if (to->appliedDone) {
                    EndChain(to->from);
                    to->from = nullptr;
                    break;
                }
                to->from->trackTime += delta;
                to->mixTime += delta;
            }
            c->trackTime += d;
        }
    }
    void Events(const Entry& e) {
        const float last = e->trackLast, now = e->trackTime, d = e->Duration();
        const float t0 = e->Time(last), t1 = e->Time(now);
        auto keys = [&](float from, float to, bool fromIncluded) {
            for (size_t k = 0; k < e->animation->events.size(); ++k) {
                const float at = e->animation->events[k];
                if ((fromIncluded ? at >= from : at > from) && at <= to) Say("event", e, static_cast<int>(k));
            }
        };
        if (last < 0) {
            keys(0, t1, true);
            if (now >= d) Say("complete", e);
            return;
        }
        if (now == last) return;
        if (!e->loop || d <= 0) {
            keys(t0, t1, false);
            if (last < d && now >= d) Say("complete", e);
        } else if (now - last >= d || std::floor(last / d) != std::floor(now / d)) {
            keys(now - last >= d ? t1 : t0, d, false);
            Say("complete", e);
            keys(0, t1, true);
        } else {
            keys(t0, t1, false);
        }
    }
    void Apply() {
        bool keyedBelow[2] = {false, false};
        for (size_t track = 0; track < tracks.size(); ++track) {
            const Entry c = tracks[track];
            if (!c) continue;
            std::vector<Entry> chain;  // oldest first
            for (Entry e = c; e; e = e->from) chain.insert(chain.begin(), e);
            bool keyed[2] = {false, false};
            for (const Entry& e : chain)
                for (int p = 0; p < 2; ++p) keyed[p] = keyed[p] || e->animation->Keys(p);
            if (c->delay <= 0) {
                const float currentAlpha = c->trackTime >= c->trackEnd && c->next.empty() ? 0 : c->alpha;
                const bool add = track > 0 && c->add;  // track 0 ignores the entry's blend
                for (int p = 0; p < 2; ++p) {
                    if (!keyed[p]) continue;  // the track leaves it as it is
                    // What lies under the track: the lower tracks' pose where they key the
                    // property (whether applied now or waiting out a delay), else setup. Each
                    // entry moves the track's offset from it towards its own value by its weight,
                    // or fades it back by its mix where it does not key the property.
                    // Before its first key an entry's value is what lies under the track (nothing
                    // added on an adding track).
                    const float under = add || !keyedBelow[p] ? kSetup[p] : pose[p];
                    float offset = 0;
                    for (const Entry& e : chain) {
                        const float w = (e == c ? currentAlpha : e->alpha) * e->Mix();
                        if (!e->animation->Keys(p)) {
                            offset *= 1 - e->Mix();
                            continue;
                        }
                        const float t = e->Time(e->trackTime);
                        const float value = t >= e->animation->start ? e->animation->Value(p, t) - under : 0;
                        offset += (value - offset) * w;
                    }
                    pose[p] = add ? pose[p] + offset : under + offset;
                }
                for (size_t k = 1; k < chain.size(); ++k)
                    if (chain[k]->Mix() >= 1) chain[k]->appliedDone = true;
                Events(c);
                for (const Entry& e : chain) e->trackLast = e->trackTime;
            }
            for (int p = 0; p < 2; ++p) keyedBelow[p] = keyedBelow[p] || keyed[p];
        }
    }
};

// The state and the model side by side on one rig.
struct Pair {
    Rig rig;
    std::vector<ModelAnimation> animations;
    ModelAnimation empty;
    std::unique_ptr<AnimationStateData> data;
    std::unique_ptr<AnimationState> state;
    std::unique_ptr<Skeleton> skeleton;
    std::vector<std::string> log;
    Model model;

    // Call once the animations are filled in.
    void Start() {
        for (const ModelAnimation& m : animations) AddToRig(rig, m);
        empty.name = "<empty>";
        empty.empty = true;
        data = std::make_unique<AnimationStateData>(&rig.data);
        state = std::make_unique<AnimationState>(data.get());
        state->listener = Record;
        state->rendererObject = &log;
        skeleton = std::make_unique<Skeleton>(rig.data);
    }
    const Animation* Find(int i) const { return rig.data.FindAnimation(animations[i].name); }
    void SetMix(int i, int j, float mix) {
        data->SetMix(Find(i), Find(j), mix);
        model.mixes[{&animations[i], &animations[j]}] = mix;
    }
    void Step(float delta) {
        state->Update(delta);
        model.Update(delta);
        state->Apply(*skeleton);
        model.Apply();
    }
    // Compares the tracks, what the listener heard and the pose; false on a difference.
    bool Same(const std::string& what, const TrackEntry* made, const Entry& modelled) {
        if (made) {
            EXPECT_FLOAT_EQ(made->mixDuration, modelled->mixDuration) << what;
            EXPECT_NEAR(made->delay, modelled->delay, 1e-5) << what;
        }
        EXPECT_EQ(log, model.log) << what;
        for (int track = 0; track < std::max(state->TrackCount(), static_cast<int>(model.tracks.size())); ++track) {
            const TrackEntry* current = state->GetCurrent(track);
            const Entry modelCurrent = track < static_cast<int>(model.tracks.size()) ? model.tracks[track] : nullptr;
            EXPECT_EQ(current != nullptr, modelCurrent != nullptr) << what << ": track " << track;
            if (!current || !modelCurrent) continue;
            EXPECT_EQ(current->animation->name, modelCurrent->animation->name) << what << ": track " << track;
            EXPECT_NEAR(current->trackTime, modelCurrent->trackTime, 1e-4) << what << ": track " << track;
            EXPECT_NEAR(current->mixTime, modelCurrent->mixTime, 1e-4) << what << ": track " << track;
            int depth = 0, modelDepth = 0;
            for (const TrackEntry* e = current->mixingFrom; e; e = e->mixingFrom) ++depth;
            for (Entry e = modelCurrent->from; e; e = e->from) ++modelDepth;
            EXPECT_EQ(depth, modelDepth) << what << ": entries mixing out on track " << track;
        }
        EXPECT_NEAR(skeleton->bones[Rig::Hand].rotation, model.pose[kRotation], 1e-3) << what;
        EXPECT_NEAR(skeleton->bones[Rig::Arm].x, model.pose[kX], 1e-3) << what;
        return !::testing::Test::HasFailure();
    }
};

TEST(SkeletonStateModel, ATrackPlaysQueuesMixesAndReportsAsTheModelSays) {
    Rng rng(0x5e1e70c);
    for (int round = 0; round < 80; ++round) {
        Pair pair;
        pair.animations.resize(3);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            ModelAnimation& m = pair.animations[i];
            m.name = names[i];
            m.duration = rng.Real(0.5f, 2.0f);
            m.c = rng.Real(-20, 20);
            m.k = rng.Real(-20, 20);
            m.keysX = i == 0;
            m.x = rng.Real(-5, 5);
            for (int k = rng.Int(0, 3); k > 0; --k) m.events.push_back(rng.Chance(20) ? 0.0f : rng.Real(0, m.duration));
            std::sort(m.events.begin(), m.events.end());
        }
        pair.Start();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (rng.Chance(60)) pair.SetMix(i, j, rng.Chance(20) ? 0.0f : rng.Real(0.1f, 1.5f));
        AnimationState& state = *pair.state;
        Model& model = pair.model;
        for (int op = 0; op < 40; ++op) {
            const int pick = rng.Int(0, 99);
            const int which = rng.Int(0, 2);
            const bool loop = rng.Chance(50);
            std::string what = "round " + std::to_string(round) + " op " + std::to_string(op);
            TrackEntry* made = nullptr;
            Entry modelled;
            if (pick < 12) {
                made = state.SetAnimation(0, pair.Find(which), loop);
                modelled = model.Set(0, &pair.animations[which], loop);
                what += " set " + std::string(names[which]);
            } else if (pick < 27) {
                const float delay = rng.Chance(20) ? 0.0f : rng.Real(-0.4f, 0.3f);
                made = state.AddAnimation(0, pair.Find(which), loop, delay);
                modelled = model.Add(0, &pair.animations[which], loop, delay);
                what += " add " + std::string(names[which]) + " delay " + std::to_string(delay);
            } else if (pick < 31) {
                const float mix = rng.Chance(50) ? 0.25f * static_cast<float>(rng.Int(1, 3)) : rng.Real(0.1f, 0.8f);
                made = state.SetEmptyAnimation(0, mix);
                modelled = model.Set(0, &pair.empty, false, mix);
                what += " set empty";
            } else if (pick < 35) {
                const float mix = rng.Chance(50) ? 0.25f * static_cast<float>(rng.Int(1, 3)) : rng.Real(0.1f, 0.8f);
                const float delay = rng.Real(-0.2f, 0.3f);
                made = state.AddEmptyAnimation(0, mix, delay);
                modelled = model.Add(0, &pair.empty, false, delay, mix);
                what += " add empty";
            } else {
                // Steps of whole sixteenths land exactly on ends and mixes of quarters.
                const float delta = rng.Chance(10)   ? 0.0f
                                    : rng.Chance(75) ? 0.0625f * static_cast<float>(rng.Int(1, 4))
                                                     : rng.Real(0.01f, 0.35f);
                pair.Step(delta);
                what += " step " + std::to_string(delta);
            }
            if (made && rng.Chance(25)) {
                const float alpha = rng.Real(0.2f, 1.0f);
                made->alpha = alpha;
                modelled->alpha = alpha;
            }
            if (made && rng.Chance(30)) {  // an end of its own: the entry stops keying there and goes
                const float end = 0.25f * static_cast<float>(rng.Int(1, 6));
                made->trackEnd = end;
                modelled->trackEnd = end;
            }
            if (!pair.Same(what, made, modelled)) return;
        }
    }
}

// Several tracks at once, each set, queued, emptied and stepped at random, with random alphas
// (0 and 1 among them), mixes (0 among them), the add blend on the top track of some rounds,
// delays of 0, below 0 and whole sixteenths, and animations, mixes and ends of whole quarters so
// that steps land exactly on them.
TEST(SkeletonStateModel, TracksLayerInOrderByAlphaAndBlendAsTheModelSays) {
    Rng rng(0x7a0c5);
    const auto quarters = [&](int lo, int hi) { return 0.25f * static_cast<float>(rng.Int(lo, hi)); };
    for (int round = 0; round < 120; ++round) {
        Pair pair;
        const int trackCount = rng.Int(2, 3);
        // The add blend only on the top of two tracks: a rotation added where nothing below keys it
        // grows from apply to apply, and a replacing track over it would turn the short way.
        const bool addOnTop = trackCount == 2 && rng.Chance(40);
        const char* names[] = {"A", "B", "C", "D"};
        pair.animations.resize(4);
        for (int i = 0; i < 4; ++i) {
            ModelAnimation& m = pair.animations[i];
            m.name = names[i];
            m.duration = rng.Chance(50) ? quarters(2, 8) : rng.Real(0.5f, 2.0f);
            // Some keyed from later on: before that the entry holds setup or leaves the pose.
            if (rng.Chance(30)) m.start = rng.Chance(50) ? quarters(1, 2) : rng.Real(0, m.duration / 2);
            // Rotations within 30 degrees of setup: any two differ by less than 180 however they
            // mix.
            m.c = rng.Real(-15, 15);
            m.k = rng.Real(-15, 15) / m.duration;
            m.x = rng.Real(-5, 5);
            m.keysRotation = i != 2;  // C keys only the arm's x
            m.keysX = i == 0 || i == 2 || (i == 3 && rng.Chance(50));
            for (int k = rng.Int(0, 2); k > 0; --k)
                m.events.push_back(rng.Chance(25) ? 0.0f : rng.Chance(30) ? m.duration : rng.Real(0, m.duration));
            std::sort(m.events.begin(), m.events.end());
        }
        pair.Start();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (rng.Chance(50)) pair.SetMix(i, j, rng.Chance(25) ? 0.0f : rng.Chance(50) ? quarters(1, 4) : rng.Real(0.1f, 1.2f));
        AnimationState& state = *pair.state;
        Model& model = pair.model;
        for (int op = 0; op < 60; ++op) {
            const int pick = rng.Int(0, 99);
            const int track = rng.Int(0, trackCount - 1);
            const int which = rng.Int(0, 3);
            const bool loop = rng.Chance(50);
            std::string what = "round " + std::to_string(round) + " op " + std::to_string(op) + " track " +
                               std::to_string(track);
            TrackEntry* made = nullptr;
            Entry modelled;
            const auto mixOfEmpty = [&] { return rng.Chance(15) ? 0.0f : rng.Chance(50) ? quarters(1, 3) : rng.Real(0.1f, 0.8f); };
            const auto delayOf = [&] {
                return rng.Chance(20)   ? 0.0f
                       : rng.Chance(40) ? 0.0625f * static_cast<float>(rng.Int(-6, 4))
                                        : rng.Real(-0.5f, 0.3f);
            };
            if (pick < 10) {
                made = state.SetAnimation(track, pair.Find(which), loop);
                modelled = model.Set(track, &pair.animations[which], loop);
                what += " set " + std::string(names[which]);
            } else if (pick < 24) {
                const float delay = delayOf();
                made = state.AddAnimation(track, pair.Find(which), loop, delay);
                modelled = model.Add(track, &pair.animations[which], loop, delay);
                what += " add " + std::string(names[which]) + " delay " + std::to_string(delay);
            } else if (pick < 28) {
                const float mix = mixOfEmpty();
                made = state.SetEmptyAnimation(track, mix);
                modelled = model.Set(track, &pair.empty, false, mix);
                what += " set empty " + std::to_string(mix);
            } else if (pick < 33) {
                const float mix = mixOfEmpty(), delay = delayOf();
                made = state.AddEmptyAnimation(track, mix, delay);
                modelled = model.Add(track, &pair.empty, false, delay, mix);
                what += " add empty " + std::to_string(mix) + " delay " + std::to_string(delay);
            } else {
                const float delta = rng.Chance(8)    ? 0.0f
                                    : rng.Chance(75) ? 0.0625f * static_cast<float>(rng.Int(1, 4))
                                                     : rng.Real(0.01f, 0.35f);
                if (rng.Chance(10)) {  // a frame that updates and does not draw
                    state.Update(delta);
                    model.Update(delta);
                    what += " update " + std::to_string(delta);
                } else {
                    pair.Step(delta);
                    what += " step " + std::to_string(delta);
                }
            }
            if (made && rng.Chance(35)) {
                const float alpha = rng.Chance(30) ? 0.0f : rng.Chance(30) ? 1.0f : rng.Real(0, 1);
                made->alpha = modelled->alpha = alpha;
                what += " alpha " + std::to_string(alpha);
            }
            if (made && rng.Chance(20)) {
                const float end = quarters(1, 6);
                made->trackEnd = modelled->trackEnd = end;
                what += " end " + std::to_string(end);
            }
            if (made && (track > 0 ? addOnTop && track == trackCount - 1 : rng.Chance(20))) {
                // Track 0 takes no blend of its entries.
                made->mixBlend = MixBlend::Add;
                modelled->add = true;
            }
            if (!pair.Same(what, made, modelled)) return;
        }
    }
}

// ---- timelines --------------------------------------------------------------------------------

// A keyed value between keys: the key's own after the last key or with a stepped curve; the line
// to the next key; or the bezier through the two control points, taken at ten equal steps of its
// parameter and read along the lines between those points by time.
struct ModelCurve {
    int kind = 0;  // 0 linear, 1 stepped, 2 bezier
    float cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
};
float ModelKeyed(const std::vector<float>& times, const std::vector<float>& values, const std::vector<ModelCurve>& curves,
                 float t) {
    size_t i = 0;
    for (size_t k = 0; k < times.size(); ++k)
        if (times[k] <= t) i = k;
    if (i + 1 == times.size() || curves[i].kind == 1) return values[i];
    const float t0 = times[i], t1 = times[i + 1], v0 = values[i], v1 = values[i + 1];
    if (curves[i].kind == 0) return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
    const ModelCurve& c = curves[i];
    auto at = [](double a, double b, double cc, double d, double u) {
        const double w = 1 - u;
        return w * w * w * a + 3 * w * w * u * b + 3 * w * u * u * cc + u * u * u * d;
    };
    double x0 = t0, y0 = v0;
    for (int k = 1; k <= 10; ++k) {
        const double u = k / 10.0;
        const double x1 = k == 10 ? t1 : at(t0, c.cx1, c.cx2, t1, u), y1 = k == 10 ? v1 : at(v0, c.cy1, c.cy2, v1, u);
        if (t <= x1 || k == 10) return static_cast<float>(x1 > x0 ? y0 + (y1 - y0) * (t - x0) / (x1 - x0) : y1);
        x0 = x1, y0 = y1;
    }
    return v1;
}

// Bone and colour timelines against the model of their value at a time, applied with each blend
// and weight over a random current pose: setup sets the setup value plus the keyed one by the
// weight, first and replace mix from the current pose towards setup plus the keyed value, add adds
// the keyed value by the weight; before the first key setup and first give the setup value back
// (first by the weight) and the others leave the pose. Colour channels mix towards the keyed
// colour from the setup colour (setup) or the current one.
TEST(SkeletonStateModel, TimelinesGiveTheirKeyedValuesByBlendAndWeight) {
    Rng rng(0x71e11e5);
    Rig rig;
    Skeleton skeleton(rig.data);
    const MixBlend blends[] = {MixBlend::Setup, MixBlend::First, MixBlend::Replace, MixBlend::Add};
    for (int round = 0; round < 400; ++round) {
        const int pick = rng.Int(0, 5);
        const TimelineKind kinds[] = {TimelineKind::Rotate, TimelineKind::Translate, TimelineKind::TranslateY,
                                      TimelineKind::Shear,  TimelineKind::Rgba,      TimelineKind::Alpha};
        const TimelineKind kind = kinds[pick];
        const int values = kind == TimelineKind::Translate || kind == TimelineKind::Shear ? 2
                           : kind == TimelineKind::Rgba                                  ? 4
                                                                                         : 1;
        const bool colour = kind == TimelineKind::Rgba || kind == TimelineKind::Alpha;
        const int n = rng.Int(1, 4);
        std::vector<float> times;
        float at = rng.Chance(30) ? 0.0f : rng.Real(0, 0.5f);
        for (int k = 0; k < n; ++k) times.push_back(at), at += rng.Real(0.1f, 1);
        std::vector<std::vector<float>> keyed(values);
        for (auto& v : keyed)
            for (int k = 0; k < n; ++k) v.push_back(colour ? rng.Real(0, 1) : rng.Real(-50, 50));
        Timeline t;
        t.kind = kind;
        t.target = colour ? static_cast<int>(Rig::Body) : static_cast<int>(Rig::Hand);
        t.entries = 1 + values;
        for (int k = 0; k < n; ++k) {
            t.frames.push_back(times[k]);
            for (int v = 0; v < values; ++v) t.frames.push_back(keyed[v][k]);
        }
        Timeline_InitCurves(t, n);
        std::vector<std::vector<ModelCurve>> curves(values, std::vector<ModelCurve>(n));
        for (int k = 0; k + 1 < n; ++k) {
            const int type = rng.Int(0, 2);
            if (type == 1) {
                Timeline_SetStepped(t, k);
                for (auto& c : curves) c[k].kind = 1;
            } else if (type == 2) {
                const float t0 = times[k], t1 = times[k + 1];
                for (int v = 0; v < values; ++v) {
                    ModelCurve& c = curves[v][k];
                    c.kind = 2;
                    c.cx1 = t0 + (t1 - t0) * rng.Real(0.05f, 0.45f), c.cx2 = t0 + (t1 - t0) * rng.Real(0.55f, 0.95f);
                    c.cy1 = keyed[v][k] + rng.Real(-10, 10), c.cy2 = keyed[v][k + 1] + rng.Real(-10, 10);
                    if (colour) c.cy1 = std::clamp(c.cy1, 0.0f, 1.0f), c.cy2 = std::clamp(c.cy2, 0.0f, 1.0f);
                    Timeline_SetBezier(t, k, v, t0, keyed[v][k], c.cx1, c.cy1, c.cx2, c.cy2, t1, keyed[v][k + 1]);
                }
            }
        }
        const MixBlend blend = blends[rng.Int(colour ? 0 : 0, colour ? 2 : 3)];
        const float alpha = rng.Chance(30) ? 1.0f : rng.Real(0, 1);
        const float time = rng.Chance(15) ? times[0] - 0.2f : rng.Real(times[0], at + 0.3f);
        // The current pose, and what the timeline writes over it.
        Bone& hand = skeleton.bones[Rig::Hand];
        Slot& body = skeleton.slots[Rig::Body];
        float* fields[4];
        float setup[4];
        int count = 0;
        switch (kind) {
            case TimelineKind::Rotate: fields[0] = &hand.rotation, setup[0] = rig.data.bones[Rig::Hand].rotation, count = 1; break;
            case TimelineKind::Translate:
                fields[0] = &hand.x, fields[1] = &hand.y, setup[0] = rig.data.bones[Rig::Hand].x, setup[1] = rig.data.bones[Rig::Hand].y;
                count = 2;
                break;
            case TimelineKind::TranslateY: fields[0] = &hand.y, setup[0] = rig.data.bones[Rig::Hand].y, count = 1; break;
            case TimelineKind::Shear:
                fields[0] = &hand.shearX, fields[1] = &hand.shearY, setup[0] = rig.data.bones[Rig::Hand].shearX;
                setup[1] = rig.data.bones[Rig::Hand].shearY, count = 2;
                break;
            case TimelineKind::Rgba: {
                const Color& c = rig.data.slots[Rig::Body].color;
                fields[0] = &body.color.r, fields[1] = &body.color.g, fields[2] = &body.color.b, fields[3] = &body.color.a;
                setup[0] = c.r, setup[1] = c.g, setup[2] = c.b, setup[3] = c.a, count = 4;
                break;
            }
            default: fields[0] = &body.color.a, setup[0] = rig.data.slots[Rig::Body].color.a, count = 1; break;
        }
        float want[4];
        for (int v = 0; v < count; ++v) {
            const float current = *fields[v] = colour ? rng.Real(0, 1) : rng.Real(-80, 80);
            const bool before = time < times[0];
            const float value = ModelKeyed(times, keyed[v], curves[v], time);
            if (colour) {
                if (before) want[v] = blend == MixBlend::Setup ? setup[v] : blend == MixBlend::First ? current + (setup[v] - current) * alpha : current;
                else want[v] = blend == MixBlend::Setup ? setup[v] + (value - setup[v]) * alpha : current + (value - current) * alpha;
            } else if (before) {
                want[v] = blend == MixBlend::Setup ? setup[v] : blend == MixBlend::First ? current + (setup[v] - current) * alpha : current;
            } else {
                want[v] = blend == MixBlend::Setup ? setup[v] + value * alpha
                          : blend == MixBlend::Add ? current + value * alpha
                                                   : current + (setup[v] + value - current) * alpha;
            }
        }
        Timeline_Apply(t, skeleton, -1, time, nullptr, alpha, blend, MixDirection::In);
        const bool bezier = std::any_of(curves[0].begin(), curves[0].end(), [](const ModelCurve& c) { return c.kind == 2; });
        for (int v = 0; v < count; ++v) {
            const float tolerance = (bezier ? 1e-3f : 1e-4f) * (1 + std::fabs(want[v]));
            EXPECT_NEAR(*fields[v], want[v], tolerance)
                << "round " << round << " kind " << pick << " value " << v << " blend " << static_cast<int>(blend)
                << " alpha " << alpha << " time " << time;
        }
        if (HasFailure()) return;
    }
}

}  // namespace state_model
}  // namespace skel
