/*
 * Poses a skeleton from an animation at a given time by mixing keyed values into bones, slots and
 * constraints. Animation_Apply wraps the times for looping and hands its timelines in order to
 * Timeline_Apply, which checks the key layout and picks a handler by kind. A handler finds its
 * target, falls back toward setup values before the first key, and otherwise reads the curve and
 * mixes the result by alpha and blend. The pose is both input and output, so a timeline sees what
 * earlier ones wrote. RotateTimeline_ApplyShortest is a separate entry for rotation that turns the
 * short way, and Animation_Index fills the property ids and duration, which looping depends on.
 */
#include "skeleton/animation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "skeleton/curves.h"
#include "skeleton/skeleton.h"

namespace skel {

namespace {

// Bone values keyed as offsets from the setup value (rotate, translate, shear).
inline void MixOffset(float& pose, float setup, float offset, float alpha, MixBlend blend) {
    // With setup 10, offset 30, pose 20 and alpha 0.5: Setup gives 25 and ignores the pose,
    // Replace goes halfway to 40 and gives 30, Add gives 35.
    switch (blend) {
        case MixBlend::Setup: pose = setup + offset * alpha; break;
        case MixBlend::First:
        case MixBlend::Replace: pose += (setup + offset - pose) * alpha; break;
        case MixBlend::Add: pose += offset * alpha; break;
    }
}

// Before a timeline's first key: setup restores the setup value, first mixes toward it.
inline void MixToSetup(float& pose, float setup, float alpha, MixBlend blend) {
    // Replace and Add fall through and leave the pose alone, so a timeline that has not started
    // yet does not disturb what lower layers wrote.
    if (blend == MixBlend::Setup)
        pose = setup;
    else if (blend == MixBlend::First)
        pose += (setup - pose) * alpha;
}

// Scale keys multiply the setup scale; `target` is that product. Mixing out below full weight
// takes the key's magnitude with the sign of the value it mixes from, so an animation's flip
// (a negative scale) ends when it starts to mix out instead of squashing the bone through zero.
inline void MixScale(float& pose, float setup, float target, float alpha, MixBlend blend, MixDirection direction) {
    if (blend == MixBlend::Add) {
        // The target already contains the setup scale, so only the difference is added. Setup 2
        // with key 1.5 has target 3 and adds 1 * alpha.
        pose += (target - setup) * alpha;
        return;
    }
    // Full weight lands exactly on the target, sign included; the sign rule below is for partial
    // weights.
    if (alpha == 1) {
        pose = target;
        return;
    }
    const float from = blend == MixBlend::Setup ? setup : pose;
    // With setup 1, target -2, blend Setup and alpha 0.5, mixing out heads for +2 and gives 1.5.
    // Mixing in heads for -2 and gives -0.5.
    const float to = direction == MixDirection::Out ? std::copysign(std::fabs(target), from) : target;
    pose = from + (to - from) * alpha;
}

// Absolute values (colour channels, constraint mixes, path position and spacing): setup starts
// from the setup value, the others from the pose; adding is mixing for them.
inline void MixValue(float& pose, float setup, float value, float alpha, MixBlend blend) {
    // At full weight the starting value has no influence, so the blend is not consulted, not even
    // for Add.
    if (alpha == 1) {
        pose = value;
        return;
    }
    // With setup 1, pose 0.2, value 0 and alpha 0.25, Setup restarts from 1 and gives 0.75, while
    // the other blends give 0.15.
    if (blend == MixBlend::Setup) pose = setup;
    pose += (value - pose) * alpha;
}

// floor(turns) without a library call for the ordinary range (the call was a tenth of a
// crossfaded rotation's cost).
inline float FloorTurns(float turns) {
    // Casting a float outside int's range is undefined, so large values take the library call. The
    // negated comparison sends NaN there too.
    if (!(std::fabs(turns) < 1e6f)) return std::floor(turns);
    // The cast truncates toward zero, which is one too high for negative fractions: -1.25 becomes
    // -1 and is corrected to -2, while -2.0 stays -2.
    const int n = static_cast<int>(turns);
    return static_cast<float>(turns < n ? n - 1 : n);
}

// NaN fails both comparisons and passes through unchanged.
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Null means there is nothing to pose: the index is outside the skeleton's bones or the bone is
// inactive. Callers skip the timeline then.
Bone* BoneOf(const Timeline& timeline, Skeleton& skeleton) {
    if (timeline.target < 0 || timeline.target >= static_cast<int>(skeleton.bones.size())) return nullptr;
    Bone& bone = skeleton.bones[timeline.target];
    return bone.active ? &bone : nullptr;
}

// A slot has no active flag tested here; it counts as active through its bone, and a slot without
// a bone is skipped.
Slot* SlotOf(const Timeline& timeline, Skeleton& skeleton) {
    if (timeline.target < 0 || timeline.target >= static_cast<int>(skeleton.slots.size())) return nullptr;
    Slot& slot = skeleton.slots[timeline.target];
    return slot.bone && slot.bone->active ? &slot : nullptr;
}

// Shared by the IK, transform and path lists. The null is cast to the element's pointer type
// because both returns must deduce the same type, and a bare nullptr would not.
template <typename List>
auto* ConstraintOf(const Timeline& timeline, List& list) {
    if (timeline.target < 0 || timeline.target >= static_cast<int>(list.size())) return decltype(&list[0])(nullptr);
    auto& c = list[timeline.target];
    return c.active ? &c : nullptr;
}

// ---- bones ------------------------------------------------------------------------------------

void ApplyBoneOffset1(const Timeline& timeline, float& pose, float setup, float time, float alpha, MixBlend blend) {
    // The first entry of a key is its time. Reading it needs at least one key, which
    // Timeline_Apply ensures before it calls any handler.
    if (time < timeline.frames[0]) {
        MixToSetup(pose, setup, alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    MixOffset(pose, setup, Timeline_CurveValue(timeline, frame, 0, time), alpha, blend);
}

void ApplyBoneOffset2(const Timeline& timeline, float& x, float& y, float setupX, float setupY, float time,
                      float alpha, MixBlend blend) {
    // Both axes share their key times, so one comparison and one search serve the two; x is value
    // 0 of a key and y is value 1.
    if (time < timeline.frames[0]) {
        MixToSetup(x, setupX, alpha, blend);
        MixToSetup(y, setupY, alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    MixOffset(x, setupX, Timeline_CurveValue(timeline, frame, 0, time), alpha, blend);
    MixOffset(y, setupY, Timeline_CurveValue(timeline, frame, 1, time), alpha, blend);
}

// Handles the paired and the single-axis kinds. At least one flag must be set, since past the
// first key anything without doX is treated as y alone.
void ApplyScale(const Timeline& timeline, Bone& bone, bool doX, bool doY, float time, float alpha, MixBlend blend,
                MixDirection direction) {
    const BoneData& setup = *bone.data;
    if (time < timeline.frames[0]) {
        if (doX) MixToSetup(bone.scaleX, setup.scaleX, alpha, blend);
        if (doY) MixToSetup(bone.scaleY, setup.scaleY, alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    if (doX && doY) {
        // Keys are factors on the setup scale, so the product is formed here and MixScale works on
        // final scales.
        MixScale(bone.scaleX, setup.scaleX, setup.scaleX * Timeline_CurveValue(timeline, frame, 0, time), alpha, blend,
                 direction);
        MixScale(bone.scaleY, setup.scaleY, setup.scaleY * Timeline_CurveValue(timeline, frame, 1, time), alpha, blend,
                 direction);
    } else if (doX) {
        MixScale(bone.scaleX, setup.scaleX, setup.scaleX * Timeline_CurveValue(timeline, frame, 0, time), alpha, blend,
                 direction);
    } else {
        // A y-only timeline stores its single value at index 0, unlike the paired kind, where y is
        // at index 1.
        MixScale(bone.scaleY, setup.scaleY, setup.scaleY * Timeline_CurveValue(timeline, frame, 0, time), alpha, blend,
                 direction);
    }
}

// ---- slots ------------------------------------------------------------------------------------

// Colour timelines: `light` channels (r, g, b[, a]) then, for the two-colour kinds, dark r, g, b.
void ApplyColor(const Timeline& timeline, Slot& slot, int lightChannels, bool dark, float time, float alpha,
                MixBlend blend) {
    // Pointers into the slot let one loop cover any run of channels; the setup arrays must keep
    // the same r, g, b, a order.
    float* light[4] = {&slot.color.r, &slot.color.g, &slot.color.b, &slot.color.a};
    const Color& setupLight = slot.data->color;
    const float setupL[4] = {setupLight.r, setupLight.g, setupLight.b, setupLight.a};
    float* darkC[3] = {&slot.dark.r, &slot.dark.g, &slot.dark.b};
    const float setupD[3] = {slot.data->dark.r, slot.data->dark.g, slot.data->dark.b};
    // Alpha alone keys channel 3.
    const int firstLight = lightChannels == 1 ? 3 : 0;
    // The range is 0 to 3 for four channels, 0 to 2 for three, and just 3 for alpha alone.
    const int lastLight = lightChannels == 1 ? 4 : lightChannels;
    if (time < timeline.frames[0]) {
        for (int i = firstLight; i < lastLight; ++i) MixToSetup(*light[i], setupL[i], alpha, blend);
        if (dark)
            for (int i = 0; i < 3; ++i) MixToSetup(*darkC[i], setupD[i], alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    // Counts values within the key, apart from the channel index. Alpha alone reads value 0 into
    // channel 3; dark r, g, b read values 3 to 5 after three light channels and 4 to 6 after four.
    int value = 0;
    // The curve's result is clamped before mixing, so a curve that overshoots its keys cannot pull
    // a channel toward a target outside 0 to 1.
    for (int i = firstLight; i < lastLight; ++i, ++value)
        MixValue(*light[i], setupL[i], Clamp01(Timeline_CurveValue(timeline, frame, value, time)), alpha, blend);
    if (dark)
        for (int i = 0; i < 3; ++i, ++value)
            MixValue(*darkC[i], setupD[i], Clamp01(Timeline_CurveValue(timeline, frame, value, time)), alpha, blend);
}

// An empty name in the slot data means the slot starts with no attachment, so no lookup is made.
Attachment* SetupAttachment(const Skeleton& skeleton, const Slot& slot, int slotIndex) {
    const std::string& name = slot.data->attachmentName;
    return name.empty() ? nullptr : skeleton.GetAttachment(slotIndex, name);
}

// Going through SetAttachment only on a change keeps a timeline applied every frame from repeating
// that call while the same key holds.
void ShowAttachment(Slot& slot, Attachment* attachment) {
    if (slot.attachment != attachment) slot.SetAttachment(attachment);
}

// Attachments cannot be mixed, so there is no alpha: the slot switches outright to the key's
// attachment or to the setup one.
void ApplyAttachment(const Timeline& timeline, Skeleton& skeleton, float time, MixBlend blend,
                     MixDirection direction) {
    Slot* slot = SlotOf(timeline, skeleton);
    if (!slot) return;
    // While mixing out the keys are ignored. Blend Setup returns the slot to its setup attachment
    // at once, and the other blends leave what is showing.
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) ShowAttachment(*slot, SetupAttachment(skeleton, *slot, timeline.target));
        return;
    }
    if (time < timeline.frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First)
            ShowAttachment(*slot, SetupAttachment(skeleton, *slot, timeline.target));
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    // The name list is separate from the key times and may be shorter, so it is checked before
    // indexing.
    if (frame >= static_cast<int>(timeline.attachmentNames.size())) return;
    // A key without a name is a valid key that empties the slot.
    const std::optional<std::string>& name = timeline.attachmentNames[frame];
    ShowAttachment(*slot, name ? skeleton.GetAttachment(timeline.target, *name) : nullptr);
}

// Guards the downcast in ApplyDeform: a type may be listed here only if it derives from
// VertexAttachment. Null gives false.
bool IsVertexAttachment(const Attachment* a) {
    return a && (a->type == AttachmentType::Mesh || a->type == AttachmentType::BoundingBox ||
                 a->type == AttachmentType::Path || a->type == AttachmentType::Clipping);
}

// The slot's deform array holds what deform keys hold: for an unweighted attachment its vertex
// positions, for a weighted one the offsets of each influence. Empty means the setup pose.
void ApplyDeform(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend) {
    Slot* slot = SlotOf(timeline, skeleton);
    if (!slot || !IsVertexAttachment(slot->attachment)) return;
    const auto* attachment = static_cast<const VertexAttachment*>(slot->attachment);
    // The match is on timelineAttachment, not on the attachment itself, so attachments that name
    // the same one share its deform keys. With anything else showing, the timeline does nothing.
    if (attachment->timelineAttachment != timeline.attachment) return;
    const bool weighted = !attachment->bones.empty();
    // Weighted vertices take three floats per influence, of which two can be offset: 12 stored
    // floats need 8 deform values. Unweighted ones match one to one.
    const size_t count = weighted ? attachment->vertices.size() / 3 * 2 : attachment->vertices.size();
    // Null for weighted attachments, so each read of it below has to test `weighted` first.
    const float* setup = weighted ? nullptr : attachment->vertices.data();
    std::vector<float>& deform = slot->deform;

    // Writes the setup pose out in full, so that partial mixing has real numbers to start from.
    const auto fillSetup = [&] {
        if (weighted)
            deform.assign(count, 0.0f);
        else
            deform.assign(setup, setup + count);
    };

    if (time < timeline.frames[0]) {
        // Clearing is enough to reach the setup pose, since an empty array stands for it.
        if (blend == MixBlend::Setup || (blend == MixBlend::First && alpha == 1)) {
            deform.clear();
        } else if (blend == MixBlend::First && deform.size() == count) {
            // Runs only on an array of the right size. An empty one already is the setup pose, so
            // there is nothing to ease back.
            for (size_t i = 0; i < count; ++i) deform[i] += ((weighted ? 0 : setup[i]) - deform[i]) * alpha;
        }
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    const int frames = timeline.FrameCount();
    // Key shapes are checked before the slot is touched, so a mismatch leaves the current deform
    // as it was.
    if (static_cast<int>(timeline.deformVertices.size()) < frames) return;
    const std::vector<float>& k0 = timeline.deformVertices[frame];
    // On the last key both ends are the same, so the interpolation holds that key whatever the
    // percentage.
    const std::vector<float>& k1 = frame + 1 < frames ? timeline.deformVertices[frame + 1] : k0;
    if (k0.size() != count || k1.size() != count) return;
    const float p = Timeline_CurvePercent(timeline, frame, time);

    // Values of another size belong to a different shape and cannot be mixed. At full weight the
    // loop below overwrites every element, so sizing is enough; otherwise the old values are read
    // and must be the setup pose.
    if (deform.size() != count) {
        if (alpha == 1 && blend != MixBlend::Add)
            deform.resize(count);
        else
            fillSetup();
    }
    // Taken after the resize, which may move the storage.
    float* out = deform.data();
    // Full weight needs neither the setup nor the previous values, so the keys are interpolated
    // straight into the array.
    if (alpha == 1 && blend != MixBlend::Add) {
        for (size_t i = 0; i < count; ++i) out[i] = k0[i] + (k1[i] - k0[i]) * p;
        return;
    }
    switch (blend) {
        case MixBlend::Setup:
            for (size_t i = 0; i < count; ++i) {
                // For a setup position of 10, an interpolated key of 14 and alpha 0.5, the result
                // is 12, whatever the array held before.
                const float base = weighted ? 0 : setup[i];
                out[i] = base + (k0[i] + (k1[i] - k0[i]) * p - base) * alpha;
            }
            break;
        case MixBlend::First:
        case MixBlend::Replace:
            for (size_t i = 0; i < count; ++i) out[i] += (k0[i] + (k1[i] - k0[i]) * p - out[i]) * alpha;
            break;
        // Unweighted keys hold positions, so the setup is subtracted to get an offset: with setup
        // 10, key 14 and alpha 0.5, a current 11 becomes 13. Weighted keys already are offsets.
        case MixBlend::Add:
            for (size_t i = 0; i < count; ++i)
                out[i] += (k0[i] + (k1[i] - k0[i]) * p - (weighted ? 0 : setup[i])) * alpha;
            break;
    }
}

// Writes by index into drawOrder, so it must already be as long as the slot list; ApplyDrawOrder
// checks that first.
void SetupDrawOrder(Skeleton& skeleton) {
    for (size_t i = 0; i < skeleton.slots.size(); ++i) skeleton.drawOrder[i] = &skeleton.slots[i];
}

void ApplyDrawOrder(const Timeline& timeline, Skeleton& skeleton, float time, MixBlend blend,
                    MixDirection direction) {
    if (skeleton.drawOrder.size() != skeleton.slots.size()) return;
    // Like attachments, the order is stepped and takes no alpha: mixing out either restores the
    // setup order or leaves the current one.
    if (direction == MixDirection::Out) {
        if (blend == MixBlend::Setup) SetupDrawOrder(skeleton);
        return;
    }
    if (time < timeline.frames[0]) {
        if (blend == MixBlend::Setup || blend == MixBlend::First) SetupDrawOrder(skeleton);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    if (frame >= static_cast<int>(timeline.drawOrders.size())) return;
    const std::vector<int>& order = timeline.drawOrders[frame];
    // An empty list is how a key asks for the setup order.
    if (order.empty()) {
        SetupDrawOrder(skeleton);
        return;
    }
    const int slots = static_cast<int>(skeleton.slots.size());
    // The whole list is checked before the first write, so a wrong length or index leaves the
    // previous order complete instead of half replaced.
    if (static_cast<int>(order.size()) != slots) return;
    for (int i = 0; i < slots; ++i)
        if (order[i] < 0 || order[i] >= slots) return;
    // Entries are slot indices by draw position: {2, 0, 1} puts slot 2 at position 0.
    for (int i = 0; i < slots; ++i) skeleton.drawOrder[i] = &skeleton.slots[order[i]];
}

// ---- constraints ------------------------------------------------------------------------------

void ApplyIk(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend,
             MixDirection direction) {
    IkConstraint* c = ConstraintOf(timeline, skeleton.ikConstraints);
    if (!c) return;
    const IkConstraintData& setup = *c->data;
    if (time < timeline.frames[0]) {
        // Mix and softness ease toward setup by alpha, but the three switches have no in-between
        // and jump at once, even at a small alpha.
        if (blend == MixBlend::Setup || blend == MixBlend::First) {
            MixToSetup(c->mix, setup.mix, alpha, blend);
            MixToSetup(c->softness, setup.softness, alpha, blend);
            c->bendDirection = setup.bendDirection;
            c->compress = setup.compress;
            c->stretch = setup.stretch;
        }
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    MixValue(c->mix, setup.mix, Timeline_CurveValue(timeline, frame, 0, time), alpha, blend);
    MixValue(c->softness, setup.softness, Timeline_CurveValue(timeline, frame, 1, time), alpha, blend);
    // The switches are stepped: the key's own values while mixing in; mixing out with blend setup
    // gives the setup ones back.
    if (direction == MixDirection::In) {
        // A key is six floats: time, mix, softness, bend direction, compress, stretch. The
        // switches are read from the key directly so that no curve interpolates them.
        const float* key = timeline.frames.data() + frame * timeline.entries;
        // Only the sign counts, and zero becomes 1, so the direction is never 0.
        c->bendDirection = key[3] < 0 ? -1 : 1;
        c->compress = key[4] != 0;
        c->stretch = key[5] != 0;
    } else if (blend == MixBlend::Setup) {
        c->bendDirection = setup.bendDirection;
        c->compress = setup.compress;
        c->stretch = setup.stretch;
    }
}

void ApplyTransform(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend) {
    TransformConstraint* c = ConstraintOf(timeline, skeleton.transformConstraints);
    if (!c) return;
    const TransformConstraintData& d = *c->data;
    // The order of these pointers is the order of the values in a key; changing it in one array
    // alone would mix channels into the wrong fields.
    float* pose[6] = {&c->mixRotate, &c->mixX, &c->mixY, &c->mixScaleX, &c->mixScaleY, &c->mixShearY};
    const float setup[6] = {d.mixRotate, d.mixX, d.mixY, d.mixScaleX, d.mixScaleY, d.mixShearY};
    if (time < timeline.frames[0]) {
        for (int i = 0; i < 6; ++i) MixToSetup(*pose[i], setup[i], alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    // Unlike colours, the mixes are not clamped, so keyed values outside 0 to 1 reach the
    // constraint.
    for (int i = 0; i < 6; ++i) MixValue(*pose[i], setup[i], Timeline_CurveValue(timeline, frame, i, time), alpha, blend);
}

void ApplyPath(const Timeline& timeline, Skeleton& skeleton, float time, float alpha, MixBlend blend) {
    PathConstraint* c = ConstraintOf(timeline, skeleton.pathConstraints);
    if (!c) return;
    const PathConstraintData& d = *c->data;
    // Only the first `values` entries get filled, so the loops below must stop there.
    float* pose[3];
    float setup[3];
    int values = 1;
    switch (timeline.kind) {
        case TimelineKind::PathPosition:
            pose[0] = &c->position;
            setup[0] = d.position;
            break;
        case TimelineKind::PathSpacing:
            pose[0] = &c->spacing;
            setup[0] = d.spacing;
            break;
        // Timeline_Apply sends just three kinds here, which leaves PathMix for this case.
        default:
            pose[0] = &c->mixRotate, pose[1] = &c->mixX, pose[2] = &c->mixY;
            setup[0] = d.mixRotate, setup[1] = d.mixX, setup[2] = d.mixY;
            values = 3;
            break;
    }
    if (time < timeline.frames[0]) {
        for (int i = 0; i < values; ++i) MixToSetup(*pose[i], setup[i], alpha, blend);
        return;
    }
    const int frame = Timeline_Search(timeline, time);
    for (int i = 0; i < values; ++i)
        MixValue(*pose[i], setup[i], Timeline_CurveValue(timeline, frame, i, time), alpha, blend);
}

// Every timeline kind keys this many values a key.
int ValuesOf(TimelineKind kind) {
    // Timeline_Apply adds one for the time to get the expected key stride, so a count here must
    // agree with the highest value index the kind's handler reads.
    switch (kind) {
        case TimelineKind::Rotate:
        case TimelineKind::TranslateX:
        case TimelineKind::TranslateY:
        case TimelineKind::ScaleX:
        case TimelineKind::ScaleY:
        case TimelineKind::ShearX:
        case TimelineKind::ShearY:
        case TimelineKind::Alpha:
        case TimelineKind::PathPosition:
        case TimelineKind::PathSpacing: return 1;
        case TimelineKind::Translate:
        case TimelineKind::Scale:
        case TimelineKind::Shear: return 2;
        case TimelineKind::Rgb:
        case TimelineKind::PathMix: return 3;
        case TimelineKind::Rgba: return 4;
        // Mix and softness plus the three stepped switches.
        case TimelineKind::Ik: return 5;
        case TimelineKind::Transform:
        case TimelineKind::Rgb2: return 6;
        case TimelineKind::Rgba2: return 7;
        // These keys hold only a time in the frames; their content sits in separate lists indexed
        // by key.
        case TimelineKind::Attachment:
        case TimelineKind::Deform:
        case TimelineKind::Event:
        case TimelineKind::DrawOrder: return 0;
    }
    return 0;
}

}  // namespace

// Collects events in (from, to], in key order. With from 1 and to 2, keys at 1, 1.5 and 2 yield
// the last two, and a next call starting from 2 does not repeat the key at 2. Setting fromIncluded
// adds the key at 1.
void EventTimeline_Forward(const Timeline& timeline, float from, float to, bool fromIncluded,
                           std::vector<Event>& events) {
    // The shorter of the two lists bounds the loop, so a key without an event is not read.
    const int count = std::min(timeline.FrameCount(), static_cast<int>(timeline.events.size()));
    const float* frames = timeline.frames.data();
    const int entries = timeline.entries;
    for (int i = 0; i < count; ++i) {
        const float t = frames[i * entries];
        // Stopping early relies on key times being in ascending order.
        if (t > to) break;
        if (t > from || (fromIncluded && t == from)) events.push_back(timeline.events[i]);
    }
}

// The mirror for time running backward: walks from the last key down and collects [to, from),
// newest first. From 2 to 1, keys at 1, 1.5 and 2 yield 1.5, then 1.
void EventTimeline_Backward(const Timeline& timeline, float from, float to, bool fromIncluded,
                            std::vector<Event>& events) {
    const int count = std::min(timeline.FrameCount(), static_cast<int>(timeline.events.size()));
    const float* frames = timeline.frames.data();
    const int entries = timeline.entries;
    for (int i = count - 1; i >= 0; --i) {
        const float t = frames[i * entries];
        if (t < to) break;
        if (t < from || (fromIncluded && t == from)) events.push_back(timeline.events[i]);
    }
}

void Timeline_Apply(const Timeline& timeline, Skeleton& skeleton, float lastTime, float time,
                    std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction) {
    const int entries = 1 + ValuesOf(timeline.kind);
    // Protects the handlers, which read frames[0] and index values by the stride without checking.
    // A timeline with no keys or the wrong stride is skipped whole.
    if (timeline.entries != entries || timeline.frames.size() < static_cast<size_t>(entries)) return;
    switch (timeline.kind) {
        case TimelineKind::Rotate:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyBoneOffset1(timeline, b->rotation, b->data->rotation, time, alpha, blend);
            break;
        case TimelineKind::Translate:
            if (Bone* b = BoneOf(timeline, skeleton))
                ApplyBoneOffset2(timeline, b->x, b->y, b->data->x, b->data->y, time, alpha, blend);
            break;
        case TimelineKind::TranslateX:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyBoneOffset1(timeline, b->x, b->data->x, time, alpha, blend);
            break;
        case TimelineKind::TranslateY:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyBoneOffset1(timeline, b->y, b->data->y, time, alpha, blend);
            break;
        case TimelineKind::Scale:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyScale(timeline, *b, true, true, time, alpha, blend, direction);
            break;
        case TimelineKind::ScaleX:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyScale(timeline, *b, true, false, time, alpha, blend, direction);
            break;
        case TimelineKind::ScaleY:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyScale(timeline, *b, false, true, time, alpha, blend, direction);
            break;
        case TimelineKind::Shear:
            if (Bone* b = BoneOf(timeline, skeleton))
                ApplyBoneOffset2(timeline, b->shearX, b->shearY, b->data->shearX, b->data->shearY, time, alpha, blend);
            break;
        case TimelineKind::ShearX:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyBoneOffset1(timeline, b->shearX, b->data->shearX, time, alpha, blend);
            break;
        case TimelineKind::ShearY:
            if (Bone* b = BoneOf(timeline, skeleton)) ApplyBoneOffset1(timeline, b->shearY, b->data->shearY, time, alpha, blend);
            break;
        case TimelineKind::Rgba:
            if (Slot* s = SlotOf(timeline, skeleton)) ApplyColor(timeline, *s, 4, false, time, alpha, blend);
            break;
        case TimelineKind::Rgb:
            if (Slot* s = SlotOf(timeline, skeleton)) ApplyColor(timeline, *s, 3, false, time, alpha, blend);
            break;
        case TimelineKind::Alpha:
            if (Slot* s = SlotOf(timeline, skeleton)) ApplyColor(timeline, *s, 1, false, time, alpha, blend);
            break;
        case TimelineKind::Rgba2:
            if (Slot* s = SlotOf(timeline, skeleton)) ApplyColor(timeline, *s, 4, true, time, alpha, blend);
            break;
        case TimelineKind::Rgb2:
            if (Slot* s = SlotOf(timeline, skeleton)) ApplyColor(timeline, *s, 3, true, time, alpha, blend);
            break;
        case TimelineKind::Attachment: ApplyAttachment(timeline, skeleton, time, blend, direction); break;
        case TimelineKind::Deform: ApplyDeform(timeline, skeleton, time, alpha, blend); break;
        case TimelineKind::Event:
            // Callers that do not want events pass null. Alpha, blend and direction play no part
            // in firing them.
            if (!events) break;
            // With a last time of 0.9 and a time of 0.1, the first call takes keys after 0.9 and
            // the second those up to 0.1, including one exactly at 0.
            if (lastTime > time) {  // wrapped: the keys after the last time, then from the start
                EventTimeline_Forward(timeline, lastTime, FLT_MAX, false, *events);
                EventTimeline_Forward(timeline, -FLT_MAX, time, true, *events);
            } else {
                // A key exactly at the last time is left out because the previous call already
                // reported it; a negative last time therefore lets a key at 0 fire.
                EventTimeline_Forward(timeline, lastTime, time, false, *events);
            }
            break;
        case TimelineKind::DrawOrder: ApplyDrawOrder(timeline, skeleton, time, blend, direction); break;
        case TimelineKind::Ik: ApplyIk(timeline, skeleton, time, alpha, blend, direction); break;
        case TimelineKind::Transform: ApplyTransform(timeline, skeleton, time, alpha, blend); break;
        case TimelineKind::PathPosition:
        case TimelineKind::PathSpacing:
        case TimelineKind::PathMix: ApplyPath(timeline, skeleton, time, alpha, blend); break;
    }
}

// `memory` is two floats the caller keeps between calls for this one mix: the last total turn and
// a flag that is 0 until a turn is stored. Start with the flag at 0, and do not share the pair
// between timelines.
void RotateTimeline_ApplyShortest(const Timeline& timeline, Skeleton& skeleton, float time, float alpha,
                                  MixBlend blend, float* memory) {
    if (timeline.kind != TimelineKind::Rotate || timeline.entries != 2 || timeline.frames.size() < 2) return;
    Bone* bone = BoneOf(timeline, skeleton);
    if (!bone) return;
    const float setup = bone->data->rotation;
    float from, to;
    if (time < timeline.frames[0]) {
        // Before the first key there is no turn to track for blend Setup, so the bone is reset and
        // the memory stays as it was.
        if (blend == MixBlend::Setup) {
            bone->rotation = setup;
            return;
        }
        if (blend != MixBlend::First) return;
        from = bone->rotation;
        to = setup;
    } else {
        // Blend Setup measures the turn from the setup rotation, the other blends from the bone's
        // current one.
        from = blend == MixBlend::Setup ? setup : bone->rotation;
        to = setup + Timeline_CurveValue(timeline, Timeline_Search(timeline, time), 0, time);
    }
    // The short way, in [-180, 180); then the whole turns that keep it nearest the last turn.
    float diff = to - from;
    // From 10 to 350 the difference is 340; (340 + 180) / 360 floors to 1, leaving -20, so the
    // bone turns back 20 degrees instead of forward 340.
    diff -= 360 * FloorTurns((diff + 180) / 360);
    float total = diff;
    // Keeps the bone from switching sides when the difference crosses 180. If the last total was
    // 170 and the new difference is -175, one turn is added and the total is 185, a step of 15
    // rather than a jump of 345.
    if (memory[1] != 0) total = diff + 360 * FloorTurns((memory[0] - diff) / 360 + 0.5f);
    memory[0] = total;
    memory[1] = 1;
    // Alpha scales the accumulated turn, not the wrapped one, so the rotation may go beyond 360;
    // memory holds the unscaled total.
    bone->rotation = from + total * alpha;
}

// Run this after the timelines are filled or changed, and before looping. It rebuilds everything
// it writes, so running it again is harmless.
void Animation_Index(Animation& animation) {
    animation.propertyIds.clear();
    animation.duration = 0;
    for (Timeline& t : animation.timelines) {
        // A negative target would become a huge unsigned number, so it is indexed as 0.
        const auto target = static_cast<uint32_t>(t.target < 0 ? 0 : t.target);
        const auto one = [&](Property p) { return std::vector<PropertyId>{MakePropertyId(p, target)}; };
        const auto two = [&](Property a, Property b) {
            return std::vector<PropertyId>{MakePropertyId(a, target), MakePropertyId(b, target)};
        };
        switch (t.kind) {
            case TimelineKind::Rotate: t.properties = one(Property::Rotate); break;
            // Paired kinds list an id per axis, so a Translate and a TranslateX on the same bone
            // are seen to share X.
            case TimelineKind::Translate: t.properties = two(Property::X, Property::Y); break;
            case TimelineKind::TranslateX: t.properties = one(Property::X); break;
            case TimelineKind::TranslateY: t.properties = one(Property::Y); break;
            case TimelineKind::Scale: t.properties = two(Property::ScaleX, Property::ScaleY); break;
            case TimelineKind::ScaleX: t.properties = one(Property::ScaleX); break;
            case TimelineKind::ScaleY: t.properties = one(Property::ScaleY); break;
            case TimelineKind::Shear: t.properties = two(Property::ShearX, Property::ShearY); break;
            case TimelineKind::ShearX: t.properties = one(Property::ShearX); break;
            case TimelineKind::ShearY: t.properties = one(Property::ShearY); break;
            case TimelineKind::Rgba: t.properties = two(Property::Rgb, Property::Alpha); break;
            case TimelineKind::Rgb: t.properties = one(Property::Rgb); break;
            case TimelineKind::Alpha: t.properties = one(Property::Alpha); break;
            // Covers three properties, so a plain Rgb or Alpha timeline on the same slot overlaps
            // with it.
            case TimelineKind::Rgba2:
                t.properties = two(Property::Rgb, Property::Alpha);
                t.properties.push_back(MakePropertyId(Property::Rgb2, target));
                break;
            case TimelineKind::Rgb2: t.properties = two(Property::Rgb, Property::Rgb2); break;
            case TimelineKind::Attachment: t.properties = one(Property::Attachment); break;
            case TimelineKind::Deform:
                // The attachment is part of the id, so deforms of different attachments in one
                // slot count as separate properties. Without an attachment, 0 is used.
                t.properties = {MakeDeformPropertyId(t.target, t.attachment ? t.attachment->id : 0)};
                break;
            // Events and the draw order belong to the skeleton as a whole, so their target is
            // fixed at 0 and all such timelines share one id.
            case TimelineKind::Event: t.properties = {MakePropertyId(Property::Event, 0)}; break;
            case TimelineKind::DrawOrder: t.properties = {MakePropertyId(Property::DrawOrder, 0)}; break;
            case TimelineKind::Ik: t.properties = one(Property::Ik); break;
            case TimelineKind::Transform: t.properties = one(Property::Transform); break;
            case TimelineKind::PathPosition: t.properties = one(Property::PathPosition); break;
            case TimelineKind::PathSpacing: t.properties = one(Property::PathSpacing); break;
            case TimelineKind::PathMix: t.properties = one(Property::PathMix); break;
        }
        animation.propertyIds.insert(animation.propertyIds.end(), t.properties.begin(), t.properties.end());
        // The animation lasts as long as its longest timeline, and an animation without timelines
        // keeps 0.
        animation.duration = std::max(animation.duration, t.Duration());
    }
    // std::unique drops only neighbouring duplicates, so the ids must be sorted first.
    std::sort(animation.propertyIds.begin(), animation.propertyIds.end());
    animation.propertyIds.erase(std::unique(animation.propertyIds.begin(), animation.propertyIds.end()),
                                animation.propertyIds.end());
}

void Animation_Apply(const Animation& animation, Skeleton& skeleton, float lastTime, float time, bool loop,
                     std::vector<Event>* events, float alpha, MixBlend blend, MixDirection direction) {
    // The duration test also keeps fmod from dividing by zero, which would turn the time into NaN.
    if (loop && animation.duration > 0) {
        // With duration 2, a step from 3.9 to 4.1 becomes 1.9 to 0.1. The last time is then the
        // larger one, which is how the event case recognises the wrap.
        time = std::fmod(time, animation.duration);
        // fmod keeps the sign of its input, so -0.5 with duration 2 stays -0.5 and is moved up to
        // 1.5.
        if (time < 0) time += animation.duration;
        // A negative last time is kept as it is, so that events keyed at 0 still fire on the first
        // step.
        if (lastTime >= 0) lastTime = std::fmod(lastTime, animation.duration);
    }
    for (const Timeline& timeline : animation.timelines)
        Timeline_Apply(timeline, skeleton, lastTime, time, events, alpha, blend, direction);
}

}  // namespace skel
