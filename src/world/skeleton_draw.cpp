/*
 * Draws posed skeletons as coloured, textured triangles in the render batch, and finds which slots
 * lie under a point. The drawing entries pick a skeleton to pose, either the instance's own when
 * it is built on the same data or a temporary one, then pass it through DrawPosed to
 * Skeleton_DrawSkeleton. That walks the slots in draw order, and each slot's vertices go through a
 * shared scratch buffer, an optional clip and a turn about the draw's origin. Pose has to run
 * before any of this, since the world vertices come from the posed bones. The scratch buffer, the
 * tint record and the data's clipper outlive a draw and are reused by the next one.
 */
#include "world/skeleton_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "data/ds_list.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/texture_page.h"
#include "render/vertex_format.h"
#include "runtime/frame_timer.h"
#include "runtime/shared_string.h"
#include "skeleton/animation_state.h"
#include "skeleton/atlas.h"
#include "skeleton/bounds.h"
#include "skeleton/clipper.h"
#include "skeleton/geometry.h"
#include "skeleton/skeleton.h"
#include "world/instance.h"
#include "world/skeleton_instance.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Two triangles that share the diagonal from corner 0 to corner 2, so the four corners must come
// in order around the quad.
constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Written straight into the memory AllocVerts returns for VERTEX_TEX_COLOUR_POS, so the order and
// size of the fields must match that format: 8 bytes of texture coordinates, 4 of colour, 12 of
// position.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex) == 24);

// The world vertices of the attachment being drawn: one buffer that only grows, in steps of
// powers of two from 4 vertices.
std::vector<float>& Skeleton_ScratchVertices(size_t floats) {
    // Each call hands out the same storage, so the vertices of one slot must be batched or clipped
    // before the next slot asks for room, and growing it moves the data. A request for 20 floats
    // takes the size from 8 to 16 to 32.
    static std::vector<float> scratch(8);
    if (scratch.size() < floats) {
        size_t size = scratch.size();
        while (size < floats) size *= 2;
        scratch.resize(size);
    }
    return scratch;
}

// The shader the skeletons last drew under and its tint-black uniform, with the value last set.
struct TintBlack {
    const ShaderRecord* shader = nullptr;
    // Below 0 when there is no shader; the tint is then not worked out at all.
    int32_t handle = -1;
    float value[4] = {};
    // Forces the next upload even when the colour equals the value last set.
    bool changed = true;
    // Tells the very first draw from a later one without a shader: the pointer above starts as
    // null, so comparing shaders alone would take a null pending shader for one already looked up.
    bool seen = false;
};
// One record for the whole program, so skeletons drawn one after another under the same shader and
// with the same tint cause no extra flush.
TintBlack& Tint() {
    static TintBlack tint;
    return tint;
}

// Values outside 0..1 are clamped first, so no channel can spill into its neighbour when packed.
// The fraction is dropped: 0.5 gives 127.
uint32_t Byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// The blend of a slot's mode, as source and destination factors (Direct3D numbering).
void SlotBlend(skel::BlendMode mode, bool premultiplied, uint32_t* source, uint32_t* destination) {
    constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;
    // Premultiplied pages already hold colour times alpha, so Normal and Additive take the source
    // at factor one instead of applying its alpha a second time. The other modes use the same
    // factors either way.
    switch (mode) {
        case skel::BlendMode::Normal: *source = premultiplied ? kOne : kSrcAlpha, *destination = kInvSrcAlpha; break;
        case skel::BlendMode::Additive: *source = premultiplied ? kOne : kSrcAlpha, *destination = kOne; break;
        case skel::BlendMode::Multiply: *source = kDestColour, *destination = kInvSrcAlpha; break;
        case skel::BlendMode::Screen: *source = kOne, *destination = kInvSrcColour; break;
        default: *source = kSrcAlpha, *destination = kInvSrcAlpha; break;
    }
}

// Skeleton_DrawSkeleton saves and restores these by index, so each state SetSlotBlend changes has
// to be listed here.
constexpr int32_t kBlendStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};

// The blend of the slot's mode, for colour and alpha alike.
void SetSlotBlend(const skel::Slot& slot, bool premultiplied) {
    uint32_t source, destination;
    SlotBlend(slot.data->blend, premultiplied, &source, &destination);
    g_RenderStateManager.SetRenderState(RS_SRCBLEND, source);
    g_RenderStateManager.SetRenderState(RS_DESTBLEND, destination);
    g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, source);
    g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, destination);
}

// The colour and alpha the skeleton is drawn with, each 0..1.
struct DrawColour {
    float red, green, blue, alpha;
};

// The slot's vertex colour: the skeleton's, the slot's and the attachment's colour (white for
// types without one) times the draw's, packed as bytes (red lowest).
uint32_t SlotColour(const skel::Skeleton& skeleton, const skel::Slot& slot, const skel::Attachment& attachment,
                    const DrawColour& draw) {
    skel::Color tintColour;
    if (attachment.type == skel::AttachmentType::Region)
        tintColour = static_cast<const skel::RegionAttachment&>(attachment).color;
    else if (attachment.type == skel::AttachmentType::Mesh)
        tintColour = static_cast<const skel::MeshAttachment&>(attachment).color;
    const skel::Color& k = skeleton.color;
    const skel::Color& sc = slot.color;
    // An opaque pure red comes out as 0xFF0000FF: alpha in the top byte, red in the lowest.
    return Byte(k.r * sc.r * tintColour.r * draw.red) | Byte(k.g * sc.g * tintColour.g * draw.green) << 8 |
           Byte(k.b * sc.b * tintColour.b * draw.blue) << 16 | Byte(k.a * sc.a * tintColour.a * draw.alpha) << 24;
}

// The slot's dark colour (black for a slot without one) times the draw's colour, with the draw's
// alpha, into the tint-black uniform when it differs from the value last set (after the batch
// drawn so far).
void SetTintBlack(TintBlack& tint, const skel::Slot& slot, const DrawColour& draw) {
    const bool hasDark = slot.data->hasDark;
    const float dark[4] = {hasDark ? draw.red * slot.dark.r : 0.0f, hasDark ? draw.green * slot.dark.g : 0.0f,
                           hasDark ? draw.blue * slot.dark.b : 0.0f, draw.alpha};
    // The bytes are compared with what was last uploaded, so a run of slots with the same dark
    // colour stays in one batch.
    if (!tint.changed && std::memcmp(dark, tint.value, sizeof dark) == 0) return;
    // A uniform holds for a whole batch. Vertices queued under the old tint must be drawn before
    // it changes, or they would take the new one.
    Graphics::FlushBatch();
    std::memcpy(tint.value, dark, sizeof dark);
    Shader_SetUniformFArray(tint.handle, 4, tint.value);
    tint.changed = false;
}

// The triangles of a slot's attachment in the world: its vertices (x, y pairs), their texture
// coordinates, the triangles' vertex indices and the atlas region they sample.
struct SlotTriangles {
    // The pointers are borrowed from the attachment, the scratch buffer or the clipper, and are
    // good only while the slot is being drawn. Null vertices mean the attachment has nothing to
    // draw.
    const skel::AtlasRegion* region = nullptr;
    const float* vertices = nullptr;
    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    int32_t vertexFloats = 0, indexCount = 0;
};

// A region's quad or a mesh's triangles, posed by the slot's bone (world vertices in the scratch
// buffer); none for the other attachment types.
SlotTriangles AttachmentTriangles(const skel::Slot& slot, const skel::Attachment& attachment) {
    SlotTriangles out;
    if (attachment.type == skel::AttachmentType::Region) {
        const auto& r = static_cast<const skel::RegionAttachment&>(attachment);
        std::vector<float>& world = Skeleton_ScratchVertices(8);
        // The last two arguments are the offset and the stride: x, y pairs from the start of the
        // buffer with no gap between them.
        skel::RegionAttachment_ComputeWorldVertices(r, *slot.bone, world.data(), 0, 2);
        out = {r.region, world.data(), r.uvs, kQuadTriangles, 8, 6};
    } else if (attachment.type == skel::AttachmentType::Mesh) {
        const auto& m = static_cast<const skel::MeshAttachment&>(attachment);
        // The buffer is grown before its data pointer is taken, because a resize would leave an
        // earlier pointer dangling.
        std::vector<float>& world = Skeleton_ScratchVertices(static_cast<size_t>(m.worldVerticesLength));
        skel::VertexAttachment_ComputeWorldVertices(m, slot, 0, m.worldVerticesLength, world.data(), 0, 2);
        out = {m.region,           world.data(),          m.uvs.data(),
               m.triangles.data(), m.worldVerticesLength, static_cast<int32_t>(m.triangles.size())};
    }
    return out;
}

// The triangles cut to the clipping attachment in force (the clipper holds the result).
void ClipTriangles(skel::SkeletonClipper& clipper, SlotTriangles& t) {
    // The clipper reads the scratch vertices and writes to its own arrays, so the fields are
    // pointed at those afterwards. They hold until its next cut. A slot wholly outside the clip
    // ends with an index count of 0, which the caller tests for.
    clipper.ClipTriangles(t.vertices, t.vertexFloats, t.triangles, t.indexCount, t.uvs, 2);
    t.vertices = clipper.clippedVertices.data();
    t.uvs = clipper.clippedUVs.data();
    t.triangles = clipper.clippedTriangles.data();
    t.indexCount = static_cast<int32_t>(clipper.clippedTriangles.size());
}

// The texture page of the slots' regions, looked up again only when a slot's page differs from
// the last one's (slots mostly share their page).
class PageLookup {
public:
    // A null region maps to -1, which is also the starting id, so it gives a null page without a
    // lookup.
    const TexturePage* For(const skel::AtlasRegion* region) {
        const int32_t textureId = region ? SkeletonPage_TextureId(region->page) : -1;
        if (textureId != textureId_) {
            textureId_ = textureId;
            page_ = textureId >= 0 ? GR_Texture_Get(textureId) : nullptr;
        }
        return page_;
    }

private:
    int32_t textureId_ = -1;
    const TexturePage* page_ = nullptr;
};

// The draw's turn about (x, y) by the angle: its cosine and sine, and whether it turns at all.
struct DrawTurn {
    float c, s, x, y;
    bool upright;
};

// The triangles into the batch as textured vertices of one colour, turned about the draw's origin.
void BatchTriangles(const SlotTriangles& t, const TexturePage& page, uint32_t packed, const DrawTurn& turn,
                    float depth) {
    // The batch takes no index list, so one vertex is written per index: a region's quad of 4
    // corners becomes 6 vertices.
    auto* out =
        static_cast<Vertex*>(Graphics::AllocVerts(PR_TRIANGLELIST, page.texture, VERTEX_TEX_COLOUR_POS, t.indexCount));
    const float* vertices = t.vertices;
    const float* uvs = t.uvs;
    const float x = turn.x, y = turn.y;
    if (turn.upright) {
        // Turned by nothing: the same sums without the products.
        for (int32_t i = 0; i < t.indexCount; ++i) {
            const int32_t v = t.triangles[i];
            // Subtracting the origin and adding it back can round the last bit of a float. Keeping
            // both steps gives the positions the turned path would give for a cosine of 1 and a
            // sine of 0.
            out[i] = Vertex{
                uvs[2 * v], uvs[2 * v + 1], packed, (vertices[2 * v] - x) + x, (vertices[2 * v + 1] - y) + y, depth};
        }
        return;
    }
    const float c = turn.c, s = turn.s;
    for (int32_t i = 0; i < t.indexCount; ++i) {
        const int32_t v = t.triangles[i];
        const float dx = vertices[2 * v] - x, dy = vertices[2 * v + 1] - y;
        // With an angle of 90 the cosine is about 0 and the sine -1, so a vertex 10 to the right
        // of the origin lands 10 above it, at y - 10.
        out[i] = Vertex{uvs[2 * v], uvs[2 * v + 1], packed, dx * c - dy * s + x, dx * s + dy * c + y, depth};
    }
}

}  // namespace

// The skeleton must be posed already; only its bones' current transforms are read. The colour has
// red in its lowest byte, and the angle is in degrees, turning the finished vertices about (x, y).
void Skeleton_DrawSkeleton(SkeletonAnimData& data, const skel::Skeleton& skeleton, uint32_t colour, float alpha,
                           float angle, float x, float y) {
    const bool blendModes = Draw_Switches().skeletonBlendModes;
    uint32_t saved[4] = {};
    // Slots may each set their own blend, so the caller's four states are kept here and put back
    // after the last slot.
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
    const DrawColour draw = {static_cast<float>(colour & 0xFF) / 255.0f,
                             static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                             static_cast<float>((colour >> 16) & 0xFF) / 255.0f, alpha};
    TintBlack& tint = Tint();
    const ShaderRecord* shader = Shader_Pending();
    // The uniform's handle belongs to one shader, so it is looked up by name only when the pending
    // shader changes. The value last set belonged to the former shader, hence the forced upload.
    if (!tint.seen || shader != tint.shader) {
        tint.seen = true;
        tint.shader = shader;
        tint.handle = shader ? Shader_GetUniform(shader, "zn_SpineTintBlackColour") : -1;
        tint.changed = true;
    }
    const double t = -angle * kPi / 180.0;
    const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    // The comparison is exact. An angle of 0 passes, but 360 leaves a tiny sine that isn't 0 and
    // takes the full turn.
    const DrawTurn turn = {c, s, x, y, c == 1.0f && s == 0.0f};
    const float depth = GR_Draw_GetDepth();
    PageLookup pages;
    // Null until this data first meets a clipping attachment; without one, no slot pays for
    // clipping.
    skel::SkeletonClipper* clipper = data.clipper.get();

    for (const skel::Slot* slot : skeleton.drawOrder) {
        const skel::Attachment* attachment = slot->attachment;
        if (!attachment || !slot->bone || !slot->bone->active) {
            // A slot that shows nothing may still be the one where the clip ends. Without this
            // call the clip would run on over the slots after it.
            if (clipper) clipper->ClipEnd(*slot);
            continue;
        }
        if (blendModes) SetSlotBlend(*slot, data.premultiplied);
        const uint32_t packed = SlotColour(skeleton, *slot, *attachment, draw);
        if (shader && tint.handle >= 0) SetTintBlack(tint, *slot, draw);
        if (attachment->type == skel::AttachmentType::Clipping) {
            // Made on first need and kept in the data, so later draws reuse its arrays. The local
            // pointer is then refreshed, as it may still be null.
            if (!data.clipper) data.clipper = std::make_unique<skel::SkeletonClipper>();
            clipper = data.clipper.get();
            clipper->ClipStart(*slot, static_cast<const skel::ClippingAttachment&>(*attachment));
            // Going straight to the next slot skips the ClipEnd below, so the clip just started
            // stays in force for the slots that follow.
            continue;
        }
        SlotTriangles triangles = AttachmentTriangles(*slot, *attachment);
        const TexturePage* page = pages.For(triangles.region);
        // The cut comes before the index count is tested, since it can leave no triangles.
        if (clipper && clipper->IsClipping() && triangles.vertices) ClipTriangles(*clipper, triangles);
        if (triangles.vertices && triangles.indexCount > 0 && page && page->texture)
            BatchTriangles(triangles, *page, packed, turn, depth);
        // Ended only after the slot is drawn, so the last slot of a clip is still cut by it.
        if (clipper) clipper->ClipEnd(*slot);
    }
    // Closes a clip whose end slot never came up. The clipper lives on in the data, so an open
    // clip would otherwise cut the next skeleton drawn.
    if (clipper) clipper->ClipEnd();
    if (blendModes)
        for (int i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], saved[i]);
}

// Under a pending shader the line is batched in the same vertex format as the skeletons, with a
// white texture so that sampling it leaves the draw colour as it is. Otherwise the plain line
// routine does the work.
void Skeleton_DrawLine(float x1, float y1, float x2, float y2) {
    if (!Shader_Pending()) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PR_LINELIST, Graphics::WhiteTexture(), VERTEX_TEX_COLOUR_POS, 2));
    const uint32_t colour = GR_Draw_GetColour();
    const float depth = GR_Draw_GetDepth();
    v[0] = Vertex{0, 0, colour, x1, y1, depth};
    v[1] = Vertex{0, 0, colour, x2, y2, depth};
}

// Draws the four sides of the overall box, then each polygon closed from its last vertex back to
// its first. The bounds are taken as they are, so they show the pose they were last worked out
// for.
void Skeleton_DrawBounds(const skel::SkeletonBounds& bounds) {
    Skeleton_DrawLine(bounds.minX, bounds.minY, bounds.minX, bounds.maxY);
    Skeleton_DrawLine(bounds.minX, bounds.maxY, bounds.maxX, bounds.maxY);
    Skeleton_DrawLine(bounds.maxX, bounds.maxY, bounds.maxX, bounds.minY);
    Skeleton_DrawLine(bounds.maxX, bounds.minY, bounds.minX, bounds.minY);
    for (int32_t i = 0; i < bounds.count; ++i) {
        const std::vector<float>& p = bounds.polygons[static_cast<size_t>(i)].vertices;
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t next = (k + 1) % n;
            Skeleton_DrawLine(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]);
        }
    }
}

// ---- Drawing entries --------------------------------------------------------------------------------

namespace {

// The instance's own skeleton when it is one of this data.
SkeletonAnimInstance* OwnSkeleton(CInstance* instance, const SkeletonAnimData& data) {
    // A skeleton built on other data counts as none, because its slots and animations would not
    // belong to the data being drawn. Callers then fall back to a temporary one.
    SkeletonAnimInstance* own = instance ? instance->GetSkeletonAnim() : nullptr;
    return own && own->data == &data ? own : nullptr;
}

// The skeleton must not be null. The turn is about its own position, as Pose left it.
void DrawPosed(SkeletonAnimData& data, SkeletonAnimInstance& posed, uint32_t colour, float alpha, float angle) {
    Skeleton_DrawSkeleton(data, *posed.skeleton, colour, alpha, angle, posed.skeleton->x, posed.skeleton->y);
}

// Treats an empty name like a missing one, so both select the default animation or skin.
const char* NameOrNull(const char* name) { return name && *name ? name : nullptr; }

}  // namespace

void Skeleton_Draw(SkeletonAnimData& data, CInstance* instance, const ImagePlacement& at, uint32_t colour,
                   float alpha) {
    if (!data.IsValid()) return;
    // The instance's own skeleton keeps its animation, skin and attachments. Any other case is
    // drawn through a temporary skeleton with the data's defaults.
    if (SkeletonAnimInstance* own = OwnSkeleton(instance, data)) {
        own->Pose(at, instance, nullptr, instance);
        if (!own->skeleton) return;
        DrawPosed(data, *own, colour, alpha, at.angle);
        // Drawn after the skeleton, so the outlines lie over it, and from the bounds belonging to
        // the pose just made.
        if (own->drawCollision && own->bounds) Skeleton_DrawBounds(*own->bounds);
        return;
    }
    Skeleton_DrawAnimation(data, nullptr, nullptr, at, colour, alpha, nullptr);
}

void Skeleton_DrawAnimation(SkeletonAnimData& data, const char* animation, const char* skin, const ImagePlacement& at,
                            uint32_t colour, float alpha, CInstance* instance) {
    if (!data.IsValid()) return;
    animation = NameOrNull(animation);
    skin = NameOrNull(skin);
    std::unique_ptr<SkeletonAnimInstance> temporary;
    SkeletonAnimInstance* posed = OwnSkeleton(instance, data);
    // When the instance's own skeleton is used, the animation and skin set below stay on it after
    // the draw. The temporary one goes when the function returns.
    if (!posed) {
        temporary = std::make_unique<SkeletonAnimInstance>(&data);
        posed = temporary.get();
    }
    if (!posed->skeleton) return;
    // Kept to find out below whether the animation was really replaced.
    const skel::Animation* before = posed->currentAnimation;
    // Set again only when another is showing: setting the same one would restart it.
    const std::string current = posed->GetTrackAnimationName(0);
    if (animation) {
        if (current != animation) posed->SetAnimation(animation, true, nullptr);
    } else if (!data.skeletonData->animations.empty() && current != data.skeletonData->animations.front().name) {
        // No name given means the data's first animation, so a skeleton left on another one by an
        // earlier draw goes back to it. Data without animations is left alone.
        posed->SetAnimation(nullptr, true, nullptr);
    }
    if (skin) {
        if (posed->GetSkinName() != skin) posed->SetSkinByName(skin);
    } else {
        posed->SetSkinByName(nullptr);
    }
    // A changed animation makes the stored pose stale even where the placement and frame are the
    // same as before.
    if (posed->currentAnimation != before) posed->poseNeeded = true;
    posed->Pose(at, nullptr, nullptr);
    DrawPosed(data, *posed, colour, alpha, at.angle);
}

void Skeleton_DrawTime(SkeletonAnimData& data, const char* animation, const char* skin, double seconds, float x,
                       float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (!data.IsValid()) return;
    // A fresh skeleton for each call, so no instance's state is read or changed.
    SkeletonAnimInstance posed(&data);
    if (!posed.skeleton) return;
    posed.SetAnimation(NameOrNull(animation), true, nullptr);
    posed.SetSkinByName(NameOrNull(skin));
    // The animation's length in game frames. At a rate of 60 a 2 second animation has 120 of them,
    // and 0.5 seconds gives frame 0.5 / 2 * 120 = 30.
    const double frames = SkeletonAnimInstance::GameRate() * (posed.currentAnimation ? posed.currentAnimation->duration : 0);
    const double duration = posed.currentAnimation ? posed.currentAnimation->duration : 0;
    // Rounded to the nearest whole frame. An empty animation has a duration of 0 and stays at
    // frame 0, which avoids dividing by it.
    const double frame = duration > 0 ? std::floor(seconds / duration * frames + 0.5) : 0;
    posed.Pose({frame, x, y, xscale, yscale, angle}, nullptr, nullptr);
    DrawPosed(data, posed, colour, alpha, angle);
}

void Skeleton_DrawInstanceAs(SkeletonAnimData& data, const SkeletonAnimInstance& source, const char* animation,
                             const char* skin, const ImagePlacement& at, uint32_t colour, float alpha) {
    if (!data.IsValid() || !source.skeleton) return;
    // Starts without data and is filled from the source, so the source itself keeps its animation,
    // skin and pose.
    SkeletonAnimInstance clone(nullptr);
    clone.Clone(source);
    if (!clone.skeleton) return;
    clone.SetAnimation(NameOrNull(animation), true, nullptr);
    // Lets go of a skin object the source wore and shows the named skin (or the default one).
    clone.SetSkinByName(NameOrNull(skin));
    clone.Pose(at, nullptr, nullptr);
    // The attachments are carried over after the pose, so they have the last word on what a slot
    // shows.
    for (const skel::Slot& slot : source.skeleton->slots) {
        const char* name = slot.data->name.c_str();
        // With no skin worn, each slot copies the source's attachment, or its lack of one.
        if (!clone.skeleton->skin) {
            clone.SetAttachment(name, slot.attachment ? slot.attachment->name.c_str() : nullptr, true);
            continue;
        }
        // With a skin worn, only two things carry over: slots the source has emptied, and custom
        // attachments the clone knows. The remaining slots keep what the new skin and animation
        // gave them.
        if (!slot.attachment) {
            clone.SetAttachment(name, nullptr, true);
        } else if (clone.HasCustomAttachment(slot.attachment->name.c_str())) {
            clone.SetAttachment(name, slot.attachment->name.c_str(), true);
        }
    }
    DrawPosed(data, clone, colour, alpha, at.angle);
}

void Skeleton_DrawCollision(SkeletonAnimData& data, const char* animation, const ImagePlacement& at, uint32_t,
                            const CSprite* sprite) {
    if (!data.IsValid()) return;
    SkeletonAnimInstance posed(&data);
    if (!posed.skeleton) return;
    posed.SetAnimation(NameOrNull(animation), true, nullptr);
    // The sprite is passed to Pose just as the collision tests pass the tested instance's sprite,
    // and the outlines come from the bounds this call works out.
    posed.Pose(at, nullptr, sprite);
    Skeleton_DrawBounds(*posed.bounds);
}

// ---- Slots at a point ----------------------------------------------------------------------------------

namespace {

// Tells by its sign on which side of the line from a to b the point lies; 0 means on the line.
// From (0, 0) to (10, 0), the point (5, 5) gives 0 * 5 - 10 * 5 = -50.
float Edge(float ax, float ay, float bx, float by, float px, float py) {
    return (by - ay) * (px - ax) - (bx - ax) * (py - ay);
}

// The slot must have both an attachment and a bone, which the caller checks, and must be posed.
// Edges themselves count as outside, since the comparisons are strict.
bool SlotCovers(const skel::Slot& slot, float px, float py) {
    const skel::Attachment* a = slot.attachment;
    switch (a->type) {
        case skel::AttachmentType::Region: {
            float c[8];
            skel::RegionAttachment_ComputeWorldVertices(static_cast<const skel::RegionAttachment&>(*a), *slot.bone, c, 0, 2);
            // The point has to be on the negative side of all four edges. Corners (0, 0), (10, 0),
            // (10, 10), (0, 10) give -50 for each edge at (5, 5).
            return Edge(c[0], c[1], c[2], c[3], px, py) < 0 && Edge(c[4], c[5], c[6], c[7], px, py) < 0 &&
                   Edge(c[2], c[3], c[4], c[5], px, py) < 0 && Edge(c[6], c[7], c[0], c[1], px, py) < 0;
        }
        case skel::AttachmentType::Mesh: {
            const auto& m = static_cast<const skel::MeshAttachment&>(*a);
            std::vector<float> w(static_cast<size_t>(m.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(m, slot, 0, m.worldVerticesLength, w.data(), 0, 2);
            for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
                // Vertex indices become float indices: vertex 3 has its x at 6 and its y at 7.
                const size_t i0 = 2u * m.triangles[t], i1 = 2u * m.triangles[t + 1], i2 = 2u * m.triangles[t + 2];
                // Triangles that name a vertex beyond the buffer are passed over instead of being
                // read out of range.
                if (i0 + 1 >= w.size() || i1 + 1 >= w.size() || i2 + 1 >= w.size()) continue;
                if (Edge(w[i0], w[i0 + 1], w[i1], w[i1 + 1], px, py) < 0 &&
                    Edge(w[i1], w[i1 + 1], w[i2], w[i2 + 1], px, py) < 0 &&
                    Edge(w[i2], w[i2 + 1], w[i0], w[i0 + 1], px, py) < 0)
                    return true;
            }
            return false;
        }
        case skel::AttachmentType::BoundingBox: {
            const auto& b = static_cast<const skel::BoundingBoxAttachment&>(*a);
            std::vector<float> w(static_cast<size_t>(b.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(b, slot, 0, b.worldVerticesLength, w.data(), 0, 2);
            const size_t n = w.size() / 2;
            // With no vertices the loop below would never run, and the empty polygon would count
            // as covering the point.
            if (n < 3) return false;
            for (size_t k = 0; k < n; ++k) {
                const size_t next = (k + 1) % n;
                // The sign is the opposite of the one for regions and meshes: corners (0, 0), (0,
                // 10), (10, 10), (10, 0) give 50 for each edge at (5, 5). Written as a negated
                // test, it also turns down results that are not numbers.
                if (!(Edge(w[2 * k], w[2 * k + 1], w[2 * next], w[2 * next + 1], px, py) > 0)) return false;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace

void Skeleton_FindSlotsAt(SkeletonAnimData& data, CInstance* instance, const char* animation, const char* skin,
                          const ImagePlacement& at, float px, float py, int32_t list) {
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    // Emptied before the data is checked, so a call that finds nothing leaves no names from an
    // earlier one.
    l->Clear();
    if (!data.IsValid()) return;
    std::unique_ptr<SkeletonAnimInstance> temporary;
    SkeletonAnimInstance* posed = OwnSkeleton(instance, data);
    if (posed) {
        // On the instance's own skeleton a missing name keeps what it is showing, while the
        // temporary one below takes the default for it. Names that are given stay set on the
        // instance afterwards.
        if (NameOrNull(animation)) posed->SetAnimation(animation, true, nullptr);
        if (NameOrNull(skin)) posed->SetSkinByName(skin);
    } else {
        temporary = std::make_unique<SkeletonAnimInstance>(&data);
        posed = temporary.get();
        posed->SetAnimation(NameOrNull(animation), true, nullptr);
        posed->SetSkinByName(NameOrNull(skin));
    }
    if (!posed->skeleton) return;
    posed->Pose(at, instance, nullptr);
    std::vector<const char*> found;
    for (const skel::Slot* slot : posed->skeleton->drawOrder)
        if (slot->attachment && slot->bone && SlotCovers(*slot, px, py)) found.push_back(slot->data->name.c_str());
    // Draw order runs from back to front, so it is walked backwards to put the topmost slot first:
    // body, arm, hand drawn in that order are listed as hand, arm, body.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        RValue name;
        RValue_SetString(&name, *it);
        l->Add(name);
        RValue_Free(&name);
    }
}

// ---- The sprite draw --------------------------------------------------------------------------------------

void Skeleton_DrawSprite(CSprite* sprite, VXObjectBase* drawing, double frame, bool wrap, float x, float y,
                         float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    SkeletonAnimData* data = sprite ? sprite->skeleton : nullptr;
    if (!data || !data->IsValid()) return;
    // The cast is valid only for objects of the instance kind. Anything else draws with no
    // instance, and so with a temporary skeleton.
    CInstance* instance =
        drawing && drawing->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(drawing) : nullptr;
    if (wrap) {
        // Stays 0 when no length can be worked out, and the frame is then passed on unwrapped.
        double frames = 0;
        if (SkeletonAnimInstance* own = OwnSkeleton(instance, *data)) {
            frames = own->GetAnimationFrameCount(sprite, 0);
        } else if (!data->skeletonData->animations.empty()) {
            const double rate = Sprite_GetPlaybackSpeedType(sprite) == 1 ? g_FrameTimer.GetFPS()
                                                                          : Sprite_GetPlaybackSpeed(sprite);
            // Without a skeleton of its own the first animation is the one that will be drawn, so
            // its length sets the range to wrap in.
            frames = rate * data->skeletonData->animations.front().duration;
        }
        // The inner remainder keeps the sign of the frame, so the count is added and the remainder
        // taken again. With 10 frames, -3 becomes 7 and 23 becomes 3; a frame already in range is
        // left exactly as it is.
        if (frames > 0 && !(frame >= 0 && frame < frames)) frame = std::fmod(std::fmod(frame, frames) + frames, frames);
    }
    Skeleton_Draw(*data, instance, {frame, x, y, xscale, yscale, angle}, colour, alpha);
}
