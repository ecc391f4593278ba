#include "anim/anim_curve_reader.h"

#include <vector>

#include "anim/anim_curve.h"
#include "gamedata/gamedata_view.h"
#include "runtime/gc.h"

namespace {

constexpr uint32_t kChannelHeader = 16;
constexpr uint32_t kPointSize = 24;
// Samples the channels of one curve, and all the curves of the chunk, may cache once evaluated
// (8 bytes each: 128 MB and 256 MB); each channel alone is capped lower, where it is sampled.
constexpr int64_t kMaxCurveSamples = int64_t{1} << 24;
constexpr int64_t kMaxChunkSamples = int64_t{1} << 25;

struct ChannelRecord {
    const char* name;
    int32_t type;
    int32_t iterations;
    int32_t pointCount;
    uint32_t points;  // file offset of point 0
};

// Checks count channel records at offset; fills out, the end offset and the samples the channels
// may cache in all.
bool ScanChannels(GameDataView& file, uint32_t offset, int32_t count, std::vector<ChannelRecord>* out,
                  uint32_t* end, int64_t* samples) {
    if (count < 0) return file.Fail("negative channel count %d", count);
    out->clear();
    *samples = 0;
    uint64_t at = offset;
    for (int32_t c = 0; c < count; ++c) {
        if (!file.Contains(at, kChannelHeader))
            return file.Fail("channel %d record at offset %llu runs past the end of the game data", c,
                             static_cast<unsigned long long>(at));
        const uint32_t here = static_cast<uint32_t>(at);
        ChannelRecord r{};
        uint32_t nameOffset = 0;
        if (!file.U32At(here, &nameOffset) || !file.StringAt(nameOffset, &r.name) || !file.I32At(here + 4, &r.type) ||
            !file.I32At(here + 8, &r.iterations) || !file.I32At(here + 12, &r.pointCount))
            return false;
        if (r.pointCount < 0) return file.Fail("channel %d has a negative point count %d", c, r.pointCount);
        r.points = here + kChannelHeader;
        if (!file.CheckCount(r.points, static_cast<uint32_t>(r.pointCount), kPointSize)) return false;
        *samples += AnimCurve_ChannelSamples(r.type, r.iterations, r.pointCount);
        if (*samples > kMaxCurveSamples)
            return file.Fail("the curve channels at offset %u would take more than %lld samples", offset,
                             static_cast<long long>(kMaxCurveSamples));
        out->push_back(r);
        at = static_cast<uint64_t>(r.points) + static_cast<uint64_t>(r.pointCount) * kPointSize;
    }
    *end = static_cast<uint32_t>(at);
    return true;
}

// Makes the channels of checked records (marked changed, stored through the write barrier).
void BuildChannels(GameDataView& file, const std::vector<ChannelRecord>& records, CAnimCurve* curve) {
    curve->channels.assign(records.size(), nullptr);
    curve->MarkChanged();
    for (size_t c = 0; c < records.size(); ++c) {
        const ChannelRecord& r = records[c];
        auto* channel = new CAnimCurveChannel;
        curve->SetChannel(static_cast<int32_t>(c), channel);
        channel->name.Set(r.name);
        channel->curveType = r.type;
        channel->iterations = r.iterations;
        channel->points.assign(static_cast<size_t>(r.pointCount), nullptr);
        channel->MarkChanged();
        for (int32_t p = 0; p < r.pointCount; ++p) {
            const uint32_t at = r.points + static_cast<uint32_t>(p) * kPointSize;
            auto* point = new CCurvePoint;
            file.F32At(at, &point->x);
            file.F32At(at + 4, &point->value);
            file.F32At(at + 8, &point->inDx);
            file.F32At(at + 12, &point->inDy);
            file.F32At(at + 16, &point->outDx);
            file.F32At(at + 20, &point->outDy);
            point->MarkChanged();
            channel->SetPoint(p, point);
        }
    }
}

struct CurveRecord {
    const char* name = nullptr;
    std::vector<ChannelRecord> channels;
    int64_t samples = 0;
};

bool ScanCurve(GameDataView& file, uint32_t offset, CurveRecord* out, uint32_t* end) {
    uint32_t nameOffset = 0;
    int32_t count = 0;
    if (!file.U32At(offset, &nameOffset) || !file.StringAt(nameOffset, &out->name) || !file.I32At(offset + 8, &count))
        return false;
    return ScanChannels(file, offset + 12, count, &out->channels, end, &out->samples);
}

}  // namespace

bool AnimCurve_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    int32_t n = 0;
    if (!file.I32At(chunk.payloadOffset + 4, &n)) return false;
    if (n < 0) return file.Fail("negative curve count %d", n);
    if (!file.CheckCount(chunk.payloadOffset + 8, static_cast<uint32_t>(n), 4)) return false;
    // Every record is checked before the first curve is made.
    std::vector<CurveRecord> records(static_cast<size_t>(n));
    int64_t samples = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t offset = 0, end = 0;
        if (!file.U32At(chunk.payloadOffset + 8 + 4 * static_cast<uint32_t>(i), &offset)) return false;
        if (!ScanCurve(file, offset, &records[i], &end)) return false;
        samples += records[i].samples;
        if (samples > kMaxChunkSamples)
            return file.Fail("the animation curves would take more than %lld samples in all",
                             static_cast<long long>(kMaxChunkSamples));
    }
    for (int32_t i = 0; i < n; ++i) {
        CAnimCurve* curve = AnimCurveTable::AddCurveAt(i);
        if (!curve) return file.Fail("no room for curve %d", i);
        curve->name.Set(records[i].name);
        AnimCurve_PublishName(curve);
        BuildChannels(file, records[i].channels, curve);
        curve->fromGameData = 1;
    }
    return true;
}
