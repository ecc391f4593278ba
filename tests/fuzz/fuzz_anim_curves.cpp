// Fuzz harness of the animation-curve chunk reader: the input is the payload of an "ACRV" chunk,
// alone in a file whose payload starts at byte 16 (offsets in it count from the file's start).
// Every channel read is then evaluated, so the spline builds run on the read points too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/anim_curve_reader.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"

namespace {

// Destroys every curve with its channels and points (the collector is off here).
void FreeCurves() {
    for (int32_t i = 0; i < g_AnimCurveTable.capacity; ++i) {
        CAnimCurve* curve = AnimCurveTable::GetCurve(i);
        if (!curve) continue;
        for (CAnimCurveChannel* channel : curve->channels) {
            if (!channel) continue;
            for (CCurvePoint* point : channel->points) SequenceObject_Destroy(point);
            SequenceObject_Destroy(channel);
        }
        AnimCurveTable::RemoveCurve(curve);
    }
    AnimCurveTable::Clear();
}

}  // namespace

int fuzz::AnimCurves(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    GC_SetEnabled(false);
    if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // the curve classes' prototypes name members
    std::vector<uint8_t> file(16 + size);
    const uint32_t payload = static_cast<uint32_t>(size);
    const uint32_t form = payload + 8;
    std::memcpy(file.data(), "FORM", 4);
    std::memcpy(file.data() + 4, &form, 4);
    std::memcpy(file.data() + 8, "ACRV", 4);
    std::memcpy(file.data() + 12, &payload, 4);
    if (size) std::memcpy(file.data() + 16, data, size);
    GameDataView view(static_cast<const uint8_t*>(file.data()), file.size());
    GameDataChunk chunk;
    chunk.offset = 8;
    chunk.payloadOffset = 16;
    chunk.size = payload;
    if (AnimCurve_LoadChunk(view, chunk)) {
        for (int32_t i = 0; i < g_AnimCurveTable.capacity; ++i) {
            CAnimCurve* curve = AnimCurveTable::GetCurve(i);
            if (!curve) continue;
            for (CAnimCurveChannel* channel : curve->channels)
                for (float x : {-1.0f, 0.0f, 0.37f, 1.0f}) channel->Evaluate(x);
        }
    }
    FreeCurves();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::AnimCurves)
