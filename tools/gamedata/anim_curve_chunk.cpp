/*
 * Turns curve definitions into a chunk payload in two passes, first a table of placeholder offsets
 * and then the records, each of which patches its own slot just before it is written.
 */
#include "tools/gamedata/anim_curve_chunk.h"

namespace gamedata {

void WriteCurveChannels(PayloadBuilder& b, const std::vector<CurveChannelDef>& channels) {
    for (const CurveChannelDef& c : channels) {
        b.StringOrNone(c.name);
        b.I32(c.type);
        b.I32(c.iterations);
        b.I32(static_cast<int32_t>(c.points.size()));
        for (const CurvePointDef& p : c.points)
            for (float f : {p.x, p.value, p.inDx, p.inDy, p.outDx, p.outDy}) b.F32(f);
    }
}

void WriteCurveRecord(PayloadBuilder& b, const AnimCurveDef& curve) {
    b.StringOrNone(curve.name);
    b.U32(0);
    b.I32(static_cast<int32_t>(curve.channels.size()));
    WriteCurveChannels(b, curve.channels);
}

PayloadBuilder BuildAnimCurveChunk(const std::vector<AnimCurveDef>& curves) {
    PayloadBuilder b;
    b.U32(1);
    b.U32(static_cast<uint32_t>(curves.size()));
    std::vector<uint32_t> slots;
    // The whole table is reserved before the first record so that it stays contiguous, and
    // slots[i] must stay paired with curves[i]. With no curves the payload is just the two leading
    // words.
    for (size_t i = 0; i < curves.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < curves.size(); ++i) {
        b.PointHere(slots[i]);
        WriteCurveRecord(b, curves[i]);
    }
    return b;
}

void AddAnimCurveChunk(GameDataWriter& writer, const std::vector<AnimCurveDef>& curves) {
    writer.AddChunk("ACRV", BuildAnimCurveChunk(curves));
}

}  // namespace gamedata
