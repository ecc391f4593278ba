// Keyframe search in a track's keyframe store: the key under a head, a key's length for the
// sprite-sequence clamp, and the keys a head passed between two positions in any play mode.
#pragma once

#include <cstdint>

class CKeyFrameStore;
class Keyframe;
class CTrackKeyBase;

// The keyframe whose span holds the head; a head exactly at the sequence's end also finds a last,
// unstretched keyframe ending there (endRule). -1 when none.
int32_t KeyStore_FindKeyAt(const CKeyFrameStore* store, float head, float length, bool endRule = true);
// Length of keyframe i for the sprite-sequence clamp.
float KeyStore_GetKeyLength(const CKeyFrameStore* store, int32_t i, float length);
// The keyframes overlapping [min(p0, p1), max(p0, p1)] (bounds by direction and the inclusive
// flag), first and last in the order of travel.
bool KeyStore_FindKeysBetween(const CKeyFrameStore* store, float p0, float p1, int32_t* first, int32_t* last,
                              float direction, bool inclusive, float end);
// Up to two index ranges that one step passed (a wrap or a bounce splits it); -1 when unused.
bool KeyStore_FindKeysInRange(const CKeyFrameStore* store, int32_t loopMode, float stepsPerFrame, float length,
                              float previous, float current, float direction, int32_t first[2], int32_t last[2],
                              bool inclusive, bool wrapped);
// The data of the keyframe's first occupied channel, or null.
CTrackKeyBase* Keyframe_GetFirstChannelData(const Keyframe* keyframe);
