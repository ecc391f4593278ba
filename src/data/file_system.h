// The file, folder and file-name built-ins: tests look in the program folder and the save
// area, every change happens in the save area.
#pragma once

#include <string>

// Case-insensitive wildcard match of a bare name: "*" any run of bytes, "?" one byte, and a
// trailing ".*" also matches a name with no extension (so "*.*" matches every name).
bool FileFind_Match(const char* pattern, const char* name);

// filename_change_ext's rule.
std::string Filename_ChangeExt(const std::string& name, const std::string& extension);

void FileSystemBuiltins_Register();
