// The chunks the host reads itself: the game header (GEN8; GEN7 and GENL in the first pass
// only), the variable and function reference tables (VARI, FUNC) that give compiled names and
// bytecode their runtime ids, the old-layout CODE conversion, and the texture tables (TPAG, TXTR)
// kept for the renderer. Every read goes through the bounds-checked view; a reader returns false
// with the view's error set when the chunk is corrupt.
#pragma once

#include <cstdint>
#include <vector>

#include "gamedata/gamedata_view.h"

// The game header as the runner uses it.
struct GameHeader {
    bool read = false;             // the second pass has read GEN8
    uint32_t offset = 0;           // file offset of the header payload
    bool debugDisabled = false;    // no profiler, room switches not logged
    int32_t bytecodeVersion = 0;   // byte 1 of the payload; also the format version of the chunks
    const char* config = "Default";
    const char* name = nullptr;         // game name (save folder)
    const char* displayName = nullptr;  // window caption (bv >= 10)
    uint8_t gameIdBlock[20] = {};       // game id (u32) and the 16-byte GUID as one block
    uint32_t gameId = 0;
    int32_t lastObjectId = 0;
    int32_t lastTileId = 0;
    uint32_t majorVersion = 0;
    int32_t windowWidth = 0;  // bv >= 8
    int32_t windowHeight = 0;
    uint32_t optionFlags = 0;
    uint64_t targetMask = 0;                       // bv >= 11; stored
    uint64_t functionClassification = ~0ull;       // bv >= 12; -1 when absent: the features used
    uint32_t applicationId = 0;                    // bv >= 13; stored
    uint32_t debuggerPort = 0;                     // bv >= 14; stored
    float framesPerSecond = 0.0f;                  // bv >= 14 in version-2 games; 0 when absent
    bool newLayout = false;                        // bytecode version 15 and later
    bool version2 = false;                         // major version above 1
};
extern GameHeader g_GameHeader;

// Option flag bits of the header that the runner reads.
constexpr uint32_t HEADER_FULLSCREEN = 0x1;
constexpr uint32_t HEADER_INTERPOLATE = 0x8;  // linear texture sampling
constexpr uint32_t HEADER_KEEP_ASPECT = 0x10;
constexpr uint32_t HEADER_SHOW_CURSOR = 0x20;
constexpr uint32_t HEADER_RESIZABLE = 0x40;
constexpr uint32_t HEADER_PLATFORM_SERVICE = 0x1000;
constexpr uint32_t HEADER_ROAMING_SAVES = 0x2000;
constexpr uint32_t HEADER_BORDERLESS = 0x4000;
constexpr uint32_t HEADER_EXTENSION_FLAG = 0x10000;

// The runner runs without external calls for the platform service: -steam, or a header that asks
// for it (HEADER_PLATFORM_SERVICE; a later turn keeps it, see Runner_CarriedSwitches).
bool Header_PlatformService();

// Feature bits of the function-classification word.
constexpr uint64_t GAME_FEATURE_GAMEPAD = 0x4;  // the standard pad slots 0-3 are read

// Offset of the room order inside the header payload for a bytecode version.
uint32_t Header_RoomOrderOffset(int32_t bytecodeVersion);

// Resets the header record, the VARI counts and the switches the header sets (before a new file
// is read).
void Header_Reset();
// First pass (GEN7, GEN8, GENL): names, ids, masks, window size and flags, layout and version-2
// switches. Bit 0x1 of the flags is cleared under -inawindow; bit 0x1000 sets -steam. The
// debug-disabled flag goes to debug_mode and the debugger messages, the version-2 flag to the
// frame loop's pacing and the console's line ends.
bool Header_Read(GameDataView& file, const GameDataChunk& chunk);
// Second pass (GEN8): ids, window settings again, the room order and, for bv >= 14 in a
// version-2 game, the frame rate, which becomes the frame timer's rate.
bool Header_Load(GameDataView& file, const GameDataChunk& chunk);

// What the first pass keeps of VARI: where it lies (size in 32-bit words) and, in the newer
// layout, its global and instance-variable counts (instances: 2 when the chunk says 0). The
// loader sizes the global object and new structs from them when the compiled program gives no
// counts of its own. The largest local count goes to g_LocalVariableSlots.
struct VariableChunkInfo {
    uint32_t offset = 0;  // file offset of the payload; 0 when there is no VARI
    uint32_t words = 0;
    int32_t globals = 0;
    int32_t instances = 0;
};
extern VariableChunkInfo g_VariableChunk;

// VARI: binds every variable name to its runtime id and patches the occurrence chains of the
// bytecode. False with the view untouched for a payload under 32 bytes (empty tables); false
// with the view's error set for corrupt data or a name that cannot get an id.
bool VARI_Load(GameDataView& file, const GameDataChunk& chunk);
// FUNC: binds every function name with Function_Find and patches its occurrences; the newer
// layout's code-locals list follows. An unknown function name fails.
bool FUNC_Load(GameDataView& file, const GameDataChunk& chunk);
// CODE in the second pass: converts old-layout bytecode (bytecode version below 15) in place.
bool CODE_ConvertOldLayout(GameDataView& file, const GameDataChunk& chunk);

// One texture entry of TXTR, kept for the renderer; no texture is made here.
struct TextureEntry {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t groupIndex = 0;
    const uint8_t* data = nullptr;  // inside the file image; null when the data is not in the file
    uint32_t dataSize = 0;
};
struct TextureTables {
    GameDataList pages{};          // TPAG: u32 count, count file offsets of 22-byte page entries
    bool hasPages = false;
    std::vector<TextureEntry> textures;
};
extern TextureTables g_TextureTables;

void Texture_ResetTables();
// TPAG: keeps the page table's position (every entry must lie in the file).
bool TPAG_Keep(GameDataView& file, const GameDataChunk& chunk);
// TXTR: reads the texture entries and checks every page's texture number ("what!!!!" on the debug
// console for a number outside the table; the page is left as it is).
// Every entry becomes a texture page and every page entry's texture number its texture id.
bool TXTR_Load(GameDataView& file, const GameDataChunk& chunk);
// TGIN: the texture groups (versions 0 and 1; a higher version is ignored).
bool TGIN_Load(GameDataView& file, const GameDataChunk& chunk);
// EMBI: the embedded images (version 1 only) and the fallback among them.
bool EMBI_Load(GameDataView& file, const GameDataChunk& chunk);
