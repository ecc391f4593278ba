// The script view of sequence instances ("SequenceInstance") and their evaluation nodes
// ("SequenceEvalNode"): the property tables and their accessors.
#include <cmath>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_view.h"
#include "world/room_layers.h"
#include "render/matrix.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

using seqview::IndexOf;
using seqview::RejectIndex;

// Parameters a body has no use for stay unnamed: the second object in both macros, and the result
// slot in SETTER. A getter that returns early therefore leaves result exactly as the caller passed
// it in.
#define GETTER(fn) void fn(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
#define SETTER(fn) void fn(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

// The kind tag is checked before the downcast, so a null self or an object of another kind yields
// null. Each accessor tests for that and returns without reporting an error.
CSequenceInstance* Inst(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<CSequenceInstance*>(self) : nullptr;
}
// Same contract as Inst, for evaluation nodes: null unless the tag matches.
TrackEvalNode* Node(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(self) : nullptr;
}

// Script numbers are doubles and the fields are floats, so a value can read back slightly changed:
// 0.1 written returns as about 0.100000001.
float ToFloat(const RValue& v) { return static_cast<float>(RValue_ToReal(&v)); }

// A node list as an array, or one of its nodes.
void ReturnNodes(RValue& result, TrackEvalNode* first, int argc, RValue* args) {
    // The nodes form a singly linked list, so they are gathered first to give both a count and
    // random access. The vector holds borrowed pointers and lives only for this call.
    std::vector<VXObjectBase*> nodes;
    for (TrackEvalNode* n = first; n; n = n->next) nodes.push_back(n);
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        seqview::ReturnObjects(result, nodes.data(), static_cast<int32_t>(nodes.size()));
        return;
    }
    // On an empty list even index 0 ends here, since 0 >= 0. Negative indices other than
    // WHOLE_VALUE_INDEX are refused too, and result stays untouched.
    if (index < 0 || index >= static_cast<int32_t>(nodes.size())) {
        Runtime_ReportError("trying to access index %d from an array with %d elements", index,
                            static_cast<int32_t>(nodes.size()));
        return;
    }
    RValue_SetObject(&result, nodes[static_cast<size_t>(index)]);
}

// ---- instances -----------------------------------------------------------------------------------

GETTER(GetSequence) {
    CSequenceInstance* s = Inst(self);
    // A getter looks for its index in argument slot 0. Setters use slot 1, because their args[0]
    // carries the value being written.
    if (!s || RejectIndex(argc, args, 0)) return;
    // When the table has no sequence for the stored index, the script gets the bare index as a
    // number instead of an object.
    if (CSequence* q = SequenceTables::GetSequence(s->sequenceIndex))
        RValue_SetObject(&result, q);
    else
        result = static_cast<double>(s->sequenceIndex);
}
SETTER(SetSequence) {
    CSequenceInstance* s = Inst(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    const RValue& v = args[0];
    CSequence* q = nullptr;
    // Accepts either a sequence object or a number used as a table index. Both branches leave q
    // non-null or return, so the store below needs no further check, and a refused value leaves
    // the old sequence in place.
    if (v.Kind() == KIND_OBJECT) {
        if (!v.obj) {
            if (g_DebugConsole) g_DebugConsole->Output("sequence property - invalid sequence specified\n");
            return;
        }
        // The tag must be verified before the cast below, since a script can assign any object
        // here.
        if (v.obj->objectKind != OBJECT_KIND_SEQUENCE) {
            if (g_DebugConsole) g_DebugConsole->Output("sequence property - specified object is not a sequence\n");
            return;
        }
        q = static_cast<CSequence*>(v.obj);
    } else {
        q = SequenceTables::GetSequence(RValue_ToInt32(&v));
        if (!q) {
            if (g_DebugConsole) g_DebugConsole->Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // Only the index is stored, not a pointer, so later reads look the sequence up again. The
    // barrier call still names the object, so the collector hears of the link from s to q.
    s->sequenceIndex = q->index;
    GC_WriteBarrier(s, q);
    if (g_DebugConsole) g_DebugConsole->Output("setting sequence ID %d!!!\n", q->index);
}

GETTER(GetHeadPosition) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = static_cast<double>(s->headPosition);
}
SETTER(SetHeadPosition) {
    CSequenceInstance* s = Inst(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    const float v = ToFloat(args[0]);
    // Written so that NaN also becomes 0, because a comparison with NaN is false.
    float p = v > 0.0f ? v : 0.0f;
    // The upper limit applies only if the sequence can be found. With a length of 60, writing 75
    // stores 60, -5 stores 0 and 12.5 is kept.
    if (const CSequence* q = SequenceTables::GetSequence(s->sequenceIndex))
        if (!(p < q->length)) p = q->length;
    // Both positions move together, so after a jump there is no distance between the previous and
    // the current head.
    s->headPosition = s->previousHeadPosition = p;
}
GETTER(GetHeadDirection) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = static_cast<double>(s->headDirection);
}
SETTER(SetHeadDirection) {
    CSequenceInstance* s = Inst(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    const float v = ToFloat(args[0]);
    // Only the sign counts: 0.25 stores 1 and -3 stores -1. Zero and NaN match neither test and
    // keep the current direction.
    if (v > 0.0f) s->headDirection = 1.0f;
    else if (v < 0.0f) s->headDirection = -1.0f;
}
GETTER(GetSpeedScale) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = static_cast<double>(s->speedScale);
}
SETTER(SetSpeedScale) {
    CSequenceInstance* s = Inst(self);
    // Stored without limits, so zero and negative scales are accepted, unlike the volume below.
    if (s && argc >= 1 && !RejectIndex(argc, args, 1)) s->speedScale = ToFloat(args[0]);
}
GETTER(GetVolume) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = static_cast<double>(s->volume);
}
SETTER(SetVolume) {
    CSequenceInstance* s = Inst(self);
    if (!s || argc < 1 || RejectIndex(argc, args, 1)) return;
    const float v = ToFloat(args[0]);
    // Negative values and NaN become 0. There is no upper limit, so 2.5 is stored as it is.
    s->volume = v > 0.0f ? v : 0.0f;
}
GETTER(GetPaused) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = s->paused ? 1.0 : 0.0;
}
GETTER(GetFinished) {
    CSequenceInstance* s = Inst(self);
    if (s && !RejectIndex(argc, args, 0)) result = s->finished ? 1.0 : 0.0;
}
GETTER(GetInstanceTracks) {
    // RejectIndex is not used here because an index is meaningful: it picks one top-level node,
    // while no index returns them all.
    if (CSequenceInstance* s = Inst(self)) ReturnNodes(result, s->firstNode, argc, args);
}
GETTER(GetElementId) {
    CSequenceInstance* s = Inst(self);
    if (!s || RejectIndex(argc, args, 0)) return;
    // Set up front so that each exit without a match reports -1.
    result = -1.0;
    if (!g_CurrentRoom) {
        // Without a room there can be no element, so the remembered id is dropped as well.
        s->elementId = -1;
        return;
    }
    RoomLayerState* state = &g_CurrentRoom->layers;
    // Fast path: elementId caches the last answer. It is trusted only if that element still exists
    // as a sequence element and still points back at this instance, since the id may have gone
    // stale.
    if (s->elementId != -1) {
        auto* e = Layer_FindElementOfKind<SequenceElement>(state, s->elementId, ELEM_SEQUENCE);
        if (e && e->instanceId == s->instanceIndex) {
            result = static_cast<double>(s->elementId);
            return;
        }
    }
    // Slow path: scan each layer's elements in list order. The first one that refers to this
    // instance wins, and its id is cached for the next read.
    for (RoomLayer* layer = state->head; layer; layer = layer->next)
        for (LayerElement* e = layer->head; e; e = e->next)
            if (e->kind == ELEM_SEQUENCE && static_cast<SequenceElement*>(e)->instanceId == s->instanceIndex) {
                s->elementId = e->id;
                result = static_cast<double>(e->id);
                return;
            }
    // Nothing matched, so the cache is cleared. The next read then skips the lookup by id and goes
    // straight to the scan.
    s->elementId = -1;
}
GETTER(GetAsyncLoad) {
    // The value is a global shared by all instances; self is used only to check the kind.
    if (Inst(self) && !RejectIndex(argc, args, 0)) result = static_cast<double>(g_AsyncLoadMap);
}
GETTER(GetEventData) {
    if (Inst(self) && !RejectIndex(argc, args, 0)) result = static_cast<double>(g_EventDataMap);
}

// Each row is name, getter, setter. A null setter marks a property for which no write accessor is
// supplied.
const NativePropertyRecord kInstanceProperties[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetHeadPosition, SetHeadPosition},
    {"headDirection", GetHeadDirection, SetHeadDirection},
    {"speedScale", GetSpeedScale, SetSpeedScale},
    {"volume", GetVolume, SetVolume},
    {"paused", GetPaused, nullptr},
    {"finished", GetFinished, nullptr},
    {"activeTracks", GetInstanceTracks, nullptr},
    {"elementID", GetElementId, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

// ---- nodes ---------------------------------------------------------------------------------------

void Recompose(TrackEvalValues& v) {
    // Builds the matrix in the order origin, scale, rotation, position. With origin (8, 8), scale
    // 2, no rotation and position (100, 50), the point (8, 8) lands on (100, 50) and (0, 0) on
    // (84, 34).
    float a[16], b[16], c[16], d[16];
    Matrix_Identity(a);
    // The origin is subtracted first, so that scaling and rotation turn about it and not about the
    // corner. Elements 12 and 13 hold the translation.
    a[12] = -v.xorigin;
    a[13] = -v.yorigin;
    Matrix_Identity(b);
    b[0] = v.scalex;
    b[5] = v.scaley;
    Matrix_Multiply(c, a, b);
    // Reusing a is fine here, because c already holds the product of origin and scale.
    Matrix_BuildRotationZ(a, v.rotation);
    Matrix_Multiply(d, c, a);
    Matrix_Identity(a);
    a[12] = v.posx;
    a[13] = v.posy;
    // The matrix is rebuilt from the separate fields, so elements written earlier through the
    // matrix property are replaced.
    Matrix_Multiply(v.matrix, d, a);
}

// A float field of the node: (offset into the values, overrides bit set on write, recompose).
template <float TrackEvalValues::*Field, uint8_t Override, bool Transform>
void GetField(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    // Override and Transform have no effect on reading. They are template parameters here only so
    // that FIELD can give the getter and the setter the same list.
    TrackEvalNode* n = Node(self);
    if (n && !RejectIndex(argc, args, 0)) result = static_cast<double>(n->values.*Field);
}
template <float TrackEvalValues::*Field, uint8_t Override, bool Transform>
void SetField(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (!n || argc < 1 || RejectIndex(argc, args, 1)) return;
    // The store must come before Recompose, which reads the field back from the values.
    n->values.*Field = ToFloat(args[0]);
    // Bits accumulate: writing xorigin (1) and then yorigin (2) leaves 3. Fields declared with 0
    // leave the mask as it was.
    n->values.overrides |= Override;
    if (Transform) Recompose(n->values);
}

#define FIELD(name, field, override, transform)                                                    \
    {name, GetField<&TrackEvalValues::field, override, transform>,                                 \
     SetField<&TrackEvalValues::field, override, transform>}

GETTER(GetMatrix) {
    TrackEvalNode* n = Node(self);
    if (!n) return;
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        // The script receives 16 converted numbers, so changing the returned array does not change
        // the node's matrix.
        RefDynamicArrayOfRValue* array = Array_Create(&result, 16);
        for (int i = 0; i < 16; ++i) array->elements[i] = static_cast<double>(n->values.matrix[i]);
        return;
    }
    // The unsigned cast covers both ends with one comparison: -3 becomes 4294967293 and fails like
    // 16 does.
    if (static_cast<uint32_t>(index) >= 16) {
        Runtime_ReportError("trying to access index %d from an array with 16 elements", index);
        return;
    }
    result = static_cast<double>(n->values.matrix[index]);
}
SETTER(SetMatrix) {
    TrackEvalNode* n = Node(self);
    if (!n || argc < 1) return;
    const int32_t index = IndexOf(argc, args, 1);
    if (index != WHOLE_VALUE_INDEX) {
        if (static_cast<uint32_t>(index) >= 16) {
            Runtime_ReportError("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        n->values.matrix[index] = ToFloat(args[0]);
    } else {
        const RValue& v = args[0];
        // The whole array is checked before the first element is written, so a wrong kind or
        // length leaves the matrix unchanged.
        if (v.Kind() != KIND_ARRAY || !v.arr || !v.arr->elements || v.arr->length != 16) {
            Runtime_ReportError("Invalid array passed to matrix property");
            return;
        }
        for (int i = 0; i < 16; ++i) n->values.matrix[i] = ToFloat(v.arr->elements[i]);
    }
    // Reached by single-element and whole-array writes alike; the three bits together are 0xC100.
    // The position, scale and rotation fields are not derived back from the matrix.
    n->values.appliedMask |= (1u << 8) | (1u << 14) | (1u << 15);
}

// Script order of the colour arrays: alpha, red, green, blue (stored r, g, b, a).
constexpr int kScriptToStored[4] = {3, 0, 1, 2};

// One body serves both colour properties; Add selects colorAdd or colorMultiply at compile time.
template <bool Add>
void GetColour(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (!n) return;
    const float* c = Add ? n->values.colorAdd : n->values.colorMultiply;
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        RefDynamicArrayOfRValue* array = Array_Create(&result, 4);
        for (int i = 0; i < 4; ++i) array->elements[i] = static_cast<double>(c[kScriptToStored[i]]);
        return;
    }
    if (static_cast<uint32_t>(index) >= 4) {
        Runtime_ReportError("trying to access index %d from an array with 4 elements", index);
        return;
    }
    // The index is in script order, so index 0 reads the stored alpha c[3] and index 1 the stored
    // red c[0].
    result = static_cast<double>(c[kScriptToStored[index]]);
}
template <bool Add>
void SetColour(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (!n || argc < 1) return;
    float* c = Add ? n->values.colorAdd : n->values.colorMultiply;
    // Three forms are accepted: an index with one component, an array of four components, or a
    // single number with the colour packed into it.
    const int32_t index = IndexOf(argc, args, 1);
    const RValue& v = args[0];
    if (index != WHOLE_VALUE_INDEX) {
        if (static_cast<uint32_t>(index) >= 4) {
            Runtime_ReportError("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        c[kScriptToStored[index]] = ToFloat(v);
        return;
    }
    if (v.Kind() == KIND_ARRAY) {
        if (!v.arr || !v.arr->elements || v.arr->length != 4) {
            Runtime_ReportError(Add ? "Invalid array passed to colorAdd property"
                                    : "Invalid array passed to colorMultiply property");
            return;
        }
        // Components from an array are stored as given and not limited to 0..1.
        for (int i = 0; i < 4; ++i) c[kScriptToStored[i]] = ToFloat(v.arr->elements[i]);
    } else {
        // The packed layout is alpha, red, green, blue from the top byte down. 0x40FF8000 gives
        // alpha 64/255 (about 0.251), red 1, green 128/255 (about 0.502) and blue 0. Unsigned
        // arithmetic keeps the shifts free of sign extension.
        const auto word = static_cast<uint32_t>(RValue_ToInt32(&v));
        c[3] = static_cast<float>((word >> 24) & 0xFF) / 255.0f;
        c[0] = static_cast<float>((word >> 16) & 0xFF) / 255.0f;
        c[1] = static_cast<float>((word >> 8) & 0xFF) / 255.0f;
        c[2] = static_cast<float>(word & 0xFF) / 255.0f;
    }
    n->values.appliedMask |= Add ? (1u << 9) : (1u << 10);
}

// A node can lack a track; it then reports type 0 instead of dereferencing null.
int32_t NodeType(const TrackEvalNode* n) { return n->track ? n->track->type : 0; }

// The field counts only on a node whose track has the matching type; on others the fallback is
// returned whatever the field holds. The table uses -4 as the fallback for instanceID and -1 for
// the rest.
template <int32_t TrackEvalValues::*Field, int32_t Type, int32_t Fallback>
void GetKindInt(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(NodeType(n) == Type ? n->values.*Field : Fallback);
}

// Bit is not used when reading; it mirrors the parameters of SetText so that table rows can name
// the same pair twice.
template <float TrackEvalValues::*Field, int32_t Bit>
void GetText(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = NodeType(n) == SEQ_TRACK_TEXT ? static_cast<double>(n->values.*Field) : -1.0;
}
template <float TrackEvalValues::*Field, int32_t Bit>
void SetText(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    TrackEvalNode* n = Node(self);
    // A write to a node that is not a text track is ignored silently, whereas reading one gives
    // -1.
    if (!n || argc < 1 || RejectIndex(argc, args, 1) || NodeType(n) != SEQ_TRACK_TEXT) return;
    n->values.*Field = ToFloat(args[0]);
    // The mask records which text values have been set. Both frame sizes share bit 20, so writing
    // either marks the pair.
    n->values.appliedMask |= 1u << Bit;
}

GETTER(GetNodeSequence) {
    TrackEvalNode* n = Node(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = -1.0;
    // Both the track type and the pointer must agree; otherwise the script sees the number -1 and
    // not an object, so callers have to handle either kind.
    if (NodeType(n) == SEQ_TRACK_SEQUENCE && n->sequence) RValue_SetObject(&result, n->sequence);
}
GETTER(GetTrack) {
    TrackEvalNode* n = Node(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = -1.0;
    if (n->track) RValue_SetObject(&result, n->track);
}
GETTER(GetParent) {
    TrackEvalNode* n = Node(self);
    if (!n || RejectIndex(argc, args, 0)) return;
    result = -1.0;
    // A node without a parent reports -1, which lets a script walk upwards until it meets a
    // number.
    if (n->parent) RValue_SetObject(&result, n->parent);
}
GETTER(GetNodeTracks) {
    // Lists direct children only; a script descends by reading activeTracks on each child in turn.
    if (TrackEvalNode* n = Node(self)) ReturnNodes(result, n->firstChild, argc, args);
}

// The third value of a FIELD row is its override bit and the fourth says whether a write rebuilds
// the matrix. The British and American colour names share the same accessors, so they read and
// write the same storage.
const NativePropertyRecord kNodeProperties[] = {
    FIELD("posx", posx, 0, true),
    FIELD("posy", posy, 0, true),
    FIELD("rotation", rotation, 0, true),
    FIELD("scalex", scalex, 0, true),
    FIELD("scaley", scaley, 0, true),
    FIELD("xorigin", xorigin, 1, true),
    FIELD("yorigin", yorigin, 2, true),
    FIELD("gain", gain, 0, false),
    FIELD("pitch", pitch, 0, false),
    FIELD("falloff", falloff, 0, false),
    FIELD("imageindex", imageIndex, 8, false),
    FIELD("imagespeed", imageSpeed, 4, false),
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<false>, SetColour<false>},
    {"colourmultiply", GetColour<false>, SetColour<false>},
    {"coloradd", GetColour<true>, SetColour<true>},
    {"colouradd", GetColour<true>, SetColour<true>},
    {"spriteIndex", GetKindInt<&TrackEvalValues::spriteIndex, SEQ_TRACK_GRAPHIC, -1>, nullptr},
    {"emitterIndex", GetKindInt<&TrackEvalValues::emitterIndex, SEQ_TRACK_AUDIO, -1>, nullptr},
    {"soundIndex", GetKindInt<&TrackEvalValues::soundIndex, SEQ_TRACK_AUDIO, -1>, nullptr},
    {"instanceID", GetKindInt<&TrackEvalValues::instanceId, SEQ_TRACK_INSTANCE, -4>, nullptr},
    {"sequenceID", GetKindInt<&TrackEvalValues::sequenceId, SEQ_TRACK_SEQUENCE, -1>, nullptr},
    {"sequence", GetNodeSequence, nullptr},
    {"frameSizeX", GetText<&TrackEvalValues::frameSizeX, 20>, SetText<&TrackEvalValues::frameSizeX, 20>},
    {"frameSizeY", GetText<&TrackEvalValues::frameSizeY, 20>, SetText<&TrackEvalValues::frameSizeY, 20>},
    {"characterSpacing", GetText<&TrackEvalValues::characterSpacing, 21>,
     SetText<&TrackEvalValues::characterSpacing, 21>},
    {"lineSpacing", GetText<&TrackEvalValues::lineSpacing, 22>, SetText<&TrackEvalValues::lineSpacing, 22>},
    {"paragraphSpacing", GetText<&TrackEvalValues::paragraphSpacing, 23>,
     SetText<&TrackEvalValues::paragraphSpacing, 23>},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetNodeTracks, nullptr},
};

#undef FIELD
#undef GETTER
#undef SETTER

}  // namespace

// Ties each table to its script class. The row counts come from sizeof, so a property is added by
// adding a row, and the tables have static storage, so their addresses stay valid after this
// returns.
void InstanceScriptViews_Install() {
    SequenceNativeClass_Install(g_SequenceInstanceClass, kInstanceProperties,
                                static_cast<int32_t>(sizeof kInstanceProperties / sizeof kInstanceProperties[0]));
    SequenceNativeClass_Install(g_TrackEvalNodeClass, kNodeProperties,
                                static_cast<int32_t>(sizeof kNodeProperties / sizeof kNodeProperties[0]));
}
