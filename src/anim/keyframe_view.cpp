// The script view of keyframes ("frame", "length", "stretch", "disabled", "channels") and of the
// keyframe data of every key class.
#include <algorithm>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_tables.h"
#include "anim/sequence_view.h"
#include "runtime/array.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"

namespace {

using seqview::IndexOf;
using seqview::RejectIndex;

// Both macros give the handlers one signature, so that they fit the property records below. A
// getter that returns early leaves the result as the caller prepared it.
#define GETTER(fn) void fn(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)
#define SETTER(fn) void fn(RValue&, VXObjectBase* self, VXObjectBase*, int argc, RValue* args)

// ---- keyframes ----

Keyframe* Frame(VXObjectBase* self) {
    // The kind is tested before the cast, so a handler called on another kind of object, or on
    // none, gets null and does nothing.
    return self && self->objectKind == OBJECT_KIND_KEYFRAME ? static_cast<Keyframe*>(self) : nullptr;
}

GETTER(GetFrame) {
    Keyframe* k = Frame(self);
    // The last argument of RejectIndex and IndexOf is the place of the optional index: 0 for a
    // getter, 1 for a setter, whose args[0] holds the new value.
    if (!k || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(k->position);
}
SETTER(SetFrame) {
    Keyframe* k = Frame(self);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    k->position = static_cast<float>(RValue_ToReal(&args[0]));
}
GETTER(GetLength) {
    Keyframe* k = Frame(self);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(k->length);
}
SETTER(SetLength) {
    Keyframe* k = Frame(self);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    // InSpan and KeyStore_GetKeyLength read this field while stretch is off; for a stretched
    // keyframe they work from the position of the next one instead.
    k->length = static_cast<float>(RValue_ToReal(&args[0]));
}
GETTER(GetStretch) {
    Keyframe* k = Frame(self);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = k->stretch ? 1.0 : 0.0;
}
SETTER(SetStretch) {
    Keyframe* k = Frame(self);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    // Flags are stored as 1 or 0 whatever truthy value came in, and read back as the reals 1.0 and
    // 0.0.
    k->stretch = RValue_ToBool(&args[0]) ? 1 : 0;
}
GETTER(GetDisabled) {
    Keyframe* k = Frame(self);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = k->disabled ? 1.0 : 0.0;
}
SETTER(SetDisabled) {
    Keyframe* k = Frame(self);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    k->disabled = RValue_ToBool(&args[0]) ? 1 : 0;
}

// The keyframe's keys sorted by channel number (whole reads and element reads alike).
std::vector<CTrackKeyBase*> SortedKeys(Keyframe* k) {
    // The pairs are copied out and sorted by the map's key, so an element's index does not hang on
    // the order in which the map iterates. A keyframe without a map gives an empty list.
    std::vector<std::pair<int32_t, CTrackKeyBase*>> entries;
    if (k->channels) {
        for (auto& entry : *k->channels) entries.emplace_back(entry.key, entry.value);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CTrackKeyBase*> keys;
    for (const auto& e : entries) keys.push_back(e.second);
    return keys;
}

GETTER(GetChannels) {
    Keyframe* k = Frame(self);
    if (!k) return;
    const std::vector<CTrackKeyBase*> keys = SortedKeys(k);
    const auto count = static_cast<int32_t>(keys.size());
    // The index counts places in the sorted list and is not a channel number: with channels 0 and
    // 3 filled, index 1 returns the key of channel 3, while index 3 is reported as out of range.
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        // Reading an array of CTrackKeyBase pointers as VXObjectBase pointers requires the base to
        // sit at the very start of the key object. A layout change there would break this call.
        seqview::ReturnObjects(result, reinterpret_cast<VXObjectBase* const*>(keys.data()), count);
    } else if (index < 0 || index >= count) {
        Runtime_ReportError("trying to access index %d from an array with %d elements", index, count);
    } else {
        RValue_SetObject(&result, keys[static_cast<size_t>(index)]);
    }
}

SETTER(SetChannels) {
    Keyframe* k = Frame(self);
    if (!k || argc < 1) return;
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the channels property");
        return;
    }
    seqview::RefArrayView array;
    bool failed = false;
    if (!seqview::ArrayArgument(args[0], "channels", &array, &failed)) return;
    // The new keys are gathered and checked in full before the keyframe is touched, so a wrong
    // entry halfway through the array reports an error and leaves the old channels in place.
    std::vector<CTrackKeyBase*> items;
    for (int32_t i = 0; i < array.length; ++i) {
        if (!SequenceObject_IsKind(array.elements[i], OBJECT_KIND_TRACK_KEY)) {
            Runtime_ReportError("Entry %d in array passed to channels property is not an keyframe channel", i);
            return;
        }
        items.push_back(static_cast<CTrackKeyBase*>(array.elements[i].obj));
    }
    // A keyframe may have no map until its first key is assigned; the readers here and in the
    // search code test for null because of that.
    if (!k->channels) k->channels = new KeyChannelMap(1);
    std::vector<CTrackKeyBase*> old;
    // The old pointers have to be collected before Clear, which would otherwise drop the last list
    // of what the keyframe held.
    for (auto& entry : *k->channels) old.push_back(entry.value);
    k->channels->Clear();
    // Without the collector the replaced keys must be destroyed by hand. Keys that also appear in
    // the new array are spared, since they are about to be put back: replacing keys A and B by B
    // and C destroys A alone.
    if (!GC_IsEnabled()) {
        for (CTrackKeyBase* key : old) {
            if (std::find(items.begin(), items.end(), key) == items.end()) SequenceObject_Destroy(key);
        }
    }
    // Each key is filed under its own channel number, so the order of the array is not kept: a key
    // of channel 2 followed by one of channel 0 reads back with channel 0 first.
    for (CTrackKeyBase* key : items) k->SetChannelKey(key->channel, key);
}

// ---- keyframe data ----

CTrackKeyBase* Key(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_TRACK_KEY ? static_cast<CTrackKeyBase*>(self) : nullptr;
}
template <class K>
K* KeyOf(VXObjectBase* self, SequenceKeyKind kind) {
    // The object kind says that this is a key, and keyKind says of which class; both must match
    // before the static_cast, which checks nothing itself. A text property called on an audio key
    // therefore ends as a null here.
    CTrackKeyBase* k = Key(self);
    return k && k->keyKind == kind ? static_cast<K*>(k) : nullptr;
}

GETTER(GetChannel) {
    CTrackKeyBase* k = Key(self);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(k->channel);
}
SETTER(SetChannel) {
    CTrackKeyBase* k = Key(self);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    // This changes the number on the key itself. SetChannels reads that number when the key is
    // next assigned to a keyframe.
    k->channel = RValue_ToInt32(&args[0]);
}

// One int32 field of a key class.
#define KEY_INT(fn, K, kind, field)                                \
    GETTER(Get##fn) {                                              \
        K* k = KeyOf<K>(self, kind);                               \
        if (!k || RejectIndex(argc, args, 0)) return;              \
        result = static_cast<double>(k->field);                    \
    }                                                              \
    SETTER(Set##fn) {                                              \
        K* k = KeyOf<K>(self, kind);                               \
        if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;  \
        k->field = RValue_ToInt32(&args[0]);                       \
    }
// Each row expands to a getter and a setter that the tables below name. The setters store the
// number without looking it up, so an index with no asset behind it shows up at use: DrawGraphic,
// for one, draws nothing when Sprite_Get returns null.
KEY_INT(SpriteIndex, CGraphicTrackKey, SEQ_KEY_GRAPHIC, spriteIndex)
KEY_INT(SoundIndex, CAudioTrackKey, SEQ_KEY_AUDIO, soundIndex)
KEY_INT(EmitterIndex, CAudioTrackKey, SEQ_KEY_AUDIO, emitterIndex)
KEY_INT(PlaybackMode, CAudioTrackKey, SEQ_KEY_AUDIO, playbackMode)
KEY_INT(ImageIndex, CSpriteFramesTrackKey, SEQ_KEY_SPRITE_FRAMES, imageIndex)
KEY_INT(ObjectIndex, CInstanceTrackKey, SEQ_KEY_INSTANCE, objectIndex)
KEY_INT(ParticleIndex, CParticleTrackKey, SEQ_KEY_PARTICLE, particleSystemIndex)
KEY_INT(FontIndex, CTextTrackKey, SEQ_KEY_TEXT, fontIndex)
#undef KEY_INT

GETTER(GetBool) {
    auto* k = KeyOf<CBoolTrackKey>(self, SEQ_KEY_BOOL);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = k->value ? 1.0 : 0.0;
}
SETTER(SetBool) {
    auto* k = KeyOf<CBoolTrackKey>(self, SEQ_KEY_BOOL);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    k->value = RValue_ToBool(&args[0]) ? 1 : 0;
}
GETTER(GetString) {
    auto* k = KeyOf<CStringTrackKey>(self, SEQ_KEY_STRING);
    if (!k || RejectIndex(argc, args, 0)) return;
    seqview::ReturnText(result, k->value.Get());
}
SETTER(SetString) {
    auto* k = KeyOf<CStringTrackKey>(self, SEQ_KEY_STRING);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    seqview::SetText(k->value, args[0]);
}

// Text keys.
GETTER(GetText) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || RejectIndex(argc, args, 0)) return;
    seqview::ReturnText(result, k->text.Get());
}
SETTER(SetText) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    seqview::SetText(k->text, args[0]);
}
GETTER(GetWrap) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = k->wrap ? 1.0 : 0.0;
}
SETTER(SetWrap) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    k->wrap = RValue_ToBool(&args[0]) ? 1 : 0;
}
GETTER(GetAlignmentV) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || RejectIndex(argc, args, 0)) return;
    // One integer holds both alignments, the horizontal one in the low byte and the vertical one
    // above it: 258, or 0x0102, reads as vertical 1 and horizontal 2.
    result = static_cast<double>(k->alignment >> 8);
}
SETTER(SetAlignmentV) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    // The value is cut to one byte before it is shifted, and the low byte is carried over, so
    // setting vertical 1 on an alignment of 2 gives 258 and keeps horizontal 2.
    const uint32_t v = static_cast<uint32_t>(RValue_ToInt32(&args[0])) & 0xFF;
    k->alignment = static_cast<int32_t>((static_cast<uint32_t>(k->alignment) & 0xFF) | v << 8);
}
GETTER(GetAlignmentH) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(k->alignment & 0xFF);
}
SETTER(SetAlignmentH) {
    auto* k = KeyOf<CTextTrackKey>(self, SEQ_KEY_TEXT);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    const uint32_t v = static_cast<uint32_t>(RValue_ToInt32(&args[0])) & 0xFF;
    // Clears just the low byte, so the vertical part survives. Without the mask on v a value such
    // as 256 would spill into it.
    k->alignment = static_cast<int32_t>((static_cast<uint32_t>(k->alignment) & ~0xFFu) | v);
}

// Real and colour keys share the curve reference.
struct CurveRef {
    // The pointers lead into the key's own fields, so a CurveRef is good only while that key
    // lives. It lets the curve handlers serve two key classes that share no common curve base
    // here.
    int32_t* flag;
    int32_t* index;
    CAnimCurve** curve;
    // Kept as the owner to name to the collector's write barrier when a curve is assigned.
    CTrackKeyBase* key;
};
// Tries both classes in turn and leaves out untouched when neither fits, so callers must test the
// result before they use the pointers.
bool CurveRefOf(VXObjectBase* self, CurveRef* out) {
    if (auto* r = KeyOf<CRealTrackKey>(self, SEQ_KEY_REAL)) {
        *out = {&r->hasEmbeddedCurve, &r->curveIndex, &r->embeddedCurve, r};
        return true;
    }
    if (auto* c = KeyOf<CColorTrackKey>(self, SEQ_KEY_COLOR)) {
        *out = {&c->hasEmbeddedCurve, &c->curveIndex, &c->embeddedCurve, c};
        return true;
    }
    return false;
}
// The three fields describe one choice and are reset together: no embedded curve, no table index.
void ClearCurve(const CurveRef& ref) {
    *ref.flag = 0;
    *ref.index = -1;
    *ref.curve = nullptr;
}

GETTER(GetRealValue) {
    auto* k = KeyOf<CRealTrackKey>(self, SEQ_KEY_REAL);
    if (!k || RejectIndex(argc, args, 0)) return;
    result = static_cast<double>(k->value);
}
SETTER(SetRealValue) {
    auto* k = KeyOf<CRealTrackKey>(self, SEQ_KEY_REAL);
    CurveRef ref{};
    if (!k || argc < 1 || RejectIndex(argc, args, 1) || !CurveRefOf(self, &ref)) return;
    k->value = static_cast<float>(RValue_ToReal(&args[0]));
    // A plain value replaces the curve, so assigning one drops any curve the key had.
    ClearCurve(ref);
}

GETTER(GetCurve) {
    CurveRef ref{};
    if (!CurveRefOf(self, &ref) || RejectIndex(argc, args, 0)) return;
    CAnimCurve* curve = nullptr;
    // An embedded curve comes first; otherwise the index is looked up in the table at each read.
    // When neither yields a curve the script gets -1.
    if (*ref.flag && *ref.curve) curve = *ref.curve;
    else curve = AnimCurveTable::GetCurve(*ref.index);
    if (curve) RValue_SetObject(&result, curve);
    else result = -1.0;
}
SETTER(SetCurve) {
    CurveRef ref{};
    if (!CurveRefOf(self, &ref) || argc < 1 || RejectIndex(argc, args, 1)) return;
    const RValue& v = args[0];
    CAnimCurve* curve = nullptr;
    if (SequenceObject_IsKind(v, OBJECT_KIND_ANIM_CURVE)) {
        curve = static_cast<CAnimCurve*>(v.obj);
        // A curve in the table is remembered by index and one outside it by pointer. Each branch
        // writes all three fields, so that a curve set earlier by the other route cannot still be
        // found by GetCurve.
        if (AnimCurveTable::ContainsCurve(curve)) {
            *ref.flag = 0;
            *ref.index = curve->index;
            *ref.curve = nullptr;
        } else {
            *ref.flag = 1;
            *ref.index = -1;
            *ref.curve = curve;
        }
    } else {
        // A value that is not a curve object is taken as a table index. It must resolve before any
        // field is written, so a bad index leaves the key's present curve alone.
        curve = AnimCurveTable::GetCurve(RValue_ToInt32(&v));
        if (!curve) {
            Runtime_ReportError("Invalid curve passed to curve property of keyframe channel");
            return;
        }
        *ref.flag = 0;
        *ref.index = curve->index;
        *ref.curve = nullptr;
    }
    // Runs for both kinds of reference, after the fields are set, to tell the collector that the
    // key now refers to this curve.
    GC_WriteBarrier(ref.key, curve);
}

// Colour keys: [alpha, red, green, blue] in 0-1 over the word 0xAABBGGRR.
GETTER(GetColour) {
    auto* k = KeyOf<CColorTrackKey>(self, SEQ_KEY_COLOR);
    if (!k) return;
    const uint32_t c = k->colour;
    // The word 0xFF8000FF gives alpha 1, red 1, green 0 and blue 128/255, about 0.502. Alpha comes
    // first in the array although it is the top byte of the word.
    const double parts[4] = {((c >> 24) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                             ((c >> 16) & 0xFF) / 255.0};
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        RefDynamicArrayOfRValue* array = Array_Create(&result, 4);
        for (int i = 0; i < 4; ++i) array->elements[i] = parts[i];
    } else if (index < 0 || index > 3) {
        Runtime_ReportError("trying to access index %d from an array with 4 elements", index);
    } else {
        result = parts[index];
    }
}
SETTER(SetColour) {
    auto* k = KeyOf<CColorTrackKey>(self, SEQ_KEY_COLOR);
    CurveRef ref{};
    if (!k || argc < 1 || RejectIndex(argc, args, 1) || !CurveRefOf(self, &ref)) return;
    const RValue& v = args[0];
    if (v.Kind() == KIND_ARRAY) {
        if (!v.arr || !v.arr->elements || v.arr->length != 4) {
            Runtime_ReportError("Invalid array passed to color property");
            return;
        }
        auto byte = [&](int i) {
            // The product is truncated, not rounded, and then cut to its low byte: 0.5 becomes
            // 127, and 2.0 becomes 510, of which 254 remains.
            return static_cast<uint32_t>(static_cast<int64_t>(RValue_ToReal(&v.arr->elements[i]) * 255.0)) & 0xFF;
        };
        k->colour = byte(1) | byte(2) << 8 | byte(3) << 16 | byte(0) << 24;
    } else {
        // Any other value is taken as the complete packed word, alpha included.
        k->colour = static_cast<uint32_t>(RValue_ToInt32(&v));
    }
    ClearCurve(ref);
}

// Sequence keys.
GETTER(GetSequence) {
    auto* k = KeyOf<CSequenceTrackKey>(self, SEQ_KEY_SEQUENCE);
    if (!k || RejectIndex(argc, args, 0)) return;
    // The key stores an index, so the sequence is resolved at each read, and the script gets -1
    // when the table has none there.
    if (CSequence* s = SequenceTables::GetSequence(k->sequenceIndex)) RValue_SetObject(&result, s);
    else result = -1.0;
}
SETTER(SetSequence) {
    auto* k = KeyOf<CSequenceTrackKey>(self, SEQ_KEY_SEQUENCE);
    if (!k || argc < 1 || RejectIndex(argc, args, 1)) return;
    const RValue& v = args[0];
    if (SequenceObject_IsKind(v, OBJECT_KIND_SEQUENCE)) {
        // A sequence object supplies its own index without a table lookup; a bare number, below,
        // has to resolve first or the key stays as it was.
        k->sequenceIndex = static_cast<CSequence*>(v.obj)->index;
        return;
    }
    const int32_t index = RValue_ToInt32(&v);
    if (!SequenceTables::GetSequence(index)) {
        Runtime_ReportError("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    k->sequenceIndex = index;
}

// Message keys.
GETTER(GetEvents) {
    auto* k = KeyOf<CMessageEventKey>(self, SEQ_KEY_MESSAGE_EVENT);
    if (!k) return;
    const auto count = static_cast<int32_t>(k->events.size());
    const int32_t index = IndexOf(argc, args, 0);
    if (index == WHOLE_VALUE_INDEX) {
        // The script gets a fresh array of names, so changing its elements does not alter the key.
        // To change the events it must assign a whole array back.
        RefDynamicArrayOfRValue* array = Array_Create(&result, count);
        for (int32_t i = 0; i < count; ++i)
            RValue_SetString(&array->elements[i], k->events[static_cast<size_t>(i)].c_str());
    } else if (index < 0 || index >= count) {
        Runtime_ReportError("Trying to access entry %d in an array with %d elements", index, count);
    } else {
        RValue_SetString(&result, k->events[static_cast<size_t>(index)].c_str());
    }
}
SETTER(SetEvents) {
    auto* k = KeyOf<CMessageEventKey>(self, SEQ_KEY_MESSAGE_EVENT);
    if (!k || argc < 1) return;
    if (IndexOf(argc, args, 1) != WHOLE_VALUE_INDEX) {
        Runtime_ReportError("Can't currently set an individual element of the events property");
        return;
    }
    seqview::RefArrayView array;
    bool failed = false;
    if (!seqview::ArrayArgument(args[0], "events", &array, &failed)) return;
    // Names are built in a separate vector and moved in at the end, so a non-string entry partway
    // through leaves the key's events unchanged.
    std::vector<std::string> names;
    for (int32_t i = 0; i < array.length; ++i) {
        const RValue& e = array.elements[i];
        if (e.Kind() != KIND_STRING || !e.AsCString()) {
            Runtime_ReportError("Entry %d in array passed to events property is not a string", i);
            return;
        }
        names.emplace_back(e.AsCString());
    }
    k->events = std::move(names);
}

#undef GETTER
#undef SETTER

const NativePropertyRecord kKeyframeProperties[] = {
    {"frame", GetFrame, SetFrame},       {"length", GetLength, SetLength},
    {"stretch", GetStretch, SetStretch}, {"disabled", GetDisabled, SetDisabled},
    {"channels", GetChannels, SetChannels},
};

// Shared first entry of each key table, since the channel handlers accept a key of any kind.
#define CHANNEL {"channel", GetChannel, SetChannel}
const NativePropertyRecord kPlainKey[] = {CHANNEL};
const NativePropertyRecord kGraphicKey[] = {CHANNEL, {"spriteIndex", GetSpriteIndex, SetSpriteIndex}};
const NativePropertyRecord kAudioKey[] = {CHANNEL,
                                          {"soundIndex", GetSoundIndex, SetSoundIndex},
                                          {"emitterIndex", GetEmitterIndex, SetEmitterIndex},
                                          {"playbackMode", GetPlaybackMode, SetPlaybackMode}};
// The name "value" is bound to different handlers for real, bool and string keys; each handler
// accepts its own key kind and ignores the others.
const NativePropertyRecord kRealKey[] = {CHANNEL, {"value", GetRealValue, SetRealValue}, {"curve", GetCurve, SetCurve}};
// Both spellings lead to the same handlers, so they read and write one field.
const NativePropertyRecord kColourKey[] = {
    CHANNEL, {"color", GetColour, SetColour}, {"colour", GetColour, SetColour}, {"curve", GetCurve, SetCurve}};
const NativePropertyRecord kBoolKey[] = {CHANNEL, {"value", GetBool, SetBool}};
const NativePropertyRecord kStringKey[] = {CHANNEL, {"value", GetString, SetString}};
const NativePropertyRecord kSequenceKey[] = {CHANNEL, {"sequence", GetSequence, SetSequence}};
const NativePropertyRecord kSpriteFramesKey[] = {CHANNEL, {"imageIndex", GetImageIndex, SetImageIndex}};
const NativePropertyRecord kInstanceKey[] = {CHANNEL, {"objectIndex", GetObjectIndex, SetObjectIndex}};
const NativePropertyRecord kTextKey[] = {CHANNEL,
                                         {"text", GetText, SetText},
                                         {"wrap", GetWrap, SetWrap},
                                         {"alignmentV", GetAlignmentV, SetAlignmentV},
                                         {"alignmentH", GetAlignmentH, SetAlignmentH},
                                         {"fontIndex", GetFontIndex, SetFontIndex}};
const NativePropertyRecord kParticleKey[] = {CHANNEL,
                                             {"particleSystemIndex", GetParticleIndex, SetParticleIndex}};
const NativePropertyRecord kMessageKey[] = {CHANNEL, {"events", GetEvents, SetEvents}};
#undef CHANNEL

template <size_t N>
void Install(SequenceKeyKind kind, const NativePropertyRecord (&records)[N]) {
    // N is deduced from the table, so adding a property needs no count to be changed. The kind
    // serves as the index into g_TrackKeyClasses.
    SequenceNativeClass_Install(g_TrackKeyClasses[kind], records, static_cast<int32_t>(N));
}

}  // namespace

void KeyframeScriptViews_Install() {
    SequenceNativeClass_Install(g_SequenceKeyframeClass, kKeyframeProperties,
                                static_cast<int32_t>(sizeof kKeyframeProperties / sizeof kKeyframeProperties[0]));
    Install(SEQ_KEY_GRAPHIC, kGraphicKey);
    Install(SEQ_KEY_AUDIO, kAudioKey);
    Install(SEQ_KEY_REAL, kRealKey);
    Install(SEQ_KEY_COLOR, kColourKey);
    Install(SEQ_KEY_BOOL, kBoolKey);
    Install(SEQ_KEY_STRING, kStringKey);
    Install(SEQ_KEY_SEQUENCE, kSequenceKey);
    Install(SEQ_KEY_SPRITE_FRAMES, kSpriteFramesKey);
    Install(SEQ_KEY_INSTANCE, kInstanceKey);
    Install(SEQ_KEY_TEXT, kTextKey);
    Install(SEQ_KEY_PARTICLE, kParticleKey);
    Install(SEQ_KEY_MESSAGE_EVENT, kMessageKey);
    // Moment event keys expose the channel and nothing else.
    Install(SEQ_KEY_MOMENT_EVENT, kPlainKey);
}
