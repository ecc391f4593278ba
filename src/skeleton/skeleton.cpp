/*
 * Poses a skeleton: turns the bones' local values into world matrices and back, and decides in
 * which order bones and constraints are computed. The constructor links bones, slots and
 * constraints by pointer, then takes the setup pose and builds the update list.
 * UpdateWorldTransform copies local values to applied ones and walks that list, where a bone entry
 * goes through ComputeWorld and a constraint entry runs its own Update. UpdateAppliedTransform
 * goes the other way, from a moved world matrix to applied values. A skin change swaps attachments
 * and rebuilds the list, since skins decide which bones and constraints are active.
 */
#include "skeleton/skeleton.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "skeleton/pose_math.h"

namespace skel {

using namespace pose;

namespace {

// The flag stands alone and publishes no other data, so relaxed loads and stores are enough.
std::atomic<bool> g_yDown{false};

// The axes of a bone that does not inherit scale: its rotated x axis' direction through the
// parent, normalised, and the unit y axis across it (flipped for noScale under a reflected
// parent; zero when the direction has no length).
Frame NoScaleAxes(const Frame& p, float rotation, bool keepReflection) {
    const float cr = CosDeg(rotation), sr = SinDeg(rotation);
    // The parent matrix bends the angle when its scale is uneven: with a = 2, d = 1 and a rotation
    // of 45, (1.414, 0.707) normalises to (0.894, 0.447), about 26.6 degrees.
    float za = p.a * cr + p.b * sr, zc = p.c * cr + p.d * sr;
    const float len = std::hypot(za, zc);
    float s = 0;
    if (len > 0.00001f) {
        za /= len, zc /= len;
        s = 1;
    } else {
        za = zc = 0;
    }
    // Negating s turns only the y axis round, so the x axis keeps the direction just found.
    if (keepReflection && p.Det() < 0) s = -s;
    return Frame{za, -zc * s, zc, za * s, 0, 0};
}

// Rotation, scales and y shear (x shear 0) of a local matrix: the inverse of LocalMatrix.
void Decompose(float ra, float rb, float rc, float rd, float& rotation, float& scaleX, float& scaleY, float& shearY) {
    // The x scale comes out as a length, never negative, so a reflection has to go into the sign
    // of the y scale. For (1, 0, 0, -2) the determinant is -2, which gives rotation 0, scales 1
    // and -2, and shear 0.
    scaleX = std::hypot(ra, rc);
    if (scaleX > 0.0001f) {
        const float det = ra * rd - rb * rc;
        const float sign = det < 0 ? -1.0f : 1.0f;
        rotation = Atan2Deg(rc, ra);
        scaleY = sign * std::hypot(rb, rd);
        // The two arguments are proportional to the sine and cosine of how far the y axis leans
        // from the perpendicular of the x axis. Multiplying both by the sign matches the negative
        // y scale, which would otherwise show up as a half turn of shear.
        shearY = Atan2Deg(-(ra * rb + rc * rd) * sign, det * sign);
    } else {
        scaleX = 0;
        scaleY = std::hypot(rb, rd);
        shearY = 0;
        // With no usable x axis the y axis gives the angle; it stands 90 degrees ahead, so b = 0,
        // d = 3 yields 90 - 90 = 0.
        rotation = Atan2Deg(rd, rb) - 90;
    }
}

// Inverse of a 2x2 matrix times another; false when singular.
bool Solve(const Frame& m, float a, float b, float c, float d, Frame& out) {
    const float det = m.Det();
    // Only an exact zero counts as singular, and `out` is then left untouched.
    if (det == 0) return false;
    const float ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
    out = Frame{ia * a + ib * c, ia * b + ib * d, ic * a + id * c, ic * b + id * d, 0, 0};
    return true;
}

// Works from the applied values, not the local ones, and needs the parent's world transform to be
// current already.
void ComputeWorld(Bone& bone) {
    float sx, sy;
    SkeletonScale(*bone.skeleton, sx, sy);
    const Bone* p = bone.parent;
    if (!p) {
        const Frame l = LocalMatrix(bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY);
        // The skeleton's scale acts on rows, that is, on world x and world y after the bone's own
        // rotation. A root's inherit mode is not consulted.
        bone.a = l.a * sx, bone.b = l.b * sx, bone.c = l.c * sy, bone.d = l.d * sy;
        bone.worldX = bone.ax * sx + bone.skeleton->x;
        bone.worldY = bone.ay * sy + bone.skeleton->y;
        return;
    }
    // The origin goes through the parent's full matrix in every mode; inheritance only changes the
    // axes.
    bone.worldX = p->a * bone.ax + p->b * bone.ay + p->worldX;
    bone.worldY = p->c * bone.ax + p->d * bone.ay + p->worldY;

    Frame m;
    switch (bone.data->inherit) {
        case Inherit::Normal: {
            const Frame l = LocalMatrix(bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY);
            m = Multiply(WorldFrame(*p), l);
            bone.a = m.a, bone.b = m.b, bone.c = m.c, bone.d = m.d;
            // Returns before the scaling at the end because the parent's world matrix already
            // contains the skeleton's scale. Under a skeleton scale of 2, falling through would
            // give a plain child an x axis of 4 instead of 2.
            return;
        }
        case Inherit::OnlyTranslation:
            m = Multiply(Frame{}, LocalMatrix(bone.arotation, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY));
            break;
        case Inherit::NoRotationOrReflection: {
            float pr;
            const Frame np = NoRotationParent(Unscaled(*p, sx, sy), pr);
            // The parent's rotation pr is built into np, so it is taken off the local rotation.
            // Under an evenly scaled parent at 30 degrees, a bone at 10 is built at -20 and ends
            // at 10 in the world.
            m = Multiply(np, LocalMatrix(bone.arotation - pr, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY));
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: {
            const Frame z = NoScaleAxes(Unscaled(*p, sx, sy), bone.arotation, bone.data->inherit == Inherit::NoScale);
            // The rotation passed is 0 because z's axes were already turned by it.
            m = Multiply(z, LocalMatrix(0, bone.ascaleX, bone.ascaleY, bone.ashearX, bone.ashearY));
            break;
        }
    }
    // The modes that drop part of the parent keep the skeleton's own scale and flip.
    bone.a = m.a * sx, bone.b = m.b * sx, bone.c = m.c * sy, bone.d = m.d * sy;
}

bool Lists(const std::vector<int>& list, int index) {
    return std::find(list.begin(), list.end(), index) != list.end();
}

}  // namespace

namespace pose {

Frame LocalMatrix(float rotation, float scaleX, float scaleY, float shearX, float shearY) {
    // The shears move each axis separately: rotation 30 with x shear 10 puts the x axis at 40
    // degrees and leaves the y axis at 120.
    const float rx = rotation + shearX, ry = rotation + 90 + shearY;
    return Frame{CosDeg(rx) * scaleX, CosDeg(ry) * scaleY, SinDeg(rx) * scaleX, SinDeg(ry) * scaleY, 0, 0};
}

// A zero skeleton scale leaves a zero row, which the final multiplication by that scale makes moot.
Frame Unscaled(const Bone& parent, float sx, float sy) {
    // A parent's world matrix carries the skeleton's scale in its rows. Dividing it out first
    // keeps an uneven scale or a flip from being mistaken for the parent's own rotation or
    // reflection.
    const float isx = sx != 0 ? 1 / sx : 0, isy = sy != 0 ? 1 / sy : 0;
    return Frame{parent.a * isx, parent.b * isx, parent.c * isy, parent.d * isy, 0, 0};
}

// The parent's scales (its x axis length, and its y axis' extent across it) along axes turned by
// the parent's rotation: R(pr) diag(sx, sy).
Frame NoRotationParent(const Frame& p, float& pr) {
    // This is a squared length, so the threshold below corresponds to a length of 0.01.
    const float s = p.a * p.a + p.c * p.c;
    float psx, psy;
    if (s > 0.0001f) {
        psx = std::sqrt(s);
        // Area over base gives the height of the y axis across the x axis, and the absolute value
        // drops a reflection. For a = 2, b = 1, c = 0, d = 3 it is 6 / 2 = 3, while the y axis
        // itself is about 3.16 long.
        psy = std::fabs(p.Det()) / psx;
        pr = Atan2Deg(p.c, p.a);
    } else {  // no x axis: its direction follows from the y axis
        psx = 0;
        psy = std::hypot(p.b, p.d);
        pr = Atan2Deg(p.d, p.b) - 90;
    }
    const float cr = CosDeg(pr), sr = SinDeg(pr);
    return Frame{cr * psx, -sr * psy, sr * psx, cr * psy, 0, 0};
}

Frame Multiply(const Frame& m, const Frame& l) {
    // Only the axes are combined; the origin comes out as 0, and callers place it themselves.
    return Frame{m.a * l.a + m.b * l.c, m.a * l.b + m.b * l.d, m.c * l.a + m.d * l.c, m.c * l.b + m.d * l.d, 0, 0};
}

}  // namespace pose

// Changes no matrix by itself; world transforms already computed stay as they are until they are
// computed again.
void SetYDown(bool yDown) { g_yDown.store(yDown, std::memory_order_relaxed); }
bool YDown() { return g_yDown.load(std::memory_order_relaxed); }

// ---- bones ------------------------------------------------------------------------------------

void Bone::SetToSetupPose() {
    // Writes only the local pose, so applied and world values keep the previous pose until the
    // next update.
    x = data->x, y = data->y, rotation = data->rotation;
    scaleX = data->scaleX, scaleY = data->scaleY, shearX = data->shearX, shearY = data->shearY;
}

// Recomputes this bone alone: the parent must be up to date, and children keep their old world
// transforms.
void Bone::UpdateWorldTransform() { UpdateWorldTransformWith(x, y, rotation, scaleX, scaleY, shearX, shearY); }

void Bone::UpdateWorldTransformWith(float x_, float y_, float rotation_, float scaleX_, float scaleY_, float shearX_,
                                    float shearY_) {
    // The local pose is left alone, so the next Skeleton::UpdateWorldTransform starts again from
    // it and discards these values.
    ax = x_, ay = y_, arotation = rotation_, ascaleX = scaleX_, ascaleY = scaleY_, ashearX = shearX_, ashearY = shearY_;
    ComputeWorld(*this);
}

// The applied values that give back the current world transform under this bone's inheritance
// mode, with x shear 0 (a constraint's result carries its shear in the y shear).
void Bone::UpdateAppliedTransform() {
    const Frame parent = ParentFrame(*this);
    parent.ToLocal(worldX, worldY, ax, ay);

    float sx, sy;
    SkeletonScale(*skeleton, sx, sy);
    const Frame scale{sx, 0, 0, sy, 0, 0};
    Frame r;
    float rotationOffset = 0;
    bool solved = false;
    // A root is handled as normal, as in ComputeWorld, which ignores its mode. The other cases
    // that need the parent dereference it without a check.
    const Inherit mode = this->parent ? data->inherit : Inherit::Normal;
    switch (mode) {
        case Inherit::Normal:
            solved = Solve(parent, a, b, c, d, r);
            break;
        case Inherit::OnlyTranslation:
            solved = Solve(scale, a, b, c, d, r);
            break;
        case Inherit::NoRotationOrReflection: {
            const Frame np = NoRotationParent(Unscaled(*this->parent, sx, sy), rotationOffset);
            Frame unscaled;
            // Undoes ComputeWorld's steps in reverse: first the skeleton's scale, then the
            // rotation-free parent axes. The second solve runs only if the first succeeded.
            solved = Solve(scale, a, b, c, d, unscaled) && Solve(np, unscaled.a, unscaled.b, unscaled.c, unscaled.d, r);
            break;
        }
        case Inherit::NoScale:
        case Inherit::NoScaleOrReflection: {
            // The x axis' direction gives the rotation through the parent; what is left over
            // after the axes of that rotation is the scales and shear.
            const Frame p = Unscaled(*this->parent, sx, sy);
            Frame w;
            // Each break in this case leaves `solved` false and so leads to the fallback after the
            // switch.
            if (!Solve(scale, a, b, c, d, w)) break;
            Frame direction;
            // Only the x axis is sent back through the parent, with zeros in place of the y axis.
            // With a parent of a = 2, d = 1, the axis (0.894, 0.447) becomes (0.447, 0.447), so
            // the rotation is 45, the angle from which NoScaleAxes makes the same direction again.
            if (std::hypot(w.a, w.c) <= 0.0001f || !Solve(p, w.a, 0, w.c, 0, direction)) break;
            const float rot = Atan2Deg(direction.c, direction.a);
            const Frame z = NoScaleAxes(p, rot, mode == Inherit::NoScale);
            if (!Solve(z, w.a, w.b, w.c, w.d, r)) break;
            Decompose(r.a, r.b, r.c, r.d, arotation, ascaleX, ascaleY, ashearY);
            arotation = rot;  // r's own rotation is 0 up to rounding
            ashearX = 0;
            return;
        }
    }
    // If this solve fails too, the applied rotation, scales and shears keep their earlier values;
    // only ax and ay have been handled by then.
    if (!solved) {
        // A singular parent or skeleton scale: keep what the world shows, as if the mode were normal.
        if (!Solve(parent, a, b, c, d, r)) return;
    }
    Decompose(r.a, r.b, r.c, r.d, arotation, ascaleX, ascaleY, ashearY);
    // ComputeWorld takes the parent's rotation off before building the local matrix, so it is
    // added back here: -20 solved under a parent at 30 becomes 10.
    arotation += rotationOffset;
    // An x shear is folded into the other values. Rotation 30 with x shear 10 comes back as
    // rotation 40 with y shear -10, which still puts the axes at 40 and 120 degrees.
    ashearX = 0;
}

float Bone::WorldRotationX() const { return Atan2Deg(c, a); }
float Bone::WorldRotationY() const { return Atan2Deg(d, b); }
// The world scales are lengths, so a mirrored bone does not show as a negative scale; the
// determinant's sign tells.
float Bone::WorldScaleX() const { return std::hypot(a, c); }
float Bone::WorldScaleY() const { return std::hypot(b, d); }

void Bone::WorldToLocal(float wx, float wy, float& lx, float& ly) const {
    // A matrix that cannot be inverted gives the bone's origin, (0, 0), as the local point.
    if (!WorldFrame(*this).ToLocal(wx, wy, lx, ly)) lx = ly = 0;
}

void Bone::LocalToWorld(float lx, float ly, float& wx, float& wy) const {
    wx = a * lx + b * ly + worldX;
    wy = c * lx + d * ly + worldY;
}

// A direction at `worldRotation` in the world, as an angle in this bone's space (so a child of
// this bone with that rotation and no shear points that way).
float Bone::WorldToLocalRotation(float worldRotation) const {
    const float cw = CosDeg(worldRotation), sw = SinDeg(worldRotation);
    // The inverse matrix up to the determinant's positive factor would change the angle's
    // quadrant when the determinant is negative, so divide by its sign.
    const float det = a * d - b * c;
    const float sign = det < 0 ? -1.0f : 1.0f;
    // With a = 1, d = -1 and a world rotation of 90 the sign is -1 and the result is -90, as
    // expected of a mirrored y axis.
    return Atan2Deg((a * sw - c * cw) * sign, (d * cw - b * sw) * sign);
}

float Bone::LocalToWorldRotation(float localRotation) const {
    const float cl = CosDeg(localRotation), sl = SinDeg(localRotation);
    // An uneven scale changes the angle, so this is not a plain sum of rotations: 45 under a = 2,
    // d = 1 gives about 26.6.
    return Atan2Deg(c * cl + d * sl, a * cl + b * sl);
}

void Bone::RotateWorld(float degrees) {
    const float cr = CosDeg(degrees), sr = SinDeg(degrees);
    // All four results are computed before being stored because each needs an old value from the
    // other row. The origin is not touched, so the bone turns about it.
    const float na = cr * a - sr * c, nb = cr * b - sr * d, nc = sr * a + cr * c, nd = sr * b + cr * d;
    a = na, b = nb, c = nc, d = nd;
}

// ---- slots ------------------------------------------------------------------------------------

void Slot::SetAttachment(Attachment* newAttachment) {
    // Setting the attachment already shown keeps its deform offsets.
    if (newAttachment == attachment) return;
    // Deform offsets belong to the attachment their keys were made for; an attachment that
    // follows the same keys (a linked mesh of the same parent) keeps them.
    auto timelineOf = [](const Attachment* att) -> const VertexAttachment* {
        if (!att) return nullptr;
        switch (att->type) {
            case AttachmentType::Mesh:
            case AttachmentType::LinkedMesh:
            case AttachmentType::BoundingBox:
            case AttachmentType::Path:
            case AttachmentType::Clipping:
                // The cast is valid only for the types listed above, which have VertexAttachment
                // as a base; other types count as having no deform keys.
                return static_cast<const VertexAttachment*>(att)->timelineAttachment;
            default:
                return nullptr;
        }
    };
    const VertexAttachment* oldKeys = timelineOf(attachment);
    const VertexAttachment* newKeys = timelineOf(newAttachment);
    // The null test matters when neither attachment has keys: the two nulls would compare equal
    // and stale offsets would stay.
    if (!newKeys || newKeys != oldKeys) deform.clear();
    attachment = newAttachment;
}

void Slot::SetToSetupPose() {
    color = data->color;
    dark = data->dark;
    deform.clear();
    // Cleared first so that a slot with no setup attachment, or one whose name is not found, ends
    // up empty.
    attachment = nullptr;
    if (!data->attachmentName.empty())
        SetAttachment(bone->skeleton->GetAttachment(data->index, data->attachmentName));
}

// ---- the skeleton -----------------------------------------------------------------------------

Skeleton::Skeleton(const SkeletonData& skeletonData) : data(&skeletonData) {
    // Sized once before any address is taken. Parents, children, slots and constraints hold
    // pointers into this vector, so resizing it later would leave them dangling.
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        Bone& bone = bones[i];
        bone.data = &data->bones[i];
        bone.skeleton = this;
        // A negative parent index marks a root. Indices here and below are used unchecked, so the
        // data must hold valid ones.
        if (bone.data->parent >= 0) {
            bone.parent = &bones[bone.data->parent];
            bone.parent->children.push_back(&bone);
        }
    }
    slots.resize(data->slots.size());
    drawOrder.reserve(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        slots[i].bone = &bones[data->slots[i].bone];
        drawOrder.push_back(&slots[i]);
    }
    auto boneList = [&](const ConstraintData& c) {
        std::vector<Bone*> list;
        for (int b : c.bones) list.push_back(&bones[b]);
        return list;
    };
    ikConstraints.resize(data->ikConstraints.size());
    for (size_t i = 0; i < ikConstraints.size(); ++i) {
        IkConstraint& ik = ikConstraints[i];
        ik.data = &data->ikConstraints[i];
        ik.bones = boneList(*ik.data);
        ik.target = &bones[ik.data->target];
    }
    transformConstraints.resize(data->transformConstraints.size());
    for (size_t i = 0; i < transformConstraints.size(); ++i) {
        TransformConstraint& t = transformConstraints[i];
        t.data = &data->transformConstraints[i];
        t.bones = boneList(*t.data);
        t.target = &bones[t.data->target];
    }
    pathConstraints.resize(data->pathConstraints.size());
    for (size_t i = 0; i < pathConstraints.size(); ++i) {
        PathConstraint& pc = pathConstraints[i];
        pc.data = &data->pathConstraints[i];
        pc.bones = boneList(*pc.data);
        pc.target = &slots[pc.data->target];
    }
    // Must come before UpdateCache, which also reads the attachment a path constraint's slot is
    // showing.
    SetToSetupPose();
    UpdateCache();
}

// Builds the update list: constraints in their order, each after what it reads (its target, and
// its bones with their parents) and followed by nothing that it moves: the descendants of its
// bones are updated again after it. Bones no constraint needed come last, in bone order.
struct SkeletonCacheBuilder {
    Skeleton& sk;

    bool SkinLists(const ConstraintData& c, ConstraintKind kind, int index) const {
        if (!c.skinRequired) return true;
        // A constraint that requires a skin cannot run while none is set.
        if (!sk.skin) return false;
        const ConstraintRef ref{kind, index};
        return std::find(sk.skin->constraints.begin(), sk.skin->constraints.end(), ref) != sk.skin->constraints.end();
    }

    static bool AllActive(const std::vector<Bone*>& list) {
        // True for an empty list, so having no bones does not by itself make a transform or path
        // constraint inactive.
        return std::all_of(list.begin(), list.end(), [](const Bone* b) { return b->active; });
    }

    void Add(Skeleton::UpdateItem::Kind kind, int index) { sk.updateCache_.push_back({kind, index}); }

    void SortBone(Bone* bone) {
        // The flag stops duplicates and also keeps inactive bones out, since Build marks them as
        // sorted from the start.
        if (bone->sorted) return;
        // Parents go in first because ComputeWorld reads their world matrix.
        if (bone->parent) SortBone(bone->parent);
        Add(Skeleton::UpdateItem::BoneItem, bone->data->index);
        bone->sorted = true;
    }

    static void ResetDescendants(const Bone* bone) {
        for (Bone* child : bone->children) {
            // Clearing the flag on an inactive bone would let a later SortBone add it. Its whole
            // subtree can be skipped, as a bone under an inactive parent is inactive too.
            if (!child->active) continue;
            child->sorted = false;
            ResetDescendants(child);
        }
    }

    // After a constraint: what lies below its bones is updated again; its bones keep its result.
    static void Constrained(const std::vector<Bone*>& list) {
        // Two passes are needed when the list holds both a parent and its child. With a chain A,
        // B, C and the list [A, B], the first pass clears B and C and the second marks A and B
        // again, so only C is recomputed. In a single pass a later reset could clear a bone
        // already marked, and its recomputation would follow the constraint.
        for (const Bone* b : list) ResetDescendants(b);
        for (Bone* b : list) b->sorted = true;
    }

    void SortPathAttachment(const Attachment* attachment) {
        if (!attachment || attachment->type != AttachmentType::Path) return;
        const auto& weights = static_cast<const PathAttachment*>(attachment)->bones;
        // Per vertex: the influence count, then that many bone indices.
        for (size_t i = 0; i < weights.size();) {
            // For {2, 0, 3, 1, 5} the first vertex reads bones 0 and 3, the second bone 5. An
            // empty list, a path without weights, adds nothing here.
            const int n = weights[i++];
            // The second condition ends a list that is cut short, and indices outside the
            // skeleton's bones are skipped.
            for (int k = 0; k < n && i < weights.size(); ++k, ++i)
                if (weights[i] >= 0 && weights[i] < static_cast<int>(sk.bones.size())) SortBone(&sk.bones[weights[i]]);
        }
    }

    void Build() {
        sk.updateCache_.clear();
        for (Bone& bone : sk.bones) {
            const bool listed = !bone.data->skinRequired || (sk.skin && Lists(sk.skin->bones, bone.data->index));
            // Reads the parent's flag as set earlier in this same loop, so parents must precede
            // their children in the bone order.
            bone.active = listed && (!bone.parent || bone.parent->active);
            bone.sorted = !bone.active;  // inactive bones never enter the list
        }

        struct Item {
            int order;
            Skeleton::UpdateItem::Kind kind;
            int index;
        };
        std::vector<Item> items;
        for (size_t i = 0; i < sk.ikConstraints.size(); ++i) {
            IkConstraint& c = sk.ikConstraints[i];
            const bool twoBones = c.bones.size() == 2;
            // One bone or a parent with its direct child are the accepted shapes; a list of three
            // bones, for example, leaves the constraint inactive.
            c.active = SkinLists(*c.data, ConstraintKind::Ik, static_cast<int>(i)) && c.target->active &&
                       (c.bones.size() == 1 || (twoBones && c.bones[1]->parent == c.bones[0])) && AllActive(c.bones);
            if (c.active) items.push_back({c.data->order, Skeleton::UpdateItem::Ik, static_cast<int>(i)});
        }
        for (size_t i = 0; i < sk.transformConstraints.size(); ++i) {
            TransformConstraint& c = sk.transformConstraints[i];
            c.active = SkinLists(*c.data, ConstraintKind::Transform, static_cast<int>(i)) && c.target->active &&
                       AllActive(c.bones);
            if (c.active) items.push_back({c.data->order, Skeleton::UpdateItem::Transform, static_cast<int>(i)});
        }
        for (size_t i = 0; i < sk.pathConstraints.size(); ++i) {
            PathConstraint& c = sk.pathConstraints[i];
            // The target is a slot, so the activity of its bone is what counts.
            c.active = SkinLists(*c.data, ConstraintKind::Path, static_cast<int>(i)) && c.target->bone->active &&
                       AllActive(c.bones);
            if (c.active) items.push_back({c.data->order, Skeleton::UpdateItem::Path, static_cast<int>(i)});
        }
        // Stability settles equal orders by insertion: IK before transform before path, and by
        // index within a kind.
        std::stable_sort(items.begin(), items.end(), [](const Item& l, const Item& r) { return l.order < r.order; });

        for (const Item& item : items) {
            switch (item.kind) {
                case Skeleton::UpdateItem::Ik: {
                    IkConstraint& c = sk.ikConstraints[item.index];
                    // The target and the bones must have world transforms before the constraint
                    // runs. Bones that an earlier constraint reset are added again here, so one
                    // bone can appear several times in the list.
                    SortBone(c.target);
                    for (Bone* b : c.bones) SortBone(b);
                    Add(item.kind, item.index);
                    Constrained(c.bones);
                    break;
                }
                case Skeleton::UpdateItem::Transform: {
                    TransformConstraint& c = sk.transformConstraints[item.index];
                    SortBone(c.target);
                    for (Bone* b : c.bones) SortBone(b);
                    Add(item.kind, item.index);
                    Constrained(c.bones);
                    break;
                }
                case Skeleton::UpdateItem::Path: {
                    PathConstraint& c = sk.pathConstraints[item.index];
                    const int slot = c.target->data->index;
                    // Any path the slot may show, so the list holds when an animation switches it.
                    if (sk.skin)
                        for (const Skin::Entry& e : sk.skin->Entries(slot)) SortPathAttachment(e.attachment.get());
                    // The comparison avoids walking the same skin twice when the default skin is
                    // also the current one.
                    if (sk.data->defaultSkin && sk.data->defaultSkin != sk.skin)
                        for (const Skin::Entry& e : sk.data->defaultSkin->Entries(slot))
                            SortPathAttachment(e.attachment.get());
                    // Covers an attachment set directly on the slot, which neither skin needs to
                    // hold.
                    SortPathAttachment(c.target->attachment);
                    SortBone(c.target->bone);
                    for (Bone* b : c.bones) SortBone(b);
                    Add(item.kind, item.index);
                    Constrained(c.bones);
                    break;
                }
                // Items are built only from constraints, so this case just completes the switch.
                case Skeleton::UpdateItem::BoneItem:
                    break;
            }
        }
        // Picks up bones no constraint asked for and those reset by a constraint and not needed
        // since.
        for (Bone& bone : sk.bones) SortBone(&bone);
    }
};

void Skeleton::UpdateCache() { SkeletonCacheBuilder{*this}.Build(); }

void Skeleton::UpdateWorldTransform() {
    for (Bone& bone : bones) {
        // Applied values are refreshed for all bones before any entry runs, because constraints
        // rewrite them; otherwise last frame's results would feed into this one.
        bone.ax = bone.x, bone.ay = bone.y, bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX, bone.ascaleY = bone.scaleY, bone.ashearX = bone.shearX, bone.ashearY = bone.shearY;
    }
    for (const UpdateItem& item : updateCache_) {
        switch (item.kind) {
            // Uses the applied values as they stand, so a bone that a constraint moved and
            // re-derived keeps that result relative to its parent when it is computed again.
            // Inactive bones are not in the list and keep their old world transforms.
            case UpdateItem::BoneItem: ComputeWorld(bones[item.index]); break;
            case UpdateItem::Ik: ikConstraints[item.index].Update(); break;
            case UpdateItem::Transform: transformConstraints[item.index].Update(); break;
            case UpdateItem::Path: pathConstraints[item.index].Update(); break;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone& bone : bones) bone.SetToSetupPose();
    for (IkConstraint& c : ikConstraints) c.SetToSetupPose();
    for (TransformConstraint& c : transformConstraints) c.SetToSetupPose();
    for (PathConstraint& c : pathConstraints) c.SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    drawOrder.clear();
    for (Slot& slot : slots) drawOrder.push_back(&slot);
    // Setup attachments are looked up through the current skin, so the result depends on the skin
    // set at this moment.
    for (Slot& slot : slots) slot.SetToSetupPose();
}

Bone* Skeleton::FindBone(std::string_view name) {
    const int i = data->FindBone(name);
    // Data and skeleton share indices, so the data's lookup serves here as in the finders below; a
    // negative index means not found.
    return i < 0 ? nullptr : &bones[i];
}

Slot* Skeleton::FindSlot(std::string_view name) {
    const int i = data->FindSlot(name);
    return i < 0 ? nullptr : &slots[i];
}

int Skeleton::FindSlotIndex(std::string_view name) const { return data->FindSlot(name); }

IkConstraint* Skeleton::FindIkConstraint(std::string_view name) {
    const int i = data->FindIkConstraint(name);
    return i < 0 ? nullptr : &ikConstraints[i];
}

TransformConstraint* Skeleton::FindTransformConstraint(std::string_view name) {
    const int i = data->FindTransformConstraint(name);
    return i < 0 ? nullptr : &transformConstraints[i];
}

PathConstraint* Skeleton::FindPathConstraint(std::string_view name) {
    const int i = data->FindPathConstraint(name);
    return i < 0 ? nullptr : &pathConstraints[i];
}

void Skeleton::SetSkin(const Skin* newSkin) {
    // Nothing is rebuilt in this case; edits to the current skin's lists need an explicit
    // UpdateCache.
    if (newSkin == skin) return;
    if (newSkin) {
        for (size_t i = 0; i < slots.size(); ++i) {
            Slot& slot = slots[i];
            const int index = static_cast<int>(i);
            if (skin) {
                // The placeholder under which the old skin holds the shown attachment.
                for (const Skin::Entry& e : skin->Entries(index)) {
                    // Matched by pointer, so an attachment from elsewhere, such as the default
                    // skin, is left in place.
                    if (e.attachment.get() != slot.attachment) continue;
                    // When the new skin has nothing under that name, the slot goes on showing the
                    // old skin's attachment.
                    if (Attachment* a = newSkin->GetAttachment(index, e.name)) slot.SetAttachment(a);
                    break;
                }
            } else if (!slot.data->attachmentName.empty()) {
                if (Attachment* a = newSkin->GetAttachment(index, slot.data->attachmentName)) slot.SetAttachment(a);
            }
        }
    }
    // Assigned only after the loop, which still needs the old skin, and before UpdateCache, which
    // reads the new one. With a null skin the loop is skipped and slots keep what they show.
    skin = newSkin;
    UpdateCache();
}

bool Skeleton::SetSkin(std::string_view name) {
    const Skin* found = data->FindSkin(name);
    if (!found) return false;
    SetSkin(found);
    return true;
}

Attachment* Skeleton::GetAttachment(int slotIndex, std::string_view placeholder) const {
    if (skin)
        if (Attachment* a = skin->GetAttachment(slotIndex, placeholder)) return a;
    if (data->defaultSkin) return data->defaultSkin->GetAttachment(slotIndex, placeholder);
    return nullptr;
}

bool Skeleton::SetAttachment(std::string_view slotName, std::string_view placeholder) {
    const int index = data->FindSlot(slotName);
    if (index < 0) return false;
    // An empty name is handled before the lookup, so clearing a slot does not count as a missing
    // attachment.
    if (placeholder.empty()) {
        slots[index].SetAttachment(nullptr);
        return true;
    }
    Attachment* a = GetAttachment(index, placeholder);
    if (!a) return false;
    // The update list need not be rebuilt: the attachment comes from the current or default skin,
    // and Build has already taken in the paths both hold for a path constraint's slot.
    slots[index].SetAttachment(a);
    return true;
}

}  // namespace skel
