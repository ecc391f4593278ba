// Skeletal sprites drawn: a posed skeleton turned into textured triangles for the
// vertex batcher (world vertices and clipping by the skeletal kit), its bounding polygons drawn as
// lines, and the drawing entries of skeleton sprites: the sprite draw of an instance's own
// skeleton, a temporary skeleton posed at a frame or a time, another instance's skeleton shown
// as something else, the collision outline; and the slots found at a point. The collision tests
// are in world/skeleton_collide.cpp.
#pragma once

#include <cstdint>

namespace skel {
class Skeleton;
class SkeletonBounds;
}  // namespace skel

class SkeletonAnimData;
class SkeletonAnimInstance;
struct CInstance;
struct ImagePlacement;
struct CSprite;
struct VXObjectBase;

// The skeleton's slots in draw order, at its pose (each slot with its blend mode's blend while
// draw_enable_skeleton_blendmodes is on), turned about (x, y) by the angle (degrees,
// counter-clockwise on the screen), the colour (BGR) and alpha multiplied in.
void Skeleton_DrawSkeleton(SkeletonAnimData& data, const skel::Skeleton& skeleton, uint32_t colour, float alpha,
                           float angle, float x, float y);
void Skeleton_DrawBounds(const skel::SkeletonBounds& bounds);
void Skeleton_DrawLine(float x1, float y1, float x2, float y2);

// The sprite draw of a skeleton sprite: the instance's own skeleton when it has one of this data
// (posed for it: its update event runs, its animation events reach it), else a default pose at the
// frame.
void Skeleton_Draw(SkeletonAnimData& data, CInstance* instance, const ImagePlacement& at, uint32_t colour, float alpha);
// The named animation and skin (null: the first animation, the default skin) at the frame, on the
// instance's skeleton when given and it has one, else on a temporary one.
void Skeleton_DrawAnimation(SkeletonAnimData& data, const char* animation, const char* skin, const ImagePlacement& at,
                            uint32_t colour, float alpha, CInstance* instance);
// At a time in seconds.
void Skeleton_DrawTime(SkeletonAnimData& data, const char* animation, const char* skin, double seconds, float x,
                       float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
// A copy of another instance's skeleton showing the animation and skin given, with the source's
// custom attachments where it shows them.
void Skeleton_DrawInstanceAs(SkeletonAnimData& data, const SkeletonAnimInstance& source, const char* animation,
                             const char* skin, const ImagePlacement& at, uint32_t colour, float alpha);
// Only the bounding polygons and their box, in the current draw colour (the colour given is not
// used).
void Skeleton_DrawCollision(SkeletonAnimData& data, const char* animation, const ImagePlacement& at, uint32_t colour,
                            const CSprite* sprite);
// The names of the slots whose attachments cover (px, py), topmost first, into the ds_list.
void Skeleton_FindSlotsAt(SkeletonAnimData& data, CInstance* instance, const char* animation, const char* skin,
                          const ImagePlacement& at, float px, float py, int32_t list);

// The sprite's skeletal draw (Sprite_SetSkeletonDrawHook) on behalf of the instance drawing, when
// there is one: the frame wrapped into the animation's frame count when asked, then Skeleton_Draw.
void Skeleton_DrawSprite(CSprite* sprite, VXObjectBase* drawing, double frame, bool wrap, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha);

