#include "data/file_locations.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// "\" becomes "/"; the name's components, without empty and "." ones.
std::vector<std::string> SplitName(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

std::string Normalise(const char* name) {
    std::string s = name;
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// Folder-relative part of an absolute name that lies inside one of the folders ("" when
// inside none); a relative name is its own relative part.
bool RelativePart(const std::string& name, const std::string& first, const std::string& second,
                  std::string* relative) {
    if (name.empty() || name[0] != '/') {
        *relative = name;
        return true;
    }
    // A folder named without its final "/" is the folder itself.
    for (const std::string* folder : {&first, &second}) {
        if (folder->empty()) continue;
        if (StartsWith(name, *folder)) {
            *relative = name.substr(folder->size());
            return true;
        }
        if (name.size() + 1 == folder->size() && StartsWith(*folder, name)) {
            relative->clear();
            return true;
        }
    }
    return false;
}

int32_t Store(char* destination, int32_t capacity, const std::string& path) {
    if (!destination || capacity <= 0) return -1;
    if (path.size() + 1 > static_cast<size_t>(capacity)) {
        destination[0] = '\0';
        return -1;
    }
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return 0;
}

int32_t Refuse(char* destination, int32_t capacity) {
    if (destination && capacity > 0) destination[0] = '\0';
    return 0;
}

void* AllocateFileBlock(size_t bytes) { return MemoryManager::Alloc(bytes, __FILE__, __LINE__, false); }
void ReleaseFileBlock(void* block) { MemoryManager::Free(block); }

}  // namespace

int32_t LoadSave_SavePath(char* destination, int32_t capacity, const char* name) {
    if (!name || !*name) {
        Refuse(destination, capacity);
        return -1;
    }
    std::string normal = Normalise(name);
    std::string save = Files_SaveFolder();
    std::string relative;
    bool inside = !save.empty() && RelativePart(normal, save, Files_ProgramFolder(), &relative);
    std::vector<std::string> parts;
    if (inside) {
        parts = SplitName(relative);
        for (const std::string& part : parts) {
            if (part == "..") inside = false;
        }
    }
    if (!inside) {
        if (g_DebugConsole && !save.empty())
            g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n", normal.c_str());
        return Refuse(destination, capacity);
    }
    std::string path = save;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) path.push_back('/');
        path += parts[i];
    }
    return Store(destination, capacity, path);
}

int32_t LoadSave_BundlePath(char* destination, int32_t capacity, const char* name) {
    if (!name || !*name) {
        Refuse(destination, capacity);
        return -1;
    }
    std::string normal = Normalise(name);
    std::string program = Files_ProgramFolder();
    std::string relative;
    if (program.empty() || !RelativePart(normal, program, std::string(), &relative))
        return Refuse(destination, capacity);
    // ".." is resolved by name; one that would climb out of the program folder is refused.
    std::vector<std::string> parts;
    for (std::string& part : SplitName(relative)) {
        if (part != "..") {
            parts.push_back(std::move(part));
        } else if (parts.empty()) {
            return Refuse(destination, capacity);
        } else {
            parts.pop_back();
        }
    }
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined.push_back('/');
        joined += parts[i];
    }
    std::string path = program + joined;
    if (!joined.empty() && !Files_Exists(path.c_str())) {
        std::string found;
        if (Files_FindNoCase(program, joined, &found)) path = found;
    }
    return Store(destination, capacity, path);
}

bool LoadSave_FileExists(const char* fullPath) { return Files_IsReadableFile(fullPath); }

bool LoadSave_SaveFileExists(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    return LoadSave_SavePath(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

bool LoadSave_BundleFileExists(const char* name) {
    char path[LOADSAVE_MAX_PATH];
    return LoadSave_BundlePath(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

uint8_t* LoadSave_ReadFile(const char* fullPath, int32_t* size) {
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
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0]) return nullptr;
    return LoadSave_ReadFile(path, size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) {
    if (size) *size = 0;
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_BundlePath(path, sizeof path, name) != 0 || !path[0]) return nullptr;
    return LoadSave_ReadFile(path, size);
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int32_t size) {
    char path[LOADSAVE_MAX_PATH];
    if (LoadSave_SavePath(path, sizeof path, name) != 0 || !path[0] || size < 0) return false;
    std::string error;
    if (!Files_WriteWholeSafely(path, bytes, static_cast<size_t>(size), &error)) {
        if (g_DebugConsole) g_DebugConsole->Output("Failed to write file '%s': %s\n", path, error.c_str());
        return false;
    }
    return true;
}
