/*
 * Ties instances to room layers through instance elements and advances the scrolling and animation
 * of layers. Layer_PlaceInstance picks a layer by id or by depth and hands over to
 * Layer_AddInstance, which links element, instance and layer; the remove functions undo that. A
 * depth change goes through Layer_ApplyInstanceDepth, which moves the layer itself or removes and
 * places the instance again. The instance's layerId and the element's layer have to agree.
 * Elements of deactivated instances belong at the tail, because Room_UpdateLayers stops at the
 * first one it meets.
 */
#include "world/layer_instances.h"

#include <cmath>

#include "assets/skeleton_anim_data.h"
#include "assets/sprite.h"
#include "render/background.h"
#include "render/graphics.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/services.h"
#include "world/commands.h"
#include "world/game_speed.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/skeleton_instance.h"
#include "world/world_upcalls.h"

int32_t g_LayerTargetRoom = -1;
CInstance* g_LayerScriptInstance = nullptr;
bool g_LayerForceDepth = false;
float g_LayerForcedDepth = 0.0f;

namespace {

RoomLayerState* StateOf(CRoom* room) {
    return room ? &room->layers : nullptr;
}


bool IsDeactivated(const CInstance* instance) {
    return (instance->instanceFlags & IFLAG_DEACTIVATED) != 0;
}

// Out of the layer's list and the maps, back into the pool; the instance is on no layer.
void DropInstanceElement(RoomLayerState* state, InstanceElement* e, CInstance* instance) {
    // Both map entries go while the element still holds its keys. The cached pointer has to be
    // cleared as well, or it would go on naming an element the pool may hand out again.
    state->elementMap.Remove(e->id);
    state->instanceMap.Remove(e->instanceId);
    if (state->elementCache == e) state->elementCache = nullptr;
    Layer_UnlinkElement(e);
    e->layer = nullptr;
    e->instance = nullptr;
    LayerPool_ReturnElement(e);
    if (instance) Layer_SetInstanceLayer(instance, -1);
}

// One wrap into [0, n): a step never moves more than once around.
float WrapOnce(float index, float n) {
    // With n = 4, 4.25 becomes 0.25 and -0.5 becomes 3.5. With n = 0, the count for no sprite, the
    // index comes out unchanged, so nothing is divided by zero as it could be with a modulo.
    if (index >= n) return index - n;
    if (index < 0.0f) return index + n;
    return index;
}

}  // namespace

int32_t Sprite_GetFrameCount(int32_t sprite) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return 0;
    if (s->type == 2) {
        // The frames of the default animation on track 0, from a skeleton made for the question.
        if (!s->skeleton) return 1;
        SkeletonAnimInstance animation(s->skeleton);
        return static_cast<int32_t>(animation.GetAnimationFrameCount(s, 0));
    }
    return s->num_subimages;
}

void Room_UpdateLayers(CRoom* room) {
    if (!room || !World_GameFlags().newFormat) return;
    for (RoomLayer* layer = room->layers.head; layer; layer = layer->next) {
        const float fps = World_GameSpeed();
        layer->x += layer->hspeed;
        layer->y += layer->vspeed;
        for (LayerElement* e = layer->head; e; e = e->next) {
            if (e->kind == ELEM_INSTANCE) {
                CInstance* i = static_cast<InstanceElement*>(e)->instance;
                // Relies on the order kept by Layer_ReorderInstanceElement and
                // Layer_InstantiateRoom, which put deactivated elements at the tail.
                if (i && IsDeactivated(i)) break;  // deactivated instances end the layer's walk
            } else if (e->kind == ELEM_BACKGROUND) {
                BackgroundElementData* b = static_cast<BackgroundElement*>(e)->settings;
                if (!b) continue;
                // Speed type 1 counts frames per game step; otherwise the speed is in frames per
                // second and is divided by the game speed, so 15 at 60 steps a second adds 0.25.
                // At a game speed of 0 the second kind stands still.
                if (b->speedType == 1)
                    b->imageIndex += b->imageSpeed;
                else if (fps != 0.0f)
                    b->imageIndex += b->imageSpeed / fps;
                b->imageIndex = WrapOnce(b->imageIndex, static_cast<float>(Sprite_GetFrameCount(b->sprite)));
            } else if (e->kind == ELEM_SPRITE) {
                // Sprites driven by a sequence advance with the sequence machinery.
                auto* s = static_cast<SpriteElement*>(e);
                if (Layer_SequenceHooks().advanceSprite && Layer_SequenceHooks().advanceSprite(s)) continue;
                const CSprite* sprite = Sprite_Get(s->sprite);
                // Here type 0 is the per-second kind. A playback speed of 30 at 60 steps a second
                // and an element speed of 1 adds 0.5; with another type the playback speed is
                // added whole, times the element's own speed.
                if (fps != 0.0f && sprite)
                    s->imageIndex +=
                        sprite->playbackSpeed / (sprite->speedType == 0 ? fps : 1.0f) * s->imageSpeed;
                s->imageIndex = WrapOnce(s->imageIndex, static_cast<float>(Sprite_GetFrameCount(s->sprite)));
            } else if (e->kind == ELEM_TILEMAP) {
                auto* t = static_cast<TilemapElement*>(e);
                const CBackground* set = Background_Get(t->tileset);
                if (!set || set->frameLength <= 0 || set->framesPerTile <= 0 || fps == 0.0f) continue;
                // frameLength is in microseconds: 100000 means ten frames a second, or about 0.167
                // a step at 60 steps a second. The fraction is kept in t->frame between steps, and
                // fmod brings it back under framesPerTile even when a step spans several frames.
                t->frame += 1000000.0f / static_cast<float>(set->frameLength) / fps;
                t->frame = std::fmod(t->frame, static_cast<float>(set->framesPerTile));
            }
        }
    }
}

void Layer_EnsureScriptInstance() {
    if (!g_LayerScriptInstance) g_LayerScriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
}

void Layer_EnsureScriptInstanceFor(const RoomLayerState* state) {
    if (!state) return;
    for (const RoomLayer* l = state->head; l; l = l->next)
        if (Layer_HasBeginScript(l) || Layer_HasEndScript(l)) {
            // One instance serves all scripted layers, so the first layer with a script settles
            // the question.
            Layer_EnsureScriptInstance();
            return;
        }
}

// Three ways out: a pinned instance is let go, an unpinned one is deleted here when the collector
// is off, and with the collector on it is left to the collector. The pointer is cleared in each
// case, so the next Layer_EnsureScriptInstance makes a fresh one.
void Layer_DropScriptInstance() {
    if (!g_LayerScriptInstance) return;
    // A pinned one is unpinned for the collector: left pinned it would outlive the game.
    if (g_LayerScriptInstance->pinned)
        Instance_LetGo(g_LayerScriptInstance);
    else if (!GC_IsEnabled())
        delete g_LayerScriptInstance;
    g_LayerScriptInstance = nullptr;
}

CRoom* Layer_GetTargetRoom() {
    if (g_LayerTargetRoom == -1) return g_CurrentRoom;
    // The running room's index names its stored record, which the next visit copies.
    CRoom* room = Room_Get(g_LayerTargetRoom);
    return room ? room : g_CurrentRoom;
}

RoomLayerState* Layer_GetTargetState() {
    return StateOf(Layer_GetTargetRoom());
}

RoomLayerState* Layer_CurrentState() {
    return StateOf(g_CurrentRoom);
}

// The layer depth of an instance's depth: truncated and clamped; not a number (from a script or
// a saved game) gives the lowest depth, as the processor's own conversion does.
namespace {
// The limits are tested before the cast because converting an out-of-range float to int32_t is
// undefined. -3.7 gives -3, and 3e9 gives INT32_MAX.
int32_t DepthOf(const CInstance* instance) {
    const float t = std::trunc(instance->depth);
    if (std::isnan(t)) return INT32_MIN;
    return t >= 2147483647.0f ? INT32_MAX : t <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(t);
}
}  // namespace

// Uses the layer named by layerId if it exists in this room; otherwise, a managed layer of exactly
// the instance's depth, created when there is none. An instance already flagged as on a layer is
// left alone, which lets Layer_InstantiateRoom call this for all instances after binding the
// stored elements.
void Layer_PlaceInstance(CRoom* room, CInstance* instance) {
    if (!g_NewFormatGame || !room || !instance || (instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayerState* state = &room->layers;
    RoomLayer* target = instance->layerId == -1 ? nullptr : Layer_FindById(state, instance->layerId);
    if (!target) {
        const int32_t depth = DepthOf(instance);
        // The list is sorted by rising depth, so the search can stop at the first deeper layer. A
        // layer of equal depth that is not managed is passed over.
        for (RoomLayer* l = state->head; l && l->depth <= depth; l = l->next)
            if (l->depth == depth && l->managed) {
                target = l;
                break;
            }
        if (!target) target = Layer_CreateManaged(state, depth);
    }
    Layer_AddInstance(room, target, instance);
}

// Joins an instance to a layer, or to the element that already waits for it. An element with the
// instance's id that stands on a layer but has no instance yet is bound where it is, and its own
// layer then wins over the layer passed in. An element that already has an instance means a second
// add, which is refused.
void Layer_AddInstance(CRoom* room, RoomLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || (instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayerState* state = &room->layers;
    InstanceElement* element = Layer_FindInstanceElement(state, instance->id);
    if (element) {
        if (element->instance) {
            if (g_DebugConsole)
                g_DebugConsole->Output("Attempting to add instance %d multiple times to a layer\n", instance->id);
            return;
        }
    }
    const bool reused = element != nullptr && element->layer != nullptr;
    if (!reused) {
        element = static_cast<InstanceElement*>(LayerPool_TakeElement(ELEM_INSTANCE));
        element->id = Layer_NextElementId();
        element->instanceId = instance->id;
    }
    element->instance = instance;
    RoomLayer* owner = reused ? element->layer : layer;
    // The instance takes both id and depth from the layer it ends up on, so a fractional depth
    // such as 110.7 becomes the layer's 110.
    Layer_SetInstanceLayer(instance, owner->id);
    instance->depth = static_cast<float>(owner->depth);
    element->built = true;
    if (!reused) {
        Layer_InsertElement(state, layer, element, (instance->instanceFlags & IFLAG_ON_DEACTIVATED_LIST) != 0);
    } else if (IsDeactivated(instance)) {
        Layer_UnlinkElement(element);
        Layer_InsertElement(state, owner, element, true);
    }
}

// When the room or the layer is gone there is no element to reach, so just the instance's own side
// is cleared.
void Layer_RemoveInstance(CRoom* room, CInstance* instance) {
    if (!instance || !(instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayer* layer = room ? Layer_FindById(&room->layers, instance->layerId) : nullptr;
    if (layer)
        Layer_RemoveInstanceElement(room, layer, instance);
    else
        Layer_SetInstanceLayer(instance, -1);
}

void Layer_RemoveInstanceElement(CRoom* room, RoomLayer* layer, CInstance* instance) {
    if (!room || !layer || !instance || !(instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayerState* state = &room->layers;
    InstanceElement* element = Layer_FindInstanceElement(state, instance->id);
    if (!element || !element->layer) return;
    // On a mismatch neither side is touched, so the element stays on its real layer.
    if (element->layer != layer) {
        if (g_DebugConsole)
            g_DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instance->id,
                                   layer->id);
        return;
    }
    DropInstanceElement(state, element, instance);
    // Managed layers are made on demand for a depth and go with their last element. This has to
    // follow the drop, which lowers the count, and callers must not use the layer pointer
    // afterwards.
    if (layer->managed && layer->elementCount == 0) Layer_Destroy(state, layer->id);
}

int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId) {
    if (!room) return -1;
    const InstanceElement* element = Layer_FindInstanceElement(&room->layers, instanceId);
    return element && element->layer ? element->layer->id : -1;
}

// Carries a changed instance depth over to the layers. The comparison is on the truncated depth,
// so going from 100 to 100.5 moves nothing.
void Layer_ApplyInstanceDepth(CRoom* room, CInstance* instance) {
    if (!room || !instance || !(instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayerState* state = &room->layers;
    RoomLayer* layer = Layer_FindById(state, instance->layerId);
    if (!layer) return;
    const int32_t d = DepthOf(instance);
    if (d == layer->depth) return;
    // An instance alone on a managed layer takes the layer along for small changes, which saves
    // destroying one layer and creating another: from 100 to 110 the layer itself moves, from 100
    // to 130 the instance is removed and placed again.
    if (std::fabs(instance->depth - static_cast<float>(layer->depth)) < 20.0f && layer->managed &&
        layer->elementCount == 1) {
        const InstanceElement* element = Layer_FindInstanceElement(state, instance->id);
        if (element && element == layer->head) Layer_SetDepth(state, layer, d, true);
        return;
    }
    Layer_RemoveInstanceElement(room, layer, instance);
    // With the old id still set, Layer_PlaceInstance would look up that layer first instead of
    // choosing by depth.
    instance->layerId = -1;
    Layer_PlaceInstance(room, instance);
}

// Called for a change of activation: a deactivated instance goes to the tail and an active one to
// the head, so active elements stay in front of the point where Room_UpdateLayers stops.
void Layer_ReorderInstanceElement(CRoom* room, CInstance* instance) {
    if (!g_NewFormatGame || !room || !instance || !(instance->instanceFlags & IFLAG_ON_LAYER)) return;
    RoomLayerState* state = &room->layers;
    RoomLayer* layer = Layer_FindById(state, instance->layerId);
    if (!layer) return;
    InstanceElement* element = Layer_FindInstanceElement(state, instance->id);
    if (!element || element->layer != layer) return;
    Layer_UnlinkElement(element);
    if (IsDeactivated(instance)) {
        element->next = nullptr;
        element->prev = layer->tail;
        if (layer->tail) layer->tail->next = element;
        else layer->head = element;
        layer->tail = element;
    } else {
        element->prev = nullptr;
        element->next = layer->head;
        if (layer->head) layer->head->prev = element;
        else layer->tail = element;
        layer->head = element;
    }
    // Unlinking took the element out of the count and the links above were set by hand, so it is
    // counted in again. Too low a count would let Layer_RemoveInstanceElement destroy a managed
    // layer that is still in use.
    ++layer->elementCount;
}


void Layer_InstantiateRoom(CRoom* room) {
    if (!g_NewFormatGame || !room) return;
    RoomLayerState* state = &room->layers;
    for (RoomLayer* l = state->head; l; l = l->next)
        for (LayerElement* e = l->head; e;) {
            LayerElement* next = e->next;  // binding may retire an older element of the instance
            Layer_BuildElement(state, l, e);
            if (e->kind == ELEM_PARTICLES && g_WorldUpcalls.buildParticleElement)
                g_WorldUpcalls.buildParticleElement(static_cast<ParticleElement*>(e));
            e = next;
        }
    // This follows the building of elements, so that instances with a stored element are bound to
    // it first and the rest get new ones.
    for (CInstance* i = room->active.Head(); i; i = i->roomNext) Layer_PlaceInstance(room, i);
    for (CInstance* i = room->deactivated.Head(); i; i = i->roomNext) Layer_PlaceInstance(room, i);
    for (RoomLayer* l = state->head; l; l = l->next) {
        // Walks from tail to head, with prev saved before the element is relinked, so moved
        // elements are not met twice. An element already at the tail stays, which also means the
        // tail is never null after an unlink. With deactivated D1 and D2, the order D1, A, D2
        // becomes A, D2, D1.
        LayerElement* e = l->tail;
        while (e) {
            LayerElement* prev = e->prev;
            if (e->kind == ELEM_INSTANCE) {
                auto* ie = static_cast<InstanceElement*>(e);
                if (ie->instance && IsDeactivated(ie->instance) && e != l->tail) {
                    Layer_UnlinkElement(e);
                    e->next = nullptr;
                    e->prev = l->tail;
                    l->tail->next = e;
                    l->tail = e;
                    ++l->elementCount;
                }
            }
            e = prev;
        }
    }
}
