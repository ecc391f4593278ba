// Skeleton data built in code for the posing tests: bones, slots, skins and constraints added one
// by one, referring to each other by name.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "skeleton/skeleton.h"
#include "skeleton/skeleton_data.h"

namespace skel::test {

// The defaults are the identity: no offset, turn or shear, scale 1 and length 0, inheriting
// normally. A test therefore sets just the fields it is about and leaves the rest.
struct Pose {
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0, length = 0;
    Inherit inherit = Inherit::Normal;
};

class DataBuilder {
public:
    DataBuilder() : data_(std::make_unique<SkeletonData>()) {}

    // Parents have to be added before their children, because the name is looked up among the
    // bones already in the list and stored as an index. The new bone's own index is the list's
    // size before the push, so it equals its position. An empty parent name gives -1, which marks
    // a root.
    DataBuilder& Bone(const std::string& name, const std::string& parent, Pose p = {}) {
        BoneData b;
        b.index = static_cast<int>(data_->bones.size());
        b.name = name;
        b.parent = parent.empty() ? -1 : data_->FindBone(parent);
        b.x = p.x, b.y = p.y, b.rotation = p.rotation, b.scaleX = p.scaleX, b.scaleY = p.scaleY;
        b.shearX = p.shearX, b.shearY = p.shearY, b.length = p.length, b.inherit = p.inherit;
        data_->bones.push_back(b);
        return *this;
    }
    DataBuilder& SkinBone(const std::string& name, const std::string& parent, Pose p = {}) {
        Bone(name, parent, p);
        // Bone has just pushed its bone, so the last one in the list is the one to flag.
        data_->bones.back().skinRequired = true;
        return *this;
    }
    DataBuilder& Slot(const std::string& name, const std::string& bone, const std::string& attachment = "") {
        SlotData s;
        s.index = static_cast<int>(data_->slots.size());
        s.name = name;
        s.bone = data_->FindBone(bone);
        s.attachmentName = attachment;
        data_->slots.push_back(s);
        return *this;
    }
    // Returns the skin of that name and makes it on first use, so repeated calls with one name
    // fill one skin. The skins are held by pointer, so a reference given out stays good while more
    // are added. Making the skin named default also sets defaultSkin.
    skel::Skin& Skin(const std::string& name) {
        if (const skel::Skin* s = data_->FindSkin(name)) return const_cast<skel::Skin&>(*s);
        data_->skins.push_back(std::make_unique<skel::Skin>(name));
        if (name == "default") data_->defaultSkin = data_->skins.back().get();
        return *data_->skins.back();
    }
    // An attachment of the given kind under (skin, slot, placeholder); returns it for filling in.
    template <typename T = RegionAttachment>
    T& Attach(const std::string& skin, const std::string& slot, const std::string& placeholder,
              const std::string& name = "") {
        // ref is bound while a still holds the attachment, because the next step moves a away. The
        // slot must have been added by then, since it is looked up by name.
        auto a = std::make_shared<T>(name.empty() ? placeholder : name);
        T& ref = *a;
        Skin(skin).SetAttachment(data_->FindSlot(slot), placeholder, std::move(a));
        return ref;
    }
    // Set the remaining fields through the returned reference before adding another constraint of
    // the same kind: it refers into the list, whose growth may move the elements.
    IkConstraintData& Ik(const std::string& name, std::initializer_list<const char*> bones, const std::string& target,
                         int order = 0) {
        IkConstraintData c;
        Fill(c, name, bones, order);
        c.target = data_->FindBone(target);
        data_->ikConstraints.push_back(c);
        return data_->ikConstraints.back();
    }
    TransformConstraintData& Transform(const std::string& name, std::initializer_list<const char*> bones,
                                       const std::string& target, int order = 0) {
        TransformConstraintData c;
        Fill(c, name, bones, order);
        c.target = data_->FindBone(target);
        data_->transformConstraints.push_back(c);
        return data_->transformConstraints.back();
    }
    PathConstraintData& Path(const std::string& name, std::initializer_list<const char*> bones,
                             const std::string& targetSlot, int order = 0) {
        PathConstraintData c;
        Fill(c, name, bones, order);
        c.target = data_->FindSlot(targetSlot);
        data_->pathConstraints.push_back(c);
        return data_->pathConstraints.back();
    }

    SkeletonData& Data() { return *data_; }
    // The data, ready for a skeleton (constraints may not be added after this).
    std::unique_ptr<SkeletonData> Take() { return std::move(data_); }

private:
    void Fill(ConstraintData& c, const std::string& name, std::initializer_list<const char*> bones, int order) {
        c.name = name;
        c.order = order;
        for (const char* b : bones) c.bones.push_back(data_->FindBone(b));
    }

    std::unique_ptr<SkeletonData> data_;
};

// Restores y-up after a test that turns y-down on.
struct YDownScope {
    explicit YDownScope(bool on) { SetYDown(on); }
    // Sets false whatever was on before, so when scopes are nested the end of the inner one also
    // ends y-down for the outer.
    ~YDownScope() { SetYDown(false); }
};

// A bone's world transform, for comparing with hand-worked values.
struct World {
    float a, b, c, d, x, y;
};

inline World WorldOf(const skel::Bone& bone) { return World{bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY}; }

inline void ExpectWorld(const skel::Bone& bone, const World& w, float tolerance = 1e-3f) {
    EXPECT_NEAR(bone.a, w.a, tolerance) << bone.data->name;
    EXPECT_NEAR(bone.b, w.b, tolerance) << bone.data->name;
    EXPECT_NEAR(bone.c, w.c, tolerance) << bone.data->name;
    EXPECT_NEAR(bone.d, w.d, tolerance) << bone.data->name;
    EXPECT_NEAR(bone.worldX, w.x, tolerance) << bone.data->name;
    EXPECT_NEAR(bone.worldY, w.y, tolerance) << bone.data->name;
}

// a - b as an angle in (-180, 180].
inline float AngleDiff(float a, float b) {
    // fmod keeps the sign of a - b and leaves less than a full turn either way, so one correction
    // of 360 is enough. 350 against 10 gives 340 and then -20; 0 against 180 gives -180, which
    // becomes 180.
    float d = std::fmod(a - b, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Where a bone's tip is in the world.
inline void Tip(const skel::Bone& bone, float& x, float& y) { bone.LocalToWorld(bone.data->length, 0, x, y); }

}  // namespace skel::test
