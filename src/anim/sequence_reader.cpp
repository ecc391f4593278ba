/*
 * Turns the sequence records of the game data into objects through a cursor that moves forward, so
 * the order of the reads is the record layout and must be kept. Sequence_Load walks the chunk's
 * list and has Sequence_ReadRecord fill one sequence per item: header, message keyframes, tracks,
 * event functions, moment keyframes. LoadTrack and FillTrack read the tracks recursively, and
 * LoadKeyframes reads their keys. A failed read returns false or null up the chain, with its
 * message in the view, and each level drops what it has not yet attached.
 */
#include "anim/sequence_reader.h"

#include <cstring>
#include <string>

#include "anim/anim_curve.h"
#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/method.h"

namespace {

// Tracks nest through sub-track records; deeper nesting than this is a malformed file (it would
// otherwise exhaust the stack on a crafted record).
constexpr int32_t kMaxTrackDepth = 64;

// A message or moment keyframe just before the end snaps to the end, so that it is delivered
// when the head reaches it.
constexpr float kEndSnap = 0.0002f;

// A count word: negative counts, and counts whose smallest records cannot fit in the rest of
// the file, fail the load.
bool ReadCount(GameDataCursor& c, const char* what, uint32_t minRecordBytes, int32_t* out) {
    const uint32_t at = c.Position();
    if (!c.I32(out)) return false;
    if (*out < 0) return c.View().Fail("negative %s count %d at offset %u", what, *out, at);
    // The product is formed in 64 bits: 200,000,000 records of 24 bytes are 4,800,000,000, which
    // 32 bits would wrap to 505,032,704. With 100 bytes left, 4 such records (96) pass and 5 (120)
    // fail. Callers size arrays by the result, so this also bounds the allocation.
    if (static_cast<uint64_t>(*out) * minRecordBytes > c.Remaining())
        return c.View().Fail("%s count %d at offset %u runs past the end of the game data", what, *out, at);
    return true;
}

// Keys whose keyframe the store refused, and a refused keyframe's map: with the collector on
// they are garbage; with it off they go at once.
void DropChannelMap(KeyChannelMap* map) {
    if (!map) return;
    if (!GC_IsEnabled()) {
        for (auto& entry : *map) SequenceObject_Destroy(entry.value);
    }
    delete map;
}

// For an object nothing else will use again: the collector finds it as garbage, or without one it
// is freed here.
void DropObject(VXObjectBase* object) {
    if (object && !GC_IsEnabled()) SequenceObject_Destroy(object);
}

// The fixed start of a keyframe record: five words, hence the 20 bytes used when keyframe counts
// are checked. The two flags are whole words, and any value but 0 means set.
struct KeyframeHead {
    float position = 0, length = 0;
    int32_t stretch = 0, disabled = 0, channels = 0;
};

bool ReadKeyframeHead(GameDataCursor& c, uint32_t minChannelBytes, KeyframeHead* h) {
    return c.F32(&h->position) && c.F32(&h->length) && c.I32(&h->stretch) && c.I32(&h->disabled) &&
           ReadCount(c, "keyframe channel", minChannelBytes, &h->channels);
}

// The record's text at a string offset, copied ("none" stays none).
bool ReadText(GameDataCursor& c, SeqText* out) {
    const char* text = nullptr;
    if (!c.String(&text)) return false;
    out->Set(text);
    return true;
}

// Fills a curve the caller owns; on false it holds what was read so far, and
// AnimCurve_LoadEmbedded disposes of it. The least sizes follow from the fields: name, type,
// iterations and point count make 16 bytes per channel, six floats make 24 per point.
bool ReadCurveChannels(GameDataCursor& c, CAnimCurve* curve) {
    int32_t channels = 0;
    if (!c.Skip(4) || !ReadCount(c, "curve channel", 16, &channels)) return false;
    curve->channels.assign(static_cast<size_t>(channels), nullptr);
    curve->MarkChanged();
    for (int32_t i = 0; i < channels; ++i) {
        auto* channel = new CAnimCurveChannel();
        // Attached before its fields are read, so that a failure below leaves no channel outside
        // the curve. Points are handled likewise.
        curve->SetChannel(i, channel);
        int32_t points = 0;
        if (!ReadText(c, &channel->name) || !c.I32(&channel->curveType) || !c.I32(&channel->iterations) ||
            !ReadCount(c, "curve point", 24, &points))
            return false;
        channel->points.assign(static_cast<size_t>(points), nullptr);
        channel->MarkChanged();
        for (int32_t p = 0; p < points; ++p) {
            auto* point = new CCurvePoint();
            channel->SetPoint(p, point);
            if (!c.F32(&point->x) || !c.F32(&point->value) || !c.F32(&point->inDx) || !c.F32(&point->inDy) ||
                !c.F32(&point->outDx) || !c.F32(&point->outDy))
                return false;
            point->MarkChanged();
        }
    }
    return true;
}

// ---- keyframe blocks ----

// Smallest channel record of a key kind (the channel number and its fixed fields).
uint32_t ChannelBytes(SequenceKeyKind kind) {
    // Derived from what ReadKey takes per channel: real and colour keys read channel, value,
    // embedded flag and curve index (16 bytes), text keys five words (20), the default two (8). An
    // embedded curve is not counted. A field added in ReadKey changes the size here.
    switch (kind) {
        case SEQ_KEY_AUDIO:
        case SEQ_KEY_REAL:
        case SEQ_KEY_COLOR: return 16;
        case SEQ_KEY_TEXT: return 20;
        default: return 8;
    }
}

// One channel record into a new key of the store's kind.
CTrackKeyBase* ReadKey(GameDataCursor& c, SequenceKeyKind kind) {
    int32_t channel = 0;
    if (!c.I32(&channel)) return nullptr;
    CTrackKeyBase* key = TrackKey_Create(kind);
    if (!key) {
        c.View().Fail("keyframes of an unknown kind %d", static_cast<int>(kind));
        return nullptr;
    }
    key->channel = channel;
    bool ok = true;
    switch (kind) {
        case SEQ_KEY_GRAPHIC: ok = c.I32(&static_cast<CGraphicTrackKey*>(key)->spriteIndex); break;
        case SEQ_KEY_AUDIO: {
            auto* k = static_cast<CAudioTrackKey*>(key);
            ok = c.I32(&k->soundIndex) && c.I32(&k->emitterIndex) && c.I32(&k->playbackMode);
            break;
        }
        case SEQ_KEY_REAL: {
            auto* k = static_cast<CRealTrackKey*>(key);
            int32_t embedded = 0;
            ok = c.F32(&k->value) && c.I32(&embedded) && c.I32(&k->curveIndex);
            // An embedded curve's record follows the curve index directly, so it must be read now,
            // or the next channel would start in the middle of it. It is loaded unregistered, and
            // the key is marked only once the load has succeeded.
            if (ok && embedded != 0) {
                CAnimCurve* curve = AnimCurve_LoadEmbedded(c, false);
                ok = curve != nullptr;
                if (ok) {
                    k->SetEmbeddedCurve(curve);
                    k->hasEmbeddedCurve = 1;
                }
            }
            break;
        }
        case SEQ_KEY_COLOR: {
            auto* k = static_cast<CColorTrackKey*>(key);
            int32_t embedded = 0;
            ok = c.U32(&k->colour) && c.I32(&embedded) && c.I32(&k->curveIndex);
            if (ok && embedded != 0) {
                CAnimCurve* curve = AnimCurve_LoadEmbedded(c, false);
                ok = curve != nullptr;
                if (ok) {
                    k->SetEmbeddedCurve(curve);
                    k->hasEmbeddedCurve = 1;
                }
            }
            break;
        }
        case SEQ_KEY_BOOL: {
            uint32_t word = 0;
            ok = c.U32(&word);
            // The low byte alone counts: a word of 0x0101 gives 1, while 0x0100 gives 0.
            static_cast<CBoolTrackKey*>(key)->value = static_cast<uint8_t>(word & 0xFF);
            break;
        }
        case SEQ_KEY_STRING: ok = ReadText(c, &static_cast<CStringTrackKey*>(key)->value); break;
        case SEQ_KEY_SEQUENCE: ok = c.I32(&static_cast<CSequenceTrackKey*>(key)->sequenceIndex); break;
        case SEQ_KEY_SPRITE_FRAMES: ok = c.I32(&static_cast<CSpriteFramesTrackKey*>(key)->imageIndex); break;
        case SEQ_KEY_INSTANCE: ok = c.I32(&static_cast<CInstanceTrackKey*>(key)->objectIndex); break;
        case SEQ_KEY_TEXT: {
            auto* k = static_cast<CTextTrackKey*>(key);
            int32_t wrap = 0;
            ok = ReadText(c, &k->text) && c.I32(&wrap) && c.I32(&k->alignment) && c.I32(&k->fontIndex);
            k->wrap = wrap == 1 ? 1 : 0;
            break;
        }
        case SEQ_KEY_PARTICLE: ok = c.I32(&static_cast<CParticleTrackKey*>(key)->particleSystemIndex); break;
        default: break;
    }
    if (!ok) {
        DropObject(key);
        return nullptr;
    }
    return key;
}

// A track's keyframe block into the store the track resolves to.
bool LoadKeyframes(GameDataCursor& c, CSequenceBaseTrack* track) {
    // The block starts at a multiple of 4: at position 13 the remainder is 1, so 3 bytes are
    // skipped to reach 16; at 16 nothing is skipped.
    const uint32_t misalignment = c.Position() % 4;
    if (misalignment != 0 && !c.Skip(4 - misalignment)) return false;
    // The channel records are laid out by the track's own kind; its keys go to the store of the
    // last track of its link chain when that holds keys of the same kind, else to its own.
    const SequenceKeyKind kind = SequenceTrack_KeyKindOf(track->type);
    CSequenceBaseTrack* holder = SequenceTrack_ResolveLink(track);
    CKeyFrameStore* store = holder ? holder->GetKeyframeStore() : nullptr;
    // The kinds must match because a store's keys are cast by kind, as for real keys below. The
    // track's link is already known, since FillTrack reads the tags before the keyframes.
    if (!store || store->keyKind != kind) store = track->GetKeyframeStore();
    if (!store) return c.View().Fail("track of type %d at offset %u has no keyframe store", track->type, c.Position());
    // These two track types have an interpolation word ahead of the count; for another type this
    // read would swallow the count itself.
    if (track->type == SEQ_TRACK_REAL || track->type == SEQ_TRACK_COLOR) {
        if (!c.I32(&static_cast<CSequenceParameterTrack*>(track)->interpolation)) return false;
    }
    int32_t count = 0;
    if (!c.I32(&count)) return false;
    if (count < 1) return true;
    if (static_cast<uint64_t>(count) * 20 > c.Remaining())
        return c.View().Fail("keyframe count %d runs past the end of the game data", count);
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHead head;
        if (!ReadKeyframeHead(c, ChannelBytes(kind), &head)) return false;
        auto* map = new KeyChannelMap(1);
        for (int32_t k = 0; k < head.channels; ++k) {
            CTrackKeyBase* key = ReadKey(c, kind);
            if (!key) {
                DropChannelMap(map);
                return false;
            }
            // When a channel number occurs twice in a keyframe the later key wins. The old one is
            // dropped first, since Insert replaces the last pointer to it.
            CTrackKeyBase** old = map->Find(key->channel);
            if (old) DropObject(*old);
            map->Insert(key->channel, key);
        }
        // On success the store takes over the map with its keys. A refusal does not fail the load:
        // the map is dropped and the loop goes on, the cursor being already past this record.
        if (!store->AddKeyframe(head.position, head.length, head.stretch != 0, head.disabled != 0, map)) {
            DropChannelMap(map);
        } else if (kind == SEQ_KEY_REAL) {
            // The store refers to each table curve its keys name.
            for (int32_t at = 0; at < store->count; ++at) {
                // AddKeyframe does not return the keyframe's place, so the new keyframe is found
                // again by the position passed in.
                Keyframe* added = store->keyframes[at];
                if (!added || added->position != head.position) continue;
                for (auto& entry : *added->channels) {
                    auto* key = static_cast<CRealTrackKey*>(entry.value);
                    if (CAnimCurve* curve = AnimCurveTable::GetCurve(key->curveIndex)) GC_WriteBarrier(store, curve);
                }
            }
        }
    }
    return true;
}

CSequenceBaseTrack* LoadTrack(GameDataCursor& c, int32_t depth);

// Reads what follows the type name, in record order: fixed fields, tags, owned curves, sub-tracks,
// keyframes. On false the caller drops the track. Type name and fixed fields make 8 words, hence
// the 32 bytes as least size of a track record.
bool FillTrack(GameDataCursor& c, CSequenceBaseTrack* track, int32_t depth) {
    int32_t parameter = 0, traits = 0, creation = 0, tags = 0, resources = 0, subTracks = 0;
    if (!ReadText(c, &track->name) || !c.I32(&parameter) || !c.I32(&traits) || !c.I32(&creation) ||
        !ReadCount(c, "track tag", 4, &tags) || !ReadCount(c, "track resource", 4, &resources) ||
        !ReadCount(c, "sub-track", 32, &subTracks))
        return false;
    track->parameterId = parameter;
    track->traits = traits;
    track->creationFlag = creation != 0 ? 1 : 0;
    for (int32_t i = 0; i < tags; ++i) {
        int32_t type = 0;
        if (!c.I32(&type)) return false;
        // A link tag has a second word, the track id; the other two are the type word alone, so 4
        // bytes is the least size of a tag.
        if (type == TRACK_TAG_LINK) {
            auto* link = new TagLink();
            if (!c.I32(&link->linkedTrackId)) {
                delete link;
                return false;
            }
            track->SetTag(link);
        } else if (type == TRACK_TAG_INVISIBLE) {
            track->SetTag(new TagInvisible());
        } else if (type == TRACK_TAG_DISABLE) {
            track->SetTag(new TagDisable());
        }
    }
    for (int32_t i = 0; i < resources; ++i) {
        const char* type = nullptr;
        if (!c.String(&type)) return false;
        if (type && std::strcmp(type, "ZNAnimCurve") == 0) {
            // Registered in the curve table, where a key's curve index can find it, unlike curves
            // embedded in keys.
            CAnimCurve* curve = AnimCurve_LoadEmbedded(c, true);
            if (!curve) return false;
            track->AddOwnedCurve(curve);
        }
    }
    for (int32_t i = 0; i < subTracks; ++i) {
        CSequenceBaseTrack* sub = LoadTrack(c, depth + 1);
        if (!sub) return false;
        // Each sub-track goes to the front: the list runs in the reverse of the file's order.
        sub->parent = track;
        sub->previous = nullptr;
        sub->next = track->firstChild;
        // Records A, B, C end up as C, B, A. lastChild is set for A only, the first one read,
        // which stays last. The barriers tell the collector of the new references in both
        // directions.
        if (track->firstChild) {
            track->firstChild->previous = sub;
            GC_WriteBarrier(sub, track->firstChild);
            GC_WriteBarrier(track->firstChild, sub);
        } else {
            track->lastChild = sub;
        }
        track->firstChild = sub;
        GC_WriteBarrier(track, sub);
        GC_WriteBarrier(sub, track);
    }
    // A track type without keys has no block at all; returning here also avoids the alignment
    // skip, which could move the cursor off the next record.
    if (SequenceTrack_KeyKindOf(track->type) == SEQ_KEY_NONE) return true;
    return LoadKeyframes(c, track);
}

// Makes a track of the named type and lets FillTrack read the rest. Top-level tracks have depth 0,
// so depth 64 is still read and 65 fails. In the failing returns the comma operator runs Fail,
// then yields null.
CSequenceBaseTrack* LoadTrack(GameDataCursor& c, int32_t depth) {
    if (depth > kMaxTrackDepth)
        return c.View().Fail("tracks nested more than %d deep at offset %u", kMaxTrackDepth, c.Position()), nullptr;
    const uint32_t at = c.Position();
    const char* typeName = nullptr;
    if (!c.String(&typeName)) return nullptr;
    if (!typeName) return c.View().Fail("track record at offset %u has no type name", at), nullptr;
    static const struct {
        const char* name;
        int32_t type;
    } kTypes[] = {
        {"RealTrack", SEQ_TRACK_REAL},         {"GraphicTrack", SEQ_TRACK_GRAPHIC},
        {"InstanceTrack", SEQ_TRACK_INSTANCE}, {"ParticleTrack", SEQ_TRACK_PARTICLE},
        {"ColourTrack", SEQ_TRACK_COLOR},      {"SpriteFramesTrack", SEQ_TRACK_SPRITE_FRAMES},
        {"SequenceTrack", SEQ_TRACK_SEQUENCE}, {"AudioTrack", SEQ_TRACK_AUDIO},
        {"TextTrack", SEQ_TRACK_TEXT},         {"GroupTrack", SEQ_TRACK_GROUP},
        {"ClipMaskTrack", SEQ_TRACK_CLIPMASK}, {"ClipMask_Mask", SEQ_TRACK_CLIPMASK_MASK},
        {"ClipMask_Subject", SEQ_TRACK_CLIPMASK_SUBJECT}, {"StringTrack", SEQ_TRACK_STRING},
        {"BoolTrack", SEQ_TRACK_BOOL},
    };
    int32_t type = -1;
    // The first two characters of the stored name are not compared.
    if (std::strlen(typeName) >= 2) {
        // The length test above keeps typeName + 2 inside the string. "xxRealTrack" is found as
        // RealTrack, while a bare "RealTrack" is compared as "alTrack" and ends as an unknown
        // type.
        for (const auto& t : kTypes)
            if (std::strcmp(typeName + 2, t.name) == 0) {
                type = t.type;
                break;
            }
    }
    if (type < 0) return c.View().Fail("track record at offset %u has an unknown type \"%s\"", at, typeName), nullptr;
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    if (!track) return c.View().Fail("track type %d at offset %u could not be made", type, at), nullptr;
    if (!FillTrack(c, track, depth)) {
        DropObject(track);
        return nullptr;
    }
    return track;
}

// Message or moment keyframe blocks into a sequence's store.
bool ReadEventKeyframes(GameDataCursor& c, CSequence* sequence, CKeyFrameStore* store, bool moments) {
    // Both kinds share one layout: a head, then channels made of a number, a count and that many
    // strings. The sequence's length must have been read already, because the snap uses it: with
    // length 60, position 59.9999 becomes 60 and 59.9 stays.
    int32_t count = 0;
    if (!ReadCount(c, moments ? "moment keyframe" : "message keyframe", 20, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        KeyframeHead head;
        if (!ReadKeyframeHead(c, 8, &head)) return false;
        // The snapped position goes into the keyframe only.
        if (head.position < sequence->length && head.position > sequence->length - kEndSnap)
            head.position = sequence->length;
        auto* map = new KeyChannelMap(1);
        for (int32_t k = 0; k < head.channels; ++k) {
            int32_t channel = 0, n = 0;
            if (!c.I32(&channel) || !ReadCount(c, moments ? "moment name" : "message", 4, &n)) {
                DropChannelMap(map);
                return false;
            }
            CTrackKeyBase* key = TrackKey_Create(moments ? SEQ_KEY_MOMENT_EVENT : SEQ_KEY_MESSAGE_EVENT);
            key->channel = channel;
            for (int32_t m = 0; m < n; ++m) {
                const char* text = nullptr;
                if (!c.String(&text)) {
                    DropObject(key);
                    DropChannelMap(map);
                    return false;
                }
                if (moments) {
                    // One name is expected; of several, the first is kept.
                    auto* moment = static_cast<CMomentEventKey*>(key);
                    if (m == 0) moment->functionName.Set(text);
                } else {
                    static_cast<CMessageEventKey*>(key)->events.emplace_back(text ? text : "");
                }
            }
            if (CTrackKeyBase** old = map->Find(channel)) DropObject(*old);
            map->Insert(channel, key);
        }
        // The length in the record is read but not passed on: these keyframes get length 0. A
        // refused keyframe is dropped without failing the load.
        if (!store->AddKeyframe(head.position, 0.0f, head.stretch != 0, head.disabled != 0, map)) DropChannelMap(map);
    }
    return true;
}

}  // namespace

// A registered curve is in the table before its fields are read, so a failure has to take it out
// again with RemoveCurve; a private one is known here alone and is just dropped. On success a
// private curve is the caller's to attach.
CAnimCurve* AnimCurve_LoadEmbedded(GameDataCursor& c, bool registerCurve) {
    CAnimCurve* curve = registerCurve ? AnimCurveTable::AddCurve() : new CAnimCurve();
    if (!curve) return c.View().Fail("no room for an animation curve at offset %u", c.Position()), nullptr;
    if (!ReadCurveChannels(c, curve)) {
        if (registerCurve) AnimCurveTable::RemoveCurve(curve);
        else DropObject(curve);
        return nullptr;
    }
    return curve;
}

CSequenceBaseTrack* SequenceTrack_Load(GameDataCursor& cursor) { return LoadTrack(cursor, 0); }

// An offset of 0 means no record: the sequence keeps its constructed values and the call succeeds.
// On false it is partly filled and still the caller's: Sequence_Load leaves it in the table,
// Sequence_ReadSpriteSequence releases it.
bool Sequence_ReadRecord(CSequence* sequence, GameDataView& file, uint32_t offset) {
    if (!sequence || offset == 0) return true;
    GameDataCursor c(file, offset);
    int32_t xorigin = 0, yorigin = 0;
    if (!ReadText(c, &sequence->name) || !c.I32(&sequence->loopMode) || !c.F32(&sequence->playbackSpeed) ||
        !c.I32(&sequence->playbackSpeedType) || !c.F32(&sequence->length) || !c.I32(&xorigin) || !c.I32(&yorigin) ||
        !c.F32(&sequence->volume))
        return false;
    sequence->xOrigin = static_cast<float>(xorigin);
    sequence->yOrigin = static_cast<float>(yorigin);
    if (!ReadEventKeyframes(c, sequence, sequence->messageEvents, false)) return false;
    int32_t tracks = 0;
    if (!ReadCount(c, "track", 32, &tracks)) return false;
    for (int32_t i = 0; i < tracks; ++i) {
        CSequenceBaseTrack* track = SequenceTrack_Load(c);
        if (!track) return false;
        sequence->PushTrackFront(track);
    }
    int32_t functions = 0;
    if (!ReadCount(c, "function", 8, &functions)) return false;
    sequence->functionCount = 0;
    for (int32_t i = 0; i < functions; ++i) {
        int32_t event = 0;
        const char* name = nullptr;
        if (!c.I32(&event) || !c.String(&name)) return false;
        if (!name || !*name) continue;
        // Counts entries with a name, including those skipped below for their event number or an
        // unknown function, so it can exceed the size of the map.
        ++sequence->functionCount;
        // Events without a member name (outside 0-6) are malformed and skipped.
        if (event < 0 || event > 6) continue;
        int32_t id = -1;
        if (Function_Find(name, &id)) sequence->functions.Insert(event, id);
    }
    return ReadEventKeyframes(c, sequence, sequence->moments, true);
}

bool Sequence_Load(GameDataView& file, const GameDataChunk& chunk) {
    const char* saved = file.Context();
    file.SetContext("SEQN");
    GameDataCursor c(file, chunk);
    GameDataList list;
    bool ok = c.Skip(4) && c.List(&list);
    for (uint32_t i = 0; ok && i < list.count; ++i) {
        uint32_t offset = 0;
        ok = file.ListEntry(list, i, &offset);
        if (!ok) break;
        // In the table before its record is read, so with the collector on it is pinned while the
        // read allocates. Its name is not known yet, hence PublishName afterwards.
        auto* sequence = new CSequence();
        SequenceTables_AddSequence(sequence);
        ok = Sequence_ReadRecord(sequence, file, offset);
        // Replaces the slot number set by AddSequence with the list position; the two agree if the
        // table was empty at the start. An item with offset 0 also gets a sequence, so later items
        // keep their numbers.
        sequence->index = static_cast<int32_t>(i);
        sequence->fromGameData = 1;
        SequenceTables_PublishName(sequence);
    }
    file.SetContext(saved);
    return ok;
}

// ---- A sprite's own sequence ----

VXObjectBase* Sequence_ReadSpriteSequence(GameDataView& file, uint32_t offset, float* xorigin, float* yorigin) {
    // This sequence is not put into the table; the root entry, made before the read allocates,
    // keeps it alive. On failure it is released and the origins are not written.
    auto* sequence = new CSequence();
    GCRoots_Add(sequence);
    if (!Sequence_ReadRecord(sequence, file, offset)) {
        Sequence_ReleaseSpriteSequence(sequence);
        return nullptr;
    }
    sequence->fromGameData = 1;
    if (xorigin) *xorigin = sequence->xOrigin;
    if (yorigin) *yorigin = sequence->yOrigin;
    return sequence;
}

// Undoes the pin of Sequence_ReadSpriteSequence. With the collector off the object is destroyed
// here, so the pointer must not be used afterwards.
void Sequence_ReleaseSpriteSequence(VXObjectBase* sequence) {
    if (!sequence) return;
    GCRoots_Remove(sequence);
    if (!GC_IsEnabled()) SequenceObject_Destroy(sequence);
}

// For null or another kind of object nothing is written, so the caller has to set both outputs
// beforehand; for a sequence both pointers must be valid.
void Sequence_GetSpriteSpeed(VXObjectBase* object, float* speed, int32_t* type) {
    if (!object || object->objectKind != OBJECT_KIND_SEQUENCE) return;
    auto* sequence = static_cast<CSequence*>(object);
    *speed = sequence->playbackSpeed;
    *type = sequence->playbackSpeedType;
}

// Ignores null and other kinds. Both values are stored as given, without a range check.
void Sequence_SetSpriteSpeed(VXObjectBase* object, float speed, int32_t type) {
    if (!object || object->objectKind != OBJECT_KIND_SEQUENCE) return;
    auto* sequence = static_cast<CSequence*>(object);
    sequence->playbackSpeed = speed;
    sequence->playbackSpeedType = type;
}
