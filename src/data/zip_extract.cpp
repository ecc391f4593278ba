/*
 * Unpacks a zip archive entry by entry through libzip. Each stored name is first checked and
 * turned into a relative path, then the entry's stated size is looked up, and its data is streamed
 * to disk through a temporary file. A skipped or failed entry does not stop the loop; the next one
 * is tried.
 */
#include "data/zip_extract.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/console.h"

namespace {

namespace fs = std::filesystem;

// The entry name as a relative path inside the destination, or false when it would leave it.
bool SafeRelativeName(const char* stored, std::string* out) {
    std::string name = stored ? stored : "";
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty() || name[0] == '/') return false;
    // A name such as "C:file" has no leading slash but still names a drive, so it needs a test of
    // its own.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Whole parts are compared: "a/../b" is refused at its second part, while "a..b" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    *out = name;
    return true;
}

enum class EntryResult { Written, Short, Failed };

// Streams one entry into a temporary file beside its place, then renames it there. An entry
// whose data ends before its stated size is Short: nothing is written for it.
EntryResult WriteEntry(zip_t* archive, const char* storedName, zip_uint64_t size, const fs::path& target) {
    zip_file_t* entry = zip_fopen(archive, storedName, ZIP_FL_NOCASE);
    if (!entry) return EntryResult::Failed;
    std::error_code ec;
    // The error code is not looked at here; a folder that could not be made shows up when the
    // temporary file fails to open.
    fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    temporary += ".part";
    bool ok = true;
    bool shortRead = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        ok = static_cast<bool>(out);
        std::vector<char> block(64 * 1024);
        zip_uint64_t done = 0;
        while (ok && done < size) {
            // For 100000 bytes this asks for 65536, then for 34464.
            zip_uint64_t want = std::min<zip_uint64_t>(block.size(), size - done);
            zip_int64_t got = zip_fread(entry, block.data(), want);
            if (got < 0) {
                ok = false;
                break;
            }
            // The library fills every read it can, so a short one means the data has ended.
            if (static_cast<zip_uint64_t>(got) < want) shortRead = true;
            out.write(block.data(), got);
            ok = static_cast<bool>(out);
            done += static_cast<zip_uint64_t>(got);
            if (shortRead) break;
        }
        if (ok && done != size) ok = false;
        // Flushed before the last check, so that a write error still held in the stream's buffer
        // counts as a failure. The block's end then closes the file, which Windows needs before
        // the rename.
        out.flush();
        ok = ok && static_cast<bool>(out);
    }
    zip_fclose(entry);
    if (ok) {
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temporary, ec);
    if (ok) return EntryResult::Written;
    return shortRead ? EntryResult::Short : EntryResult::Failed;
}

}  // namespace

int32_t Zip_Extract(const char* archivePath, const char* destination) {
    int error = 0;
    zip_t* archive = archivePath ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        g_DebugConsole->Output("Unable to open %s for decompression\n", archivePath ? archivePath : "");
        return 0;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    fs::path root = destination ? destination : "";
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* stored = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        std::string relative;
        if (!SafeRelativeName(stored, &relative)) {
            g_DebugConsole->Output("UNZIP: skipping entry %s outside the destination folder\n", stored ? stored : "");
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(archive, stored, ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        if (st.size == 0) continue;  // folders and empty files
        // The path must be relative here: joining an absolute one with "/" would drop the root.
        switch (WriteEntry(archive, stored, st.size, root / relative)) {
            case EntryResult::Written: break;
            case EntryResult::Short: g_DebugConsole->Output("read underflow detected\n"); break;
            case EntryResult::Failed: g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n"); break;
        }
    }
    zip_close(archive);
    // Skipped and failed entries are counted too, so this is not the number of files written.
    return static_cast<int32_t>(count);
}
