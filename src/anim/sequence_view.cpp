/*
 * Lets scripts read and write sequences through a table of getter and setter pairs, which is
 * installed on the sequence class at the end. The seqview helpers do the shared work of index
 * arguments, text and arrays. Tracks and keyframes reach a script as a new array, so changing that
 * array has no effect until it is assigned back. List setters check the whole array first, then
 * rebuild the list and, with the collector off, destroy what was dropped from it.
 */
#include "anim/sequence_view.h"

#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

// ---- Shared accessor helpers ------------------------------------------------------------------------

int32_t seqview::IndexOf(int argc, RValue* args, int at) {
    // A missing, undefined or unset argument means the whole property. Getters look for the index
    // at argument 0, setters at 1, because the value comes first there.
    if (argc <= at) return WHOLE_VALUE_INDEX;
    const RValue& v = args[at];
    if (v.Kind() == KIND_UNDEFINED || v.Kind() == KIND_UNSET) return WHOLE_VALUE_INDEX;
    return RValue_ToInt32(&v);
}

// True means that an error has been reported and the accessor must return without touching the
// property.
bool seqview::RejectIndex(int argc, RValue* args, int at) {
    if (IndexOf(argc, args, at) == WHOLE_VALUE_INDEX) return false;
    Runtime_ReportError("trying to index a property which is not an array");
    return true;
}

// Text converted from another type is allocated for this call and freed after Set, so the field
// has to keep its own copy. A failed conversion stores an empty text.
void seqview::SetText(SeqText& field, const RValue& value) {
    if (value.Kind() == KIND_STRING) {
        field.Set(value.AsCStringOrEmpty());
        return;
    }
    char* text = RValue_ToText(&value);
    field.Set(text ? text : "");
    if (text) MemFree(text);
}

void seqview::ReturnText(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }

// The array is new on each call, but its elements are the live objects themselves, so edits to an
// element act on the sequence.
void seqview::ReturnObjects(RValue& result, VXObjectBase* const* objects, int32_t count) {
    RefDynamicArrayOfRValue* array = Array_Create(&result, count);
    for (int32_t i = 0; i < count; ++i) RValue_SetObjectIn(array, &array->elements[i], objects[i]);
}

// False has two meanings, told apart by failed: the value is no array (failed is false, nothing
// reported), or it has a length but no elements (failed is true, error reported). An empty array
// is accepted. The view points into the argument's own elements and is valid only as long as that
// array.
bool seqview::ArrayArgument(const RValue& value, const char* property, RefArrayView* out, bool* failed) {
    *failed = false;
    if (value.Kind() != KIND_ARRAY || !value.arr) return false;
    if (value.arr->length > 0 && !value.arr->elements) {
        Runtime_ReportError("Invalid array passed to %s property", property);
        *failed = true;
        return false;
    }
    out->elements = value.arr->elements;
    out->length = value.arr->length;
    return true;
}

// The list is gathered first because its length is needed for the range test. With 3 tracks,
// indices 0 to 2 give a track; 3 or -5 reports an error and leaves the result alone.
void seqview::ReturnTrackList(RValue& result, CSequenceBaseTrack* first, int argc, RValue* args) {
    std::vector<VXObjectBase*> tracks;
    for (CSequenceBaseTrack* t = first; t; t = t->next) tracks.push_back(t);
    const int32_t index = IndexOf(argc, args, 0);
    const auto count = static_cast<int32_t>(tracks.size());
    if (index == WHOLE_VALUE_INDEX) {
        ReturnObjects(result, tracks.data(), count);
    } else if (index < 0 || index >= count) {
        Runtime_ReportError("trying to access index %d from an array with %d elements", index, count);
    } else {
        RValue_SetObject(&result, tracks[static_cast<size_t>(index)]);
    }
}

// Two passes: the first checks each entry, the second appends. On false nothing has been added, so
// the setter can return with the old list intact.
bool seqview::TrackListArgument(int argc, RValue* args, std::vector<CSequenceBaseTrack*>* items) {
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the tracks property");
        return false;
    }
    RefArrayView array;
    bool failed = false;
    if (!ArrayArgument(args[0], "tracks", &array, &failed)) return false;
    for (int32_t i = 0; i < array.length; ++i) {
        if (!SequenceObject_IsKind(array.elements[i], OBJECT_KIND_SEQUENCE_TRACK)) {
            Runtime_ReportError("Entry %d in array passed to tracks property is not a track", i);
            return false;
        }
    }
    for (int32_t i = 0; i < array.length; ++i) items->push_back(static_cast<CSequenceBaseTrack*>(array.elements[i].obj));
    return true;
}

// Without the collector nobody else frees a track taken off a list. Tracks are compared by
// address: with old A, B, C and kept B, tracks A and C are destroyed.
void seqview::DestroyDroppedTracks(const std::vector<CSequenceBaseTrack*>& old,
                                   const std::vector<CSequenceBaseTrack*>& kept) {
    if (GC_IsEnabled()) return;
    for (CSequenceBaseTrack* t : old) {
        bool stays = false;
        for (CSequenceBaseTrack* item : kept) stays = stays || item == t;
        if (!stays) SequenceObject_Destroy(t);
    }
}

// Takes a track out of whatever list it is in before it joins another. A sub-track knows its
// parent, but a top-level track has no pointer to its sequence, so the tracks of the table's
// sequences are searched for it.
void seqview::UnlinkTrack(CSequenceBaseTrack* track) {
    if (track->parent) {
        track->parent->RemoveChild(track);
        return;
    }
    const SequenceTables& tables = g_SequenceTables;
    for (int32_t i = 0; i < tables.sequenceCapacity; ++i) {
        CSequence* s = tables.sequences[i];
        if (!s) continue;
        for (CSequenceBaseTrack* at = s->firstTrack; at; at = at->next) {
            if (at != track) continue;
            s->RemoveTrack(track);
            return;
        }
    }
    if (track->previous) track->previous->next = track->next;
    if (track->next) track->next->previous = track->previous;
    track->next = track->previous = nullptr;
}

// The cast treats an array of Keyframe pointers as one of base pointers, which needs the base
// object to lie at the start of Keyframe.
void seqview::ReadStoreKeyframes(RValue& result, CKeyFrameStore* store) {
    ReturnObjects(result, reinterpret_cast<VXObjectBase* const*>(store->keyframes), store->count);
}

// A value that is not an array is ignored without a message. Entries are checked and collected
// before the store is touched, so one bad entry leaves the old keyframes in place.
void seqview::WriteStoreKeyframes(CKeyFrameStore* store, const RValue& value) {
    if (value.Kind() != KIND_ARRAY || !value.arr) return;
    const int32_t n = value.arr->length;
    if (n > 0 && !value.arr->elements) return;
    std::vector<Keyframe*> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const RValue& e = value.arr->elements[i];
        if (!SequenceObject_IsKind(e, OBJECT_KIND_KEYFRAME)) {
            Runtime_ReportError("Invalid value found in keyframe array passed to keyframes property");
            return;
        }
        items[static_cast<size_t>(i)] = static_cast<Keyframe*>(e.obj);
    }
    // Old keyframes missing from the new list are destroyed here; those in both survive. The slots
    // are nulled as well, so that Assign finds no pointer to a destroyed keyframe.
    if (!GC_IsEnabled()) {
        for (int32_t k = 0; k < store->count; ++k) {
            Keyframe* old = store->keyframes[k];
            bool kept = false;
            for (Keyframe* item : items) kept = kept || item == old;
            if (old && !kept) SequenceObject_Destroy(old);
            store->keyframes[k] = nullptr;
        }
    }
    store->Assign(items.data(), n);
}

// ---- Sequence properties ---------------------------------------------------------------------------

namespace {

using seqview::IndexOf;
using seqview::RejectIndex;

// Null for another kind of object; the accessors then return without a message and leave the
// result as it was.
CSequence* Seq(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(self) : nullptr;
}

#define SEQ_GETTER(fn) void fn(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
// A setter gets the value in args[0] and an optional index in args[1].
#define SEQ_SETTER(fn) void fn(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

SEQ_GETTER(GetName) {
    CSequence* s = Seq(self);
    if (!s || RejectIndex(argc, args, 0)) return;
    seqview::ReturnText(result, s->name.Get());
}
SEQ_SETTER(SetName) {
    CSequence* s = Seq(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    seqview::SetText(s->name, args[0]);
    // Called after the field is written, because the name is taken from the sequence.
    SequenceTables_PublishName(s);
}

// A mode in 0..highest is stored; another value is refused with a console line.
void SetMode(int32_t* field, const RValue& value, int32_t highest, const char* property) {
    const int32_t mode = RValue_ToInt32(&value);
    if (mode < 0 || mode > highest) {
        g_DebugConsole->Output("Trying to set %s property of sequence to out-of-bounds value %f\n", property,
                               RValue_ToReal(&value));
        return;
    }
    *field = mode;
}

SEQ_GETTER(GetLoopMode) {
    CSequence* s = Seq(self);
    if (!s || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(s->loopMode);
}
SEQ_SETTER(SetLoopMode) {
    CSequence* s = Seq(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    SetMode(&s->loopMode, args[0], 2, "loopmode");
}
SEQ_GETTER(GetSpeedType) {
    CSequence* s = Seq(self);
    if (!s || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(s->playbackSpeedType);
}
SEQ_SETTER(SetSpeedType) {
    CSequence* s = Seq(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    SetMode(&s->playbackSpeedType, args[0], 1, "playbackSpeedType");
}

// Float fields; `floor0` stores values below 0 as 0, `positive` values not above 0 as 0.
enum class Clamp { None, Floor0, Positive };
// Makes a getter and setter for one field. A length of -2 is stored as 0. The Positive test is
// written as !(v > 0) so that NaN, which fails any comparison, becomes 0 too. Values are narrowed
// to float, so 0.1 reads back slightly changed.
#define SEQ_FLOAT(field, clamp)                                                    \
    SEQ_GETTER(Get_##field) {                                                      \
        CSequence* s = Seq(self);                                                  \
        if (!s || RejectIndex(argc, args, 0)) return;                              \
        result = static_cast<double>(s->field);                                    \
    }                                                                              \
    SEQ_SETTER(Set_##field) {                                                      \
        CSequence* s = Seq(self);                                                  \
        if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;                  \
        double v = RValue_ToReal(&args[0]);                                        \
        if (clamp == Clamp::Floor0 && v < 0) v = 0;                                \
        if (clamp == Clamp::Positive && !(v > 0)) v = 0;                           \
        s->field = static_cast<float>(v);                                          \
    }
SEQ_FLOAT(playbackSpeed, Clamp::None)
SEQ_FLOAT(length, Clamp::Floor0)
SEQ_FLOAT(xOrigin, Clamp::None)
SEQ_FLOAT(yOrigin, Clamp::None)
SEQ_FLOAT(volume, Clamp::Positive)
#undef SEQ_FLOAT

void GetEventKeyframes(RValue& result, CSequence* s, CKeyFrameStore* store, int argc, RValue* args) {
    if (!s || RejectIndex(argc, args, 0)) return;
    if (!store) {
        result = -1.0;
        return;
    }
    seqview::ReadStoreKeyframes(result, store);
}
// Replaces the keyframes as a whole; a single element cannot be assigned. A missing store is an
// error here, while the getter answers -1.
void SetEventKeyframes(CSequence* s, CKeyFrameStore* store, int argc, RValue* args) {
    if (!s || argc < 1) return;
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the keyframes property");
        return;
    }
    if (!store) {
        Runtime_ReportError("Sequence data is corrupted");
        return;
    }
    seqview::WriteStoreKeyframes(store, args[0]);
}
SEQ_GETTER(GetMessages) {
    CSequence* s = Seq(self);
    GetEventKeyframes(result, s, s ? s->messageEvents : nullptr, argc, args);
}
SEQ_SETTER(SetMessages) {
    CSequence* s = Seq(self);
    SetEventKeyframes(s, s ? s->messageEvents : nullptr, argc, args);
}
SEQ_GETTER(GetMoments) {
    CSequence* s = Seq(self);
    GetEventKeyframes(result, s, s ? s->moments : nullptr, argc, args);
}
SEQ_SETTER(SetMoments) {
    CSequence* s = Seq(self);
    SetEventKeyframes(s, s ? s->moments : nullptr, argc, args);
}

SEQ_GETTER(GetTracks) {
    if (CSequence* s = Seq(self)) seqview::ReturnTrackList(result, s->firstTrack, argc, args);
}

SEQ_SETTER(SetTracks) {
    CSequence* s = Seq(self);
    std::vector<CSequenceBaseTrack*> items;
    if (!s || argc < 1 || !seqview::TrackListArgument(argc, args, &items)) return;
    // The old tracks are noted down before ClearTrackList, since DestroyDroppedTracks needs them
    // once the list is empty.
    std::vector<CSequenceBaseTrack*> old;
    for (CSequenceBaseTrack* t = s->firstTrack; t; t = t->next) old.push_back(t);
    s->ClearTrackList();
    // Runs while no track is linked into this sequence's list, so a destroyed track cannot remain
    // in it.
    seqview::DestroyDroppedTracks(old, items);
    // Each goes to the head: the list runs in the reverse of the array's order.
    for (CSequenceBaseTrack* t : items) {
        // A track still in another list leaves it first; one given twice is linked once, at its
        // last place.
        s->RemoveTrack(t);
        // UnlinkTrack searches the table only, and this sequence may be outside it, hence the
        // separate RemoveTrack before. For the array A, B, A the list grows as A, then B, A, and
        // ends as A, B.
        seqview::UnlinkTrack(t);
        s->PushTrackFront(t);
    }
}

#undef SEQ_GETTER
#undef SEQ_SETTER

// Script name, getter, setter. The script names need not match the fields: "xorigin" stands for
// xOrigin.
const NativePropertyRecord kSequenceProperties[] = {
    {"name", GetName, SetName},
    {"loopmode", GetLoopMode, SetLoopMode},
    {"playbackSpeed", Get_playbackSpeed, Set_playbackSpeed},
    {"playbackSpeedType", GetSpeedType, SetSpeedType},
    {"length", Get_length, Set_length},
    {"xorigin", Get_xOrigin, Set_xOrigin},
    {"yorigin", Get_yOrigin, Set_yOrigin},
    {"volume", Get_volume, Set_volume},
    {"messageEventKeyframes", GetMessages, SetMessages},
    {"momentKeyframes", GetMoments, SetMoments},
    {"tracks", GetTracks, SetTracks},
};

}  // namespace

// Installs the sequence properties, then the views for tracks, keyframes and instances. The count
// is computed from the table, so a new row needs no change here.
void SequenceScriptViews_Install() {
    SequenceNativeClass_Install(g_SequenceClass, kSequenceProperties,
                                static_cast<int32_t>(sizeof kSequenceProperties / sizeof kSequenceProperties[0]));
    TrackScriptViews_Install();
    KeyframeScriptViews_Install();
    InstanceScriptViews_Install();
}
