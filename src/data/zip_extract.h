// Extraction of zip archives into a folder (the engine side of zip_unzip).
#pragma once

#include <cstdint>

// Extracts every entry of the archive under the destination folder, creating the folders that
// entry names mention; returns the archive's entry count, 0 when it cannot be opened ("Unable to
// open %s for decompression" on the debug console). "\" in names counts as "/"; names that are
// absolute, carry a drive letter or a ".." part are skipped with a console line. Each file is
// streamed into a temporary file beside its place and renamed there once complete, so a failed
// or short read leaves no partial file (and a file already there as it was). An entry whose data
// ends before its stated size gives one "read underflow detected" line, any other failure one
// "UNZIP: Failed to write compressed file entry :o" line.
int32_t Zip_Extract(const char* archive, const char* destination);
