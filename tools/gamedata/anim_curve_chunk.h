// Animation curves for game-data fixtures: the "ACRV" chunk and the curve and channel records
// that sequence tracks embed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/payload_builder.h"

namespace gamedata {

struct CurvePointDef {
    float x = 0.0f;
    float value = 0.0f;
    float inDx = 0.0f, inDy = 0.0f, outDx = 0.0f, outDy = 0.0f;
};

struct CurveChannelDef {
    std::optional<std::string> name;  // none: offset 0
    int32_t type = 0;                 // 0 linear, 1 catmull-rom, 2 bezier
    int32_t iterations = 16;
    std::vector<CurvePointDef> points;
};

struct AnimCurveDef {
    std::optional<std::string> name;
    std::vector<CurveChannelDef> channels;
};

// Channel records back to back: name, type, iterations, point count, 24-byte points.
void WriteCurveChannels(PayloadBuilder& b, const std::vector<CurveChannelDef>& channels);
// A curve record: name, a word the reader skips, channel count, channel records.
void WriteCurveRecord(PayloadBuilder& b, const AnimCurveDef& curve);
// The ACRV payload: a word the reader skips, the curve count, the record offsets, the records.
PayloadBuilder BuildAnimCurveChunk(const std::vector<AnimCurveDef>& curves);
void AddAnimCurveChunk(GameDataWriter& writer, const std::vector<AnimCurveDef>& curves);

}  // namespace gamedata
