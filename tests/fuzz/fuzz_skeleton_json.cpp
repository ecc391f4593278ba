// Fuzz harness of the skeletal kit's skeleton JSON reader: the input is the skeleton text, read
// against a fixed atlas whose regions the seeds name. What a read gives is checked whole (every
// index in range, vertices and keys laid out as the data model says), and every timeline is
// evaluated at a few times.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "skeleton/atlas.h"
#include "skeleton/curves.h"
#include "skeleton/skeleton_json.h"
#include "tests/fuzz/harnesses.h"

namespace {

using namespace skel;

// Small fixture covering a plain region, a rotated one and one that is both rotated and given
// offsets. Attachments in the seeds refer to these region names, so renaming one here stops its
// seeds from getting past the lookup.
constexpr const char* kAtlas =
    "page.png\nsize: 64, 64\n"
    "square\nbounds: 0, 0, 16, 16\n"
    "other\nbounds: 16, 0, 16, 16\nrotate: 90\n"
    "head\nbounds: 0, 16, 16, 16\n"
    "body\nbounds: 16, 16, 16, 32\noffsets: 1, 2, 18, 36\nrotate: 90\n"
    "skin_body\nbounds: 32, 0, 16, 32\n";

// Traps instead of using assert, so the check also holds in builds that define NDEBUG and the
// fuzzer sees a failure as a crash.
void Require(bool ok) {
    if (!ok) __builtin_trap();
}

// Checks both vertex layouts. Without bones, vertices is plain x, y pairs. With bones, the bones
// array holds, per vertex, a count and then that many bone indices, and vertices holds three
// floats per listed bone. Bones {2, 0, 3, 1, 0} describe two vertices with three influences, so
// vertices must have 9 floats and worldVerticesLength must be 4.
void CheckVertices(const VertexAttachment& a, const SkeletonData& d) {
    Require(a.worldVerticesLength >= 0 && a.worldVerticesLength % 2 == 0);
    if (a.bones.empty()) {
        Require(a.vertices.size() == static_cast<size_t>(a.worldVerticesLength));
        return;
    }
    size_t b = 0, v = 0;
    int count = 0;
    while (b < a.bones.size()) {
        const int n = a.bones[b++];
        // The lower bound comes first: a negative count could pass the sum and move b backwards,
        // and a zero would be a vertex that no bone moves.
        Require(n >= 1 && b + n <= a.bones.size());
        for (int k = 0; k < n; ++k) Require(a.bones[b + k] >= 0 && a.bones[b + k] < static_cast<int>(d.bones.size()));
        b += n;
        v += 3 * static_cast<size_t>(n);
        ++count;
    }
    Require(v == a.vertices.size() && count * 2 == a.worldVerticesLength);
    Require(a.timelineAttachment != nullptr);
}

// The type tag decides each downcast, so a wrong tag would make the checks below read the wrong
// class.
void CheckAttachment(const Attachment& a, const SkeletonData& d) {
    switch (a.type) {
    case AttachmentType::Region:
        Require(static_cast<const RegionAttachment&>(a).region != nullptr);
        break;
    case AttachmentType::Mesh: {
        const auto& m = static_cast<const MeshAttachment&>(a);
        CheckVertices(m, d);
        // One u, v pair per vertex, hence the same float count as the world vertices, weighted or
        // not.
        Require(m.region != nullptr && m.regionUVs.size() == static_cast<size_t>(m.worldVerticesLength));
        Require(m.triangles.size() % 3 == 0);
        // Triangles hold vertex numbers, not float offsets: a worldVerticesLength of 8 means 4
        // vertices and indices 0 to 3.
        for (uint16_t t : m.triangles) Require(t < m.worldVerticesLength / 2);
        if (m.parentMesh) Require(m.parentMesh->type == AttachmentType::Mesh && m.parentMesh != &m);
        break;
    }
    case AttachmentType::Path: {
        const auto& p = static_cast<const PathAttachment&>(a);
        CheckVertices(p, d);
        // One length per three vertices, that is six floats: a worldVerticesLength of 18 goes with
        // 3 lengths.
        Require(p.lengths.size() * 6 == static_cast<size_t>(p.worldVerticesLength));
        break;
    }
    case AttachmentType::Clipping: {
        const auto& c = static_cast<const ClippingAttachment&>(a);
        CheckVertices(c, d);
        // An end slot of -1 is accepted as none.
        Require(c.endSlot >= -1 && c.endSlot < static_cast<int>(d.slots.size()));
        break;
    }
    case AttachmentType::BoundingBox:
        CheckVertices(static_cast<const VertexAttachment&>(a), d);
        break;
    case AttachmentType::Point:
        break;
    case AttachmentType::LinkedMesh:
        __builtin_trap();  // resolved into a mesh
    }
}

// Values a key's bezier covers.
int CurveValues(const Timeline& t) {
    // An IK key has six entries but only two follow a bezier. A deform key has a single curve, for
    // the blend between two vertex sets. Elsewhere each entry after the leading time has its own,
    // so a transform key of 7 entries has 6.
    if (t.kind == TimelineKind::Ik) return 2;
    if (t.kind == TimelineKind::Deform) return 1;
    return t.entries - 1;
}

// Frames is a flat array with a stride of entries, the time first in each key; curves holds one
// code per key.
void CheckTimeline(const Timeline& t, const SkeletonData& d, float duration) {
    Require(t.entries >= 1 && !t.frames.empty() && t.frames.size() % t.entries == 0);
    const int count = t.FrameCount();
    Require(t.curves.size() == static_cast<size_t>(count));
    // Equal times are allowed; only going backwards fails.
    for (int i = 1; i < count; ++i) Require(t.frames[i * t.entries] >= t.frames[(i - 1) * t.entries]);
    Require(t.Duration() <= duration);
    // A code of kCurveBezier or more also carries an offset into the bezier array. From there each
    // curved value takes kBezierSamples pairs of floats, and the last must still lie inside the
    // array.
    for (uint32_t c : t.curves)
        if (c >= kCurveBezier)
            Require(c - kCurveBezier + static_cast<size_t>(CurveValues(t)) * kBezierSamples * 2 <= t.bezier.size());
    const int bones = static_cast<int>(d.bones.size()), slots = static_cast<int>(d.slots.size());
    switch (t.kind) {
    case TimelineKind::Attachment:
        Require(t.target >= 0 && t.target < slots && t.attachmentNames.size() == static_cast<size_t>(count));
        break;
    case TimelineKind::Deform: {
        Require(t.target >= 0 && t.target < slots && t.attachment && t.deformVertices.size() == static_cast<size_t>(count));
        const VertexAttachment& a = *t.attachment;
        // Deform keys store x, y per influence without the weight, so 9 weighted floats become 6;
        // unweighted vertices keep their length.
        const size_t length = a.bones.empty() ? a.vertices.size() : a.vertices.size() / 3 * 2;
        for (const auto& v : t.deformVertices) Require(v.size() == length);
        break;
    }
    case TimelineKind::Event:
        Require(t.events.size() == static_cast<size_t>(count));
        // Events point straight into the skeleton's own event vector, so that vector must not
        // reallocate once timelines refer to it.
        for (const Event& e : t.events) Require(e.data >= d.events.data() && e.data < d.events.data() + d.events.size());
        break;
    case TimelineKind::DrawOrder:
        Require(t.drawOrders.size() == static_cast<size_t>(count));
        for (const auto& order : t.drawOrders) {
            if (order.empty()) continue;
            Require(order.size() == static_cast<size_t>(slots));
            // Sorting a copy proves a permutation: {2, 0, 1} gives 0, 1, 2, while {0, 0, 2} fails
            // at index 1.
            std::vector<int> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < slots; ++i) Require(sorted[i] == i);
        }
        break;
    case TimelineKind::Ik:
        Require(t.target >= 0 && t.target < static_cast<int>(d.ikConstraints.size()) && t.entries == 6);
        break;
    case TimelineKind::Transform:
        Require(t.target >= 0 && t.target < static_cast<int>(d.transformConstraints.size()) && t.entries == 7);
        break;
    case TimelineKind::PathPosition:
    case TimelineKind::PathSpacing:
    case TimelineKind::PathMix:
        Require(t.target >= 0 && t.target < static_cast<int>(d.pathConstraints.size()));
        break;
    case TimelineKind::Rgba:
    case TimelineKind::Rgb:
    case TimelineKind::Alpha:
    case TimelineKind::Rgba2:
    case TimelineKind::Rgb2:
        Require(t.target >= 0 && t.target < slots);
        break;
    // Every kind not named above is taken to target a bone; a new kind that targets something else
    // needs its own case.
    default:
        Require(t.target >= 0 && t.target < bones);
        break;
    }
    // Evaluate between, on and past the keys.
    const float last = t.Duration();
    // Even a time before the first key must give a valid frame index. The evaluated values are
    // discarded: these calls exercise the curve reads, not their results.
    for (float time : {-1.0f, 0.0f, last * 0.37f, last * 0.5f, last, last + 1}) {
        const int frame = Timeline_Search(t, time);
        Require(frame >= 0 && frame < count);
        if (t.kind == TimelineKind::Deform) Timeline_CurvePercent(t, frame, time);
        else if (t.kind != TimelineKind::Attachment && t.kind != TimelineKind::Event && t.kind != TimelineKind::DrawOrder)
            for (int v = 0; v < CurveValues(t); ++v) Timeline_CurveValue(t, frame, v, time);
    }
}

void Check(const SkeletonData& d) {
    const int bones = static_cast<int>(d.bones.size()), slots = static_cast<int>(d.slots.size());
    Require(bones > 0 && d.bones[0].parent == -1);
    // A parent comes before its children, which rules out cycles and lets one forward pass visit
    // parents first. Only bone 0 has no parent.
    for (int i = 0; i < bones; ++i) Require(d.bones[i].index == i && (i == 0 || (d.bones[i].parent >= 0 && d.bones[i].parent < i)));
    for (int i = 0; i < slots; ++i) Require(d.slots[i].index == i && d.slots[i].bone >= 0 && d.slots[i].bone < bones);
    auto boneList = [&](const ConstraintData& c) {
        Require(!c.bones.empty());
        for (int b : c.bones) Require(b >= 0 && b < bones);
    };
    for (const IkConstraintData& c : d.ikConstraints) {
        boneList(c);
        Require(c.bones.size() <= 2 && c.target >= 0 && c.target < bones && (c.bendDirection == 1 || c.bendDirection == -1));
        // The second bone must be a direct child of the first. boneList has already checked both
        // indices, so this lookup stays in range.
        if (c.bones.size() == 2) Require(d.bones[c.bones[1]].parent == c.bones[0]);
    }
    for (const TransformConstraintData& c : d.transformConstraints) {
        boneList(c);
        Require(c.target >= 0 && c.target < bones);
    }
    for (const PathConstraintData& c : d.pathConstraints) {
        boneList(c);
        // A path constraint targets a slot, unlike the two kinds above, which target a bone.
        Require(c.target >= 0 && c.target < slots);
    }
    // Starts true when there is no default skin; otherwise the pointer must match one of the skins
    // the skeleton owns.
    bool defaultFound = d.defaultSkin == nullptr;
    for (const auto& skin : d.skins) {
        defaultFound |= skin.get() == d.defaultSkin;
        for (int b : skin->bones) Require(b >= 0 && b < bones);
        for (const ConstraintRef& c : skin->constraints) {
            const size_t n = c.kind == ConstraintKind::Ik          ? d.ikConstraints.size()
                             : c.kind == ConstraintKind::Transform ? d.transformConstraints.size()
                                                                   : d.pathConstraints.size();
            Require(c.index >= 0 && static_cast<size_t>(c.index) < n);
        }
        Require(skin->SlotCount() <= slots);
        for (int s = 0; s < skin->SlotCount(); ++s)
            for (const Skin::Entry& e : skin->Entries(s)) {
                Require(e.slot == s && e.attachment);
                CheckAttachment(*e.attachment, d);
                // Lookup by slot and name must return this very attachment, so two entries sharing
                // a name in one slot would fail.
                Require(skin->GetAttachment(s, e.name) == e.attachment.get());
            }
    }
    Require(defaultFound);
    for (const Animation& a : d.animations) {
        // Ids must be strictly ascending: {3, 5, 5} is sorted but fails the duplicate test.
        Require(std::is_sorted(a.propertyIds.begin(), a.propertyIds.end()) &&
                std::adjacent_find(a.propertyIds.begin(), a.propertyIds.end()) == a.propertyIds.end());
        for (const Timeline& t : a.timelines) {
            CheckTimeline(t, d, a.duration);
            for (PropertyId id : t.properties) Require(a.HasProperty(id));
        }
        Require(d.FindAnimation(a.name) != nullptr);
    }
}

}  // namespace

int fuzz::SkeletonJson(const uint8_t* data, size_t size) {
    // Parsed once and kept for all runs, so it outlives each skeleton read against it.
    static const std::unique_ptr<Atlas> atlas = Atlas_Read(kAtlas, "", AtlasCallbacks{}, nullptr, nullptr);
    Require(atlas != nullptr);
    // A new reader per input keeps one input's error text from reaching the next.
    skel::SkeletonJson reader(atlas.get());
    std::unique_ptr<SkeletonData> skeleton = reader.Read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (skeleton) {
        Require(reader.Error().empty());
        Check(*skeleton);
    } else {
        Require(!reader.Error().empty());  // a refusal always says why
    }
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::SkeletonJson)
