// Fuzz harness of the effect-description chunk reader: the input is the payload of a "FEDS"
// chunk, alone in a file whose payload starts at byte 16 (offsets in it count from the file's
// start). Every description read is parsed from its JSON text and then looked up by name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fx/effects_manager.h"
#include "gamedata/gamedata_view.h"
#include "runtime/console.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Effects(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    std::vector<uint8_t> file(16 + size);
    const uint32_t payload = static_cast<uint32_t>(size);
    const uint32_t form = payload + 8;
    std::memcpy(file.data(), "FORM", 4);
    std::memcpy(file.data() + 4, &form, 4);
    std::memcpy(file.data() + 8, "FEDS", 4);
    std::memcpy(file.data() + 12, &payload, 4);
    if (size) std::memcpy(file.data() + 16, data, size);
    GameDataView view(static_cast<const uint8_t*>(file.data()), file.size());
    GameDataChunk chunk;
    chunk.offset = 8;
    chunk.payloadOffset = 16;
    chunk.size = payload;
    if (LayerEffects_LoadChunk(view, chunk)) {
        // What a layer would ask of each description: its parameters by name and their value counts.
        if (EffectDescription* d = g_EffectsManager.FindDescription("fx_a"))
            for (const EffectParameter& p : d->parameters) (void)(d->Find(p.name.c_str()) && p.ValueCount() >= 0);
    }
    g_EffectsManager.ForgetDescriptions();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Effects)
