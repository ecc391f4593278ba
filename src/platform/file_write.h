// Crash-safe whole-file writes: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the old file. A failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <string>

// Creates the missing folders of the path first. False with the reason in *error.
bool Files_WriteWholeSafely(const char* path, const void* data, size_t size, std::string* error);
