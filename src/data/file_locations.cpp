/*
 * Turns a name into a full path in two steps, first making it absolute by text alone and then
 * testing which known folder it lies under, and offers reading, writing and deleting on top of
 * that mapping. The two mapping functions return 0 both for a usable path and for a refused name,
 * so what follows a mapping has to look for the empty path as well as the return code. The
 * allow-lists, the sandbox switch, the temporary folder and the record of failed writes are state
 * shared by the whole program. The asynchronous read maps on the calling thread and leaves just
 * the reading and the callback to a worker.
 */
#include "data/file_locations.h"

#include <cstring>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/job_manager.h"
#include "runtime/memory_manager.h"
#include "runtime/services.h"

namespace {

// While true, a path outside the known folders is stored as it is by both mapping functions
// instead of being refused.
bool g_SandboxOff = false;

// One allow-list line. The path has "/" separators, and a folder entry has lost its trailing ones,
// except for the root "/".
struct AllowEntry {
    std::string path;
    bool isDirectory;
};
// The lists are built on the first call, so they are ready however early an entry is added. The
// reference is to the list itself, and callers edit it in place.
std::vector<AllowEntry>& AllowList(FileAccessList list) {
    static std::vector<AllowEntry> read, write;
    return list == FileAccessList::Write ? write : read;
}

// Swaps the separators and nothing else; "." and ".." and doubled separators are left for
// FullPath. The name must not be null.
std::string Normalise(const char* name) {
    std::string s = name;
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

// The full path of a name: relative names against the current folder, "." and ".." resolved
// by name (".." at the root stays there), "\" taken as "/", empty components dropped.
std::string FullPath(const std::string& name, const std::string& current) {
    // With the current folder "/home/g", the name "../x//y" is joined as "/home/g/../x//y" and
    // comes out as "/home/x/y".
    std::string joined = (!name.empty() && name[0] == '/') ? name : current + "/" + name;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        // The last component has no separator after it, so the end of the text serves as one;
        // start then becomes size + 1 and the loop ends.
        if (end == std::string::npos) end = joined.size();
        std::string part = joined.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(std::move(part));
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    // When every component was dropped or cancelled by "..", what is left is the root, not an
    // empty path, which elsewhere means a refusal.
    return full.empty() ? "/" : full;
}

// The folder itself or a path below it; *rest gets the part below (no leading "/").
bool Under(const std::string& path, std::string folder, std::string* rest) {
    // Without this test an empty folder would become "/" on the next line and every absolute path
    // would count as lying below it.
    if (folder.empty()) return false;
    // Comparing with the separator included keeps "/save2/x" from passing as a path below "/save".
    if (folder.back() != '/') folder.push_back('/');
    if (path.compare(0, folder.size(), folder) == 0) {
        *rest = path.substr(folder.size());
        return true;
    }
    // The folder named without its trailing "/": the path "/save" is one character shorter than
    // "/save/" and matches all of it but the last.
    if (path.size() + 1 == folder.size() && folder.compare(0, path.size(), path) == 0) {
        rest->clear();
        return true;
    }
    return false;
}

// A path needs room for its closing zero, so 2047 bytes is the longest that fits a buffer of 2048.
// A longer one is not cut short: the buffer gets the empty path and the result is -1.
int32_t Store(char* destination, int32_t capacity, const std::string& path) {
    if (!destination || capacity <= 0) return -1;
    if (path.size() + 1 > static_cast<size_t>(capacity)) {
        destination[0] = '\0';
        return -1;
    }
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return 0;
}

// A refusal is reported as 0 with an empty path, unlike the -1 of Store, so the return code alone
// does not show that a name was turned down.
int32_t Refuse(char* destination, int32_t capacity) {
    if (destination && capacity > 0) destination[0] = '\0';
    return 0;
}

// These two go to Files_ReadWhole as a pair, so the block it fills comes from the memory manager
// and can be given back there by whoever receives it.
void* AllocateFileBlock(size_t bytes) { return MemoryManager::Alloc(bytes, __FILE__, __LINE__, false); }
void ReleaseFileBlock(void* block) { MemoryManager::Free(block); }

// Decodes one UTF-8 code point (a bad byte stands for itself).
char32_t NextCodePoint(const std::string& s, size_t* i) {
    const auto c = static_cast<unsigned char>(s[*i]);
    // The lead byte tells how many continuation bytes follow. For C3 A9, one follows: 0x03 shifted
    // left by 6 is 0xC0, and with 0x29 added that makes 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (c & 0x07u) : extra == 2 ? (c & 0x0Fu) : extra == 1 ? (c & 0x1Fu) : c;
    size_t j = *i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        // A sequence cut off by the end of the text or by a byte that is no continuation moves the
        // index on by a single byte, so the bytes after it are decoded afresh and none is skipped.
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0u) != 0x80u) {
            *i += 1;
            return c;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3Fu);
    }
    *i = j;
    return cp;
}

// Walks both texts with separate indexes, because an upper-case and a lower-case letter may take
// different numbers of bytes. What counts as the same letter beyond exact equality follows
// towlower and so the C locale.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = NextCodePoint(a, &i);
        const char32_t y = NextCodePoint(b, &j);
        if (x != y && std::towlower(static_cast<wint_t>(x)) != std::towlower(static_cast<wint_t>(y))) return false;
    }
    // Both must be used up: "ab" against "abc" leaves the loop without a difference but is not
    // equal.
    return i == a.size() && j == b.size();
}

// A folder entry is compared byte for byte through Under, so letter case matters there; just the
// file entries ignore it.
bool Admits(const AllowEntry& entry, const std::string& path) {
    if (entry.isDirectory) {
        std::string rest;
        return Under(path, entry.path, &rest);
    }
    return EqualIgnoringCase(entry.path, path);
}

// Empty until TempDirectory_Init has filled it.
std::string& TempFolderText() {
    static std::string text;
    return text;
}

// What a queued read carries to the worker. The path is a copy, since the caller's buffer is gone
// by then, while userData is a bare pointer that must stay valid until the callback has run.
struct AsyncRead {
    std::string path;
    LoadSaveReadCallback callback;
    void* userData;
};

// Runs on the worker and owns the record, deleting it after the callback. The callback is made
// even when the read failed, so the requester hears of each job that runs; the bytes then belong
// to the callback.
void RunAsyncRead(void* data) {
    auto* job = static_cast<AsyncRead*>(data);
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(job->path.c_str(), &size);
    job->callback(bytes, size, job->userData);
    delete job;
}

}  // namespace

void LoadSave_SetSandboxOff(bool off) { g_SandboxOff = off; }
bool LoadSave_SandboxOff() { return g_SandboxOff; }

void FileAccess_AddAllowed(FileAccessList list, const char* path, bool isDirectory) {
    if (!path || !*path) return;
    std::string p = Normalise(path);
    // Under adds its own separator, so the trailing ones are taken off here: "/mods//" is stored
    // as "/mods". The size test keeps the root from becoming empty, which would admit nothing.
    if (isDirectory) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
    }
    std::vector<AllowEntry>& entries = AllowList(list);
    entries.insert(entries.begin(), AllowEntry{std::move(p), isDirectory});
}

// Compares text and does not resolve "." or "..", so the path should already be full, as the
// mapping functions make it before they ask.
bool FileAccess_IsAllowed(FileAccessList list, const char* fullPath) {
    if (!fullPath) return false;
    const std::string path = Normalise(fullPath);
    for (const AllowEntry& entry : AllowList(list)) {
        if (Admits(entry, path)) return true;
    }
    return false;
}

bool FileAccess_IsAllowedDirectory(FileAccessList list, const char* fullPath) {
    if (!fullPath) return false;
    const std::string path = Normalise(fullPath);
    for (const AllowEntry& entry : AllowList(list)) {
        // File entries are passed over, so a file entry with exactly this path does not make it an
        // allowed folder.
        if (entry.isDirectory && Admits(entry, path)) return true;
    }
    return false;
}

void FileAccess_Clear() {
    AllowList(FileAccessList::Read).clear();
    AllowList(FileAccessList::Write).clear();
}

// With "/a" already listed, adding "/a/b" changes nothing and gives false, because the wider entry
// admits it.
bool FileAccess_AddFolderOnce(FileAccessList list, const char* path) {
    if (!path || FileAccess_IsAllowedDirectory(list, path)) return false;
    FileAccess_AddAllowed(list, path, true);
    return true;
}

bool FileAccess_AddFileOnce(FileAccessList list, const char* path) {
    // Asks about both kinds of entry, so a file below a listed folder needs no entry of its own.
    if (!path || FileAccess_IsAllowed(list, path)) return false;
    FileAccess_AddAllowed(list, path, false);
    return true;
}

int32_t LoadSave_SavePath(char* destination, int32_t capacity, const char* name) {
    if (!name || !*name) {
        Refuse(destination, capacity);
        return -1;
    }
    const std::string current = Files_CurrentFolder();
    const std::string full = FullPath(Normalise(name), current);
    const std::string save = Files_SaveFolder();
    // Looked up before the folder tests because it serves twice: it admits a path outside the
    // folders, and it triggers the warning when a listed path ends up in the save area all the
    // same.
    const bool listed = FileAccess_IsAllowed(FileAccessList::Write, full.c_str());
    std::string rest;
    std::string result;
    // The save folder is tested first: a path already inside it is never re-rooted, also when
    // the save folder lies under the current or working folder.
    if (!save.empty() && Under(full, save, &rest)) {
        result = full;
    } else if (!save.empty() && (Under(full, current, &rest) || Under(full, Files_ProgramFolder(), &rest))) {
        // The part below the folder carries over: with the save folder "/s/", "levels/a.txt" in
        // the current folder becomes "/s/levels/a.txt". The part has no leading "/", so the join
        // relies on the save folder's text ending in one.
        result = save + rest;
    } else {
        if (g_SandboxOff || listed) return Store(destination, capacity, full);
        // Before the game names its save area (the high-score table is read that early) a name
        // has no place yet: refused without the sandbox's error line.
        if (save.empty()) return Refuse(destination, capacity);
        if (g_DebugConsole) g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
        return Refuse(destination, capacity);
    }
    // Being on the write list does not keep a path under the current or program folder where it
    // is; the folder rule wins and this line says where the file went.
    if (listed && g_DebugConsole) g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    return Store(destination, capacity, result);
}

int32_t LoadSave_BundlePath(char* destination, int32_t capacity, const char* name) {
    if (!name || !*name) {
        Refuse(destination, capacity);
        return -1;
    }
    const std::string current = Files_CurrentFolder();
    const std::string full = FullPath(Normalise(name), current);
    const std::string program = Files_ProgramFolder();
    std::string rest;
    std::string relative;  // below the program folder, for the case-insensitive fallback
    std::string path;
    // Tested before the current folder, so a path already inside the program folder stays itself
    // even when one folder contains the other.
    if (!program.empty() && Under(full, program, &rest)) {
        path = full;
        relative = rest;
    } else if (!program.empty() && Under(full, current, &rest)) {
        path = program + rest;
        relative = rest;
    } else if (g_SandboxOff || FileAccess_IsAllowed(FileAccessList::Read, full.c_str())) {
        // The read list is asked about paths outside both folders, and about every path while the
        // program folder is unknown.
        return Store(destination, capacity, full);
    } else {
        return Refuse(destination, capacity);
    }
    // The exact spelling wins when it exists. If the search finds nothing either, the mapped path
    // is kept, and the caller meets an ordinary missing file instead of a refusal.
    if (!relative.empty() && !Files_Exists(path.c_str())) {
        std::string found;
        if (Files_FindNoCase(program, relative, &found)) path = found;
    }
    return Store(destination, capacity, path);
}

bool LoadSave_FileExists(const char* fullPath) { return Files_IsReadableFile(fullPath); }

// Since this goes through the mapping, merely asking about a name outside the folders can put the
// sandbox's error line on the debug console.
bool LoadSave_SaveFileExists(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    return LoadSave_SavePath(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

bool LoadSave_BundleFileExists(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    return LoadSave_BundlePath(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

uint8_t* LoadSave_ReadFile(const char* fullPath, int32_t* size) {
    // Cleared first, so that each failing way out leaves 0 beside the null pointer. The size
    // pointer may be null.
    if (size) *size = 0;
    size_t bytes = 0;
    // The size is reported in 32 bits, so larger files are not read.
    void* block = Files_ReadWhole(fullPath, INT32_MAX - 1, &bytes, AllocateFileBlock, ReleaseFileBlock);
    if (block && size) *size = static_cast<int32_t>(bytes);
    return static_cast<uint8_t*>(block);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) {
    if (size) *size = 0;
    char path[LOADSAVE_MAX_PATH];
    // The second test catches the refused name, for which the mapping returned 0.
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0]) return nullptr;
    return LoadSave_ReadFile(path, size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    if (size) *size = 0;
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_BundlePath(path, sizeof path, name) != 0 || !path[0]) return nullptr;
    return LoadSave_ReadFile(path, size);
}

namespace {

// The save-area files whose failed write the player has been told of: each is told once, and
// again only after a write to it has worked.
std::mutex s_toldLock;
// Keyed by the mapped path, so two spellings of a name that lead to one file share one entry.
// Writes may come from several threads, hence the lock around each use.
std::set<std::string> s_toldFailures;

// Whether this failure of the file is the first since it was last written (or ever).
bool FirstFailureOf(const std::string& path) {
    const std::lock_guard<std::mutex> lock(s_toldLock);
    // The second part of what insert returns is true just when the path was not in the set yet, so
    // test and entry are a single step under the lock.
    return s_toldFailures.insert(path).second;
}
void Written(const std::string& path) {
    const std::lock_guard<std::mutex> lock(s_toldLock);
    s_toldFailures.erase(path);
}

}  // namespace

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int32_t size) {
    char path[LOADSAVE_MAX_PATH];
    // A negative size has to stop here: the cast below would turn -1 into the largest size_t.
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0] || size < 0) return false;
    std::string error;
    if (!Files_WriteWholeSafely(path, bytes, static_cast<size_t>(size), &error)) {
        if (g_DebugConsole) g_DebugConsole->Output("Failed to write file '%s': %s\n", path, error.c_str());
        // A save that failed must not pass for one that worked: the player is told (in the
        // message box when there is a window), and the game goes on with the old file whole.
        if (FirstFailureOf(path)) {
            const std::string text = "Could not save \"" + std::string(path) + "\": " + error +
                                     ".\nAnything saved there before is kept; the game goes on.";
            if (g_Headless) {
                if (g_ReleaseConsole) g_ReleaseConsole->Output("%s\n", text.c_str());
            } else {
                Runtime_MessageBox(text.c_str());
            }
        }
        return false;
    }
    // Reached after a successful write only; forgetting the path here lets a later failure be told
    // again.
    Written(path);
    return true;
}

std::FILE* LoadSave_OpenFile(const char* fullPath, const char* mode) { return Files_Open(fullPath, mode); }

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* userData) {
    if (!name || !callback) return false;
    char path[LOADSAVE_MAX_PATH];
    // This stops on -1. A refused name gives 0 and an empty path, so it goes on to the worker like
    // any other.
    if (LoadSave_BundlePath(path, sizeof path, name) != 0) return false;
    JobManager* jobs = JobManager_Get();
    if (!jobs) return false;
    auto* job = new AsyncRead{path, callback, userData};
    // Ownership passes with a successful submit, after which the record may already be deleted and
    // must not be touched. A negative result means no worker will run it, so it is freed here.
    if (jobs->SubmitJob(RunAsyncRead, 0, job, -1, nullptr, 0) < 0) {
        delete job;
        return false;
    }
    return true;
}

bool LoadSave_DeleteSaveFile(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    // Without the test for an empty path a refused name would be handed on to the delete call.
    return LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && Files_DeleteFile(path);
}

// Takes full paths and applies no mapping, so a script's names have to go through
// LoadSave_SavePath first.
int LoadSave_Rename(const char* from, const char* to) { return Files_Rename(from, to); }
bool LoadSave_CreateDirectory(const char* fullPath) { return Files_MakeFolder(fullPath); }
bool LoadSave_CreateDirectoryTree(const char* fullPath) { return Files_MakeFolderTree(fullPath); }

void LoadSave_CreateParentDirectory(const char* fullPath) {
    if (!fullPath) return;
    const std::string path = Normalise(fullPath);
    const size_t slash = path.rfind('/');
    // No separator means there is no parent to make, and a separator at 0 means the parent is the
    // root. For "/a/b/c.txt" the folders up to "/a/b" are made.
    if (slash == std::string::npos || slash == 0) return;
    Files_MakeFolderTree(path.substr(0, slash).c_str());
}

bool LoadSave_DirectoryExists(const char* fullPath) { return fullPath && Files_IsDirectory(fullPath); }
bool LoadSave_IsRegularFile(const char* fullPath) { return Files_IsRegular(fullPath); }
bool LoadSave_DeleteDirectory(const char* fullPath) { return Files_RemoveTree(fullPath); }

uint32_t LoadSave_FileAttributes(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_SavePath(path, sizeof path, name) == 0 && path[0] && Files_Exists(path)) return Files_Attributes(path);
    if (LoadSave_BundlePath(path, sizeof path, name) == 0 && path[0] && Files_Exists(path)) return Files_Attributes(path);
    return 0;
}

std::string GetCurrentDirectoryUTF8() { return Files_CurrentFolder(); }

// Must run before TempDirectory_Get, which returns the stored text and does not ask the system
// again.
void TempDirectory_Init() { TempFolderText() = Files_TempFolder(); }
std::string TempDirectory_Get() { return TempFolderText(); }
