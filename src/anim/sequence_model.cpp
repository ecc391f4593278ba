/*
 * Builds the object graph behind animation sequences and keeps it consistent for the garbage
 * collector. Keys sit in the channels of keyframes, keyframes in stores sorted by position as they
 * are added, stores on tracks, and tracks in lists under a sequence or a parent track; instances
 * hold a separate tree of evaluation nodes. Marking runs down this graph through the MarkAndQueue
 * methods, while the setters and list methods raise write barriers for the references they add.
 * Destructors destroy other collected objects only when the collector is off. Tracks also enter a
 * registry by id, which is how link tags reach them, and change stamps are pulled upwards from
 * curves and keys to keyframes and from keyframes to stores.
 */
#include "anim/sequence_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim/sequence_view.h"
#include "runtime/gc.h"
#include "runtime/protocol.h"
#include "runtime/world_view.h"

SequenceNativeClass g_SequenceClass{"Sequence", "SequencePrototype"};
SequenceNativeClass g_SequenceInstanceClass{"SequenceInstance", "SequenceInstancePrototype"};
SequenceNativeClass g_SequenceTrackClass{"SequenceTrack", "SequenceTrackPrototype"};
SequenceNativeClass g_SequenceClipMaskTrackClass{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"};
SequenceNativeClass g_SequenceRealTrackClass{"SequenceRealTrack", "SequenceRealTrackPrototype"};
SequenceNativeClass g_SequenceColourTrackClass{"SequenceColourTrack", "SequenceColourPrototype"};
SequenceNativeClass g_SequenceKeyframeClass{"SequenceKeyframe", "SequenceKeyframePrototype"};
SequenceNativeClass g_TrackEvalNodeClass{"SequenceEvalNode", "SequenceEvalNodePrototype"};
// CTrackKeyBase::SetupPrototype indexes this table with keyKind, so the rows must stay in the
// order of SequenceKeyKind. A kind added in the middle of the enum needs its row at the same place
// here.
SequenceNativeClass g_TrackKeyClasses[SEQ_KEY_KIND_COUNT] = {
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"},
    {"SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype"},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype"},  // moments
};

// The CSequence constructor gives a new sequence all of these members with the value -1.0, so a
// read finds a number even before a handler is set.
const char* const kSequenceEventMembers[8] = {
    "event_create",    "event_destroy",      "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};

SequenceTables g_SequenceTables;
SequenceTrackStack g_SequenceTrackStack;

namespace {

// A function-local static is built on first use, so a track constructed during static
// initialisation elsewhere still finds a working map. The map holds plain pointers that no
// MarkAndQueue here walks, so an entry does not keep its track alive.
CIdHashMap<CSequenceBaseTrack*>& Registry() {
    static CIdHashMap<CSequenceBaseTrack*> s_registry(128);
    return s_registry;
}
// Goes up by one for each track constructed and is not wound back when a track is removed, so a
// link tag left pointing at a removed track finds nothing instead of a newer track.
int32_t s_nextTrackId = 0;

constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// Accepts null so that the MarkAndQueue methods can pass optional fields and failed lookups
// straight in.
void Queue(VXObjectBase* object) {
    if (object) GC_QueueForMark(object, false);
}

// Folds only A to Z, whatever the locale. The loop stops at the end of the shorter string, and the
// last comparison then rejects prefixes: "mask" against "masks" ends on a terminator and an 's',
// which differ.
bool EqualsNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return *a == *b;
}

struct ParameterName {
    const char* name;
    int32_t id;
};
// Several names may share an id: "rotation" and "image_angle" both give 8, "blend_multiply" and
// "image_blend" both give 10. No row may use 0, which SequenceTrack_ParameterForName returns for
// an unknown name.
const ParameterName kParameterNames[] = {
    {"position", 14},         {"scale", 15},
    {"gain", 5},              {"pitch", 6},
    {"falloff", 7},           {"rotation", 8},
    {"blend_add", 9},         {"blend_multiply", 10},
    {"mask", 12},             {"subject", 13},
    {"origin", 16},           {"image_speed", 17},
    {"image_index", 18},      {"image_angle", 8},
    {"image_blend", 10},      {"frameSize", 20},
    {"frame_size", 20},       {"characterSpacing", 21},
    {"character_spacing", 21}, {"lineSpacing", 22},
    {"line_spacing", 22},     {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
};

// A key can refer to a curve by table index and also hold one of its own, so both are queued;
// whichever is absent comes through as null and is ignored.
void QueueCurveOfKey(int32_t curveIndex, CAnimCurve* embedded) {
    Queue(AnimCurveTable::GetCurve(curveIndex));
    Queue(embedded);
}

}  // namespace

// ---- track types ---------------------------------------------------------------------------------

SequenceKeyKind SequenceTrack_KeyKindOf(int32_t trackType) {
    // Clip masks, their mask and subject tracks, and groups have no case here and fall through to
    // SEQ_KEY_NONE, which makes SequenceTrack_Create leave them without a keyframe store.
    switch (trackType) {
        case SEQ_TRACK_GRAPHIC: return SEQ_KEY_GRAPHIC;
        case SEQ_TRACK_AUDIO: return SEQ_KEY_AUDIO;
        case SEQ_TRACK_REAL: return SEQ_KEY_REAL;
        case SEQ_TRACK_COLOR: return SEQ_KEY_COLOR;
        case SEQ_TRACK_BOOL: return SEQ_KEY_BOOL;
        case SEQ_TRACK_STRING: return SEQ_KEY_STRING;
        case SEQ_TRACK_SEQUENCE: return SEQ_KEY_SEQUENCE;
        case SEQ_TRACK_SPRITE_FRAMES: return SEQ_KEY_SPRITE_FRAMES;
        case SEQ_TRACK_INSTANCE: return SEQ_KEY_INSTANCE;
        case SEQ_TRACK_TEXT: return SEQ_KEY_TEXT;
        case SEQ_TRACK_PARTICLE: return SEQ_KEY_PARTICLE;
        default: return SEQ_KEY_NONE;
    }
}

// ---- keys ----------------------------------------------------------------------------------------

CTrackKeyBase::CTrackKeyBase(SequenceKeyKind kind) : keyKind(kind) {
    objectKind = OBJECT_KIND_TRACK_KEY;
    // The prototype is chosen from keyKind, which the initialiser has already set, so the base
    // constructor can do this on behalf of the derived key classes.
    SetupPrototype();
}

void CTrackKeyBase::SetupPrototype() {
    // A kind outside the table leaves the object without a prototype instead of reading beyond the
    // array.
    if (keyKind >= 0 && keyKind < SEQ_KEY_KIND_COUNT) SequenceNativeClass_Apply(this, g_TrackKeyClasses[keyKind]);
}

bool CRealTrackKey::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    QueueCurveOfKey(curveIndex, embeddedCurve);
    return true;
}

// Go through this setter when changing the curve: the barrier tells the collector that the key now
// refers to it, and a direct write to embeddedCurve would leave that out.
void CRealTrackKey::SetEmbeddedCurve(CAnimCurve* curve) {
    embeddedCurve = curve;
    if (curve) GC_WriteBarrier(this, curve);
}

bool CColorTrackKey::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    QueueCurveOfKey(curveIndex, embeddedCurve);
    return true;
}

void CColorTrackKey::SetEmbeddedCurve(CAnimCurve* curve) {
    embeddedCurve = curve;
    if (curve) GC_WriteBarrier(this, curve);
}

bool CSequenceTrackKey::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    // The key stores an index, not a pointer, so marking keeps alive whatever sequence occupies
    // that table slot at the time.
    Queue(SequenceTables::GetSequence(sequenceIndex));
    return true;
}

CMomentEventKey::CMomentEventKey() : CTrackKeyBase(SEQ_KEY_MOMENT_EVENT) {
    PutReal("event", -1.0, kMemberAttributes);
}

// Returns null for a kind without a key class, so callers that take the kind from data must check.
// The new key belongs to no keyframe until SetChannelKey or TakeChannelMap puts it in one.
CTrackKeyBase* TrackKey_Create(SequenceKeyKind kind) {
    switch (kind) {
        case SEQ_KEY_GRAPHIC: return new CGraphicTrackKey;
        case SEQ_KEY_AUDIO: return new CAudioTrackKey;
        case SEQ_KEY_REAL: return new CRealTrackKey;
        case SEQ_KEY_COLOR: return new CColorTrackKey;
        case SEQ_KEY_BOOL: return new CBoolTrackKey;
        case SEQ_KEY_STRING: return new CStringTrackKey;
        case SEQ_KEY_SEQUENCE: return new CSequenceTrackKey;
        case SEQ_KEY_SPRITE_FRAMES: return new CSpriteFramesTrackKey;
        case SEQ_KEY_INSTANCE: return new CInstanceTrackKey;
        case SEQ_KEY_TEXT: return new CTextTrackKey;
        case SEQ_KEY_PARTICLE: return new CParticleTrackKey;
        case SEQ_KEY_MESSAGE_EVENT: return new CMessageEventKey;
        case SEQ_KEY_MOMENT_EVENT: return new CMomentEventKey;
        default: return nullptr;
    }
}

// ---- keyframes -----------------------------------------------------------------------------------

Keyframe::Keyframe(SequenceKeyKind kind) : keyKind(kind), channels(new KeyChannelMap(1)) {
    objectKind = OBJECT_KIND_KEYFRAME;
    SequenceNativeClass_Apply(this, g_SequenceKeyframeClass);
}

Keyframe::~Keyframe() { delete channels; }

bool Keyframe::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    if (channels)
        for (auto& e : *channels) Queue(e.value);
    return true;
}

void Keyframe::RefreshChangeStamp() {
    if (!channels) return;
    // The stamp is copied before the loop so that every key is compared with the value from before
    // this refresh, not with one raised by an earlier key. From a stamp of 5 with keys at 9 and
    // then 7, the first raises it to 9 and the max keeps it there for the second.
    const int32_t since = changeStamp;
    for (auto& e : *channels) {
        CTrackKeyBase* key = e.value;
        if (!key) continue;
        if (keyKind == SEQ_KEY_REAL && key->keyKind == SEQ_KEY_REAL) {
            // A real keyframe changes with the table curves its keys name, not with the keys (a
            // key of another class a script put there has no curve: its own stamp counts).
            CAnimCurve* curve = AnimCurveTable::GetCurve(static_cast<CRealTrackKey*>(key)->curveIndex);
            if (curve && curve->HasChangedSince(since)) changeStamp = std::max(changeStamp, curve->changeStamp);
        } else if (key->HasChangedSince(since)) {
            changeStamp = std::max(changeStamp, key->changeStamp);
        }
    }
}

void Keyframe::SetChannelKey(int32_t channelNumber, CTrackKeyBase* key) {
    if (!channels) channels = new KeyChannelMap(1);
    // A null key may be stored; the walks over the channels in this class all allow for null
    // values.
    channels->Insert(channelNumber, key);
    if (key) GC_WriteBarrier(this, key);
}

// The keyframe takes ownership of the map and deletes it later, so the caller must not delete it
// too. It must not be the map already in use, because that one is deleted first. Null gives an
// empty map, and the keys that arrive with the map get the barriers they would have had from
// SetChannelKey.
void Keyframe::TakeChannelMap(KeyChannelMap* map) {
    delete channels;
    channels = map ? map : new KeyChannelMap(1);
    for (auto& e : *channels)
        if (e.value) GC_WriteBarrier(this, e.value);
}

// ---- stores --------------------------------------------------------------------------------------

CKeyFrameStore::CKeyFrameStore(SequenceKeyKind kind) : keyKind(kind) {
    objectKind = OBJECT_KIND_KEYFRAME_STORE;
    // Struct_InitObject works on an RValue, so the store is wrapped in a temporary one just for
    // this call.
    RValue self;
    self.obj = this;
    self.kind = KIND_OBJECT;
    Struct_InitObject(&self);
    self.kind = KIND_UNSET;  // a bitwise copy: owns nothing
    className = "SequenceKeyframeStore";
    // "keyframes" is a property, so script reads and writes go through the two seqview functions
    // and not to a stored array. If the property cannot be created, the member is simply absent.
    if (VXObjectBase* property =
            Property_Create(nullptr, seqview::StoreKeyframesGetter, seqview::StoreKeyframesSetter))
        PutObject("keyframes", property, kMemberAttributes);
}

CKeyFrameStore::~CKeyFrameStore() {
    // While the collector is on, the keyframes are its to reclaim, and destroying them here could
    // free them twice. With it off, nothing else would do it. The pointer array itself is plain
    // heap memory and is freed in both cases.
    if (!GC_IsEnabled()) {
        for (int32_t i = 0; i < count; ++i) SequenceObject_Destroy(keyframes[i]);
    }
    std::free(keyframes);
    keyframes = nullptr;
    count = 0;
}

bool CKeyFrameStore::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i) Queue(keyframes[i]);
    return true;
}

void CKeyFrameStore::RefreshChangeStamp() {
    const int32_t since = changeStamp;
    for (int32_t i = 0; i < count; ++i) {
        Keyframe* k = keyframes[i];
        if (k && k->HasChangedSince(since)) changeStamp = std::max(changeStamp, k->changeStamp);
    }
}

// Grows by doubling from 1, so asking for 5 on an empty store gives 8. New slots are set to null.
// If realloc fails, the old array and capacity stay valid and nothing is reported, which is why
// callers compare capacity with what they asked for.
void CKeyFrameStore::Reserve(int32_t n) {
    if (n <= capacity) return;
    int32_t grown = capacity == 0 ? 1 : capacity;
    while (grown < n) grown *= 2;
    auto** items = static_cast<Keyframe**>(std::realloc(keyframes, sizeof(Keyframe*) * grown));
    if (!items) return;
    for (int32_t i = capacity; i < grown; ++i) items[i] = nullptr;
    keyframes = items;
    capacity = grown;
}

// Refuses a second keyframe at exactly the same position. When it returns false the map has not
// been taken and still belongs to the caller; on success the new keyframe owns it.
bool CKeyFrameStore::AddKeyframe(float position, float length, bool stretch, bool disabled, KeyChannelMap* map) {
    for (int32_t i = 0; i < count; ++i)
        if (keyframes[i] && keyframes[i]->position == position) return false;
    Reserve(count + 1);
    if (count + 1 > capacity) return false;
    // Finds the first keyframe that lies later, or the end if there is none. With positions 0, 10,
    // 20 and a new 15, at becomes 2, the keyframe at 20 moves to slot 3 and the new one fills slot
    // 2.
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i) {
        if (keyframes[i] && keyframes[i]->position > position) {
            at = i;
            break;
        }
    }
    // Runs from the end downwards so that each entry is copied before its slot is overwritten.
    for (int32_t i = count; i > at; --i) keyframes[i] = keyframes[i - 1];
    ++count;
    auto* keyframe = new Keyframe(keyKind);
    keyframe->position = position;
    keyframe->length = length;
    keyframe->stretch = stretch ? 1 : 0;
    keyframe->disabled = disabled ? 1 : 0;
    keyframe->TakeChannelMap(map);
    keyframes[at] = keyframe;
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    // The store is stamped as well as the keyframe, so a reader that looks only at the store's own
    // stamp sees the addition without a refresh.
    MarkChanged();
    return true;
}

// Replaces the whole list in the order given. Unlike AddKeyframe, it does not sort, refuse equal
// positions or mark the store as changed, so these are the caller's concern. A negative n counts
// as 0 and empties the list; if the array cannot grow, the old list stays as it was.
void CKeyFrameStore::Assign(Keyframe* const* items, int32_t n) {
    if (n < 0) n = 0;
    Reserve(n);
    if (n > capacity) return;
    for (int32_t i = 0; i < n; ++i) {
        keyframes[i] = items[i];
        if (items[i]) GC_WriteBarrier(this, items[i]);
    }
    // Clears the slots that drop off the end, so no old pointer stays beyond count. Going from 5
    // keyframes to 3 clears slots 3 and 4.
    for (int32_t i = n; i < count; ++i) keyframes[i] = nullptr;
    count = n;
}

// ---- tracks --------------------------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack() : id(s_nextTrackId++) {
    objectKind = OBJECT_KIND_SEQUENCE_TRACK;
    // Registration happens at construction, before the track joins any list, so a link tag can
    // name it by id from the start.
    Registry().Insert(id, this);
    SequenceNativeClass_Apply(this, g_SequenceTrackClass);
}

CSequenceBaseTrack::~CSequenceBaseTrack() {
    const bool collectorOff = !GC_IsEnabled();
    if (collectorOff) {
        // Detach may already have destroyed these curves without emptying the list. The result of
        // TakeOut decides whether a curve is still to be destroyed, which prevents a second
        // destruction.
        for (CAnimCurve* curve : ownedCurves)
            if (AnimCurveTable::TakeOut(curve)) SequenceObject_Destroy(curve);
        CKeyFrameStore* store = keyframeStore;
        keyframeStore = nullptr;
        SequenceObject_Destroy(store);
    }
    ownedCurves.clear();
    // Tags are not collected objects: the track owns them outright and deletes them whether the
    // collector is on or off.
    if (tags) {
        for (auto& e : *tags) delete e.value;
        delete tags;
        tags = nullptr;
    }
    // Neighbouring tracks are touched only with the collector off; during a collection, the parent
    // or children may already have been reclaimed. In that mode the registry entry is removed by
    // Detach instead.
    if (collectorOff) {
        if (parent) parent->RemoveChild(this);
        CSequenceBaseTrack* child = firstChild;
        firstChild = lastChild = nullptr;
        while (child) {
            // The next pointer is saved first because the child is about to be freed. Clearing the
            // child's parent stops its destructor from calling RemoveChild on this half-destroyed
            // track.
            CSequenceBaseTrack* following = child->next;
            child->parent = nullptr;
            child->next = child->previous = nullptr;
            SequenceObject_Destroy(child);
            child = following;
        }
        SequenceTrackRegistry::Remove(id);
    }
}

bool CSequenceBaseTrack::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (CAnimCurve* curve : ownedCurves) Queue(curve);
    // Queueing the parent and the next sibling as well as the children means that a reference to
    // one track keeps the tree around it alive.
    Queue(parent);
    for (CSequenceBaseTrack* c = firstChild; c; c = c->next) Queue(c);
    Queue(next);
    // The store to keep alive is the one at the end of the link chain. A track without a live link
    // resolves to itself, so its own store is queued and the track is not queued again.
    CSequenceBaseTrack* target = SequenceTrack_ResolveLink(this);
    if (target) Queue(target->GetKeyframeStore());
    if (target != this) Queue(target);
    return true;
}

// Takes the track out of the places where it can be looked up. Owned curves leave the curve table
// and, with the collector off, are destroyed at once. The id leaves the registry before the base
// detaches, so Find can no longer hand this track out.
void CSequenceBaseTrack::Detach() {
    for (CAnimCurve* curve : ownedCurves) {
        if (AnimCurveTable::TakeOut(curve) && !GC_IsEnabled()) SequenceObject_Destroy(curve);
    }
    SequenceTrackRegistry::Remove(id);
    VXObjectBase::Detach();
}

void CSequenceBaseTrack::SetupPrototype() { SequenceNativeClass_Apply(this, g_SequenceTrackClass); }

CKeyFrameStore* CSequenceBaseTrack::GetKeyframeStore() { return keyframeStore; }

void CSequenceBaseTrack::SetKeyframeStore(CKeyFrameStore* store) {
    keyframeStore = store;
    if (store) GC_WriteBarrier(this, store);
}

// The child must not be in another list, since its sibling pointers are overwritten without
// unlinking it there. There are three barriers because MarkAndQueue follows three of the new
// references: parent to child, child to parent, and previous sibling to child.
void CSequenceBaseTrack::AppendChild(CSequenceBaseTrack* child) {
    if (!child) return;
    child->parent = this;
    child->next = nullptr;
    child->previous = lastChild;
    if (lastChild) lastChild->next = child;
    else firstChild = child;
    lastChild = child;
    GC_WriteBarrier(this, child);
    GC_WriteBarrier(child, this);
    if (child->previous) GC_WriteBarrier(child->previous, child);
}

void CSequenceBaseTrack::RemoveChild(CSequenceBaseTrack* child) {
    if (!child) return;
    // Membership is checked before any pointer changes. Without this, a track from elsewhere with
    // no siblings would set both firstChild and lastChild to null and drop this track's whole
    // list.
    bool listed = false;
    for (CSequenceBaseTrack* c = firstChild; c; c = c->next)
        if (c == child) listed = true;
    if (!listed) return;
    if (child->previous) child->previous->next = child->next;
    else firstChild = child->next;
    if (child->next) child->next->previous = child->previous;
    else lastChild = child->previous;
    child->next = child->previous = nullptr;
    child->parent = nullptr;
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve) {
    if (!curve) return;
    ownedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

TrackTag* CSequenceBaseTrack::GetTag(int32_t kind) const {
    if (!tags) return nullptr;
    TrackTag* const* found = tags->Find(kind);
    return found ? *found : nullptr;
}

// Takes ownership of the tag and keeps at most one for each kind, deleting the one it replaces.
void CSequenceBaseTrack::SetTag(TrackTag* tag) {
    if (!tag) return;
    if (!tags) tags = new CIdHashMap<TrackTag*>(8);
    if (TrackTag** old = tags->Find(tag->kind)) {
        // Setting the same tag again must not delete it, or the map would be left holding a freed
        // pointer.
        if (*old != tag) delete *old;
        *old = tag;
        return;
    }
    tags->Insert(tag->kind, tag);
}

void CSequenceBaseTrack::RemoveTag(int32_t kind) {
    if (!tags) return;
    if (TrackTag** old = tags->Find(kind)) {
        delete *old;
        tags->Remove(kind);
    }
}

bool CSequenceClipMaskTrack::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!CSequenceBaseTrack::MarkAndQueue(markBits, bitCount)) return false;
    // A linked clip mask does not queue its own mask and subject. The base call has already queued
    // the track its link resolves to, and that track's own marking covers what it holds.
    if (!GetTag(TRACK_TAG_LINK)) {
        Queue(maskTrack);
        Queue(subjectTrack);
    }
    return true;
}

void CSequenceClipMaskTrack::SetupPrototype() { SequenceNativeClass_Apply(this, g_SequenceClipMaskTrackClass); }
void CSequenceRealTrack::SetupPrototype() { SequenceNativeClass_Apply(this, g_SequenceRealTrackClass); }
void CSequenceColorTrack::SetupPrototype() { SequenceNativeClass_Apply(this, g_SequenceColourTrackClass); }

// Rows are made on demand: asking for row 3 of an empty track creates rows 0 to 3, the first three
// without samples. The returned pointer is good only until the next sample is added to that row,
// since growth moves the samples. Keep count equal to the size of the vector.
CurveSample* CSequenceParameterTrack::AppendSample(int32_t row) {
    if (row < 0) return nullptr;
    if (row >= static_cast<int32_t>(rows.size())) rows.resize(row + 1);
    ParameterSampleRow& r = rows[row];
    if (r.samples.size() == r.samples.capacity()) r.samples.reserve(r.samples.empty() ? 1 : r.samples.size() * 2);
    r.samples.push_back({0.0f, 0.0f});
    r.count = static_cast<int32_t>(r.samples.size());
    return &r.samples.back();
}

CSequenceBaseTrack* SequenceTrack_Create(int32_t trackType) {
    // The new track is registered but in no list; AppendChild or AppendTrack must put it in one
    // before marking can reach it from there.
    CSequenceBaseTrack* track = nullptr;
    switch (trackType) {
        case SEQ_TRACK_GRAPHIC: track = new CSequenceGraphicTrack; break;
        case SEQ_TRACK_AUDIO: track = new CSequenceAudioTrack; break;
        case SEQ_TRACK_REAL: track = new CSequenceRealTrack; break;
        case SEQ_TRACK_COLOR: track = new CSequenceColorTrack; break;
        case SEQ_TRACK_BOOL: track = new CSequenceBoolTrack; break;
        case SEQ_TRACK_STRING: track = new CSequenceStringTrack; break;
        case SEQ_TRACK_SEQUENCE: track = new CSequenceSequenceTrack; break;
        case SEQ_TRACK_CLIPMASK: track = new CSequenceClipMaskTrack; break;
        case SEQ_TRACK_CLIPMASK_MASK: track = new CSequenceClipMask_MaskTrack; break;
        case SEQ_TRACK_CLIPMASK_SUBJECT: track = new CSequenceClipMask_SubjectTrack; break;
        case SEQ_TRACK_GROUP: track = new CSequenceGroupTrack; break;
        case SEQ_TRACK_SPRITE_FRAMES: track = new CSequenceSpriteFramesTrack; break;
        case SEQ_TRACK_INSTANCE: track = new CSequenceInstanceTrack; break;
        case SEQ_TRACK_TEXT: track = new CSequenceTextTrack; break;
        case SEQ_TRACK_PARTICLE: track = new CSequenceParticleTrack; break;
        default: return nullptr;
    }
    track->type = trackType;
    const SequenceKeyKind keys = SequenceTrack_KeyKindOf(trackType);
    if (keys != SEQ_KEY_NONE) track->SetKeyframeStore(new CKeyFrameStore(keys));
    // Applied once the object is complete: the base constructor could set only the plain track
    // class, and the clip mask, real and colour tracks now replace it with their own.
    track->SetupPrototype();
    return track;
}

int32_t SequenceTrack_ParameterForName(const char* name) {
    if (!name) return 0;
    for (const ParameterName& p : kParameterNames)
        if (EqualsNoCase(name, p.name)) return p.id;
    return 0;
}

void SequenceTrack_ResolveParameter(CSequenceBaseTrack* track) {
    // parameterId is worked out from the name as it is now, so a renamed track needs this call
    // again. A name outside the table gives 0.
    if (track) track->parameterId = SequenceTrack_ParameterForName(track->name.Get());
}

namespace {
// The track the track's link tag names, when it names a live one.
CSequenceBaseTrack* LinkedTrackOf(CSequenceBaseTrack* track) {
    // The cast relies on a tag stored under TRACK_TAG_LINK being a TagLink; SetTag does not check
    // this.
    auto* link = static_cast<TagLink*>(track->GetTag(TRACK_TAG_LINK));
    return link ? SequenceTrackRegistry::Find(link->linkedTrackId) : nullptr;
}
}  // namespace

CSequenceBaseTrack* SequenceTrack_ResolveLink(CSequenceBaseTrack* track) {
    if (!track) return nullptr;
    // Two walkers, one a link ahead of the other for every link it takes: the faster meets the
    // slower only on a chain that loops.
    CSequenceBaseTrack* slow = track;
    CSequenceBaseTrack* fast = track;
    // For A to B to C, the fast walker reaches C in the first round, finds no further link in the
    // second and C is returned. For A to B and back to A, the walkers stand on A and B after the
    // first round and both on A after the second, so the loop is recognised.
    for (;;) {
        for (int i = 0; i < 2; ++i) {
            CSequenceBaseTrack* next = LinkedTrackOf(fast);
            if (!next) return fast;
            fast = next;
        }
        // This cannot become null, because the fast walker has already followed the same link.
        slow = LinkedTrackOf(slow);
        // A loop has no end to return, so the starting track stands for itself and its own store
        // is used.
        if (slow == fast) return track;
    }
}

// ---- registry and stack --------------------------------------------------------------------------

CSequenceBaseTrack* SequenceTrackRegistry::Find(int32_t id) {
    CSequenceBaseTrack** found = Registry().Find(id);
    return found ? *found : nullptr;
}

void SequenceTrackRegistry::Remove(int32_t id) { Registry().Remove(id); }
// Tells which id the next constructed track will get, without using it up.
int32_t SequenceTrackRegistry::NextId() { return s_nextTrackId; }

void SequenceTrackStack_Push(VXObjectBase* object) {
    SequenceTrackStack& s = g_SequenceTrackStack;
    if (s.count >= s.capacity) {
        // Capacity doubles from 1 and Pop does not shrink it, so repeated nesting soon stops
        // allocating.
        const int32_t grown = s.capacity == 0 ? 1 : s.capacity * 2;
        auto** items = static_cast<VXObjectBase**>(std::realloc(s.items, sizeof(VXObjectBase*) * grown));
        if (!items) return;
        s.items = items;
        s.capacity = grown;
    }
    s.items[s.count++] = object;
}

void SequenceTrackStack_Pop() {
    if (g_SequenceTrackStack.count > 0) --g_SequenceTrackStack.count;
}

TrackPath TrackPath_FromStack() {
    const SequenceTrackStack& s = g_SequenceTrackStack;
    TrackPath path;
    // Copies the pointers, outermost first, so the path stays as it is when the stack moves on. It
    // does not keep the objects alive.
    path.items.assign(s.items, s.items + s.count);
    return path;
}

// Mixes each pointer with shifts that depend on its place, so that the order of the objects
// counts: the first uses a right shift of 7, the second 8, and the 26th wraps to 0. Only the low
// 32 bits of an address are used and different paths can give the same hash, so equal hashes do
// not prove equal paths. The value rests on addresses and means nothing in another run.
uint32_t TrackPath_Hash(const TrackPath& path) {
    uint32_t hash = 0;
    for (size_t k = 0; k < path.items.size(); ++k) {
        const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(path.items[k]));
        const uint32_t d = static_cast<uint32_t>((k + 7) % 32);
        hash ^= (v << ((31 - d) & 31)) | (v >> d);
    }
    return hash;
}

// ---- sequences -----------------------------------------------------------------------------------

CSequence::CSequence()
    : messageEvents(nullptr), moments(nullptr) {
    objectKind = OBJECT_KIND_SEQUENCE;
    SequenceNativeClass_Apply(this, g_SequenceClass);
    for (const char* member : kSequenceEventMembers) PutReal(member, -1.0, kMemberAttributes);
    messageEvents = new CKeyFrameStore(SEQ_KEY_MESSAGE_EVENT);
    GC_WriteBarrier(this, messageEvents);
    moments = new CKeyFrameStore(SEQ_KEY_MOMENT_EVENT);
    GC_WriteBarrier(this, moments);
}

CSequence::~CSequence() {
    if (!GC_IsEnabled()) {
        SequenceObject_Destroy(messageEvents);
        SequenceObject_Destroy(moments);
    }
    messageEvents = moments = nullptr;
}

bool CSequence::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    Queue(messageEvents);
    Queue(moments);
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->next) Queue(t);
    return true;
}

// Leaves the track's parent untouched, as a sequence is not a track. The track must not be in
// another list, because its sibling pointers are overwritten.
void CSequence::AppendTrack(CSequenceBaseTrack* track) {
    if (!track) return;
    track->next = nullptr;
    track->previous = lastTrack;
    if (lastTrack) {
        lastTrack->next = track;
        // A track queues its next sibling when marked, so the former last track needs a barrier
        // for its new reference, besides the one for the sequence.
        GC_WriteBarrier(lastTrack, track);
    } else {
        firstTrack = track;
    }
    lastTrack = track;
    GC_WriteBarrier(this, track);
}

void CSequence::PushTrackFront(CSequenceBaseTrack* track) {
    if (!track) return;
    track->previous = nullptr;
    track->next = firstTrack;
    if (firstTrack) {
        firstTrack->previous = track;
        // Here the new track is the one that gains a next reference, so the barrier runs from it
        // to the old first track.
        GC_WriteBarrier(track, firstTrack);
    } else {
        lastTrack = track;
    }
    firstTrack = track;
    GC_WriteBarrier(this, track);
}

// Only unlinks: the track is not destroyed and stays in the registry, so it can be put into a list
// again.
void CSequence::RemoveTrack(CSequenceBaseTrack* track) {
    if (!track) return;
    bool listed = false;
    for (CSequenceBaseTrack* t = firstTrack; t; t = t->next)
        if (t == track) listed = true;
    if (!listed) return;
    if (track->previous) track->previous->next = track->next;
    else firstTrack = track->next;
    if (track->next) track->next->previous = track->previous;
    else lastTrack = track->previous;
    track->next = track->previous = nullptr;
}

// Clears each track's sibling pointers as well as the list ends, so that no track still leads to
// its old neighbours when it is appended elsewhere. The next pointer is read before it is cleared.
void CSequence::ClearTrackList() {
    CSequenceBaseTrack* t = firstTrack;
    while (t) {
        CSequenceBaseTrack* following = t->next;
        t->next = t->previous = nullptr;
        t = following;
    }
    firstTrack = lastTrack = nullptr;
}

// ---- instances and evaluation nodes --------------------------------------------------------------

CSequenceInstance::CSequenceInstance() {
    objectKind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceNativeClass_Apply(this, g_SequenceInstanceClass);
}

CSequenceInstance::~CSequenceInstance() {
    if (!GC_IsEnabled()) {
        // The whole tree goes: the nodes of a track's children (and of a nested sequence's
        // tracks) hang below the track's own node, which they name as their parent.
        std::vector<TrackEvalNode*> pending;
        // An explicit stack replaces recursion, so a long sibling list or deep nesting does not
        // use up the call stack.
        if (firstNode) pending.push_back(firstNode);
        firstNode = nullptr;
        while (!pending.empty()) {
            TrackEvalNode* node = pending.back();
            pending.pop_back();
            // Both links are read before the node is destroyed. The parent link is not followed,
            // since it leads back to a node already handled.
            if (node->next) pending.push_back(node->next);
            if (node->firstChild) pending.push_back(node->firstChild);
            SequenceObject_Destroy(node);
        }
    }
}

bool CSequenceInstance::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    Queue(SequenceTables::GetSequence(sequenceIndex));
    Queue(firstNode);
    for (const auto& entry : bindings) {
        // Bindings hold instance ids, so the instance is looked up at each mark and kept alive for
        // as long as it is bound. Negative ids are skipped.
        if (entry.second.instanceId >= 0) Queue(World_View().FindInstance(entry.second.instanceId));
    }
    return true;
}

TrackEvalNode::TrackEvalNode() {
    objectKind = OBJECT_KIND_TRACK_EVAL_NODE;
    SequenceNativeClass_Apply(this, g_TrackEvalNodeClass);
}

bool TrackEvalNode::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    Queue(track);
    // The sequence field is followed only for nodes of sequence tracks. If another track type
    // starts to use it, this test must admit that type, or the node will not keep its sequence
    // alive.
    if (track && track->type == SEQ_TRACK_SEQUENCE) Queue(sequence);
    Queue(next);
    Queue(parent);
    Queue(firstChild);
    return true;
}

// ---- tables --------------------------------------------------------------------------------------

CSequence* SequenceTables::GetSequence(int32_t index) {
    const SequenceTables& t = g_SequenceTables;
    // With a capacity of 16, indexes 0 to 15 are accepted. A slot within that range may itself be
    // empty, so callers have to expect null for valid indexes as well.
    if (index < 0 || index >= t.sequenceCapacity || !t.sequences) return nullptr;
    return t.sequences[index];
}

CSequenceInstance* SequenceTables::GetInstance(int32_t id) {
    const SequenceTables& t = g_SequenceTables;
    if (id < 0 || id >= t.instanceCapacity || !t.instances) return nullptr;
    return t.instances[id];
}
