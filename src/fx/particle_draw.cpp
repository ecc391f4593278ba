// Drawing particle systems: sprites, the game data's shape images, or the built-in shape
// textures written straight into the vertex batch.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/sprite.h"
#include "fx/embedded_images.h"
#include "fx/particles.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"
#include "render/vertex_format.h"

namespace {

// The position in this list is the shape number used by particle types, so the order must not
// change.
const char* const kShapeNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// A null entry means the game data has no image of that name, and drawing falls back to the
// texture of the same shape.
TPageEntry* s_shapeImages[kParticleShapeCount] = {};
// Made on first use and owned here until ParticleShapes_Free.
Graphics::Texture* s_shapeTextures[kParticleShapeCount] = {};
// f > 2 ? 4 - f : f, less 1: the smaller of f and 4 - f (a select, not a branch on the age).
float Fold(float f) { return std::min(f, 4.0f - f) - 1.0f; }

// The shape must already be known to be in range. The first miss makes the textures of the other
// shapes too; the result can still be null, which the caller tests.
Graphics::Texture* ShapeTexture(int32_t shape) {
    if (!s_shapeTextures[shape]) ParticleShapes_Init();
    return s_shapeTextures[shape];
}

// Written straight into batch memory, so the order and sizes of the fields have to match
// VERTEX_TEX_COLOUR_POS.
struct Vertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// Two triangles TL, TR, BR, BR, BL, TL at depth z; the repeated corners are written from their
// values, not read back from the batch.
void DrawShape(Graphics::Texture* texture, float x, float y, float sx, float sy, float angleDeg, uint32_t word, float z) {
    // The centre is cut to a whole pixel, 10.7 to 10, while the corner offsets keep their
    // fractions.
    const float px = std::trunc(x), py = std::trunc(y);
    // Half of a 64 unit square, so scale 1 draws the shape 64 wide.
    const float hx = 32.0f * sx, hy = 32.0f * sy;
    float cx[4] = {-hx, hx, hx, -hx}, cy[4] = {-hy, -hy, hy, hy};
    float outX[4], outY[4];
    const float a = angleDeg * 0.017453292f;
    // Below about 0.006 degrees the turn is not visible, and the sine and cosine are saved.
    if (std::fabs(a) >= 0.0001f) {
        const float c = std::cos(a), s = std::sin(a);
        for (int k = 0; k < 4; ++k) {
            // With y pointing down this turns counterclockwise: at 90 degrees the top right offset
            // (32, -32) goes to (-32, -32), the top left.
            outX[k] = px + cx[k] * c + cy[k] * s;
            outY[k] = py - cx[k] * s + cy[k] * c;
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            outX[k] = px + cx[k];
            outY[k] = py + cy[k];
        }
    }
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PR_TRIANGLELIST, texture, VERTEX_TEX_COLOUR_POS, 6));
    const Vertex tl{0, 0, word, outX[0], outY[0], z}, br{1, 1, word, outX[2], outY[2], z};
    v[0] = tl;
    v[1] = {1, 0, word, outX[1], outY[1], z};
    v[2] = br;
    v[3] = br;
    v[4] = {0, 1, word, outX[3], outY[3], z};
    v[5] = tl;
}

}  // namespace

const char* ParticleShape_Name(int32_t shape) {
    return shape >= 0 && shape < kParticleShapeCount ? kShapeNames[shape] : nullptr;
}

// Makes only the textures that are missing, so it can be called repeatedly and again after a free.
void ParticleShapes_Init() {
    // Entry i + 1 of the embedded image table is the texture of shape i.
    if (EmbeddedImages_Count() == 0) EmbeddedImages_SetTable(kEmbeddedImageTable, kEmbeddedImageTableSize);
    for (int32_t i = 0; i < kParticleShapeCount; ++i)
        if (!s_shapeTextures[i]) s_shapeTextures[i] = EmbeddedImages_MakeTexture(i + 1);
}

void ParticleShapes_Free() {
    for (Graphics::Texture*& t : s_shapeTextures) {
        if (t) Graphics::FreeTexture(t);
        // The null lets ShapeTexture build the texture again if something is drawn later.
        t = nullptr;
    }
}

void ParticleShapes_BindEmbeddedImages() {
    for (int32_t i = 0; i < kParticleShapeCount; ++i) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[i], true);
        s_shapeImages[i] = image ? image->entry : nullptr;
    }
}

// The tint and alpha given here multiply those of the particles. Blend states are put back after
// each emitter, so one emitter's additive mode does not leak into the next.
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha) {
    ParticleSystem* s = ParticleSystem_Get(id);
    if (!s || !Graphics_Device()) return;
    const uint32_t cr = colour & 0xFF, cg = (colour >> 8) & 0xFF, cb = (colour >> 16) & 0xFF;
    static const int32_t kStates[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    const float z = GR_Draw_GetDepth();  // the same for every particle (drawing them leaves it)
    for (ParticleEmitter* e : s->emitters) {
        if (!e || e->particles.empty()) continue;
        uint32_t saved[4];
        for (int k = 0; k < 4; ++k) saved[k] = g_RenderStateManager.GetRenderState(kStates[k]);
        bool additive = false;
        // The type of the particle before and its sprite: runs of particles share them.
        int32_t typeId = 0;
        const ParticleType* t = nullptr;
        CSprite* sprite = nullptr;
        bool known = false;
        const int32_t n = static_cast<int32_t>(e->particles.size());
        for (int32_t j = 0; j < n; ++j) {
            // New particles are appended, so index 0 is the oldest. Old to new draws the newest on
            // top; the other order counts down from n - 1.
            const Particle& p = e->particles[static_cast<size_t>(s->oldToNew ? j : n - 1 - j)];
            // Ends the drawing of this emitter, not just of this particle. The breaks leave only
            // the inner loop, so the blend states are still restored below.
            if (p.lifetime <= 0) break;
            // The flag is needed because 0 is a valid type id and could not mark the first
            // particle.
            if (!known || p.type != typeId) {
                known = true;
                typeId = p.type;
                t = ParticleType_Get(p.type);
                sprite = t && Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
            }
            // The type may have been destroyed while its particles live; those are skipped and
            // later ones still drawn.
            if (!t) continue;
            if (!sprite && (t->shape < 0 || t->shape >= kParticleShapeCount)) break;
            if (sprite && sprite->frames.empty()) break;
            // A triangle wave over 16 steps: phase 0 gives -1, phase 4 gives 0, phase 8 gives 1
            // and phase 12 gives 0 again. The seed shifts the phase so particles do not wobble
            // together, and the factor 2 separates the angle from the size.
            const float p1 = Fold(static_cast<float>((p.age + 2 * p.seed) % 16) * 0.25f);
            const float p2 = Fold(static_cast<float>((p.age + p.seed) % 16) * 0.25f);
            const float angle = p.orientation + (t->angRelative ? p.direction : 0.0f) + p1 * t->angWiggle;
            const float scale = p.size + p2 * t->sizeWiggle;
            const float sx = scale * t->xscale, sy = scale * t->yscale;
            // States change only where additive and normal particles meet. Leaving additive mode
            // returns to the caller's blending, whatever it was.
            if (t->additive != additive) {
                if (t->additive) {
                    GR_SetBlendMode(1);
                } else {
                    for (int k = 0; k < 4; ++k) g_RenderStateManager.SetRenderState(kStates[k], saved[k]);
                }
                additive = t->additive;
            }
            const uint32_t pc = static_cast<uint32_t>(p.colour);
            // Multiplies channel by channel, with red in the low byte: 128 tinted by 128 gives 64,
            // and a tint of 255 changes nothing.
            const uint32_t word3 = ((pc & 0xFF) * cr / 255) | (((pc >> 8) & 0xFF) * cg / 255) << 8 |
                                   (((pc >> 16) & 0xFF) * cb / 255) << 16;
            const float a = alpha * p.alpha;
            const float x = p.x + s->x, y = p.y + s->y;
            if (sprite) {
                int32_t frame = t->animate ? p.image + p.age : p.image;
                // Stretching spreads the frames over the life: 8 frames at age 15 of 60 give frame
                // 2. Without it the image advances one frame per step. The product is made in 64
                // bits so that it cannot overflow.
                if (t->animate && t->stretch && p.lifetime > 0)
                    frame = static_cast<int32_t>(static_cast<int64_t>(sprite->frames.size()) * p.age / p.lifetime) +
                            p.image;
                sprite->Draw(frame, x, y, sx, sy, angle, word3, a);
            } else if (s_shapeImages[t->shape]) {
                // This call is given radians, while the sprite and DrawShape are given degrees.
                GR_TPageEntry_Draw(s_shapeImages[t->shape], 32, 32, x, y, sx, sy, angle * 0.017453292f, word3, a);
            } else if (Graphics::Texture* texture = ShapeTexture(t->shape)) {
                // Limited before the cast, because converting a negative float to an unsigned
                // integer is undefined. An alpha of 0.5 becomes 127.
                const float ab = std::clamp(a * 255.0f, 0.0f, 255.0f);
                DrawShape(texture, x, y, sx, sy, angle, word3 | static_cast<uint32_t>(ab) << 24, z);
            }
        }
        // Needed only when the last particle drawn was additive; otherwise the states are already
        // the saved ones.
        if (additive)
            for (int k = 0; k < 4; ++k) g_RenderStateManager.SetRenderState(kStates[k], saved[k]);
    }
}
