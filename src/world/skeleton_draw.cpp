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
constexpr uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex) == 24);

// The world vertices of the attachment being drawn: one buffer that only grows, in steps of
// powers of two from 4 vertices.
std::vector<float>& Skeleton_ScratchVertices(size_t floats) {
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
    int32_t handle = -1;
    float value[4] = {};
    bool changed = true;
    bool seen = false;
};
TintBlack& Tint() {
    static TintBlack tint;
    return tint;
}

uint32_t Byte(float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// The blend of a slot's mode, as source and destination factors (Direct3D numbering).
void SlotBlend(skel::BlendMode mode, bool premultiplied, uint32_t* source, uint32_t* destination) {
    constexpr uint32_t kOne = 2, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestColour = 9;
    switch (mode) {
        case skel::BlendMode::Normal: *source = premultiplied ? kOne : kSrcAlpha, *destination = kInvSrcAlpha; break;
        case skel::BlendMode::Additive: *source = premultiplied ? kOne : kSrcAlpha, *destination = kOne; break;
        case skel::BlendMode::Multiply: *source = kDestColour, *destination = kInvSrcAlpha; break;
        case skel::BlendMode::Screen: *source = kOne, *destination = kInvSrcColour; break;
        default: *source = kSrcAlpha, *destination = kInvSrcAlpha; break;
    }
}

constexpr int32_t kBlendStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};

}  // namespace

void Skeleton_DrawSkeleton(SkeletonAnimData& data, const skel::Skeleton& skeleton, uint32_t colour, float alpha,
                           float angle, float x, float y) {
    const bool blendModes = Draw_Switches().skeletonBlendModes;
    uint32_t saved[4] = {};
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
    const float red = static_cast<float>(colour & 0xFF) / 255.0f, green = static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                blue = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    TintBlack& tint = Tint();
    const ShaderRecord* shader = Shader_Pending();
    if (!tint.seen || shader != tint.shader) {
        tint.seen = true;
        tint.shader = shader;
        tint.handle = shader ? Shader_GetUniform(shader, "zn_SpineTintBlackColour") : -1;
        tint.changed = true;
    }
    const double t = -angle * kPi / 180.0;
    const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    const bool upright = c == 1.0f && s == 0.0f;
    const float depth = GR_Draw_GetDepth();
    int32_t lastTextureId = -1;
    const TexturePage* lastPage = nullptr;
    skel::SkeletonClipper* clipper = data.clipper.get();

    for (const skel::Slot* slot : skeleton.drawOrder) {
        const skel::Attachment* attachment = slot->attachment;
        if (!attachment || !slot->bone || !slot->bone->active) {
            if (clipper) clipper->ClipEnd(*slot);
            continue;
        }
        if (blendModes) {
            uint32_t source, destination;
            SlotBlend(slot->data->blend, data.premultiplied, &source, &destination);
            g_RenderStateManager.SetRenderState(RS_SRCBLEND, source);
            g_RenderStateManager.SetRenderState(RS_DESTBLEND, destination);
            g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, source);
            g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, destination);
        }
        // The attachment's colour (white for types without one), packed with the others.
        skel::Color tintColour;
        if (attachment->type == skel::AttachmentType::Region)
            tintColour = static_cast<const skel::RegionAttachment&>(*attachment).color;
        else if (attachment->type == skel::AttachmentType::Mesh)
            tintColour = static_cast<const skel::MeshAttachment&>(*attachment).color;
        const skel::Color& k = skeleton.color;
        const skel::Color& sc = slot->color;
        const uint32_t packed = Byte(k.r * sc.r * tintColour.r * red) | Byte(k.g * sc.g * tintColour.g * green) << 8 |
                                Byte(k.b * sc.b * tintColour.b * blue) << 16 | Byte(k.a * sc.a * tintColour.a * alpha) << 24;
        if (shader && tint.handle >= 0) {
            const float dark[4] = {slot->data->hasDark ? red * slot->dark.r : 0.0f,
                                   slot->data->hasDark ? green * slot->dark.g : 0.0f,
                                   slot->data->hasDark ? blue * slot->dark.b : 0.0f, alpha};
            if (tint.changed || std::memcmp(dark, tint.value, sizeof dark) != 0) {
                Graphics::FlushBatch();
                std::memcpy(tint.value, dark, sizeof dark);
                Shader_SetUniformFArray(tint.handle, 4, tint.value);
                tint.changed = false;
            }
        }
        const skel::AtlasRegion* region = nullptr;
        const float* vertices = nullptr;
        const float* uvs = nullptr;
        const uint16_t* triangles = nullptr;
        int32_t vertexFloats = 0, indexCount = 0;
        switch (attachment->type) {
            case skel::AttachmentType::Region: {
                const auto& r = static_cast<const skel::RegionAttachment&>(*attachment);
                std::vector<float>& world = Skeleton_ScratchVertices(8);
                skel::RegionAttachment_ComputeWorldVertices(r, *slot->bone, world.data(), 0, 2);
                region = r.region;
                vertices = world.data();
                vertexFloats = 8;
                uvs = r.uvs;
                triangles = kQuadTriangles;
                indexCount = 6;
                break;
            }
            case skel::AttachmentType::Mesh: {
                const auto& m = static_cast<const skel::MeshAttachment&>(*attachment);
                std::vector<float>& world = Skeleton_ScratchVertices(static_cast<size_t>(m.worldVerticesLength));
                skel::VertexAttachment_ComputeWorldVertices(m, *slot, 0, m.worldVerticesLength, world.data(), 0, 2);
                region = m.region;
                vertices = world.data();
                vertexFloats = m.worldVerticesLength;
                uvs = m.uvs.data();
                triangles = m.triangles.data();
                indexCount = static_cast<int32_t>(m.triangles.size());
                break;
            }
            case skel::AttachmentType::Clipping:
                if (!data.clipper) data.clipper = std::make_unique<skel::SkeletonClipper>();
                clipper = data.clipper.get();
                clipper->ClipStart(*slot, static_cast<const skel::ClippingAttachment&>(*attachment));
                continue;
            default: break;
        }
        const int32_t textureId = region ? SkeletonPage_TextureId(region->page) : -1;
        if (textureId != lastTextureId) {  // slots mostly share their page
            lastTextureId = textureId;
            lastPage = textureId >= 0 ? GR_Texture_Get(textureId) : nullptr;
        }
        const TexturePage* page = lastPage;
        if (clipper && clipper->IsClipping() && vertices) {
            clipper->ClipTriangles(vertices, vertexFloats, triangles, indexCount, uvs, 2);
            vertices = clipper->clippedVertices.data();
            uvs = clipper->clippedUVs.data();
            triangles = clipper->clippedTriangles.data();
            indexCount = static_cast<int32_t>(clipper->clippedTriangles.size());
        }
        if (vertices && indexCount > 0 && page && page->texture) {
            auto* out = static_cast<Vertex*>(
                Graphics::AllocVerts(PR_TRIANGLELIST, page->texture, VERTEX_TEX_COLOUR_POS, indexCount));
            if (upright) {
                // Turned by nothing: the same sums without the products.
                for (int32_t i = 0; i < indexCount; ++i) {
                    const int32_t v = triangles[i];
                    out[i] = Vertex{uvs[2 * v], uvs[2 * v + 1], packed, (vertices[2 * v] - x) + x,
                                    (vertices[2 * v + 1] - y) + y, depth};
                }
            } else {
                for (int32_t i = 0; i < indexCount; ++i) {
                    const int32_t v = triangles[i];
                    const float dx = vertices[2 * v] - x, dy = vertices[2 * v + 1] - y;
                    out[i] = Vertex{uvs[2 * v], uvs[2 * v + 1], packed, dx * c - dy * s + x, dx * s + dy * c + y, depth};
                }
            }
        }
        if (clipper) clipper->ClipEnd(*slot);
    }
    if (clipper) clipper->ClipEnd();
    if (blendModes)
        for (int i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], saved[i]);
}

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
    SkeletonAnimInstance* own = instance ? instance->GetSkeletonAnim() : nullptr;
    return own && own->data == &data ? own : nullptr;
}

void DrawPosed(SkeletonAnimData& data, SkeletonAnimInstance& posed, uint32_t colour, float alpha, float angle) {
    Skeleton_DrawSkeleton(data, *posed.skeleton, colour, alpha, angle, posed.skeleton->x, posed.skeleton->y);
}

const char* NameOrNull(const char* name) { return name && *name ? name : nullptr; }

}  // namespace

void Skeleton_Draw(SkeletonAnimData& data, CInstance* instance, double frame, float x, float y, float xscale,
                   float yscale, float angle, uint32_t colour, float alpha) {
    if (!data.IsValid()) return;
    if (SkeletonAnimInstance* own = OwnSkeleton(instance, data)) {
        own->Pose(frame, x, y, xscale, yscale, angle, instance, nullptr, instance);
        if (!own->skeleton) return;
        DrawPosed(data, *own, colour, alpha, angle);
        if (own->drawCollision && own->bounds) Skeleton_DrawBounds(*own->bounds);
        return;
    }
    Skeleton_DrawAnimation(data, nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
}

void Skeleton_DrawAnimation(SkeletonAnimData& data, const char* animation, const char* skin, double frame, float x,
                            float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                            CInstance* instance) {
    if (!data.IsValid()) return;
    animation = NameOrNull(animation);
    skin = NameOrNull(skin);
    std::unique_ptr<SkeletonAnimInstance> temporary;
    SkeletonAnimInstance* posed = OwnSkeleton(instance, data);
    if (!posed) {
        temporary = std::make_unique<SkeletonAnimInstance>(&data);
        posed = temporary.get();
    }
    if (!posed->skeleton) return;
    const skel::Animation* before = posed->currentAnimation;
    // Set again only when another is showing: setting the same one would restart it.
    const std::string current = posed->GetTrackAnimationName(0);
    if (animation) {
        if (current != animation) posed->SetAnimation(animation, true, nullptr);
    } else if (!data.skeletonData->animations.empty() && current != data.skeletonData->animations.front().name) {
        posed->SetAnimation(nullptr, true, nullptr);
    }
    if (skin) {
        if (posed->GetSkinName() != skin) posed->SetSkinByName(skin);
    } else {
        posed->SetSkinByName(nullptr);
    }
    if (posed->currentAnimation != before) posed->poseNeeded = true;
    posed->Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawPosed(data, *posed, colour, alpha, angle);
}

void Skeleton_DrawTime(SkeletonAnimData& data, const char* animation, const char* skin, double seconds, float x,
                       float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (!data.IsValid()) return;
    SkeletonAnimInstance posed(&data);
    if (!posed.skeleton) return;
    posed.SetAnimation(NameOrNull(animation), true, nullptr);
    posed.SetSkinByName(NameOrNull(skin));
    const double frames = SkeletonAnimInstance::GameRate() * (posed.currentAnimation ? posed.currentAnimation->duration : 0);
    const double duration = posed.currentAnimation ? posed.currentAnimation->duration : 0;
    const double frame = duration > 0 ? std::floor(seconds / duration * frames + 0.5) : 0;
    posed.Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawPosed(data, posed, colour, alpha, angle);
}

void Skeleton_DrawInstanceAs(SkeletonAnimData& data, const SkeletonAnimInstance& source, const char* animation,
                             const char* skin, double frame, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha) {
    if (!data.IsValid() || !source.skeleton) return;
    SkeletonAnimInstance clone(nullptr);
    clone.Clone(source);
    if (!clone.skeleton) return;
    clone.SetAnimation(NameOrNull(animation), true, nullptr);
    // Lets go of a skin object the source wore and shows the named skin (or the default one).
    clone.SetSkinByName(NameOrNull(skin));
    clone.Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    for (const skel::Slot& slot : source.skeleton->slots) {
        const char* name = slot.data->name.c_str();
        if (!clone.skeleton->skin) {
            clone.SetAttachment(name, slot.attachment ? slot.attachment->name.c_str() : nullptr, true);
            continue;
        }
        if (!slot.attachment) {
            clone.SetAttachment(name, nullptr, true);
        } else if (clone.HasCustomAttachment(slot.attachment->name.c_str())) {
            clone.SetAttachment(name, slot.attachment->name.c_str(), true);
        }
    }
    DrawPosed(data, clone, colour, alpha, angle);
}

void Skeleton_DrawCollision(SkeletonAnimData& data, const char* animation, double frame, float x, float y,
                            float xscale, float yscale, float angle, uint32_t, const CSprite* sprite) {
    if (!data.IsValid()) return;
    SkeletonAnimInstance posed(&data);
    if (!posed.skeleton) return;
    posed.SetAnimation(NameOrNull(animation), true, nullptr);
    posed.Pose(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    Skeleton_DrawBounds(*posed.bounds);
}

// ---- Slots at a point ----------------------------------------------------------------------------------

namespace {

float Edge(float ax, float ay, float bx, float by, float px, float py) {
    return (by - ay) * (px - ax) - (bx - ax) * (py - ay);
}

bool SlotCovers(const skel::Slot& slot, float px, float py) {
    const skel::Attachment* a = slot.attachment;
    switch (a->type) {
        case skel::AttachmentType::Region: {
            float c[8];
            skel::RegionAttachment_ComputeWorldVertices(static_cast<const skel::RegionAttachment&>(*a), *slot.bone, c, 0, 2);
            return Edge(c[0], c[1], c[2], c[3], px, py) < 0 && Edge(c[4], c[5], c[6], c[7], px, py) < 0 &&
                   Edge(c[2], c[3], c[4], c[5], px, py) < 0 && Edge(c[6], c[7], c[0], c[1], px, py) < 0;
        }
        case skel::AttachmentType::Mesh: {
            const auto& m = static_cast<const skel::MeshAttachment&>(*a);
            std::vector<float> w(static_cast<size_t>(m.worldVerticesLength));
            skel::VertexAttachment_ComputeWorldVertices(m, slot, 0, m.worldVerticesLength, w.data(), 0, 2);
            for (size_t t = 0; t + 2 < m.triangles.size(); t += 3) {
                const size_t i0 = 2u * m.triangles[t], i1 = 2u * m.triangles[t + 1], i2 = 2u * m.triangles[t + 2];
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
            if (n < 3) return false;
            for (size_t k = 0; k < n; ++k) {
                const size_t next = (k + 1) % n;
                if (!(Edge(w[2 * k], w[2 * k + 1], w[2 * next], w[2 * next + 1], px, py) > 0)) return false;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace

void Skeleton_FindSlotsAt(SkeletonAnimData& data, CInstance* instance, const char* animation, const char* skin,
                          double frame, float x, float y, float xscale, float yscale, float angle, float px, float py,
                          int32_t list) {
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    l->Clear();
    if (!data.IsValid()) return;
    std::unique_ptr<SkeletonAnimInstance> temporary;
    SkeletonAnimInstance* posed = OwnSkeleton(instance, data);
    if (posed) {
        if (NameOrNull(animation)) posed->SetAnimation(animation, true, nullptr);
        if (NameOrNull(skin)) posed->SetSkinByName(skin);
    } else {
        temporary = std::make_unique<SkeletonAnimInstance>(&data);
        posed = temporary.get();
        posed->SetAnimation(NameOrNull(animation), true, nullptr);
        posed->SetSkinByName(NameOrNull(skin));
    }
    if (!posed->skeleton) return;
    posed->Pose(frame, x, y, xscale, yscale, angle, instance, nullptr);
    std::vector<const char*> found;
    for (const skel::Slot* slot : posed->skeleton->drawOrder)
        if (slot->attachment && slot->bone && SlotCovers(*slot, px, py)) found.push_back(slot->data->name.c_str());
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
    CInstance* instance =
        drawing && drawing->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(drawing) : nullptr;
    if (wrap) {
        double frames = 0;
        if (SkeletonAnimInstance* own = OwnSkeleton(instance, *data)) {
            frames = own->GetAnimationFrameCount(sprite, 0);
        } else if (!data->skeletonData->animations.empty()) {
            const double rate = Sprite_GetPlaybackSpeedType(sprite) == 1 ? g_FrameTimer.GetFPS()
                                                                          : Sprite_GetPlaybackSpeed(sprite);
            frames = rate * data->skeletonData->animations.front().duration;
        }
        if (frames > 0 && !(frame >= 0 && frame < frames)) frame = std::fmod(std::fmod(frame, frames) + frames, frames);
    }
    Skeleton_Draw(*data, instance, frame, x, y, xscale, yscale, angle, colour, alpha);
}

// ---- Collision -----------------------------------------------------------------------------------------------

bool Skeleton_InstanceBox(CInstance* instance, float box[4]) {
    SkeletonAnimInstance* own = instance ? instance->GetSkeletonAnim() : nullptr;
    if (!own) return false;
    return own->GetBoundingBox(box, instance->imageIndex, instance->x, instance->y, instance->imageXScale,
                               instance->imageYScale, instance->imageAngle, instance);
}

bool SkeletonAnimInstance::CollisionPose(double frame, float x, float y, float xscale, float yscale, float angle,
                                         CInstance* tested) {
    Pose(frame, x, y, xscale, yscale, angle, nullptr, tested ? Sprite_Get(tested->spriteIndex) : nullptr, tested);
    return skeleton && bounds && bounds->count > 0;
}

bool SkeletonAnimInstance::GetBoundingBox(float box[4], double frame, float x, float y, float xscale, float yscale,
                                          float angle, CInstance* tested) {
    if (!bounds || bounds->count == 0) return false;
    CollisionPose(frame, x, y, xscale, yscale, angle, tested);
    box[0] = bounds->minX;
    box[1] = bounds->minY;
    box[2] = bounds->maxX;
    box[3] = bounds->maxY;
    return true;
}

bool SkeletonAnimInstance::CollidePoint(double frame, float x, float y, float xscale, float yscale, float angle,
                                        float px, float py, CInstance* tested) {
    return CollisionPose(frame, x, y, xscale, yscale, angle, tested) && bounds->ContainsPoint(px, py);
}

// A segment that crosses no polygon edge lies wholly inside or wholly outside each polygon: one
// of its ends tells which.
bool SkeletonAnimInstance::CollideLine(double frame, float x, float y, float xscale, float yscale, float angle,
                                       float x1, float y1, float x2, float y2, CInstance* tested) {
    return CollisionPose(frame, x, y, xscale, yscale, angle, tested) &&
           (bounds->IntersectsSegment(x1, y1, x2, y2) || bounds->ContainsPoint(x1, y1));
}

// Its sides crossing no polygon edge, a rectangle lies wholly inside a polygon (a corner tells),
// holds a polygon wholly inside it (a vertex tells), or is apart from them.
bool SkeletonAnimInstance::CollideRectangle(double frame, float x, float y, float xscale, float yscale, float angle,
                                            float x1, float y1, float x2, float y2, CInstance* tested) {
    if (!CollisionPose(frame, x, y, xscale, yscale, angle, tested)) return false;
    if (bounds->IntersectsSegment(x1, y1, x2, y1) || bounds->IntersectsSegment(x2, y1, x2, y2) ||
        bounds->IntersectsSegment(x2, y2, x1, y2) || bounds->IntersectsSegment(x1, y2, x1, y1) ||
        bounds->ContainsPoint(x1, y1))
        return true;
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    for (int32_t i = 0; i < bounds->count; ++i) {
        const std::vector<float>& v = bounds->polygons[static_cast<size_t>(i)].vertices;
        if (v.size() >= 2 && v[0] >= left && v[0] <= right && v[1] >= top && v[1] <= bottom) return true;
    }
    return false;
}

namespace {

// Which integer points of a row lie in the bounding polygons: the row's crossings once (the kit's
// even-odd rule), then each point against them. The crossings' storage is kept between tests.
class PolygonRows {
public:
    explicit PolygonRows(const skel::SkeletonBounds& bounds) : bounds_(bounds) {}
    void Row(int32_t y) { bounds_.RowCrossings(static_cast<float>(y), Crossings(), Ends()); }
    // Whether `test` holds for an integer x of [i0, i1] inside a polygon on the row: a point is
    // inside when an odd number of its polygon's crossings lie before it, so the points inside
    // are those of (c0, c1], (c2, c3]... (an unpaired last crossing opens a span to the end).
    // Only those points are tried.
    template <class Test>
    bool AnyInside(int32_t i0, int32_t i1, Test&& test) const {
        const std::vector<float>& crossings = Crossings();
        int start = 0;
        for (int end : Ends()) {
            for (int k = start; k < end; k += 2) {
                const int32_t lo = Above(crossings[static_cast<size_t>(k)], i0, i1);
                const int32_t hi = k + 1 < end ? Above(crossings[static_cast<size_t>(k + 1)], i0, i1) - 1 : i1;
                for (int32_t i = lo; i <= hi; ++i)
                    if (test(i)) return true;
            }
            start = end;
        }
        return false;
    }

private:
    // The first integer above `c`, kept within [i0, i1 + 1] (a crossing that is not a number
    // counts as one before the row).
    static int32_t Above(float c, int32_t i0, int32_t i1) {
        const float f = std::floor(c);
        if (!(f >= static_cast<float>(i0))) return i0;
        if (f >= static_cast<float>(i1)) return i1 + 1;
        return static_cast<int32_t>(f) + 1;
    }
    static std::vector<float>& Crossings() {
        static std::vector<float> crossings;
        return crossings;
    }
    static std::vector<int>& Ends() {
        static std::vector<int> ends;
        return ends;
    }
    const skel::SkeletonBounds& bounds_;
};

}  // namespace

// Whether a polygon in use may share a point with the rectangle [l, r] x [t, b]: an edge reaches
// into it, or its centre lies in a polygon. False only when they are
// apart, so a scan of the rectangle's points can be skipped.
bool MayMeetRectangle(const skel::SkeletonBounds& bounds, float l, float t, float r, float b) {
    // An edge meets the rectangle when their boxes overlap and the rectangle's corners are not
    // all on one side of the edge's line.
    auto edgeMeets = [&](float x1, float y1, float x2, float y2) {
        if (std::max(x1, x2) < l || std::min(x1, x2) > r || std::max(y1, y2) < t || std::min(y1, y2) > b) return false;
        const float dx = x2 - x1, dy = y2 - y1;
        const float s0 = dx * (t - y1) - dy * (l - x1), s1 = dx * (t - y1) - dy * (r - x1);
        const float s2 = dx * (b - y1) - dy * (l - x1), s3 = dx * (b - y1) - dy * (r - x1);
        return !((s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0));
    };
    for (int32_t i = 0; i < bounds.count; ++i) {
        const std::vector<float>& v = bounds.polygons[static_cast<size_t>(i)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0, prev = n - 1; k < n; prev = k++)
            if (edgeMeets(v[2 * prev], v[2 * prev + 1], v[2 * k], v[2 * k + 1])) return true;
    }
    return bounds.ContainsPoint((l + r) / 2, (t + b) / 2) != nullptr;
}

bool SkeletonAnimInstance::CollideEllipse(double frame, float x, float y, float xscale, float yscale, float angle,
                                          float left, float top, float right, float bottom, CInstance* tested) {
    if (!CollisionPose(frame, x, y, xscale, yscale, angle, tested)) return false;
    const float cx = (left + right) / 2, cy = (top + bottom) / 2, rx = (right - left) / 2, ry = (bottom - top) / 2;
    if (!(rx > 0) || !(ry > 0)) return false;
    // The integer points of the ellipse inside the polygons' box; every one lies in the box, so
    // only the ellipse and the polygons decide.
    const int32_t i0 = static_cast<int32_t>(std::max(bounds->minX, left)),
                  i1 = static_cast<int32_t>(std::min(bounds->maxX, right));
    const int32_t j0 = static_cast<int32_t>(std::max(bounds->minY, top)),
                  j1 = static_cast<int32_t>(std::min(bounds->maxY, bottom));
    PolygonRows rows(*bounds);
    for (int32_t j = j0; j <= j1; ++j) {
        const float dy = (static_cast<float>(j) - cy) / ry;
        if (dy * dy > 1) continue;
        rows.Row(j);
        if (rows.AnyInside(i0, i1, [&](int32_t i) {
                const float dx = (static_cast<float>(i) - cx) / rx;
                return dx * dx + dy * dy <= 1;
            }))
            return true;
    }
    return false;
}

// The other's polygon edges (each vertex to the next, the last to the first) against this one's
// polygons; crossing none, two polygons meet only when one lies wholly inside the other (a vertex
// of either tells).
bool SkeletonAnimInstance::CollideSkeleton(double frame, float x, float y, float xscale, float yscale, float angle,
                                           SkeletonAnimInstance& other, double otherFrame, float ox, float oy,
                                           float oxscale, float oyscale, float oangle, CInstance* tested,
                                           CInstance* otherTested) {
    if (!CollisionPose(frame, x, y, xscale, yscale, angle, tested)) return false;
    if (!other.CollisionPose(otherFrame, ox, oy, oxscale, oyscale, oangle, otherTested)) return false;
    for (int32_t p = 0; p < other.bounds->count; ++p) {
        const std::vector<float>& v = other.bounds->polygons[static_cast<size_t>(p)].vertices;
        const size_t n = v.size() / 2;
        for (size_t k = 0; k < n; ++k) {
            const size_t next = (k + 1) % n;
            if (bounds->IntersectsSegment(v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1])) return true;
        }
    }
    auto anyVertexIn = [](const skel::SkeletonBounds& of, const skel::SkeletonBounds& in) {
        for (int32_t p = 0; p < of.count; ++p) {
            const std::vector<float>& v = of.polygons[static_cast<size_t>(p)].vertices;
            if (v.size() >= 2 && in.ContainsPoint(v[0], v[1])) return true;
        }
        return false;
    };
    return anyVertexIn(*other.bounds, *bounds) || anyVertexIn(*bounds, *other.bounds);
}

bool SkeletonAnimInstance::CollideSprite(double frame, float x, float y, float xscale, float yscale, float angle,
                                         const CSprite* sprite, const float box[4], int32_t maskFrame, float sx,
                                         float sy, float sxscale, float syscale, float sangle, CInstance* tested) {
    if (!CollisionPose(frame, x, y, xscale, yscale, angle, tested)) return false;
    if (!sprite || sprite->num_subimages <= 0 || !(sxscale != 0) || !(syscale != 0)) return false;
    const uint8_t* mask = sprite->MaskDataOf(maskFrame);
    const double c = -sangle * kPi / 180.0;
    const float cs = sangle == 0 ? 1.0f : static_cast<float>(std::cos(c)),
                sn = sangle == 0 ? 0.0f : static_cast<float>(std::sin(c));
    const int32_t i0 = static_cast<int32_t>(std::max(bounds->minX, box[0])),
                  i1 = static_cast<int32_t>(std::min(bounds->maxX, box[2]));
    const int32_t j0 = static_cast<int32_t>(std::max(bounds->minY, box[1])),
                  j1 = static_cast<int32_t>(std::min(bounds->maxY, box[3]));
    if (i0 > i1 || j0 > j1) return false;
    // The points tried lie in [i0, i1] x [j0, j1]; a margin keeps points on an edge.
    if (!MayMeetRectangle(*bounds, static_cast<float>(i0) - 1, static_cast<float>(j0) - 1, static_cast<float>(i1) + 1,
                          static_cast<float>(j1) + 1))
        return false;
    PolygonRows rows(*bounds);
    for (int32_t j = j0; j <= j1; ++j) {
        rows.Row(j);
        const float dj = static_cast<float>(j) - sy;
        if (rows.AnyInside(i0, i1, [&](int32_t i) {
                const float di = static_cast<float>(i) - sx;
                const int32_t mx =
                    static_cast<int32_t>((dj * sn + di * cs) / sxscale + static_cast<float>(sprite->xoffset));
                const int32_t my =
                    static_cast<int32_t>((dj * cs - di * sn) / syscale + static_cast<float>(sprite->yoffset));
                if (mx < 0 || my < 0 || mx >= sprite->width || my >= sprite->height) return false;
                return sprite->MaskPixelSet(mx, my, mask);
            }))
            return true;
    }
    return false;
}
