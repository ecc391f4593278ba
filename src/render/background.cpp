/*
 * Keeps the table of backgrounds and fills it from a chunk of the game data. Background_Load
 * empties the table, checks the count and has ReadRecord check and decode each record, keeping
 * either the whole chunk or nothing. Page entries and frame tables are not copied but pointed to
 * inside the game data, which must therefore outlive the records. The lookups go through
 * Background_Get, which does the range check.
 */
#include "render/background.h"

#include <cstring>
#include <memory>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "render/texture_page.h"
#include "render/texture_page_draw.h"

namespace {

// A slot owns its record; a null record marks an empty slot, which keeps its place so that later
// indices do not shift.
struct Slot {
    std::unique_ptr<CBackground> record;
    std::string name;
};
std::vector<Slot> s_table;

constexpr uint32_t kRecordSize = 20;      // up to the tile-set format
constexpr uint32_t kTileSetSize = 64;     // up to the frame table

bool ReadRecord(GameDataView& file, const GameDataChunk& chunk, uint32_t at, bool tileSets, CBackground* b,
                const char** name) {
    // The end is worked out in 64 bits, because an offset near the top of the 32-bit range would
    // wrap round and pass the test.
    if (at < chunk.payloadOffset || !file.CheckRange(at, kRecordSize) ||
        static_cast<uint64_t>(at) + kRecordSize > chunk.End())
        return file.Fail("background record at %u lies outside the chunk", at);
    uint32_t nameRef = 0, transparent = 0, smooth = 0, preload = 0, entryRef = 0;
    int32_t format = 0;
    file.U32At(at, &nameRef);
    file.U32At(at + 4, &transparent);
    file.U32At(at + 8, &smooth);
    file.U32At(at + 12, &preload);
    file.U32At(at + 16, &entryRef);
    if (!file.RequiredStringAt(nameRef, name)) return false;
    b->transparent = transparent != 0;
    b->smooth = smooth != 0;
    b->preload = preload != 0;
    // A zero reference means no page entry: entry stays null and the size stays 0 x 0.
    if (entryRef != 0) {
        const uint8_t* bytes = nullptr;
        if (!file.BytesAt(entryRef, sizeof(TPageEntry), &bytes)) return false;
        b->entry = reinterpret_cast<TPageEntry*>(const_cast<uint8_t*>(bytes));  // the image lives for the run
        b->width = b->entry->frameWidth;
        b->height = b->entry->frameHeight;
    }
    if (!tileSets || !file.I32At(at + 20, &format) || format < 2) return file.Ok();
    if (static_cast<uint64_t>(at) + kTileSetSize > chunk.End())
        return file.Fail("tile set %s is cut short by the end of the chunk", *name);
    int32_t w[7] = {};
    // The seven words lie at offsets 24 to 48 from the record's start, the 64-bit frame length at
    // 56 and the frame table from 64.
    for (uint32_t k = 0; k < 7; ++k) file.I32At(at + 24 + 4 * k, &w[k]);
    uint64_t length = 0;
    file.U64At(at + 56, &length);
    // Negative counts must be refused before the casts below, which would turn them into huge
    // sizes.
    if (w[5] < 0 || w[6] < 0) return file.Fail("tile set %s has a negative frame or tile count", *name);
    // Four bytes per tile and frame: 3 frames of 10 tiles take 120 bytes. Two counts of at most
    // 2^31 - 1 keep the product, and the sum with the offset, within 64 bits.
    const uint64_t tableBytes = static_cast<uint64_t>(w[5]) * static_cast<uint64_t>(w[6]) * 4;
    if (static_cast<uint64_t>(at) + kTileSetSize + tableBytes > chunk.End())
        return file.Fail("the frame table of tile set %s runs past the chunk", *name);
    b->tileWidth = w[0];
    b->tileHeight = w[1];
    b->borderX = w[2];
    b->borderY = w[3];
    b->tileColumns = w[4];
    b->framesPerTile = w[5];
    b->tileCount = w[6];
    b->frameLength = static_cast<int64_t>(length);
    b->frameTable = file.Data() + at + kTileSetSize;
    return true;
}

}  // namespace

uint32_t CBackground::FrameTile(uint32_t tile, int32_t frame) const {
    // The test of framesPerTile also keeps the remainder below from dividing by zero.
    if (!frameTable || framesPerTile <= 0 || tile >= static_cast<uint32_t>(tileCount)) return 0;
    // The remainder keeps the sign of frame, so -1 of 4 frames stays -1 and is then lifted to 3.
    frame %= framesPerTile;
    if (frame < 0) frame += framesPerTile;
    uint32_t value = 0;
    // Entries are grouped by tile: with 4 frames, tile 2 in frame 1 is entry 9, at byte 36. memcpy
    // is used because the table may start at an unaligned address.
    std::memcpy(&value, frameTable + (static_cast<uint64_t>(tile) * framesPerTile + frame) * 4, 4);
    return value;
}

bool CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale,
                              float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) {
    const float radians = angle * 3.1415927f / 180.0f;
    if (entry)
        return GR_TPageEntry_DrawGeneral(entry, left, top, width, height, x, y, xScale, yScale, radians, c1, c2, c3, c4,
                                         alpha);
    return GR_Texture_DrawGeneral(textureId, left, top, width, height, x, y, xScale, yScale, radians, c1, c2, c3, c4,
                                  alpha);
}

void CBackground::Clear() {
    // Resetting each handle after its release lets Clear run again, as it does from the
    // destructor, without freeing twice.
    if (textureId >= 0) GR_Texture_Free(textureId);
    textureId = -1;
    if (ownsEntry) delete entry;
    entry = nullptr;
    ownsEntry = false;
    width = height = 0;
    transparent = smooth = preload = false;
    tileWidth = tileHeight = borderX = borderY = tileColumns = 0;
}

bool Background_Load(GameDataView& file, const GameDataChunk& chunk, bool tileSets) {
    const char* saved = file.Context();
    file.SetContext("BGND");
    // The old table goes first, so pointers from Background_Get end here even when the load then
    // fails.
    Background_FreeAll();
    uint32_t count = 0;
    bool ok = chunk.size >= 4 && file.U32At(chunk.payloadOffset, &count);
    if (!ok) ok = file.Fail("the chunk is too short for its count");
    // Checked before the resize, so that a corrupt count cannot ask for a huge table. A chunk of
    // 12 bytes has room for 2 entries.
    if (ok && static_cast<uint64_t>(count) * 4 + 4 > chunk.size) ok = file.Fail("%u entries do not fit in the chunk", count);
    if (ok) s_table.resize(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t at = 0;
        file.U32At(chunk.payloadOffset + 4 + 4 * i, &at);
        if (at == 0) continue;
        auto b = std::make_unique<CBackground>();
        const char* name = nullptr;
        ok = ReadRecord(file, chunk, at, tileSets, b.get(), &name);
        if (!ok) break;
        s_table[i].record = std::move(b);
        s_table[i].name = name ? name : "";
    }
    if (!ok) Background_FreeAll();
    file.SetContext(saved);
    return ok;
}

void Background_FreeAll() {
    // Destroying the records runs CBackground::Clear, which frees the textures they own.
    s_table.clear();
}

CBackground* Background_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(s_table.size())) return nullptr;
    // The record is a separate heap object, so this pointer stays valid when Background_Add grows
    // the table.
    return s_table[static_cast<size_t>(index)].record.get();
}

bool Background_Exists(int32_t index) {
    return Background_Get(index) != nullptr;
}

const char* Background_GetName(int32_t index) {
    // The text belongs to the slot and may move when the table grows, so callers should not hold
    // on to it.
    return Background_Get(index) ? s_table[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t Background_Find(const char* name) {
    if (!name) return -1;
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < s_table.size(); ++i)
        if (s_table[i].record && s_table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Background_Count() {
    // Empty slots are counted too.
    return static_cast<int32_t>(s_table.size());
}

int32_t Background_Add(CBackground* background, const char* name) {
    // The table takes ownership: the background must come from new, and the caller must not delete
    // it. Empty slots are not reused.
    s_table.push_back(Slot{std::unique_ptr<CBackground>(background), name ? name : ""});
    return static_cast<int32_t>(s_table.size() - 1);
}
