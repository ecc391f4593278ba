// Saving PNG files into the save area: what is written decodes back equal, the name's folders are
// made, and a failed save leaves the old file whole with the failing stage's line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/temp_folders.h"
#include "render/image_decode.h"
#include "render/write_png.h"
#include "runtime/console.h"
#include "support/capture_console.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WritePngTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_DebugConsole;
        g_DebugConsole = &log;
    }
    void TearDown() override { g_DebugConsole = saved; }

    // 5 x 3 pixels of distinct colours and alphas.
    static std::vector<uint8_t> Pixels() {
        std::vector<uint8_t> px;
        for (int i = 0; i < 15; ++i)
            px.insert(px.end(), {static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                                 static_cast<uint8_t>(i * 16 + 15)});
        return px;
    }

    TempFolders folders;
    testsupport::CaptureConsole log;
    tagIConsole* saved = nullptr;
};

TEST_F(WritePngTest, WritesRgbaThatDecodesBackEqualMakingTheFolders) {
    const std::vector<uint8_t> px = Pixels();
    ASSERT_TRUE(write_png_file("shots/day one/a.png", px.data(), 5, 3));
    const std::string bytes = ReadAll(folders.Save() + "shots/day one/a.png");
    ASSERT_FALSE(bytes.empty());
    int32_t w = 0, h = 0;
    std::string error;
    uint8_t* back = ReadPNG_DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(std::vector<uint8_t>(back, back + px.size()), px);
    ReadPNG_Free(back);
    // Colour type 6 (RGBA), 8 bits, in the header.
    EXPECT_EQ(static_cast<uint8_t>(bytes[24]), 8);
    EXPECT_EQ(static_cast<uint8_t>(bytes[25]), 6);
    EXPECT_EQ(log.Text(), "");
}

// A save that fails while encoding (libpng refuses a zero width) or while replacing the file
// (the name is a folder) keeps the old file byte for byte and leaves no temporary file.
TEST_F(WritePngTest, AFailedSaveKeepsTheOldFile) {
    const std::vector<uint8_t> px = Pixels();
    ASSERT_TRUE(write_png_file("keep.png", px.data(), 5, 3));
    const std::string before = ReadAll(folders.Save() + "keep.png");
    EXPECT_FALSE(write_png_file("keep.png", px.data(), 0, 3));
    EXPECT_EQ(log.Take(), "[write_png_file] Error during writing header\n");
    EXPECT_EQ(ReadAll(folders.Save() + "keep.png"), before);
    std::filesystem::create_directories(folders.Save() + "taken.png");
    EXPECT_FALSE(write_png_file("taken.png", px.data(), 5, 3));
    EXPECT_EQ(log.Take(), "[write_png_file] Error during end of write");
    int32_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folders.Save())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);  // keep.png and the folder taken.png
    // A name that leaves the save area writes nothing.
    EXPECT_FALSE(write_png_file("../out.png", px.data(), 5, 3));
    EXPECT_FALSE(std::filesystem::exists(folders.Save() + "../out.png"));
}

}  // namespace
