// Writes game-data files in exactly the layouts the runner's loader reads. Tests build their
// fixtures with it in memory and the demo data is built with it:
//
//   gamedata::GameDataWriter writer;
//   writer.AddObject({.name = "obj_a", .events = {{gamedata::EV_STEP, 0, "zsc_Object_obj_a_Step_0"}}});
//   writer.AddRoom({.name = "rm_start", .instances = {{.x = 32, .y = 32, .object = 0}}});
//   std::optional<gamedata::GameDataImage> image = writer.Build(&error);
//
// Code is named, never numbered: every code name a fixture mentions becomes a CODE entry (entries
// are numbered in the order their names are first added) and the records store its index. Texts are
// stored once in the shared string table STRG; every reference to a text is the file offset of its
// first character, which the string table precedes with the text's u32 byte length.
//
// Chunk order: GEN8, OPTN, LANG, SCPT, GLOB, TMLN, OBJT, ROOM, the chunks added with AddChunk in
// the order added, FEAT and ZNEN (when they have entries), TPAG, CODE, VARI, FUNC, STRG, TXTR.
// Payloads the writer builds are padded to a multiple of 4 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/gamedata/payload_builder.h"

namespace gamedata {

// Event types.
enum EventType : int32_t {
    EV_CREATE = 0,
    EV_DESTROY = 1,
    EV_ALARM = 2,
    EV_STEP = 3,
    EV_COLLISION = 4,
    EV_KEYBOARD = 5,
    EV_MOUSE = 6,
    EV_OTHER = 7,
    EV_DRAW = 8,
    EV_KEYPRESS = 9,
    EV_KEYRELEASE = 10,
    EV_TRIGGER = 11,
    EV_CLEANUP = 12,
    EV_GESTURE = 13,
    EV_PRECREATE = 14,
};
constexpr int32_t kEventTypeCount = 15;  // every object record lists at least these types

// Option flags of the header.
constexpr uint32_t GEN8_FULLSCREEN = 0x1;
constexpr uint32_t GEN8_KEEP_ASPECT = 0x10;
constexpr uint32_t GEN8_SHOW_CURSOR = 0x20;
constexpr uint32_t GEN8_RESIZABLE = 0x40;
constexpr uint32_t GEN8_PLATFORM_SERVICE = 0x1000;
constexpr uint32_t GEN8_ROAMING_SAVES = 0x2000;
constexpr uint32_t GEN8_BORDERLESS = 0x4000;

// Flag bits of the options chunk.
constexpr uint64_t OPTN_FULLSCREEN = 1ull << 0;
constexpr uint64_t OPTN_AUDIO = 1ull << 2;
constexpr uint64_t OPTN_SHOW_CURSOR = 1ull << 4;
constexpr uint64_t OPTN_ALT_ENTER_FULLSCREEN = 1ull << 9;
constexpr uint64_t OPTN_PAUSE_WHEN_INACTIVE = 1ull << 15;
constexpr uint64_t OPTN_ABORT_ON_ALL_ERRORS = 1ull << 21;
constexpr uint64_t OPTN_COMPATIBILITY_COLLISION = 1ull << 27;
constexpr uint64_t OPTN_DISABLE_SANDBOX = 1ull << 28;
constexpr uint64_t OPTN_ARRAY_COPY_ON_WRITE = 1ull << 29;
// The runner's own defaults (cursor, Alt+Enter, copy-on-write arrays and the stored switches of
// bits 10-14, 16 and 18), so an options chunk left at its defaults changes nothing.
constexpr uint64_t OPTN_DEFAULT_FLAGS = OPTN_SHOW_CURSOR | OPTN_ALT_ENTER_FULLSCREEN | OPTN_ARRAY_COPY_ON_WRITE |
                                        (0x1Full << 10) | (1ull << 16) | (1ull << 18);

constexpr uint32_t kFirstInstanceId = 100001;
constexpr uint32_t kFirstTileId = 10000001;

// GEN8 (or GEN7 / GENL through `tag`). Which fields exist depends on `version`, the bytecode and
// format version: window size and flags from 8, display name from 10, target mask from 11,
// function-classification mask from 12, application id from 13, debugger port from 14; from 14,
// in a game whose major version is above 1, the frame rate follows the room order. Versions of 15
// and above use the newer CODE, VARI and FUNC layouts. Up to version 7 the room order starts at
// offset 44, where later versions keep the major version.
struct Header {
    std::string tag = "GEN8";
    uint8_t debugDisabled = 0;
    uint8_t version = 17;
    std::string fileName = "game";
    std::optional<std::string> config{};       // none: the runner says "Default"
    std::optional<uint32_t> lastInstanceId{};  // none: the largest room instance id (at least 100000)
    std::optional<uint32_t> lastTileId{};      // none: the largest room tile id (at least 10000000)
    uint32_t gameId = 0;
    std::array<uint8_t, 16> guid{};
    std::string name = "Game";
    uint32_t major = 2;
    uint32_t minor = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t optionFlags = 0;
    std::optional<std::string> displayName{};  // none: `name`
    uint64_t targetMask = 0;
    uint64_t functionClassification = ~0ull;  // the engine features the game uses: all
    uint32_t applicationId = 0;
    uint32_t debuggerPort = 0;
    std::optional<std::vector<int32_t>> roomOrder{};  // none: every room in index order
    float fps = 60.0f;
};

// OPTN, newer layout.
struct Options {
    int32_t marker = -1;  // any negative value selects the newer layout
    int32_t version = 2;  // the runner refuses other versions
    uint64_t flags = OPTN_DEFAULT_FLAGS;
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    uint32_t number36 = 0;
    uint32_t number40 = 0;
    std::optional<std::string> caption{};
    uint32_t word56 = 0;
    std::vector<std::pair<std::string, std::string>> constants{};  // {name, value}
};

// LANG.
struct Language {
    std::string name{};
    std::string region{};
    std::vector<std::string> texts{};  // one per entry; missing ones are stored as none
};
struct Languages {
    uint32_t word0 = 1;
    std::vector<std::string> entries{};
    std::vector<Language> languages{};
};

// A variable or function named by an instruction of a CODE entry: the writer chains every
// occurrence of a name through the operand words ("VARI" and "FUNC"), as the loader patches them.
struct CodeReference {
    uint32_t offset = 0;  // of the instruction in the entry's bytecode
    std::string name{};
    bool function = false;
};

// A CODE entry. Compiled games carry names only; bytecode is for fixtures of the VM.
struct CodeEntry {
    std::string name{};
    std::vector<uint8_t> bytecode{};
    uint16_t locals = 0;
    uint16_t arguments = 0;  // count in the low 13 bits, flags in the top 3
    uint32_t startOffset = 0;
    std::vector<CodeReference> references{};
};

// VARI.
struct Variable {
    std::string name{};
    int32_t kind = -1;  // instance kind; -5 global, -6 marks a builtin in the id field
    int32_t id = -1;
};
struct VariableCounts {
    uint32_t globals = 0;
    uint32_t instances = 0;
    uint32_t maxLocals = 0;
};

// The code-locals list at the end of FUNC (newer layout).
struct CodeLocals {
    std::string code{};
    std::vector<std::string> locals{};
};

// SCPT.
struct ScriptDef {
    std::string name{};
    std::string code{};  // empty: "zsc_Script_" + name
    bool constructor = false;
};

// OBJT.
struct ObjectEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    std::string code{};  // empty: an event without code
};
struct Point {
    float x = 0.0f;
    float y = 0.0f;
};
struct ObjectPhysics {
    bool enabled = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<Point> vertices{};
};
struct ObjectDef {
    std::string name{};
    int32_t sprite = -1;  // stored as given (bit 31 with bits 28-30 clear is the marker bit)
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    ObjectPhysics physics{};
    std::vector<ObjectEvent> events{};
};

// ROOM.
struct RoomBackground {
    bool visible = true;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool tileX = true;
    bool tileY = true;
    int32_t speedX = 0;
    int32_t speedY = 0;
    bool stretch = false;
};
struct RoomView {
    bool visible = true;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 640;
    int32_t height = 480;
    int32_t portX = 0;
    int32_t portY = 0;
    int32_t portWidth = 640;
    int32_t portHeight = 480;
    int32_t borderX = 32;
    int32_t borderY = 32;
    int32_t speedX = -1;
    int32_t speedY = -1;
    int32_t follow = -1;
};
struct RoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = -1;
    int32_t id = 0;              // 0: the next free id from 100001 on
    std::string creationCode{};  // empty: none
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend 0xBBGGRR, high 8 bits alpha
    float angle = 0.0f;
    std::string preCreationCode{};  // empty: none
};
struct RoomTile {
    int32_t x = 0;
    int32_t y = 0;
    int32_t background = -1;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t id = 0;  // 0: the next free id from 10000001 on
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};
struct LayerEffectProperty {
    int32_t type = 0;  // 0 number, 1 colour, 2 text
    std::string name{};
    std::string value{};
};
struct LayerBackground {
    bool visible = true;
    bool foreground = false;
    int32_t sprite = -1;
    bool tileX = false;
    bool tileY = false;
    bool stretch = false;
    uint32_t colour = 0xFFFFFFFF;  // BGR in bits 0-23, alpha 0-255 in bits 24-31
    float imageIndex = 0.0f;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
};
struct LayerTilemap {
    int32_t tileSet = -1;
    int32_t width = 0;  // cells
    int32_t height = 0;
    std::vector<uint32_t> cells{};  // width x height, row by row; missing cells are 0
    std::optional<uint32_t> cellsWritten{};  // none: width x height (fewer make a truncated record)
};
// Assets-layer records.
struct LayerSprite {
    std::string name{};
    int32_t sprite = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f;
    float angle = 0.0f;
};
struct LayerSequence {
    std::string name{};
    int32_t sequence = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float headPosition = 0.0f;
    float angle = 0.0f;
};
struct LayerParticleSystem {
    std::string name{};
    int32_t system = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0.0f;
};
enum LayerType : int32_t {
    LAYER_BACKGROUND = 1,
    LAYER_INSTANCES = 2,
    LAYER_ASSETS = 3,  // legacy tiles, sprites, sequences, particle systems (an empty list is written as 0)
    LAYER_TILEMAP = 4,
    LAYER_EFFECT = 6,
};
struct RoomLayer {
    std::string name{};
    int32_t id = 0;
    int32_t type = LAYER_INSTANCES;
    int32_t depth = 0;
    float x = 0.0f;
    float y = 0.0f;
    float speedX = 0.0f;
    float speedY = 0.0f;
    bool visible = true;
    bool effectEnabled = false;
    std::optional<std::string> effectType{};
    std::vector<LayerEffectProperty> effectProperties{};
    LayerBackground background{};      // LAYER_BACKGROUND
    std::vector<int32_t> instances{};  // LAYER_INSTANCES: instance ids
    LayerTilemap tilemap{};            // LAYER_TILEMAP
    std::vector<RoomTile> assetTiles{};             // LAYER_ASSETS
    std::vector<LayerSprite> assetSprites{};
    std::vector<LayerSequence> assetSequences{};
    std::vector<LayerParticleSystem> assetParticles{};
};
struct RoomDef {
    std::string name{};
    std::optional<std::string> caption{};
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 60;
    bool persistent = false;
    uint32_t colour = 0;  // 0xBBGGRR
    bool showColour = true;
    std::string creationCode{};  // empty: none
    bool viewsEnabled = false;
    bool clearViewBackground = false;
    bool clearDisplayBuffer = true;
    int16_t version = 2;  // 2 and above carry a layer list, 3 and above a sequence list
    bool physicsWorld = false;
    std::array<int32_t, 4> unread{};
    float gravityX = 0.0f;
    float gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    std::vector<RoomBackground> backgrounds{};
    std::vector<RoomView> views{};
    std::vector<RoomInstance> instances{};
    std::vector<RoomTile> tiles{};
    std::vector<RoomLayer> layers{};
    std::vector<int32_t> sequences{};  // sequence indices (version 3 and above)
};

// TMLN.
struct TimelineMoment {
    int32_t time = 0;
    std::string code{};  // empty: a moment without code
};
struct TimelineDef {
    std::string name{};
    std::vector<TimelineMoment> moments{};  // the runner expects ascending times
};

// TPAG: eleven signed 16-bit fields; `texture` is a TXTR index in the file.
struct TexturePageEntry {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t cropWidth = 0;
    int16_t cropHeight = 0;
    int16_t originalWidth = 0;
    int16_t originalHeight = 0;
    int16_t texture = 0;
};

// TXTR.
struct Texture {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t groupIndex = 0;
    std::vector<uint8_t> data{};  // the encoded image; empty: stored with offset 0 (not in the file)
};

// One chunk of a built file.
struct ChunkInfo {
    std::string tag{};
    uint32_t offset = 0;  // of the chunk header
    uint32_t payloadOffset = 0;
    uint32_t size = 0;
};

// A built file: its bytes and where things went.
struct GameDataImage {
    std::vector<uint8_t> bytes{};
    std::vector<ChunkInfo> chunks{};
    std::map<std::string, uint32_t> labels{};   // named positions, see GameDataWriter
    std::map<std::string, uint32_t> strings{};  // text -> reference (offset of its first character)

    const ChunkInfo* Chunk(std::string_view tag) const;  // the first chunk with the tag
    uint32_t Label(const std::string& name) const;       // 0 when there is no such label
    uint32_t StringRef(const std::string& text) const;   // 0 when the text is not stored
    // Patching fixtures (corrupt data for reader tests). Out-of-range offsets are ignored / read 0.
    uint32_t U32(uint32_t offset) const;
    void PutU32(uint32_t offset, uint32_t value);
    void PutI32(uint32_t offset, int32_t value) { PutU32(offset, static_cast<uint32_t>(value)); }
};

// Writes the image to a file through a temporary file in the same folder, so a failed write leaves
// an existing file as it was.
bool WriteGameDataFile(const GameDataImage& image, const std::string& path, std::string* error = nullptr);

// Collects a game's chunks and lays them out as one file.
//
// Labels set on records (for Ref from chunks added with AddChunk and for patching in tests):
// "OBJT/<i>", "ROOM/<i>", "ROOM/<i>/instance/<k>", "TMLN/<i>", "SCPT/<i>", "CODE/<i>", "TPAG/<i>",
// "TXTR/<i>" (the record of index i).
class GameDataWriter {
public:
    Header header;
    Options options;
    Languages languages;
    VariableCounts variableCounts;

    // Code: the index of the entry with that name, added when new. The CodeEntry form replaces
    // the bytecode of an entry that exists.
    int32_t AddCode(const std::string& name);
    int32_t AddCode(const CodeEntry& entry);
    int32_t CodeIndex(const std::string& name) const;  // -1 when there is none
    int32_t CodeCount() const { return static_cast<int32_t>(m_code.size()); }

    // The string-table index of a text, added when new. Texts referred to by records are added
    // at Build time after these.
    uint32_t AddString(const std::string& text);

    int32_t AddVariable(const Variable& variable);
    int32_t AddFunction(const std::string& name);
    void AddCodeLocals(const CodeLocals& locals);

    int32_t AddScript(const ScriptDef& script);
    int32_t AddScriptHole();
    void AddGlobalInit(const std::string& code);  // GLOB
    void AddGameEnd(const std::string& code);     // ZNEN
    void AddFeature(const std::string& name);     // FEAT

    int32_t AddObject(const ObjectDef& object);
    int32_t AddObjectHole();
    // Instance and tile ids of 0 are assigned here.
    int32_t AddRoom(const RoomDef& room);
    int32_t AddRoomHole();
    const RoomDef* Room(int32_t index) const;  // null for a hole or an index out of range
    int32_t AddTimeline(const TimelineDef& timeline);
    int32_t AddTimelineHole();
    int32_t AddTexturePageEntry(const TexturePageEntry& entry);
    int32_t AddTexture(const Texture& texture);
    // Whether any texture page entry or texture has been added.
    bool HasTextures() const { return !m_texturePages.empty() || !m_textures.empty(); }
    // Appends another writer's texture page entries, textures and extra chunks, in its order (the
    // indices its chunks give are kept when this writer has no texture page entry or texture yet).
    void AppendTexturesAndChunks(const GameDataWriter& from);

    // Any other chunk, built by the caller (tag: four characters). Its payload may use String and
    // Ref; it is placed after ROOM, in the order added.
    void AddChunk(const std::string& tag, PayloadBuilder payload);
    // Leaves a standard chunk out of the file.
    void Omit(const std::string& tag);

    // Lays the file out; nullopt (with the reason in *error) for a bad tag, an unknown or
    // duplicate label, a negative event type or a misused payload.
    std::optional<GameDataImage> Build(std::string* error = nullptr) const;
    bool WriteFile(const std::string& path, std::string* error = nullptr) const;

private:
    bool NewLayout() const { return header.version >= 15; }
    PayloadBuilder BuildHeader() const;
    PayloadBuilder BuildOptions() const;
    PayloadBuilder BuildLanguages() const;
    PayloadBuilder BuildScripts() const;
    PayloadBuilder BuildCodeList(const std::vector<std::string>& codes) const;
    PayloadBuilder BuildFeatures() const;
    PayloadBuilder BuildObjects() const;
    PayloadBuilder BuildRooms() const;
    PayloadBuilder BuildTimelines() const;
    PayloadBuilder BuildTexturePages() const;
    PayloadBuilder BuildCode() const;
    PayloadBuilder BuildVariables() const;
    PayloadBuilder BuildFunctions() const;
    PayloadBuilder BuildTextures() const;
    void WriteAction(PayloadBuilder& b, uint32_t placeholder, const std::string& code) const;
    int32_t CodeOrNone(const std::string& code) const { return code.empty() ? -1 : CodeIndex(code); }

    std::vector<CodeEntry> m_code;
    // Occurrences of names in the bytecode (payload positions), filled when CODE is built.
    mutable std::map<std::string, uint32_t> m_variableOccurrences;
    mutable std::map<std::string, uint32_t> m_functionOccurrences;
    std::map<std::string, int32_t> m_codeIndex;
    std::vector<std::string> m_strings;
    std::map<std::string, uint32_t> m_stringIndex;
    std::vector<Variable> m_variables;
    std::vector<std::string> m_functions;
    std::vector<CodeLocals> m_codeLocals;
    std::vector<std::optional<ScriptDef>> m_scripts;
    std::vector<std::string> m_globalInits;
    std::vector<std::string> m_gameEnd;
    std::vector<std::string> m_features;
    std::vector<std::optional<ObjectDef>> m_objects;
    std::vector<std::optional<RoomDef>> m_rooms;
    std::vector<std::optional<TimelineDef>> m_timelines;
    std::vector<TexturePageEntry> m_texturePages;
    std::vector<Texture> m_textures;
    std::vector<std::pair<std::string, PayloadBuilder>> m_extraChunks;
    std::vector<std::string> m_omitted;
    uint32_t m_nextInstanceId = kFirstInstanceId;
    uint32_t m_nextTileId = kFirstTileId;
};

}  // namespace gamedata
