// The runner's options: the runner keys of "options.ini", the options chunk "OPTN" with its
// option constants, and the language chunk "LANG".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ini_reader.h"

class GameDataView;
struct GameDataChunk;

// The options record. Chunk switches that nothing in the runner reads are kept in storedFlags
// under their bit numbers of the newer chunk layout.
struct RunnerOptions {
    bool fullScreen = false;          // full-screen request (0 under -inawindow); window
    bool audioSystem = false;         // 0: the audio system starts nothing; audio
    bool showCursor = true;           // the mouse cursor shows over the window; window
    uint32_t windowColour = 0xFFFFFF; // the window's clear colour (alpha added by the renderer)
    bool altEnterFullScreen = true;   // Alt+Enter toggles full screen; window
    bool pauseWhenInactive = false;   // the step is skipped while the window is inactive; frame loop
    bool abortOnAllErrors = false;    // mirrored in g_AbortOnAllErrors
    bool disableSandbox = false;      // file names are not held to the allowed folders; data
    bool compatibilityCollision = false;  // bounding boxes rounded to whole pixels; world
    bool arrayCopyOnWrite = true;     // mirrored in g_ArrayCopyOnWrite
    uint32_t drawColour = 0xFFFFFFFF; // the initial draw colour; renderer
    uint32_t openFileFlags = 0x1000;  // flags of the game-file dialog (the file must exist)

    // Option constants other than "@@SleepMargin" and "@@DrawColour", in chunk order.
    std::vector<std::string> constantNames;
    std::vector<std::string> constantValues;

    // Stored, read by nothing.
    uint32_t storedFlags = OPTIONS_STORED_DEFAULT;
    int32_t scale = 100;
    uint32_t number36 = 0;
    uint32_t number40 = 0;
    std::string caption;
    uint32_t word56 = 255;

    // The game version shown by the debug overlay ("VersionMajor", "VersionMinor" constants).
    int32_t versionMajor = 0;
    int32_t versionMinor = 0;

    // Bits of the newer layout's flags word that are only stored, and their defaults.
    static constexpr uint32_t OPTIONS_STORED_MASK = (1u << 1) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 8) |
                                                    (0x1Fu << 10) | (7u << 16) | (1u << 20) | (0xFu << 22);
    static constexpr uint32_t OPTIONS_STORED_DEFAULT = (0x1Fu << 10) | (1u << 16) | (1u << 18);
};

extern RunnerOptions g_RunnerOptions;

// The language tables.
struct LanguageTables {
    std::vector<std::string> entryNames;
    struct Language {
        std::string name;
        std::string region;
        std::vector<std::string> texts;  // one per entry
    };
    std::vector<Language> languages;
    int32_t current = -1;  // -1 when the game has no languages
};

extern LanguageTables g_Languages;

// The defaults, at the start of every chunk pass: the record, the language tables, and
// g_AbortOnAllErrors off and g_ArrayCopyOnWrite on. The sleep margin and the error display are
// left alone (the command line and "options.ini" set them before the chunks are read).
void RunnerOptions_Reset();

// "options.ini" in the folder (normally the game file's folder, which is the program folder
// unless -game names another); null when there is none. Never read from the save area: a file a
// game wrote there must not change how the runner starts.
std::unique_ptr<RunnerIni> Options_LoadIni(const std::string& folder);

// The "Windows" keys of "options.ini" that are kept and acted on by nothing: "VertexBufferMethod"
// (0, 1 or 2; another value is not taken) and "AlternateSyncMethod". A key the command line has
// set its switch for (-multivb or -novb, -manualvsync) is not read: the switches hold the command
// line's. A key a later options file lacks keeps its value.
struct RunnerIniWindows {
    std::optional<int32_t> vertexBufferMethod;
    std::optional<bool> alternateSync;
};
extern RunnerIniWindows g_RunnerIniWindows;

// Applies the runner keys of "options.ini"; null does nothing. Keys that the command line set
// (-multivb/-novb, -manualvsync, -sleepmargin) are left as the command line set them.
void Options_ReadRunner(const RunnerIni* ini);

// Reads an "OPTN" payload (both layouts; formatVersion is the game file's format version). False
// for a newer-layout chunk whose version is not 2 and for a chunk that does not fit its payload or
// the file; the view then holds the reason and nothing was changed.
bool Option_Load(GameDataView& view, uint32_t payloadOffset, uint32_t size, int32_t formatVersion);
bool Option_Load(GameDataView& view, const GameDataChunk& chunk, int32_t formatVersion);

// Reads a "LANG" payload. False (the view holds the reason, nothing changed) when the tables do
// not fit the payload or a text offset is bad.
bool Language_Load(GameDataView& view, uint32_t payloadOffset, uint32_t size);
bool Language_Load(GameDataView& view, const GameDataChunk& chunk);
