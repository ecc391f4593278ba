// The game-data file and its loader: reading the file whole, the first pass during start-up
// (strings, code names, variable names, header, extensions), the second pass that hands every
// chunk to the reader of the module that owns it, and the binding of the compiled game's names
// to runtime ids at the end. Any corruption fails the load with "Failed to load the game" and one
// line saying what was wrong; the process never reads outside the file image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/gamedata_view.h"
#include "platform/files.h"

class RunnerIni;
struct CompiledGameTable;
struct VXObjectBase;

// What a turn resolves once (GameStartup_Resolve) and hands down to the start-up and the loader:
// the game file and the bundle folder; the loader fills in the game's working folder, the file it
// read and its bytes. The entry owns the turn's value, and the bytes stay (some readers patch them in place, and the loaded tables point into them) until the
// turn ends.
struct GameStartup {
    std::string gameFile;  // as named, made absolute against the launch folder ("" when none)
    // The program folder the game's included files, options and extensions are read from: the
    // folder that holds the game file, else the executable's folder.
    std::string bundleFolder;
    // The folder part of gameFile up to and including its last separator ("" when it has none, or
    // only a leading one): the working directory scripts see.
    std::string folder;
    std::string path;             // the file read (program folder, save area, or the executable)
    FileImage bytes;              // the file image (mapped when large)
    bool firstPassDone = false;   // the first pass has read these bytes
};

// The one resolution of a turn's game file: the name the command line gave (nullopt: none) made
// absolute against the folder the process was started in, and the bundle folder (the folder that
// holds the file when it is a folder, else the executable's folder).
GameStartup GameStartup_Resolve(const std::string& launchFolder, const std::string& executableFolder,
                                const std::optional<std::string>& gameFile);

// What the first pass does besides reading the file: the runner's start-up registers the built-in
// functions once the header is read, and reads the extension chunk and binds its packages' native
// functions. Loader tests and fuzz harnesses load without them, or read the packages only.
struct FirstPassSteps {
    bool registerBuiltins = false;
    bool readExtensions = false;
    bool bindExtensions = false;  // with readExtensions: define the packages' native functions
};

// Reads a whole regular file into `out`; false (with a log line, and the reason in *reason
// when given) when it cannot be read: missing, a folder, a named pipe or another kind of file,
// unreadable, too large for game data, or changing size while it is read.
bool GameData_ReadFile(const std::string& path, FileBytes* out, std::string* reason = nullptr);
// The same for the game file itself, mapped rather than copied when it is large (FileImage).
bool GameData_ReadFile(const std::string& path, FileImage* out, std::string* reason = nullptr);

// The one line on standard error of a game file that cannot be loaded, naming the file and what
// was wrong with it: Cannot load the game file "<path>": <reason>
void GameData_ReportLoadFailure(const std::string& path, const std::string& reason);

// Why game data that was read cannot be used, in words a player reads: for a file whose size
// disagrees with its FORM header, how many bytes it holds of those the header promises; else the
// reader's `error` (a chunk's own failure, an unknown chunk) after "The game data file is damaged".
std::string GameData_PlainReason(const uint8_t* data, size_t size, const std::string& error);
// Tells the player, once, that the game data read from `path` cannot be used: a message box
// "Unable to load game!!: <path>" with the plain reason on the next line when there is a window,
// the log otherwise (as for a game file that is missing).
void GameData_TellUnusable(const std::string& path, const std::string& plainReason);

// Lets go of a loaded image: the header and the first pass's lists, which point into it, are
// forgotten and the bytes freed.
void GameData_Release(GameStartup& game);

// Finds and reads the game file that game.gameFile names: runner options from "options.ini" beside
// it, the debug file (".vxdebug") when present, then the file itself into game.bytes (game.path
// names where it was read from, game.folder the name's folder). The name is mapped into the
// program folder when a file of that name exists there; otherwise ("not in bundle") a relative
// name is looked for in the save area, and any other name is read as given. False when nothing
// could be read, the file was empty or it named no file: the reason goes to standard error, and
// "Unable to find game!!: <path> (<reason>)" to the player's message box (to the log with
// -headless). The second form takes the compiled
// layer's table: when it carries embedded game data, that data is the game and the executable
// is its file name.
bool RunnerLoadGame(GameStartup& game);
bool RunnerLoadGame(GameStartup& game, const CompiledGameTable& compiled);

// The first game file this process loaded; kept for the rest of the process.
const std::string& GameData_FirstGameFile();

// The "DEFAULT" keys of "options.ini". A key that is absent leaves its setting as it was.
struct RunnerLaunchOptions {
    bool orientLandscape = true;  // allowed display orientations
    bool orientLandscapeFlipped = true;
    bool orientPortrait = true;
    bool orientPortraitFlipped = true;
    int32_t audioDebugLevel = 0;  // "Debug" sets 2 (and debug mode); for the audio module
    // "Debug" and "Trace" of the game being loaded (none: the -debug and -trace switches hold).
    std::optional<bool> debugMode;
    std::optional<bool> trace;
};
extern RunnerLaunchOptions g_RunnerLaunchOptions;
// Reads them: a value is true when it is exactly "True", false when exactly "False", otherwise
// its integer value tested against 0. "Trace" is the -trace switch.
void Options_ReadDefaultSection(const RunnerIni* ini);
// Debug mode and the script trace: the options file's "Debug" and "Trace", else -debug and -trace.
bool Options_DebugMode();
bool Options_Trace();

// A second-pass chunk reader. The loader's table names the reader of every known tag, in the
// module that owns the chunk (audio, effects, sequences, ...); a known tag without one is skipped.
using ChunkReader = bool (*)(GameDataView& file, const GameDataChunk& chunk);
// Test seam: replaces (or with null removes) the reader of a known tag, so that a test can watch
// the load at one chunk; false for a tag the loader does not know.
bool GameData_SetChunkReader(const char (&tag)[5], ChunkReader reader);
// The reader a tag has now (null for a known tag no module reads, or an unknown tag).
ChunkReader GameData_GetChunkReader(const char (&tag)[5]);

// Every tag the second pass knows, in its table's order (with or without a reader installed).
std::vector<std::string> GameData_KnownChunkTags();

// First pass. False (with the reason logged) when the container or a chunk it reads is corrupt.
bool GameData_PrePass(GameDataView& file, const FirstPassSteps& steps = {});
// Second pass over the chunks and the compiled-code binding. `compiled` may be null (no compiled
// variable or function records; the code table is still built from the registry). Before any
// chunk it makes the global object, which holds the collector's root container as member
// "ObjectContainer"; objects made meanwhile belong to the oldest collector generation.
bool GameData_ProcessChunks(GameDataView& file, CompiledGameTable* compiled);

// Runs both passes over the game's bytes with the compiled layer's table (the first pass only when
// it has not run over them yet, with the given steps); logs "LoadGameData()" and, on failure,
// "Failed to load the game" after the line that says why.
bool LoadGameData(GameStartup& game, const FirstPassSteps& steps = {});

// What the loader keeps for later stages.
struct GameDataLists {
    GameDataList strings{};           // STRG: count and offset table
    GameDataList codeEntries{};       // CODE: count and entry offsets
    std::vector<const char*> codeNames;  // name of every code entry (into the file image)
    std::vector<int32_t> globalInit;  // GLOB: code indices run by Script_Prepare
    std::vector<int32_t> gameEnd;     // ZNEN: code indices run at game end (handed to game_end)
    std::vector<const char*> features;  // FEAT
    bool hasCode = false;
};
extern GameDataLists g_GameDataLists;

// Code entries that have no compiled function, by name (filled by the last load).
const std::vector<std::string>& GameData_MissingCompiledCode();

// The room the game starts in: a pending room index when one is set, else the first room of
// the order; -1 when there is none. Pending codes (game end, restart, a saved-game load asked
// for during start-up) are not rooms and are left for the frame loop.
int32_t GameData_FirstRoom();

// ---- Debug-information file ------------------------------------------------------------------------

// Reads the debug file's chunks ("DBGI", "SCPT", "INST"); a file whose size does not match its
// FORM header is kept but not read. False (nothing kept) for a corrupt file.
bool DebugInfo_Load(FileBytes bytes);
void DebugInfo_Free();
// The debug entry of a code index (u32 count, then that many words), or null.
const uint32_t* DebugInfo_ForCode(int32_t codeIndex);
// The source text of a code index (entry i of the "SCPT" chunk's offset list), or null.
const char* DebugInfo_SourceText(int32_t codeIndex);
// Positions of the script and instance debug tables (0 when absent) and their counts.
uint32_t DebugInfo_ScriptTable(uint32_t* count);
uint32_t DebugInfo_InstanceTable(uint32_t* count);
// The debug file as read (empty without one), and the n-th name of its instance table (or null).
const FileBytes& DebugInfo_Bytes();
const char* DebugInfo_InstanceName(uint32_t n);

// ---- Files with "@" in their names --------------------------------------------------------------------

// Moves every plain file of `programFolder` whose name contains "@" into the folders the name
// spells, each "@" standing for a separator. Names with an empty, "." or ".." part, and moves
// onto an existing file, are left alone. Returns the number of files moved.
int32_t GameData_UnflattenFiles(const std::string& programFolder);
