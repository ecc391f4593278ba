#include "host/gamedata_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "anim/anim_curve.h"
#include "anim/anim_curve_reader.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_tables.h"
#include "assets/sprite.h"
#include "assets/tags.h"
#include "audio/audio_core.h"
#include "fx/effects_manager.h"
#include "fx/particle_assets.h"
#include "fx/particles.h"
#include "data/file_locations.h"
#include "host/builtin_groups.h"
#include "host/builtins_platform.h"
#include "host/extensions.h"
#include "host/command_line.h"
#include "host/header_chunk.h"
#include "host/options.h"
#include "platform/files.h"
#include "runtime/call.h"
#include "runtime/code.h"
#include "runtime/compiled_table.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/variables.h"
#include "runtime/vm.h"
#include "render/font.h"
#include "render/background.h"
#include "render/graphics.h"
#include "render/text.h"
#include "world/camera.h"
#include "world/commands.h"
#include "world/path.h"
#include "render/shader.h"
#include "stdlib/world_vars.h"
#include "world/object.h"
#include "world/room_list.h"
#include "world/timeline.h"

GameDataLists g_GameDataLists;
RunnerLaunchOptions g_RunnerLaunchOptions;

namespace {

std::string s_firstGameFile;
std::vector<std::string> s_missingCode;
CodeChunkView s_codeChunkView;
// The tag of the first chunk the second pass had no reader for, for the load failure's line.
std::string s_firstUnknownChunk;

int32_t FormatVersion() {
    return g_GameHeader.bytecodeVersion;
}

// ---- second-pass readers of the host and of the modules it links ---------------------------------

bool ReadOptions(GameDataView& file, const GameDataChunk& chunk) {
    bool ok = Option_Load(file, chunk, FormatVersion());
    g_CollisionCompatMode = g_RunnerOptions.compatibilityCollision;
    return ok;
}
bool ReadPaths(GameDataView& file, const GameDataChunk& chunk) {
    return Path_Load(file, chunk);
}
bool ReadSprites(GameDataView& file, const GameDataChunk& chunk) {
    return Sprite_Load(file, chunk, g_NewFormatGame);
}
bool ReadFonts(GameDataView& file, const GameDataChunk& chunk) {
    return Font_Load(file, chunk, FormatVersion());
}
bool ReadBackgrounds(GameDataView& file, const GameDataChunk& chunk) {
    return Background_Load(file, chunk, g_NewFormatGame);
}
bool ReadLanguages(GameDataView& file, const GameDataChunk& chunk) {
    return Language_Load(file, chunk);
}
bool ReadScripts(GameDataView& file, const GameDataChunk& chunk) {
    Script_SetFileImage(file.Data(), static_cast<int64_t>(file.Size()));
    if (Script_Load(file.Data() + chunk.payloadOffset, chunk.size)) return true;
    return file.Fail("SCPT: the script table does not fit the game data");
}
bool ReadTimelines(GameDataView& file, const GameDataChunk& chunk) {
    return TimeLine_Load(file, chunk);
}
bool ReadObjects(GameDataView& file, const GameDataChunk& chunk) {
    return Object_Load(file, chunk, FormatVersion());
}
bool ReadRooms(GameDataView& file, const GameDataChunk& chunk) {
    return Room_Load(file, chunk, FormatVersion());
}
bool ReadCodeList(GameDataView& file, const GameDataChunk& chunk, std::vector<int32_t>* out) {
    GameDataCursor c(file, chunk);
    GameDataList list;
    if (!c.List(&list)) return false;
    std::vector<int32_t> codes(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t value;
        if (!file.ListEntry(list, i, &value)) return false;
        codes[i] = static_cast<int32_t>(value);
    }
    *out = std::move(codes);
    return true;
}
bool ReadGlobalInit(GameDataView& file, const GameDataChunk& chunk) {
    return ReadCodeList(file, chunk, &g_GameDataLists.globalInit);
}
bool ReadGameEnd(GameDataView& file, const GameDataChunk& chunk) {
    if (!ReadCodeList(file, chunk, &g_GameDataLists.gameEnd)) return false;
    const std::vector<int32_t>& codes = g_GameDataLists.gameEnd;
    GameEnd_SetScripts(codes.data(), static_cast<int32_t>(codes.size()));
    return true;
}
bool ReadFeatures(GameDataView& file, const GameDataChunk& chunk) {
    GameDataCursor c(file, chunk);
    GameDataList list;
    if (!c.List(&list)) return false;
    std::vector<const char*> names(list.count);
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t ref;
        if (!file.ListEntry(list, i, &ref) || !file.StringAt(ref, &names[i])) return false;
    }
    g_GameDataLists.features = std::move(names);
    return true;
}
bool ReadNineSlice(GameDataView&, const GameDataChunk&) {
    g_DebugConsole->Output("Nine-slice resource type not handled yet\n");
    return true;
}
bool Ignore(GameDataView&, const GameDataChunk&) {
    return true;
}

// The embedded images, bound to the particle shapes once read.
bool ReadEmbeddedImages(GameDataView& file, const GameDataChunk& chunk) {
    if (!EMBI_Load(file, chunk)) return false;
    ParticleShapes_BindEmbeddedImages();
    return true;
}

struct ChunkEntry {
    uint32_t tag;
    ChunkReader reader;
};

// Every tag the second pass knows. Tags of the first pass only (STRG, VARI, EXTN) and chunks the
// runner does not use are read by Ignore; GEN7 and GENL are not here, so they fail the load.
ChunkEntry s_chunkTable[] = {
    {GameData_Tag("GEN8"), Header_Load},     {GameData_Tag("STRG"), Ignore},
    {GameData_Tag("CODE"), CODE_ConvertOldLayout},
    {GameData_Tag("VARI"), Ignore},          {GameData_Tag("EXTN"), Ignore},
    {GameData_Tag("FUNC"), FUNC_Load},       {GameData_Tag("GLOB"), ReadGlobalInit},
    {GameData_Tag("ZNEN"), ReadGameEnd},     {GameData_Tag("TPAG"), TPAG_Keep},
    {GameData_Tag("TXTR"), TXTR_Load},       {GameData_Tag("FEAT"), ReadFeatures},
    {GameData_Tag("NINE"), ReadNineSlice},   {GameData_Tag("DAFL"), Ignore},
    {GameData_Tag("HELP"), Ignore},          {GameData_Tag("RASP"), Ignore},
    {GameData_Tag("PSPS"), Ignore},          {GameData_Tag("STAT"), Ignore},
    {GameData_Tag("OPTN"), ReadOptions},     {GameData_Tag("LANG"), ReadLanguages},
    {GameData_Tag("SOND"), Audio_Load},      {GameData_Tag("AUDO"), Audio_WAVs},
    {GameData_Tag("AGRP"), AudioGroup_Load}, {GameData_Tag("SPRT"), ReadSprites},
    {GameData_Tag("BGND"), ReadBackgrounds},         {GameData_Tag("FONT"), ReadFonts},
    {GameData_Tag("TGIN"), TGIN_Load},       {GameData_Tag("EMBI"), ReadEmbeddedImages},
    {GameData_Tag("PATH"), ReadPaths},       {GameData_Tag("SCPT"), ReadScripts},
    {GameData_Tag("SHDR"), Shader_LoadChunk},         {GameData_Tag("FEDS"), LayerEffects_LoadChunk},
    {GameData_Tag("PSEM"), ParticleEmitterAssets_LoadChunk},
    {GameData_Tag("PSYS"), ParticleSystemAssets_LoadChunk},
    {GameData_Tag("TMLN"), ReadTimelines},   {GameData_Tag("OBJT"), ReadObjects},
    {GameData_Tag("ROOM"), ReadRooms},       {GameData_Tag("ACRV"), AnimCurve_LoadChunk},
    {GameData_Tag("SEQN"), Sequence_Load},   {GameData_Tag("TAGS"), TagManager_LoadChunk},
};

ChunkEntry* FindChunkEntry(uint32_t tag) {
    for (ChunkEntry& entry : s_chunkTable)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

// The size check both passes share: the file must be exactly its FORM header's size.
bool CheckContainer(GameDataView& file) {
    if (file.Size() >= 8 && file.Size() <= UINT32_MAX) {
        uint32_t magic = 0, formSize = 0;
        file.U32At(0, &magic);
        file.U32At(4, &formSize);
        if (magic == GameData_Tag("FORM") && static_cast<uint64_t>(formSize) + 8 != file.Size())
            return file.Fail("Error attempting to load wad file with unexpected size %zu szFORM %u", file.Size(),
                             formSize);
    }
    return file.CheckForm();
}

// First-pass CODE: the entry list and every entry's name (compiled code is bound by name).
bool ReadCodeNames(GameDataView& file, const GameDataChunk& chunk) {
    const char* saved = file.Context();
    file.SetContext("CODE");
    GameDataCursor c(file, chunk);
    GameDataList list;
    bool ok = c.List(&list);
    std::vector<const char*> names;
    if (ok) names.resize(list.count);
    for (uint32_t i = 0; ok && i < list.count; ++i) {
        uint32_t entry, nameRef;
        ok = file.ListEntry(list, i, &entry) && file.U32At(entry, &nameRef) && file.RequiredStringAt(nameRef, &names[i]);
    }
    file.SetContext(saved);
    if (!ok) return false;
    g_GameDataLists.codeEntries = list;
    g_GameDataLists.codeNames = std::move(names);
    return true;
}

// Bytecode mode, decided once per file: entries carry bytecode and none names a registered
// compiled function; the game's own data keeps running its compiled code whatever CODE holds.
// In bytecode mode every entry's bytecode must lie inside the file.
bool DecideCodeMode(GameDataView& file) {
    const GameDataList& list = g_GameDataLists.codeEntries;
    const std::vector<const char*>& names = g_GameDataLists.codeNames;
    bool carriesBytecode = false;
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t entry = 0, length = 0;
        if (!file.ListEntry(list, i, &entry) || !file.U32At(entry + 4u, &length)) return false;
        if (length > 0) carriesBytecode = true;
        if (i < names.size() && names[i] && Compiled_Find(names[i])) {
            g_ReleaseConsole->Output("Code mode: compiled\n");
            return true;
        }
    }
    g_CompiledCodeMode = !carriesBytecode;
    g_ReleaseConsole->Output("Code mode: %s\n", g_CompiledCodeMode ? "compiled" : "bytecode");
    if (g_CompiledCodeMode) return true;
    for (uint32_t i = 0; i < list.count; ++i) {
        uint32_t entry = 0, length = 0;
        file.ListEntry(list, i, &entry);
        file.U32At(entry + 4u, &length);
        uint64_t start = static_cast<uint64_t>(entry) + 8;
        if (g_GameHeader.newLayout) {
            int32_t relative = 0;
            if (!file.I32At(entry + 12u, &relative)) return false;
            start = static_cast<uint64_t>(static_cast<int64_t>(entry) + 12 + relative);
        }
        if (length > 0 && (start > file.Size() || start + length > file.Size()))
            return file.Fail("code entry %s: its bytecode lies outside the game data", names[i] ? names[i] : "");
    }
    return true;
}

void ResetModules() {
    // Fonts and the room-draw state reset here once their modules exist.
    RunnerOptions_Reset();
    Background_FreeAll();
    g_CollisionCompatMode = false;
    Sprite_Init();
    Font_Init();
    GR_Text_Free();  // the default font's page goes with the texture table below
    Path_FreeAll();
    Script_Init();
    TimeLine_Init();
    Object_Init();
    Code_ClearTable();
    Room_Init();
    // Cameras start afresh with the default camera, before the room chunk makes the views' ones.
    g_CameraManager.ClearAll();
    g_CameraManager.SetFirstDynamicSlot(0);
    g_DefaultCameraId = -1;
    if (World_GameFlags().newFormat) Camera_CreateDefault();
    Texture_ResetTables();
    // Shader names and sound data point into the previous game image: a game without those
    // chunks must not find them.
    Shader_FreeAll();
    // Sequences and curves of an earlier load (their owned curves sit in the curve table).
    SequenceTables_ClearSequences();
    AnimCurveTable::Clear();
    Audio_FreeAssets();
    g_GameDataLists.globalInit.clear();
    g_GameDataLists.gameEnd.clear();
    g_GameDataLists.features.clear();
    GameEnd_SetScripts(nullptr, 0);
}

// The compiled program's counts, each falling back to the variable chunk's when it is not positive.
int32_t CompiledGlobals(const CompiledGameTable* compiled) {
    return compiled ? std::max(compiled->globalVariableCount, 0) : 0;
}
int32_t VariableInstanceCount(const CompiledGameTable* compiled) {
    if (compiled && compiled->instanceVariableCount >= 1) return compiled->instanceVariableCount;
    return g_VariableChunk.instances;
}

// Global variables and the global object, before any chunk is read. Only records the compiled
// program lists as globals are bound as globals; the variable chunk's count only sizes the object.
void PrepareGlobals(CompiledGameTable* compiled) {
    const int32_t globals = g_CompiledCodeMode ? CompiledGlobals(compiled) : 0;
    const int32_t instances = g_CompiledCodeMode ? VariableInstanceCount(compiled) : g_VariableChunk.instances;
    // Bytecode mode keeps the names the variable chunk gave (the bytecode was patched to them).
    if (g_CompiledCodeMode)
        Variable_BindCompiledGlobals(compiled ? compiled->variableRecords : nullptr, globals, instances);
    g_InstanceVariableSlots = instances;
    const int32_t slots = std::max({globals >= 1 ? globals : g_VariableChunk.globals, instances, 0});
    VXObjectBase* global = Variable_Global_CreateObject(slots);

    // The collector's root set. Objects pinned by native code stay pinned across a restart.
    GCRoots_HoldInGlobal(global);
    // The global object is a root of every collection from now on; the collector's freeing
    // thread starts here (once per process).
    if (GC_IsEnabled()) {
        GC_Generation(GC_GENERATION_COUNT - 1).AddRemembered(global);
        GC_StartThread();
    }
}

// Objects made while the game data is processed belong to the oldest generation.
class NewObjectGenerationScope {
public:
    NewObjectGenerationScope() : m_saved(GC_GetNewObjectGeneration()) {
        GC_SetNewObjectGeneration(GC_GENERATION_COUNT - 1);
    }
    ~NewObjectGenerationScope() { GC_SetNewObjectGeneration(m_saved); }
    NewObjectGenerationScope(const NewObjectGenerationScope&) = delete;
    NewObjectGenerationScope& operator=(const NewObjectGenerationScope&) = delete;

private:
    int32_t m_saved;
};

// "True" and "False" exactly; any other text by its leading integer.
bool IniBool(const std::string& text) {
    if (text == "True") return true;
    if (text == "False") return false;
    return std::strtoll(text.c_str(), nullptr, 10) != 0;
}

// The game file's folder ("" when the name has no separator or only a leading one), with its
// log lines. A start names its game file once, so this runs once per start.
std::string WorkingFolder(const std::string& gameFile) {
    size_t separator = gameFile.find_last_of('/');
    if (separator == std::string::npos) separator = gameFile.find_last_of('\\');
    if (separator == std::string::npos || separator == 0) return std::string();
    std::string folder = gameFile.substr(0, separator + 1);
    const std::string rule(73, '#');
    g_StartupConsole->Output("%s\n", rule.c_str());
    g_StartupConsole->Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
    g_StartupConsole->Output("%s\n", rule.c_str());
    return folder;
}

// Where the named game file is read from: the program folder when it is there, else the save
// area for a relative name that exists there, else the name as given.
std::string ResolveGameFile(const std::string& gameFile) {
    char mapped[LOADSAVE_MAX_PATH];
    if (LoadSave_BundlePath(mapped, sizeof mapped, gameFile.c_str()) == 0 && mapped[0] &&
        LoadSave_FileExists(mapped))
        return mapped;
    g_StartupConsole->Output("not in bundle\n");
    const bool relative = gameFile.front() != '/' && gameFile.front() != '\\';
    if (relative && !Files_SaveFolder().empty() &&
        LoadSave_SavePath(mapped, sizeof mapped, gameFile.c_str()) == 0 && mapped[0] && LoadSave_FileExists(mapped))
        return mapped;
    return gameFile;
}

// The executable's own path (the game file name when the data is embedded in it).
std::string ExecutablePath() {
    const char* argument0 = CommandLine_Argument(0);
    std::string name = argument0 ? std::filesystem::path(argument0).filename().string() : std::string();
    if (name.empty()) name = "zanther";
    return Files_ExecutableFolder() + name;
}

// The compiled functions of the CODE entries (their names were read by the first pass). The
// table is in place before any chunk is read, so the code objects that objects, rooms and
// timelines make while they load find their functions.
void BuildCompiledCodeTable(CompiledGameTable* compiled) {
    s_missingCode.clear();
    if (!g_CompiledCodeMode) {
        Code_SetCompiledTable(nullptr, 0);
        if (compiled) compiled->compiledCode = nullptr;
        return;
    }
    const std::vector<const char*>& names = g_GameDataLists.codeNames;
    const int32_t count = static_cast<int32_t>(names.size());
    s_missingCode.clear();
    CompiledScriptEntry* table = Compiled_BuildCodeTable(names.data(), count, &s_missingCode);
    // A few by name, the rest counted: a file made for another build of the game lacks them all,
    // and a line each (tens of thousands in a large game) would bury the log and slow the start.
    constexpr size_t kNamedMissing = 8;
    for (size_t i = 0; i < s_missingCode.size() && i < kNamedMissing; ++i)
        g_ReleaseConsole->Output("No compiled function for code entry %s\n", s_missingCode[i].c_str());
    if (s_missingCode.size() > kNamedMissing)
        g_ReleaseConsole->Output("No compiled function for %zu more code entries (%zu in all)\n",
                                 s_missingCode.size() - kNamedMissing, s_missingCode.size());
    Code_SetCompiledTable(table, count);
    if (compiled) compiled->compiledCode = table;
}

// The compiled game's variable and function names, after every chunk is read (the function
// records name scripts too).
void BindCompiledCode(CompiledGameTable* compiled) {
    if (!g_CompiledCodeMode) return;
    Variable_BindCompiledRest(compiled ? compiled->variableRecords : nullptr, CompiledGlobals(compiled),
                              VariableInstanceCount(compiled));
    Compiled_BindFunctionRecords(Code_GetCompiledEntry(0), Code_GetCompiledCount());
}

}  // namespace

// ---- reading the file ---------------------------------------------------------------------------

namespace {

// The FORM header's size is 32 bits: no game file is larger than that plus the header.
constexpr size_t kMaxGameFileBytes = static_cast<size_t>(UINT32_MAX) + 8;

bool ReportedReadFailure(bool read, const std::string& path, std::string& error, std::string* reason) {
    if (read) return true;
    g_ReleaseConsole->Output("FAILED to load File %s\n", path.c_str());
    if (reason) *reason = std::move(error);
    return false;
}

}  // namespace

bool GameData_ReadFile(const std::string& path, FileBytes* out, std::string* reason) {
    std::string error;
    return ReportedReadFailure(Files_ReadRegular(path.c_str(), kMaxGameFileBytes, out, &error), path, error, reason);
}

bool GameData_ReadFile(const std::string& path, FileImage* out, std::string* reason) {
    std::string error;
    return ReportedReadFailure(Files_MapRegular(path.c_str(), kMaxGameFileBytes, out, &error), path, error, reason);
}

void GameData_ReportLoadFailure(const std::string& path, const std::string& reason) {
    if (path.empty())
        std::fprintf(stderr, "Cannot load the game data: %s\n", reason.c_str());  // an image set in memory
    else
        std::fprintf(stderr, "Cannot load the game file \"%s\": %s\n", path.c_str(), reason.c_str());
    std::fflush(stderr);
}

std::string GameData_PlainReason(const uint8_t* data, size_t size, const std::string& error) {
    if (data && size >= 8 && std::equal(data, data + 4, "FORM")) {
        // The FORM size counts the bytes after the 8 of its own header.
        const unsigned long long held = size, promised = (uint64_t{data[4]} | uint64_t{data[5]} << 8 |
                                                          uint64_t{data[6]} << 16 | uint64_t{data[7]} << 24) + 8;
        char text[200];
        if (held < promised) {
            std::snprintf(text, sizeof text,
                          "The game data file is cut short: it holds %llu bytes of the %llu its header promises.", held,
                          promised);
            return text;
        }
        if (held > promised) {
            std::snprintf(text, sizeof text,
                          "The game data file is longer than its header says: its header promises %llu bytes, it "
                          "holds %llu.",
                          promised, held);
            return text;
        }
    }
    return "The game data file is damaged: " + (error.empty() ? std::string("its chunks could not be read") : error) +
           ".";
}

void GameData_TellUnusable(const std::string& path, const std::string& plainReason) {
    const std::string text = "Unable to load game!!: " + path + "\n" + plainReason;
    if (g_Headless)
        g_ReleaseConsole->Output("%s\n", text.c_str());
    else
        MessageBoxUTF8(text.c_str());
}

void GameData_Release(GameStartup& game) {
    // The header and the first pass's lists point into the image they were read from.
    Header_Reset();
    g_GameDataLists = GameDataLists{};
    game.bytes.clear();
    game.firstPassDone = false;
}

GameStartup GameStartup_Resolve(const std::string& launchFolder, const std::string& executableFolder,
                                const std::optional<std::string>& gameFile) {
    GameStartup game;
    // A relative name is taken from the folder the process was started in, not from the program
    // folder the runner works in.
    if (gameFile) game.gameFile = Files_AbsoluteFrom(launchFolder, *gameFile);
    // A game named elsewhere reads its included files, options and extensions from beside it.
    game.bundleFolder = executableFolder;
    if (!game.gameFile.empty()) {
        const std::string parent = std::filesystem::path(game.gameFile).parent_path().string();
        if (!parent.empty() && Files_IsDirectory(parent.c_str())) game.bundleFolder = parent;
    }
    return game;
}

bool RunnerLoadGame(GameStartup& game) {
    CompiledGameTable compiled{};
    CompiledGameTable_Init(&compiled);
    return RunnerLoadGame(game, compiled);
}

bool RunnerLoadGame(GameStartup& game, const CompiledGameTable& compiled) {
    const std::string& gameFile = game.gameFile;
    g_StartupConsole->Output("RunnerLoadGame: %s\n", gameFile.c_str());
    const bool embedded = compiled.embeddedGameData && compiled.embeddedGameDataSize > 0;
    std::string path = gameFile;
    if (embedded) {
        path = ExecutablePath();
    } else {
        game.folder.clear();
        if (!gameFile.empty()) {
            game.folder = WorkingFolder(gameFile);
            path = ResolveGameFile(gameFile);
        }
        g_StartupConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    }
    WorldVars_SetWorkingDirectory(game.folder);

    // Runner options beside the game file. A game's "Debug" and "Trace" are its own: the switches
    // hold where its file has none.
    g_RunnerLaunchOptions.debugMode.reset();
    g_RunnerLaunchOptions.trace.reset();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) slash = path.find_last_of('\\');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash) + "/";
        g_StartupConsole->Output("VXG Game launching. Game file: %s\n", path.c_str());
        g_StartupConsole->Output("Checking if INIFile exists at %soptions.ini\n", folder.c_str());
        if (std::unique_ptr<RunnerIni> ini = Options_LoadIni(folder)) {
            g_StartupConsole->Output("INIFile %soptions.ini Exists, loading....\n", folder.c_str());
            Options_ReadRunner(ini.get());
            Options_ReadDefaultSection(ini.get());
        }
    }

    // The debug file: the extension of the file name (not of a folder) becomes ".vxdebug".
    DebugInfo_Free();
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string debugPath = path.substr(0, dot) + ".vxdebug";
        FileBytes debugBytes;
        if (Files_IsReadableFile(debugPath.c_str()) && GameData_ReadFile(debugPath, &debugBytes) &&
            !DebugInfo_Load(std::move(debugBytes)))
            g_DebugConsole->Output("Debug file %s is corrupt; ignored\n", debugPath.c_str());
    }

    g_StartupConsole->Output("Reading File %s\n", path.c_str());
    FileImage bytes;
    std::string reason;
    if (embedded) {
        const auto* data = static_cast<const uint8_t*>(compiled.embeddedGameData);
        bytes.assign(data, data + compiled.embeddedGameDataSize);
    } else if (path.empty()) {
        reason = "no -game file was named and there is no \"data.win\" beside the runner";
    } else if (!GameData_ReadFile(path, &bytes, &reason)) {
        bytes.clear();
    } else {
        g_StartupConsole->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(bytes.size()));
        if (bytes.empty()) reason = "the file is empty";
    }
    if (bytes.empty()) {
        GameData_ReportLoadFailure(path, reason);
        // Once: a message box for the player when there is a window, the log otherwise; it says
        // what was wrong, as the line on standard error does.
        std::string text = "Unable to find game!!: " + path;
        if (!reason.empty()) text += (path.empty() ? "(" : " (") + reason + ")";
        if (g_Headless)
            g_ReleaseConsole->Output("%s\n", text.c_str());
        else
            MessageBoxUTF8(text.c_str());
        return false;
    }
    if (bytes.size() >= 4 && (std::equal(bytes.begin(), bytes.begin() + 4, "FORM") ||
                              std::equal(bytes.begin(), bytes.begin() + 4, "MROF")))
        g_StartupConsole->Output("IFF wad found\n");
    if (s_firstGameFile.empty()) s_firstGameFile = path;
    // The header and the first pass's lists of an earlier image are forgotten with it.
    GameData_Release(game);
    game.bytes = std::move(bytes);
    game.path = path;
    return true;
}

const std::string& GameData_FirstGameFile() {
    return s_firstGameFile;
}

void Options_ReadDefaultSection(const RunnerIni* ini) {
    if (!ini) return;
    auto read = [&](const char* key, auto apply) {
        if (const std::string* value = ini->FindKey("DEFAULT", key)) apply(IniBool(*value));
    };
    RunnerLaunchOptions& o = g_RunnerLaunchOptions;
    read("OrientLandscape", [&](bool on) { o.orientLandscape = on; });
    read("OrientLandscapeFlipped", [&](bool on) { o.orientLandscapeFlipped = on; });
    read("OrientPortrait", [&](bool on) { o.orientPortrait = on; });
    read("OrientPortraitFlipped", [&](bool on) { o.orientPortraitFlipped = on; });
    read("Debug", [&](bool on) {
        o.debugMode = on;
        if (on) o.audioDebugLevel = 2;
    });
    read("Trace", [&](bool on) { o.trace = on; });
}

bool Options_DebugMode() {
    return g_RunnerLaunchOptions.debugMode.value_or(g_RunnerSwitches.debugMode);
}
bool Options_Trace() {
    return g_RunnerLaunchOptions.trace.value_or(g_RunnerSwitches.trace);
}

// ---- the second pass's readers ---------------------------------------------------------------------

bool GameData_SetChunkReader(const char (&tag)[5], ChunkReader reader) {
    ChunkEntry* entry = FindChunkEntry(GameData_Tag(tag));
    if (!entry) return false;
    entry->reader = reader;
    return true;
}

ChunkReader GameData_GetChunkReader(const char (&tag)[5]) {
    ChunkEntry* entry = FindChunkEntry(GameData_Tag(tag));
    return entry ? entry->reader : nullptr;
}

std::vector<std::string> GameData_KnownChunkTags() {
    std::vector<std::string> tags;
    for (const ChunkEntry& entry : s_chunkTable) {
        std::string tag(4, ' ');
        for (int i = 0; i < 4; ++i) tag[static_cast<size_t>(i)] = static_cast<char>((entry.tag >> (8 * i)) & 0xFF);
        tags.push_back(tag);
    }
    return tags;
}

// ---- the two passes ---------------------------------------------------------------------------------

bool GameData_PrePass(GameDataView& file, const FirstPassSteps& steps) {
    g_GameDataLists = GameDataLists{};
    g_CompiledCodeMode = true;  // decided again when the file's CODE chunk is read
    Header_Reset();
    s_codeChunkView = CodeChunkView{};
    Code_SetCodeChunk(nullptr);
    Code_SetHasCodeChunk(false);
    if (!CheckContainer(file)) return false;
    const bool ok = file.ForEachChunk([&](const GameDataChunk& chunk) {
        if (chunk.size == 0) return true;
        switch (chunk.tag) {
            case GameData_Tag("STRG"): {
                g_StartupConsole->Output("ID_STRG\n");
                GameDataCursor c(file, chunk);
                return c.List(&g_GameDataLists.strings);
            }
            case GameData_Tag("CODE"):
                g_StartupConsole->Output("Code_Load()\n");
                g_GameDataLists.hasCode = true;
                Code_SetHasCodeChunk(true);
                if (!ReadCodeNames(file, chunk)) return false;
                if (!DecideCodeMode(file)) return false;
                if (!g_CompiledCodeMode) {
                    s_codeChunkView.file = file.Data();
                    s_codeChunkView.fileSize = static_cast<int64_t>(file.Size());
                    s_codeChunkView.entryOffsets = file.Data() + g_GameDataLists.codeEntries.entries;
                    s_codeChunkView.count = static_cast<int32_t>(g_GameDataLists.codeEntries.count);
                    s_codeChunkView.newLayout = g_GameHeader.newLayout;
                    Code_SetCodeChunk(&s_codeChunkView);
                }
                return true;
            case GameData_Tag("VARI"): {
                g_StartupConsole->Output("VARI_Load()\n");
                // A short table only leaves the tables empty; corrupt entries fail the load.
                const bool ok = VARI_Load(file, chunk) || file.Ok();
                g_VariableChunk.offset = chunk.payloadOffset;
                g_VariableChunk.words = chunk.size / 4;
                return ok;
            }
            case GameData_Tag("GEN7"):
            case GameData_Tag("GEN8"):
            case GameData_Tag("GENL"):
                g_StartupConsole->Output("Get Header Information\n");
                if (!Header_Read(file, chunk)) return false;
                g_StartupConsole->Output("InitZSCFunctions\n");
                if (steps.registerBuiltins) InitZSCFunctions();
                return true;
            case GameData_Tag("EXTN"):
                // Extension packages are read and bound here, before any graphics start.
                if (!steps.readExtensions) return true;
                if (!Extension_Load(file, chunk)) return file.Ok();
                if (steps.bindExtensions) Extension_Prepare();
                return true;
            default:
                return true;
        }
    });
    return ok;
}

bool GameData_ProcessChunks(GameDataView& file, CompiledGameTable* compiled) {
    g_StartupConsole->Output("initialise everything! %p, %u\n", static_cast<const void*>(file.Data()),
                             static_cast<unsigned>(file.Size()));
    NewObjectGenerationScope generation;
    s_firstUnknownChunk.clear();
    ResetModules();
    PrepareGlobals(compiled);
    // A file whose size disagrees with its header has nothing trustworthy in it: the load fails
    // rather than "succeeding" with no objects or rooms.
    if (!CheckContainer(file)) return false;
    BuildCompiledCodeTable(compiled);
    // A file without strings has none: an earlier file's table would point into bytes let go.
    if (g_GameDataLists.strings.count > 0)
        VM_SetStringTable(file.Data(), static_cast<int64_t>(file.Size()), file.Data() + g_GameDataLists.strings.entries,
                          static_cast<int32_t>(g_GameDataLists.strings.count));
    else
        VM_SetStringTable(nullptr, 0, nullptr, 0);

    bool result = true;
    uint32_t position = 8;
    GameDataChunk chunk;
    while (file.NextChunk(&position, &chunk)) {
        g_StartupConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", chunk.tagText, chunk.size,
                                 static_cast<double>(chunk.size) / 1048576.0);
        if (chunk.size == 0) continue;
        ChunkEntry* entry = FindChunkEntry(chunk.tag);
        if (!entry) {
            g_DebugConsole->Output("unknown Chunk %s:%d\n", chunk.tagText, static_cast<int>(chunk.tag));
            if (s_firstUnknownChunk.empty()) s_firstUnknownChunk = chunk.tagText;
            result = false;
            continue;
        }
        if (!entry->reader) continue;
        const char* saved = file.Context();
        file.SetContext(chunk.tagText);
        const bool ok = entry->reader(file, chunk);
        file.SetContext(saved);
        if (!ok) {
            if (file.Ok()) file.Fail("%s: the chunk could not be read", chunk.tagText);
            return false;
        }
    }
    if (!file.Ok() || !result) return false;
    // Every game has a header; a file without one has nothing the runner could start.
    if (!g_GameHeader.read) return file.Fail("no GEN8 header in the game data");
    // The fallback texture group is chosen here once the renderer exists.
    Font_FindSDFShader();
    BindCompiledCode(compiled);
    return true;
}

bool LoadGameData(GameStartup& game, const FirstPassSteps& steps) {
    g_StartupConsole->Output("LoadGameData()\n");
    GameDataView file(game.bytes.data(), game.bytes.size());
    CompiledGameTable compiled{};
    CompiledGameTable_Init(&compiled);
    bool ok = game.firstPassDone || (game.firstPassDone = GameData_PrePass(file, steps));
    ok = ok && GameData_ProcessChunks(file, &compiled);
    if (!ok) {
        // The reason comes first; an unknown chunk has logged its own line already.
        if (!file.Ok()) g_DebugConsole->Output("%s\n", file.Error().c_str());
        std::string reason = "a chunk could not be read";
        if (!file.Ok())
            reason = file.Error();
        else if (!s_firstUnknownChunk.empty())
            reason = "unknown chunk " + s_firstUnknownChunk;
        GameData_ReportLoadFailure(game.path, reason);
        g_DebugConsole->Output("Failed to load the game\n");
        GameData_TellUnusable(game.path, GameData_PlainReason(file.Data(), file.Size(), reason));
    }
    return ok;
}

const std::vector<std::string>& GameData_MissingCompiledCode() {
    return s_missingCode;
}

int32_t GameData_FirstRoom() {
    if (g_PendingRoom >= 0 && Room_Exists(g_PendingRoom)) return g_PendingRoom;
    return RoomOrder_First();
}

// ---- debug-information file --------------------------------------------------------------------------

namespace {

struct DebugInfo {
    FileBytes bytes;
    GameDataList codeMap{};  // T i32 values: code index -> debug entry index
    GameDataList entries{};  // M u32 file offsets of debug entries
    uint32_t scripts = 0, scriptCount = 0;
    uint32_t instances = 0, instanceCount = 0;
};
DebugInfo s_debug;

}  // namespace

bool DebugInfo_Load(FileBytes bytes) {
    DebugInfo_Free();
    DebugInfo info;
    info.bytes = std::move(bytes);
    GameDataView file(info.bytes.data(), info.bytes.size());
    if (file.Size() < 8) return false;
    uint32_t magic = 0, formSize = 0;
    file.U32At(0, &magic);
    file.U32At(4, &formSize);
    if (magic != GameData_Tag("FORM")) return false;
    if (static_cast<uint64_t>(formSize) + 8 == file.Size()) {
        const bool ok = file.ForEachChunk([&](const GameDataChunk& chunk) {
            if (chunk.size == 0) return true;
            GameDataCursor c(file, chunk);
            switch (chunk.tag) {
                case GameData_Tag("DBGI"):
                    return c.List(&info.codeMap) && c.List(&info.entries);
                case GameData_Tag("SCPT"):
                    info.scripts = chunk.payloadOffset + 4;
                    return c.U32(&info.scriptCount);
                case GameData_Tag("INST"):
                    info.instances = chunk.payloadOffset + 4;
                    return c.U32(&info.instanceCount);
                default:
                    return true;
            }
        });
        if (!ok) return false;
    }
    s_debug = std::move(info);
    VM_ClearLineCache();
    return true;
}

void DebugInfo_Free() {
    s_debug = DebugInfo{};
    // Line maps are keyed by text address: texts of the next debug file may reuse them.
    VM_ClearLineCache();
}

const char* DebugInfo_SourceText(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= s_debug.scriptCount) return nullptr;
    GameDataView file(s_debug.bytes.data(), s_debug.bytes.size());
    uint32_t offset = 0;
    const char* text = nullptr;
    if (!file.U32At(s_debug.scripts + 4u * static_cast<uint32_t>(index), &offset) || !file.StringAt(offset, &text))
        return nullptr;
    return text;
}

const uint32_t* DebugInfo_ForCode(int32_t codeIndex) {
    if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= s_debug.codeMap.count) return nullptr;
    GameDataView file(s_debug.bytes.data(), s_debug.bytes.size());
    int32_t entry;
    if (!file.I32At(s_debug.codeMap.entries + 4u * static_cast<uint32_t>(codeIndex), &entry)) return nullptr;
    if (entry < 0 || static_cast<uint32_t>(entry) >= s_debug.entries.count) return nullptr;
    uint32_t offset, count;
    if (!file.U32At(s_debug.entries.entries + 4u * static_cast<uint32_t>(entry), &offset) || offset == 0 ||
        offset % 4 != 0 || !file.U32At(offset, &count) || !file.CheckCount(offset + 4, count, 4))
        return nullptr;
    return reinterpret_cast<const uint32_t*>(s_debug.bytes.data() + offset);
}

uint32_t DebugInfo_ScriptTable(uint32_t* count) {
    if (count) *count = s_debug.scriptCount;
    return s_debug.scripts;
}

const FileBytes& DebugInfo_Bytes() { return s_debug.bytes; }

const char* DebugInfo_InstanceName(uint32_t n) {
    if (n >= s_debug.instanceCount) return nullptr;
    GameDataView file(s_debug.bytes.data(), s_debug.bytes.size());
    uint32_t offset = 0;
    const char* text = nullptr;
    if (!file.U32At(s_debug.instances + 4u * n, &offset) || !file.StringAt(offset, &text)) return nullptr;
    return text;
}

uint32_t DebugInfo_InstanceTable(uint32_t* count) {
    if (count) *count = s_debug.instanceCount;
    return s_debug.instances;
}

// ---- files with "@" in their names --------------------------------------------------------------------

int32_t GameData_UnflattenFiles(const std::string& programFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(programFolder);
    std::vector<fs::path> candidates;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
        // Hidden files (a leading dot) and read-only ones are left alone.
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if ((it->status(error).permissions() & fs::perms::owner_write) == fs::perms::none) continue;
        if (name.find('@') != std::string::npos) candidates.push_back(it->path());
    }
    int32_t moved = 0;
    for (const fs::path& source : candidates) {
        const std::string name = source.filename().string();
        fs::path target = root;
        bool valid = true;
        size_t start = 0;
        while (valid) {
            const size_t at = name.find('@', start);
            const std::string part = name.substr(start, at == std::string::npos ? std::string::npos : at - start);
            // Every part must name something inside the folder.
            if (part.empty() || part == "." || part == "..") valid = false;
            target /= part;
            if (at == std::string::npos) break;
            start = at + 1;
        }
        if (!valid || fs::exists(fs::symlink_status(target, error))) continue;
        fs::create_directories(target.parent_path(), error);
        if (error) continue;
        fs::rename(source, target, error);
        if (!error) ++moved;
    }
    return moved;
}
