// Whole-file byte objects (a file read into memory, worked on there and written back whole to
// the save area on close) and the script handles over them: 31 text and 31 binary slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LoadSaveFile {
    // The file's bytes; the size is the file's size, growing as writes pass the end.
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    bool isText = false;
    std::string writeName;  // where the bytes go back to; empty when never written
    bool writeBack = false;
};

// Opens a full path (already mapped by the caller). The mode letters "t", "r", "w", "a" and
// "+" are looked for anywhere in the mode: "r" or "a" read the file (program folder first, then
// the save area); "w", "a" or "+" make the object written back on close ("a" starting at the
// end). Null only when nothing was read and nothing will be written.
LoadSaveFile* LoadSave_fopen(const char* fullPath, const char* mode);
// Writes the bytes back when opened for writing (false when that write failed), then frees.
bool LoadSave_fclose(LoadSaveFile* file);

// At the end: moves one further and returns 0xFF.
int32_t LoadSave_ReadByte(LoadSaveFile* file);
int64_t LoadSave_Read(LoadSaveFile* file, void* memory, int64_t size, int64_t count);
int64_t LoadSave_Write(LoadSaveFile* file, const void* memory, int64_t size, int64_t count);
// Origin 0 start, 1 current, 2 end (the offset counted back from it); other origins leave
// the position. Returns the position.
int64_t LoadSave_Seek(LoadSaveFile* file, int64_t offset, int32_t origin);
int64_t LoadSave_Tell(const LoadSaveFile* file);
bool LoadSave_Eof(const LoadSaveFile* file);
bool LoadSave_Eoln(const LoadSaveFile* file);
// Skips white space, then reads a number (0 and no move when there is none); never reads
// past the file's bytes.
double LoadSave_ReadReal(LoadSaveFile* file);
// Writes the text with each line feed not preceded by a carriage return as CR LF.
int64_t LoadSave_WriteText(LoadSaveFile* file, const char* text);

constexpr int32_t FILE_HANDLE_SLOTS = 32;  // handles 1 to 31

// Closes every text and binary handle still open, writing back those opened for writing.
void FileBin_CloseAll();

void FileHandleBuiltins_Register();
