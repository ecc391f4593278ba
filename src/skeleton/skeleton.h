// A posed skeleton made from skeleton data: bones with their local, applied and world
// transforms, slots with their colours, attachments and deform offsets, the constraints, the
// skin and the draw order.
//
// Posing a frame: animations write the bones' local values and the slots' state (animation.h);
// UpdateWorldTransform copies each bone's local values into its applied ones and walks the update
// list, which computes bones' world transforms and runs constraints in their order (a constraint
// moves its bones' world transforms and re-derives their applied values; the bones below them are
// updated again after it).
//
// World matrix of a bone: (a, c) is the image of its x axis, (b, d) of its y axis, (worldX,
// worldY) its origin, in skeleton world space (skeleton position and scale applied). With y-down
// on (process-wide, SetYDown) the world's y axis points down: the skeleton's y scale is negated
// in every world computation.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "skeleton/skeleton_data.h"

namespace skel {

class Skeleton;

void SetYDown(bool yDown);
bool YDown();

struct Bone {
    const BoneData* data = nullptr;
    Skeleton* skeleton = nullptr;
    Bone* parent = nullptr;
    std::vector<Bone*> children;

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;  // local pose
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;  // applied
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;  // world
    bool sorted = false;  // in the update list being built
    bool active = true;   // not skin-only, or listed by the current skin (and its parent active)

    void SetToSetupPose();
    // The world transform from the local pose (applied := local first).
    void UpdateWorldTransform();
    // The world transform from the given values, which become the applied ones.
    void UpdateWorldTransformWith(float x, float y, float rotation, float scaleX, float scaleY, float shearX,
                                  float shearY);
    // The applied values re-derived from the world transform (after a constraint moved it).
    void UpdateAppliedTransform();

    float WorldRotationX() const;  // degrees
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    void WorldToLocal(float worldX, float worldY, float& localX, float& localY) const;
    void LocalToWorld(float localX, float localY, float& worldX, float& worldY) const;
    // A world direction (degrees) as an angle in this bone's space, and back: a child of this
    // bone with that local rotation (and no shear) points its x axis that way.
    float WorldToLocalRotation(float worldRotation) const;
    float LocalToWorldRotation(float localRotation) const;
    // Turns the world transform by `degrees`; the applied values are stale until
    // UpdateAppliedTransform.
    void RotateWorld(float degrees);
};

struct Slot {
    const SlotData* data = nullptr;
    Bone* bone = nullptr;
    Color color;
    Color dark{0, 0, 0, 1};
    Attachment* attachment = nullptr;
    int attachmentState = 0;    // the animation state's bookkeeping of who set the attachment
    std::vector<float> deform;  // vertex offsets of deform keys; empty: none

    // Sets the attachment; the deform offsets are dropped unless the new attachment shares the
    // old one's deform keys (the same timeline attachment).
    void SetAttachment(Attachment* attachment);
    void SetToSetupPose();  // colours and setup attachment
};

// A constraint is active (run by UpdateWorldTransform) when its skin condition holds and its
// target and bones are active; a two-bone IK constraint also needs its second bone to be a child
// of its first.
struct IkConstraint {
    const IkConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    int bendDirection = 1;
    bool compress = false, stretch = false;
    float mix = 1, softness = 0;
    bool active = true;

    void SetToSetupPose();
    void Update();
};

// One bone turned to point its x axis at (targetX, targetY) (world), by `alpha`.
void Ik_Apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha);
// A parent and child bone solved to reach (targetX, targetY) with the child's tip.
void Ik_Apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch, bool uniform,
              float softness, float alpha);

struct TransformConstraint {
    const TransformConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Bone* target = nullptr;
    float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
    bool active = true;

    void SetToSetupPose();
    void Update();
};

struct PathConstraint {
    const PathConstraintData* data = nullptr;
    std::vector<Bone*> bones;
    Slot* target = nullptr;
    float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
    bool active = true;

    void SetToSetupPose();
    void Update();

    // Scratch kept between updates so a pose allocates nothing once warm.
    std::vector<float> spaces, positions, world, curves, lengths, segments;
};

class Skeleton {
public:
    // In the setup pose, with no skin and the update list built; world transforms are computed by
    // the first UpdateWorldTransform. The data must outlive the skeleton.
    explicit Skeleton(const SkeletonData& data);
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData* data;
    std::vector<Bone> bones;   // as the data's bones (index for index)
    std::vector<Slot> slots;   // as the data's slots
    std::vector<Slot*> drawOrder;
    std::vector<IkConstraint> ikConstraints;
    std::vector<TransformConstraint> transformConstraints;
    std::vector<PathConstraint> pathConstraints;
    const Skin* skin = nullptr;
    Color color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    float time = 0;

    // Rebuilds the update list (after a skin change or a constraint's bones changed).
    void UpdateCache();
    void UpdateWorldTransform();
    void SetToSetupPose();
    void SetBonesToSetupPose();  // bones and constraints
    void SetSlotsToSetupPose();  // slots and the draw order

    Bone* RootBone() { return bones.empty() ? nullptr : &bones[0]; }
    Bone* FindBone(std::string_view name);
    Slot* FindSlot(std::string_view name);
    int FindSlotIndex(std::string_view name) const;
    IkConstraint* FindIkConstraint(std::string_view name);
    TransformConstraint* FindTransformConstraint(std::string_view name);
    PathConstraint* FindPathConstraint(std::string_view name);

    // Sets the skin (null: none). With a skin before, each slot showing an attachment of the old
    // skin takes the new skin's attachment of the same placeholder name, when it has one; without
    // one, each slot with a setup attachment takes the new skin's attachment of that name. The
    // update list is rebuilt.
    void SetSkin(const Skin* newSkin);
    // False when the data has no skin of that name (nothing changes).
    bool SetSkin(std::string_view name);
    // The attachment of a slot under a placeholder name: the current skin's, else the default
    // skin's; null when neither has it.
    Attachment* GetAttachment(int slotIndex, std::string_view placeholder) const;
    // Shows the attachment on the named slot (empty name: none). False when the slot or the
    // attachment is not found.
    bool SetAttachment(std::string_view slotName, std::string_view placeholder);

private:
    struct UpdateItem {
        enum Kind : uint8_t { BoneItem, Ik, Transform, Path } kind;
        int index;
    };
    std::vector<UpdateItem> updateCache_;
    friend struct SkeletonCacheBuilder;
};

}  // namespace skel
