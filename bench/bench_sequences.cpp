// Sequence playback against a plain loop: 1,000 playing instances of a looping sequence whose
// group track has 8 parameter tracks (position, rotation, scale, origin, colour multiply, colour
// add, image speed, image index; 16 linear keys each), advanced and evaluated once per step; the
// peer advances the same heads, finds the same keys in flat sample arrays, blends the same values
// and builds the same matrices. Reported as nanoseconds per track (the ratio of the two is what
// the node tree, the change tests and the track walk cost on top of the arithmetic).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/sequence_model.h"
#include "anim/sequence_playback.h"
#include "anim/sequence_tables.h"
#include "world/room_layers.h"
#include "render/matrix.h"
#include "runtime/gc.h"
#include "runtime/variables.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kTracks = 8;
constexpr int kKeys = 16;
// Keys stand 10 apart, at 0 to 150, so the last 10 units of the sequence lie after the final key.
constexpr float kLength = 160.0f;
const char* const kNames[kTracks] = {"position",       "rotation",  "scale",       "origin",
                                     "blend_multiply", "blend_add", "image_speed", "image_index"};

// Maps a sine into the range 0 to 1; key 0 of track 0, channel 0 gives 0.5. The sequence's real
// tracks and the plain rows both take their values from here.
float KeyValue(int track, int key, int channel) {
    return std::sin(static_cast<float>(key * 3 + track + channel)) * 0.5f + 0.5f;
}

struct Fixture {
    CSequence* sequence = nullptr;
    std::vector<SequenceElement> elements;

    Fixture() {
        // The variable tables are created only when there are none yet.
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        // Collection stays off for the rest of the run, so no pass of it lands in a timed loop.
        GC_SetEnabled(false);
        sequence = SequenceTables_CreateSequence();
        sequence->length = kLength;
        sequence->loopMode = 1;
        sequence->playbackSpeed = 60.0f;
        CSequenceBaseTrack* group = SequenceTrack_Create(SEQ_TRACK_GROUP);
        for (int t = 0; t < kTracks; ++t) {
            // Tracks 4 and 5 are the two blend entries of kNames. The order of that array
            // therefore decides the track type here and the channel counts in the plain loop.
            const bool colour = t == 4 || t == 5;
            auto* track = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(colour ? SEQ_TRACK_COLOR : SEQ_TRACK_REAL));
            track->name.Set(kNames[t]);
            // The parameter is resolved from the track's name, so the name has to be set first.
            SequenceTrack_ResolveParameter(track);
            track->interpolation = 1;
            CKeyFrameStore* store = track->GetKeyframeStore();
            for (int k = 0; k < kKeys; ++k) {
                store->AddKeyframe(static_cast<float>(k * 10), 1.0f, true, false, nullptr);
                // Fetching the new key by position k relies on the keys being added in ascending
                // time to a store that starts empty.
                Keyframe* key = store->keyframes[k];
                if (colour) {
                    auto* c = new CColorTrackKey();
                    // Only the low byte changes, from 0 at the first key to 240 at the last, so it
                    // never spills into the next byte.
                    c->colour = 0xFF000000u | static_cast<uint32_t>(k * 16);
                    key->SetChannelKey(0, c);
                } else {
                    for (int ch = 0; ch < 2; ++ch) {
                        auto* r = new CRealTrackKey();
                        r->value = KeyValue(t, k, ch);
                        key->SetChannelKey(ch, r);
                    }
                }
            }
            group->AppendChild(track);
        }
        sequence->AppendTrack(group);
        // Sized once before references to its elements are taken; growing it inside the loop would
        // move them.
        elements.resize(kInstances);
        for (int i = 0; i < kInstances; ++i) {
            CSequenceInstance* instance = SequenceInstances_Add();
            instance->sequenceIndex = sequence->index;
            // Heads are spread over positions 0 to 159, so the key searches land in different
            // places. The plain loop starts its heads the same way.
            instance->headPosition = static_cast<float>(i % 160);
            SequenceElement& e = elements[static_cast<size_t>(i)];
            e.kind = ELEM_SEQUENCE;
            e.id = i;
            e.instanceId = instance->instanceIndex;
            e.sequence = sequence->index;
        }
    }
};

// Built on first use and then kept, because the library may call a benchmark function several
// times and each new fixture would add another 1,000 instances. The heads carry on from where the
// previous call left them.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_SequenceUpdate(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        for (SequenceElement& e : f.elements) Sequence_UpdateElement(&e, false);
        benchmark::ClobberMemory();
    }
    // The inverted rate is seconds per track: one round covers 8,000 tracks, so a round of 800
    // microseconds shows as 100 nanoseconds.
    state.counters["ns_per_track"] = benchmark::Counter(static_cast<double>(state.iterations()) * kInstances * kTracks,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The plain peer: flat (x, y) rows per channel, the same heads, searches, blends and matrices.
struct PlainRow {
    std::vector<float> x, y;
};
struct PlainInstance {
    float head, previous;
    float matrix[16];
    // Four slots per track, at track * 4 + channel: position starts at 0, rotation at 4, scale at
    // 8 and origin at 12.
    float values[kTracks * 4];
};

// Blends linearly between the two samples round the head. At head 25 the search stops at x 30, so
// m is 2 (x 20), t is 0.5 and the result is the mean of y[2] and y[3]. The row must be non-empty
// with strictly ascending x, or the division could be by zero.
float Sample(const PlainRow& row, float head) {
    const size_t n = row.x.size();
    if (head <= row.x[0]) return row.y[0];
    // With both ends answered early, m and m + 1 are valid indices below.
    if (head >= row.x[n - 1]) return row.y[n - 1];
    const size_t m = static_cast<size_t>(std::upper_bound(row.x.begin(), row.x.end(), head) - row.x.begin()) - 1;
    const float t = (head - row.x[m]) / (row.x[m + 1] - row.x[m]);
    return (1.0f - t) * row.y[m] + t * row.y[m + 1];
}

void BM_PlainLoop(benchmark::State& state) {
    std::vector<PlainRow> rows(kTracks * 4);
    for (int t = 0; t < kTracks; ++t)
        for (int ch = 0; ch < 4; ++ch) {
            PlainRow& row = rows[static_cast<size_t>(t * 4 + ch)];
            for (int k = 0; k < kKeys; ++k) {
                row.x.push_back(static_cast<float>(k * 10));
                row.y.push_back(KeyValue(t, k, ch));
            }
            // Repeats the last value at 161, past the end of the sequence. A head of 155 then
            // falls between two equal samples and holds that value.
            row.x.push_back(kLength + 1.0f);
            row.y.push_back(row.y.back());
        }
    std::vector<PlainInstance> instances(kInstances);
    for (int i = 0; i < kInstances; ++i) instances[static_cast<size_t>(i)].head = static_cast<float>(i % 160);
    const float step = 1.0f;
    for (auto _ : state) {
        for (PlainInstance& p : instances) {
            p.previous = p.head;
            p.head += step;
            // A head at 159 steps to 160 and wraps to 0.
            if (p.head >= kLength) p.head = std::fmod(p.head, kLength);
            for (int t = 0; t < kTracks; ++t) {
                // Colours take four channels, rotation and the two image tracks one, the others
                // two: 17 samples per instance.
                const int channels = (t == 4 || t == 5) ? 4 : (t == 1 || t >= 6 ? 1 : 2);
                for (int ch = 0; ch < channels; ++ch)
                    p.values[t * 4 + ch] = Sample(rows[static_cast<size_t>(t * 4 + ch)], p.head);
            }
            // The origin is moved to zero first, then scale and rotation are applied about it, and
            // the position is added last. Each product goes into an array that is not one of its
            // inputs, which lets a be refilled for the next factor.
            float a[16], b[16], c[16], d[16];
            Matrix_Identity(a);
            a[12] = -p.values[12];
            a[13] = -p.values[13];
            Matrix_Identity(b);
            b[0] = p.values[8];
            b[5] = p.values[9];
            Matrix_Multiply(c, a, b);
            Matrix_BuildRotationZ(a, p.values[4]);
            Matrix_Multiply(d, c, a);
            Matrix_Identity(a);
            a[12] = p.values[0];
            a[13] = p.values[1];
            Matrix_Multiply(p.matrix, d, a);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_track"] = benchmark::Counter(static_cast<double>(state.iterations()) * kInstances * kTracks,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SequenceUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
