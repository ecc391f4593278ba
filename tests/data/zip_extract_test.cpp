// Zip extraction over archives made with libzip: files in sub-folders, folder entries, unsafe
// names and missing archives.
#include "data/zip_extract.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/capture_console.h"
#include "temp_folders.h"

namespace {

// Writes an archive of {name, contents} entries; a name ending in "/" is a folder entry.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The ASSERTs end only this helper, not the calling test.
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, name.c_str(), 0), 0);
            continue;
        }
        // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
        // zip_close. The strings in entries must therefore live until then, which the reference
        // parameter ensures.
        zip_source_t* source = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A file that cannot be opened gives an empty string, so an empty result does not prove the file
// exists.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Redirects the debug console for one test. The old pointer is saved by the member initializer
// before the constructor body replaces it, and the destructor restores it even when an ASSERT
// leaves the test early.
struct ConsoleScope {
    testsupport::CaptureConsole capture;
    tagIConsole* saved = g_DebugConsole;
    ConsoleScope() { g_DebugConsole = &capture; }
    ~ConsoleScope() { g_DebugConsole = saved; }
};

TEST(ZipExtract, FilesAndFoldersLandUnderTheDestination) {
    TempFolders folders;
    ConsoleScope console;
    std::string archive = folders.Root() + "pack.zip";
    std::string big(200000, 'z');
    MakeArchive(archive, {{"maps/", ""}, {"maps/lake.txt", "lumarec"}, {"big.bin", big}});
    std::string out = folders.Save() + "unpacked";
    // The folder entry counts too: one folder and two files give 3.
    EXPECT_EQ(Zip_Extract(archive.c_str(), out.c_str()), 3);
    EXPECT_EQ(ReadFile(out + "/maps/lake.txt"), "lumarec");
    EXPECT_EQ(ReadFile(out + "/big.bin"), big);
    int files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);  // no temporary file left behind
}

// Names that climb out with ".." or start with a drive are not written. A backslash counts as a
// separator, so sub\inner.txt lands in the folder sub.
TEST(ZipExtract, UnsafeNamesAreSkippedAndMissingArchivesGiveZero) {
    TempFolders folders;
    ConsoleScope console;
    std::string archive = folders.Root() + "evil.zip";
    MakeArchive(archive, {{"../escape.txt", "x"}, {"a/../../escape2.txt", "x"}, {"C:/windows.txt", "x"},
                          {"sub\\inner.txt", "kept"}});
    std::string out = folders.Save() + "dest";
    // The result counts the entries walked, not the files written: three are skipped here and it
    // is still 4.
    EXPECT_EQ(Zip_Extract(archive.c_str(), out.c_str()), 4);
    EXPECT_FALSE(std::filesystem::exists(folders.Save() + "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(folders.Root() + "escape2.txt"));
    EXPECT_EQ(ReadFile(out + "/sub/inner.txt"), "kept");
    EXPECT_TRUE(console.capture.Has("UNZIP: skipping entry ../escape.txt"));

    std::string missing = folders.Root() + "missing.zip";
    EXPECT_EQ(Zip_Extract(missing.c_str(), out.c_str()), 0);
    EXPECT_EQ(console.capture.lines.back(), "Unable to open " + missing + " for decompression\n");
}

// An entry whose deflated data ends before the size its headers state: one console line, no
// file (what was at its place stays), and the entries after it are still extracted.
TEST(ZipExtract, AnEntryShorterThanItsStatedSizeIsOneLineAndNoFile) {
    TempFolders folders;
    ConsoleScope console;
    std::string archive = folders.Root() + "short.zip";
    MakeArchive(archive, {{"short.txt", std::string(1000, 'q')}, {"after.txt", "fine"}});
    std::vector<char> bytes;
    {
        // The inner block closes the reader before the same path is opened for writing.
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The first entry's uncompressed size, in its local header and its central record, becomes 3000.
    const uint32_t stated = 3000;
    ASSERT_EQ(std::string(bytes.data(), 4), "PK\3\4");
    // The uncompressed size lies 22 bytes into a zip local header and 24 bytes into a central
    // record. Both are patched so that they agree. memcpy uses the host's byte order, which has to
    // be little-endian like the zip fields.
    std::memcpy(bytes.data() + 22, &stated, 4);
    const size_t central = std::string(bytes.begin(), bytes.end()).find("PK\1\2");
    ASSERT_NE(central, std::string::npos);
    std::memcpy(bytes.data() + central + 24, &stated, 4);
    // The temporary stream closes at the end of the statement, so the changed archive is complete
    // on disk before extraction.
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::string out = folders.Save() + "dest";
    std::filesystem::create_directories(out);
    std::ofstream(out + "/short.txt") << "kept";
    // The entry that failed is counted as well, hence 2.
    EXPECT_EQ(Zip_Extract(archive.c_str(), out.c_str()), 2);
    // Compares the whole list, so any further console line would fail the test.
    EXPECT_EQ(console.capture.lines, std::vector<std::string>{"read underflow detected\n"});
    EXPECT_EQ(ReadFile(out + "/short.txt"), "kept");
    EXPECT_EQ(ReadFile(out + "/after.txt"), "fine");
    // The partial output must be gone as well, not just kept away from the final name.
    EXPECT_FALSE(std::filesystem::exists(out + "/short.txt.part"));
}

}  // namespace
