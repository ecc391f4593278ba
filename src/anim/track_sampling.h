// Track sampling: a track's keyframe store (at the end of its link chain) and flags, and the values of real,
// colour and sprite-frames tracks at a head, read from the sample rows each parameter track
// rebuilds when its keys change.
#pragma once

#include <cstdint>

class CSequenceBaseTrack;
class CSequenceParameterTrack;
class CKeyFrameStore;

// The store of the last track of the link chain (SequenceTrack_ResolveLink).
CKeyFrameStore* SequenceTrack_GetKeyframeStore(CSequenceBaseTrack* track);
bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track);
bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track);

// Rebuilds the sample rows when needed, then reads channel c at the head.
bool ParameterTrack_SampleChannel(CSequenceParameterTrack* track, int32_t channel, float head, float length,
                                  float* out);
// The integral of the sampled channel over [from, to] (rows as they are).
bool ParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t channel, float from, float to,
                                     float* out);
// A real track's channel (false for a disabled or empty track); the link chain is followed.
bool SequenceTrack_EvaluateReal(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* out);
// A colour track's packed colour 0xAABBGGRR.
bool SequenceTrack_EvaluateColour(CSequenceBaseTrack* track, float head, float length, uint32_t* out);
// The sprite-frames track's image index at the head (fractional), -1 when none.
float SpriteFramesTrack_GetImageIndexAt(CSequenceBaseTrack* track, float head);
