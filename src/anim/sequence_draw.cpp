/*
 * Draws a sequence element: brings its evaluation up to date, then walks the sequence's tracks and
 * their evaluated nodes side by side and hands each visible track to the drawer for its type.
 * Graphic, particle and text tracks look up the keyframe under the head and combine the node's
 * matrix and colours with the element's colour and alpha. Clip masks and nested sequences lead
 * back into the same walk. The track stack must mirror the walk exactly, because instance bindings
 * are looked up by the path it spells. Two level counters track stencil use, and drawers that
 * change the world matrix put it back.
 */
#include "anim/sequence_draw.h"

#include <algorithm>
#include <cmath>

#include "anim/sequence_model.h"
#include "anim/keyframe_search.h"
#include "anim/sequence_playback.h"
#include "anim/track_sampling.h"
#include "world/room_layers.h"
#include "assets/sprite.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "render/batcher.h"
#include "render/draw_state.h"
#include "render/primitives.h"
#include "render/text.h"
#include "world/instance.h"
#include "world/instance_draw.h"
#include "render/matrix.h"
#include "render/render_state.h"

namespace {

// Position, scale and angle of a 2D world matrix (row vectors), as a sprite draw takes them.
void Decompose(const float m[16], float* sx, float* sy, float* angle) {
    *angle = static_cast<float>(-std::atan2(m[1], m[0]) * 57.295776);
    *sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    *sy = std::sqrt(m[4] * m[4] + m[5] * m[5]);
    // The square roots lose the sign, so a mirrored matrix, which has a negative determinant, gets
    // a negative y scale. A flip in x comes out as an angle of -180 with sy negative, which is the
    // same picture.
    if (m[5] * m[0] - m[4] * m[1] < 0.0f) *sy = -*sy;
}

// Clamps before scaling, so sums above 1 saturate, and adds a half to round: 0.5 becomes 128.
uint32_t Channel(float v) {
    const float c = std::clamp(v, 0.0f, 1.0f) * 255.0f;
    return static_cast<uint32_t>(c + 0.5f) & 0xFF;
}

// The image of a graphic track's sprite at the head.
double ImageOf(CSprite* sprite, const TrackEvalValues& v, const CKeyFrameStore* store, int32_t k, float head,
               float length, const CSequence* sequence) {
    const int32_t frames = sprite->num_subimages;
    if (frames < 2) return 0.0;
    // An image index set by override wins over all timing and is held within the sprite's frames.
    if (v.overrides & 8) return std::clamp(v.imageIndex, 0.0f, static_cast<float>(frames - 1));
    const Keyframe* key = store->keyframes[k];
    const float span = KeyStore_GetKeyLength(store, k, length);
    // Time spent in the keyframe, held within its length. The max keeps the clamp's upper bound
    // from falling below its lower one, which std::clamp does not allow: a stretched keyframe at
    // 10 with the next at 10.5 has a span of -0.5.
    const float t = std::clamp(head, key->position, key->position + std::max(span, 0.0f)) - key->position;
    // Used as a divisor below, so a speed of 0 counts as 1.
    const float parent = sequence->playbackSpeed != 0.0f ? sequence->playbackSpeed : 1.0f;
    auto* own = static_cast<CSequence*>(sprite->sequence);
    float factor;
    if (own) {
        // Converts frames of the outer sequence into frames of the sprite's own: speeds of 15 and
        // 30 give 0.5, so 20 frames into the keyframe the sprite stands at 10. With the other
        // speed type the game's rate multiplies in: 1 at 60 fps over 30 gives 2.
        factor = own->playbackSpeed / parent;
        if (own->playbackSpeedType != 0) factor *= Sequence_GameFps();
    } else {
        factor = sprite->playbackSpeed != 0.0f ? sprite->playbackSpeed : 1.0f;
        if (sprite->speedType == 0) factor /= parent;
    }
    float position = t * factor;
    // An overridden position replaces the elapsed time but is still scaled by the factor. A
    // negative one is ignored.
    if ((v.overrides & 4) && v.imagePosition >= 0.0f) position = v.imagePosition * factor;
    // Without a sequence of its own the sprite's position is returned as it is, neither wrapped
    // nor limited to the frame count.
    if (!own) return position;
    float direction = 1.0f;
    bool finished = false, wrapped = false;
    // Loop mode 0 holds at the ends of the sprite's sequence; the other modes fold the position
    // back inside before the image is looked up.
    if (own->loopMode == 0)
        position = std::clamp(position, 0.0f, own->length);
    else
        Sequence_FoldHead(own->loopMode, own->length, &position, &direction, &finished, &wrapped);
    const float index = own->firstTrack ? SpriteFramesTrack_GetImageIndexAt(own->firstTrack, position) : -1.0f;
    return index;
}

void DrawGraphic(const TrackEvalNode* node, CSequenceBaseTrack* track, const SequenceElement* element, float head,
                 const CSequence* sequence) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
    if (k < 0) return;
    CTrackKeyBase* data = Keyframe_GetFirstChannelData(store->keyframes[k]);
    // The cast below relies on this test, since the store may hold a key of another kind or an
    // empty keyframe.
    if (!data || data->keyKind != SEQ_KEY_GRAPHIC) return;
    CSprite* sprite = Sprite_Get(static_cast<CGraphicTrackKey*>(data)->spriteIndex);
    if (!sprite) return;
    const TrackEvalValues& v = node->values;
    const double image = ImageOf(sprite, v, store, k, head, sequence->length, sequence);
    const float* m = node->worldMatrix;
    const float ox = static_cast<float>(sprite->xoffset), oy = static_cast<float>(sprite->yoffset);
    // The sprite is drawn by its origin, so the origin's offset is carried through the matrix:
    // offset 16, 16 at scale 2 with translation 100, 50 gives 132, 82.
    const float x = ox * m[0] + oy * m[4] + m[12];
    const float y = ox * m[1] + oy * m[5] + m[13];
    float sx, sy, angle;
    Decompose(m, &sx, &sy, &angle);
    const uint32_t ec = element->colour;
    const float er = static_cast<float>(ec & 0xFF) / 255.0f, eg = static_cast<float>((ec >> 8) & 0xFF) / 255.0f,
                eb = static_cast<float>((ec >> 16) & 0xFF) / 255.0f;
    // The element's colour is multiplied in before the track's addition, and the sum is clamped
    // last. The bytes are packed with red lowest.
    const uint32_t colour = Channel(v.colorMultiply[0] * er + v.colorAdd[0]) |
                            (Channel(v.colorMultiply[1] * eg + v.colorAdd[1]) << 8) |
                            (Channel(v.colorMultiply[2] * eb + v.colorAdd[2]) << 16);
    const float alpha = std::clamp(v.colorMultiply[3] * element->alpha + v.colorAdd[3], 0.0f, 1.0f);
    sprite->Draw(image, x, y, sx, sy, angle, colour, alpha);
}

// A particle track's system: made from the active key's asset (a changed asset replaces it),
// stepped by the evaluation and drawn here under the node's world matrix.
void DrawParticles(const TrackEvalNode* node, CSequenceBaseTrack* track, const SequenceElement* element,
                   CSequenceInstance* instance, float head, const CSequence* sequence) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
    int32_t asset = -1;
    if (k >= 0)
        if (CTrackKeyBase* d = Keyframe_GetFirstChannelData(store->keyframes[k]); d && d->keyKind == SEQ_KEY_PARTICLE)
            asset = static_cast<CParticleTrackKey*>(d)->particleSystemIndex;
    int32_t* system = instance->particles.Find(track->id);
    const int32_t* madeFrom = instance->particleAssets.Find(track->id);
    // With no particle key under the head the asset is -1, which also differs from the recorded
    // one, so the system is destroyed when the head leaves the keyframe and made afresh when it
    // returns.
    if (system && (!madeFrom || *madeFrom != asset)) {
        ParticleSystem_Destroy(*system);
        instance->particles.Remove(track->id);
        // Both maps are changed together; a system without its recorded asset would be taken for
        // outdated and rebuilt.
        instance->particleAssets.Remove(track->id);
        system = nullptr;
    }
    if (!system) {
        if (asset < 0 || !ParticleSystemAsset_Exists(asset)) return;
        const int32_t made = ParticleSystem_CreateFromAsset(asset, -1, false, nullptr);
        // A failed creation is not recorded, so it is tried again at the next draw.
        if (made < 0 || !ParticleSystem_Exists(made)) return;
        // Turned off because the sequence does both jobs; otherwise the system would also be
        // stepped and drawn on its own.
        ParticleSystem_SetAutoUpdate(made, false);
        ParticleSystem_SetAutoDraw(made, false);
        instance->particles.Insert(track->id, made);
        instance->particleAssets.Insert(track->id, asset);
        system = instance->particles.Find(track->id);
    }
    const TrackEvalValues& v = node->values;
    const uint32_t ec = element->colour;
    const uint32_t colour = Channel(v.colorMultiply[0] * static_cast<float>(ec & 0xFF) / 255.0f + v.colorAdd[0]) |
                            (Channel(v.colorMultiply[1] * static_cast<float>((ec >> 8) & 0xFF) / 255.0f + v.colorAdd[1]) << 8) |
                            (Channel(v.colorMultiply[2] * static_cast<float>((ec >> 16) & 0xFF) / 255.0f + v.colorAdd[2]) << 16);
    const float alpha = std::clamp(v.colorMultiply[3] * element->alpha + v.colorAdd[3], 0.0f, 1.0f);
    float saved[16];
    Graphics::GetMatrix(MATRIX_WORLD, saved);
    float world[16];
    // The node's matrix is applied first and the surrounding world matrix after it, which keeps
    // any outer transform in effect. The saved matrix goes back once the system is drawn.
    Matrix_Multiply(world, node->worldMatrix, saved);
    Graphics::SetMatrix(MATRIX_WORLD, world);
    ParticleSystem_Draw(*system, colour, alpha);
    Graphics::SetMatrix(MATRIX_WORLD, saved);
}

void DrawTracks(const SequenceElement* element, CSequenceInstance* instance, const TrackEvalNode* node,
                CSequenceBaseTrack* first, float head, const CSequence* sequence, int32_t depth);

// The instances of an instance track's key under the head that scripts gave to the sequence to
// draw (drawn_by_sequence): each draws as its layer would, with the world matrix reset.
void DrawInstances(CSequenceBaseTrack* track, CSequenceInstance* instance, float head, const CSequence* sequence) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
    if (k < 0 || !store->keyframes[k]->channels) return;
    Keyframe* key = store->keyframes[k];
    // The keyframe and each key go on the stack so that TrackPath_FromStack yields the path under
    // which the binding was stored. Each push needs its pop, or later lookups would miss.
    SequenceTrackStack_Push(key);
    key->channels->ForEach([&](int32_t, CTrackKeyBase* d) {
        if (!d) return;
        SequenceTrackStack_Push(d);
        auto it = instance->bindings.find(TrackPath_FromStack());
        // The binding holds an id and not a pointer, so an instance that can no longer be found is
        // simply passed over.
        CInstance* bound = it != instance->bindings.end() ? CInstance_FindById(it->second.instanceId) : nullptr;
        if (bound && (bound->instanceFlags & IFLAG_DRAWN_BY_SEQUENCE)) {
            float saved[16], identity[16];
            Graphics::GetMatrix(MATRIX_WORLD, saved);
            Matrix_Identity(identity);
            Graphics::SetMatrix(MATRIX_WORLD, identity);
            Layer_DrawInstance(bound);
            Graphics::SetMatrix(MATRIX_WORLD, saved);
        }
        SequenceTrackStack_Pop();
    });
    SequenceTrackStack_Pop();
}

// How many clip masks enclose what is being drawn; the stencil value of a pixel counts the masks
// covering it while they are drawn.
int32_t s_clipLevel = 0;

void SetStates(std::initializer_list<std::pair<int32_t, uint32_t>> states) {
    // Drawing already batched belongs to the old states, so it has to go out before they change.
    Graphics::FlushBatch();
    for (const auto& [id, value] : states) g_RenderStateManager.SetRenderState(id, value);
}

// A clip mask: its subject shows only where its mask (and every enclosing mask) has opaque
// pixels. The mask raises the stencil by one where it covers, the subject draws where the stencil
// equals the nesting depth, and the mask drawn again lowers it back.
void DrawClipMask(const SequenceElement* element, CSequenceInstance* instance, const TrackEvalNode* node,
                  CSequenceBaseTrack* track, float head, const CSequence* sequence, int32_t depth) {
    const TrackEvalNode* maskNode = nullptr;
    const TrackEvalNode* subjectNode = nullptr;
    CSequenceBaseTrack* mask = nullptr;
    CSequenceBaseTrack* subject = nullptr;
    const TrackEvalNode* n = node->firstChild;
    for (CSequenceBaseTrack* t = track->firstChild; t && n; t = t->next) {
        // Value tracks and disabled ones have no evaluated node, so they are skipped without
        // advancing n. Advancing it here would pair every later track with the wrong node. The
        // first mask and the first subject are used.
        if ((t->type >= SEQ_TRACK_REAL && t->type <= SEQ_TRACK_STRING) || !SequenceTrack_IsEnabled(t)) continue;
        if (t->type == SEQ_TRACK_CLIPMASK_MASK && !mask) mask = t, maskNode = n;
        if (t->type == SEQ_TRACK_CLIPMASK_SUBJECT && !subject) subject = t, subjectNode = n;
        n = n->next;
    }
    // With either part absent nothing is drawn, the subject included.
    if (!mask || !subject) return;
    RenderStateManager& rs = g_RenderStateManager;
    Graphics::FlushBatch();
    // The states are pushed once, at the outermost mask. Nested masks then still read the states
    // around the whole group through PeekPrevState.
    if (s_clipLevel == 0) rs.PushState();
    const auto drawMask = [&] {
        SetStates({{RS_ALPHATESTENABLE, 1}, {RS_ALPHAREF, 0}, {RS_ALPHAFUNC, 5}, {RS_COLORWRITEENABLE, 0},
                   {RS_ZWRITEENABLE, 0}});
        // Raised while the mask draws, so that a clip mask among the mask's own tracks sees a
        // level above 0 and leaves the state stack alone.
        ++s_clipLevel;
        SequenceTrackStack_Push(mask);
        DrawTracks(element, instance, maskNode->firstChild, mask->firstChild, head, sequence, depth);
        SequenceTrackStack_Pop();
        Graphics::FlushBatch();
        --s_clipLevel;
    };
    // The reference is the current level, so the mask counts just where all enclosing masks
    // already cover. The outermost mask takes pixels from 0 to 1 and its subject draws at 1; a
    // mask nested in that subject takes them from 1 to 2.
    SetStates({{RS_STENCILENABLE, 1}, {RS_STENCILFUNC, 3}, {RS_STENCILREF, static_cast<uint32_t>(s_clipLevel)},
               {RS_STENCILPASS, 7}});
    drawMask();
    // The subject draws with the writes and alpha test of the drawing around the masks.
    SetStates({{RS_COLORWRITEENABLE, rs.PeekPrevState(RS_COLORWRITEENABLE)},
               {RS_ZWRITEENABLE, rs.PeekPrevState(RS_ZWRITEENABLE)},
               {RS_ALPHATESTENABLE, rs.PeekPrevState(RS_ALPHATESTENABLE)},
               {RS_ALPHAREF, rs.PeekPrevState(RS_ALPHAREF)},
               {RS_ALPHAFUNC, rs.PeekPrevState(RS_ALPHAFUNC)},
               {RS_STENCILFUNC, 3},
               {RS_STENCILREF, static_cast<uint32_t>(s_clipLevel + 1)},
               {RS_STENCILPASS, 1}});
    ++s_clipLevel;  // masks inside the subject count from here
    SequenceTrackStack_Push(subject);
    // The depth is passed on unchanged, as the subject still belongs to the same sequence.
    DrawTracks(element, instance, subjectNode->firstChild, subject->firstChild, head, sequence, depth);
    SequenceTrackStack_Pop();
    Graphics::FlushBatch();
    --s_clipLevel;
    // The mask again, taking its count back off.
    SetStates({{RS_STENCILFUNC, 3}, {RS_STENCILREF, static_cast<uint32_t>(s_clipLevel + 1)}, {RS_STENCILPASS, 8}});
    // This pass must cover the same pixels as the first, or counts would be left in the stencil
    // for later masks. Both use the same nodes and head.
    drawMask();
    if (s_clipLevel == 0) {
        rs.PopState(false);
    } else {
        // Back to the enclosing mask's subject pass.
        SetStates({{RS_COLORWRITEENABLE, rs.PeekPrevState(RS_COLORWRITEENABLE)},
                   {RS_ZWRITEENABLE, rs.PeekPrevState(RS_ZWRITEENABLE)},
                   {RS_ALPHATESTENABLE, rs.PeekPrevState(RS_ALPHATESTENABLE)},
                   {RS_ALPHAREF, rs.PeekPrevState(RS_ALPHAREF)},
                   {RS_ALPHAFUNC, rs.PeekPrevState(RS_ALPHAFUNC)},
                   {RS_STENCILFUNC, 3},
                   {RS_STENCILREF, static_cast<uint32_t>(s_clipLevel)},
                   {RS_STENCILPASS, 1}});
    }
}

// Text clipping levels: texts wrapped into boxes they overflow are clipped to the box through
// the stencil, nested texts counting up from 1.
int32_t s_textLevel = 0;
// s_textSaved runs parallel to this list and is read by position below: 4 and 5 are the colour and
// depth writes, 6 to 8 the alpha test with its reference and function. Reordering one means
// changing those indices too.
constexpr int32_t kTextStates[9] = {RS_STENCILREF,       RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS,
                                    RS_COLORWRITEENABLE, RS_ZWRITEENABLE,  RS_ALPHATESTENABLE, RS_ALPHAREF,
                                    RS_ALPHAFUNC};
uint32_t s_textSaved[9] = {};

void DrawText(const TrackEvalNode* node, CSequenceBaseTrack* track, const SequenceElement* element, float head,
              const CSequence* sequence) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
    if (k < 0) return;
    CTrackKeyBase* d = Keyframe_GetFirstChannelData(store->keyframes[k]);
    if (!d || d->keyKind != SEQ_KEY_TEXT) return;
    auto* key = static_cast<CTextTrackKey*>(d);
    const TrackEvalValues& v = node->values;
    // The box and the three spacings count only when their bit in appliedMask is set. Otherwise -1
    // is passed for the box sizes and 0 for the spacings.
    const bool boxed = (v.appliedMask & (1u << 20)) != 0;
    const float bw = boxed ? v.frameSizeX : -1.0f, bh = boxed ? v.frameSizeY : -1.0f;
    const float cs = (v.appliedMask & (1u << 21)) ? v.characterSpacing : 0.0f;
    const float ls = (v.appliedMask & (1u << 22)) ? v.lineSpacing : 0.0f;
    const float ps = (v.appliedMask & (1u << 23)) ? v.paragraphSpacing : 0.0f;
    // Font, colour and alpha are global drawing settings, so they are saved here and restored at
    // the end. The returns above come before any of them is changed.
    const int32_t savedFont = GR_Text_GetFont();
    const uint32_t savedColour = GR_Draw_GetColour();
    const float savedAlpha = GR_Draw_GetAlpha();
    GR_Text_SetFont(key->fontIndex);
    const uint32_t ec = element->colour;
    GR_Draw_SetColour(static_cast<int32_t>(
        Channel(v.colorMultiply[0] * static_cast<float>(ec & 0xFF) / 255.0f + v.colorAdd[0]) |
        (Channel(v.colorMultiply[1] * static_cast<float>((ec >> 8) & 0xFF) / 255.0f + v.colorAdd[1]) << 8) |
        (Channel(v.colorMultiply[2] * static_cast<float>((ec >> 16) & 0xFF) / 255.0f + v.colorAdd[2]) << 16)));
    GR_Draw_SetAlpha(std::clamp(v.colorMultiply[3] * element->alpha + v.colorAdd[3], 0.0f, 1.0f));
    TextLineList lines;
    float widest = 0.0f, total = 0.0f;
    GR_Text_LayoutParagraphs(key->text.OrEmpty(), lines, bw, bh, key->alignment, key->wrap != 0, cs, ls, ps, &widest,
                             &total);
    float saved[16], world[16];
    Graphics::GetMatrix(MATRIX_WORLD, saved);
    Matrix_Multiply(world, node->worldMatrix, saved);
    Graphics::SetMatrix(MATRIX_WORLD, world);
    // Clipping costs several state changes, so it is kept for wrapped text that overflows its box
    // by more than 2 units: in a box 100 wide a line of 101.5 is drawn plainly and one of 103 is
    // clipped.
    const bool clip = key->wrap != 0 && boxed && (widest > bw + 2.0f || total > bh + 2.0f);
    if (!clip) {
        GR_Text_DrawLaidOut(0.0f, 0.0f, lines, cs);
    } else {
        RenderStateManager& rs = g_RenderStateManager;
        Graphics::FlushBatch();
        if (s_textLevel == 0) {
            // Saved at the outermost level, before the first change, so that these are the states
            // of the surrounding drawing.
            for (int i = 0; i < 9; ++i) s_textSaved[i] = rs.GetRenderState(kTextStates[i]);
            rs.SetRenderState(RS_STENCILENABLE, 1);
        }
        ++s_textLevel;
        const bool alphaTestWasOff = s_textSaved[6] == 0;
        // The box into the stencil.
        SetStates({{RS_STENCILREF, static_cast<uint32_t>(s_textLevel)}, {RS_STENCILFUNC, 5}, {RS_STENCILPASS, 3},
                   {RS_COLORWRITEENABLE, 0}, {RS_ZWRITEENABLE, 0}});
        // The alpha test is turned on for the box passes if it was off, and put back for the text
        // between them. If it was already on, its settings are left as they are.
        if (alphaTestWasOff) SetStates({{RS_ALPHATESTENABLE, 1}, {RS_ALPHAREF, 0}, {RS_ALPHAFUNC, 5}});
        GR_Draw_Rectangle(0.0f, 0.0f, bw, bh, false);
        // The text where the box is.
        SetStates({{RS_STENCILPASS, 7},
                   {RS_STENCILFUNC, s_textLevel == 1 ? 4u : 3u},
                   {RS_COLORWRITEENABLE, s_textLevel == 1 ? s_textSaved[4] : 0u},
                   {RS_ZWRITEENABLE, s_textLevel == 1 ? s_textSaved[5] : 0u}});
        if (alphaTestWasOff)
            SetStates({{RS_ALPHATESTENABLE, 0}, {RS_ALPHAREF, s_textSaved[7]}, {RS_ALPHAFUNC, s_textSaved[8]}});
        GR_Text_DrawLaidOut(0.0f, 0.0f, lines, cs);
        // The box out of the stencil again.
        if (alphaTestWasOff) SetStates({{RS_ALPHATESTENABLE, 1}, {RS_ALPHAREF, 0}, {RS_ALPHAFUNC, 5}});
        // (Outermost: the whole box goes back to 0, glyph pixels the text pass raised included.)
        SetStates({{RS_STENCILPASS, 2}, {RS_STENCILFUNC, s_textLevel == 1 ? 8u : 3u}, {RS_COLORWRITEENABLE, 0},
                   {RS_ZWRITEENABLE, 0}});
        // The same rectangle as before, now to take the box out, so no later text is limited by
        // it.
        GR_Draw_Rectangle(0.0f, 0.0f, bw, bh, false);
        --s_textLevel;
        // The last rectangle may still be batched under the stencil states, and the loop below
        // sets states directly, without the flush that SetStates makes.
        Graphics::FlushBatch();
        if (s_textLevel == 0)
            for (int i = 0; i < 9; ++i) rs.SetRenderState(kTextStates[i], s_textSaved[i]);
    }
    Graphics::SetMatrix(MATRIX_WORLD, saved);
    TextLines_Clear(lines);
    GR_Text_SetFont(savedFont);
    // Only the three colour bytes go back here; the alpha is restored by its own call.
    GR_Draw_SetColour(static_cast<int32_t>(savedColour & 0xFFFFFF));
    GR_Draw_SetAlpha(savedAlpha);
}

void DrawTracks(const SequenceElement* element, CSequenceInstance* instance, const TrackEvalNode* node,
                CSequenceBaseTrack* first, float head, const CSequence* sequence, int32_t depth) {
    // A sequence that contains itself would recurse without end. A chain of different sequences
    // cannot be longer than the table, so its capacity serves as the limit.
    if (depth > std::max<int32_t>(g_SequenceTables.sequenceCapacity, 1)) return;
    for (CSequenceBaseTrack* t = first; t && node; t = t->next) {
        // The range test depends on the order of the track type values. These tracks have no node,
        // so node stays put: a graphic, a real and a text track in a row share two nodes, the
        // second belonging to the text.
        if ((t->type >= SEQ_TRACK_REAL && t->type <= SEQ_TRACK_STRING) || !SequenceTrack_IsEnabled(t)) continue;
        // A hidden track is not drawn, and neither are its children, but its node is still passed
        // at the end of the loop. Mask and subject tracks are left to DrawClipMask.
        if (SequenceTrack_IsVisible(t) && node->track == t &&
            t->type != SEQ_TRACK_CLIPMASK_MASK && t->type != SEQ_TRACK_CLIPMASK_SUBJECT) {
            // The path the instance bindings were made under: the tracks, keys and nested sequences.
            SequenceTrackStack_Push(t);
            if (t->type == SEQ_TRACK_GRAPHIC) {
                DrawGraphic(node, t, element, head, sequence);
            } else if (t->type == SEQ_TRACK_PARTICLE) {
                DrawParticles(node, t, element, instance, head, sequence);
            } else if (t->type == SEQ_TRACK_TEXT) {
                DrawText(node, t, element, head, sequence);
            } else if (t->type == SEQ_TRACK_INSTANCE) {
                DrawInstances(t, instance, head, sequence);
            } else if (t->type == SEQ_TRACK_CLIPMASK) {
                DrawClipMask(element, instance, node, t, head, sequence, depth);
            } else if (t->type == SEQ_TRACK_SEQUENCE && node->sequence) {
                // The nested sequence's tracks sit under the node, evaluated at its own head.
                CSequence* nested = node->sequence;
                CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(t);
                const int32_t k = KeyStore_FindKeyAt(store, head, sequence->length);
                if (k >= 0 && node->firstChild) {
                    // The nested sequence has a time of its own, which the evaluation left in its
                    // first node; the outer head would pick the wrong keyframes.
                    const float nestedHead = node->firstChild->values.lastHead;
                    CTrackKeyBase* d = Keyframe_GetFirstChannelData(store->keyframes[k]);
                    // Keyframe, key and nested sequence are pushed in this order to match the
                    // binding paths, and the three pops below undo them.
                    SequenceTrackStack_Push(store->keyframes[k]);
                    SequenceTrackStack_Push(d);
                    SequenceTrackStack_Push(nested);
                    // The nested sequence replaces the outer one here, so its own length applies
                    // in the lookups. This is the one call that raises the depth.
                    DrawTracks(element, instance, node->firstChild, nested->firstTrack, nestedHead, nested, depth + 1);
                    SequenceTrackStack_Pop();
                    SequenceTrackStack_Pop();
                    SequenceTrackStack_Pop();
                }
            }
            // Child tracks draw after their parent and at the same head. For the two excepted
            // types the branches above have already dealt with what lies under the node.
            if (t->firstChild && t->type != SEQ_TRACK_SEQUENCE && t->type != SEQ_TRACK_CLIPMASK)
                DrawTracks(element, instance, node->firstChild, t->firstChild, head, sequence, depth);
            SequenceTrackStack_Pop();
        }
        // Reached for drawn and undrawn tracks alike, which keeps nodes and tracks paired.
        node = node->next;
    }
}

}  // namespace

void Sequence_DrawElement(LayerElement* element) {
    if (!element || element->kind != ELEM_SEQUENCE) return;
    auto* e = static_cast<SequenceElement*>(element);
    // Has to come first, since the instance, its nodes and its head position are read below as
    // this update leaves them.
    Sequence_UpdateElement(e, true);
    CSequenceInstance* instance = SequenceTables::GetInstance(e->instanceId);
    if (!instance || !instance->firstNode) return;
    const CSequence* sequence = SequenceTables::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    // The sequence itself is the root of every path built during the walk. The cast drops const
    // for the stack's sake; nothing here writes through it.
    SequenceTrackStack_Push(const_cast<CSequence*>(sequence));
    DrawTracks(e, instance, instance->firstNode, sequence->firstTrack, instance->headPosition, sequence, 0);
    SequenceTrackStack_Pop();
}
