// Files and folders: whole-file reads, existence tests, case-insensitive path matching, and
// the two folders the runner reads from and writes to (the program folder and the save
// folder). Paths are UTF-8 with "/" separators; folder paths always end in "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The folder of the running executable (from /proc/self/exe), or "" when it cannot be read.
std::string Files_ExecutableFolder();
// $XDG_DATA_HOME/<game name>/, else $HOME/.local/share/<game name>/; "" when neither folder
// is known or the game name is empty.
std::string Files_DefaultSaveFolder(const char* gameName);

// The program folder: set by the host (and tests); until then the executable's folder.
void Files_SetProgramFolder(const char* folder);
std::string Files_ProgramFolder();
// The save folder: "" until the host (or a test) sets it.
void Files_SetSaveFolder(const char* folder);
std::string Files_SaveFolder();

// The path names an existing regular file that this process may read.
bool Files_IsReadableFile(const char* path);
// The path names an existing directory.
bool Files_IsDirectory(const char* path);
// Something (file, directory or other) exists at the path.
bool Files_Exists(const char* path);
// The absolute path with every link, "." and ".." resolved; false when the path does not exist.
bool Files_RealPath(const std::string& path, std::string* out);

// Looks for folder + relative when each component of relative may differ in ASCII letter
// case from the name on disk; an exact component wins over a case variant, and among several
// case variants the one first in byte order. On success writes the path on disk to found.
bool Files_FindNoCase(const std::string& folder, const std::string& relative, std::string* found);

// Reads a whole regular file into a block from allocate(size + 1), with a zero byte after the
// data. Null when the file cannot be opened or read, is not a regular file, or is larger than
// maxBytes; the block is handed to release on a failed read.
using FileBlockAllocate = void* (*)(size_t bytes);
using FileBlockRelease = void (*)(void* block);
void* Files_ReadWhole(const char* path, size_t maxBytes, size_t* size, FileBlockAllocate allocate,
                      FileBlockRelease release);

// Bytes read from a file. Growing the vector leaves the new bytes unset, since the file's bytes are
// read over them at once: a game file of tens of megabytes is not first cleared byte by byte.
template <typename T>
struct UnsetOnGrowthAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetOnGrowthAllocator<U>;
    };
    UnsetOnGrowthAllocator() = default;
    template <typename U>
    UnsetOnGrowthAllocator(const UnsetOnGrowthAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using FileBytes = std::vector<uint8_t, UnsetOnGrowthAllocator<uint8_t>>;

// Reads a whole regular file into *out. False, with the reason in *error (when given; a short
// phrase without the path, e.g. "it is a folder"), when the path names nothing, a folder, a named
// pipe, a device or a socket (the kind is checked before the file is opened, and a named pipe is
// never waited on), when it cannot be opened or read, when it is larger than maxBytes or memory
// for it runs out, or when it shrinks or grows while it is read.
bool Files_ReadRegular(const char* path, size_t maxBytes, FileBytes* out, std::string* error = nullptr);

// Replaces the file at path with the bytes (making its missing folders first) so that a crash
// or kill at any moment leaves either the complete old file or the complete new one. The bytes
// go to a file in the same folder (unnamed while it is written where the system allows, else
// named Files_TempNameFor(path)), which is flushed to disk and renamed over the target; the
// folder is flushed after. A
// leftover temporary name (a kill between naming and renaming) is removed by the next write to
// the same path. False with the reason in *error (when given) on failure; the old file is then
// as it was and no temporary file is left.
bool Files_WriteWholeSafely(const char* path, const void* data, size_t size, std::string* error = nullptr);
// The temporary name used for path: ".<name>.zanther-new" in the same folder.
std::string Files_TempNameFor(const std::string& path);
