// The setup data of a skeleton as the editor exports it (format 4.0): bones, slots, the three
// constraint kinds, skins with their attachments, events and animations. Read once from the
// skeleton JSON (skeleton_json.h) and shared, read-only, by every posed skeleton made from it.
//
// Cross references are indices into the data's own lists (a bone's parent, a slot's bone, a
// constraint's bones and target), checked by the reader, so a posed skeleton can index its own
// parallel lists with them. Angles are degrees, counter-clockwise in y-up space.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skel {

struct AtlasRegion;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// How a bone takes its parent's transform (the JSON's `transform`, indices 0..4 in this order).
enum class Inherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class BlendMode : uint8_t { Normal, Additive, Multiply, Screen };
enum class PositionMode : uint8_t { Fixed, Percent };
enum class SpacingMode : uint8_t { Length, Fixed, Percent, Proportional };
enum class RotateMode : uint8_t { Tangent, Chain, ChainScale };

struct BoneData {
    int index = 0;
    std::string name;
    int parent = -1;  // a bone before this one; -1 for the root only
    float length = 0;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::Normal;
    bool skinRequired = false;  // active only while the skeleton's skin lists it
    Color color{0.61f, 0.61f, 0.61f, 1};  // the editor's colour (nonessential)
};

struct SlotData {
    int index = 0;
    std::string name;
    int bone = 0;
    Color color;
    bool hasDark = false;      // tint black: `dark` given
    Color dark{0, 0, 0, 1};    // rgb only
    std::string attachmentName;  // setup attachment; empty for none
    BlendMode blend = BlendMode::Normal;
};

enum class ConstraintKind : uint8_t { Ik, Transform, Path };

struct ConstraintData {
    std::string name;
    int order = 0;              // place in the update order, shared by the three kinds
    bool skinRequired = false;  // active only while the skeleton's skin lists it
    std::vector<int> bones;     // constrained bones
};

struct IkConstraintData : ConstraintData {
    int target = -1;  // bone
    int bendDirection = 1;  // +1 or -1
    bool compress = false, stretch = false, uniform = false;
    float mix = 1, softness = 0;
};

struct TransformConstraintData : ConstraintData {
    int target = -1;  // bone
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

struct PathConstraintData : ConstraintData {
    int target = -1;  // slot whose attachment is a path
    PositionMode positionMode = PositionMode::Percent;
    SpacingMode spacingMode = SpacingMode::Length;
    RotateMode rotateMode = RotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0;
    float mixRotate = 1, mixX = 1, mixY = 1;
};

struct ConstraintRef {
    ConstraintKind kind = ConstraintKind::Ik;
    int index = 0;  // into the data's list of that kind
    bool operator==(const ConstraintRef&) const = default;
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audioPath;
    float volume = 1, balance = 0;
};

// ---- attachments ------------------------------------------------------------------------------

// Numbered as the format numbers them (a linked mesh is a mesh once resolved).
enum class AttachmentType : uint8_t { Region, BoundingBox, Mesh, LinkedMesh, Path, Point, Clipping };

struct Attachment {
    explicit Attachment(AttachmentType t, std::string n) : type(t), name(std::move(n)) {}
    virtual ~Attachment() = default;
    AttachmentType type;
    std::string name;
};

struct RegionAttachment : Attachment {
    explicit RegionAttachment(std::string n) : Attachment(AttachmentType::Region, std::move(n)) {}
    std::string path;  // atlas region name
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    // The four corners in bone space and their page texture coordinates, in the order
    // bottom-right, bottom-left, top-left, top-right (x, y pairs); triangles 0 1 2, 2 3 0.
    // Made by RegionAttachment_UpdateRegion (geometry.h) from the fields above and the region.
    float offset[8] = {};
    float uvs[8] = {};
};

// An attachment given by vertices in bone space: meshes, bounding boxes, paths, clipping
// polygons. Unweighted: `bones` is empty and `vertices` holds x, y pairs in the slot bone's
// space. Weighted: `bones` holds, per vertex, its influence count n then n bone indices, and
// `vertices` holds x, y, weight per influence in that bone's space.
struct VertexAttachment : Attachment {
    VertexAttachment(AttachmentType t, std::string n);
    int id;  // unique in the process: deform timelines and slot deform arrays match by it
    std::vector<int> bones;
    std::vector<float> vertices;
    int worldVerticesLength = 0;  // 2 x the vertex count
    // The attachment whose deform keys apply to this one: itself, or a linked mesh's parent
    // when the linked mesh follows its parent's deform keys.
    const VertexAttachment* timelineAttachment = this;
};

struct MeshAttachment : VertexAttachment {
    explicit MeshAttachment(std::string n) : VertexAttachment(AttachmentType::Mesh, std::move(n)) {}
    std::string path;  // atlas region name
    Color color;
    const AtlasRegion* region = nullptr;
    std::vector<float> regionUVs;  // as exported: 0..1 over the region's original image, v down
    std::vector<float> uvs;        // on the page; made by MeshAttachment_UpdateUVs (geometry.h)
    std::vector<uint16_t> triangles;
    int hullLength = 0;            // nonessential
    std::vector<uint16_t> edges;   // nonessential
    float width = 0, height = 0;   // nonessential
    // A linked mesh: the mesh whose geometry it shares. The reader copies the parent's bones,
    // vertices, region UVs, triangles, hull and edges into the linked mesh, so every mesh is
    // self-contained; the linked mesh keeps its own region (and so its own page UVs).
    const MeshAttachment* parentMesh = nullptr;
};

struct BoundingBoxAttachment : VertexAttachment {
    explicit BoundingBoxAttachment(std::string n) : VertexAttachment(AttachmentType::BoundingBox, std::move(n)) {}
    Color color{0.38f, 0.94f, 0, 1};
};

struct PathAttachment : VertexAttachment {
    explicit PathAttachment(std::string n) : VertexAttachment(AttachmentType::Path, std::move(n)) {}
    // One a point (vertexCount / 3): the arc length from the path's start to the end of the curve
    // that leaves the point; an open path uses the first point count - 1, a closed one all.
    std::vector<float> lengths;
    bool closed = false, constantSpeed = true;
    Color color{1, 0.5f, 0, 1};
};

struct PointAttachment : Attachment {
    explicit PointAttachment(std::string n) : Attachment(AttachmentType::Point, std::move(n)) {}
    float x = 0, y = 0, rotation = 0;
    Color color{0.94f, 0.94f, 0, 1};
};

struct ClippingAttachment : VertexAttachment {
    explicit ClippingAttachment(std::string n) : VertexAttachment(AttachmentType::Clipping, std::move(n)) {}
    int endSlot = -1;  // the last slot clipped (inclusive); -1: to the end of the draw order
    Color color{0.8f, 0.8f, 0.8f, 1};
};

// ---- skins ------------------------------------------------------------------------------------

// Attachments by (slot index, placeholder name), and the skin-only bones and constraints that
// the skin activates. Attachments are shared by the skins that hold them (a skin built from
// other skins holds the same objects).
class Skin {
public:
    struct Entry {
        int slot;
        std::string name;  // the placeholder key
        std::shared_ptr<Attachment> attachment;
    };

    explicit Skin(std::string n) : name(std::move(n)) {}

    std::string name;
    std::vector<int> bones;                   // skin-only bones (indices into the data's bones)
    std::vector<ConstraintRef> constraints;   // skin-only constraints

    // Replaces an entry of the same slot and name.
    void SetAttachment(int slot, std::string_view placeholder, std::shared_ptr<Attachment> attachment);
    Attachment* GetAttachment(int slot, std::string_view placeholder) const;
    void RemoveAttachment(int slot, std::string_view placeholder);
    // Every entry of the other skin (same objects; replacing entries of the same key), and its
    // bones and constraints not listed yet.
    void AddSkin(const Skin& other);
    // The entries of one slot, in the order they were set.
    const std::vector<Entry>& Entries(int slot) const;
    int SlotCount() const { return static_cast<int>(bySlot_.size()); }

private:
    std::vector<std::vector<Entry>> bySlot_;
};

// ---- animations -------------------------------------------------------------------------------

enum class TimelineKind : uint8_t {
    Rotate, Translate, TranslateX, TranslateY, Scale, ScaleX, ScaleY, Shear, ShearX, ShearY,
    Rgba, Rgb, Alpha, Rgba2, Rgb2,
    Attachment, Deform, Event, DrawOrder,
    Ik, Transform, PathPosition, PathSpacing, PathMix,
};

// What a timeline keys, for the mixing of animations: a property kind and its target. Two
// timelines that key the same property share an id (translate and translatex share the x one).
enum class Property : uint8_t {
    Rotate, X, Y, ScaleX, ScaleY, ShearX, ShearY, Rgb, Alpha, Rgb2, Attachment, Deform, Event, DrawOrder,
    Ik, Transform, PathPosition, PathSpacing, PathMix,
};
using PropertyId = uint64_t;
constexpr PropertyId MakePropertyId(Property p, uint32_t target) {
    return (static_cast<uint64_t>(p) << 32) | target;
}
// Deform keys are a property of a slot and a vertex attachment together: the attachment's id,
// with the slot index above the property kind.
constexpr PropertyId MakeDeformPropertyId(int slot, int attachmentId) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 40) |
           MakePropertyId(Property::Deform, static_cast<uint32_t>(attachmentId));
}

// An event as a key of an animation holds it (and as the animation state delivers it).
struct Event {
    const EventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    float volume = 1, balance = 0;
};

// The curve of a key, from it to the next key (`Timeline::curves`).
constexpr uint32_t kCurveLinear = 0;
constexpr uint32_t kCurveStepped = 1;
constexpr uint32_t kCurveBezier = 2;  // + the offset of the key's first bezier sample in `bezier`
constexpr int kBezierSamples = 9;     // inner points sampled a curve (x, y each), 18 floats

// One timeline of an animation. Keys are rows of `entries` floats in `frames`: the key time,
// then its values (rotate: angle; translate: x, y; rgba: r, g, b, a; rgba2: r, g, b, a, r2, g2,
// b2; ik: mix, softness, bend direction, compress, stretch; transform: its six mixes; path mix:
// rotate, x, y; attachment, deform, event and draw order: the time only). Key times never
// decrease.
struct Timeline {
    TimelineKind kind = TimelineKind::Rotate;
    int target = -1;  // the bone, slot or constraint by kind; -1 for event and draw order
    int entries = 1;
    std::vector<float> frames;
    std::vector<uint32_t> curves;  // one a key (kCurve*)
    std::vector<float> bezier;     // kBezierSamples x, y pairs a bezier segment and value
    std::vector<PropertyId> properties;

    // Attachment keys: the attachment name a key, none when empty.
    std::vector<std::optional<std::string>> attachmentNames;
    // Deform keys: the vertex attachment keyed and the full vertex offsets a key (setup for an
    // unweighted mesh plus the offsets; for a weighted one the offsets alone), each of
    // `attachment->vertices`' size for unweighted and 2 a weight for weighted attachments.
    const VertexAttachment* attachment = nullptr;
    std::vector<std::vector<float>> deformVertices;
    // Event keys: the event a key.
    std::vector<Event> events;
    // Draw order keys: the slots in draw order a key; empty for the setup order.
    std::vector<std::vector<int>> drawOrders;

    int FrameCount() const { return entries > 0 ? static_cast<int>(frames.size()) / entries : 0; }
    float Duration() const { return frames.empty() ? 0 : frames[frames.size() - entries]; }
};

struct Animation {
    std::string name;
    float duration = 0;  // the last key time over every timeline
    std::vector<Timeline> timelines;
    std::vector<PropertyId> propertyIds;  // sorted, every property its timelines key

    bool HasProperty(PropertyId id) const;
};

// ---- the whole -------------------------------------------------------------------------------

struct SkeletonData {
    std::string name;
    std::string version;  // the exporting editor's version ("4.0.64")
    std::string hash;
    std::string imagesPath, audioPath;
    float x = 0, y = 0, width = 0, height = 0;  // setup pose bounds
    float fps = 30;

    std::vector<BoneData> bones;  // parents before children
    std::vector<SlotData> slots;  // setup draw order
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;  // one of `skins`, or null
    std::vector<EventData> events;
    std::vector<Animation> animations;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;

    int FindBone(std::string_view name) const;  // -1 when none
    int FindSlot(std::string_view name) const;
    const Skin* FindSkin(std::string_view name) const;
    const EventData* FindEvent(std::string_view name) const;
    const Animation* FindAnimation(std::string_view name) const;
    int FindIkConstraint(std::string_view name) const;
    int FindTransformConstraint(std::string_view name) const;
    int FindPathConstraint(std::string_view name) const;
};

}  // namespace skel
