// File names from scripts mapped onto the program folder (read only) and the save area
// (where everything the game writes lives), the allow-lists that widen the sandbox, and the
// file and folder operations through those mappings.
//
// Names use "/" or "\" as separators and are made full against the current folder, "." and
// ".." resolved. For writing, a path in the save area is itself, and one under the current or
// program folder moves into the save area; for reading, a path under the current folder moves
// into the program folder. Anything else is refused (the empty path) unless the sandbox is off
// or an allow-list admits it. Reads from the program folder fall back to a case-insensitive
// match of each path component.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Both write the mapped full path (or the empty path when the name is refused) to
// destination and return 0; -1 for a null or empty name or a path that does not fit.
int32_t LoadSave_SavePath(char* destination, int32_t capacity, const char* name);
int32_t LoadSave_BundlePath(char* destination, int32_t capacity, const char* name);

// The full path names a readable regular file.
bool LoadSave_FileExists(const char* fullPath);
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);

// The whole file in a new block from the memory manager, with a zero byte after the data
// (release with MemoryManager::Free); null when it cannot be read. size gets the byte count.
uint8_t* LoadSave_ReadFile(const char* fullPath, int32_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size);

// Size of the path buffers the file routines use; a longer mapped path counts as refused.
constexpr int32_t LOADSAVE_MAX_PATH = 2048;

// Writes size bytes as the whole save-area file for name, crash-safe: the folders are made,
// the bytes go to a temporary file beside it that is synced and renamed over the old one.
// False (with one debug-console line) for a refused name or any failed step; the old file is
// then left as it was, and the player is told of a failed write (a message box, or a line on
// standard output under -headless) once, and again only after a write to that file has worked.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int32_t size);

// ---- Sandbox and allow-lists ----------------------------------------------------------------

// The game's options may switch the sandbox off: names outside the folders are then taken as
// they are.
void LoadSave_SetSandboxOff(bool off);
bool LoadSave_SandboxOff();

enum class FileAccessList { Read, Write };
// Adds an entry (newest first). A folder entry admits the folder and everything below it; a
// file entry admits that path, ignoring letter case.
void FileAccess_AddAllowed(FileAccessList list, const char* path, bool isDirectory);
bool FileAccess_IsAllowed(FileAccessList list, const char* fullPath);
bool FileAccess_IsAllowedDirectory(FileAccessList list, const char* fullPath);
// The extension interface's entries: a folder only when no folder entry admits it yet, a file
// only when no entry admits it yet. True when an entry was added.
bool FileAccess_AddFolderOnce(FileAccessList list, const char* path);
bool FileAccess_AddFileOnce(FileAccessList list, const char* path);
// Empties both lists (tests).
void FileAccess_Clear();

// ---- Other file operations ------------------------------------------------------------------

std::FILE* LoadSave_OpenFile(const char* fullPath, const char* mode);
// Maps the name into the program folder now, reads the file on a job-manager worker and calls
// the callback there with the bytes (MemoryManager::Free them; null when unreadable) and the
// size. False for a null name or callback, or when no worker takes the job.
using LoadSaveReadCallback = void (*)(uint8_t* bytes, int32_t size, void* userData);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* userData);
bool LoadSave_DeleteSaveFile(const char* name);
int LoadSave_Rename(const char* from, const char* to);  // 0 on success
bool LoadSave_CreateDirectory(const char* fullPath);
bool LoadSave_CreateDirectoryTree(const char* fullPath);
void LoadSave_CreateParentDirectory(const char* fullPath);
bool LoadSave_DirectoryExists(const char* fullPath);
bool LoadSave_IsRegularFile(const char* fullPath);
// Removes the folder and everything in it; symbolic links are deleted, never their targets.
bool LoadSave_DeleteDirectory(const char* fullPath);
// Read-only 1, hidden 2, folder 16, archive 32 of the name in the save area, else in the
// program folder; 0 when it is in neither.
uint32_t LoadSave_FileAttributes(const char* name);
std::string GetCurrentDirectoryUTF8();
// The temporary folder: $TMPDIR, else /tmp; read once at start-up.
void TempDirectory_Init();
std::string TempDirectory_Get();
