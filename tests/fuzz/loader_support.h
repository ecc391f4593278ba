// What the game-data harnesses share: quiet consoles and one load with everything freed after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fuzz {

// The folder the harnesses put their files in: memory-backed (/dev/shm) when the machine has one,
// else the temporary folder. The runner's writes flush to the disc, and on a disc every run
// waited for it (most of the time of the harnesses that write a file per input).
inline std::filesystem::path ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path memory("/dev/shm");
        if (std::filesystem::is_directory(memory, error) && access(memory.c_str(), W_OK) == 0) return memory;
        return std::filesystem::temp_directory_path();
    }();
    return folder;
}
// ZANTHER_FUZZ_VERBOSE=1 keeps the loader's log (to see why an input fails).
bool Verbose();
// Sends the runner's consoles to a sink unless verbose.
void QuietConsoles();
// The collector's root set as the game-data load makes it (the global object holding the root
// container, remembered by the oldest generation), for harnesses that run built-ins without a
// game: without one nothing is ever collected, and every struct and array made stays for the
// whole run. Needs the variable tables; does nothing when a root set exists.
void MakeRootSet();
// A new global object of `slots` slots for harnesses that make one per run, rooted as the
// game-data load roots it: it holds the root container (made here on first use) and is remembered
// by the oldest generation. The last run's global object stops being a root, and a whole
// collection then frees it with the arrays and structs it held, so a long run stays flat. (Without
// the container in the new object, a collection would free the container the old one held.)
void NewGlobalObject(int32_t slots);
// Once per process: the chunk readers start-up installs (the runner's hooks, the first pass's
// extension reader without binding any library) and audio on with synchronous group loads, so
// that every chunk the runner reads is read.
void InstallStartupReaders();
// Runs both loader passes over the bytes, then afterLoad (when given) if the game loaded, and frees
// everything the load made; true when it loaded.
bool LoadImage(std::vector<uint8_t> bytes, void (*afterLoad)() = nullptr);
// LoadImage with a whole collection after the load, loaded or not, while the load's global object
// still roots what it made: objects an earlier load left to the collector (sequences, tracks,
// keys, curves, class prototypes) go, so a long run stays flat.
bool LoadImageCollecting(std::vector<uint8_t> bytes, void (*afterLoad)() = nullptr);
// Sets a "FORM" container's size word to the bytes that follow the header, so that a mutation
// that changed the length reaches the chunk readers instead of the first size check.
void FixFormSize(std::vector<uint8_t>& bytes);
// A small running world for harnesses that need instances without a game: `objects` objects, a
// room order of `rooms` rooms with room 0 live and current, one instance of object 0 at (16, 32)
// whose member `member` holds 2.5, and one of object `secondObject` at (-8, 4).
void MakeSmallWorld(int32_t objects, int32_t rooms, int32_t secondObject, int32_t member);
// Frees what MakeSmallWorld made.
void FreeSmallWorld();

}  // namespace fuzz
