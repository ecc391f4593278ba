/*
 * Decodes the header, variable, function, code and texture chunks and publishes them in globals
 * and module tables. The header must come first, because its bytecode version and newLayout choose
 * how VARI, FUNC and CODE are read. VARI and FUNC turn names into runtime ids and write them over
 * operand words in the file image. TXTR does the like for the page entries kept by TPAG and the
 * page lists read by TGIN, so both must run before it. Several tables point into the image, so its
 * bytes must outlive them.
 */
#include "host/header_chunk.h"

#include <algorithm>
#include <cstring>

#include "devices/gamepad.h"
#include "host/command_line.h"
#include "host/gamedata_loader.h"
#include "render/graphics.h"
#include "runtime/call.h"
#include "runtime/frame_timer.h"
#include "render/batcher.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/window_sizes.h"
#include "runtime/console.h"
#include "runtime/context_vars.h"
#include "runtime/function_table.h"
#include "runtime/variables.h"
#include "stdlib/world_vars.h"
#include "world/commands.h"
#include "world/instance.h"
#include "world/room_list.h"

// Header_Read replaces this as a whole on success; Header_Load then adds the frame rate and sets
// `read` directly in it.
GameHeader g_GameHeader;
VariableChunkInfo g_VariableChunk;
TextureTables g_TextureTables;

namespace {

// Restores the view's failure prefix when a reader returns.
class ContextScope {
public:
    // Only the pointers are kept, so a context string must outlive the scope; the callers here
    // pass literals or the chunk's own tag text.
    ContextScope(GameDataView& file, const char* context) : m_file(file), m_saved(file.Context()) {
        file.SetContext(context);
    }
    ~ContextScope() { m_file.SetContext(m_saved); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GameDataView& m_file;
    const char* m_saved;
};

// Walks one occurrence chain and writes `id` into each operand word. `operandDelta` is where the
// operand word lies from the occurrence (4 for variables and old-layout functions, 0 for
// new-layout functions); `distanceBits` how many low bits hold the distance to the next one.
// `keepTop` keeps the top 5 bits of the word (variables) or replaces the word whole (functions).
bool PatchChain(GameDataView& file, uint32_t first, uint32_t count, uint32_t operandDelta, int distanceBits,
                int32_t id, bool keepTop, const char* name) {
    // A name that is never used has no chain, and its `first` is not looked at.
    if (count == 0) return true;
    // Every occurrence is a distinct word of the file, so a longer chain is corrupt (and a chain
    // that loops would otherwise run for billions of steps).
    if (count > file.Size() / 4) return file.Fail("%s: %u occurrences cannot fit in the game data", name, count);
    uint64_t at = first;
    for (uint32_t i = 0; i < count; ++i) {
        // Computed in 64 bits so that an occurrence near the top of the 32-bit range cannot wrap
        // round to a small offset.
        const uint64_t operand = at + operandDelta;
        if (operand > UINT32_MAX) return file.Fail("%s: occurrence past the end of the game data", name);
        uint32_t word;
        if (!file.U32At(static_cast<uint32_t>(operand), &word)) return false;
        const uint32_t mask = (1u << distanceBits) - 1;
        // Sign-extend the distance field.
        int64_t distance = static_cast<int64_t>(word & mask);
        // With 28 distance bits, 0x0FFFFFF8 is 268435448; its top bit is set, so 268435456 is
        // taken off and the distance becomes -8, a step backwards.
        if (distance & (int64_t{1} << (distanceBits - 1))) distance -= int64_t{1} << distanceBits;
        const uint32_t patched =
            keepTop ? ((word & 0xF8000000u) | (static_cast<uint32_t>(id) & 0x07FFFFFFu)) : static_cast<uint32_t>(id);
        // The word holds both the link and the place for the id, so the distance must be taken out
        // before this write destroys it.
        if (!file.PutU32At(static_cast<uint32_t>(operand), patched)) return false;
        // The last occurrence's distance leads nowhere and is not checked, so it may hold
        // anything.
        if (i + 1 == count) break;
        // Distances run from occurrence to occurrence, not from operand to operand, so
        // operandDelta plays no part here.
        const int64_t next = static_cast<int64_t>(at) + distance;
        if (next < 0 || next >= static_cast<int64_t>(file.Size()))
            return file.Fail("%s: occurrence chain leaves the game data", name);
        at = static_cast<uint64_t>(next);
    }
    return true;
}

// Hands the header's switches to the modules that act on them; cameras are on with the new
// format (major version 2 and later). The game's variables learn its identity.
void ApplyHeaderSwitches(const GameHeader& h) {
    // A header without names passes empty strings, since the names here may be null.
    WorldVars_SetGame(
        {h.version2, static_cast<double>(h.gameId), h.displayName ? h.displayName : "", h.name ? h.name : ""});
    World_GameFlags().newFormat = h.version2;
    g_DebugModeDisabled = h.debugDisabled;
    World_GameFlags().debuggingDisabled = h.debugDisabled;
    Console_SetVersion2(h.version2);
    g_NewFormatGame = h.version2;
    Instance_SetRoomsHaveLayers(h.version2);  // instances then take their depth from their layer
    // Without a window's back buffer the renderer measures the header's window size.
    GR_WindowSizes().headerWidth = h.windowWidth;
    GR_WindowSizes().headerHeight = h.windowHeight;
    // Slots 0-3 are read only for games whose header says they use gamepads.
    Gamepad_RunnerSettings().gamepadFlag = (h.functionClassification & GAME_FEATURE_GAMEPAD) != 0;
}

// The old-layout opcode table: old opcode -> new opcode.
constexpr uint8_t kOldOpcodeMap[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

}  // namespace

// Returns where the room order starts, which is right after the last fixed field of the version:
// version 12 adds the 8 bytes at 112, so its list starts at 120, and version 13 adds 4 more,
// giving 124. A new fixed field in Header_Read needs a matching step here.
uint32_t Header_RoomOrderOffset(int32_t bv) {
    if (bv <= 7) return 44;
    if (bv <= 9) return 100;
    if (bv == 10) return 104;
    if (bv == 11) return 112;
    if (bv == 12) return 120;
    if (bv == 13) return 124;
    return 128;
}

// The command-line switch turns the service on even when the header's flag is clear.
bool Header_PlatformService() {
    return g_RunnerSwitches.steam || (g_GameHeader.optionFlags & HEADER_PLATFORM_SERVICE) != 0;
}

// The default header is also pushed to the modules, so that they do not go on acting on the
// switches of the game before.
void Header_Reset() {
    g_GameHeader = GameHeader{};
    g_VariableChunk = VariableChunkInfo{};
    ApplyHeaderSwitches(g_GameHeader);
}

// Works on a copy and publishes it at the end, so a failure leaves g_GameHeader and the modules'
// switches as they were. The copy starts from the current header: apart from
// functionClassification, a field that the version lacks keeps the value it had.
bool Header_Read(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, chunk.tagText);
    GameHeader h = g_GameHeader;
    GameDataCursor c(file, chunk);
    uint8_t debugDisabled, bv;
    uint32_t fileNameRef, configRef, gameNameRef;
    if (!c.U8(&debugDisabled) || !c.U8(&bv) || !c.Skip(2) || !c.U32(&fileNameRef) || !c.U32(&configRef))
        return false;
    h.debugDisabled = debugDisabled != 0;
    h.bytecodeVersion = bv;
    const char* config = nullptr;
    if (!file.StringAt(configRef, &config)) return false;
    // A reference that yields no string selects the configuration "Default".
    h.config = config ? config : "Default";
    uint32_t lastObject, lastTile;
    if (!c.U32(&lastObject) || !c.U32(&lastTile)) return false;
    const uint8_t* idBlock;
    // BytesAt does not move the cursor. The block is fetched first, then the U32 and the skip of
    // 16 pass over the same 20 bytes, so gameId is the block's first word.
    if (!file.BytesAt(c.Position(), 20, &idBlock) || !c.U32(&h.gameId) || !c.Skip(16)) return false;
    std::memcpy(h.gameIdBlock, idBlock, 20);
    if (!c.U32(&gameNameRef) || !file.StringAt(gameNameRef, &h.name)) return false;
    if (!c.U32(&h.majorVersion)) return false;
    GameDataView& v = file;
    const uint32_t base = chunk.payloadOffset;
    // Fields that exist only from a version on lie at fixed offsets; each must fit the payload.
    auto field32 = [&](uint32_t at, uint32_t* out) {
        // The field at 60 therefore needs a payload of at least 64 bytes; without this test a
        // short header would take its value from whatever follows the chunk.
        if (at + 4 > chunk.size) return v.Fail("header of %u bytes too short for the field at %u", chunk.size, at);
        return v.U32At(base + at, out);
    };
    auto field64 = [&](uint32_t at, uint64_t* out) {
        if (at + 8 > chunk.size) return v.Fail("header of %u bytes too short for the field at %u", chunk.size, at);
        return v.U64At(base + at, out);
    };
    if (bv >= 8) {
        uint32_t w, hgt;
        if (!field32(60, &w) || !field32(64, &hgt) || !field32(68, &h.optionFlags)) return false;
        h.windowWidth = static_cast<int32_t>(w);
        h.windowHeight = static_cast<int32_t>(hgt);
        // The switch clears the flag in the stored header itself, so later readers of optionFlags
        // also see a windowed game.
        if (g_RunnerSwitches.inAWindow) h.optionFlags &= ~HEADER_FULLSCREEN;
    }
    if (bv >= 10) {
        uint32_t ref;
        if (!field32(100, &ref) || !file.StringAt(ref, &h.displayName)) return false;
    }
    if (bv >= 11 && !field64(104, &h.targetMask)) return false;
    // Versions before 12 do not say which features they use, so every bit is set and tests such as
    // the gamepad one in ApplyHeaderSwitches succeed.
    h.functionClassification = ~0ull;
    if (bv >= 12 && !field64(112, &h.functionClassification)) return false;
    if (bv >= 13 && !field32(120, &h.applicationId)) return false;
    if (bv >= 14 && !field32(124, &h.debuggerPort)) return false;
    h.newLayout = bv >= 15;
    // Major version 1 is the old format, 2 and above the new one. This is separate from newLayout,
    // which follows the bytecode version.
    h.version2 = h.majorVersion > 1;
    h.lastObjectId = static_cast<int32_t>(lastObject);
    h.lastTileId = static_cast<int32_t>(lastTile);
    h.offset = chunk.payloadOffset;
    // Past this point nothing can fail, so the header and the modules' switches change together.
    g_GameHeader = h;
    Variable_SetBytecodeVersion(bv);
    ApplyHeaderSwitches(h);
    return true;
}

// Adds to Header_Read what lies behind the fixed fields, the room order and the frame rate, and
// hands on the last instance and tile ids. Unlike Header_Read it can fail after g_GameHeader has
// been replaced.
bool Header_Load(GameDataView& file, const GameDataChunk& chunk) {
    // The second pass reads the same fields again (the first pass may not have run, as in a
    // restart with a new file), then what only the second pass needs.
    if (!Header_Read(file, chunk)) return false;
    ContextScope scope(file, chunk.tagText);
    GameHeader& h = g_GameHeader;
    if (!RoomOrder_Load(file, chunk)) return false;
    Room_SetLastInstanceId(h.lastObjectId);
    Room_SetLastTileId(h.lastTileId);
    // Stays 0 for a game whose header carries no frame rate; the frame timer is then not touched.
    h.framesPerSecond = 0.0f;
    if (h.bytecodeVersion >= 14 && h.version2) {
        uint32_t count;
        const uint32_t order = Header_RoomOrderOffset(h.bytecodeVersion);
        if (!file.U32At(chunk.payloadOffset + order, &count)) return false;
        // The frame rate lies behind the room order: its count word, the rooms, then 40 more
        // bytes. With version 14 and 3 rooms that is 128 + 4 + 12 + 40 = 184, so the payload must
        // hold at least 188 bytes. The sum is 64-bit because a corrupt count could overflow 32
        // bits.
        const uint64_t at = static_cast<uint64_t>(order) + 4 + 4ull * count + 40;
        if (at + 4 > chunk.size) return file.Fail("header too short for the frame rate");
        if (!file.F32At(static_cast<uint32_t>(chunk.payloadOffset + at), &h.framesPerSecond)) return false;
        g_FrameTimer.SetFPS(h.framesPerSecond);
    }
    // Set last, once everything above has succeeded.
    h.read = true;
    return true;
}

bool VARI_Load(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "VARI");
    // Only the newer layout gives counts.
    VariableChunkInfo& counts = g_VariableChunk;
    // Cleared before the size test, so a chunk that is too short does not leave the counts of an
    // earlier load.
    counts.globals = counts.instances = 0;
    g_LocalVariableSlots = 0;
    // 32 bytes are the new layout's three counts (12) and one entry (20). Below that the variable
    // tables are still set up, empty, before the failure is returned.
    if (chunk.size < 32) {
        Variable_InitTables(0, 0);
        return false;
    }
    GameDataCursor c(file, chunk);
    const bool newLayout = g_GameHeader.newLayout;
    if (newLayout) {
        uint32_t globals, instances, maxLocals;
        if (!c.U32(&globals) || !c.U32(&instances) || !c.U32(&maxLocals)) return false;
        // Twenty-byte entries after the 12 bytes of counts, rounded up: a chunk of 72 bytes gives
        // 79 / 20 = 3, and one of 75 gives 82 / 20 = 4, the partial entry counting as one.
        const uint32_t entries = (chunk.size - 12 + 19) / 20;
        // The counts size tables; no game has more globals than the chunk has entries.
        Variable_InitTables(static_cast<int32_t>(std::min(globals, entries)), static_cast<int32_t>(entries));
        // Slot counts of new structs and of bytecode locals. Every such variable has an entry
        // here, so the entry count caps them: a corrupt count cannot ask for gigabytes of slots.
        counts.globals = static_cast<int32_t>(std::min(globals, entries));
        // An instance count of 0 becomes 2, even when the chunk has fewer entries; other values
        // are capped by the entry count.
        counts.instances = instances == 0 ? 2 : static_cast<int32_t>(std::min(instances, entries));
        g_LocalVariableSlots = static_cast<int32_t>(std::min(maxLocals, entries));
        while (c.Remaining() >= 20) {
            uint32_t nameRef, count, first;
            int32_t kind, id;
            if (!c.U32(&nameRef) || !c.I32(&kind) || !c.I32(&id) || !c.U32(&count) || !c.U32(&first)) return false;
            // A zero name reference ends the list early, so trailing zero padding is not read as
            // variables.
            if (nameRef == 0) break;
            const char* name = nullptr;
            if (!file.StringAt(nameRef, &name)) return false;
            // The runtime id comes from the name alone; the kind and id stored in the entry are
            // read only to step over them.
            const int32_t runtimeId = Variable_FindOrAddListed(name);
            if (runtimeId < 0) return file.Fail("Error on load\nUnable to find variable %s", name);
            // The operand is the word after the occurrence, and the 5 top bits kept there are not
            // part of the id.
            if (!PatchChain(file, first, count, 4, 28, runtimeId, true, name)) return false;
        }
        return true;
    }
    // The old layout has no counts and no end marker: 12-byte entries run until fewer than 12
    // bytes remain, and every one needs a name.
    while (c.Remaining() >= 12) {
        uint32_t nameRef, count, first;
        if (!c.U32(&nameRef) || !c.U32(&count) || !c.U32(&first)) return false;
        const char* name = nullptr;
        if (!file.RequiredStringAt(nameRef, &name)) return false;
        const int32_t runtimeId = Variable_FindOrAddOld(name);
        if (runtimeId < 0) return file.Fail("Error on load\nUnable to find variable %s", name);
        // Same patch as in the new layout, but the distance field is one bit wider, 29 instead of
        // 28.
        if (!PatchChain(file, first, count, 4, 29, runtimeId, true, name)) return false;
    }
    return true;
}

// Every listed name must already be in the function table, because this only looks functions up
// and adds none; one unknown name fails the load. Words patched before a failure stay patched.
bool FUNC_Load(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "FUNC");
    GameDataCursor c(file, chunk);
    const bool newLayout = g_GameHeader.newLayout;
    // The old layout gives no count; with this value only the bytes remaining end the loop.
    uint32_t count = UINT32_MAX;
    if (newLayout) {
        if (!c.U32(&count)) return false;
        // Multiplied in 64 bits: a count of 357913942 needs 4294967304 bytes, which would wrap to
        // 8 in 32 bits and pass.
        if (static_cast<uint64_t>(count) * 12 > c.Remaining())
            return file.Fail("%u function entries do not fit in the chunk", count);
    }
    for (uint32_t i = 0; i < count && (newLayout || c.Remaining() >= 12); ++i) {
        uint32_t nameRef, occurrences, first;
        if (!c.U32(&nameRef) || !c.U32(&occurrences) || !c.U32(&first)) return false;
        const char* name = nullptr;
        if (!file.RequiredStringAt(nameRef, &name)) return false;
        int32_t id = -1;
        if (!Function_Find(name, &id) || id < 0) return file.Fail("Error on load\nUnable to find function %s", name);
        // In the new layout the occurrence is itself the operand word; in the old one it is the
        // instruction before it. The whole word becomes the id, with no bits kept.
        if (!PatchChain(file, first, occurrences, newLayout ? 0 : 4, 28, id, false, name)) return false;
    }
    // What follows the entries in the new layout is the code-locals list. The whole image is
    // passed along with it, not just the chunk.
    if (newLayout && !c.AtEnd()) {
        const uint8_t* list;
        if (!file.BytesAt(c.Position(), c.Remaining(), &list)) return false;
        if (!Variable_ReadCodeLocals(list, static_cast<int64_t>(c.Remaining()), file.Data(),
                                     static_cast<int64_t>(file.Size())))
            return file.Fail("the code-locals list does not fit the chunk");
    }
    return true;
}

// Rewrites old instructions to the new opcodes in place, walking each entry from its first word.
// It must run once per image, after the header is read: nothing marks the code as converted, and a
// second run would map opcode 3 to 7 and then 7 to 11.
bool CODE_ConvertOldLayout(GameDataView& file, const GameDataChunk& chunk) {
    if (g_GameHeader.bytecodeVersion >= 15) return true;
    ContextScope scope(file, "CODE");
    GameDataCursor c(file, chunk);
    GameDataList entries;
    if (!c.List(&entries)) return false;
    for (uint32_t i = 0; i < entries.count; ++i) {
        uint32_t entry, length;
        if (!file.ListEntry(entries, i, &entry) || !file.U32At(entry + 4u, &length)) return false;
        if (entry > UINT32_MAX - 8) return file.Fail("code entry %u past the end of the game data", i);
        const uint32_t start = entry + 8;
        if (!file.CheckRange(start, length)) return false;
        uint8_t* code;
        if (!file.MutableBytesAt(start, length, &code)) return false;
        uint32_t at = 0;
        // The first test keeps length - 4 from wrapping below zero for very short code; one to
        // three trailing bytes are left alone.
        while (length >= 4 && at <= length - 4) {
            uint32_t word = static_cast<uint32_t>(code[at]) | static_cast<uint32_t>(code[at + 1]) << 8 |
                            static_cast<uint32_t>(code[at + 2]) << 16 | static_cast<uint32_t>(code[at + 3]) << 24;
            const uint32_t top = word >> 24;
            // The low 5 bits are the opcode and the upper 3 are kept: 0x43 has opcode 3, which
            // maps to 7, so the byte becomes 0x47.
            const uint32_t newOpcode = kOldOpcodeMap[top & 0x1F];
            uint32_t converted = (word & 0x00FFFFFFu) | (((top & ~0x1Fu) | newOpcode) << 24);
            // Old opcodes 17 to 22 all map to 21, so the second byte records which one it was:
            // 0x13 (19) becomes opcode 21 with 3 in that byte.
            if (newOpcode == 21) converted = (converted & ~0xFF00u) | (((top - 16) & 0xFF) << 8);
            for (int b = 0; b < 4; ++b) code[at + b] = static_cast<uint8_t>(converted >> (8 * b));
            at += 4;
            // This bit says that operand data follows, and the type in bits 16 to 19 gives its
            // size: 8 bytes for types 0 and 3, 4 for the others up to 6, none above. Stepping over
            // it matters, because an operand taken for an instruction would be rewritten.
            if (top & 0x40) {
                const uint32_t type = (word >> 16) & 0xF;
                at += (type == 0 || type == 3) ? 8 : (type <= 6) ? 4 : 0;
            }
        }
    }
    return true;
}

void Texture_ResetTables() {
    g_TextureTables = TextureTables{};
    // Queued drawing may still use the textures, so it is flushed before they are freed.
    Graphics::FlushBatch();
    GR_Texture_FreeAll();
    TextureGroups().clear();
    EmbeddedImages().clear();
    // Looked up again whenever the embedded images change, here and in EMBI_Load.
    EmbeddedImages_FindFallback();
}

namespace {

// A u32 count and that many u32 values at a list offset (0: none).
bool ReadValues(GameDataView& file, uint32_t offset, std::vector<int32_t>* out) {
    // Emptied first, so offset 0 yields an empty list rather than old contents.
    out->clear();
    if (offset == 0) return true;
    GameDataList list;
    if (!file.ListAt(offset, &list)) return false;
    out->reserve(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t value;
        if (!file.ListEntry(list, i, &value)) return false;
        out->push_back(static_cast<int32_t>(value));
    }
    return true;
}

}  // namespace

// The groups are built aside and installed only when the whole list has been read, so a failure
// leaves the existing ones in place. Their page lists still hold TXTR entry numbers until
// TXTR_Load translates them.
bool TGIN_Load(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "TGIN");
    GameDataCursor c(file, chunk);
    uint32_t version;
    if (!c.U32(&version)) return false;
    if (version > 1) return true;  // a newer layout: the groups are not read
    GameDataList list;
    if (!c.List(&list)) return false;
    std::vector<TextureGroup> groups(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at;
        if (!file.ListEntry(list, i, &at)) return false;
        // A group lies at a file offset of its own, so it gets its own cursor: three strings, the
        // load type, then four list offsets.
        GameDataCursor e(file, at);
        const char *name = nullptr, *directory = nullptr, *extension = nullptr;
        uint32_t loadType = 0, lists[4] = {};
        if (!e.String(&name) || !e.String(&directory) || !e.String(&extension) || !e.U32(&loadType)) return false;
        for (uint32_t& l : lists)
            if (!e.U32(&l)) return false;
        TextureGroup& g = groups[i];
        g.name = name ? name : "";
        g.directory = directory ? directory : "";
        g.extension = extension ? extension : "";
        g.loadType = static_cast<int32_t>(loadType);
        // Load type 0 counts as loaded from the start; any other type starts out as not loaded.
        g.loaded = loadType == 0;
        if (!ReadValues(file, lists[0], &g.pages) || !ReadValues(file, lists[1], &g.sprites) ||
            !ReadValues(file, lists[2], &g.fonts) || !ReadValues(file, lists[3], &g.tilesets))
            return false;
    }
    TextureGroups() = std::move(groups);
    return true;
}

bool EMBI_Load(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "EMBI");
    GameDataCursor c(file, chunk);
    uint32_t version;
    if (!c.U32(&version)) return false;
    if (version != 1) return true;  // another layout: no embedded images
    uint32_t count;
    if (!c.U32(&count)) return false;
    // An entry is 8 bytes, a name reference and an entry offset. Checking this first also keeps a
    // corrupt count from sizing the vector below.
    if (static_cast<uint64_t>(count) * 8 > c.Remaining()) return file.Fail("%u embedded images do not fit", count);
    std::vector<EmbeddedImage> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        uint32_t entry = 0;
        uint8_t* bytes = nullptr;
        if (!c.String(&name) || !c.U32(&entry)) return false;
        if (!file.MutableBytesAt(entry, sizeof(TPageEntry), &bytes)) return false;
        images[i].name = name ? name : "";
        // Points into the file image, not at a copy, so a texture number that TXTR_Load later
        // patches in that entry shows through here.
        images[i].entry = reinterpret_cast<TPageEntry*>(bytes);
    }
    EmbeddedImages() = std::move(images);
    EmbeddedImages_FindFallback();
    return true;
}

// Only checks and keeps the list, since texture ids do not exist yet. The 22 bytes reach to the
// end of the 16-bit texture number at offset 20, which TXTR_Load reads and replaces.
bool TPAG_Keep(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "TPAG");
    GameDataCursor c(file, chunk);
    GameDataList pages;
    if (!c.List(&pages)) return false;
    for (uint32_t i = 0; i < pages.count; ++i) {
        uint32_t at;
        if (!file.ListEntry(pages, i, &at) || !file.CheckRange(at, 22)) return false;
    }
    g_TextureTables.pages = pages;
    g_TextureTables.hasPages = true;
    return true;
}

// Reads and checks every entry before the first page is added, so a corrupt entry fails without
// leaving some of the textures registered. The later steps then translate entry numbers to page
// ids.
bool TXTR_Load(GameDataView& file, const GameDataChunk& chunk) {
    ContextScope scope(file, "TXTR");
    GameDataCursor c(file, chunk);
    GameDataList list;
    if (!c.List(&list)) return false;
    std::vector<TextureEntry> textures;
    textures.reserve(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t at;
        if (!file.ListEntry(list, i, &at)) return false;
        GameDataCursor e(file, at);
        TextureEntry t;
        uint32_t dataOffset;
        if (!e.U32(&t.flags) || !e.U32(&t.mipLevels) || !e.U32(&t.dataSize) || !e.U32(&t.width) ||
            !e.U32(&t.height) || !e.U32(&t.groupIndex) || !e.U32(&dataOffset))
            return false;
        if (dataOffset != 0 && !file.BytesAt(dataOffset, t.dataSize, &t.data)) return false;
        // With no data in the file the stored size means nothing, so the page is added with a
        // length of 0.
        if (dataOffset == 0) t.dataSize = 0;
        textures.push_back(t);
    }
    // Every entry becomes a page, in order; a page outside the file is sized from its entry
    // until it is loaded.
    std::vector<int32_t> ids(textures.size(), -1);
    for (size_t i = 0; i < textures.size(); ++i) {
        const TextureEntry& t = textures[i];
        // Bit 0 of the entry's flags is passed on as the last argument.
        const int32_t id = GR_Texture_AddFromTXTR(t.data, static_cast<int32_t>(t.dataSize), (t.flags & 1) != 0);
        TexturePage* page = GR_Texture_Lookup(id);
        page->txtrIndex = static_cast<int32_t>(i);
        page->indexInGroup = static_cast<int32_t>(t.groupIndex);
        page->mipCount = static_cast<int32_t>(t.mipLevels);
        if (!page->texture) {
            page->width = page->textureWidth = static_cast<int16_t>(t.width);
            page->height = page->textureHeight = static_cast<int16_t>(t.height);
            // A width or height of 0 gives an inverse of 1 instead of a division by zero.
            page->inverseTextureWidth = t.width ? 1.0f / static_cast<float>(t.width) : 1.0f;
            page->inverseTextureHeight = t.height ? 1.0f / static_cast<float>(t.height) : 1.0f;
        } else if (t.mipLevels != 0) {
            // A mip level count of 0 leaves the texture's own settings alone.
            page->texture->mipLimit = static_cast<int32_t>(t.mipLevels);
            page->texture->flags |= TEXTURE_WANTS_MIPS;
        }
        ids[i] = id;
    }
    // The page entries name texture entries by number: each becomes the page's texture id in place.
    if (g_TextureTables.hasPages) {
        // Must run once per image: if entry 2 became page 5, the word now reads 5, and a second
        // run would take that for entry number 5.
        for (uint32_t i = 0; i < g_TextureTables.pages.count; ++i) {
            uint32_t at;
            int16_t number;
            if (!file.ListEntry(g_TextureTables.pages, i, &at) || !file.I16At(at + 20, &number)) return false;
            if (number < 0 || static_cast<uint32_t>(number) >= list.count) {
                // An entry number outside the list is logged and left as it is; the load goes on.
                g_DebugConsole->Output("what!!!!\n");
                continue;
            }
            // A number that is already its page's id stays as it is: a mapped game file copies
            // every page written to, and pages are usually numbered as their entries are.
            uint8_t* field;
            if (!file.MutableBytesAt(at + 20, 2, &field)) return false;
            const int16_t id = static_cast<int16_t>(ids[static_cast<size_t>(number)]);
            if (id == number) continue;
            // Stored low byte first, as the file has it: id 300 (0x012C) is written as 0x2C, 0x01.
            field[0] = static_cast<uint8_t>(id);
            field[1] = static_cast<uint8_t>(static_cast<uint16_t>(id) >> 8);
        }
    }
    // The groups' page lists name entries by number too.
    for (TextureGroup& group : TextureGroups())
        for (int32_t& page : group.pages)
            if (page >= 0 && static_cast<size_t>(page) < ids.size()) page = ids[static_cast<size_t>(page)];
    // Runs after the translation above, when the groups' lists hold page ids.
    TextureGroups_AssignPages();
    g_TextureTables.textures = std::move(textures);
    return true;
}
