// Native shared libraries: opened by absolute path only (never through the system search
// path), symbols looked up by name, closed once.
#pragma once

#include <string>

struct DynamicLibraryError {
    int code = 0;         // errno at the failure (0 when the loader set none)
    std::string message;  // the loader's text, "" when none
};

// Opens the library at an absolute path (RTLD_NOW | RTLD_LOCAL). Null on failure, with the
// reason in error (when given). A path that does not begin with "/" is refused.
void* DynamicLibrary_Open(const char* absolutePath, DynamicLibraryError* error);
// The address of an exported symbol, null when the library has none of that name (with the
// loader's text in error, when given).
void* DynamicLibrary_Symbol(void* library, const char* name, DynamicLibraryError* error = nullptr);
void DynamicLibrary_Close(void* library);
