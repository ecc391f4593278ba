// The script view of tracks (the ten common properties, the clip-mask track's mask and subject,
// the parameter tracks' interpolation) and of keyframe stores (their "keyframes" member).
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_view.h"
#include "runtime/console.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"

namespace {

using seqview::IndexOf;
using seqview::RejectIndex;

// Both macros give the native property signature. A setter receives the new value in args[0] and
// an optional index after it, which is why the index helpers are passed position 1 in setters and
// 0 in getters.
#define GETTER(fn) void fn(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
#define SETTER(fn) void fn(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

CSequenceBaseTrack* Track(VXObjectBase* self) {
    // The kind is checked before the cast, so a property used on some other object yields null and
    // the accessors leave without touching the result.
    return self && self->objectKind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(self) : nullptr;
}

// The track a link tag resolves to (not the track itself), or null.
CSequenceBaseTrack* LinkedTrack(CSequenceBaseTrack* t) {
    // Without a link tag the chain is not walked at all. A link that leads back to the same track
    // also counts as unlinked.
    if (!t->GetTag(TRACK_TAG_LINK)) return nullptr;
    CSequenceBaseTrack* linked = SequenceTrack_ResolveLink(t);
    return linked == t ? nullptr : linked;
}

// The store that the track's keyframes live in: the linked chain's last track's, else its own.
CKeyFrameStore* ResolvedStore(CSequenceBaseTrack* t) {
    if (CSequenceBaseTrack* linked = LinkedTrack(t)) return linked->GetKeyframeStore();
    return t->GetKeyframeStore();
}

GETTER(GetType) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(t->type);
}
GETTER(GetName) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    seqview::ReturnText(result, t->name.Get());
}
SETTER(SetName) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || argc < 1 || RejectIndex(argc, args, 1)) return;
    seqview::SetText(t->name, args[0]);
    // Runs after the new name is stored, so that resolving the parameter sees it; "subType" reads
    // the parameterId kept on the track.
    SequenceTrack_ResolveParameter(t);
}
GETTER(GetSubType) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(t->parameterId);
}
GETTER(GetTraits) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(t->traits);
}
SETTER(SetTraits) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || argc < 1 || RejectIndex(argc, args, 1)) return;
    t->traits = RValue_ToInt32(&args[0]);
}

GETTER(GetTracks) {
    // The list starts at the first child and follows the sibling links. Any index is passed on to
    // the helper instead of being rejected, because single elements can be read here.
    if (CSequenceBaseTrack* t = Track(self)) seqview::ReturnTrackList(result, t->firstChild, argc, args);
}

// Replaces all children. The argument is parsed first, so an invalid one leaves the current
// children in place.
SETTER(SetTracks) {
    CSequenceBaseTrack* t = Track(self);
    std::vector<CSequenceBaseTrack*> items;
    if (!t || argc < 1 || !seqview::TrackListArgument(argc, args, &items)) return;
    std::vector<CSequenceBaseTrack*> old;
    // The children are copied out before any removal, because removing one while walking would
    // disturb the next links the walk depends on.
    for (CSequenceBaseTrack* c = t->firstChild; c; c = c->next) old.push_back(c);
    for (CSequenceBaseTrack* c : old) t->RemoveChild(c);
    // Gets both the old and the new list, so that a child appearing in both survives. It runs
    // after the removal, when no old child hangs in this track's list any more.
    seqview::DestroyDroppedTracks(old, items);
    // The list keeps the array's order. A track still in another list leaves it first, so that
    // it never sits in two.
    // A track cannot hold itself or a track above it: such entries are left out.
    for (CSequenceBaseTrack* item : items) {
        bool above = false;
        // The walk starts at the track itself and climbs to the root. If P is the parent of this
        // track, the array [A, P, B] leaves the children A and B. Letting P in would close a loop
        // that walks over parents or children would never leave.
        for (CSequenceBaseTrack* up = t; up; up = up->parent) above = above || up == item;
        if (above) continue;
        // This also settles duplicates: [A, B, A] ends as B, A, because the second A is taken out
        // of its first place before being appended.
        seqview::UnlinkTrack(item);
        t->AppendChild(item);
    }
}

// "visible" and "enabled": a tag of the kind means the state is off.
void GetTagState(RValue& result, VXObjectBase* self, int argc, RValue* args, int32_t kind) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    // The value is the reverse of the tag: no tag reads as 1, so a track without tags is both
    // visible and enabled.
    result = t->GetTag(kind) ? 0.0 : 1.0;
}
// Changes something only when the wanted state differs from the present one, so setting the same
// value twice neither adds a second tag nor removes a missing one.
void SetTagState(VXObjectBase* self, int argc, RValue* args, int32_t kind) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || argc < 1 || RejectIndex(argc, args, 1)) return;
    const bool on = RValue_ToBool(&args[0]);
    const bool tagged = t->GetTag(kind) != nullptr;
    if (on && tagged) t->RemoveTag(kind);
    if (!on && !tagged) {
        // The kind is one of two here, so whatever is not the invisible tag is the disable tag.
        // The new tag is handed over to the track.
        if (kind == TRACK_TAG_INVISIBLE) t->SetTag(new TagInvisible());
        else t->SetTag(new TagDisable());
    }
}
GETTER(GetVisible) { GetTagState(result, self, argc, args, TRACK_TAG_INVISIBLE); }
SETTER(SetVisible) { SetTagState(self, argc, args, TRACK_TAG_INVISIBLE); }
GETTER(GetEnabled) { GetTagState(result, self, argc, args, TRACK_TAG_DISABLE); }
SETTER(SetEnabled) { SetTagState(self, argc, args, TRACK_TAG_DISABLE); }

GETTER(GetLinked) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    result = LinkedTrack(t) ? 1.0 : 0.0;
}
GETTER(GetLinkedTrack) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    // An unlinked track gives -1, not undefined, so scripts must test for a number before using
    // the result as a track.
    if (CSequenceBaseTrack* linked = LinkedTrack(t)) RValue_SetObject(&result, linked);
    else result = -1.0;
}

// Element reads of a keyframe array.
void ReadKeyframes(RValue& result, CKeyFrameStore* store, int32_t index) {
    if (index == WHOLE_VALUE_INDEX) {
        seqview::ReadStoreKeyframes(result, store);
    } else if (index < 0 || index >= store->count) {
        Runtime_ReportError("trying to access index %d from an array with %d elements", index, store->count);
    } else {
        RValue_SetObject(&result, store->keyframes[index]);
    }
}

GETTER(GetKeyframes) {
    CSequenceBaseTrack* t = Track(self);
    if (!t) return;
    // Reads and writes both go through the resolved store. A linked track therefore shows the keys
    // of the track at the end of its chain, and assigning to it changes those keys for every track
    // linked there.
    CKeyFrameStore* store = ResolvedStore(t);
    if (!store) {
        result = -1.0;
        return;
    }
    ReadKeyframes(result, store, IndexOf(argc, args, 0));
}
SETTER(SetKeyframes) {
    CSequenceBaseTrack* t = Track(self);
    if (!t || argc < 1) return;
    CKeyFrameStore* store = ResolvedStore(t);
    if (!store) {
        Runtime_ReportError("Track data is corrupted");
        return;
    }
    // Only the whole array can be assigned; the index sits after the value, at position 1. The
    // check comes before the write so that a refused assignment leaves the store as it was.
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the keyframes property");
        return;
    }
    seqview::WriteStoreKeyframes(store, args[0]);
}

// The store's own "keyframes" member.
CKeyFrameStore* Store(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_KEYFRAME_STORE ? static_cast<CKeyFrameStore*>(self) : nullptr;
}

// Clip-mask tracks.
CSequenceClipMaskTrack* ClipMask(VXObjectBase* self) {
    // Builds on Track(), so the object kind is known before the track type is read. Other track
    // types give null, and the mask and subject accessors then do nothing.
    CSequenceBaseTrack* t = Track(self);
    return t && t->type == SEQ_TRACK_CLIPMASK ? static_cast<CSequenceClipMaskTrack*>(t) : nullptr;
}
void GetPart(RValue& result, CSequenceBaseTrack* part) {
    if (part) RValue_SetObject(&result, part);
    else result = -1.0;
}
// Sets either part through a member pointer, so both share the same checks. The value must be a
// track of exactly the given type; anything else is reported under the given word and the old part
// stays.
bool SetPart(VXObjectBase* self, const RValue& value, int32_t type, CSequenceBaseTrack* CSequenceClipMaskTrack::*field,
             const char* what) {
    CSequenceClipMaskTrack* t = ClipMask(self);
    if (!t) return false;
    // The kind test stands first because the type can be read only once the value is known to hold
    // a track.
    if (!SequenceObject_IsKind(value, OBJECT_KIND_SEQUENCE_TRACK) ||
        static_cast<CSequenceBaseTrack*>(value.obj)->type != type) {
        Runtime_ReportError("Attempting to set %s track to an invalid value", what);
        return false;
    }
    t->*field = static_cast<CSequenceBaseTrack*>(value.obj);
    // Tells the garbage collector about the new reference from this track. Without it, a
    // collection already under way could miss that the part is still in use.
    GC_WriteBarrier(t, value.obj);
    return true;
}
GETTER(GetMask) {
    CSequenceClipMaskTrack* t = ClipMask(self);
    if (t && !RejectIndex(argc, args, 0)) GetPart(result, t->maskTrack);
}
SETTER(SetMask) {
    if (argc >= 1 && !RejectIndex(argc, args, 1))
        SetPart(self, args[0], SEQ_TRACK_CLIPMASK_MASK, &CSequenceClipMaskTrack::maskTrack, "mask");
}
GETTER(GetSubject) {
    CSequenceClipMaskTrack* t = ClipMask(self);
    if (t && !RejectIndex(argc, args, 0)) GetPart(result, t->subjectTrack);
}
SETTER(SetSubject) {
    if (argc >= 1 && !RejectIndex(argc, args, 1))
        SetPart(self, args[0], SEQ_TRACK_CLIPMASK_SUBJECT, &CSequenceClipMaskTrack::subjectTrack, "subject");
}

// Parameter tracks.
CSequenceParameterTrack* Parameter(VXObjectBase* self) {
    CSequenceBaseTrack* t = Track(self);
    // Real and colour tracks share one class with the sample rows and the interpolation mode, so a
    // single accessor pair serves both.
    return t && (t->type == SEQ_TRACK_REAL || t->type == SEQ_TRACK_COLOR) ? static_cast<CSequenceParameterTrack*>(t)
                                                                           : nullptr;
}
GETTER(GetInterpolation) {
    CSequenceParameterTrack* t = Parameter(self);
    if (!t || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(t->interpolation);
}
SETTER(SetInterpolation) {
    CSequenceParameterTrack* t = Parameter(self);
    if (!t || argc < 1 || RejectIndex(argc, args, 1)) return;
    const int32_t mode = RValue_ToInt32(&args[0]);
    // Only 0 (hold the left sample) and 1 (blend to the next) are accepted; other values print a
    // line and keep the old mode. The mode is applied when rows are read, so changing it needs no
    // rebuild of the samples.
    if (mode != 0 && mode != 1) {
        g_DebugConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                               RValue_ToReal(&args[0]));
        return;
    }
    t->interpolation = mode;
}

#undef GETTER
#undef SETTER

// Repeated at the head of each table below, so every track class offers the same common
// properties. A null in the third place means there is no setter: type, subType, linked and
// linkedTrack can only be read.
#define COMMON_TRACK_PROPERTIES                                                                        \
    {"type", GetType, nullptr}, {"name", GetName, SetName}, {"subType", GetSubType, nullptr},          \
        {"traits", GetTraits, SetTraits}, {"tracks", GetTracks, SetTracks},                            \
        {"visible", GetVisible, SetVisible}, {"enabled", GetEnabled, SetEnabled},                      \
        {"linked", GetLinked, nullptr}, {"linkedTrack", GetLinkedTrack, nullptr},                      \
        {"keyframes", GetKeyframes, SetKeyframes}

const NativePropertyRecord kTrackProperties[] = {COMMON_TRACK_PROPERTIES};
const NativePropertyRecord kClipMaskProperties[] = {COMMON_TRACK_PROPERTIES,
                                                    {"mask", GetMask, SetMask},
                                                    {"subject", GetSubject, SetSubject}};
const NativePropertyRecord kParameterProperties[] = {COMMON_TRACK_PROPERTIES,
                                                     {"interpolation", GetInterpolation, SetInterpolation}};
#undef COMMON_TRACK_PROPERTIES

// The record count comes from the array's type, so a table can grow without a separate number to
// keep in step.
template <size_t N>
void Install(SequenceNativeClass& cls, const NativePropertyRecord (&records)[N]) {
    SequenceNativeClass_Install(cls, records, static_cast<int32_t>(N));
}

}  // namespace

// Gives each track class its own table. The real and colour classes install the same one, and the
// plain track class gets just the common properties.
void TrackScriptViews_Install() {
    Install(g_SequenceTrackClass, kTrackProperties);
    Install(g_SequenceClipMaskTrackClass, kClipMaskProperties);
    Install(g_SequenceRealTrackClass, kParameterProperties);
    Install(g_SequenceColourTrackClass, kParameterProperties);
}

namespace seqview {

// Here self is already the store, so no link is followed, unlike the track's property of the same
// name.
void StoreKeyframesGetter(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CKeyFrameStore* store = Store(self);
    if (store) ReadKeyframes(result, store, IndexOf(argc, args, 0));
}
void StoreKeyframesSetter(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    CKeyFrameStore* store = Store(self);
    if (!store || argc < 1) return;
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the keyframes property");
        return;
    }
    WriteStoreKeyframes(store, args[0]);
}

}  // namespace seqview
