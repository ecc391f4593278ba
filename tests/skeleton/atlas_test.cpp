/*
 * Feeds short atlas texts to Atlas_Read and compares the pages, regions, host callbacks and error
 * messages that come back. Most tests go through Read, which uses empty callbacks; those about
 * page creation and disposal call Atlas_Read directly and pass a Log as the callbacks' user
 * pointer. CreatePage and DisposePage write one line into that Log per call, so comparing its
 * lines checks the order as well as the count. The Log has to outlive the atlas, because
 * destroying the atlas writes to it.
 */
#include "skeleton/atlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skel {
namespace {

// Without an error pointer the text is expected to parse, so a refusal is reported here as a test
// failure along with its message. With one, a refusal is left for the caller to judge. Either way
// the result is null on refusal, which is why callers assert on it before they dereference.
std::unique_ptr<Atlas> Read(std::string_view text, std::string* error = nullptr) {
    std::string local;
    auto atlas = Atlas_Read(text, "", AtlasCallbacks{}, nullptr, error ? error : &local);
    if (!atlas && !error) ADD_FAILURE() << local;
    return atlas;
}

// The same two regions in both forms: a plain one and one whose whitespace was stripped and that
// lies turned a quarter on the page (its 20 x 50 pixels take 50 x 20 there).
constexpr const char* kCompact =
    "hero.png\n"
    "size: 256, 128\n"
    "filter: Linear, Linear\n"
    "pma: false\n"
    "body\n"
    "bounds: 2, 2, 60, 100\n"
    "arm\n"
    "bounds: 64, 2, 20, 50\n"
    "offsets: 2, 3, 24, 56\n"
    "rotate: 90\n";

// Here the packed size, the original size and the offset stand on separate, indented lines, and
// "rotate: true" means the same as 90 in the compact text. The leading blank line must not count
// as a page.
constexpr const char* kLegacy =
    "\n"
    "hero.png\n"
    "size: 256,128\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "body\n"
    "  rotate: false\n"
    "  xy: 2, 2\n"
    "  size: 60, 100\n"
    "  orig: 60, 100\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: true\n"
    "  xy: 64, 2\n"
    "  size: 20, 50\n"
    "  orig: 24, 56\n"
    "  offset: 2, 3\n"
    "  index: -1\n";

// Width and height are the packed size before any turn, while u to v2 describe the rectangle on
// the page after it. There is no index here because ExpectRegion expects -1 for both regions.
struct RegionValues {
    const char* name;
    int x, y, width, height;
    float offsetX, offsetY;
    int originalWidth, originalHeight, degrees;
    float u, v, u2, v2;
};

void ExpectRegion(const AtlasRegion& r, const RegionValues& e) {
    // Both regions are checked through the same lines, so a failure needs the name to show which
    // one it was.
    SCOPED_TRACE(e.name);
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.x, e.x);
    EXPECT_EQ(r.y, e.y);
    EXPECT_EQ(r.width, e.width);
    EXPECT_EQ(r.height, e.height);
    EXPECT_EQ(r.offsetX, e.offsetX);
    EXPECT_EQ(r.offsetY, e.offsetY);
    EXPECT_EQ(r.originalWidth, e.originalWidth);
    EXPECT_EQ(r.originalHeight, e.originalHeight);
    EXPECT_EQ(r.degrees, e.degrees);
    // kLegacy spells out -1; kCompact has no index line, so there this checks the default.
    EXPECT_EQ(r.index, -1);
    // Exact float comparison works because the page is 256 x 128: dividing small whole numbers by
    // powers of two leaves no rounding.
    EXPECT_EQ(r.u, e.u);
    EXPECT_EQ(r.v, e.v);
    EXPECT_EQ(r.u2, e.u2);
    EXPECT_EQ(r.v2, e.v2);
}

TEST(SkeletonAtlas, BothFormsGiveTheSameRegionsAndTextureCoordinates) {
    // body: (2, 2) to (62, 102) of 256 x 128. arm: (64, 2) to (64 + 50, 2 + 20), turned.
    const RegionValues body{"body", 2, 2, 60, 100, 0, 0, 60, 100, 0, 2 / 256.f, 2 / 128.f, 62 / 256.f, 102 / 128.f};
    // The 2, 3, 24, 56 come from one "offsets" line in kCompact and from "offset: 2, 3" with
    // "orig: 24, 56" in kLegacy. The body has no offsets line in kCompact, so its original size
    // falls back to the packed 60 x 100.
    const RegionValues arm{"arm", 64, 2, 20, 50, 2, 3, 24, 56, 90, 64 / 256.f, 2 / 128.f, 114 / 256.f, 22 / 128.f};
    for (const char* text : {kCompact, kLegacy}) {
        auto atlas = Read(text);
        ASSERT_TRUE(atlas);
        ASSERT_EQ(atlas->pages.size(), 1u);
        const AtlasPage& page = *atlas->pages[0];
        EXPECT_EQ(page.name, "hero.png");
        EXPECT_EQ(page.width, 256);
        EXPECT_EQ(page.height, 128);
        EXPECT_EQ(page.minFilter, AtlasFilter::Linear);
        EXPECT_EQ(page.magFilter, AtlasFilter::Linear);
        ASSERT_EQ(atlas->regions.size(), 2u);
        ExpectRegion(*atlas->regions[0], body);
        ExpectRegion(*atlas->regions[1], arm);
        // Compares addresses: the region must point at the page object the atlas holds, not at an
        // equal copy.
        EXPECT_EQ(atlas->regions[1]->page, &page);
        EXPECT_EQ(atlas->FindRegion("arm"), atlas->regions[1].get());
        EXPECT_EQ(atlas->FindRegion("leg"), nullptr);
    }
}

// Each header is placed between the page's size and its first region. The empty one pins the
// defaults, "filter: MipMap" shows that a single name sets both filters, and the "scale" line must
// be accepted without disturbing the fields compared here.
TEST(SkeletonAtlas, PageProperties) {
    struct Case {
        const char* header;
        AtlasFormat format;
        AtlasFilter min, mag;
        bool repeatX, repeatY, pma;
    } cases[] = {
        {"", AtlasFormat::RGBA8888, AtlasFilter::Nearest, AtlasFilter::Nearest, false, false, false},
        {"format: RGB565\nfilter: MipMapLinearNearest, Nearest\nrepeat: xy\npma: true\n", AtlasFormat::RGB565,
         AtlasFilter::MipMapLinearNearest, AtlasFilter::Nearest, true, true, true},
        {"format: Alpha\nfilter: MipMap\nrepeat: y\n", AtlasFormat::Alpha, AtlasFilter::MipMap, AtlasFilter::MipMap,
         false, true, false},
        {"format: LuminanceAlpha\nrepeat: x\npma: false\nscale: 0.5\n", AtlasFormat::LuminanceAlpha,
         AtlasFilter::Nearest, AtlasFilter::Nearest, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        // The region name "r" has no colon, which is what ends the page header and starts a
        // region.
        auto atlas = Read(std::string("p.png\nsize: 4, 4\n") + c.header + "r\nbounds: 0, 0, 1, 1\n");
        ASSERT_TRUE(atlas);
        const AtlasPage& page = *atlas->pages[0];
        EXPECT_EQ(page.format, c.format);
        EXPECT_EQ(page.minFilter, c.min);
        EXPECT_EQ(page.magFilter, c.mag);
        EXPECT_EQ(page.repeatX, c.repeatX);
        EXPECT_EQ(page.repeatY, c.repeatY);
        EXPECT_EQ(page.pma, c.pma);
    }
}

TEST(SkeletonAtlas, RegionPropertiesAndTurns) {
    // The "hitbox" line must be passed over without an error. "up" and "down" write the same turn
    // as 270 and -90, and both must end up as 270. "noorig" gives its original size before its
    // packed size, so the order of the lines is what it tests.
    auto atlas = Read(
        "p.png\nsize: 100, 50\n"
        "walk_3\nbounds: 10, 5, 20, 10\nindex: 3\nsplit: 1, 2, 3, 4\npad: 0, -1, 2, 0\nhitbox: 7, 7\n"
        "up\nbounds: 10, 5, 20, 10\nrotate: 270\n"
        "down\nbounds: 10, 5, 20, 10\nrotate: -90\n"
        "flip\nbounds: 10, 5, 20, 10\nrotate: 180\n"
        "noorig\nxy: 1, 2\norig: 30, 40\nsize: 3, 4\n");
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->regions.size(), 5u);
    const AtlasRegion& walk = *atlas->regions[0];
    EXPECT_EQ(walk.index, 3);
    EXPECT_EQ(walk.splits, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(walk.pads, (std::vector<int>{0, -1, 2, 0}));
    // (10 + 20) / 100 and, below, (5 + 10) / 50 both give 0.3. A single division of whole numbers
    // rounds to the same float as the literal; multiplying by a reciprocal could differ in the
    // last bit and fail this exact check.
    EXPECT_EQ(walk.u2, 0.3f);
    EXPECT_EQ(walk.v2, 0.3f);
    // A quarter turn either way takes 10 x 20 pixels of the page; a half turn 20 x 10.
    struct Turn {
        int degrees;
        float u2, v2;
    } turns[] = {{270, 0.2f, 0.5f}, {270, 0.2f, 0.5f}, {180, 0.3f, 0.3f}};
    // Region 0 is walk, so turn i belongs to region 1 + i. For the quarter turns u2 is (10 + 10) /
    // 100 = 0.2 and v2 is (5 + 20) / 50 = 0.5.
    for (int i = 0; i < 3; ++i) {
        const AtlasRegion& r = *atlas->regions[1 + i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.degrees, turns[i].degrees);
        EXPECT_EQ(r.u, 0.1f);
        EXPECT_EQ(r.v, 0.1f);
        EXPECT_EQ(r.u2, turns[i].u2);
        EXPECT_EQ(r.v2, turns[i].v2);
    }
    // An original size given before the packed one stays.
    EXPECT_EQ(atlas->regions[4]->originalWidth, 30);
    EXPECT_EQ(atlas->regions[4]->originalHeight, 40);
    EXPECT_EQ(atlas->regions[4]->width, 3);
}

// What the host sees of page creation: once per page, in page order, after the page's header
// and before its regions, with the folder before the page name; a size it sets is the one the
// texture coordinates use. Disposal runs per page, in page order, when the atlas goes.
struct Log {
    std::vector<std::string> lines;
    int width = 0, height = 0;  // the size the host's image has (0: keep the text's)
};

// Logs the size before replacing it, so the line shows what the text said. The region count comes
// from the atlas still being read, and shows that the page's own regions have not been added yet.
void CreatePage(AtlasPage& page, const char* path, void* user) {
    auto& log = *static_cast<Log*>(user);
    log.lines.push_back("create " + std::to_string(page.index) + " " + path + " " + std::to_string(page.width) + "x" +
                        std::to_string(page.height) + " after " + std::to_string(page.atlas->regions.size()) +
                        " regions");
    // Marks the page as created; DisposePage looks for this same address.
    page.rendererObject = &log;
    // Width alone decides: a nonzero width also applies the height, whatever that is.
    if (log.width) {
        page.width = log.width;
        page.height = log.height;
    }
}

// A page that reaches disposal without having gone through CreatePage gets "(no texture)" added to
// its line, which breaks the exact log comparisons in the tests.
void DisposePage(AtlasPage& page, void* user) {
    auto& log = *static_cast<Log*>(user);
    log.lines.push_back("dispose " + page.name + (page.rendererObject == &log ? "" : " (no texture)"));
}

// The blank line ends the first page; without it "two.png" would be read as another region of
// "one.png".
constexpr const char* kTwoPages =
    "one.png\nsize: 64, 32\nfilter: Linear, Linear\n"
    "a\nbounds: 0, 0, 16, 8\n"
    "b\nbounds: 16, 0, 16, 8\n"
    "\n"
    "two.png\nsize: 32, 32\n"
    "c\nbounds: 8, 8, 16, 16\n";

TEST(SkeletonAtlas, PagesAreCreatedWhileReadingAndDisposedInOrder) {
    // Declared before the atlas, so it is destroyed after it and is still there if disposal runs
    // at the end of the scope.
    Log log;
    log.width = 128;  // the page images are larger than the text says
    log.height = 64;
    const AtlasCallbacks callbacks{CreatePage, DisposePage, &log};
    std::string error;
    int host = 0;
    // The folder is joined to the page name as it stands, so it must bring its own slash. The host
    // pointer is handed through untouched and appears as the atlas's rendererObject.
    auto atlas = Atlas_Read(kTwoPages, "art/", callbacks, &host, &error);
    ASSERT_TRUE(atlas) << error;
    EXPECT_EQ(atlas->rendererObject, &host);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"create 0 art/one.png 64x32 after 0 regions",
                                                   "create 1 art/two.png 32x32 after 2 regions"}));
    EXPECT_EQ(atlas->pages[1]->width, 128);
    // Regions of all pages share one list in reading order: a and b from the first page, then c at
    // index 2.
    const AtlasRegion& c = *atlas->regions[2];
    EXPECT_EQ(c.page, atlas->pages[1].get());
    // With the text's width of 32 this would be 8 / 32; the host's 128 must already be in place
    // when the region's coordinates are computed.
    EXPECT_EQ(c.u, 8 / 128.f);
    EXPECT_EQ(c.v, 8 / 64.f);
    EXPECT_EQ(c.u2, 24 / 128.f);
    EXPECT_EQ(c.v2, 24 / 64.f);
    // Drops the creation lines, so the comparison after the reset sees disposal alone.
    log.lines.clear();
    atlas.reset();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"dispose one.png", "dispose two.png"}));
}

TEST(SkeletonAtlas, ARefusedAtlasDisposesThePagesItCreated) {
    struct Case {
        const char* text;
        std::vector<std::string> log;
    } cases[] = {
        // In the second page's header: that page was never created.
        {"one.png\nsize: 4, 4\na\nbounds: 0, 0, 1, 1\n\ntwo.png\nsize: 4\n",
         {"create 0 one.png 4x4 after 0 regions", "dispose one.png"}},
        // In a region of the second page: both were.
        {"one.png\nsize: 4, 4\na\nbounds: 0, 0, 1, 1\n\ntwo.png\nb\nbounds: 0, 0\n",
         {"create 0 one.png 4x4 after 0 regions", "create 1 two.png 0x0 after 1 regions", "dispose one.png",
          "dispose two.png"}},
    };
    for (const Case& c : cases) {
        // A fresh log per case keeps one refusal's lines out of the next comparison.
        Log log;
        std::string error;
        EXPECT_FALSE(Atlas_Read(c.text, "", AtlasCallbacks{CreatePage, DisposePage, &log}, nullptr, &error));
        EXPECT_FALSE(error.empty());
        // No atlas was returned that could dispose of anything later, so the dispose lines must
        // have been written before Atlas_Read returned. The second case logs 0x0 because "two.png"
        // has no size line.
        EXPECT_EQ(log.lines, c.log) << c.text;
    }
}

TEST(SkeletonAtlas, PagesWithoutRegionsOrSizes) {
    Log log;
    // Runs of blank lines, at the start and between pages, must not produce extra pages. The null
    // error pointer shows that a caller may decline the message.
    auto atlas = Atlas_Read("\n\nempty.png\nsize: 8, 8\n\n\nsizeless.png\nr\nbounds: 1, 1, 2, 2\n", "",
                            AtlasCallbacks{CreatePage, DisposePage, &log}, nullptr, nullptr);
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->pages.size(), 2u);
    // Two creations and no disposal yet: a page without regions is still announced to the host.
    EXPECT_EQ(log.lines.size(), 2u);
    // No size from the text or the host: no texture coordinates rather than a division by zero.
    const AtlasRegion& r = *atlas->regions[0];
    // The bounds 1, 1, 2, 2 are nonzero, so these zeros come from the missing page size and not
    // from the region itself.
    EXPECT_EQ(r.u, 0);
    EXPECT_EQ(r.u2, 0);
    EXPECT_EQ(r.v2, 0);
}

TEST(SkeletonAtlas, MalformedTextIsRefusedWithTheLineAndWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"size: 4, 4\n", "atlas line 1: property \"size\" before any page name"},
        {"p.png\n\nsize: 4, 4\n", "atlas line 3: property \"size\" before any page name"},
        {"p.png\nsize: 4\n", "atlas line 2: \"size\" needs 2 whole numbers, not \"4\""},
        {"p.png\nsize: 4, 4, 4\n", "atlas line 2: \"size\" needs 2 whole numbers, not \"4, 4, 4\""},
        {"p.png\nsize: 4, x\n", "atlas line 2: \"size\" needs 2 whole numbers, not \"4, x\""},
        {"p.png\nsize: -4, 4\n", "atlas line 2: \"size\" may not be negative: \"-4, 4\""},
        {"p.png\nsize: 99999999999, 4\n", "atlas line 2: \"size\" needs 2 whole numbers, not \"99999999999, 4\""},
        {"p.png\nformat: RGBA9999\n", "atlas line 2: unknown format \"RGBA9999\""},
        {"p.png\nfilter: Linear, Sharp\n", "atlas line 2: unknown filter \"Sharp\""},
        {"p.png\nfilter: Linear, Linear, Linear\n",
         "atlas line 2: \"filter\" needs a min and a mag filter, not \"Linear, Linear, Linear\""},
        {"p.png\nrepeat: z\n", "atlas line 2: unknown repeat \"z\""},
        {"p.png\npma: yes\n", "atlas line 2: \"pma\" is neither true nor false: \"yes\""},
        {"p.png\nr\nbounds: 1, 2, 3\n", "atlas line 3: \"bounds\" needs 4 whole numbers, not \"1, 2, 3\""},
        {"p.png\nr\nbounds: 1, 2, 3, 4, 5\n", "atlas line 3: \"bounds\" needs 4 whole numbers, not \"1, 2, 3, 4, 5\""},
        {"p.png\nr\nbounds: 1, 2, -3, 4\n", "atlas line 3: \"bounds\" may not be negative: \"1, 2, -3, 4\""},
        {"p.png\nr\nxy: 1.5, 2\n", "atlas line 3: \"xy\" needs 2 whole numbers, not \"1.5, 2\""},
        {"p.png\nr\noffsets: 1, 2, 3\n", "atlas line 3: \"offsets\" needs 4 numbers, not \"1, 2, 3\""},
        {"p.png\nr\noffsets: 1, nan, 3, 4\n", "atlas line 3: \"offsets\" needs 4 numbers, not \"1, nan, 3, 4\""},
        {"p.png\nr\noffsets: 1, 2, 3.5, 4\n",
         "atlas line 3: \"offsets\" needs an original size of two whole numbers not below 0, not \"1, 2, 3.5, 4\""},
        {"p.png\nr\noffset: 1\n", "atlas line 3: \"offset\" needs 2 numbers, not \"1\""},
        {"p.png\nr\norig: 1, -1\n", "atlas line 3: \"orig\" may not be negative: \"1, -1\""},
        {"p.png\nr\nrotate: yes\n", "atlas line 3: \"rotate\" is neither true, false nor whole degrees: \"yes\""},
        {"p.png\nr\nrotate: 45\n", "atlas line 3: \"rotate\" of 45 degrees is not a quarter turn"},
        {"p.png\nr\nindex: one\n", "atlas line 3: \"index\" needs 1 whole number, not \"one\""},
        {"p.png\nr\nsplit: 1, 2\n", "atlas line 3: \"split\" needs 4 whole numbers, not \"1, 2\""},
        {"p.png\nr\npad: 1, 2, 3, x\n", "atlas line 3: \"pad\" needs 4 whole numbers, not \"1, 2, 3, x\""},
        {"p.png\r\nr\r\nbounds:\r\n", "atlas line 3: \"bounds\" needs 4 whole numbers, not \"\""},
    };
    for (const Case& c : cases) {
        std::string error;
        // Passing the error pointer stops Read from reporting the expected refusal as a failure.
        EXPECT_FALSE(Read(c.text, &error)) << c.text;
        // The whole message is compared, so rewording one in the reader means changing it here
        // too.
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace skel
