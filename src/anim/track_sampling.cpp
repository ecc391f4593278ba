/*
 * Turns keyframes into sorted (x, y) sample rows, one row per channel, and answers value, colour,
 * integral and image-index queries from them. ParameterTrack_SampleChannel is the step that builds
 * rows: it calls BuildRow when a row is empty or the keys have changed, then searches the row for
 * the head. The real and colour evaluators check type, enabled state and store before going
 * through it. ParameterTrack_IntegrateChannel builds nothing, so a channel must have been sampled
 * earlier for its row to exist. Sprite-frames tracks bypass the rows and read the keys directly.
 */
#include "anim/track_sampling.h"

#include <algorithm>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/keyframe_search.h"
#include "anim/sequence_model.h"
#include "runtime/console.h"

// A chain that resolves to nothing gives a null store, which BuildRow treats as a track without
// samples.
CKeyFrameStore* SequenceTrack_GetKeyframeStore(CSequenceBaseTrack* track) {
    CSequenceBaseTrack* end = SequenceTrack_ResolveLink(track);
    return end ? end->GetKeyframeStore() : nullptr;
}

// The tag's presence alone decides; its contents are not read.
bool SequenceTrack_IsEnabled(const CSequenceBaseTrack* track) { return !track->GetTag(TRACK_TAG_DISABLE); }
bool SequenceTrack_IsVisible(const CSequenceBaseTrack* track) { return !track->GetTag(TRACK_TAG_INVISIBLE); }

namespace {

// An embedded curve wins over the table index, but only when both the flag and the pointer are
// set. *missing becomes true only when the table has no curve at the index.
CAnimCurve* CurveOf(int32_t hasEmbedded, CAnimCurve* embedded, int32_t index, bool* missing) {
    *missing = false;
    if (hasEmbedded && embedded) return embedded;
    CAnimCurve* curve = AnimCurveTable::GetCurve(index);
    if (!curve) *missing = true;
    return curve;
}

// Rebuilds one row from scratch. A key gives one or two samples of its own value, or a run of
// samples from its curve. Keys without usable data for the channel are skipped, and a null store
// leaves the row empty.
void BuildRow(CSequenceParameterTrack* track, int32_t c, float length, bool colour) {
    if (c >= static_cast<int32_t>(track->rows.size())) track->rows.resize(c + 1);
    track->rows[c].samples.clear();
    track->rows[c].count = 0;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store) return;
    // A stretched last key runs to one past the length: with length 60 it ends at 61.
    const float E = length + 1.0f;
    for (int32_t k = 0; k < store->count; ++k) {
        Keyframe* key = store->keyframes[k];
        const bool isLast = k + 1 >= store->count;
        const float nextPos = isLast ? 0.0f : store->keyframes[k + 1]->position;
        CTrackKeyBase* data = nullptr;
        if (key->channels) {
            CTrackKeyBase** at = key->channels->Find(c);
            if (at) data = *at;
        }
        // A key without data for this channel borrows its first channel's data. A colour key holds
        // all four components in one value, so that works as it is. A real key is borrowed only
        // when it has a curve, since a plain number belongs to its own channel.
        if (!data) {
            CTrackKeyBase* firstData = Keyframe_GetFirstChannelData(key);
            if (!firstData) continue;
            if (!colour) {
                if (firstData->keyKind != SEQ_KEY_REAL) continue;
                auto* r = static_cast<CRealTrackKey*>(firstData);
                if (!(r->hasEmbeddedCurve && r->embeddedCurve) && r->curveIndex < 0) continue;
            }
            data = firstData;
        }
        int32_t hasEmbedded = 0, curveIndex = -1;
        CAnimCurve* embedded = nullptr;
        float value = 0.0f;
        if (data->keyKind == SEQ_KEY_REAL) {
            auto* r = static_cast<CRealTrackKey*>(data);
            hasEmbedded = r->hasEmbeddedCurve;
            embedded = r->embeddedCurve;
            curveIndex = r->curveIndex;
            value = r->value;
        } else if (data->keyKind == SEQ_KEY_COLOR) {
            auto* col = static_cast<CColorTrackKey*>(data);
            hasEmbedded = col->hasEmbeddedCurve;
            embedded = col->embeddedCurve;
            curveIndex = col->curveIndex;
            // Channel 0 is the top byte (alpha) and channels 1 to 3 are the bytes from the lowest
            // up, the order that SequenceTrack_EvaluateColour packs again. Values are scaled to
            // 0..1.
            static const int kShift[4] = {24, 0, 8, 16};
            value = static_cast<float>((col->colour >> kShift[c & 3]) & 0xFF) / 255.0f;
        } else {
            continue;
        }
        const float p = key->position;
        if ((hasEmbedded && embedded) || curveIndex >= 0) {
            bool missing = false;
            CAnimCurve* curve = CurveOf(hasEmbedded, embedded, curveIndex, &missing);
            if (!curve) {
                if (g_DebugConsole) g_DebugConsole->Output("Could not find anim curve.\n");
                continue;
            }
            float span;
            // A stretched key's curve covers the gap to the next key. Two keys at the same
            // position would give a span of 0, so the key's own length is used there.
            if (key->stretch && !isLast)
                span = nextPos - p > 0.0f ? nextPos - p : key->length;
            else if (key->stretch)
                span = E - p;
            else
                span = key->length;
            const int32_t channels = static_cast<int32_t>(curve->channels.size());
            if (channels <= 0) continue;
            // A curve with fewer channels than the track repeats its last one: channel 3 of a
            // two-channel curve reads curve channel 1.
            const int32_t cc = c < channels ? c : channels - 1;
            curve->AppendChannelSamples(track, cc, c, p, span, colour ? 1.0f / 255.0f : 1.0f);
            continue;
        }
        auto add = [&](float x) {
            CurveSample* s = track->AppendSample(c);
            s->x = x;
            s->y = value;
        };
        add(p);
        // The closing sample keeps a key's value flat to its end. Colour keys close one unit
        // early, which leaves that unit for blending into the next key: keys at 0 and 10,
        // stretched, give samples at 0, 9 and 10. A real key closes exactly at 10, so two samples
        // share that x and the value steps there.
        const float shorter = colour ? 1.0f : 0.0f;
        if (!key->stretch) {
            if (key->length > 1.0f) add(p + key->length - shorter);
        } else if (!isLast) {
            if (nextPos > p + 1.0f) add(nextPos - shorter);
        } else if (E - p > 1.0f) {
            add(E);
        }
    }
    track->rows[c].count = static_cast<int32_t>(track->rows[c].samples.size());
}

}  // namespace

bool ParameterTrack_SampleChannel(CSequenceParameterTrack* track, int32_t c, float head, float length, float* out) {
    if (c < 0) return false;
    const bool colour = track->type == SEQ_TRACK_COLOR;
    // An empty row counts as not built, so a channel without samples is tried again on each call.
    bool rebuild = c >= static_cast<int32_t>(track->rows.size()) || track->rows[c].count <= 0;
    // The store is asked about changes only once per step of the global counter, which keeps
    // repeated sampling between edits cheap.
    if (!rebuild && track->refreshStamp < g_SequenceChangeCounter) {
        track->refreshStamp = g_SequenceChangeCounter;
        CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
        rebuild = store && store->HasChangedSince(track->changeStamp);
    }
    if (rebuild) {
        const int32_t rows = std::max(static_cast<int32_t>(track->rows.size()), c + 1);
        if (static_cast<int32_t>(track->rows.size()) < rows) track->rows.resize(rows);
        // The track has one change stamp for all its rows, so the rows already in use are rebuilt
        // together; otherwise the others would look current while holding old samples. Rows with
        // count -1 wait until their own channel is asked for.
        for (int32_t i = 0; i < rows; ++i)
            if (i == c || track->rows[i].count != -1) BuildRow(track, i, length, colour);
        CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
        if (store) {
            store->HasChangedSince(track->changeStamp);
            track->changeStamp = std::max(track->changeStamp, store->changeStamp);
        }
    }
    const ParameterSampleRow& row = track->rows[c];
    const int32_t n = row.count;
    if (n <= 0) return false;
    const CurveSample* s = row.samples.data();
    // Outside the samples the nearest end value holds; there is no extrapolation.
    if (head < s[0].x) {
        *out = s[0].y;
        return true;
    }
    if (head > s[n - 1].x) {
        *out = s[n - 1].y;
        return true;
    }
    // The last sample at or before the head.
    const int32_t m =
        static_cast<int32_t>(std::upper_bound(s, s + n, head, [](float v, const CurveSample& e) { return v < e.x; }) - s) - 1;
    // Samples (0, 0) and (10, 1) with the head at 2.5 give t = 0.25 and the value 0.25. With
    // interpolation 0 the left sample's value, 0, holds until 10.
    if (track->interpolation != 0 && m + 1 < n) {
        const float d = s[m + 1].x - s[m].x;
        const float t = d > 0.0f ? (head - s[m].x) / d : 0.0f;
        *out = (1.0f - t) * s[m].y + t * s[m + 1].y;
    } else {
        *out = s[m].y;
    }
    return true;
}

// Adds three areas: before the first sample, between samples, and after the last. Both ends extend
// flat, matching how ParameterTrack_SampleChannel clamps the head. An empty or reversed range
// gives 0 and true.
bool ParameterTrack_IntegrateChannel(CSequenceParameterTrack* track, int32_t c, float a, float b, float* out) {
    if (!SequenceTrack_IsEnabled(track)) return false;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store || store->count == 0 || c < 0 || c >= static_cast<int32_t>(track->rows.size())) return false;
    const ParameterSampleRow& row = track->rows[c];
    const int32_t n = row.count;
    if (n <= 0) return false;
    const CurveSample* s = row.samples.data();
    if (b - a <= 0.0f) {
        *out = 0.0f;
        return true;
    }
    if (n == 1) {
        *out = (b - a) * s[0].y;
        return true;
    }
    float sum = 0.0f;
    const float before = std::min(s[0].x, b) - a;
    if (before > 0.0f) sum += before * s[0].y;
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (s[k + 1].x <= a) continue;
        float l = std::min(s[k + 1].x, b) - s[k].x;
        const float d = a - s[k].x;
        // A positive l also means the two samples differ in x, so the slope below never divides by
        // zero.
        if (l > 0.0f) {
            if (d > 0.0f) l -= d;
            if (track->interpolation == 0) {
                sum += l * s[k].y;
            } else {
                const float slope = (s[k + 1].y - s[k].y) / (s[k + 1].x - s[k].x);
                // The area of a ramp starting at the later of a and the left sample. For samples
                // (0, 0) and (10, 10) from 2 to 6, l is 4 and the slope 1: 8 for the triangle plus
                // 2 * 4 for the base makes 16.
                sum += slope / 2.0f * l * l + (s[k].y + slope * std::max(d, 0.0f)) * l;
            }
        }
        if (b <= s[k + 1].x) break;
    }
    if (b > s[n - 1].x) sum += (b - std::max(s[n - 1].x, a)) * s[n - 1].y;
    *out = std::max(sum, 0.0f);
    return true;
}

bool SequenceTrack_EvaluateReal(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* out) {
    // The type test must come before the cast to a parameter track below.
    if (!track || track->type != SEQ_TRACK_REAL || !SequenceTrack_IsEnabled(track)) return false;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store || store->count == 0) return false;
    return ParameterTrack_SampleChannel(static_cast<CSequenceParameterTrack*>(track), channel, head, length, out);
}

bool SequenceTrack_EvaluateColour(CSequenceBaseTrack* track, float head, float length, uint32_t* out) {
    if (!track || track->type != SEQ_TRACK_COLOR || !SequenceTrack_IsEnabled(track)) return false;
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    if (!store || store->count == 0) return false;
    uint32_t bytes[4];
    for (int32_t c = 0; c < 4; ++c) {
        float v;
        if (!ParameterTrack_SampleChannel(static_cast<CSequenceParameterTrack*>(track), c, head, length, &v)) return false;
        // The fraction is cut, not rounded: 0.5 becomes 127. Anything above 254 is stored as 255,
        // so a curve that overshoots 1 cannot spill into the neighbouring byte.
        const auto i = static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f));
        bytes[c] = i <= 254 ? i : 255;
    }
    *out = (bytes[0] << 24) | (bytes[3] << 16) | (bytes[2] << 8) | bytes[1];
    return true;
}

float SpriteFramesTrack_GetImageIndexAt(CSequenceBaseTrack* track, float head) {
    CKeyFrameStore* store = SequenceTrack_GetKeyframeStore(track);
    const int32_t r = KeyStore_FindKeyAt(store, head, 0.0f, false);
    if (r < 0) return -1.0f;
    auto indexOf = [&](int32_t i) -> CSpriteFramesTrackKey* {
        CTrackKeyBase* d = Keyframe_GetFirstChannelData(store->keyframes[i]);
        return d && d->keyKind == SEQ_KEY_SPRITE_FRAMES ? static_cast<CSpriteFramesTrackKey*>(d) : nullptr;
    };
    CSpriteFramesTrackKey* rd = indexOf(r);
    CSpriteFramesTrackKey* qd = r + 1 < store->count ? indexOf(r + 1) : nullptr;
    const Keyframe* rk = store->keyframes[r];
    // Between two frame keys the index moves linearly: image 0 at position 0 and image 4 at 10
    // give 2.0 at head 5.
    if (rd && qd) {
        const float span = store->keyframes[r + 1]->position - rk->position;
        return static_cast<float>(rd->imageIndex) +
               (head - rk->position) / span * static_cast<float>(qd->imageIndex - rd->imageIndex);
    }
    if (rd) {
        // With no frame key after it, the index grows by one over the key's length: image 3 at
        // position 10 with length 4 gives 3.5 at head 12. A length of 0 is read as 1 to avoid
        // dividing by zero.
        const float d = rk->length == 0.0f ? 1.0f : rk->length;
        return static_cast<float>(rd->imageIndex) + (head - rk->position) / d;
    }
    if (qd) return static_cast<float>(qd->imageIndex);
    return -1.0f;
}
