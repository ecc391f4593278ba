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
// A relative path taken from a folder (the current folder when `folder` is empty), with "." and
// ".." folded; an empty or absolute path comes back as it is.
std::string Files_AbsoluteFrom(const std::string& folder, const std::string& path);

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

// A whole file's bytes for a long-lived reader such as the loaded game: a private mapping of the
// file when it is large (its pages come from the system's file cache as they are first read, and
// a write copies only the page it lands on into this process; the file itself never changes), or
// a block of memory holding a copy. Move-only; the mapping or block goes with it.
//
// A mapped file that something else cuts short on disk while it is mapped loses the pages past its
// new end: reading them raises SIGBUS, and the crash report says so (Files_IsMappedAddress). Tools
// that replace a file by renaming a new one over it, as installers and build tools do, leave the
// mapped pages as they were.
class FileImage {
public:
    FileImage() = default;
    FileImage(FileImage&& other) noexcept { *this = std::move(other); }
    FileImage& operator=(FileImage&& other) noexcept;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage() { clear(); }

    // A copy of [first, last) in memory, in place of what the image held.
    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        clear();
        m_owned.assign(first, last);
        m_data = m_owned.data();
        m_size = m_owned.size();
    }
    // Takes the bytes of a block read into memory.
    void Adopt(FileBytes bytes);
    void clear();

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint8_t* begin() { return m_data; }
    uint8_t* end() { return m_data + m_size; }
    const uint8_t* begin() const { return m_data; }
    const uint8_t* end() const { return m_data + m_size; }
    // The bytes are a mapping of the file rather than a copy.
    bool Mapped() const { return m_mapped; }

private:
    friend bool Files_MapRegular(const char*, size_t, FileImage*, std::string*);
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    FileBytes m_owned;
};

// Files_ReadRegular into an image: the same checks and the same reasons, but a regular file of a
// mebibyte or more is mapped (see FileImage) instead of copied; a file that cannot be mapped (as
// on some kernel and network file systems) is read.
bool Files_MapRegular(const char* path, size_t maxBytes, FileImage* out, std::string* error = nullptr);

// The address lies in a file mapped by Files_MapRegular that is still mapped. Safe to call from a
// signal handler.
bool Files_IsMappedAddress(const void* address);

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
