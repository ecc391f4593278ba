// Layer effect descriptions for game-data fixtures: the "FEDS" chunk.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/gamedata_writer.h"
#include "tools/gamedata/payload_builder.h"

namespace gamedata {

struct EffectDescriptionDef {
    std::string name;
    std::string text;  // the description, a JSON text
};

// The FEDS payload: a word the reader skips, the entry count, the entry offsets, then each entry's
// name and description-text string references.
PayloadBuilder BuildEffectsChunk(const std::vector<EffectDescriptionDef>& effects);
void AddEffectsChunk(GameDataWriter& writer, const std::vector<EffectDescriptionDef>& effects);

}  // namespace gamedata
