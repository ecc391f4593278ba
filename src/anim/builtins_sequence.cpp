// The sequence built-ins of the resource group and the group's newer-format block of sequence
// and animation-curve names, in the runner's order.
#include "anim/builtins_sequence.h"

#include <algorithm>
#include <vector>

#include "anim/builtins_animcurve.h"
#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "data/ds_map.h"
#include "runtime/array.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"

namespace {

// Lets scripts create, look up, edit and take apart sequences, tracks and keyframes. Nearly all
// the functions follow one path: put a fallback in the result, check the argument count, turn the
// first argument into a sequence or track, then read or change the model, so an early return
// leaves the fallback as the answer. Lists of ids are gathered in a vector and turned into a
// script array by ReturnIds. Keyframes are read through StoreOf, so a linked track answers with
// the keys of the track it leads to. One table ties script names to functions, and the register
// function adds it as a group.
#define BUILTIN(fn) void fn(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)

// A track argument: a track object, or a track id of the registry.
CSequenceBaseTrack* TrackFromArg(const RValue& value) {
    // An object of another kind gives null here and is not tried as an id; any value that is not
    // an object is converted to an integer and looked up in the registry.
    if (value.Kind() == KIND_OBJECT) {
        return value.obj && value.obj->objectKind == OBJECT_KIND_SEQUENCE_TRACK
                   ? static_cast<CSequenceBaseTrack*>(value.obj)
                   : nullptr;
    }
    return SequenceTrackRegistry::Find(RValue_ToInt32(&value));
}

// The store a track's keyframes are in (following a link to the last track of its chain).
CKeyFrameStore* StoreOf(CSequenceBaseTrack* track) {
    // When the link leads nowhere, or its end has no store, the track's own store is used. That
    // may be null too, so callers test the result. The track itself must not be null.
    CSequenceBaseTrack* holder = SequenceTrack_ResolveLink(track);
    CKeyFrameStore* store = holder ? holder->GetKeyframeStore() : nullptr;
    return store ? store : track->GetKeyframeStore();
}

// Ids go out as reals, the script number type. An empty vector gives an empty array, which a
// script can tell apart from the -1 or 0 fallback.
void ReturnIds(RValue& result, const std::vector<int32_t>& ids) {
    RefDynamicArrayOfRValue* array = Array_Create(&result, static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) array->elements[i] = static_cast<double>(ids[i]);
}

// Checks the argument count; false (with the error) when it differs.
bool Count(int argc, int wanted, const char* message) {
    // The message is passed as data to a fixed "%s" format, so a percent sign in it would be
    // printed and not read as a format code.
    if (argc == wanted) return true;
    Runtime_ReportError("%s", message);
    return false;
}

// Reads no arguments, so it has no count check; the only failure is the tables not giving a
// sequence.
void F_SequenceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    CSequence* s = SequenceTables_CreateSequence();
    if (!s) {
        Runtime_ReportError("sequence_create() - could not create new sequence");
        return;
    }
    RValue_SetObject(&result, s);
}

// The result stays -1 after a successful removal as well, so a script learns the outcome from
// sequence_exists and not from this value.
BUILTIN(F_SequenceDestroy) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_destroy() - requires a sequence ID or object")) return;
    CSequence* s = Sequence_FromArg(args[0]);
    // Resolving the argument is not enough: the sequence must also be held by the tables before it
    // may be removed from them.
    if (!s || !SequenceTables_ContainsSequence(s)) {
        Runtime_ReportError("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences that came with the game data are refused, so only those made while the game runs
    // can be removed.
    if (s->fromGameData) {
        Runtime_ReportError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    SequenceTables_RemoveSequence(s);
}

// Answers 1 or 0 for an argument of either form; -1 remains only when the argument count is wrong.
BUILTIN(F_SequenceExists) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_exists() - requires a sequence ID or struct")) return;
    const RValue& v = args[0];
    if (v.Kind() == KIND_OBJECT) {
        // The kind is tested before the tables are asked, so an object of another kind, or a null
        // one, gives 0 without a table search.
        result = v.obj && v.obj->objectKind == OBJECT_KIND_SEQUENCE && SequenceTables_ContainsSequence(v.obj) ? 1.0
                                                                                                              : 0.0;
        return;
    }
    result = SequenceTables::GetSequence(RValue_ToInt32(&v)) ? 1.0 : 0.0;
}

BUILTIN(F_SequenceGet) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get() - requires a sequence ID")) return;
    CSequence* s = Sequence_FromArg(args[0]);
    // Unlike the property getters below, which quietly keep -1, a sequence that cannot be found is
    // reported as an error here.
    if (!s) {
        Runtime_ReportError("sequence_get() - specified sequence not valid");
        return;
    }
    RValue_SetObject(&result, s);
}

// For this and the next three getters, an argument that names no sequence leaves -1 in the result
// and reports nothing. A sequence without a name gives an empty string, so the type of the answer
// tells the two cases apart.
BUILTIN(F_SequenceGetName) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_name() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) RValue_SetString(&result, s->name.OrEmpty());
}
BUILTIN(F_SequenceGetLength) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_length() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) result = static_cast<double>(s->length);
}
// Returns the playback speed as stored, which may be a fraction.
BUILTIN(F_SequenceGetFps) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_fps() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) result = static_cast<double>(s->playbackSpeed);
}
BUILTIN(F_SequenceGetLoopmode) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_loopmode() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) result = static_cast<double>(s->loopMode);
}

// The four setters from here on leave -1 in the result whether or not they changed anything.
BUILTIN(F_SequenceName) {
    result = -1.0;
    if (!Count(argc, 2, "sequence_name() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) {
        // The new name must be stored before it is published, since publishing is given only the
        // sequence.
        s->name.Set(Arg_GetString(args, 1));
        SequenceTables_PublishName(s);
    }
}
BUILTIN(F_SequenceLength) {
    result = -1.0;
    if (!Count(argc, 2, "sequence_length() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) {
        // The length is read as a whole number of frames and kept as a float; zero and negative
        // values become 0. For example 90 is stored as 90.0 and -5 as 0.0.
        const int32_t frames = Arg_GetInt32(args, 1);
        s->length = frames > 0 ? static_cast<float>(frames) : 0.0f;
    }
}
BUILTIN(F_SequenceFps) {
    result = -1.0;
    if (!Count(argc, 2, "sequence_fps() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) {
        // Read as a float, so a speed such as 29.97 keeps its fraction. Negative values become 0,
        // and so does NaN, because it fails the comparison.
        const float speed = Arg_GetFloat(args, 1);
        s->playbackSpeed = speed > 0 ? speed : 0.0f;
    }
}
BUILTIN(F_SequenceLoopmode) {
    result = -1.0;
    if (!Count(argc, 2, "sequence_loopmode() - wrong number of arguments")) return;
    if (CSequence* s = Sequence_FromArg(args[0])) s->loopMode = Arg_GetInt32(args, 1);
}

BUILTIN(F_SequenceGetTracks) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_tracks() - wrong number of arguments")) return;
    CSequence* s = Sequence_FromArg(args[0]);
    if (!s) return;
    std::vector<int32_t> ids;
    // Lists only the top-level tracks, in sibling order. Nested tracks are reached by calling
    // sequence_track_get_tracks on these ids.
    for (CSequenceBaseTrack* t = s->firstTrack; t; t = t->next) ids.push_back(t->id);
    ReturnIds(result, ids);
}

// The object indices of the sequence's instance tracks, at any depth, each once.
void CollectObjects(CSequenceBaseTrack* first, std::vector<int32_t>* out, int32_t depth) {
    // Bounds the recursion: levels 0 to 64 are visited and anything deeper is left out without an
    // error.
    if (depth > 64) return;
    for (CSequenceBaseTrack* t = first; t; t = t->next) {
        if (t->type == SEQ_TRACK_INSTANCE) {
            // Going through StoreOf means that a linked instance track adds the objects of the
            // track it links to.
            CKeyFrameStore* store = StoreOf(t);
            // The store is tested in the loop condition, so a track without one is passed over but
            // its children are still visited below.
            for (int32_t k = 0; store && k < store->count; ++k) {
                Keyframe* keyframe = store->keyframes[k];
                if (!keyframe || !keyframe->channels) continue;
                for (auto& entry : *keyframe->channels) {
                    if (!entry.value || entry.value->keyKind != SEQ_KEY_INSTANCE) continue;
                    const int32_t object = static_cast<CInstanceTrackKey*>(entry.value)->objectIndex;
                    // The linear search keeps the order of first appearance: keys with objects 4,
                    // 7, 4 give 4, 7.
                    if (std::find(out->begin(), out->end(), object) == out->end()) out->push_back(object);
                }
            }
        }
        // Children are searched under tracks of every type, not just instance tracks, so instance
        // tracks nested in other tracks are found too.
        CollectObjects(t->firstChild, out, depth + 1);
    }
}

BUILTIN(F_SequenceGetObjects) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_get_objects() - wrong number of arguments")) return;
    CSequence* s = Sequence_FromArg(args[0]);
    if (!s) return;
    std::vector<int32_t> objects;
    // The vector starts empty and is shared by the whole recursion, which is what makes an object
    // appear once across all tracks and not once per track.
    CollectObjects(s->firstTrack, &objects, 0);
    ReturnIds(result, objects);
}

BUILTIN(F_SequenceTrackNew) {
    result = -1.0;
    if (!Count(argc, 1, "sequencetrack_new() - requires a type parameter")) return;
    CSequenceBaseTrack* track = SequenceTrack_Create(Arg_GetInt32(args, 0));
    // A type that SequenceTrack_Create does not support comes back as null; the script gets the
    // error and the result keeps -1.
    if (!track) {
        Runtime_ReportError("Unsupported track type");
        return;
    }
    RValue_SetObject(&result, track);
}

// The key kind of a keyframe or keyframe-data type (the track types with keys, 15 messages and
// 16 moments); SEQ_KEY_NONE for anything else.
SequenceKeyKind KeyKindOfType(int32_t type) {
    // These two types are settled before the track lookup is asked; any other number gets whatever
    // kind the lookup gives it.
    if (type == 15) return SEQ_KEY_MESSAGE_EVENT;
    if (type == 16) return SEQ_KEY_MOMENT_EVENT;
    return SequenceTrack_KeyKindOf(type);
}

BUILTIN(F_SequenceKeyframeNew) {
    result = -1.0;
    if (!Count(argc, 1, "sequencekeyframe_new() - requires a type parameter")) return;
    const SequenceKeyKind kind = KeyKindOfType(Arg_GetInt32(args, 0));
    // The kind is checked before the keyframe is built, so no keyframe of kind SEQ_KEY_NONE can
    // reach a script from here.
    if (kind == SEQ_KEY_NONE) {
        Runtime_ReportError("Unsupported keyframe type");
        return;
    }
    // The new keyframe goes only into the result and belongs to no track yet; the script has to
    // place it in one.
    RValue_SetObject(&result, new Keyframe(kind));
}

BUILTIN(F_SequenceKeyframedataNew) {
    result = -1.0;
    if (!Count(argc, 1, "sequencekeyframedata_new() - requires a type parameter")) return;
    const SequenceKeyKind kind = KeyKindOfType(Arg_GetInt32(args, 0));
    // Two failures end in the same message: a type without a key kind, for which nothing is
    // created, and a kind TrackKey_Create returns null for.
    CTrackKeyBase* key = kind == SEQ_KEY_NONE ? nullptr : TrackKey_Create(kind);
    if (!key) {
        Runtime_ReportError("Unsupported keyframe type");
        return;
    }
    RValue_SetObject(&result, key);
}

BUILTIN(F_SequenceTrackGetName) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_track_get_name() - wrong number of arguments")) return;
    if (CSequenceBaseTrack* t = TrackFromArg(args[0])) RValue_SetString(&result, t->name.OrEmpty());
}
BUILTIN(F_SequenceTrackGetType) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_track_get_type() - wrong number of arguments")) return;
    if (CSequenceBaseTrack* t = TrackFromArg(args[0])) result = static_cast<double>(t->type);
}
BUILTIN(F_SequenceTrackGetTracks) {
    // The fallback is 0 here, not -1 as in sequence_get_tracks, so a script sees 0 for an unknown
    // track and an array for a known one, even without children.
    result = 0.0;
    if (!Count(argc, 1, "sequence_track_get_tracks() - wrong number of arguments")) return;
    CSequenceBaseTrack* t = TrackFromArg(args[0]);
    if (!t) return;
    std::vector<int32_t> ids;
    // Walks the direct children only; deeper levels need another call with a child's id.
    for (CSequenceBaseTrack* c = t->firstChild; c; c = c->next) ids.push_back(c->id);
    ReturnIds(result, ids);
}
BUILTIN(F_SequenceTrackGetNumkeyframes) {
    result = 0.0;
    if (!Count(argc, 1, "sequence_track_get_numkeyframes() - wrong number of arguments")) return;
    CSequenceBaseTrack* t = TrackFromArg(args[0]);
    if (!t) return;
    // For a linked track this is the key count of the track at the end of the link, in line with
    // what sequence_track_get_keyframe can fetch.
    CKeyFrameStore* store = StoreOf(t);
    result = static_cast<double>(store ? store->GetCount() : 0);
}
BUILTIN(F_SequenceTrackGetAnimcurves) {
    result = -1.0;
    if (!Count(argc, 1, "sequence_track_get_animcurves() - wrong number of arguments")) return;
    CSequenceBaseTrack* t = TrackFromArg(args[0]);
    if (!t) return;
    std::vector<int32_t> ids;
    // An empty slot is listed as -1 and not skipped, so positions in the array match positions in
    // the track's curve list.
    for (CAnimCurve* curve : t->ownedCurves) ids.push_back(curve ? curve->index : -1);
    ReturnIds(result, ids);
}

// Describes one keyframe as a new map: four entries common to all keys, then entries that depend
// on the kind of its first key. The result is the map's id, or -1 when there is nothing to
// describe. Nothing here frees the map, so that falls to the script.
BUILTIN(F_SequenceTrackGetKeyframe) {
    result = -1.0;
    if (!Count(argc, 2, "sequence_track_get_keyframe() - wrong number of arguments")) return;
    CSequenceBaseTrack* t = TrackFromArg(args[0]);
    const int32_t index = Arg_GetInt32(args, 1);
    if (!t || index < 0) return;
    const int32_t type = t->type;
    // Only these track types are described. Type 8, for instance, returns -1 before its store is
    // looked at.
    if (!((type >= 1 && type <= 7) || type == 14 || type == 17 || type == 18)) return;
    CKeyFrameStore* store = StoreOf(t);
    // The index is checked against the resolved store, whose count for a linked track is that of
    // the track it leads to. Negative indices were turned away above.
    if (!store || index >= store->count || !store->keyframes[index]) return;
    Keyframe* keyframe = store->keyframes[index];
    CTrackKeyBase* key = nullptr;
    if (keyframe->channels) {
        // Only the first channel is described: the loop takes one entry and stops. If that entry
        // holds null, the function returns -1 even when later channels have keys.
        for (auto& entry : *keyframe->channels) {
            key = entry.value;
            break;
        }
    }
    // A keyframe without channels has no key data to describe.
    if (!key) return;
    // The map is created only after every check has passed, so a call that returns -1 leaves no
    // stray map behind.
    const int32_t map = DsMap_CreateWithPairs(0);
    auto real = [map](const char* name, double v) { DsMap_AddReal(map, name, v); };
    // A null string is stored as an empty one, so the entry is present either way.
    auto text = [map](const char* name, const char* v) { DsMap_AddStringLocked(map, name, v ? v : ""); };
    real("key", keyframe->position);
    real("length", keyframe->length);
    real("stretch", keyframe->stretch ? 1 : 0);
    real("disabled", keyframe->disabled ? 1 : 0);
    // Each cast relies on keyKind matching the key's real class, so a new key class needs its own
    // kind and case. Kinds without a case give a map with only the four common entries.
    switch (key->keyKind) {
        case SEQ_KEY_GRAPHIC: real("sprite_index", static_cast<CGraphicTrackKey*>(key)->spriteIndex); break;
        case SEQ_KEY_AUDIO: {
            auto* k = static_cast<CAudioTrackKey*>(key);
            real("sound_index", k->soundIndex);
            real("emitter_index", k->emitterIndex);
            real("mode", k->playbackMode);
            break;
        }
        case SEQ_KEY_REAL: {
            auto* k = static_cast<CRealTrackKey*>(key);
            real("value", k->value);
            // Stays -1 unless the curve is really found: an embedded curve is searched for among
            // the track's own curves, any other in the shared curve table. A key that refers to a
            // curve which no longer exists therefore reports -1 and not a stale index.
            int32_t curve = -1;
            if (k->curveIndex != -1) {
                if (k->hasEmbeddedCurve) {
                    for (CAnimCurve* owned : t->ownedCurves)
                        if (owned && owned->index == k->curveIndex) curve = owned->index;
                } else if (CAnimCurve* found = AnimCurveTable::GetCurve(k->curveIndex)) {
                    curve = found->index;
                }
            }
            real("curve_index", curve);
            break;
        }
        case SEQ_KEY_COLOR: real("value", static_cast<CColorTrackKey*>(key)->colour); break;
        case SEQ_KEY_BOOL: real("value", static_cast<CBoolTrackKey*>(key)->value ? 1 : 0); break;
        case SEQ_KEY_STRING: text("value", static_cast<CStringTrackKey*>(key)->value.Get()); break;
        case SEQ_KEY_SEQUENCE: real("sequence_index", static_cast<CSequenceTrackKey*>(key)->sequenceIndex); break;
        case SEQ_KEY_INSTANCE: real("object_index", static_cast<CInstanceTrackKey*>(key)->objectIndex); break;
        case SEQ_KEY_TEXT: {
            auto* k = static_cast<CTextTrackKey*>(key);
            text("text", k->text.Get());
            real("wrap", k->wrap == 1 ? 1 : 0);
            // One integer holds both alignments: bits 8 to 15 the vertical, bits 0 to 7 the
            // horizontal. A value of 0x0102 gives alignmentV 1 and alignmentH 2.
            real("alignmentV", (k->alignment >> 8) & 0xFF);
            real("alignmentH", k->alignment & 0xFF);
            real("font_index", k->fontIndex);
            break;
        }
        case SEQ_KEY_PARTICLE: real("particle_index", static_cast<CParticleTrackKey*>(key)->particleSystemIndex); break;
        default: break;
    }
    result = static_cast<double>(map);
}

BUILTIN(F_SequenceInstanceOverrideObject) {
    result = -1.0;
    if (!Count(argc, 3, "sequence_instance_override_object() - wrong number of arguments")) return;
    const RValue& v = args[0];
    // Only a sequence instance object is accepted, not a number; the check must come before the
    // cast below.
    if (!SequenceObject_IsKind(v, OBJECT_KIND_SEQUENCE_INSTANCE)) {
        Runtime_ReportError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(v.obj);
    CSequence* sequence = SequenceTables::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    // The sequence is on the track stack while the binding runs. Push and pop must stay paired, so
    // no return may be added between them.
    SequenceTrackStack_Push(sequence);
    // The object's instance tracks play the given instance (or an instance of the given object)
    // from now on.
    SequenceInstance_BindInstances(instance, sequence->firstTrack, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), -1);
    SequenceTrackStack_Pop();
}

#undef BUILTIN

// The resource group's newer-format block of sequence and animation-curve names, in order.
const BuiltinDef kSequenceBlock[] = {
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopmode, 2},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_get_length", F_SequenceGetLength, 1},
    {"sequence_get_fps", F_SequenceGetFps, 1},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumkeyframes, 1},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1},
    {"animcurve_get", F_AnimcurveGet, 1},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy, 1},
    {"animcurve_exists", F_AnimcurveExists, 1},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1},
    {"sequence_track_new", F_SequenceTrackNew, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
};
// Adding or removing a row stops the build until this number is changed with it, which guards
// against dropping a name unnoticed.
static_assert(sizeof kSequenceBlock / sizeof kSequenceBlock[0] == 33, "the block's 33 names");

}  // namespace

// The row count is taken from the array's size, so the table can change without touching this
// call.
void SequenceResource_Register() {
    Function_AddGroup(kSequenceBlock, static_cast<int32_t>(sizeof kSequenceBlock / sizeof kSequenceBlock[0]));
}
