// The skeleton of an instance whose sprite is a skeletal sprite: a posable skeleton of the
// skeletal kit with its animation state, skin, custom attachments and bounding polygons, made on
// first use (CInstance::GetSkeletonAnim). The usual sprite animation drives it: an image index is
// turned into animation time when the skeleton is posed for drawing or for a collision test.
// Its drawing is in world/skeleton_draw.h, its collision tests in world/skeleton_collide.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/object.h"

namespace skel {
class Atlas;
class AnimationState;
class AnimationStateData;
struct Animation;
struct Attachment;
struct Bone;
struct Event;
enum class EventType : int;
struct RegionAttachment;
class Skeleton;
class SkeletonBounds;
class Skin;
struct Slot;
struct Color;
struct TrackEntry;
}  // namespace skel

class SkeletonAnimData;
struct CInstance;
struct CSprite;

// Where an image stands for a pose, a draw or a collision test: its frame (a skeleton's image
// index, turned into animation time; a sprite's mask frame), position, scales and angle (degrees,
// counter-clockwise on the screen).
struct ImagePlacement {
    double frame = 0;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
};

// Tracks at and above this index read as no track (a script's track number allocates nothing
// beyond it).
constexpr int32_t SKELETON_TRACK_LIMIT = 256;

// A skin made by skeleton_skin_create: a struct to scripts, shared by every instance that wears
// it. Instances count their references; while any holds it, it is a root of the collector.
struct CSkeletonSkin : VXObjectBase {
    std::unique_ptr<skel::Skin> skin;
    bool ownsSkin = true;
    int32_t reserved = 0;
    int32_t references = 0;

    explicit CSkeletonSkin(std::unique_ptr<skel::Skin> kitSkin);
    ~CSkeletonSkin() override;
    void Release(bool keepMemberTable) override;
    void ReleaseDeferred(bool keepMemberTable, DeferredFreeList* list) override;
    void Detach() override;

    void AddReference();
    void ReleaseReference();
};
CSkeletonSkin* SkeletonSkin_From(const RValue& value);

class SkeletonAnimInstance {
public:
    explicit SkeletonAnimInstance(SkeletonAnimData* data);
    ~SkeletonAnimInstance();
    SkeletonAnimInstance(const SkeletonAnimInstance&) = delete;
    SkeletonAnimInstance& operator=(const SkeletonAnimInstance&) = delete;

    void Init(SkeletonAnimData* data);
    // This (a new instance) made to show what the source shows (draw_skeleton_instance, copies).
    void Clone(const SkeletonAnimInstance& source);

    // ---- Frame rates (frames per second) ----
    static double SpriteRate(const CSprite* sprite);
    static double GameRate();

    // ---- Animation ----
    bool SetAnimation(const char* name, bool loop, CInstance* instance);
    bool SetTrackAnimation(const char* name, int32_t track, bool loop, CInstance* instance);
    void ClearTrack(int32_t track);
    void SetMix(const char* from, const char* to, float seconds);
    std::string GetTrackAnimationName(int32_t track) const;
    double GetAnimationFrameCount(const CSprite* sprite, int32_t track) const;
    // The track's animation in track frames (the game rate's), the unit of Get/SetTrackFrame; 0
    // without one.
    double GetTrackFrameCount(int32_t track) const;
    double GetTrackFrame(int32_t track) const;
    void SetTrackFrame(int32_t track, double frame);
    bool IsTrackFinished(int32_t track) const;
    bool IsTrackLooping(int32_t track) const;
    double GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrames(const char* name) const;
    // The frames of the event's keys in the animation's first event timeline; false (after the
    // warning) when there are none.
    bool GetEventFrames(const char* animation, const char* event, std::vector<float>* frames) const;

    // Turns the frame into animation time (stepping the state by the frames passed since the
    // last pose) and poses the skeleton at the position and scales; the instance's Other 58
    // event runs after it, and the bounds follow. The frame rate is the sprite's: the one given,
    // else the instance's (looked up only for a new pose). The animation events the pose raises
    // reach eventsTo as its Other 59 event (none without it).
    void Pose(const ImagePlacement& at, CInstance* instance, const CSprite* sprite, CInstance* eventsTo = nullptr);
    // World transforms, then the bounding polygons turned about the skeleton's position by
    // -last angle, with their box.
    void UpdateBounds();

    // ---- Skins and attachments ----
    void SetSkinByName(const char* name);
    void SetSkin(CSkeletonSkin* skin);
    // A new skin of the named skins' attachments (the ones the data has), wrapped for scripts.
    CSkeletonSkin* CreateSkin(const char* name, const std::vector<std::string>& skins);
    std::string GetSkinName() const;
    void SetAttachment(const char* slot, const char* attachment, bool customOnly);
    // Empty slot name: any slot.
    bool FindAttachment(const char* slot, const char* attachment, bool customOnly) const;
    std::string GetSlotAttachmentName(const char* slot) const;
    void AddCustomAttachment(const char* name, const char* pageName, int32_t textureId, float width, float height,
                             float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                             float rotation, const skel::Color& colour, bool replace);
    void AddSpriteAttachment(const char* name, const CSprite* sprite, int32_t frame, float x, float y, float xscale,
                             float yscale, float rotation, uint32_t colour, float alpha, bool replace);
    bool DestroyCustomAttachment(const char* name);
    void ReplaceAttachmentInSlots(const skel::Attachment* old, skel::Attachment* replacement);
    bool HasCustomAttachment(const char* name) const { return FindCustom(name) >= 0; }

    // ---- Slots, bones and bounds ----
    uint32_t GetSlotColour(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    float GetSlotAlpha(const char* slot) const;
    void SetSlotAlpha(const char* slot, float alpha);
    void ListSlotData(int32_t list) const;
    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);
    bool GetBoundsMinMax(float out[4]);
    int32_t GetBoundingPolygonCount();
    bool GetBoundingPolygon(int32_t index, std::string* name, std::vector<float>* points);

    // ---- Collision (world/skeleton_collide.cpp) ----
    // Each poses the skeleton for a collision test first (no update event; the frame rate of the
    // tested instance's sprite, whose Other 59 hears the animation events of the pose), then
    // tests its bounding polygons. A line, rectangle or other skeleton's polygon wholly inside a
    // polygon collides, as does a polygon wholly inside the rectangle.
    bool GetBoundingBox(float box[4], const ImagePlacement& at, CInstance* tested = nullptr);
    bool CollidePoint(const ImagePlacement& at, float px, float py, CInstance* tested = nullptr);
    bool CollideLine(const ImagePlacement& at, float x1, float y1, float x2, float y2, CInstance* tested = nullptr);
    bool CollideRectangle(const ImagePlacement& at, float x1, float y1, float x2, float y2,
                          CInstance* tested = nullptr);
    bool CollideEllipse(const ImagePlacement& at, float left, float top, float right, float bottom,
                        CInstance* tested = nullptr);
    // The other skeleton is posed for its own instance (otherTested).
    bool CollideSkeleton(const ImagePlacement& at, SkeletonAnimInstance& other, const ImagePlacement& otherAt,
                         CInstance* tested = nullptr, CInstance* otherTested = nullptr);
    // Against the sprite's mask (its frame the placement's), within its box (left, top, right,
    // bottom).
    bool CollideSprite(const ImagePlacement& at, const CSprite* sprite, const float box[4],
                       const ImagePlacement& spriteAt, CInstance* tested = nullptr);

    float lastFrame = 0;
    int32_t direction = 0;
    bool drawCollision = false;
    bool poseNeeded = false;
    float lastAngle = 0;
    std::vector<std::shared_ptr<skel::RegionAttachment>> customAttachments;
    std::vector<std::unique_ptr<skel::Atlas>> customAtlases;  // one a custom attachment
    std::unique_ptr<skel::Skeleton> skeleton;
    std::unique_ptr<skel::SkeletonBounds> bounds;
    const skel::Animation* currentAnimation = nullptr;
    std::unique_ptr<skel::AnimationState> state;
    std::unique_ptr<skel::AnimationStateData> stateData;
    SkeletonAnimData* data = nullptr;
    CSkeletonSkin* skinObject = nullptr;
    // The animation state's tracks, a track's time or the skin changed since the last pose: the
    // next pose applies the state again, not only moves the skeleton.
    bool stateChanged = true;
    // Bones or slot attachments were set since the world transforms and bounds were last made
    // (by a script, often in the update event): the next pose makes them again from the values
    // set, which it keeps until the animation next moves them.
    bool boundsStale = false;

private:
    int32_t FindCustom(const char* name) const;
    skel::Slot* FindSlot(const char* name) const;
    skel::Bone* FindBone(const char* name) const;
    void ReleaseSkinObject();
    // The posed skeleton moved to (x, y) as it is.
    void MoveTo(float x, float y);
    // The pose of a collision test: no update event, the tested instance's sprite rate and its
    // Other 59 for the events. Whether there are bounding polygons to test.
    bool CollisionPose(const ImagePlacement& at, CInstance* tested);
    // The state's listener (the state's renderer object is this): event keys reach the instance
    // listening as its Other 59 event, with the event's values in the event_data map.
    static void OnAnimationEvent(skel::AnimationState& state, skel::EventType type, skel::TrackEntry* entry,
                                 const skel::Event* event);

    // The instance the animation events of the pose being made reach, while it is made.
    CInstance* listening_ = nullptr;
};

// The instance's image placement: its image index, position, scales and angle.
ImagePlacement Skeleton_InstancePlacement(const CInstance& instance);
// The box of an instance's posed skeleton at its placement, left, top, right, bottom; false when
// it has no skeleton animation or its skeleton no bounding polygon.
bool Skeleton_InstanceBox(CInstance* instance, float box[4]);
