/*
 * Draws the current room's layers and runs the instances' Draw events layer by layer, walking the
 * layer list from tail to head. DrawLayers draws the elements of every kind, while LayerPass,
 * behind the two DrawEventPass functions, runs one event on the instances and hands over to
 * LegacyPass or SingleInstancePass where those fit. A visible layer is wrapped in a fixed order:
 * effect begin, shader, begin script, contents, end script, shader off, effect end. Scripts and
 * events can remove a layer, so it is looked up again by id before the end calls. The current
 * layer and event are globals, which scope objects set and put back.
 */
#include "host/layer_draw.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <vector>

#include "anim/sequence_draw.h"
#include "world/room_layers.h"
#include "assets/sprite.h"
#include "fx/effects_manager.h"
#include "fx/particles.h"
#include "host/window_metrics.h"
#include "render/background.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/graphics.h"
#include "render/matrix.h"
#include "render/primitives.h"
#include "render/render_state.h"
#include "render/shader.h"
#include "render/targets.h"
#include "render/tile_draw.h"
#include "render/vertex_format.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/services.h"
#include "world/camera.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/instance_draw.h"
#include "world/layer_instances.h"
#include "world/object.h"
#include "world/object_lists.h"
#include "world/room.h"
#include "world/room_list.h"

// LayerEventScope sets this around layer scripts and effect calls and then puts back the earlier
// value, so a nested call sees its own layer and the outer one finds its id again.
int32_t g_CurrentLayerId = -1;

namespace {

// Current layer and current event for the length of a scope.
struct LayerEventScope {
    // These initialisers run before the constructor body, so they hold the outer values. The
    // destructor restores them on a normal return and when a script error unwinds.
    int32_t layer = g_CurrentLayerId, type = g_EventType, number = g_EventNumber;
    LayerEventScope(int32_t layerId, int32_t t, int32_t n) {
        g_CurrentLayerId = layerId;
        g_EventType = t;
        g_EventNumber = n;
    }
    ~LayerEventScope() {
        g_CurrentLayerId = layer;
        g_EventType = type;
        g_EventNumber = number;
    }
};

// A script error that ends a layer's drawing leaves no layer shader set.
struct LayerShaderGuard {
    bool set;
    // The count at construction is the base: only a higher one at destruction means that an
    // exception is leaving this very scope, even if the guard was made while another was being
    // handled. On a normal exit the pass has reset the shader itself.
    int exceptions = std::uncaught_exceptions();
    // The choice is stored here because the layer may no longer exist when the destructor runs.
    explicit LayerShaderGuard(const RoomLayer* layer) : set(layer->shader != -1) {}
    ~LayerShaderGuard() {
        if (set && std::uncaught_exceptions() > exceptions) ShaderSet_Direct(-1);
    }
};

void ApplyLayerDepth(const RoomLayer* layer) {
    SetDrawDepth(g_LayerForceDepth ? g_LayerForcedDepth : static_cast<float>(layer->depth));
}

void ClearWithWindowColour() {
    GR_Draw_Clear(static_cast<int32_t>(GR_Window_GetColour()));
}

// Games without room layers: the instances that have the event, deepest first (list order among
// equal depths), taken before any event runs. A pass can nest (an event may draw through another
// pass), so each nesting level keeps its own list.
bool LegacyPass(int32_t type, int32_t subtype, bool clear) {
    CRoom* room = g_CurrentRoom;
    // The object indices must be in ascending order, since both checks below use a binary search
    // on them.
    const ObjectList objects = ObjectLists_Get(type, subtype);
    if (!room || objects.count == 0) return false;
    const int32_t* first = objects.items;
    const int32_t* last = objects.items + objects.count;
    // A deque keeps references to its elements valid when it grows at the end. A nested pass may
    // add a level while the outer pass is still walking its own list; with a vector that reference
    // would dangle.
    static std::deque<std::vector<CInstance*>> s_orders;
    static size_t s_depth = 0;
    if (s_orders.size() <= s_depth) s_orders.resize(s_depth + 1);
    // The first pass works on list 0, a pass started by one of its events on list 1. The
    // destructor steps back even when an event throws.
    struct Level {
        Level() { ++s_depth; }
        ~Level() { --s_depth; }
    } level;
    std::vector<CInstance*>& order = s_orders[s_depth - 1];
    order.clear();
    for (CInstance* i = room->active.Head(); i; i = i->roomNext)
        if (Instance_Drawable(i) && std::binary_search(first, last, i->objectIndex)) order.push_back(i);
    // Depths 100, 50, 100 for instances a, b, c give the order a, c, b: the stable sort keeps a
    // before c.
    std::stable_sort(order.begin(), order.end(),
                     [](const CInstance* a, const CInstance* b) { return a->depth > b->depth; });
    bool cleared = false;
    for (CInstance* instance : order) {
        // An earlier event may have destroyed or hidden it, or changed its object.
        if (!Instance_Drawable(instance) || !std::binary_search(first, last, instance->objectIndex)) continue;
        // Clearing waits for the first event that really runs. If none does, the window is
        // untouched and the result is false.
        if (clear && !cleared) {
            ClearWithWindowColour();
            cleared = true;
        }
        PerformInstanceEvent(instance, instance, type, subtype);
    }
    return cleared;
}

// The one live instance of an object (neither dead nor waiting to be destroyed), or null when it
// has none or several.
CInstance* OnlyInstance(int32_t objectIndex) {
    CObject* object = Object_Find(objectIndex);
    if (!object) return nullptr;
    CInstance* only = nullptr;
    for (auto* node = object->allInstances.First(); node; node = node->next) {
        // Instances on their way out do not count, so an object with one live instance and one
        // pending destruction still qualifies.
        if (node->item->instanceFlags & (IFLAG_DEAD | IFLAG_DESTROY_PENDING)) continue;
        // A second live instance settles it: the null makes LayerPass take the full walk.
        if (only) return nullptr;
        only = node->item;
    }
    return only;
}

// A pass whose event one instance alone has: only that instance's layer is wrapped.
bool SingleInstancePass(CInstance* instance, int32_t type, int32_t subtype, bool setDepth, bool clear) {
    RoomLayerState& state = g_CurrentRoom->layers;
    // An instance without a layer, or on a hidden one, gets no event, and the layer's scripts and
    // effect calls are skipped as well.
    RoomLayer* layer = Layer_FindById(&state, instance->layerId);
    if (!layer || !layer->visible) return false;
    const int32_t layerId = layer->id;
    LayerShaderGuard shaderGuard(layer);
    Layer_CallEffectMethod(layer, "layer_begin", type, subtype);
    Layer_SetShader(layer->shader);
    Layer_RunScript(layerId, layer->beginScript, type, subtype);
    bool cleared = false;
    // The check comes after the begin script, which may have hidden the instance. The end calls
    // below follow whether or not an event was found.
    if (CEvent* event = Instance_Drawable(instance) ? Instance_FindEvent(instance, type, subtype) : nullptr) {
        if (setDepth) ApplyLayerDepth(layer);
        if (clear) {
            ClearWithWindowColour();
            cleared = true;
        }
        Instance_PerformFoundEvent(instance, event, type, subtype);
    }
    layer = Layer_FindById(&state, layerId);
    // With the layer gone there is no end script or shader number left to read, so the shader is
    // reset unconditionally and the end calls are dropped.
    if (!layer) {
        ShaderSet_Direct(-1);
        return cleared;
    }
    Layer_RunScript(layerId, layer->endScript, type, subtype);
    // The shader goes off before "layer_end", mirroring the start, where "layer_begin" runs before
    // the shader is set.
    if (layer->shader != -1) ShaderSet_Direct(-1);
    Layer_CallEffectMethod(layer, "layer_end", type, subtype);
    return cleared;
}

// The layer walk shared by the Draw event passes.
bool LayerPass(const ViewClipRect& clip, int32_t type, int32_t subtype, bool setDepth, bool clear) {
    // The clip rectangle is stored ahead of the early returns, so it is updated even when nothing
    // is drawn.
    g_ViewClipRect = clip;
    CRoom* room = g_CurrentRoom;
    if (!room) return false;
    if (!g_NewFormatGame) return LegacyPass(type, subtype, clear);
    // While no layer script can run: nothing to do when no object has the event, and a single
    // instance with the event is drawn alone.
    if (!g_LayerScriptInstance) {
        const ObjectList objects = ObjectLists_Get(type, subtype);
        if (objects.count == 0) return false;
        // One object with the event may still have several instances. OnlyInstance decides, and
        // its null falls through to the full walk.
        if (objects.count == 1)
            if (CInstance* only = OnlyInstance(objects.items[0]))
                return SingleInstancePass(only, type, subtype, setDepth, clear);
    }
    bool cleared = false;
    RoomLayerState& state = room->layers;
    for (RoomLayer* layer = state.tail; layer;) {
        // Taken before any event runs, because a removed layer's own link can't be read
        // afterwards. If the layer survives, the walk uses its link as it stands then.
        RoomLayer* const previous = layer->prev;
        if (!layer->visible) {
            layer = previous;
            continue;
        }
        const int32_t layerId = layer->id;
        LayerShaderGuard shaderGuard(layer);
        Layer_CallEffectMethod(layer, "layer_begin", type, subtype);
        Layer_SetShader(layer->shader);
        Layer_RunScript(layerId, layer->beginScript, type, subtype);
        if (setDepth) ApplyLayerDepth(layer);
        // The walk ends at the first element that is not an instance, so a layer starting with
        // another kind gets only its begin and end calls.
        for (LayerElement* e = layer->head; e && e->kind == ELEM_INSTANCE;) {
            // Fetched before the event, which may take this element out of the list.
            LayerElement* const next = e->next;
            CInstance* instance = static_cast<InstanceElement*>(e)->instance;
            if (instance) {
                // Deactivated instances wait at the end of the list, so the first one found means
                // there are no active ones behind it.
                if (instance->instanceFlags & IFLAG_DEACTIVATED) break;
                if (CEvent* event = Instance_Drawable(instance) ? Instance_FindEvent(instance, type, subtype) : nullptr) {
                    // The flag spans all layers: the window is cleared once, just before the first
                    // event of the whole pass, and not between layers.
                    if (clear && !cleared) {
                        ClearWithWindowColour();
                        cleared = true;
                    }
                    Instance_PerformFoundEvent(instance, event, type, subtype);
                }
            }
            e = next;
        }
        // The layer may have gone during its own events: its end calls need it alive.
        layer = Layer_FindById(&state, layerId);
        if (!layer) {
            ShaderSet_Direct(-1);
            layer = previous;
            continue;
        }
        Layer_RunScript(layerId, layer->endScript, type, subtype);
        if (layer->shader != -1) ShaderSet_Direct(-1);
        Layer_CallEffectMethod(layer, "layer_end", type, subtype);
        layer = layer->prev;
    }
    return cleared;
}

void DrawInstanceElement(CInstance* instance) {
    // Both flags are needed to skip the instance; with just one of them set it is still drawn
    // here.
    if ((instance->instanceFlags & IFLAG_SEQUENCE_HIDDEN) && (instance->instanceFlags & IFLAG_DRAWN_BY_SEQUENCE))
        return;
    Layer_DrawInstance(instance);
}

// Tiles whose box misses the clip rectangle (on the tile's own coordinates) are skipped.
void DrawTilePart(const ViewClipRect& clip, const RoomLayer* layer, int32_t spriteIndex, int32_t left, int32_t top,
                  int32_t width, int32_t height, float x, float y, float xscale, float yscale, uint32_t colour,
                  float alpha) {
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return;
    // A negative scale puts the second corner left of or above the first, hence the min and max
    // below. With x 100, width 32 and xscale -1, x2 is 68 and the box runs from 68 to 100. A box
    // that just touches the clip edge is kept.
    const float x2 = x + static_cast<float>(width) * xscale, y2 = y + static_cast<float>(height) * yscale;
    if (std::max(x, x2) < clip.left || std::min(x, x2) > clip.right || std::max(y, y2) < clip.top ||
        std::min(y, y2) > clip.bottom)
        return;
    sprite->DrawPart(0, static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                     static_cast<float>(height), x + layer->x, y + layer->y, xscale, yscale, colour, alpha);
}

void DrawParticles(const ParticleElement* p) {
    float saved[16], scale[16], rotation[16], world[16];
    Graphics::GetMatrix(MATRIX_WORLD, saved);
    Matrix_Build(scale, 0, 0, 0, 0, 0, 0, p->xscale, p->yscale, 1.0f);
    Matrix_BuildRotationZ(rotation, p->angle);
    // Scaling comes first, then the rotation, and the position is added last to the translation
    // entries 12 and 13. The element thus scales and turns about its own origin and its position
    // is not scaled.
    Matrix_Multiply(world, scale, rotation);
    world[12] += p->x;
    world[13] += p->y;
    // This replaces the world matrix instead of multiplying with it, so the saved one has no
    // influence on the particles and must be put back for the next element.
    Graphics::SetMatrix(MATRIX_WORLD, world);
    Particles_DrawElement(p);
    Graphics::SetMatrix(MATRIX_WORLD, saved);
}

// A background without a sprite fills the whole viewport with its colour.
void FillViewport(uint32_t colour, float alpha) {
    // Alpha is cut, not rounded: 0.5 gives 127.5 and so 127. The range is limited before the cast
    // because converting a negative float below -1 to an unsigned integer is undefined.
    const float a = std::trunc(alpha * 255.0f);
    const uint32_t alphaByte = a <= 0.0f ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
    // The low 24 bits keep the colour and the top byte takes alpha: colour 0x0000FF with alpha 127
    // becomes 0x7F0000FF.
    const uint32_t word = (colour & 0xFFFFFFu) | (alphaByte << 24);
    float world[16], view[16], projection[16], identity[16];
    Graphics::GetMatrix(MATRIX_WORLD, world);
    Graphics::GetMatrix(MATRIX_VIEW, view);
    Graphics::GetMatrix(MATRIX_PROJECTION, projection);
    Matrix_Identity(identity);
    // With three identity matrices the corner values from -1 to 1 are clip coordinates, so the
    // quad covers the viewport wherever the camera is.
    Graphics::SetMatrices(identity, identity, identity);
    // Culling and fog are switched off for this quad only; PopState below ends the change.
    g_RenderStateManager.PushState();
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    Graphics::Texture* white = Graphics::WhiteTexture();
    // A user shader gets vertices with texture coordinates and the white texture, so one that
    // multiplies by its texture sample keeps the colour. Otherwise position and colour are enough.
    if (Shader_UserShaderApplied() && white) {
        struct TexVertex {
            float u, v;
            uint32_t colour;
            float x, y, z;
        };
        // The struct's field order must match the vertex format named here, because the fields are
        // written straight into the batch memory.
        auto* v = static_cast<TexVertex*>(Graphics::AllocVerts(PR_TRIANGLESTRIP, white, VERTEX_TEX_COLOUR_POS, 4));
        for (int i = 0; i < 4; ++i) v[i] = {0, 0, word, kCorners[i][0], kCorners[i][1], 0};
    } else {
        struct PosColour {
            float x, y, z;
            uint32_t colour;
        };
        auto* v = static_cast<PosColour*>(Graphics::AllocVerts(PR_TRIANGLESTRIP, white, VERTEX_POS_COLOUR, 4));
        for (int i = 0; i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], 0, word};
    }
    // The quad has to be drawn while the identity matrices and the changed states are in force, so
    // the flush comes before they are restored.
    Graphics::FlushBatch();
    Graphics::SetMatrices(world, view, projection);
    g_RenderStateManager.PopState(false);
}

}  // namespace

// A script value takes one of two forms: a method object, called on the camera manager's internal
// instance, or a script index, run with the shared layer script instance as both self and other.
// Unset, undefined and index -1 do nothing.
void Layer_RunScript(int32_t layerId, const RValue& script, int32_t type, int32_t subtype) {
    const uint32_t kind = script.Kind();
    if (kind == KIND_UNSET || kind == KIND_UNDEFINED) return;
    LayerEventScope scope(layerId, type, subtype);
    RValue result;
    if (kind == KIND_OBJECT) {
        auto* self = reinterpret_cast<VXObjectBase*>(g_CameraManager.InternalInstance());
        Method_CallIfMethodOnSelf(self, result, script, 0, nullptr);
        return;
    }
    const int32_t index = RValue_ToInt32(&script);
    if (index == -1) return;
    // Once this instance exists, LayerPass no longer takes its shortcuts and walks all visible
    // layers, since their scripts may have work to do.
    Layer_EnsureScriptInstance();
    CInstance* self = g_LayerScriptInstance;
    if (!self) return;
    // For the length of the call the script instance counts as being on this layer, so code that
    // looks at its layer finds the right one.
    self->instanceFlags |= IFLAG_ON_LAYER;
    self->layerId = layerId;
    struct Reset {
        CInstance* self;
        ~Reset() {
            // The script may have got rid of the instance or caused another to take its place, so
            // it is touched only while the global still points to it. As a destructor this also
            // runs when the script throws.
            if (g_LayerScriptInstance == self) {
                self->instanceFlags &= ~IFLAG_ON_LAYER;
                self->layerId = -1;
            }
        }
    } reset{self};
    Script_Perform(index, self, self, 0, &result, nullptr);
}

// The effect call needs the layer itself, not just its id, which is why the passes look the layer
// up again before "layer_end". A layer whose effect is disabled is passed over.
void Layer_CallEffectMethod(RoomLayer* layer, const char* name, int32_t type, int32_t subtype) {
    if (!layer || !name || !layer->effectEnabled) return;
    LayerEventScope scope(layer->id, type, subtype);
    LayerEffects_CallLayerMethod(layer, name);
}

// With -1 the shader in force stays as it is; this function does not switch one off, the passes do
// that after the end script.
void Layer_SetShader(int32_t shader) {
    if (shader != -1) ShaderSet_Direct(shader);
}

void DrawEventPass(const ViewClipRect& clip, int32_t type, int32_t subtype) {
    LayerPass(clip, type, subtype, true, false);
}

// Unlike DrawEventPass it leaves the draw depth alone and can clear the window. The result says
// whether it did, which is false when no instance ran the event, even if clearing was asked for.
bool DrawEventPass_PreDraw(const ViewClipRect& clip, int32_t type, int32_t subtype, bool clear) {
    return LayerPass(clip, type, subtype, false, clear);
}

void DrawLayers(const ViewClipRect& clip) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    RoomLayerState& state = room->layers;
    for (RoomLayer* layer = state.tail; layer;) {
        RoomLayer* const previous = layer->prev;
        if (!layer->visible) {
            layer = previous;
            continue;
        }
        const int32_t layerId = layer->id;
        LayerShaderGuard shaderGuard(layer);
        // The depth is set before the begin calls here, so whatever depth they leave applies to
        // the elements. LayerPass sets it after them.
        ApplyLayerDepth(layer);
        Layer_CallEffectMethod(layer, "layer_begin", EVENT_DRAW, 0);
        Layer_SetShader(layer->shader);
        Layer_RunScript(layerId, layer->beginScript, EVENT_DRAW, 0);
        // A break inside the switch leaves only the switch, so this flag carries the end of the
        // walk out to the loop.
        bool stop = false;
        for (LayerElement* e = layer->head; e;) {
            LayerElement* const next = e->next;
            switch (e->kind) {
                case ELEM_BACKGROUND:
                    Layer_DrawBackground(clip, layer, static_cast<BackgroundElement*>(e));
                    break;
                case ELEM_INSTANCE: {
                    CInstance* instance = static_cast<InstanceElement*>(e)->instance;
                    // A deactivated instance (they wait at the list's tail) ends the layer's walk.
                    if (instance && (instance->instanceFlags & IFLAG_DEACTIVATED)) {
                        stop = true;
                        break;
                    }
                    if (instance) DrawInstanceElement(instance);
                    break;
                }
                case ELEM_LEGACY_TILES:
                    // The blocks the element was built into (none before it is built).
                    for (const std::vector<LegacyTile>& block : static_cast<LegacyTilesElement*>(e)->blocks)
                        for (const LegacyTile& t : block)
                            DrawTilePart(clip, layer, t.sprite, t.left, t.top, t.width, t.height, t.x, t.y,
                                         t.xscale, t.yscale, t.colour, t.alpha);
                    break;
                case ELEM_SPRITE: {
                    const auto* s = static_cast<SpriteElement*>(e);
                    // An element whose sprite can't be found is skipped and the walk goes on.
                    if (CSprite* sprite = Sprite_Get(s->sprite))
                        sprite->Draw(s->imageIndex, s->x + layer->x, s->y + layer->y, s->xscale, s->yscale, s->angle,
                                     s->colour, s->alpha);
                    break;
                }
                case ELEM_TILEMAP:
                    Layer_DrawTilemap(clip, layer, static_cast<TilemapElement*>(e));
                    break;
                case ELEM_PARTICLES:
                    DrawParticles(static_cast<ParticleElement*>(e));
                    break;
                case ELEM_TILE: {
                    const auto* t = static_cast<TileElement*>(e);
                    // A single tile has its own visible flag; the tiles of the legacy blocks above
                    // are drawn without such a check.
                    if (t->visible)
                        DrawTilePart(clip, layer, t->sprite, t->left, t->top, t->width, t->height, t->x, t->y,
                                     t->xscale, t->yscale, t->colour, t->alpha);
                    break;
                }
                case ELEM_SEQUENCE:
                    Sequence_DrawElement(e);
                    break;
                default:
                    break;
            }
            e = stop ? nullptr : next;
        }
        // Any element drawn above may have run code that removed the layer, so the old pointer is
        // not used for the end calls.
        layer = Layer_FindById(&state, layerId);
        if (!layer) {
            ShaderSet_Direct(-1);
            layer = previous;
            continue;
        }
        Layer_RunScript(layerId, layer->endScript, EVENT_DRAW, 0);
        if (layer->shader != -1) ShaderSet_Direct(-1);
        Layer_CallEffectMethod(layer, "layer_end", EVENT_DRAW, 0);
        layer = layer->prev;
    }
    // Draws what the last elements left in the batch before the caller goes on to change matrices,
    // targets or other state.
    Graphics::FlushBatch();
}

void Layer_DrawBackground(const ViewClipRect& clip, RoomLayer* layer, BackgroundElement* element) {
    const BackgroundElementData* b = element ? element->settings : nullptr;
    if (!b || !b->visible) return;
    CSprite* sprite = Sprite_Get(b->sprite);
    // Without a sprite the background is a flat colour, and scale, tiling and layer position play
    // no part.
    if (!sprite) {
        FillViewport(b->colour, b->alpha);
        return;
    }
    if (sprite->NineSliceEnabled()) {
        Runtime_ReportError("Background can't draw sprites that have nine-slice drawing enabled\n");
        return;
    }
    float xscale = b->xscale, yscale = b->yscale;
    // Stretching replaces the element's own scale so that one copy spans the room: a room 1280
    // wide and a sprite 320 wide give 4.0. The two axes are worked out separately, so proportions
    // may change.
    if (b->stretch && g_CurrentRoom) {
        xscale = static_cast<float>(g_CurrentRoom->width) / static_cast<float>(sprite->width);
        yscale = static_cast<float>(g_CurrentRoom->height) / static_cast<float>(sprite->height);
    }
    const int32_t ox = sprite->xoffset, oy = sprite->yoffset;
    // Backgrounds are placed by their top left corner, so the origin is zeroed for this call. The
    // sprite object is shared with other drawing, which needs its origin back afterwards.
    sprite->xoffset = sprite->yoffset = 0;
    // The image index is cut towards zero, 2.9 becoming 2, and the clip rectangle is passed as
    // position and size rather than as two corners.
    sprite->DrawTiled(static_cast<int32_t>(std::trunc(b->imageIndex)), layer->x, layer->y, xscale, yscale, b->htiled,
                      b->vtiled, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, b->colour,
                      b->alpha);
    sprite->xoffset = ox;
    sprite->yoffset = oy;
}

void Layer_DrawTilemap(const ViewClipRect& clip, RoomLayer* layer, TilemapElement* element) {
    if (!element || !element->cells) return;
    const CBackground* set = Background_Get(element->tileset);
    if (!set) return;
    float x = element->x, y = element->y;
    // The layer may be null; the tilemap then stands at the element's own position.
    if (layer) {
        x += layer->x;
        y += layer->y;
    }
    g_ViewClipRect = clip;
    // A tile bit gets through only if both masks have it: 0xFF with a global mask of 0x0F leaves
    // 0x0F. The depth is the current draw depth, which DrawLayers has set from the layer.
    GR_Tilemap_Draw(set, element->cells, element->width, element->height, element->mask & g_GlobalTileMask,
                    element->frame, x, y, GR_Draw_GetDepth());
}
