/*
 * Holds whole files in memory and gives scripts numbered handles to them. LoadSave_fopen loads the
 * bytes, reads and writes move one shared position through them, and LoadSave_fclose stores the
 * whole content in the save area when the mode allowed writing. Two tables, one for text and one
 * for binary files, keep the open files, and a script function looks up its slot from argument 0
 * before it touches the file. What a script writes is stored at close, so FileBin_CloseAll has to
 * run before the program ends to store files the script left open.
 */
#include "data/file_handles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "data/file_locations.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"

// The mode letters are looked for anywhere in the string, so "rw" means load and allow writing.
// Returns null when a name or mode is missing, or when a file opened just for reading cannot be
// loaded.
LoadSaveFile* LoadSave_fopen(const char* fullPath, const char* mode) {
    if (!fullPath || !mode) return nullptr;
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool read = std::strchr(mode, 'r') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;
    const bool write = std::strchr(mode, 'w') != nullptr || append || std::strchr(mode, '+') != nullptr;
    uint8_t* data = nullptr;
    int32_t size = 0;
    // Modes with only 'w' load nothing and start with an empty file, also "wb+".
    if (read || append) {
        data = LoadSave_ReadBundleFile(fullPath, &size);
        if (!data) data = LoadSave_ReadSaveFile(fullPath, &size);
    }
    // A file that is not there is a failure only for plain reading. With "rw" or "a" the object
    // starts empty and the file comes into being at close.
    if (!data && !write) return nullptr;
    auto* file = new LoadSaveFile;
    if (data) {
        file->bytes.assign(data, data + std::max(size, 0));
        MemoryManager::Free(data);
        // Text reading starts behind a UTF-8 byte order mark. The three bytes stay in the buffer,
        // so writing the file back keeps them.
        if (text && file->bytes.size() > 2 && file->bytes[0] == 0xEF && file->bytes[1] == 0xBB && file->bytes[2] == 0xBF)
            file->position = 3;
        // Comes after the check for the mark, so that appending starts at the end in any case.
        if (append) file->position = static_cast<int64_t>(file->bytes.size());
    }
    if (write) {
        file->writeName = fullPath;
        // Set at opening and not at the first write, so a file opened for writing is stored at
        // close even if nothing was written to it.
        file->writeBack = true;
    }
    file->isText = text;
    return file;
}

// The object is deleted whether or not the save worked, so the pointer must not be used after this
// call. False means a null file or a failed save.
bool LoadSave_fclose(LoadSaveFile* file) {
    if (!file) return false;
    bool ok = true;
    if (file->writeBack && !file->writeName.empty())
        ok = LoadSave_WriteSaveFile(file->writeName.c_str(), file->bytes.data(), static_cast<int32_t>(file->bytes.size()));
    delete file;
    return ok;
}

// At the end it gives 0xFF and still moves the position on. A real byte of 255 looks the same, so
// callers that must tell them apart ask LoadSave_Eof first.
int32_t LoadSave_ReadByte(LoadSaveFile* file) {
    if (LoadSave_Eof(file)) {
        ++file->position;
        return 0xFF;
    }
    return file->bytes[static_cast<size_t>(file->position++)];
}

// Returns bytes and not items as fread does, and copies a partial last item too: size 4 and count
// 3 with 10 bytes left copies 10 and returns 10.
int64_t LoadSave_Read(LoadSaveFile* file, void* memory, int64_t size, int64_t count) {
    if (size <= 0 || count <= 0 || !memory) return 0;
    // Negative when the position lies past the end; the limit of zero below then makes the read
    // copy nothing.
    const int64_t available = static_cast<int64_t>(file->bytes.size()) - file->position;
    const int64_t n = std::min(size * count, std::max<int64_t>(available, 0));
    if (n > 0) std::memcpy(memory, file->bytes.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

// Overwrites in place and grows the buffer only when the write runs past its end. It writes
// everything or nothing, and the position moves only on success.
int64_t LoadSave_Write(LoadSaveFile* file, const void* memory, int64_t size, int64_t count) {
    if (size <= 0 || count <= 0 || !memory) return 0;
    const int64_t n = size * count;
    const int64_t end = file->position + n;
    if (end > 0x7FFFFFFF) return 0;  // a file object holds at most 2 GB
    if (end > static_cast<int64_t>(file->bytes.size())) {
        try {
            // The new bytes are zero, which also fills a gap left by seeking past the end: writing
            // 2 bytes at position 14 of a 10-byte file gives 16 bytes, with 10 to 13 zero.
            file->bytes.resize(static_cast<size_t>(end));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    std::memcpy(file->bytes.data() + file->position, memory, static_cast<size_t>(n));
    file->position = end;
    return n;
}

// Origin 0 counts from the start and 1 from the current position; both stop at zero but may go
// past the end. Any origin other than 0, 1 and 2 leaves the position alone.
int64_t LoadSave_Seek(LoadSaveFile* file, int64_t offset, int32_t origin) {
    const int64_t size = static_cast<int64_t>(file->bytes.size());
    switch (origin) {
        case 0: file->position = std::max<int64_t>(offset, 0); break;
        case 1: file->position = std::max<int64_t>(file->position + offset, 0); break;
        // Here the offset counts backwards from the end, unlike fseek: in a file of 100 bytes an
        // offset of 10 gives 90. A negative offset gives the end and one that is too large gives
        // the start.
        case 2: file->position = size - std::min(size, std::max<int64_t>(offset, 0)); break;
        default: break;
    }
    return file->position;
}

int64_t LoadSave_Tell(const LoadSaveFile* file) { return file->position; }

bool LoadSave_Eof(const LoadSaveFile* file) { return file->position >= static_cast<int64_t>(file->bytes.size()); }

// Also true at the end of the file, so a last line without a line end still finishes. The position
// does not move.
bool LoadSave_Eoln(const LoadSaveFile* file) {
    if (LoadSave_Eof(file)) return true;
    const uint8_t c = file->bytes[static_cast<size_t>(file->position)];
    return c == '\r' || c == '\n';
}

// Skips white space first, line ends included, so a number on a later line is found as well. With
// nothing left it returns 0.
double LoadSave_ReadReal(LoadSaveFile* file) {
    const int64_t size = static_cast<int64_t>(file->bytes.size());
    while (file->position < size && std::isspace(file->bytes[static_cast<size_t>(file->position)])) ++file->position;
    if (file->position >= size) return 0.0;
    // A zero-terminated copy of the next word, so the conversion stops at the file's end. The first
    // 4096 bytes of it do unless a number fills them all (then the whole word is taken), so a long
    // word that is no number costs little however often it is tried.
    int64_t end = file->position;
    while (end < size && !std::isspace(file->bytes[static_cast<size_t>(end)]) && end - file->position < 4096) ++end;
    for (;;) {
        std::string word(file->bytes.begin() + file->position, file->bytes.begin() + end);
        char* stop = nullptr;
        const double value = std::strtod(word.c_str(), &stop);
        const bool wholeWindow = stop == word.c_str() + word.size();
        // The number filled the whole window and the word goes on, so it may have been cut in the
        // middle. The window is widened to the end of the word, which makes this condition false
        // next time: there are at most two rounds.
        if (wholeWindow && end < size && !std::isspace(file->bytes[static_cast<size_t>(end)])) {
            while (end < size && !std::isspace(file->bytes[static_cast<size_t>(end)])) ++end;
            continue;
        }
        // Moves only past the characters that were converted: "12abc" gives 12 and stops at "abc",
        // while "abc" gives 0 and stays where it is.
        file->position += stop - word.c_str();
        return value;
    }
}

// Writes a lone '\n' as "\r\n" and leaves an existing "\r\n" as it is: "a\nb\r\n" becomes
// "a\r\nb\r\n". The result counts the added characters.
int64_t LoadSave_WriteText(LoadSaveFile* file, const char* text) {
    if (!text) return 0;
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return LoadSave_Write(file, out.data(), 1, static_cast<int64_t>(out.size()));
}

// ---- Handles -------------------------------------------------------------------------------

namespace {

// The slot owns its file until LoadSave_fclose deletes it. The state alone decides whether the
// slot is free, so it has to go back to 0 on closing.
struct TextSlot {
    int32_t state = 0;  // 0 closed, 1 reading, 2 writing
    std::string name;
    LoadSaveFile* file = nullptr;
};

// Needs its own inUse flag because mode 0 already means reading. The name is the full path, kept
// so that F_FileBinRewrite can open the file again.
struct BinarySlot {
    bool inUse = false;
    std::string name;
    int32_t mode = 0;  // 0 read, 1 write, 2 read and write; others neither read nor write
    LoadSaveFile* file = nullptr;
};

// The index is the handle given to the script. Slot 0 is never handed out, since the searches
// start at 1. The tables are separate, so text handle 1 and binary handle 1 can be open together
// on different files.
TextSlot g_TextFiles[FILE_HANDLE_SLOTS];
BinarySlot g_BinaryFiles[FILE_HANDLE_SLOTS];

// Gives each script function the one signature under which it is handed to Function_Add.
#define FILE_BUILTIN(name) \
    void name([[maybe_unused]] RValue& result, VXObjectBase*, VXObjectBase*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* argv)

inline RValue* A(RValue* argv, int argc, int i) { return Arg_OrUndefined(argv, argc, i); }
inline int32_t Int(RValue* argv, int argc, int i) { return Arg_GetInt32(A(argv, argc, i), 0); }
inline const char* Text(RValue* argv, int argc, int i) { return Arg_GetString(A(argv, argc, i), 0); }

void Log(const char* format, const char* text) {
    // Without a debug console the message is dropped.
    if (g_DebugConsole) g_DebugConsole->Output(format, text);
}

// Finds the lowest free slot but does not claim it; OpenText does that once the file is there. An
// opening that fails in between therefore leaves the slot free.
int32_t FreeTextSlot() {
    for (int32_t i = 1; i < FILE_HANDLE_SLOTS; ++i)
        if (g_TextFiles[i].state == 0) return i;
    Runtime_ReportError("Cannot open another file (maximum exceeded).");
    return -1;
}

int32_t FreeBinarySlot() {
    for (int32_t i = 1; i < FILE_HANDLE_SLOTS; ++i)
        if (!g_BinaryFiles[i].inUse) return i;
    Runtime_ReportError("Cannot open another file (maximum exceeded).");
    return -1;
}

// From here on the slot owns the file, and its handle is valid for the functions that want this
// state.
void OpenText(int32_t slot, const std::string& name, LoadSaveFile* file, int32_t state) {
    TextSlot& s = g_TextFiles[slot];
    s.name = name;
    s.file = file;
    s.state = state;
}

// The full path for reading a name: the save area when it is there, else the program folder
// when it is there; "" otherwise.
std::string ResolveExisting(const char* name) {
    char path[LOADSAVE_MAX_PATH] = "";
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_SavePath(path, sizeof path, name);
    } else if (LoadSave_BundleFileExists(name)) {
        LoadSave_BundlePath(path, sizeof path, name);
    }
    return path;
}

// The buffer starts empty, and the text writers take an empty result as no path to open.
std::string SavePathOf(const char* name) {
    char path[LOADSAVE_MAX_PATH] = "";
    LoadSave_SavePath(path, sizeof path, name);
    return path;
}

// The text slot of argument 0 in the state wanted, or null after the runtime error.
TextSlot* TextArg(RValue* argv, int argc, int32_t state) {
    const int32_t h = Int(argv, argc, 0);
    // The range is checked before the table is indexed. A handle opened for writing is refused
    // where reading is wanted, and the other way round.
    if (h >= 1 && h < FILE_HANDLE_SLOTS && g_TextFiles[h].state == state && g_TextFiles[h].file) return &g_TextFiles[h];
    Runtime_ReportError(state == 1 ? "File is not opened for reading." : "File not opened for writing.");
    return nullptr;
}

// Checks only that the slot is open. Whether its mode allows reading or writing is left to the
// byte functions.
BinarySlot* BinaryArg(RValue* argv, int argc, const char* error) {
    const int32_t h = Int(argv, argc, 0);
    if (h >= 1 && h < FILE_HANDLE_SLOTS && g_BinaryFiles[h].inUse && g_BinaryFiles[h].file) return &g_BinaryFiles[h];
    // The message goes in as an argument, so a percent sign in it would not be read as a format.
    Runtime_ReportError("%s", error);
    return nullptr;
}

FILE_BUILTIN(F_FileTextOpenRead) {
    // Set first, so each early return below hands -1 to the script.
    result = -1.0;
    const char* name = Text(argv, argc, 0);
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    // The save area comes first, so a player's own copy of a file is found before the shipped one
    // of the same name.
    const std::string path = ResolveExisting(name);
    if (path.empty()) {
        Log("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
    if (!file) {
        Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenText(slot, path, file, 1);
    result = static_cast<double>(slot);
}

// Mode "w" loads nothing, so the earlier content is replaced when the handle is closed, even if
// the script writes nothing.
FILE_BUILTIN(F_FileTextOpenWrite) {
    result = -1.0;
    const char* name = Text(argv, argc, 0);
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    const std::string path = SavePathOf(name);
    // The content is stored only at close, and the folder is made ready for that now.
    if (!path.empty()) LoadSave_CreateParentDirectory(path.c_str());
    LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "w");
    if (!file) {
        Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenText(slot, path, file, 2);
    result = static_cast<double>(slot);
}

FILE_BUILTIN(F_FileTextOpenAppend) {
    result = -1.0;
    const char* name = Text(argv, argc, 0);
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    const std::string path = SavePathOf(name);
    // Copies only while the save area has no file of this name. Otherwise each opening would put
    // the shipped content over what was appended before.
    if (!path.empty() && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        // A shipped file is appended to as a private copy in the save area.
        int32_t size = 0;
        if (uint8_t* bytes = LoadSave_ReadBundleFile(name, &size)) {
            LoadSave_WriteSaveFile(name, bytes, size);
            MemoryManager::Free(bytes);
        }
    }
    if (!path.empty()) LoadSave_CreateParentDirectory(path.c_str());
    // Loads the bytes already there and puts the position behind them. The slot gets the writing
    // state, so the reading functions refuse this handle.
    LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), "a+");
    if (!file) {
        Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return;
    }
    OpenText(slot, path, file, 2);
    result = static_cast<double>(slot);
}

FILE_BUILTIN(F_FileTextOpenFromString) {
    result = -1.0;
    RValue* arg = A(argv, argc, 0);
    // Anything but a string is refused, not converted to text.
    if (arg->Kind() != KIND_STRING) {
        if (g_DebugConsole) g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int32_t slot = FreeTextSlot();
    if (slot < 0) return;
    const char* text = Arg_GetString(arg, 0);
    auto* file = new LoadSaveFile;
    // The characters are copied without the closing zero, so the file does not depend on the
    // argument afterwards. It gets no name to write to, so closing it stores nothing.
    file->bytes.assign(text, text + std::strlen(text));
    file->isText = true;
    OpenText(slot, "FileFromString", file, 1);
    result = static_cast<double>(slot);
}

// A handle outside the table is an error, but one whose slot is already closed is passed over, so
// closing twice does nothing. The number can be given out again afterwards.
FILE_BUILTIN(F_FileTextClose) {
    const int32_t h = Int(argv, argc, 0);
    if (h < 1 || h >= FILE_HANDLE_SLOTS) {
        Runtime_ReportError("Trying to close text file that has not been opened.");
        return;
    }
    TextSlot& s = g_TextFiles[h];
    if (s.state == 0) return;
    s.name.clear();
    LoadSave_fclose(s.file);
    s.file = nullptr;
    s.state = 0;
}

// Reads up to the line end without passing it. With "ab\r\ncd" the first call gives "ab" and
// further calls give an empty string until F_FileTextReadln has moved past the line end; then "cd"
// follows.
FILE_BUILTIN(F_FileTextReadString) {
    RValue_SetString(&result, "");
    TextSlot* s = TextArg(argv, argc, 1);
    if (!s) return;
    std::string out;
    while (!LoadSave_Eof(s->file)) {
        const int32_t c = LoadSave_ReadByte(s->file);
        if (c == '\r' || c == '\n') {
            --s->file->position;  // the line end stays to be read
            break;
        }
        // Bytes of 255 are left out of the result.
        if (c != 0xFF) out += static_cast<char>(c);
    }
    RValue_SetString(&result, out.c_str(), static_cast<int32_t>(out.size()));
}

FILE_BUILTIN(F_FileTextReadReal) {
    result = 0.0;
    if (TextSlot* s = TextArg(argv, argc, 1)) result = LoadSave_ReadReal(s->file);
}

// Returns the rest of the line together with its line end. Only '\n' ends it, so a lone '\r' is
// taken into the result, whereas F_FileTextReadString stops there.
FILE_BUILTIN(F_FileTextReadln) {
    RValue_SetString(&result, "");
    TextSlot* s = TextArg(argv, argc, 1);
    if (!s) return;
    std::string out;
    while (!LoadSave_Eof(s->file)) {
        const int32_t c = LoadSave_ReadByte(s->file);
        out += static_cast<char>(c);
        if (c == '\n') break;
    }
    RValue_SetString(&result, out.c_str(), static_cast<int32_t>(out.size()));
}

FILE_BUILTIN(F_FileTextEof) {
    // True for a handle that cannot be read as well, so a script loop that runs until the end of
    // the file stops.
    result = true;
    if (TextSlot* s = TextArg(argv, argc, 1)) result = LoadSave_Eof(s->file);
}

FILE_BUILTIN(F_FileTextEoln) {
    // As with the end of the file, a handle that cannot be read answers true.
    result = true;
    if (TextSlot* s = TextArg(argv, argc, 1)) result = LoadSave_Eoln(s->file);
}

FILE_BUILTIN(F_FileTextWriteString) {
    const char* text = Text(argv, argc, 1);
    if (TextSlot* s = TextArg(argv, argc, 2)) LoadSave_WriteText(s->file, text);
}

FILE_BUILTIN(F_FileTextWriteReal) {
    const double value = Arg_GetReal(A(argv, argc, 1), 0);
    TextSlot* s = TextArg(argv, argc, 2);
    if (!s) return;
    char text[64];
    // Six significant digits are written, so 1234567 becomes "1.23457e+06 " and reads back as
    // 1234570. The space parts the number from the next one for F_FileTextReadReal.
    std::snprintf(text, sizeof text, "%g ", value);
    LoadSave_WriteText(s->file, text);
}

FILE_BUILTIN(F_FileTextWriteln) {
    // LoadSave_WriteText turns this into "\r\n".
    if (TextSlot* s = TextArg(argv, argc, 2)) LoadSave_WriteText(s->file, "\n");
}

// Mode 0 only reads, mode 1 starts empty, and any other mode loads what is there and allows
// writing. The slot is filled only once the file is open, so a failure leaves it free and returns
// -1.
FILE_BUILTIN(F_FileBinOpen) {
    result = -1.0;
    const char* name = Text(argv, argc, 0);
    const int32_t mode = Int(argv, argc, 1);
    const int32_t slot = FreeBinarySlot();
    if (slot < 0) return;
    std::string path = ResolveExisting(name);
    // A file found nowhere gets a path in the save area, so the writing modes can create it. In
    // mode 0 the opening then fails.
    if (path.empty()) path = SavePathOf(name);
    LoadSaveFile* file = nullptr;
    if (!path.empty()) {
        if (mode != 0) LoadSave_CreateParentDirectory(SavePathOf(path.c_str()).c_str());
        file = LoadSave_fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    }
    if (!file) {
        Log("Error opening binary file %s\n", name);
        return;
    }
    BinarySlot& s = g_BinaryFiles[slot];
    s.inUse = true;
    s.name = path;
    s.mode = mode;
    s.file = file;
    result = static_cast<double>(slot);
}

FILE_BUILTIN(F_FileBinRewrite) {
    BinarySlot* s = BinaryArg(argv, argc, "Trying to rewrite unopened file.");
    if (!s) return;
    // Closing stores the old content if the file was writable; the new object then starts empty,
    // as "wb+" loads nothing.
    LoadSave_fclose(s->file);
    s->file = LoadSave_fopen(s->name.c_str(), "wb+");
    // Only writing is allowed from now on, so F_FileBinReadByte reports an error for this handle.
    s->mode = 1;
}

// Unlike the text version, a handle that is already closed is reported as an error.
FILE_BUILTIN(F_FileBinClose) {
    BinarySlot* s = BinaryArg(argv, argc, "Trying to close unopened file.");
    if (!s) return;
    LoadSave_fclose(s->file);
    s->file = nullptr;
    s->name.clear();
    s->inUse = false;
}

FILE_BUILTIN(F_FileBinPosition) {
    result = 0.0;
    if (BinarySlot* s = BinaryArg(argv, argc, "File is not opened.")) result = static_cast<double>(LoadSave_Tell(s->file));
}

FILE_BUILTIN(F_FileBinSize) {
    result = 0.0;
    BinarySlot* s = BinaryArg(argv, argc, "File is not opened.");
    if (!s) return;
    const int64_t here = LoadSave_Tell(s->file);
    // Seeking to the end returns the position there, which is the size and counts bytes written
    // but not yet stored.
    result = static_cast<double>(LoadSave_Seek(s->file, 0, 2));
    // Puts the position back, so asking for the size does not disturb reading or writing.
    LoadSave_Seek(s->file, here, 0);
}

// A negative position becomes 0. One past the end is kept, and a write there fills the gap: one
// byte written at position 5 of an empty file makes it 6 bytes long.
FILE_BUILTIN(F_FileBinSeek) {
    const int32_t position = Int(argv, argc, 1);
    if (BinarySlot* s = BinaryArg(argv, argc, "File is not opened.")) LoadSave_Seek(s->file, position, 0);
}

FILE_BUILTIN(F_FileBinReadByte) {
    result = 0.0;
    BinarySlot* s = BinaryArg(argv, argc, "File is not opened.");
    if (!s) return;
    // The end is checked before reading, so a result of 255 is a real byte of the file. After an
    // error the result stays 0.
    if ((s->mode != 0 && s->mode != 2) || LoadSave_Eof(s->file)) {
        Runtime_ReportError("Error reading byte.");
        return;
    }
    result = static_cast<double>(LoadSave_ReadByte(s->file));
}

FILE_BUILTIN(F_FileBinWriteByte) {
    const int32_t value = Int(argv, argc, 1);
    BinarySlot* s = BinaryArg(argv, argc, "File is not opened.");
    // A handle whose mode does not allow writing is passed over without an error.
    if (!s || (s->mode != 1 && s->mode != 2)) return;
    // Only the low eight bits are written: 256 gives 0 and -1 gives 255.
    const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
    LoadSave_Write(s->file, &byte, 1, 1);
}

}  // namespace

// Closes both tables in one loop, as they have the same size. Each slot is reset because
// LoadSave_fclose deletes its file and the old pointer must not stay. Handles a script still holds
// are refused afterwards until their numbers are given out again.
void FileBin_CloseAll() {
    for (int32_t i = 1; i < FILE_HANDLE_SLOTS; ++i) {
        BinarySlot& b = g_BinaryFiles[i];
        if (b.inUse) LoadSave_fclose(b.file);
        b = BinarySlot{};
        // Text files open for writing are written back too, so nothing the game wrote is lost.
        TextSlot& t = g_TextFiles[i];
        if (t.state != 0) LoadSave_fclose(t.file);
        t = TextSlot{};
    }
}

// The functions are local to this code, so scripts reach them through the names added here. The
// number beside each name equals the count of arguments the function reads, and the two should
// change together.
void FileHandleBuiltins_Register() {
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1);
    Function_Add("file_text_close", F_FileTextClose, 1);
    Function_Add("file_text_read_string", F_FileTextReadString, 1);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1);
    Function_Add("file_text_readln", F_FileTextReadln, 1);
    Function_Add("file_text_eof", F_FileTextEof, 1);
    Function_Add("file_text_eoln", F_FileTextEoln, 1);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1);
    Function_Add("file_bin_open", F_FileBinOpen, 2);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1);
    Function_Add("file_bin_close", F_FileBinClose, 1);
    Function_Add("file_bin_position", F_FileBinPosition, 1);
    Function_Add("file_bin_size", F_FileBinSize, 1);
    Function_Add("file_bin_seek", F_FileBinSeek, 2);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2);
}
