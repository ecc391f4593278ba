// The script view of sequences, tracks, keyframe stores, keyframes and keyframe data: the
// property tables of their native classes and the accessors behind them. Getters receive the
// element index the script used (or the whole-property marker) as their first argument; setters
// receive the new value and then the index.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value.h"

class CKeyFrameStore;
class CSequenceBaseTrack;
class SeqText;
struct VXObjectBase;

// Installs every property table of this view (sequences, tracks, keyframes and keyframe data). Objects made afterwards get the properties; call it at start-up
// before the game data is read.
void SequenceScriptViews_Install();
void TrackScriptViews_Install();
void KeyframeScriptViews_Install();
void InstanceScriptViews_Install();

namespace seqview {

// The element index of an access (WHOLE_VALUE_INDEX for the whole property).
int32_t IndexOf(int argc, RValue* args, int at);
// Reports "trying to index a property which is not an array" for an element access.
bool RejectIndex(int argc, RValue* args, int at);
// The value converted to text and copied into the field.
void SetText(SeqText& field, const RValue& value);
// The text as a string value ("" for none).
void ReturnText(RValue& result, const char* text);
// An array value of objects.
void ReturnObjects(RValue& result, VXObjectBase* const* objects, int32_t count);
// The value's array when it holds one with elements to read; null otherwise (reporting the
// invalid-array message for an array with a length and no storage, *failed then true).
struct RefArrayView {
    RValue* elements = nullptr;
    int32_t length = 0;
};
bool ArrayArgument(const RValue& value, const char* property, RefArrayView* out, bool* failed);

// The "tracks" property of a sequence and of a track, over the list from `first`: read as an array
// (or one element of it); a write's array checked to hold only tracks (false, with the error
// reported, when it is refused); and, with the collector off, the old tracks the write dropped
// destroyed.
void ReturnTrackList(RValue& result, CSequenceBaseTrack* first, int argc, RValue* args);
bool TrackListArgument(int argc, RValue* args, std::vector<CSequenceBaseTrack*>* items);
void DestroyDroppedTracks(const std::vector<CSequenceBaseTrack*>& old, const std::vector<CSequenceBaseTrack*>& kept);

// Takes a track out of whatever list holds it (its parent's sub-tracks or a sequence's tracks), so
// that a track written into another list never sits in two.
void UnlinkTrack(CSequenceBaseTrack* track);

// Reading and writing a keyframe store's keyframes as an array (the "keyframes" properties of
// stores, tracks and the event stores of a sequence).
void ReadStoreKeyframes(RValue& result, CKeyFrameStore* store);
void WriteStoreKeyframes(CKeyFrameStore* store, const RValue& value);

// The accessors of a store's own "keyframes" member, which every store carries.
void StoreKeyframesGetter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);
void StoreKeyframesSetter(RValue& result, VXObjectBase* self, VXObjectBase* other, int argc, RValue* args);

}  // namespace seqview
