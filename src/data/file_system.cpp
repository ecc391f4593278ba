/*
 * Implements the script functions for files, folders, wildcard searches and the splitting of file
 * names, and hands them to the function table under their script names. Those that touch the disk
 * first map the script's name into the save area, the program folder or both, and treat an empty
 * mapped path as a refusal. Changes are made through the save mapping, while lookups also consider
 * the program folder. The filename functions work on the text as given, except that the folder of
 * a bare name is found by looking for the file. A search keeps its results in one shared list,
 * which file_find_first fills and file_find_next steps through.
 */
#include "data/file_system.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "data/file_locations.h"
#include "platform/file_ops.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"

// Steps through pattern and name together and calls itself just for what follows a "*". Both texts
// are taken byte by byte, so "?" stands for one byte, not for one UTF-8 character.
bool FileFind_Match(const char* pattern, const char* name) {
    for (;;) {
        if (*pattern == '\0') return *name == '\0';
        // Lets a closing ".*" match a name without an extension: for "*.*" and "readme", the "*"
        // takes the whole name and ".*" is then compared with the empty rest.
        if (*name == '\0' && std::strcmp(pattern, ".*") == 0) return true;
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (*pattern == '\0') return true;
            // Tries the remaining pattern at every tail of the name, the empty one included,
            // before giving up. "*.txt" on "a.b.txt" fails at the first dot and succeeds at the
            // second.
            for (const char* rest = name;; ++rest) {
                if (FileFind_Match(pattern, rest)) return true;
                if (*rest == '\0') return false;
            }
        }
        // Comes after the "*" case, since a "*" may still match when the name has run out, as "a*"
        // does with "a".
        if (*name == '\0') return false;
        // The casts matter because tolower is undefined for negative values, which bytes above 127
        // are where char is signed.
        if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                                   std::tolower(static_cast<unsigned char>(*name)))
            return false;
        ++pattern;
        ++name;
    }
}

std::string Filename_ChangeExt(const std::string& name, const std::string& extension) {
    const size_t dot = name.rfind('.');
    // When the name has a dot, the extension goes in exactly as given and must bring its own:
    // "save.dat" with ".bak" gives "save.bak". A dot is supplied just for a name without one, so
    // "save" with "bak" gives "save.bak" too.
    if (dot != std::string::npos) return name.substr(0, dot) + extension;
    if (!extension.empty() && extension[0] != '.') return name + "." + extension;
    return name + extension;
}

namespace {

// The parameter list each script function here shares, so that it can be registered by pointer.
// The attributes quieten warnings in functions that leave a parameter unused.
#define FS_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

// Int and Text fetch through this, so an argument the script left out is dealt with in one place.
// The pointer already stands at the wanted argument, which is why they convert index 0.
inline RValue* A(RValue* argv, int argc, int i) { return Arg_OrUndefined(argv, argc, i); }
inline int32_t Int(RValue* argv, int argc, int i) { return Arg_GetInt32(A(argv, argc, i), 0); }
inline const char* Text(RValue* argv, int argc, int i) { return Arg_GetString(A(argv, argc, i), 0); }

void SetText(RValue& result, const std::string& text) {
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}

// The return code can be ignored: a null or empty name, a path that is too long and a refusal each
// leave the buffer empty, so callers need to test just for "".
std::string SavePathOf(const char* name) {
    char path[LOADSAVE_MAX_PATH] = "";
    LoadSave_SavePath(path, sizeof path, name);
    return path;
}

std::string BundlePathOf(const char* name) {
    char path[LOADSAVE_MAX_PATH] = "";
    LoadSave_BundlePath(path, sizeof path, name);
    return path;
}

// Names reach the filename functions unmapped, so either separator may occur in them.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

// The full path of a name that exists: the save area first, then the program folder.
std::string ResolveExisting(const char* name) {
    if (LoadSave_SaveFileExists(name)) return SavePathOf(name);
    if (LoadSave_BundleFileExists(name)) return BundlePathOf(name);
    return "";
}

// The one search of the whole program: a new file_find_first discards the previous list. The index
// is that of the name given out last.
struct FileFindList {
    std::vector<std::string> names;
    size_t current = 0;
    bool open = false;
} g_Find;

// Adds the entries of the mapped pattern's folder that match and pass the attribute filter.
void CollectMatches(const std::string& mappedPattern, uint32_t wanted) {
    // The mapping has turned every separator into "/", so looking for that one is enough. The
    // folder keeps its slash and can be put directly before an entry.
    const size_t slash = mappedPattern.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = mappedPattern.substr(0, slash + 1);
    const std::string pattern = mappedPattern.substr(slash + 1);
    std::vector<std::string> entries;
    if (!Files_ListFolder(folder.c_str(), &entries)) return;
    for (const std::string& entry : entries) {
        if (entry == "." || entry == "..") continue;
        if (!FileFind_Match(pattern.c_str(), entry.c_str())) continue;
        const uint32_t attributes = Files_Attributes((folder + entry).c_str());
        bool passes;
        // Folders are listed just when 16 is asked for. Files are all listed for 0 or 16;
        // otherwise they need one of the wanted bits, so 2 gives hidden files and 18 gives folders
        // and hidden files.
        if (attributes & 16) {
            passes = (wanted & 16) != 0;
        } else {
            passes = wanted == 0 || wanted == 16 || (attributes & wanted & (1 | 2 | 4 | 32)) != 0;
        }
        if (!passes) continue;
        // A file present in both the save area and the program folder is listed once, in the place
        // where the save area put it. Names differing in letter case count as different.
        bool listed = false;
        for (const std::string& n : g_Find.names) listed = listed || n == entry;
        if (!listed) g_Find.names.push_back(entry);
    }
}

FS_BUILTIN(F_FileExists) {
    const char* name = Text(argv, argc, 0);
    result = (LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name)) ? 1.0 : 0.0;
}

FS_BUILTIN(F_FileDelete) {
    const char* name = Text(argv, argc, 0);
    result = 0.0;
    // The existence test looks in the save area, so a file that is found just in the program
    // folder gives 0 and stays.
    if (LoadSave_SaveFileExists(name)) result = LoadSave_DeleteSaveFile(name) ? 1.0 : 0.0;
}

FS_BUILTIN(F_FileRename) {
    const char* from = Text(argv, argc, 0);
    const char* to = Text(argv, argc, 1);
    if (!LoadSave_SaveFileExists(from)) return;  // a shipped file is never renamed
    const std::string fromPath = SavePathOf(from);
    const std::string toPath = SavePathOf(to);
    result = (!fromPath.empty() && !toPath.empty() && LoadSave_Rename(fromPath.c_str(), toPath.c_str()) == 0) ? 1.0 : 0.0;
}

FS_BUILTIN(F_FileCopy) {
    // Failure is the starting value, and the last line alone turns it into 0, so the early returns
    // need not set it.
    result = -1.0;
    const char* from = Text(argv, argc, 0);
    const char* to = Text(argv, argc, 1);
    // A copy in the save area is preferred to the shipped file of the same name.
    const std::string source = ResolveExisting(from);
    int32_t size = 0;
    uint8_t* bytes = source.empty() ? nullptr : LoadSave_ReadFile(source.c_str(), &size);
    // The shipped file is tried again by name, which helps when the save-area copy was found but
    // could not be read.
    if (!bytes) bytes = LoadSave_ReadBundleFile(from, &size);
    if (!bytes) {
        if (g_DebugConsole) g_DebugConsole->Output("Unable to open source file %s\n", from);
        return;
    }
    // The copy is written whole and crash-safe; its folders are made on the way.
    const bool written = LoadSave_WriteSaveFile(to, bytes, size);
    // Freed before the result is looked at, so the block is released whether or not the write
    // worked.
    MemoryManager::Free(bytes);
    if (!written) {
        if (g_DebugConsole) g_DebugConsole->Output("Unable to open destination file %s\n", to);
        return;
    }
    result = 0.0;
}

FS_BUILTIN(F_FileAttributes) {
    const char* name = Text(argv, argc, 0);
    const uint32_t mask = static_cast<uint32_t>(Int(argv, argc, 1));
    result = static_cast<double>(LoadSave_FileAttributes(name) & mask);
}

FS_BUILTIN(F_FileFindFirst) {
    const char* pattern = Text(argv, argc, 0);
    const uint32_t wanted = static_cast<uint32_t>(Int(argv, argc, 1));
    // Emptied before anything is looked up, so a search without matches leaves no old names for
    // file_find_next to give out.
    g_Find = FileFindList{};
    const std::string save = SavePathOf(pattern);
    const std::string bundle = BundlePathOf(pattern);
    // The save area goes first, which decides both the order of the names and which of two equal
    // ones is kept.
    if (!save.empty()) CollectMatches(save, wanted);
    if (!bundle.empty()) CollectMatches(bundle, wanted);
    if (g_Find.names.empty()) {
        SetText(result, "");
        return;
    }
    g_Find.open = true;
    SetText(result, g_Find.names[0]);
}

FS_BUILTIN(F_FileFindNext) {
    // With three names, file_find_first gives index 0, two calls here give 1 and 2, and the next
    // gives "". The list stays open but used up, so further calls keep giving "".
    if (!g_Find.open || g_Find.current + 1 >= g_Find.names.size()) {
        if (g_Find.open) g_Find.current = g_Find.names.size();
        SetText(result, "");
        return;
    }
    SetText(result, g_Find.names[++g_Find.current]);
}

FS_BUILTIN(F_FileFindClose) { g_Find = FileFindList{}; }

FS_BUILTIN(F_DirectoryExists) {
    const char* name = Text(argv, argc, 0);
    const std::string save = SavePathOf(name);
    const std::string bundle = BundlePathOf(name);
    result = ((!save.empty() && LoadSave_DirectoryExists(save.c_str())) ||
              (!bundle.empty() && LoadSave_DirectoryExists(bundle.c_str())))
                 ? 1.0
                 : 0.0;
}

FS_BUILTIN(F_DirectoryCreate) {
    const std::string path = SavePathOf(Text(argv, argc, 0));
    result = 0.0;
    if (path.empty()) return;
    LoadSave_CreateDirectoryTree(path.c_str());
    // The answer comes from looking afterwards, not from the call that makes the folders, so a
    // folder that was there already counts as success.
    result = LoadSave_DirectoryExists(path.c_str()) ? 1.0 : 0.0;
}

FS_BUILTIN(F_DirectoryDestroy) {
    const std::string path = SavePathOf(Text(argv, argc, 0));
    // A refused name maps to the empty path, and nothing is deleted then.
    if (!path.empty()) LoadSave_DeleteDirectory(path.c_str());
}

// The name argument, or false for a missing one (the filename_* built-ins then give "").
bool NameArg(RValue* argv, int argc, std::string* name) {
    RValue* v = A(argv, argc, 0);
    // A value that is undefined, whether left out or passed as such, is told apart from an empty
    // text, which counts as a name.
    if (v->Kind() == KIND_UNDEFINED) return false;
    *name = Arg_GetString(v, 0);
    return true;
}

FS_BUILTIN(F_FilenameName) {
    std::string name;
    if (!NameArg(argv, argc, &name)) return SetText(result, "");
    const size_t sep = LastSeparator(name);
    SetText(result, sep == std::string::npos ? name : name.substr(sep + 1));
}

// The folder part of a name, separator included; a bare name is looked up in the folders.
std::string FolderPart(const std::string& name) {
    // "a/b.txt" gives "a/" without touching the disk. A bare "b.txt" gives the folder of the file
    // found, or "" when neither area has it.
    const size_t sep = LastSeparator(name);
    if (sep != std::string::npos) return name.substr(0, sep + 1);
    const std::string resolved = ResolveExisting(name.c_str());
    const size_t slash = LastSeparator(resolved);
    return slash == std::string::npos ? std::string() : resolved.substr(0, slash + 1);
}

FS_BUILTIN(F_FilenameDir) {
    std::string name;
    if (!NameArg(argv, argc, &name)) {
        Runtime_ReportError("null string passed to filename_dir");
        return SetText(result, "");
    }
    std::string dir = FolderPart(name);
    // Drops the closing separator, so "a/b/c.txt" gives "a/b"; the size test keeps the root, and
    // "/c.txt" gives "/".
    if (dir.size() > 1 && IsSeparator(dir.back())) dir.pop_back();
    SetText(result, dir);
}

FS_BUILTIN(F_FilenamePath) {
    std::string name;
    if (!NameArg(argv, argc, &name)) {
        Runtime_ReportError("null string passed to filename_path");
        return SetText(result, "");
    }
    if (name.empty()) return SetText(result, "");
    // Unlike filename_dir this keeps the closing separator: "a/b/c.txt" gives "a/b/".
    std::string path = FolderPart(name);
    if (!path.empty() && !IsSeparator(path.back())) path += '\\';
    SetText(result, path);
}

FS_BUILTIN(F_FilenameDrive) {
    std::string name;
    if (!NameArg(argv, argc, &name)) return SetText(result, "");
    // A test of the text alone: "C:\x" gives "C:", whether or not such a drive exists. The length
    // is checked first so that both characters can be read.
    const bool drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    SetText(result, drive ? name.substr(0, 2) : std::string());
}

FS_BUILTIN(F_FilenameExt) {
    std::string name;
    if (!NameArg(argv, argc, &name)) return SetText(result, "");
    // The last dot counts and is part of the result: "a.tar.gz" gives ".gz".
    const size_t dot = name.rfind('.');
    SetText(result, dot == std::string::npos ? std::string() : name.substr(dot));
}

FS_BUILTIN(F_FilenameChangeExt) {
    std::string name;
    if (!NameArg(argv, argc, &name)) return SetText(result, "");
    SetText(result, Filename_ChangeExt(name, Text(argv, argc, 1)));
}

}  // namespace

// Has to run before scripts can call these functions by name. The number is the count of
// arguments, 0 for file_find_next and file_find_close because they work on the shared search.
void FileSystemBuiltins_Register() {
    Function_Add("file_exists", F_FileExists, 1);
    Function_Add("file_delete", F_FileDelete, 1);
    Function_Add("file_rename", F_FileRename, 2);
    Function_Add("file_copy", F_FileCopy, 2);
    Function_Add("file_attributes", F_FileAttributes, 2);
    Function_Add("file_find_first", F_FileFindFirst, 2);
    Function_Add("file_find_next", F_FileFindNext, 0);
    Function_Add("file_find_close", F_FileFindClose, 0);
    Function_Add("directory_exists", F_DirectoryExists, 1);
    Function_Add("directory_create", F_DirectoryCreate, 1);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1);
    Function_Add("filename_name", F_FilenameName, 1);
    Function_Add("filename_path", F_FilenamePath, 1);
    Function_Add("filename_dir", F_FilenameDir, 1);
    Function_Add("filename_drive", F_FilenameDrive, 1);
    Function_Add("filename_ext", F_FilenameExt, 1);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2);
}
