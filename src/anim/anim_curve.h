// Animation curves: a curve is a named list of channels, a channel a list of points with a
// curve type (0 linear, 1 catmull-rom, 2 bezier; other values sample as linear) and a
// sampling density. A channel is evaluated through a cache of (x, y) samples rebuilt only
// when one of its points has changed since (change stamps).
//
// AnimCurveTable holds every curve scripts can name by index; a curve's slot is its index.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "anim/sequence_object.h"

class CSequenceParameterTrack;

struct CurveSample {
    float x;
    float y;
};

enum AnimCurveType : int32_t {
    ANIMCURVE_LINEAR = 0,
    ANIMCURVE_CATMULL_ROM = 1,
    ANIMCURVE_BEZIER = 2,
};

class CCurvePoint : public CSequenceBaseClass {
public:
    float x = 0.0f;      // position ("posx"), looked up within 0..1
    float value = 0.0f;
    float inDx = 0.0f, inDy = 0.0f;    // control point towards the previous point
    float outDx = 0.0f, outDy = 0.0f;  // control point towards the next point

    CCurvePoint();
};

// A channel whose points and iterations ask for more samples than this (a corrupt or absurd
// curve) is left unsampled instead of exhausting memory.
constexpr int64_t ANIMCURVE_MAX_CHANNEL_SAMPLES = int64_t{1} << 22;

// The samples a channel's cache holds once built from `points` points of this type and density;
// 0 for one over ANIMCURVE_MAX_CHANNEL_SAMPLES (never sampled) or with too few points.
int64_t AnimCurve_ChannelSamples(int32_t curveType, int32_t iterations, int64_t points);

class CAnimCurveChannel : public CSequenceBaseClass {
public:
    SeqText name;
    int32_t curveType = ANIMCURVE_LINEAR;
    int32_t iterations = 16;
    std::vector<CCurvePoint*> points;  // entries may be null
    std::vector<CurveSample> samples;  // the sample cache
    bool samplesSorted = false;        // the cache's x values are numbers that never decrease
    // The index of a sorted cache of two or more samples (empty otherwise): 0..1 cut into
    // `parts` equal parts, a power of two; entry i is the segment the search ends on at the
    // start of part i, and entry i + 1 the last segment a position inside part i can end on.
    std::vector<uint32_t> partSegments;
    float parts = 0.0f;

    CAnimCurveChannel();

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    void RefreshChangeStamp() override;

    // Stores a point (through the write barrier); SetPointCount first.
    void SetPoint(int32_t index, CCurvePoint* point);
    void EmptyCache() {
        samples.clear();
        samplesSorted = false;
        partSegments.clear();
    }

    bool NeedsRebuild();
    // Empties the cache and builds it by curve type; the change stamp rises to the newest point's.
    void Rebuild();
    void BuildCatmullRom();
    void BuildBezier();
    // Whether the built samples are sorted, and their index when they are.
    void IndexSamples();
    // Rebuilds when needed (the stamp then = the last value the counter handed out, so that a
    // point changed afterwards is newer), then reads the cache at x (clamped to
    // 0..1). An empty cache reads 0 and a one-sample cache its y.
    [[gnu::always_inline]] float Evaluate(float x) {
        // Nothing changed since the last test: one comparison, no rebuild test.
        if (!samples.empty() && refreshStamp >= g_SequenceChangeCounter) [[likely]]
            return EvaluateCached(x);
        return EvaluateSlow(x);
    }
    [[gnu::cold]] float EvaluateSlow(float x);
    // Reads the cache without a rebuild test. Inlined into Evaluate, so that a loop of
    // evaluations keeps its own values in registers.
    [[gnu::always_inline]] inline float EvaluateCached(float x) const;
};

inline float CAnimCurveChannel::EvaluateCached(float x) const {
    const size_t c = samples.size();
    if (c == 0) return 0.0f;
    if (c == 1) return samples[0].y;
#if defined(__SSE__)
    // maxss returns its second operand when either is NaN: NaN becomes 0, with no branch.
    x = _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(x), _mm_setzero_ps()));
#else
    x = x > 0.0f ? x : 0.0f;  // NaN becomes 0
#endif
    x = x < 1.0f ? x : 1.0f;
    const CurveSample* s = samples.data();
    uint32_t mid;
    if (samplesSorted) {
        // Sorted samples: the halving search below ends on the last sample at or before x
        // among samples 0 .. c - 2 (0 when none is). The index gives it at the start of x's
        // part; the samples inside the part (most parts hold one at most) move it on.
        const uint32_t* part = partSegments.data() + static_cast<uint32_t>(x * parts);
        const uint32_t first = part[0], last = part[1];
        if (last - first <= 1) {
            mid = first + (last - first) * static_cast<uint32_t>(s[last].x <= x);
        } else {
            mid = static_cast<uint32_t>(std::upper_bound(s + first + 1, s + last + 1, x,
                                                         [](float v, const CurveSample& e) { return v < e.x; }) -
                                        s) - 1;
        }
    } else {
        // Halving search: its probe sequence decides the segment where x values are not sorted.
        uint32_t lo = 0, hi = static_cast<uint32_t>(c - 1);
        mid = hi / 2;
        while (mid != lo) {
            const bool before = s[mid].x <= x;
            lo = before ? mid : lo;
            hi = before ? hi : mid;
            mid = (lo + hi) / 2;
        }
    }
    const CurveSample& s0 = s[mid];
    const CurveSample& s1 = s[mid + 1];
    if (s0.x == s1.x) return s0.y;
    return (x - s0.x) / (s1.x - s0.x) * (s1.y - s0.y) + s0.y;
}

class CAnimCurve : public CSequenceBaseClass {
public:
    int32_t index = -1;  // slot in AnimCurveTable, -1 until placed
    SeqText name;
    std::vector<CAnimCurveChannel*> channels;  // entries may be null
    uint8_t fromGameData = 0;

    CAnimCurve();
    ~CAnimCurve() override;

    bool MarkAndQueue(uint32_t* markBits, int32_t bitCount) override;
    // Leaves the curve table first (the release of the base calls it too).
    void Detach() override;
    void RefreshChangeStamp() override;

    void SetChannel(int32_t index, CAnimCurveChannel* channel);
    // Appends the channel's samples, stretched over a keyframe (key length x sample x + key
    // position, scale x sample y), to a row of a parameter track.
    void AppendChannelSamples(CSequenceParameterTrack* track, int32_t channelIndex, int32_t row, float keyPosition,
                              float keyLength, float scale);
};

// Script classes of the three (property tables installed by the script view).
extern SequenceNativeClass g_AnimCurveClass;
extern SequenceNativeClass g_AnimCurveChannelClass;
extern SequenceNativeClass g_CurvePointClass;

// The process-wide curve table: live count, capacity (doubling from 1) and slots (null: empty).
struct AnimCurveTable {
    int32_t count = 0;
    int32_t capacity = 0;
    CAnimCurve** slots = nullptr;

    // A new empty curve in the first empty slot (pinned while the collector is on), or null.
    static CAnimCurve* AddCurve();
    // A new empty curve in slot `slot` (the table grown as needed); a curve already there moves
    // to the first free slot and takes that index. Null for a negative slot.
    static CAnimCurve* AddCurveAt(int32_t slot);
    static CAnimCurve* GetCurve(int32_t index);
    static bool ContainsCurve(const CAnimCurve* curve);
    // Empties the curve's slot and lets it go (unpinned, or destroyed with the collector off).
    static void RemoveCurve(CAnimCurve* curve);
    // Takes the curve out of its slot without letting it go (release and detach paths):
    // unpinned while the collector is on. False when it was in no slot.
    static bool TakeOut(CAnimCurve* curve);
    // Shutdown: every curve let go, the table freed.
    static void Clear();
};
extern AnimCurveTable g_AnimCurveTable;

bool AnimCurve_Exists(int32_t index);
// The stored index of the first curve, in slot order, with exactly this name; -1 when none.
int32_t AnimCurve_FindByName(const char* name);
// Null when the index names no curve or the curve has no name.
const char* AnimCurve_GetName(int32_t index);
// Makes a renamed curve of the table findable by its new name (asset_get_index, tags).
void AnimCurve_PublishName(const CAnimCurve* curve);
