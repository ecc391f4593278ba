// World geometry of attachments: the corners of region attachments, the world vertices of
// vertex attachments (weighted or not, with a slot's deform offsets), and page texture
// coordinates of regions and meshes.
#pragma once

#include "skeleton/skeleton_data.h"

namespace skel {

struct Bone;
struct Slot;
struct AtlasRegion;

// Recomputes a region attachment's corner offsets (from x, y, scales, rotation, width, height
// and its region's packing) and its page texture coordinates (when it has a region).
void RegionAttachment_UpdateRegion(RegionAttachment& attachment);
// The four corners in world space through the bone: bottom-right, bottom-left, top-left,
// top-right, written as x, y pairs from `out[offset]` with `stride` floats between corners.
void RegionAttachment_ComputeWorldVertices(const RegionAttachment& attachment, const Bone& bone, float* out,
                                           int offset, int stride);

// Page texture coordinates of a mesh from its region UVs and its region's packing on the page.
void MeshAttachment_UpdateUVs(MeshAttachment& attachment);

// World vertices `start` .. `start + count` (floats, 2 a vertex) of a vertex attachment shown on
// `slot`, through the slot's bone (unweighted) or the skeleton's bones (weighted), with the
// slot's deform offsets when it has some; written from `out[offset]`, `stride` floats apart.
void VertexAttachment_ComputeWorldVertices(const VertexAttachment& attachment, const Slot& slot, int start,
                                           int count, float* out, int offset, int stride);

}  // namespace skel
