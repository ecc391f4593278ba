/*
 * Lays the payload out in two passes, first one offset slot per effect and then the records,
 * binding record i to slot i as it is written, and hands it to the writer as FEDS.
 */
#include "tools/gamedata/effects_chunk.h"

namespace gamedata {

PayloadBuilder BuildEffectsChunk(const std::vector<EffectDescriptionDef>& effects) {
    PayloadBuilder b;
    b.U32(1);
    b.U32(static_cast<uint32_t>(effects.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < effects.size(); ++i) slots.push_back(b.Placeholder());
    for (size_t i = 0; i < effects.size(); ++i) {
        b.PointHere(slots[i]);
        b.String(effects[i].name);
        b.String(effects[i].text);
    }
    return b;
}

void AddEffectsChunk(GameDataWriter& writer, const std::vector<EffectDescriptionDef>& effects) {
    writer.AddChunk("FEDS", BuildEffectsChunk(effects));
}

}  // namespace gamedata
