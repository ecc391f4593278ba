// File names from scripts mapped onto the program folder (read only) and the save area
// (where everything the game writes lives), and whole-file reads through those mappings.
//
// Names use "/" or "\" as separators. A relative name is taken below the folder; an
// absolute name counts only when it lies inside the program folder or the save area.
// The save area is never left: a name with a ".." component, or an absolute name outside
// both folders, maps to the empty path. Reads from the program folder fall back to a
// case-insensitive match of each path component.
#pragma once

#include <cstdint>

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
// then left as it was.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int32_t size);
