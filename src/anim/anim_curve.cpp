/*
 * Turns animation curve channels into cached (x, y) samples and keeps the process-wide table of
 * curves that are looked up by index. An evaluation first tests the change stamps of the channel's
 * points; when one is newer, the cache is rebuilt by curve type and then indexed for searching,
 * and the read uses that index. Curves enter the table through one placing helper and leave it
 * through one removal routine, so slots, count, registered names and collector roots change
 * together. Whether the collector is on decides if a curve leaving the table is merely unpinned or
 * destroyed at once.
 */
#include "anim/anim_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "anim/anim_curve_view.h"
#include "anim/sequence_model.h"
#include "assets/asset_lookup.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/method.h"

AnimCurveTable g_AnimCurveTable;

SequenceNativeClass g_AnimCurveClass{"AnimationCurve", "AnimationCurvePrototype", kAnimCurveProperties,
                                     kAnimCurvePropertyCount};
SequenceNativeClass g_AnimCurveChannelClass{"AnimationCurveChannel", "AnimationCurveChannelPrototype",
                                            kAnimCurveChannelProperties, kAnimCurveChannelPropertyCount};
SequenceNativeClass g_CurvePointClass{"CurvePoint", "CurvePointPrototype", kCurvePointProperties,
                                      kCurvePointPropertyCount};

namespace {

// Shared by every Catmull-Rom build: grown, never shrunk.
std::vector<CurveSample> s_catmullWork;

void DebugLine(const char* text) {
    if (g_DebugConsole) g_DebugConsole->Output("%s\n", text);
}

// Counts only the samples produced per segment, not the closing one, so a channel exactly at the
// cap passes and holds one sample more. Zero or negative density is never over the cap.
bool OverSampleCap(int64_t segments, int64_t perSegment) {
    return perSegment > 0 && segments * perSegment > ANIMCURVE_MAX_CHANNEL_SAMPLES;
}

bool TooManySamples(int64_t segments, int64_t perSegment) {
    if (!OverSampleCap(segments, perSegment)) return false;
    if (g_DebugConsole)
        g_DebugConsole->Output("Animation curve channel would take %lld samples; not sampled\n",
                               static_cast<long long>(segments * perSegment));
    return true;
}

}  // namespace

// Must stay in step with the builders, which use the same segment counts and the same cap. With 3
// points and 16 iterations, Catmull-Rom gives 2 * 16 + 1 = 33 and Bezier, at twice the density, 2
// * 32 + 1 = 65. With iterations at 0 or below only the closing sample remains, so the answer is
// 1. Linear and unknown types keep one sample a point.
int64_t AnimCurve_ChannelSamples(int32_t curveType, int32_t iterations, int64_t points) {
    if (curveType != ANIMCURVE_CATMULL_ROM && curveType != ANIMCURVE_BEZIER) return points;
    if (points < 2) return 0;
    const int64_t perSegment = (curveType == ANIMCURVE_BEZIER ? 2 : 1) * static_cast<int64_t>(iterations);
    if (OverSampleCap(points - 1, perSegment)) return 0;
    return (perSegment > 0 ? (points - 1) * perSegment : 0) + 1;
}

// ---- points -------------------------------------------------------------------------------------

CCurvePoint::CCurvePoint() {
    objectKind = OBJECT_KIND_CURVE_POINT;
    SequenceNativeClass_Apply(this, g_CurvePointClass);
}

// ---- channels -----------------------------------------------------------------------------------

CAnimCurveChannel::CAnimCurveChannel() {
    objectKind = OBJECT_KIND_ANIM_CURVE_CHANNEL;
    SequenceNativeClass_Apply(this, g_AnimCurveChannelClass);
}

// Points are kept alive through their channel, and channels through their curve, so a pinned curve
// holds the whole tree. When the base returns false nothing further is queued.
bool CAnimCurveChannel::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (CCurvePoint* p : points)
        if (p) GC_QueueForMark(p, false);
    return true;
}

// One changed point is enough: the rebuild reads them all, and the stamp then rises to the newest
// of them, so the loop stops there.
void CAnimCurveChannel::RefreshChangeStamp() {
    const int32_t since = changeStamp;
    for (CCurvePoint* p : points) {
        if (!p || !p->HasChangedSince(since)) continue;
        Rebuild();
        for (CCurvePoint* q : points)
            if (q) changeStamp = std::max(changeStamp, q->changeStamp);
        return;
    }
}

// Does not grow the list: an index outside the current size is ignored. Null is accepted and
// empties the entry, which the builders skip.
void CAnimCurveChannel::SetPoint(int32_t index, CCurvePoint* point) {
    if (index < 0 || index >= static_cast<int32_t>(points.size())) return;
    points[index] = point;
    if (point) GC_WriteBarrier(this, point);
}

// An empty cache asks for a build each time, so a channel that yields no samples is tried again at
// every evaluation. Otherwise refreshStamp remembers the counter value at which the points were
// last scanned, and the scan is skipped until the counter moves on.
bool CAnimCurveChannel::NeedsRebuild() {
    if (samples.empty()) return true;
    if (refreshStamp >= g_SequenceChangeCounter) return false;
    for (CCurvePoint* p : points) {
        if (p && p->HasChangedSince(changeStamp)) {
            refreshStamp = g_SequenceChangeCounter;
            return true;
        }
    }
    refreshStamp = g_SequenceChangeCounter;
    return false;
}

void CAnimCurveChannel::Rebuild() {
    samples.clear();
    if (curveType == ANIMCURVE_CATMULL_ROM) {
        BuildCatmullRom();
    } else if (curveType == ANIMCURVE_BEZIER) {
        BuildBezier();
    } else {
        // Linear samples are the points themselves, in list order and unsorted; the reader
        // interpolates between neighbours.
        for (CCurvePoint* p : points)
            if (p) samples.push_back({p->x, p->value});
    }
    for (CCurvePoint* p : points)
        if (p) changeStamp = std::max(changeStamp, p->changeStamp);
    // Has to follow every build: the reader trusts samplesSorted and partSegments to match the
    // samples, and an index left from a longer cache would point past the end.
    IndexSamples();
}

// Lets the reader jump near the right segment instead of searching from scratch. Samples at 0,
// 0.25, 0.5, 0.75 and 1 give 4 parts and the entries 0, 1, 2, 3, 3, 3. For x = 0.6 the part is 2,
// its entries are 2 and 3, and since sample 3 lies at 0.75, past x, segment 2 is used.
void CAnimCurveChannel::IndexSamples() {
    partSegments.clear();
    parts = 0.0f;
    // A position that is not a number compares false both ways, so that samples around one
    // may pass for sorted without being searchable as sorted: the halving search takes them.
    samplesSorted = std::none_of(samples.begin(), samples.end(), [](const CurveSample& e) { return e.x != e.x; }) &&
                    std::is_sorted(samples.begin(), samples.end(),
                                   [](const CurveSample& a, const CurveSample& b) { return a.x < b.x; });
    if (!samplesSorted || samples.size() < 2) return;
    // About one part a segment, so that most parts hold one sample at most; at most 2^24
    // parts, so that every part's start is exact as a float (a linear channel of more points
    // than that has longer parts, searched within).
    const uint32_t last = static_cast<uint32_t>(samples.size() - 2);
    uint32_t count = 1;
    while (count < last + 1 && count < (1u << 24)) count <<= 1;
    parts = static_cast<float>(count);
    // Two entries more than parts: x = 1 falls in part number `count`, and the reader also looks
    // at the entry after it.
    partSegments.resize(static_cast<size_t>(count) + 2);
    // Carried over from part to part rather than reset, which works because the samples are sorted
    // and makes the fill a single pass over them.
    uint32_t segment = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        const float start = static_cast<float>(i) / parts;
        while (segment < last && samples[segment + 1].x <= start) ++segment;
        partSegments[i] = segment;
    }
    partSegments[count + 1] = partSegments[count];  // the last part holds 1 alone
}

// Each segment between two points is shaped by four: its ends and their outer neighbours. Null
// points are dropped first, so neighbours are the nearest live points.
void CAnimCurveChannel::BuildCatmullRom() {
    std::vector<CCurvePoint*> live;
    live.reserve(points.size());
    for (CCurvePoint* p : points)
        if (p) live.push_back(p);
    const int32_t n = static_cast<int32_t>(live.size());
    if (n < 2) {
        DebugLine("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required");
        return;
    }
    if (TooManySamples(n - 1, iterations)) return;
    samples.reserve(static_cast<size_t>(n - 1) * static_cast<size_t>(std::max(iterations, 0)) + 1);
    // Two extra entries hold copies of the first and last point, which serve as the missing outer
    // neighbours of the end segments.
    if (static_cast<int32_t>(s_catmullWork.size()) < n + 2) s_catmullWork.resize(n + 2);
    CurveSample* w = s_catmullWork.data();

    // Values are normalised into 0..1 when they span more than 1 (the centripetal knots depend
    // on the scale); hi starts at the smallest positive normal float.
    float lo = 3.4028235e38f, hi = 1.1754944e-38f;
    for (CCurvePoint* p : live) {
        lo = std::min(lo, p->value);
        hi = std::max(hi, p->value);
    }
    const float scale = hi - lo > 1.0f ? hi - lo : 1.0f;
    const float inverse = 1.0f / scale;
    // Only values are scaled, not positions. Values 10 and 30 give lo = 10 and scale = 20 and
    // become 0 and 1; the scaling is undone when a sample is stored.
    for (int32_t k = 0; k < n; ++k) w[k + 1] = {live[k]->x, (live[k]->value - lo) * inverse};
    w[0] = w[1];
    w[n + 1] = w[n];

    // The step between knots is the square root of the distance: points 3 and 4 apart have d = 25,
    // distance 5 and a step of about 2.236. Coincident points, which the copied ends always
    // produce, would give a step of 0 and divisions by zero below; the substitute makes it about
    // 0.1.
    auto knot = [](double previous, const CurveSample& a, const CurveSample& b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        float d = dx * dx + dy * dy;
        if (d == 0.0f) d = 0.0001f;
        return previous + std::pow(std::sqrt(static_cast<double>(d)), 0.5);
    };
    auto mix = [](double wa, const CurveSample& a, double wb, const CurveSample& b) {
        return CurveSample{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y)};
    };

    const int32_t m = iterations;
    for (int32_t s = 0; s + 1 < n; ++s) {
        const CurveSample p0 = w[s], p1 = w[s + 1], p2 = w[s + 2], p3 = w[s + 3];
        const double t1 = knot(0.0, p0, p1);
        const double t2 = knot(t1, p1, p2);
        const double t3 = knot(t2, p2, p3);
        if (m <= 0) continue;
        const double step = (t2 - t1) / m;
        float previous = p1.x;
        // Runs from the knot of p1 up to but not including that of p2, so a shared point is stored
        // once, as the start of the next segment.
        for (int32_t j = 0; j < m; ++j) {
            const double t = j * step + t1;
            // Three rounds of linear blends: neighbouring points, then those results, then the
            // final pair. The first knot is 0, so t1 and t2 alone are the widths of the spans that
            // begin there.
            const CurveSample a1 = mix((t1 - t) / t1, p0, t / t1, p1);
            const CurveSample a2 = mix((t2 - t) / (t2 - t1), p1, (t - t1) / (t2 - t1), p2);
            const CurveSample a3 = mix((t3 - t) / (t3 - t2), p2, (t - t2) / (t3 - t2), p3);
            const CurveSample b1 = mix((t2 - t) / t2, a1, t / t2, a2);
            const CurveSample b2 = mix((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            const CurveSample c = mix((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            float x = c.x;
            // Keeps x from running backwards or past the segment's end, so ascending points give
            // sorted samples. With p2.x = 0.6, a computed 0.65 is stored as 0.6. The negated tests
            // also catch a NaN, which takes the previous x.
            if (!(x > previous)) x = previous;
            if (!(p2.x > x)) x = p2.x;
            previous = x;
            samples.push_back({x, c.y * scale + lo});
        }
    }
    // The loops leave out the final point; it is added from its original value, free of scaling
    // error.
    samples.push_back({live[n - 1]->x, live[n - 1]->value});
}

void CAnimCurveChannel::BuildBezier() {
    std::vector<CCurvePoint*> live;
    live.reserve(points.size());
    for (CCurvePoint* p : points)
        if (p) live.push_back(p);
    const int32_t n = static_cast<int32_t>(live.size());
    if (n < 2) {
        DebugLine("Cannot evaluate bezier animation curve, a minimum of 2 points is required");
        return;
    }
    if (TooManySamples(n - 1, 2 * static_cast<int64_t>(iterations))) return;
    const int64_t twice = 2 * static_cast<int64_t>(iterations);
    // Fits 32 bits because the cap test has passed and there is at least one segment.
    const int32_t k = twice > 0 ? static_cast<int32_t>(twice) : 0;
    const float step = k > 0 ? 1.0f / static_cast<float>(k) : 0.0f;
    samples.reserve(static_cast<size_t>(n - 1) * static_cast<size_t>(k) + 1);
    for (int32_t i = 0; k > 0 && i + 1 < n; ++i) {
        const CCurvePoint& a = *live[i];
        const CCurvePoint& b = *live[i + 1];
        // Control points are stored as offsets from their own point and made absolute here.
        const float c1x = a.x + a.outDx, c1y = a.value + a.outDy;
        const float c2x = b.x + b.inDx, c2y = b.value + b.inDy;
        for (int32_t j = 0; j < k; ++j) {
            // t stops one step short of 1, since the next segment or the closing sample supplies
            // b. Unlike Catmull-Rom, x is not held in order: handles may make it run back, and
            // IndexSamples then leaves the cache to the halving search.
            const float t = static_cast<float>(j) * step;
            const float u = 1.0f - t;
            const float x = 3.0f * c1x * u * u * t + u * u * u * a.x + 3.0f * c2x * u * t * t + t * t * t * b.x;
            const float y = 3.0f * c1y * u * u * t + u * u * u * a.value + 3.0f * c2y * u * t * t + t * t * t * b.value;
            samples.push_back({x, y});
        }
    }
    samples.push_back({live[n - 1]->x, live[n - 1]->value});
}

float CAnimCurveChannel::EvaluateSlow(float x) {
    if (NeedsRebuild()) {
        Rebuild();
        // Replaces the stamp Rebuild has just derived from the points.
        changeStamp = g_SequenceChangeCounter - 1;
    }
    return EvaluateCached(x);
}

// ---- curves -------------------------------------------------------------------------------------

CAnimCurve::CAnimCurve() {
    objectKind = OBJECT_KIND_ANIM_CURVE;
    SequenceNativeClass_Apply(this, g_AnimCurveClass);
}

// With the collector off a curve can be destroyed while still in its slot, which would leave a
// dangling pointer for later lookups. With it on, a curve placed in the table is a root until
// taken out.
CAnimCurve::~CAnimCurve() {
    if (!GC_IsEnabled()) AnimCurveTable::TakeOut(this);
}

bool CAnimCurve::MarkAndQueue(uint32_t* markBits, int32_t bitCount) {
    if (!VXObjectBase::MarkAndQueue(markBits, bitCount)) return false;
    for (CAnimCurveChannel* c : channels)
        if (c) GC_QueueForMark(c, false);
    return true;
}

void CAnimCurve::Detach() {
    AnimCurveTable::TakeOut(this);
    VXObjectBase::Detach();
}

// Every channel is compared with the stamp held on entry, since changeStamp rises during the loop.
// From 5, channels at 9 and 7 leave it at 9.
void CAnimCurve::RefreshChangeStamp() {
    const int32_t since = changeStamp;
    for (CAnimCurveChannel* c : channels)
        if (c && c->HasChangedSince(since)) changeStamp = std::max(changeStamp, c->changeStamp);
}

void CAnimCurve::SetChannel(int32_t at, CAnimCurveChannel* channel) {
    if (at < 0 || at >= static_cast<int32_t>(channels.size())) return;
    channels[at] = channel;
    if (channel) GC_WriteBarrier(this, channel);
}

void CAnimCurve::AppendChannelSamples(CSequenceParameterTrack* track, int32_t channelIndex, int32_t row,
                                      float keyPosition, float keyLength, float scale) {
    if (!track || channelIndex < 0 || channelIndex >= static_cast<int32_t>(channels.size())) return;
    CAnimCurveChannel* channel = channels[channelIndex];
    if (!channel) return;
    // Brings the cache up to date in the same way as EvaluateSlow, since the samples are read
    // directly here.
    if (channel->NeedsRebuild()) {
        channel->Rebuild();
        channel->changeStamp = g_SequenceChangeCounter - 1;
    }
    for (const CurveSample& s : channel->samples) {
        CurveSample* out = track->AppendSample(row);
        // Stops when the track gives no room; samples already appended stay.
        if (!out) return;
        // With key length 30 and key position 100, a sample at 0.5 lands at 115.
        out->x = keyLength * s.x + keyPosition;
        out->y = scale * s.y;
    }
}

// ---- the table ----------------------------------------------------------------------------------

namespace {

// The curves' names, filled exactly where the table holds a curve.
AssetNameTable& Names() { return Asset_Names(ASSET_ANIMCURVE); }

// Doubles the capacity (from 1) until it exceeds `slot`; new slots are empty.
bool GrowTable(AnimCurveTable& t, int32_t slot) {
    int32_t grown = t.capacity;
    while (grown <= slot) {
        // Stops at 2^30 slots, as one more doubling would overflow the 32-bit capacity.
        if (grown > (1 << 29)) return false;
        grown = grown == 0 ? 1 : grown * 2;
    }
    if (grown == t.capacity) return true;
    // On failure the old block remains valid and the table is unchanged, so the fields are
    // assigned only after the test.
    auto** slots = static_cast<CAnimCurve**>(std::realloc(t.slots, sizeof(CAnimCurve*) * grown));
    if (!slots) return false;
    for (int32_t i = t.capacity; i < grown; ++i) slots[i] = nullptr;
    t.slots = slots;
    t.capacity = grown;
    return true;
}

int32_t FirstEmptySlot(const AnimCurveTable& t, int32_t except) {
    for (int32_t i = 0; i < t.capacity; ++i)
        if (!t.slots[i] && i != except) return i;
    return -1;
}

// The slot must exist and be empty: whatever it held would be overwritten. The new curve is
// registered without a name, which AnimCurve_PublishName fills in later.
CAnimCurve* Place(AnimCurveTable& t, int32_t slot) {
    auto* curve = new CAnimCurve;
    t.slots[slot] = curve;
    curve->index = slot;
    Names().Set(slot, nullptr);
    ++t.count;
    if (GC_IsEnabled()) GCRoots_Add(curve);
    return curve;
}

}  // namespace

CAnimCurve* AnimCurveTable::AddCurve() {
    AnimCurveTable& t = g_AnimCurveTable;
    // A count below the capacity means some slot is empty, so the table grows only when full.
    if (t.count == t.capacity && !GrowTable(t, t.capacity)) return nullptr;
    const int32_t slot = FirstEmptySlot(t, -1);
    return slot >= 0 ? Place(t, slot) : nullptr;
}

CAnimCurve* AnimCurveTable::AddCurveAt(int32_t slot) {
    AnimCurveTable& t = g_AnimCurveTable;
    if (slot < 0 || !GrowTable(t, slot)) return nullptr;
    // The older curve gives up its index. In a full table of 2, asking for slot 1 grows it to 4,
    // moves the old curve to slot 2 and puts the new one in slot 1. The count changes only in
    // Place, because the move adds no curve.
    if (CAnimCurve* earlier = t.slots[slot]) {
        int32_t free = FirstEmptySlot(t, slot);
        if (free < 0) {
            // A failed growth returns before anything has moved.
            if (!GrowTable(t, t.capacity)) return nullptr;
            free = FirstEmptySlot(t, slot);
        }
        t.slots[free] = earlier;
        earlier->index = free;
        t.slots[slot] = nullptr;
        Names().Set(free, earlier->name.Get());
        Names().Erase(slot);
    }
    return Place(t, slot);
}

CAnimCurve* AnimCurveTable::GetCurve(int32_t index) {
    const AnimCurveTable& t = g_AnimCurveTable;
    if (index < 0 || index >= t.capacity) return nullptr;
    return t.slots[index];
}

// Compares addresses only and never reads through the pointer.
bool AnimCurveTable::ContainsCurve(const CAnimCurve* curve) {
    const AnimCurveTable& t = g_AnimCurveTable;
    if (!curve) return false;
    for (int32_t i = 0; i < t.capacity; ++i)
        if (t.slots[i] == curve) return true;
    return false;
}

// Searches by address, not by the curve's index, and leaves that index unchanged, so a removed
// curve still carries its old number. A second call finds nothing and returns false.
bool AnimCurveTable::TakeOut(CAnimCurve* curve) {
    AnimCurveTable& t = g_AnimCurveTable;
    if (!curve) return false;
    for (int32_t i = 0; i < t.capacity; ++i) {
        if (t.slots[i] != curve) continue;
        t.slots[i] = nullptr;
        --t.count;
        Names().Erase(i);
        if (GC_IsEnabled()) GCRoots_Remove(curve);
        return true;
    }
    return false;
}

// The slot is emptied before destruction, so the destructor's own TakeOut finds nothing. A curve
// in no slot is left alone.
void AnimCurveTable::RemoveCurve(CAnimCurve* curve) {
    if (!TakeOut(curve)) return;
    if (!GC_IsEnabled()) SequenceObject_Destroy(curve);
}

void AnimCurveTable::Clear() {
    AnimCurveTable& t = g_AnimCurveTable;
    for (int32_t i = 0; i < t.capacity; ++i) {
        if (CAnimCurve* curve = t.slots[i]) RemoveCurve(curve);
    }
    // Resetting pointer and capacity as well lets the table grow again from 1 if a curve is added
    // later.
    std::free(t.slots);
    t.slots = nullptr;
    t.capacity = 0;
    t.count = 0;
    Names().Clear();
}

bool AnimCurve_Exists(int32_t index) { return AnimCurveTable::GetCurve(index) != nullptr; }

int32_t AnimCurve_FindByName(const char* name) {
    return Names().Find(name);
}

// The slot must hold this very curve: one that was taken out keeps its old index and could
// otherwise rename its successor there.
void AnimCurve_PublishName(const CAnimCurve* curve) {
    if (curve && AnimCurveTable::GetCurve(curve->index) == curve) Names().Set(curve->index, curve->name.Get());
}

const char* AnimCurve_GetName(int32_t index) {
    const CAnimCurve* curve = AnimCurveTable::GetCurve(index);
    return curve ? curve->name.Get() : nullptr;
}
