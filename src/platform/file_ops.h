// Folder and file operations beside the whole-file routines of files.h: the current folder,
// folder trees, removal, renaming, attributes and the temporary folder. Paths use "/".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The process's current folder without a trailing "/" (except the root); "" when unknown.
std::string Files_CurrentFolder();
bool Files_MakeFolder(const char* path);
// Makes the folder and its missing ancestors; true when it exists afterwards.
bool Files_MakeFolderTree(const char* path);
// Removes a folder and everything in it. Symbolic links are removed, never followed; read-only
// files get their write permission back first. False (the folder stays) when any step fails.
bool Files_RemoveTree(const char* path);
bool Files_DeleteFile(const char* path);
// 0 on success, -1 on failure.
int Files_Rename(const char* from, const char* to);
// The path exists and is neither a folder nor a device.
bool Files_IsRegular(const char* path);
// Attribute mask: read-only 1 (not writable), hidden 2 (a name beginning with "."), folder 16,
// archive 32 (regular files); 0 when the path does not exist. System (4) is never set.
uint32_t Files_Attributes(const char* path);
// The names in a folder ("." and ".." included) in the order the system gives them; false
// when the folder cannot be read.
bool Files_ListFolder(const char* path, std::vector<std::string>* names);
std::FILE* Files_Open(const char* path, const char* mode);
// Appends the bytes to the file, made when missing, in one write where the system allows (so
// lines appended by several threads or processes stay whole), and closes it again. 0 on
// success, else the errno of the step that failed.
int Files_AppendText(const char* path, const char* text, size_t size);
// $TMPDIR when set and not empty, else "/tmp".
std::string Files_TempFolder();
