// Whole-file writes that never leave a torn file: the bytes go to a temporary file in the
// same folder, which is flushed, synced and renamed over the old file.
#pragma once

#include <cstddef>
#include <string>

// Makes the missing folders of path, then writes size bytes as the whole file. On any failure
// (folder not writable, disk full, file size limit) returns false with a one-line reason in
// error, removes the temporary file and leaves an existing file at path untouched.
bool Files_WriteWholeSafely(const char* path, const void* bytes, size_t size, std::string* error);
