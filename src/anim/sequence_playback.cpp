/*
 * Advances sequence instances once per room step, poses what their tracks drive, and plays sprites
 * whose frames are themselves a sequence. Sequence_UpdateRoom calls Sequence_UpdateElement per
 * element, which binds game instances and emitters on the first update, moves and folds the head,
 * then hands a placement matrix to the recursive Sequence_EvaluateTracks. That walk keeps its
 * results in a tree of TrackEvalNode objects owned by the instance. Bindings and sounds are found
 * by a path read from the shared track stack, so code that creates them and code that looks them
 * up must push the same entries. Events passed on the way are queued and sent after the elements
 * are updated.
 */
#include "anim/sequence_playback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "anim/keyframe_search.h"
#include "anim/sequence_model.h"
#include "anim/track_sampling.h"
#include "world/room_layers.h"
#include "assets/sprite.h"
#include "data/ds_map.h"
#include "render/matrix.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/gc.h"
#include "runtime/method.h"
#include "audio/audio_core.h"
#include "fx/particles.h"
#include "world/commands.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "world/object.h"
#include "world/room.h"
#include "world/room_list.h"
#include "world/game_speed.h"
#include "world/step_handlers.h"

namespace {

// Each bit is 1 shifted left by the parameterId that ApplyParameter switches on, so bit 14 belongs
// to case 14, posx and posy. The same bits are tested in appliedMask, creationMask and the
// element's changed field, so a number changed here must be changed there too.
constexpr uint32_t kBitGain = 1u << 5, kBitPitch = 1u << 6, kBitFalloff = 1u << 7;
constexpr uint32_t kBitRotation = 1u << 8, kBitColourAdd = 1u << 9, kBitColourMultiply = 1u << 10;
constexpr uint32_t kBitPosition = 1u << 14, kBitScale = 1u << 15, kBitOrigin = 1u << 16;
constexpr uint32_t kBitImageSpeed = 1u << 17, kBitImageIndex = 1u << 18;
constexpr uint32_t kChangedHead = 0x4000000u;

// One event waiting to be sent. Both pointers are borrowed, so an entry must not outlive its
// keyframe or instance. The id is what scripts receive as element_id, and the instance is null for
// entries queued through Sequence_QueueMessageEvents.
struct PendingPair {
    Keyframe* keyframe;
    int32_t id;
    CSequenceInstance* instance;
};
// The first two lists are emptied at the start of Sequence_UpdateRoom. Sprite events build up
// separately until Sequence_ClearSpriteEvents, or SequenceInstances_Clear, empties them.
std::vector<PendingPair> s_messages, s_moments, s_spriteEvents;

// How deep nested sequence tracks may go before the walk stops (a sequence naming itself).
int32_t MaxNesting() { return std::max<int32_t>(g_SequenceTables.sequenceCapacity, 1); }
// Set at the first report and not reset, so a sequence that plays itself prints one console line
// rather than one per step.
bool s_nestingReported = false;

// A range test: it holds only while the parameter track kinds are numbered together between these
// two enumerators.
bool IsParameterType(int32_t type) { return type >= SEQ_TRACK_REAL && type <= SEQ_TRACK_STRING; }

// Matrices here act on row vectors, so the offset sits in elements 12 and 13 rather than in the
// last column.
void Translation(float out[16], float x, float y) {
    Matrix_Identity(out);
    out[12] = x;
    out[13] = y;
}

// T(-ox, -oy) . S(sx, sy) . Rz(angle) . T(x, y), row vectors (Rz as Matrix_BuildRotationZ makes it),
// written out directly.
void BuildPlacement(float out[16], float ox, float oy, float sx, float sy, float angle, float x, float y) {
    // Cosine 1 and sine 0 are used as they are for angle 0, which skips the trigonometry and keeps
    // an unrotated matrix exact.
    float c = 1.0f, s = 0.0f;
    if (angle != 0.0f) {
        const float a = angle * (3.14159265358979f / 180.0f);
        c = std::cos(a);
        s = std::sin(a);
    }
    std::fill(out, out + 16, 0.0f);
    out[0] = sx * c;
    out[1] = -sx * s;
    out[4] = sy * s;
    out[5] = sy * c;
    out[10] = 1.0f;
    // The origin goes through the scale and rotation before it is taken off, so the origin point
    // lands on (x, y). With origin (10, 0), scale 2, angle 90 and position (100, 100), elements 0
    // and 1 are about 0 and -2, so the offset is (100, 120) and the point (10, 0) maps to (100,
    // 100).
    out[12] = -ox * out[0] - oy * out[4] + x;
    out[13] = -ox * out[1] - oy * out[5] + y;
    out[15] = 1.0f;
}

// Gives the current room for a null state or for that room's own layers, and null for the layers
// of another room. Callers then leave the room's list of sequence elements alone.
CRoom* RoomOf(RoomLayerState* state) {
    if (g_CurrentRoom && (!state || &g_CurrentRoom->layers == state)) return g_CurrentRoom;
    return nullptr;
}

// Calls a method value with self and other the instance (its bound self dropped).
void CallMethodOn(CSequenceInstance* instance, RValue* value) {
    if (!value || value->Kind() != KIND_OBJECT || !value->obj || value->obj->objectKind != OBJECT_KIND_METHOD) return;
    auto* ref = static_cast<CScriptRef*>(value->obj);
    // This clears the binding on the method object itself, not on a copy, so it stays cleared
    // after the call and the method runs with the given instance as self.
    ref->boundSelf = RValue();
    RValue result;
    Method_CallIfMethodOnSelf(instance, result, *value, 0, nullptr);
}

}  // namespace

// ---- instance table ------------------------------------------------------------------------------

CSequenceInstance* SequenceInstances_Add() {
    // Hands out the lowest free slot, so an index is used again after its instance is destroyed.
    // An index kept too long can therefore name a different instance.
    SequenceTables& t = g_SequenceTables;
    // The table grows only when full, doubling from 1 to 2 to 4 and so on. The search below needs
    // unused slots to be null, so the added ones are cleared by hand because realloc leaves them
    // unset.
    if (t.instanceCount >= t.instanceCapacity) {
        const int32_t capacity = t.instanceCapacity == 0 ? 1 : t.instanceCapacity * 2;
        auto* grown = static_cast<CSequenceInstance**>(std::realloc(t.instances, sizeof(CSequenceInstance*) * capacity));
        // A failed realloc leaves the old block valid, and nothing in the table has been changed
        // yet, so the caller just gets null.
        if (!grown) return nullptr;
        for (int32_t i = t.instanceCapacity; i < capacity; ++i) grown[i] = nullptr;
        t.instances = grown;
        t.instanceCapacity = capacity;
    }
    for (int32_t i = 0; i < t.instanceCapacity; ++i) {
        if (t.instances[i]) continue;
        auto* instance = new CSequenceInstance();
        t.instances[i] = instance;
        ++t.instanceCount;
        instance->instanceIndex = i;
        // While the collector runs, the root keeps the instance alive although only this plain
        // table refers to it. SequenceInstances_Destroy removes the root again.
        if (GC_IsEnabled()) GCRoots_Add(instance);
        return instance;
    }
    return nullptr;
}

namespace {
// Clears the sequence flags of the game instances the sequence drives; destroys those it made
// when `destroyMade`.
void ReleaseBoundInstances(CSequenceInstance* instance, bool destroyMade) {
    // The bindings themselves stay. After a pause or a finish, the next evaluation finds the same
    // game instances through them and sets the flags again.
    for (auto& [path, binding] : instance->bindings) {
        // A binding holds an id rather than a pointer, because the game may have destroyed the
        // instance in the meantime. Such a binding is skipped.
        CInstance* bound = CInstance_FindById(binding.instanceId);
        if (!bound) continue;
        bound->instanceFlags &= ~(IFLAG_IN_SEQUENCE | IFLAG_DRAWN_BY_SEQUENCE);
        // The back pointer is cleared only if it still names this sequence instance, since another
        // one may have taken the game instance over.
        if (bound->sequenceInstance == instance) bound->sequenceInstance = nullptr;
        if (destroyMade && binding.createdBySequence) Command_InstanceDestroy(bound);
    }
}
}  // namespace

// The game instances made by the sequence go first, because the bindings are the only record of
// them here. Audio and particle systems follow, then the table slot, the root and, without a
// collector, the object itself. Null does nothing.
void SequenceInstances_Destroy(CSequenceInstance* instance) {
    SequenceTables& t = g_SequenceTables;
    if (!instance) return;
    ReleaseBoundInstances(instance, true);
    instance->bindings.clear();
    SequenceInstance_ReleaseAudio(instance);
    instance->particles.ForEach([](int32_t, int32_t& system) { ParticleSystem_Destroy(system); });
    instance->particles.Clear();
    instance->particleAssets.Clear();
    const int32_t id = instance->instanceIndex;
    // The slot is compared with the instance before it is cleared, so a wrong index neither drops
    // another instance nor lowers the count for a slot this one does not hold.
    if (id >= 0 && id < t.instanceCapacity && t.instances[id] == instance) {
        t.instances[id] = nullptr;
        --t.instanceCount;
    }
    GCRoots_Remove(instance);
    // With the collector on, removing the root is enough and the object is left for it to reclaim.
    // With it off, nothing else would free the object.
    if (!GC_IsEnabled()) SequenceObject_Destroy(instance);
}

void SequenceInstances_Clear() {
    SequenceTables& t = g_SequenceTables;
    // Destroying an instance empties its slot but does not move or shrink the table, so walking by
    // index up to the capacity stays valid.
    for (int32_t i = 0; i < t.instanceCapacity; ++i)
        if (t.instances[i]) SequenceInstances_Destroy(t.instances[i]);
    std::free(t.instances);
    t.instances = nullptr;
    t.instanceCapacity = t.instanceCount = 0;
    // Queued entries hold raw instance and keyframe pointers, so they must go along with the
    // instances.
    s_messages.clear();
    s_moments.clear();
    s_spriteEvents.clear();
}

// The head is not touched, so SequenceInstance_Play continues from the same place. An instance
// already paused is left as it is.
void SequenceInstance_Pause(CSequenceInstance* instance) {
    if (!instance || instance->paused) return;
    instance->paused = 1;
    for (auto& [path, entry] : instance->audio)
        if (entry.soundInstance != -1 && !Audio_IsPaused(entry.soundInstance)) Audio_PauseSound(entry.soundInstance);
    // Game instances are let go but not destroyed: while paused, the sequence no longer claims
    // them.
    ReleaseBoundInstances(instance, false);
}

// Only sounds are resumed here. The game instances let go by the pause are claimed again when the
// instance track is next evaluated.
void SequenceInstance_Play(CSequenceInstance* instance) {
    if (!instance || !instance->paused) return;
    instance->paused = 0;
    for (auto& [path, entry] : instance->audio)
        if (entry.soundInstance != -1 && Audio_IsPaused(entry.soundInstance)) Audio_ResumeSound(entry.soundInstance);
}

// ---- head arithmetic -----------------------------------------------------------------------------

float WrapFloat(float a, float b) {
    // A length of zero or less returns the value unchanged, which keeps fmod from dividing by
    // zero. A value already in range is returned exactly.
    if (b <= 0.0f || (a >= 0.0f && a < b)) return a;
    // The first fmod keeps the sign of a, so b is added and the remainder taken again. For a = -3
    // and b = 10 that gives -3, then 7, then 7; a = 10 gives 0, as the upper end is excluded.
    return std::fmod(std::fmod(a, b) + b, b);
}

// Brings a head that has moved back into the range of the sequence. The finished flag is reset
// here but wrapped is only ever set, so a caller must clear wrapped first. A loop mode other than
// 0, 1 or 2 leaves the head and direction alone.
void Sequence_FoldHead(int32_t loopMode, float length, float* head, float* direction, bool* finished, bool* wrapped) {
    *finished = false;
    float h = *head;
    switch (loopMode) {
    case 0:
        // Mode 0 stops at the ends. It finishes only when moving towards the end it stands on: at
        // head 0 with direction 1 nothing is finished, while head 61 of length 60 with direction 1
        // becomes 60 and finishes.
        if (h <= 0.0f) {
            *head = 0.0f;
            if (*direction < 0.0f) *finished = *wrapped = true;
        } else if (h >= length) {
            *head = length;
            if (*direction > 0.0f) *finished = *wrapped = true;
        }
        break;
    case 1:
        // Mode 1 loops, and the length itself counts as outside. With length 60, a head of 62.5
        // becomes 2.5, 60 becomes 0 and -1 becomes 59.
        if (h < 0.0f || h >= length) {
            *wrapped = true;
            *head = WrapFloat(h, length);
        }
        break;
    case 2:
        // Mode 2 runs back and forth, with even passes forward and odd ones backward. With length
        // 60, head 65 is 5 into pass 1, so it becomes 55 with direction -1; head 125 is 5 into
        // pass 2, so it becomes 5 with direction 1. A negative head is mirrored first, so -4
        // becomes 4 going forward.
        if (h < 0.0f || h >= length) {
            if (h < 0.0f) h = -h;
            float folded = WrapFloat(h, length);
            const int64_t n = length > 0.0f ? static_cast<int64_t>(h / length) : 0;
            if (n & 1) {
                // On a backward pass the distance is measured from the far end, so the head turns
                // round there instead of jumping to 0.
                folded = length - folded;
                *direction = -1.0f;
            } else {
                *direction = 1.0f;
            }
            *head = folded;
            *wrapped = true;
        }
        break;
    default: break;
    }
}

void Sequence_ApplyPlaybackMode(const CSequence* sequence, float* head, float* direction, bool* finished,
                                bool* wrapped) {
    Sequence_FoldHead(sequence->loopMode, sequence->length, head, direction, finished, wrapped);
}

// ---- evaluation ----------------------------------------------------------------------------------

namespace {

// The lowest byte goes to element 0 and the top byte to element 3, which EvaluateInstanceTrack
// uses as alpha. The colour 0x80FF0000 gives 0, 0, 1 and about 0.502.
void ApplyColour(float out[4], uint32_t colour) {
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = static_cast<float>((colour >> 24) & 0xFF) / 255.0f;
}

// Evaluates one parameter track t of the track q into v. Linked tracks are followed to the one
// that holds the keys, while parameterId is read from t itself.
void ApplyParameter(CSequenceBaseTrack* q, CSequenceBaseTrack* t, float head, float length, TrackEvalValues& v) {
    float x;
    // When the track has no value at this head, the target keeps what it held before.
    auto real = [&](int32_t c, float* into) {
        if (SequenceTrack_EvaluateReal(SequenceTrack_ResolveLink(t), c, head, length, &x)) *into = x;
    };
    switch (t->parameterId) {
    case 5: real(0, &v.gain); break;
    case 6: real(0, &v.pitch); break;
    case 7: real(0, &v.falloff); break;
    case 8: real(0, &v.rotation); break;
    // Unlike the real parameters, a colour without a value is reset to the one that changes
    // nothing: 0 for the added colour, 1 for the multiplied one.
    case 9:
    case 10: {
        uint32_t colour;
        float* into = t->parameterId == 9 ? v.colorAdd : v.colorMultiply;
        if (SequenceTrack_EvaluateColour(SequenceTrack_ResolveLink(t), head, length, &colour))
            ApplyColour(into, colour);
        else
            for (int i = 0; i < 4; ++i) into[i] = t->parameterId == 9 ? 0.0f : 1.0f;
        break;
    }
    case 14: real(0, &v.posx); real(1, &v.posy); break;
    case 15: real(0, &v.scalex); real(1, &v.scaley); break;
    case 16:
        real(0, &v.xorigin);
        real(1, &v.yorigin);
        break;
    // An image speed also needs the distance played so far, because the speed may vary along the
    // keyframe. The channel is integrated from the start of the owner's current keyframe to the
    // head. A result of -1 means no position is known, and readers test for 0 or more before using
    // it.
    case 17: {
        real(0, &v.imageSpeed);
        v.overrides |= 4;
        v.imagePosition = -1.0f;
        if (q->type == SEQ_TRACK_GRAPHIC || q->type == SEQ_TRACK_INSTANCE) {
            CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(q);
            const int32_t k = KeyStore_FindKeyAt(store, head, length);
            CSequenceBaseTrack* end = SequenceTrack_ResolveLink(t);
            float integral;
            // The type is tested before the cast, as a link may end at another kind of track. The
            // key index is tested before the store is used.
            if (k >= 0 && end->type == SEQ_TRACK_REAL &&
                ParameterTrack_IntegrateChannel(static_cast<CSequenceParameterTrack*>(end), 0,
                                                store->keyframes[k]->position, head, &integral))
                v.imagePosition = integral;
        }
        break;
    }
    case 18:
        // Flag 8 tells EvaluateGraphicTrack that the frame was given outright, so it does not work
        // one out from the sprite's own sequence.
        real(0, &v.imageIndex);
        v.overrides |= 8;
        break;
    case 20: real(0, &v.frameSizeX); real(1, &v.frameSizeY); break;
    case 21: real(0, &v.characterSpacing); break;
    case 22: real(0, &v.lineSpacing); break;
    case 23: real(0, &v.paragraphSpacing); break;
    default: break;
    }
}

// Evaluates the parameter tracks directly below q. A track without the creation flag is evaluated
// on each pass and overrides a flagged one. A flagged track is evaluated once, after which its bit
// in creationMask tells later passes to keep the value already in v, for as long as the caller's
// allowed mask has that bit.
void EvaluateParameters(CSequenceBaseTrack* q, float head, float length, TrackEvalValues& v, uint32_t allowed) {
    // The origin bit is always taken out. The origin is zeroed below on each pass, so a flagged
    // origin track that was skipped as already done would leave it at 0.
    uint32_t e = allowed & v.creationMask & ~kBitOrigin;
    v.creationMask = e;
    v.appliedMask = 0;
    v.overrides = 0;
    v.xorigin = v.yorigin = 0.0f;
    for (CSequenceBaseTrack* t = q->firstChild; t; t = t->next) {
        if (!IsParameterType(t->type) || !SequenceTrack_IsEnabled(t)) continue;
        // The id becomes a shift count, and shifting a 32-bit value by a negative amount or by 32
        // or more is undefined.
        if (t->parameterId < 0 || t->parameterId > 31) continue;
        const uint32_t bit = 1u << t->parameterId;
        // An ordinary track clears the bit, so the value no longer counts as coming from creation.
        // A flagged track is skipped if its bit is set already or if another track gave this
        // parameter earlier in the pass.
        if (!t->creationFlag) {
            e &= ~bit;
        } else {
            if (e & bit) continue;
            if (!(v.appliedMask & bit)) e |= bit;
            if (v.appliedMask & bit) continue;
        }
        ApplyParameter(q, t, head, length, v);
        v.appliedMask |= bit;
    }
    v.creationMask = allowed & e & ~kBitOrigin;
}

// The node's matrix from its values (the evaluation starts it from the identity).
void ComposeTransform(TrackEvalValues& v) {
    BuildPlacement(v.matrix, v.xorigin, v.yorigin, v.scalex, v.scaley, v.rotation, v.posx, v.posy);
}

// Merges the parent's values into this node's own, in place. The parent must have been evaluated
// first, and this must run only after the node's matrix was rebuilt, or the parent's origin would
// be added twice.
void CombineWithParent(TrackEvalValues& v, const TrackEvalValues& p, const CSequenceBaseTrack* parentTrack) {
    // The parent's matrix begins by taking off its origin, so the same origin is added here and
    // cancels out. With a parent origin of (16, 16) and position (100, 50), a child at (0, 0)
    // lands on (100, 50) instead of (84, 34). Bit 1 of the parent track's traits turns this off.
    if (!parentTrack || !(parentTrack->traits & 1)) {
        float t[16], out[16];
        Translation(t, p.xorigin, p.yorigin);
        Matrix_Multiply(out, v.matrix, t);
        std::copy(out, out + 16, v.matrix);
    }
    const uint32_t P = p.appliedMask;
    // These are the parameters the parent applied and this node did not. They are copied rather
    // than combined, because v still holds the last result: with a parent gain of 0.5, multiplying
    // again would give 0.25 on the second pass, while copying stays at 0.5.
    const uint32_t O = P & ~v.appliedMask;
    if (O & kBitColourMultiply)
        std::copy(p.colorMultiply, p.colorMultiply + 4, v.colorMultiply);
    else
        for (int i = 0; i < 4; ++i) v.colorMultiply[i] *= p.colorMultiply[i];
    // Added colour and image index are sums, while the multiplied colour, gain, pitch, falloff and
    // image speed are products.
    if (O & kBitColourAdd)
        std::copy(p.colorAdd, p.colorAdd + 4, v.colorAdd);
    else
        for (int i = 0; i < 4; ++i) v.colorAdd[i] += p.colorAdd[i];
    v.gain = (O & kBitGain) ? p.gain : v.gain * p.gain;
    v.pitch = (O & kBitPitch) ? p.pitch : v.pitch * p.pitch;
    v.falloff = (O & kBitFalloff) ? p.falloff : v.falloff * p.falloff;
    v.imageSpeed = (O & kBitImageSpeed) ? p.imageSpeed : v.imageSpeed * p.imageSpeed;
    v.imageIndex = (O & kBitImageIndex) ? p.imageIndex : v.imageIndex + p.imageIndex;
    // The parent's bits are passed on, so nodes further down inherit too, and a game instance
    // under a moving parent track is repositioned although its own track has no position.
    v.appliedMask |= P;
}

// Folds a position for a nested sequence or a sprite, where finishing does not matter. Mode 0 is a
// plain clamp that leaves the direction alone. The direction may be null and then counts as
// forward.
float FoldBy(const CSequence* s, float position, float* direction) {
    bool finished = false, wrapped = false;
    float dir = direction ? *direction : 1.0f;
    if (s->loopMode == 0) {
        position = std::clamp(position, 0.0f, s->length);
    } else {
        Sequence_FoldHead(s->loopMode, s->length, &position, &dir, &finished, &wrapped);
    }
    if (direction) *direction = dir;
    return position;
}

// The rate at which a sprite's own frame sequence runs while a sequence of the given speed shows it.
float SpriteSequenceRate(const CSequence* own, const CSequence* showing) {
    // Converts a distance on the showing sequence into one on the sprite's own. Speed type 0 is
    // per second: 15 shown at 60 gives 0.25, so 8 frames of the head are 2 of the sprite. Other
    // types are per game step, so the game speed brings them to seconds first. The showing
    // sequence's speed must not be 0; callers test that.
    return own->playbackSpeedType == 0 ? own->playbackSpeed / showing->playbackSpeed
                                       : own->playbackSpeed * Sequence_GameFps() / showing->playbackSpeed;
}

// Picks the sprite under the head, adds its origin to the node's values and queues the sprite's
// own message events. It must run before ComposeTransform, which uses that origin.
void EvaluateGraphicTrack(TrackEvalNode* node, CSequenceInstance* instance, CSequenceBaseTrack* track,
                          CSequence* sequence, float previous, float head, float length, bool reevaluated) {
    TrackEvalValues& v = node->values;
    // Reset first, so that each early return below leaves the node without a sprite.
    v.spriteIndex = -1;
    // (Kept only from one evaluation that walks the sprite's frames to the next.)
    const float heldPosition = node->spriteFramesPosition;
    const int32_t heldSprite = node->spriteFramesSprite;
    node->spriteFramesPosition = -1.0f;
    node->spriteFramesSprite = -1;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, length);
    if (k < 0) return;
    CTrackKeyBase* data = Keyframe_GetFirstChannelData(store->keyframes[k]);
    if (!data || data->keyKind != SEQ_KEY_GRAPHIC) return;
    const int32_t spriteIndex = static_cast<CGraphicTrackKey*>(data)->spriteIndex;
    CSprite* sprite = Sprite_Get(spriteIndex);
    if (!sprite) return;
    v.spriteIndex = spriteIndex;
    // EvaluateParameters has just set the origin to the track's own, so the sprite's offset is
    // added once. Without this test an offset of 16 would become 32 on the next update with an
    // unchanged head. Flags 1 and 2 suppress it per axis.
    if (reevaluated) {
        if (!(v.overrides & 1)) v.xorigin += static_cast<float>(sprite->xoffset);
        if (!(v.overrides & 2)) v.yorigin += static_cast<float>(sprite->yoffset);
    }
    auto* own = static_cast<CSequence*>(sprite->sequence);
    // From here on it is only about sprites with several frames and a sequence of their own. A
    // given image index makes the timeline irrelevant, and a speed of 0 would be divided by in the
    // rate.
    if (!own || sprite->num_subimages < 2 || (v.overrides & 8) || sequence->playbackSpeed == 0.0f) return;
    const float p = store->keyframes[k]->position;
    const float len = KeyStore_GetKeyLength(store, k, length);
    const float fps = Sequence_GameFps();
    const float rate = SpriteSequenceRate(own, sequence);
    auto fold = [&](float h) {
        // The head is held within the keyframe and measured from its start. For a keyframe at 30
        // of length 60, a head of 50 and a rate of 0.25, the result is 20 * 0.25 = 5. A position
        // integrated from an image speed replaces this.
        float g = (std::clamp(h, p, p + len) - p) * rate;
        if ((v.overrides & 4) && v.imagePosition >= 0.0f) g = v.imagePosition * rate;
        return FoldBy(own, g, nullptr);
    };
    const float g = fold(head);
    // Sprite events run from the position the previous head gave on the sprite's own timeline; a
    // position given by an image speed parameter is the same for both heads, so there they run from
    // where the last evaluation left the sprite.
    const bool byImagePosition = (v.overrides & 4) && v.imagePosition >= 0.0f;
    const bool held = byImagePosition && heldSprite == spriteIndex && heldPosition >= 0.0f;
    if (byImagePosition) {
        node->spriteFramesPosition = g;
        node->spriteFramesSprite = spriteIndex;
    }
    // Only an instance whose head has moved passes events, so evaluating the same head again does
    // not queue them twice.
    if (instance && own->firstTrack && own->firstTrack->type == SEQ_TRACK_SPRITE_FRAMES && previous != head) {
        const float g0 = held ? heldPosition : fold(previous);
        if (g0 != g)
            Sequence_QueueMessageEvents(own, instance->instanceIndex, fps, sequence->playbackSpeed,
                                        g >= g0 ? 1.0f : -1.0f, g0, g);
    }
}

// An instance driven at an image speed whose sprite's frames are a sequence shows the frame of the
// keyframe under the image position on that sequence (-1 under none).
void SetDrivenFrame(CInstance* bound, const CSequence* showing, float imagePosition) {
    // Used only when an image speed, but no image index, drives the game instance. The zero-speed
    // test below protects the division in SpriteSequenceRate.
    CSprite* sprite = Sprite_Get(bound->spriteIndex);
    auto* own = sprite ? static_cast<CSequence*>(sprite->sequence) : nullptr;
    if (!own || !own->firstTrack || own->firstTrack->type != SEQ_TRACK_SPRITE_FRAMES || showing->playbackSpeed == 0.0f)
        return;
    const float position = FoldBy(own, imagePosition * SpriteSequenceRate(own, showing), nullptr);
    CKeyFrameStore* frames = SequenceTrack_GetKeyframeStore(own->firstTrack);
    const int32_t k = KeyStore_FindKeyAt(frames, position, own->length);
    CTrackKeyBase* d = k >= 0 ? Keyframe_GetFirstChannelData(frames->keyframes[k]) : nullptr;
    bound->imageIndex = d && d->keyKind == SEQ_KEY_SPRITE_FRAMES
                            ? static_cast<float>(static_cast<CSpriteFramesTrackKey*>(d)->imageIndex)
                            : -1.0f;
}

// Shows the game instance bound to the keyframe under the head, writes the node's placement and
// colour into it, and hides those bound to the other keyframes. It reads the world matrix only
// after Sequence_EvaluateTracks has multiplied it for this track.
void EvaluateInstanceTrack(SequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           TrackEvalNode* node, const float world[16], CSequenceBaseTrack* track, float head,
                           float length) {
    TrackEvalValues& v = node->values;
    v.instanceId = -4;
    const float m00 = world[0], m01 = world[1], m10 = world[4], m11 = world[5];
    // Reads angle and scale back out of the matrix. Element 1 is minus the x scale times the sine,
    // hence the negated angle: scale 2 at 90 degrees gives elements 0 and -2, from which come
    // angle 90 and x scale 2.
    float angle = static_cast<float>(-std::atan2(m01, m00) * 57.295776);
    float sx = std::sqrt(m00 * m00 + m01 * m01), sy = std::sqrt(m10 * m10 + m11 * m11);
    // A negative determinant means one axis is mirrored, but the matrix alone does not say which.
    // If the angle matches the track's own rotation, y is flipped. Otherwise x is: an x scale of
    // -1 at rotation 0 reads as -180, which becomes -360, a full turn, with x scale -1.
    if (m11 * m00 - m10 * m01 < 0.0f) {
        if (std::fabs(angle - v.rotation) > 0.0001f) {
            angle -= 180.0f;
            sx = -sx;
        } else {
            sy = -sy;
        }
    }
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store) return;
    const int32_t active = KeyStore_FindKeyAt(store, head, length);
    const uint32_t changed = element ? element->changed : 0;
    // A layer offset moves the placement without setting a parameter bit, so it has to force the
    // position to be written.
    const bool layerOffset = element && element->layer && (element->layer->x != 0.0f || element->layer->y != 0.0f);
    // The loop visits the keyframes away from the head as well, because their game instances have
    // to be hidden.
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* key = store->keyframes[k];
        if (!key->channels) continue;
        // The keyframe and then its data are pushed in the same order as in WalkChannels. The path
        // would otherwise not match the one under which the binding was stored.
        SequenceTrackStack_Push(key);
        key->channels->ForEach([&](int32_t, CTrackKeyBase* d) {
            if (!d) return;
            SequenceTrackStack_Push(d);
            auto it = instance->bindings.find(TrackPath_FromStack());
            CInstance* bound = it != instance->bindings.end() ? CInstance_FindById(it->second.instanceId) : nullptr;
            if (bound) {
                // Claimed anew on each evaluation, which is what takes a game instance back after
                // a pause or a finish has let it go.
                bound->instanceFlags |= IFLAG_IN_SEQUENCE;
                bound->sequenceInstance = instance;
                GC_WriteBarrier(bound, instance);
                if (k == active) {
                    v.instanceId = bound->id;
                    bound->instanceFlags |= IFLAG_VISIBLE;
                    // Position, angle and scale are written only if a track here or above gives
                    // them or the element's own was changed. Otherwise values set by the game's
                    // own code stay.
                    if ((v.appliedMask | changed) & kBitPosition || layerOffset) bound->SetPosition(world[12], world[13]);
                    if ((v.appliedMask | changed) & kBitRotation) bound->SetImageAngle(angle);
                    if ((v.appliedMask | changed) & kBitScale) {
                        bound->SetImageXScale(sx);
                        bound->SetImageYScale(sy);
                    }
                    const uint32_t ec = element ? element->colour : 0xFFFFFFFFu;
                    const float ea = element ? element->alpha : 1.0f;
                    // The blend and alpha are written only when a track or the element tints, so
                    // an untinted sequence does not overwrite the colour of the game instance.
                    if ((v.appliedMask & kBitColourMultiply) || (ec & 0xFFFFFF) != 0xFFFFFF || ea != 1.0f) {
                        uint32_t blend = 0;
                        for (int c = 0; c < 3; ++c) {
                            const float f = (ec & 0xFFFFFF) == 0xFFFFFF ? 1.0f
                                                                       : static_cast<float>((ec >> (8 * c)) & 0xFF) / 255.0f;
                            // The product is cut down to a whole number, not rounded: a factor of
                            // 0.5 under a white element gives 127.5 and is stored as 127.
                            blend |= (static_cast<uint32_t>(static_cast<int32_t>(v.colorMultiply[c] * f * 255.0f)) & 0xFF)
                                     << (8 * c);
                        }
                        bound->SetImageBlend(blend);
                        bound->SetImageAlpha(ea * v.colorMultiply[3]);
                        bound->UpdateSimpleDrawFlag();
                    }
                    if (v.appliedMask & kBitImageSpeed) {
                        bound->imageSpeed = v.imageSpeed;
                        // An explicit image index wins over the frame worked out from the image
                        // speed.
                        if (!(v.appliedMask & kBitImageIndex) && v.imagePosition >= 0.0f)
                            SetDrivenFrame(bound, sequence, v.imagePosition);
                    }
                    if (v.appliedMask & kBitImageIndex) bound->imageIndex = v.imageIndex;
                } else {
                    bound->instanceFlags &= ~IFLAG_VISIBLE;
                }
            }
            SequenceTrackStack_Pop();
        });
        SequenceTrackStack_Pop();
    }
}

// Creates a game instance of the object for a sequence instance, on the layer (depth 0 without one).
int32_t CreateDriven(CSequenceInstance* instance, int32_t object, int32_t layerId) {
    // Returns the id of the new game instance, or -1 for an unknown object or a failed creation.
    // The caller must store the id in the bindings, as SequenceInstances_Destroy finds what to
    // destroy through them.
    if (!Object_Exists(object)) return -1;
    CInstance* created = layerId >= 0 ? Command_InstanceCreateLayer(object, 0.0f, 0.0f, layerId, instance, nullptr)
                                      : Command_InstanceCreateDepth(object, 0.0f, 0.0f, 0, instance, nullptr);
    if (!created) return -1;
    created->instanceFlags |= IFLAG_MADE_BY_SEQUENCE | IFLAG_IN_SEQUENCE;
    created->sequenceInstance = instance;
    GC_WriteBarrier(created, instance);
    GC_WriteBarrier(instance, created);
    return created->id;
}

// Walks the tracks from `first` (sub-tracks, clip masks and nested sequences included), calling
// visit(track, keyframe data) for every channel of the kind's tracks with the path pushed.
template <typename Visit>
void WalkChannels(CSequenceBaseTrack* first, int32_t trackType, int32_t depth, Visit&& visit) {
    // Ends the walk for a sequence that contains itself. The depth grows with nested sequences and
    // clip mask parts, while plain sub-tracks pass it on unchanged.
    if (depth > MaxNesting()) return;
    for (CSequenceBaseTrack* t = first; t; t = t->next) {
        SequenceTrackStack_Push(t);
        if (t->type == SEQ_TRACK_CLIPMASK) {
            auto* clip = static_cast<CSequenceClipMaskTrack*>(t);
            if (clip->maskTrack) WalkChannels(clip->maskTrack, trackType, depth + 1, visit);
            if (clip->subjectTrack) WalkChannels(clip->subjectTrack, trackType, depth + 1, visit);
        } else if (t->type == trackType || t->type == SEQ_TRACK_SEQUENCE) {
            CKeyFrameStore* store = t->GetKeyframeStore();
            for (int32_t k = 0; store && k < store->count; ++k) {
                Keyframe* key = store->keyframes[k];
                if (!key->channels) continue;
                SequenceTrackStack_Push(key);
                // Pushes and pops must pair up on each way out of this visit. An entry left behind
                // would change the paths of the tracks that follow, and their bindings would no
                // longer be found.
                key->channels->ForEach([&](int32_t, CTrackKeyBase* d) {
                    if (!d) return;
                    SequenceTrackStack_Push(d);
                    if (t->type == SEQ_TRACK_SEQUENCE && d->keyKind == SEQ_KEY_SEQUENCE) {
                        if (CSequence* nested =
                                SequenceTables::GetSequence(static_cast<CSequenceTrackKey*>(d)->sequenceIndex)) {
                            // The nested sequence is itself part of the path.
                            // EvaluateSequenceTrack pushes the same keyframe, data and sequence,
                            // so both sides arrive at equal paths.
                            SequenceTrackStack_Push(nested);
                            WalkChannels(nested->firstTrack, trackType, depth + 1, visit);
                            SequenceTrackStack_Pop();
                        }
                    } else if (t->type == trackType) {
                        visit(d);
                    }
                    SequenceTrackStack_Pop();
                });
                SequenceTrackStack_Pop();
            }
        }
        if (t->firstChild) WalkChannels(t->firstChild, trackType, depth, visit);
        SequenceTrackStack_Pop();
    }
}

// Sequence_EvaluateTracks calls this twice. With evaluate false it only adds the nested sequence's
// origin, which must be known before the node's matrix is composed. With evaluate true the world
// matrix is ready, and the nested tracks are walked beneath it.
void EvaluateSequenceTrack(SequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           TrackEvalNode* node, float world[16], CSequenceBaseTrack* track, float head, float previous,
                           float direction, bool evaluate, bool force, bool reevaluated, int32_t depth) {
    TrackEvalValues& v = node->values;
    if (evaluate) {
        v.sequenceId = -1;
        node->sequence = nullptr;
    }
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store || store->count == 0) return;
    // The keyframe under the head (the one a nested sequence plays from).
    const float flipped = sequence->playbackSpeed < 0.0f ? -direction : direction;
    (void)flipped;
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* key = store->keyframes[k];
        const bool last = k + 1 >= store->count;
        // A stretched keyframe lasts until the next one starts, or until the end of the sequence
        // if it is the last. Other keyframes use their own length.
        const float span = key->stretch ? (last ? sequence->length : store->keyframes[k + 1]->position) - key->position
                                        : key->length;
        const float whole = std::trunc(head);
        // The end is excluded, so a keyframe at 10 with span 5 covers heads from 10 up to just
        // under 15. The whole part of the head is compared, not the fraction.
        if (whole < key->position || whole >= key->position + span) continue;
        CTrackKeyBase* d = Keyframe_GetFirstChannelData(key);
        CSequence* nested = d && d->keyKind == SEQ_KEY_SEQUENCE
                                ? SequenceTables::GetSequence(static_cast<CSequenceTrackKey*>(d)->sequenceIndex)
                                : nullptr;
        if (!nested) continue;
        SequenceTrackStack_Push(key);
        SequenceTrackStack_Push(d);
        SequenceTrackStack_Push(nested);
        if (evaluate) {
            v.sequenceId = nested->index;
            node->sequence = nested;
            GC_WriteBarrier(node, nested);
            // Converts frames of this sequence into frames of the nested one. A speed of 0 keeps
            // the rate at 1, which avoids the division.
            float f = 1.0f;
            if (sequence->playbackSpeed != 0.0f)
                f = sequence->playbackSpeedType == 0 ? nested->playbackSpeed / sequence->playbackSpeed
                                                     : nested->playbackSpeed;
            // With a keyframe at 30, a head of 40, and speeds of 30 nested in 60, the rate is 0.5
            // and the nested head is 5. The clamp keeps a previous head outside the keyframe from
            // giving a position before its start or past its end.
            float n = (std::clamp(head, key->position, key->position + span) - key->position) * f;
            float n0 = (std::clamp(previous, key->position, key->position + span) - key->position) * f;
            // The direction comes from how the head really moved, and folding may turn it round
            // again for a nested sequence that runs back and forth.
            float dir = head < previous ? -1.0f : 1.0f;
            n = FoldBy(nested, n, &dir);
            if (depth + 1 > MaxNesting()) {
                if (!s_nestingReported) {
                    if (g_DebugConsole) g_DebugConsole->Output("Sequence nesting too deep: a sequence track plays its own sequence\n");
                    s_nestingReported = true;
                }
            } else {
                Sequence_EvaluateTracks(element, nested, instance, &node->firstChild, node, world, track,
                                        nested->firstTrack, n, n0, dir, force, depth + 1);
            }
        } else if (reevaluated) {
            // Added only after EvaluateParameters has reset the origin, for the same reason as the
            // sprite offset in EvaluateGraphicTrack.
            if (!(v.overrides & 1)) v.xorigin += nested->xOrigin;
            if (!(v.overrides & 2)) v.yorigin += nested->yOrigin;
        }
        SequenceTrackStack_Pop();
        SequenceTrackStack_Pop();
        SequenceTrackStack_Pop();
        // Only the first matching keyframe with a known sequence is played, even if several
        // overlap.
        break;
    }
}

// Keeps one sound per audio keyframe in step with the head. The entries and their emitters come
// from SequenceInstance_CreateEmitters, and a keyframe without an entry stays silent.
void EvaluateAudioTrack(CSequence* sequence, CSequenceInstance* instance, TrackEvalNode* node, const float world[16],
                        CSequenceBaseTrack* track, float head, float previous, float direction) {
    TrackEvalValues& v = node->values;
    v.emitterIndex = v.soundIndex = -1;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store) return;
    const float gain = instance->volume * v.gain * sequence->volume;
    // With -1 no keyframe counts as active, so the loop below stops the sounds of this track. That
    // happens when the instance is finished or paused or the track is hidden.
    const int32_t active = instance->finished || instance->paused || !SequenceTrack_IsVisible(track)
                               ? -1
                               : KeyStore_FindKeyAt(store, head, sequence->length);
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* key = store->keyframes[k];
        if (!key->channels) continue;
        SequenceTrackStack_Push(key);
        key->channels->ForEach([&](int32_t, CTrackKeyBase* d) {
            if (!d || d->keyKind != SEQ_KEY_AUDIO) return;
            SequenceTrackStack_Push(d);
            auto it = instance->audio.find(TrackPath_FromStack());
            if (it != instance->audio.end()) {
                SequenceAudioEntry& entry = it->second;
                const bool playing = entry.soundInstance != -1 && Audio_IsPlaying(entry.soundInstance);
                if (k != active) {
                    if (playing) Audio_StopSound(entry.soundInstance);
                    entry.soundInstance = -1;
                } else {
                    // A sound can only run on if the head moves the way the sound was started.
                    // After a loop from 58 to 2 the product is -56, so the sound is stopped and
                    // started again below at the new offset. A head that has not moved gives 0 and
                    // also restarts it.
                    if (playing && (static_cast<float>(entry.direction) * direction <= 0.0f ||
                                    (head - previous) * static_cast<float>(entry.direction) <= 0.0f)) {
                        Audio_StopSound(entry.soundInstance);
                        entry.soundInstance = -1;
                    }
                    auto* a = static_cast<CAudioTrackKey*>(d);
                    if (entry.soundInstance == -1 || !Audio_IsPlaying(entry.soundInstance)) {
                        entry.direction = static_cast<int32_t>(direction);
                        entry.soundInstance = -1;
                        // If the sound or the emitter does not exist, the entry stays at -1 and a
                        // start is tried again on the next evaluation.
                        if (Audio_GetSound(a->soundIndex) && Audio_EmitterExists(entry.emitter)) {
                            const int32_t id =
                                Audio_Play(SAudioPlayRequest::OnEmitter(entry.emitter, a->soundIndex, a->playbackMode == 0, 1.0f));
                            entry.soundInstance = id >= 0 ? id : -1;
                        }
                        if (entry.soundInstance != -1) {
                            // Starts in the middle when the head enters the keyframe late.
                            // Forward, the offset counts from the keyframe's start; backward, from
                            // its end. For a keyframe at 30, a head of 90, a speed of 60 and
                            // speedScale 1, it is 60 / 60 = 1. A rate of 0 or less is not divided
                            // by.
                            float offset = entry.direction > 0 ? head - key->position
                                                               : std::max(0.0f, key->position + key->length - 1.0f - head);
                            const float rate = sequence->playbackSpeed * instance->speedScale;
                            if (rate > 0.0f) offset /= rate;
                            Audio_SetTrackPosition(entry.soundInstance, offset);
                        }
                    }
                    // Done on each evaluation and not only at the start, so a running sound
                    // follows changes of gain, pitch and place.
                    if (entry.soundInstance != -1 && Audio_EmitterExists(entry.emitter)) {
                        Audio_EmitterGain(entry.emitter, gain);
                        Audio_EmitterPitch(entry.emitter, v.pitch);
                        Audio_EmitterPosition(entry.emitter, world[12], world[13], 0.0f);
                    }
                    v.emitterIndex = entry.emitter;
                    v.soundIndex = entry.soundInstance;
                }
            }
            SequenceTrackStack_Pop();
        });
        SequenceTrackStack_Pop();
    }
}

// Advances the track's particle system by one update per evaluation while a keyframe is under the
// head. The system is looked up by track id, and one that no longer exists is skipped.
void EvaluateParticleTrack(CSequence* sequence, CSequenceInstance* instance, CSequenceBaseTrack* track, float head) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
    if (k < 0 || !Keyframe_GetFirstChannelData(store->keyframes[k])) return;
    const int32_t* system = instance->particles.Find(track->id);
    if (!system || !ParticleSystem_Exists(*system)) return;
    // When the head has just wrapped, emitters in mode 1 with a nonzero number burst again, so
    // that they fire on each round of a loop. This relies on Sequence_UpdateElement setting the
    // wrapped flag before it evaluates.
    if (instance->wrapped) {
        ParticleSystem* ps = ParticleSystem_Get(*system);
        for (size_t e = 0; ps && e < ps->emitters.size(); ++e) {
            const ParticleEmitter* emitter = ps->emitters[e];
            if (emitter && emitter->inUse && emitter->mode == 1 && emitter->number != 0)
                ParticleEmitter_Burst(*system, static_cast<int32_t>(e), emitter->type, emitter->number);
        }
    }
    ParticleSystem_Update(*system);
}

}  // namespace

// Walks one list of sibling tracks, filling a parallel list of nodes that starts at slot. Nodes
// are created when first needed and reused by position afterwards. The world matrix holds the
// parent's placement on entry and is put back after each track, so siblings do not inherit from
// one another.
void Sequence_EvaluateTracks(SequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                             TrackEvalNode** slot, VXObjectBase* parentObject, float world[16],
                             CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* first, float head, float previous,
                             float direction, bool force, int32_t depth) {
    // At the top level the parent object is the sequence instance rather than a node, so there are
    // no parent values to combine with.
    TrackEvalNode* parentNode = parentObject && parentObject->objectKind == OBJECT_KIND_TRACK_EVAL_NODE
                                    ? static_cast<TrackEvalNode*>(parentObject)
                                    : nullptr;
    const float length = sequence->length;
    for (CSequenceBaseTrack* q = first; q; q = q->next) {
        // Parameter tracks get no node, as EvaluateParameters reads them for their owner. A
        // disabled track gets none either, and its sub-tracks are skipped with it.
        if (IsParameterType(q->type) || !SequenceTrack_IsEnabled(q)) continue;
        SequenceTrackStack_Push(q);
        TrackEvalNode* node = *slot;
        if (!node) {
            node = new TrackEvalNode();
            node->parent = parentNode;
            GC_WriteBarrier(parentObject, node);
            if (parentNode) GC_WriteBarrier(node, parentNode);
            *slot = node;
        }
        node->track = q;
        GC_WriteBarrier(node, q);
        TrackEvalValues& v = node->values;
        // Values are kept while the head stands still. The result is passed down as the force
        // argument, because a child holds values merged from its parent and must be redone
        // whenever the parent is.
        const bool reevaluate = force || v.lastHead != head;
        if (reevaluate) {
            // Below a parent, a creation value may be kept only if the parent did not apply that
            // parameter or took it from creation itself. Otherwise the bit is cleared and the
            // child's track is evaluated again, which gives CombineWithParent a fresh value
            // instead of its last product.
            const uint32_t allowed =
                parentNode ? (~parentNode->values.appliedMask | parentNode->values.creationMask) : 0xFFFFFFFFu;
            EvaluateParameters(q, head, length, v, allowed);
            v.lastHead = head;
        }
        // Graphic and sequence tracks add to the origin here, so this step has to come before the
        // transform is composed.
        if (q->type == SEQ_TRACK_GRAPHIC)
            EvaluateGraphicTrack(node, instance, q, sequence, previous, head, length, reevaluate);
        else if (q->type == SEQ_TRACK_SEQUENCE)
            EvaluateSequenceTrack(element, sequence, instance, node, world, q, head, previous, direction, false, force,
                                  reevaluate, depth);
        if (reevaluate) {
            ComposeTransform(v);
            if (parentNode) CombineWithParent(v, parentNode->values, parentTrack);
        }
        float saved[16];
        std::copy(world, world + 16, saved);
        // The world matrix is rebuilt even when the values were kept, so an element or layer that
        // moved shows up although the head did not.
        Matrix_Multiply(node->worldMatrix, v.matrix, saved);
        std::copy(node->worldMatrix, node->worldMatrix + 16, world);
        if (q->type == SEQ_TRACK_SEQUENCE)
            EvaluateSequenceTrack(element, sequence, instance, node, world, q, head, previous, direction, true,
                                  reevaluate, reevaluate, depth);
        else if (q->type == SEQ_TRACK_INSTANCE)
            EvaluateInstanceTrack(element, sequence, instance, node, world, q, head, length);
        else if (q->type == SEQ_TRACK_AUDIO)
            EvaluateAudioTrack(sequence, instance, node, world, q, head, previous, direction);
        else if (q->type == SEQ_TRACK_PARTICLE)
            EvaluateParticleTrack(sequence, instance, q, head);
        if (q->firstChild)
            Sequence_EvaluateTracks(element, sequence, instance, &node->firstChild, node, world, q, q->firstChild, head,
                                    previous, direction, reevaluate, depth);
        std::copy(saved, saved + 16, world);
        // The next sibling uses the next node in the list, which advances only for tracks that
        // were evaluated.
        slot = &node->next;
        SequenceTrackStack_Pop();
    }
}

// ---- events --------------------------------------------------------------------------------------

namespace {

// Maps an event to the name of the script member that handles it. Null means sequences do not take
// part in that event, and the callers stop there.
const char* EventMemberName(int32_t type, int32_t subtype) {
    switch (type) {
    case EVENT_CREATE: return "event_create";
    case EVENT_DESTROY: return "event_destroy";
    case EVENT_CLEANUP: return "event_clean_up";
    case EVENT_STEP:
        return subtype == 0 ? "event_step" : subtype == 1 ? "event_step_begin" : subtype == 2 ? "event_step_end" : nullptr;
    case EVENT_OTHER:
        return subtype == 75 ? "event_async_system" : subtype == 76 ? "event_broadcast_message" : nullptr;
    default: return nullptr;
    }
}

// Per-step speed of a sequence: frames per step.
float StepSpeed(const CSequence* s, float fps, float factor) {
    // A speed of type 0 is per second, so 30 at a game speed of 60 is 0.5 per step, and a factor
    // of 2 makes it 1. A factor of 0 is not applied, and a game speed of 0 or less gives 0 instead
    // of a division by zero.
    float g = s->playbackSpeed;
    if (s->playbackSpeedType == 0) g = fps > 0.0f ? g / fps : 0.0f;
    if (factor != 0.0f) g *= factor;
    return g;
}

// Appends the keyframes the head passed between two positions, in the order it passed them. The
// list may hold entries of other instances already and is only added to.
void QueuePassed(CKeyFrameStore* store, const CSequence* s, float g, float previous, float current, float direction,
                 bool wrapped, std::vector<PendingPair>& list, int32_t id, CSequenceInstance* instance) {
    if (!store || store->count == 0) return;
    int32_t first[2], last[2];
    const float stepsPerFrame = g != 0.0f ? 1.0f / std::fabs(g) : 0.0f;
    // A negative speed runs the head against its nominal direction, so the search needs the sign
    // turned round.
    const float dir = g < 0.0f ? -direction : direction;
    if (!KeyStore_FindKeysInRange(store, s->loopMode, stepsPerFrame, s->length, previous, current, dir, first, last,
                                  true, wrapped))
        return;
    // The search fills up to two index ranges, with a negative first for an unused one. Both ends
    // are included and a range may run downwards: first 3 and last 1 queue 3, 2 and 1.
    for (int r = 0; r < 2; ++r) {
        if (first[r] < 0) continue;
        const int32_t step = first[r] <= last[r] ? 1 : -1;
        for (int32_t i = first[r];; i += step) {
            list.push_back({store->keyframes[i], id, instance});
            if (i == last[r]) break;
        }
    }
}

// Sends the messages of each queued keyframe, first to the sequences of the current room and then
// to the game instances through an ordinary event pass.
void Broadcast(std::vector<PendingPair>& list, const char* eventType) {
    // Walked by index with the size read anew each time, because a handler may queue more events
    // and make the vector move its storage.
    for (size_t p = 0; p < list.size(); ++p) {
        CTrackKeyBase* data = Keyframe_GetFirstChannelData(list[p].keyframe);
        if (!data || data->keyKind != SEQ_KEY_MESSAGE_EVENT) continue;
        // A copy, since a handler can run script that changes the keyframe's own list during the
        // loop.
        const std::vector<std::string> messages = static_cast<CMessageEventKey*>(data)->events;
        const double id = list[p].id;
        for (const std::string& message : messages) {
            const char* none = nullptr;
            // (key, real, text) triples: a text given makes the value a string.
            g_EventDataMap = DsMap_CreateWithPairs(3, "event_type", 0.0, eventType, "element_id", id, none, "message",
                                                   0.0, message.c_str());
            if (g_CurrentRoom) Sequence_CallEventForRoom(g_CurrentRoom, EVENT_OTHER, 76);
            const int64_t pass = EventPass_Begin();
            PerformEventPass(EVENT_OTHER, 76, pass);
            // The map lives for one message only. The global is set back to -1 so that later
            // events do not read a map that is gone.
            if (g_EventDataMap >= 0) DsMap_Destroy(g_EventDataMap);
            g_EventDataMap = -1;
        }
    }
}

}  // namespace

void Sequence_CallInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype) {
    const char* name = EventMemberName(type, subtype);
    if (!instance || !name) return;
    CSequence* sequence = SequenceTables::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    // The handler is looked up on the sequence, which its instances share, but runs with the
    // instance as self. CallMethodOn ignores a member that is absent or is no method.
    CallMethodOn(instance, sequence->FindMemberByName(name));
}

void Sequence_CallEventForRoom(CRoom* room, int32_t type, int32_t subtype) {
    if (!room || !EventMemberName(type, subtype)) return;
    // The ids are copied because a handler may add or remove sequence elements. Each is then
    // looked up afresh, and one that has gone is skipped.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (int32_t id : ids) {
        auto* e = Layer_FindElementOfKind<SequenceElement>(&room->layers, id, ELEM_SEQUENCE);
        CSequenceInstance* instance = e ? SequenceTables::GetInstance(e->instanceId) : nullptr;
        if (!instance || instance->paused || instance->finished) continue;
        Sequence_CallInstanceEvent(instance, type, subtype);
    }
}

// Entry for sprites that play their own sequence. It passes no wrap and no instance, and it only
// queues: nothing is sent until Sequence_BroadcastSpriteEvents.
void Sequence_QueueMessageEvents(CSequence* sequence, int32_t id, float fps, float factor, float direction,
                                 float previous, float current) {
    if (!sequence) return;
    QueuePassed(sequence->messageEvents, sequence, StepSpeed(sequence, fps, factor), previous, current, direction,
                false, s_spriteEvents, id, nullptr);
}

// The list stays filled after sending. Sequence_ClearSpriteEvents has to follow before the next
// round, or the same events are sent again.
void Sequence_BroadcastSpriteEvents() { Broadcast(s_spriteEvents, "sprite event"); }
void Sequence_ClearSpriteEvents() { s_spriteEvents.clear(); }

// ---- update --------------------------------------------------------------------------------------

float Sequence_GameFps() { return World_GameSpeed(); }

// Runs one step of a sequence element. With forcedOnly it only re-evaluates an element marked as
// changed, without moving the head or queueing events.
void Sequence_UpdateElement(SequenceElement* element, bool forcedOnly) {
    CSequenceInstance* instance = SequenceTables::GetInstance(element->instanceId);
    if (!instance) return;
    // Taken at the start, so an instance that was paused or finished queues no events even if a
    // change makes it evaluate.
    const bool wasPlaying = !instance->paused && !instance->finished;
    // Without a change, a finished instance is left alone, and so is a paused one that has
    // started. A paused one that has not started still goes on, so that its game instances and
    // emitters are made and placed.
    if (element->changed == 0 && (forcedOnly || instance->finished || (instance->paused && instance->started))) return;
    const float fps = Sequence_GameFps();
    instance->wrapped = 0;
    CSequence* sequence = SequenceTables::GetSequence(instance->sequenceIndex);
    if (!instance->started) {
        if (sequence) {
            // The sequence has to be the bottom entry of the path while binding, just as it is
            // during the evaluation below. Emitters and bindings made under another root would not
            // be found.
            SequenceTrackStack_Push(sequence);
            SequenceInstance_BindInstances(instance, sequence->firstTrack, -1, -1,
                                           element->layer ? element->layer->id : -1);
            SequenceInstance_CreateEmitters(instance, sequence->firstTrack);
            SequenceTrackStack_Pop();
        }
        instance->started = 1;
    } else if (sequence) {
        // An override naming an object since the last update: its instances are made now.
        for (const auto& [path, binding] : instance->bindings)
            if (binding.overrideObject != -1 && binding.instanceId < 0) {
                SequenceTrackStack_Push(sequence);
                SequenceInstance_BindInstances(instance, sequence->firstTrack, -1, -1,
                                               element->layer ? element->layer->id : -1);
                SequenceTrackStack_Pop();
                // One call serves all such bindings, and it may insert into the map being walked
                // here, so the loop must not go on.
                break;
            }
    }
    if (!sequence) return;
    SequenceTrackStack_Push(sequence);
    // Stored before the move, so that this update's range is known to the audio code and the event
    // search. When nothing moves, both heads are equal.
    instance->previousHeadPosition = instance->headPosition;
    if (!forcedOnly && !instance->paused && !instance->finished) {
        // A speed of type 0 is per second: 30 at a game speed of 60 moves the head by 0.5 per
        // step, before the speed scale and direction are applied.
        const double step = sequence->playbackSpeedType != 0 ? sequence->playbackSpeed
                                                               : static_cast<double>(sequence->playbackSpeed) / fps;
        instance->headPosition += instance->speedScale * instance->headDirection * static_cast<float>(step);
    }
    // Both start as false because Sequence_FoldHead only ever sets the wrapped flag.
    bool finishedNow = false, wrappedNow = false;
    Sequence_ApplyPlaybackMode(sequence, &instance->headPosition, &instance->headDirection, &finishedNow, &wrappedNow);
    instance->wrapped = wrappedNow;
    float matrix[16];
    const float lx = element->layer ? element->layer->x : 0.0f, ly = element->layer ? element->layer->y : 0.0f;
    // An element at rest at the origin uses the identity. Otherwise the sequence's origin is
    // placed at the element's position plus the layer's offset.
    if (sequence->xOrigin != 0.0f || sequence->yOrigin != 0.0f || element->x != 0.0f || element->y != 0.0f ||
        element->angle != 0.0f || lx != 0.0f || ly != 0.0f || element->xscale != 1.0f || element->yscale != 1.0f)
        BuildPlacement(matrix, sequence->xOrigin, sequence->yOrigin, element->xscale, element->yscale, element->angle,
                       element->x + lx, element->y + ly);
    else
        Matrix_Identity(matrix);
    // Not forced, so nodes whose head is unchanged keep their values. Only their world matrices
    // and the objects they drive are brought up to date.
    Sequence_EvaluateTracks(element, sequence, instance, &instance->firstNode, instance, matrix, nullptr,
                            sequence->firstTrack, instance->headPosition, instance->previousHeadPosition,
                            instance->headDirection, false, 0);
    if (instance->firstNode) GC_WriteBarrier(instance, instance->firstNode);
    // Queued rather than called, so handlers run after the whole room has been updated and do not
    // see some elements a step behind.
    if (!forcedOnly && wasPlaying) {
        const float g = StepSpeed(sequence, fps, instance->speedScale);
        QueuePassed(sequence->messageEvents, sequence, g, instance->previousHeadPosition, instance->headPosition,
                    instance->headDirection, instance->wrapped, s_messages, element->id, instance);
        QueuePassed(sequence->moments, sequence, g, instance->previousHeadPosition, instance->headPosition,
                    instance->headDirection, instance->wrapped, s_moments, element->id, instance);
    }
    // At the end the game instances are let go but not destroyed; that waits for
    // SequenceInstances_Destroy. The sounds stop at once.
    if (finishedNow) {
        ReleaseBoundInstances(instance, false);
        for (auto& [path, entry] : instance->audio) {
            Audio_StopSound(entry.soundInstance);
            entry.soundInstance = -1;
        }
    }
    // Assigned in both directions: if a change moves the head back from the end, the forced update
    // clears the flag and the instance can play again.
    instance->finished = finishedNow;
    element->changed = 0;
    SequenceTrackStack_Pop();
}

// Updates all sequence elements of the room before any queued message or moment is handled.
// Messages go out first, then moments.
void Sequence_UpdateRoom(CRoom* room) {
    s_messages.clear();
    s_moments.clear();
    if (!room) return;
    // A copy, since an update may create game instances and so change the room's lists. An id
    // without an element is passed over.
    const std::vector<int32_t> ids = room->sequenceElementIds;
    for (int32_t id : ids)
        if (auto* e = Layer_FindElementOfKind<SequenceElement>(&room->layers, id, ELEM_SEQUENCE))
            Sequence_UpdateElement(e, false);
    Broadcast(s_messages, "sequence event");
    for (size_t p = 0; p < s_moments.size(); ++p) {
        CSequenceInstance* instance = s_moments[p].instance;
        CTrackKeyBase* data = Keyframe_GetFirstChannelData(s_moments[p].keyframe);
        if (!instance || !data || data->keyKind != SEQ_KEY_MOMENT_EVENT) continue;
        // A moment is a method stored in the keyframe's data. It runs once for the instance that
        // passed it and is not broadcast.
        CallMethodOn(instance, data->FindMemberByName("event"));
    }
}

// ---- room elements -------------------------------------------------------------------------------

bool Sequence_BuildElement(RoomLayerState* state, RoomLayer*, SequenceElement* element) {
    // Creates the running instance for a layer element and ties the two together by index and id.
    // On failure it returns false and leaves the element as it was.
    CSequenceInstance* instance = SequenceInstances_Add();
    if (!instance) {
        if (g_DebugConsole) g_DebugConsole->Output("Couldn't create new sequence instance for layer element\n");
        return false;
    }
    instance->sequenceIndex = element->sequence;
    // Both heads start at the same place, so nothing before the starting position counts as
    // passed.
    instance->headPosition = instance->previousHeadPosition = element->headPosition;
    if (CSequence* sequence = SequenceTables::GetSequence(element->sequence)) {
        GC_WriteBarrier(instance, sequence);
        instance->speedScale = element->speedScale;
    }
    instance->elementId = element->id;
    if (CRoom* room = RoomOf(state)) room->AddSequenceElement(element->id);
    element->instanceId = instance->instanceIndex;
    // Comes last, so the create handler finds the instance with its sequence, element and room
    // entry already set.
    Sequence_CallInstanceEvent(instance, EVENT_CREATE, 0);
    return true;
}

// The element leaves the room's list even if its instance is gone already. The clean-up handler
// runs while the instance is still whole, and only then is it destroyed.
void Sequence_TeardownElement(RoomLayerState* state, SequenceElement* element) {
    if (CRoom* room = RoomOf(state)) room->RemoveSequenceElement(element->id);
    CSequenceInstance* instance = SequenceTables::GetInstance(element->instanceId);
    if (!instance) return;
    Sequence_CallInstanceEvent(instance, EVENT_CLEANUP, 0);
    SequenceInstances_Destroy(instance);
}

// ---- sprites played by sequences ------------------------------------------------------------------

namespace {
// Gives the sequence only if its first track holds sprite frames. Null tells the callers that the
// sprite is not animated this way.
CSequence* FramesSequenceOf(const CInstance* instance) {
    CSprite* sprite = Sprite_Get(instance->spriteIndex);
    auto* sequence = sprite ? static_cast<CSequence*>(sprite->sequence) : nullptr;
    if (!sequence || !sequence->firstTrack || sequence->firstTrack->type != SEQ_TRACK_SPRITE_FRAMES) return nullptr;
    return sequence;
}

// The id of the layer element that holds the instance, -1 when none.
int32_t ElementIdOf(const CInstance* instance) {
    if (!g_CurrentRoom) return -1;
    const InstanceElement* element = Layer_FindInstanceElement(&g_CurrentRoom->layers, instance->id);
    return element ? element->id : -1;
}
}  // namespace

// Moves the sprite's head, shows the frame found there and queues the events passed. With
// fromImageIndex the head only follows an index set elsewhere, and no events are queued for the
// jump.
void Sequence_SetSpriteHead(CInstance* instance, float position, bool fromImageIndex) {
    CSequence* sequence = FramesSequenceOf(instance);
    if (!sequence) return;
    instance->sequencePositionPrevious = instance->sequencePosition;
    float head = position;
    // Only the sign matters for the folding. In mode 0 a sprite with image speed 0 therefore
    // stands at the end without finishing.
    float direction = instance->imageSpeed * instance->sequenceSpeedFactor;
    bool finished = false, wrapped = false;
    Sequence_ApplyPlaybackMode(sequence, &head, &direction, &finished, &wrapped);
    instance->sequencePosition = head;
    const float index = SpriteFramesTrack_GetImageIndexAt(sequence->firstTrack, head);
    // A negative result means no keyframe lies under the head, and the previous frame stays.
    if (index >= 0.0f) instance->imageIndex = index;
    if (!fromImageIndex && sequence->playbackSpeed != 0.0f && sequence->messageEvents &&
        sequence->messageEvents->count > 0)
        Sequence_QueueMessageEvents(sequence, ElementIdOf(instance), Sequence_GameFps(),
                                    instance->imageSpeed * instance->sequenceSpeedFactor, direction >= 0.0f ? 1.0f : -1.0f,
                                    instance->sequencePositionPrevious, head);
    // Runs after the last write to the instance, as the handler may change it. Only loop mode 0
    // sets the flag, so a looping sprite does not get this event here.
    if (finished) PerformInstanceEvent(instance, instance, EVENT_OTHER, 7);
}

// The counterpart of Sequence_AdvanceSpriteAnimation for a sprite placed on a layer, with the head
// and direction stored in the element. False tells the caller that the sprite has no frame
// sequence and nothing was changed.
bool Sequence_AdvanceSpriteElement(SpriteElement* element) {
    CSprite* sprite = element ? Sprite_Get(element->sprite) : nullptr;
    auto* sequence = sprite ? static_cast<CSequence*>(sprite->sequence) : nullptr;
    if (!sequence || !sequence->firstTrack || sequence->firstTrack->type != SEQ_TRACK_SPRITE_FRAMES) return false;
    const float fps = Sequence_GameFps();
    const float step = sequence->playbackSpeedType != 0 ? sequence->playbackSpeed
                                                        : (fps != 0.0f ? sequence->playbackSpeed / fps : 0.0f);
    const float previous = element->frameTrackPosition;
    float head = previous + element->imageSpeed * element->frameTrackDirection * step;
    float direction = element->frameTrackDirection;
    bool finished = false, wrapped = false;
    Sequence_ApplyPlaybackMode(sequence, &head, &direction, &finished, &wrapped);
    element->frameTrackPosition = head;
    // The direction must be stored along with the head, or a sequence that runs back and forth
    // would turn round again on the next step.
    element->frameTrackDirection = direction;
    const float index = SpriteFramesTrack_GetImageIndexAt(sequence->firstTrack, head);
    if (index >= 0.0f) element->imageIndex = index;
    if (sequence->playbackSpeed != 0.0f && sequence->messageEvents && sequence->messageEvents->count > 0)
        Sequence_QueueMessageEvents(sequence, element->id, fps, element->imageSpeed, direction >= 0.0f ? 1.0f : -1.0f,
                                    previous, head);
    return true;
}

// Moves the head to match a frame index and writes the wrapped index back through the pointer. On
// false neither the element nor the index has been changed.
bool Sequence_SetSpriteElementIndex(SpriteElement* element, float* index) {
    CSprite* sprite = element ? Sprite_Get(element->sprite) : nullptr;
    auto* sequence = sprite ? static_cast<CSequence*>(sprite->sequence) : nullptr;
    if (!sequence || !sequence->firstTrack || sequence->firstTrack->type != SEQ_TRACK_SPRITE_FRAMES) return false;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(sequence->firstTrack);
    // An index that is no finite number names no keyframe: it is kept as given.
    if (!store || store->count <= 0 || !std::isfinite(*index)) return false;
    const float n = static_cast<float>(store->count);
    float v = *index;
    // Wraps into the number of keyframes: with 5 of them, 7 becomes 2 and -0.5 becomes 4.5.
    if (!(v >= 0.0f && v < n)) v = std::fmod(std::fmod(v, n) + n, n);
    const int32_t k = std::clamp(static_cast<int32_t>(v), 0, store->count - 1);
    // The fraction of the index is the share of the keyframe already played. For index 2.5, with
    // keyframe 2 at position 8 and length 4, the head becomes 0.5 * 4 + 8 = 10.
    element->frameTrackPosition =
        (v - static_cast<float>(k)) * store->keyframes[k]->length + store->keyframes[k]->position;
    *index = v;
    return true;
}

// Runs in two stages: first the head is brought in line with an image index that was changed from
// outside, then it is advanced by one step with events.
bool Sequence_AdvanceSpriteAnimation(CInstance* instance) {
    CSequence* sequence = FramesSequenceOf(instance);
    if (!sequence) return false;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(sequence->firstTrack);
    const float atHead = SpriteFramesTrack_GetImageIndexAt(sequence->firstTrack, instance->sequencePosition);
    // The frame under the head normally equals the image index, as Sequence_SetSpriteHead wrote
    // it. A difference means something else set it, and the tolerance keeps rounding from counting
    // as one.
    if (std::fabs(instance->imageIndex - atHead) > 0.00001f && store && store->count > 0) {
        const int32_t frames = std::max(instance->GetImageNumber(), 1);
        // Turns the index into a share of the whole cycle and then into keyframes. With 4 frames
        // and 4 keyframes, 2.5 gives 0.625 and then 2.5: keyframe 2, half played. An index of -1
        // gives -0.25, then 0.75, and so keyframe 3.
        float f = instance->imageIndex / static_cast<float>(frames);
        f -= std::trunc(f);
        if (f < 0.0f) f += 1.0f;
        const float h = static_cast<float>(store->count) * f;
        int32_t k = static_cast<int32_t>(h);
        float remainder = h - static_cast<float>(k);
        // Rounding can leave a value just short of a whole number. 2.999995 then counts as the
        // start of keyframe 3, not the end of keyframe 2.
        if (remainder + 0.00001f >= 1.0f) {
            ++k;
            remainder = 0.0f;
        }
        // The step up above can pass the last keyframe, so the index is limited before it is used.
        k = std::clamp(k, 0, store->count - 1);
        Sequence_SetSpriteHead(instance, remainder * store->keyframes[k]->length + store->keyframes[k]->position, true);
    }
    const float fps = Sequence_GameFps();
    const float step = sequence->playbackSpeedType != 0 ? sequence->playbackSpeed
                                                        : (fps != 0.0f ? sequence->playbackSpeed / fps : 0.0f);
    Sequence_SetSpriteHead(instance,
                           instance->sequencePosition + instance->imageSpeed * instance->sequenceSpeedFactor * step,
                           false);
    return true;
}

// ---- bindings ------------------------------------------------------------------------------------

void SequenceInstance_BindInstances(CSequenceInstance* instance, CSequenceBaseTrack* first, int32_t replaceObject,
                                    int32_t replacement, int32_t layerId) {
    // Gives each instance keyframe a game instance. With replaceObject -1 it fills in what is
    // missing; with -3 it replaces the binding of every object; otherwise it replaces those of
    // that one object. Bindings that already have an instance are kept, so repeated calls are
    // harmless to them.
    if (!instance) return;
    WalkChannels(first, SEQ_TRACK_INSTANCE, 0, [&](CTrackKeyBase* d) {
        if (d->keyKind != SEQ_KEY_INSTANCE) return;
        const int32_t object = static_cast<CInstanceTrackKey*>(d)->objectIndex;
        if (object == -1) return;
        TrackPath path = TrackPath_FromStack();
        auto it = instance->bindings.find(path);
        if (replaceObject == -3 || (replaceObject != -1 && replaceObject == object)) {
            if (it != instance->bindings.end()) {
                // Only a game instance the sequence made itself is destroyed. One that was handed
                // in belongs to the game and is merely unbound.
                if (it->second.createdBySequence && it->second.instanceId >= 0)
                    if (CInstance* made = CInstance_FindById(it->second.instanceId)) Command_InstanceDestroy(made);
                instance->bindings.erase(it);
            }
            SequenceInstanceBinding binding;
            // A replacement above 9999 is taken as the id of an existing game instance. A smaller
            // one is an object index: it is only noted here, and a later call, made from
            // Sequence_UpdateElement, creates the instance.
            if (replacement > 9999) {
                binding.instanceId = replacement;
            } else {
                binding.overrideObject = replacement;
                binding.createdBySequence = true;
            }
            instance->bindings[path] = binding;
        } else if (it != instance->bindings.end()) {
            if (it->second.overrideObject != -1 && it->second.instanceId < 0)
                it->second.instanceId = CreateDriven(instance, it->second.overrideObject, layerId);
        } else {
            const int32_t id = CreateDriven(instance, object, layerId);
            // Stored only on success. A failed creation leaves no binding, so a later call tries
            // again.
            if (id >= 0) instance->bindings[path] = {id, true, -1};
        }
    });
}

// Makes one emitter for each audio keyframe that names a sound. Nothing is played yet;
// EvaluateAudioTrack starts the sound when the head arrives.
void SequenceInstance_CreateEmitters(CSequenceInstance* instance, CSequenceBaseTrack* first) {
    if (!instance) return;
    WalkChannels(first, SEQ_TRACK_AUDIO, 0, [&](CTrackKeyBase* d) {
        if (d->keyKind != SEQ_KEY_AUDIO || static_cast<CAudioTrackKey*>(d)->soundIndex == -1) return;
        TrackPath path = TrackPath_FromStack();
        // A path that has an entry keeps its emitter, so calling this again does not create a
        // second one.
        if (instance->audio.count(path)) return;
        const int32_t emitter = Audio_CreateEmitter();
        if (emitter >= 0 && Audio_EmitterExists(emitter)) instance->audio[path] = {-1, 1, emitter};
    });
}

void SequenceInstance_ReleaseAudio(CSequenceInstance* instance) {
    if (!instance) return;
    for (auto& [path, entry] : instance->audio) {
        // The sound is stopped before its emitter is freed, so it does not play on through an
        // emitter that is gone.
        Audio_StopSound(entry.soundInstance);
        if (Audio_EmitterExists(entry.emitter)) Audio_FreeEmitter(entry.emitter);
    }
    instance->audio.clear();
}
