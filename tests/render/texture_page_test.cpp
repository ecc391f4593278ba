// The texture table: slot reuse, UV sizes of pages whose image is smaller than their texture,
// borrowing a fallback texture for a page that is not resident (and letting go of it when the
// fallback's texture is freed), groups and their status.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/bitmap32.h"
#include "render/png_writer.h"
#include "render/texture.h"
#include "render/texture_page.h"
#include "render/sprite_frames.h"

namespace {

class TexturePageTest : public ::testing::Test {
protected:
    void TearDown() override {
        GR_Texture_FreeAll();
        TextureGroups().clear();
        EmbeddedImages().clear();
        EmbeddedImages_FindFallback();
        GR_Texture_SetFallbackSprite(-1);
        Render_SetSpriteFrameResolver(nullptr);
    }
    static std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
        return testpng::WriteRgba(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0x80));
    }
    // A page of the game data held in memory (its blob must outlive the page).
    int32_t GameDataPage(const std::vector<uint8_t>& blob) {
        return GR_Texture_AddFromTXTR(blob.data(), static_cast<int32_t>(blob.size()), false);
    }
    static void MarkGameData(int32_t id, int32_t index) { GR_Texture_Lookup(id)->txtrIndex = index; }
};

TEST_F(TexturePageTest, RunTimeSlotsAreReusedGameDataPagesKeepTheirs) {
    const uint8_t pixels[4 * 4 * 4] = {};
    const int32_t a = GR_Texture_AddFromData(4, 4, pixels, sizeof pixels);
    const int32_t b = GR_Texture_AddFromData(4, 4, pixels, sizeof pixels);
    ASSERT_GE(a, 0);
    EXPECT_EQ(b, a + 1);
    GR_Texture_Free(a);
    EXPECT_EQ(GR_Texture_Lookup(a), nullptr);
    EXPECT_EQ(GR_Texture_AddFromData(4, 4, pixels, sizeof pixels), a);

    const std::vector<uint8_t> blob = Png(8, 8);
    const int32_t page = GameDataPage(blob);
    MarkGameData(page, 0);
    ASSERT_NE(GR_Texture_GetTexture(page), nullptr);
    GR_Texture_Free(page);
    const TexturePage* kept = GR_Texture_Lookup(page);
    ASSERT_NE(kept, nullptr);  // the slot stays with the page for a later load
    EXPECT_EQ(kept->texture, nullptr);
    EXPECT_NE(GR_Texture_AddFromData(4, 4, pixels, sizeof pixels), page);
    GR_Texture_Free(GR_Texture_Count() + 5);  // outside the table: ignored
}

TEST_F(TexturePageTest, UvSizesComeFromTheImageOverItsTexture) {
    const std::vector<uint8_t> png = Png(32, 32);
    const int32_t id = GR_Texture_AddFromData(16, 16, png.data(), static_cast<int32_t>(png.size()));
    ASSERT_GE(id, 0);
    EXPECT_EQ(GR_Texture_Lookup(id)->width, 16);
    EXPECT_EQ(GR_Texture_Lookup(id)->textureWidth, 32);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidthUV(id), 0.5f);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeightUV(id), 0.5f);
    EXPECT_FLOAT_EQ(GR_Texture_GetWidthUV(id + 100), 1.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetHeightUV(-1), 1.0f);
    // Neither raw pixels of that size nor an image: nothing is added.
    const uint8_t junk[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(GR_Texture_AddFromData(16, 16, junk, sizeof junk), -1);
    EXPECT_EQ(GR_Texture_AddFromBlob(junk, sizeof junk), -1);
    // A 32-bit bitmap's pixels make a page of its size; no bitmap, no page.
    const CBitmap32 bitmap(6, 3, 0x00FF00);
    const int32_t fromBitmap = GR_Texture_AddFromBitmap(&bitmap);
    ASSERT_GE(fromBitmap, 0);
    EXPECT_EQ(GR_Texture_Lookup(fromBitmap)->width, 6);
    EXPECT_EQ(GR_Texture_Lookup(fromBitmap)->textureHeight, 3);
    EXPECT_EQ(GR_Texture_AddFromBitmap(nullptr), -1);
}

// A page whose pixels are not in memory draws with the fallback sprite's texture first, else
// the embedded fallback image's; freeing the texture it borrowed takes it from the page too.
TEST_F(TexturePageTest, LoadingPagesBorrowAFallbackUntilItIsFreed) {
    const int32_t external = GR_Texture_AddFromTXTR(nullptr, 0, false);
    MarkGameData(external, 0);
    EXPECT_EQ(GR_Texture_Get(external), nullptr);  // no fallback at all: nothing to draw

    const std::vector<uint8_t> blob = Png(4, 4);
    const int32_t image = GameDataPage(blob);
    MarkGameData(image, 1);
    TPageEntry entry;
    entry.texturePage = static_cast<int16_t>(image);
    EmbeddedImages().push_back({"other", nullptr});
    EmbeddedImages().push_back({"__fallbacktexture_32", &entry});
    EmbeddedImages_FindFallback();
    TexturePage* page = GR_Texture_Get(external);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->borrowed);
    EXPECT_EQ(page->texture, GR_Texture_Lookup(image)->texture);
    EXPECT_EQ(GR_Texture_GetTexture(external), nullptr);  // not its own pixels

    // The embedded image's texture goes (its group unloaded): the borrower lets go of it.
    GR_Texture_Free(image);
    EXPECT_EQ(GR_Texture_Lookup(external)->texture, nullptr);
    EXPECT_FALSE(GR_Texture_Lookup(external)->borrowed);
    EXPECT_EQ(GR_Texture_Get(external), nullptr);

    // The fallback sprite comes first.
    static int32_t s_sprite;
    const uint8_t pixels[2 * 2 * 4] = {};
    s_sprite = GR_Texture_AddFromData(2, 2, pixels, sizeof pixels);
    // Sprite 5 is the fallback; its first frame lies on that page.
    Render_SetSpriteFrameResolver([](int32_t sprite, int32_t frame, SpriteFrameView* out) {
        out->texturePage = sprite == 5 && frame == 0 ? s_sprite : -1;
        return sprite == 5;
    });
    GR_Texture_SetFallbackSprite(5);
    page = GR_Texture_Get(external);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->texture, GR_Texture_Lookup(s_sprite)->texture);
}

TEST_F(TexturePageTest, GroupsOwnTheirPagesAndReportTheirStatus) {
    const std::vector<uint8_t> blob = Png(4, 4);
    const int32_t resident = GameDataPage(blob);
    const int32_t external = GR_Texture_AddFromTXTR(nullptr, 0, false);
    const int32_t shared = GameDataPage(blob);
    std::vector<TextureGroup>& groups = TextureGroups();
    groups.resize(3);
    groups[0].name = "__VX__fonts";
    groups[0].pages = {resident, shared};
    groups[1].name = "__VX";  // too short to be internal
    groups[1].pages = {shared};
    groups[2].name = "level";
    groups[2].pages = {external, 99};
    TextureGroups_AssignPages();
    EXPECT_EQ(GR_Texture_Lookup(resident)->group, 0);
    EXPECT_TRUE(GR_Texture_Lookup(resident)->internalGroup);
    EXPECT_EQ(GR_Texture_Lookup(shared)->group, 1);  // the later group wins
    EXPECT_FALSE(GR_Texture_Lookup(shared)->internalGroup);

    int32_t index = -1;
    EXPECT_EQ(GR_TextureGroup_FindByName("level", &index), &groups[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(GR_TextureGroup_FindByName("Level", nullptr), nullptr);
    EXPECT_EQ(GR_TextureGroup_FindByTexture(shared), &groups[0]);
    EXPECT_EQ(GR_TextureGroup_FindByTexture(-5), nullptr);

    // A page that failed but has its pixels keeps the group loaded; the failure shows anyway.
    GR_Texture_Lookup(shared)->loadFailed = -1;
    GR_TextureGroup_UpdateStatus(0);
    EXPECT_TRUE(groups[0].loaded);
    EXPECT_TRUE(groups[0].failed);
    EXPECT_FALSE(groups[0].fetched);  // no device: no GPU texture yet
    GR_TextureGroup_UpdateStatus(2);  // an external page not loaded
    EXPECT_FALSE(groups[2].loaded);
    GR_Texture_Free(resident);
    EXPECT_FALSE(groups[0].loaded);
}

}  // namespace
