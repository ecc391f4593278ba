// The "FEDS" chunk: the effect descriptions, each a name and a JSON text.
#include <string>
#include <utility>
#include <vector>

#include "fx/effects_manager.h"
#include "gamedata/gamedata_view.h"

// Reads the count at payload offset + 4 and, from + 8 on, that many 4-byte file offsets, each
// leading to two string references, name then text. A count of 0 succeeds and stores nothing.
bool LayerEffects_LoadChunk(GameDataView& file, const GameDataChunk& chunk) {
    int32_t count = 0;
    if (!file.I32At(chunk.payloadOffset + 4, &count)) return false;
    if (count < 0) return file.Fail("negative effect description count %d", count);
    // The count comes from the file, so it is checked before it sizes the reserve below.
    if (!file.CheckCount(chunk.payloadOffset + 8, static_cast<uint32_t>(count), 4)) return false;
    // Every entry is read and parsed before the first description is stored.
    std::vector<std::pair<std::string, EffectDescription>> parsed;
    parsed.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t entry = 0, nameRef = 0, textRef = 0;
        if (!file.U32At(chunk.payloadOffset + 8 + 4 * static_cast<uint32_t>(i), &entry)) return false;
        if (!file.U32At(entry, &nameRef) || !file.U32At(entry + 4, &textRef)) return false;
        const char* name = nullptr;
        const char* text = nullptr;
        if (!file.RequiredStringAt(nameRef, &name) || !file.RequiredStringAt(textRef, &text)) return false;
        EffectDescription d;
        if (!EffectDescription_Parse(text, &d)) return file.Fail("effect description %s: JSON parse error", name);
        parsed.emplace_back(name, std::move(d));
    }
    // Entries go in by file order, so of two with the same name the later one replaces the
    // earlier.
    for (auto& [name, d] : parsed) g_EffectsManager.StoreDescription(name, std::move(d));
    return true;
}
