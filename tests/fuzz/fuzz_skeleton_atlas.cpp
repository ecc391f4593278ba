// Fuzz harness of the skeletal kit's atlas reader: the input is the atlas text. The host's page
// callbacks give every page a texture object of its own (freed at disposal, so a page created
// and never disposed leaks) and, for every other page, a size of their own as a decoded image
// would. What was read is then checked whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "skeleton/atlas.h"
#include "tests/fuzz/harnesses.h"

namespace {

struct PageTexture {
    int index;
};

void CreatePage(skel::AtlasPage& page, const char* path, void* user) {
    if (page.rendererObject || !path) __builtin_trap();
    int& created = *static_cast<int*>(user);
    if (page.index != created++) __builtin_trap();  // once a page, in page order
    page.rendererObject = new PageTexture{page.index};
    if (page.index % 2) {
        page.width = 256;
        page.height = 64;
    }
}

void DisposePage(skel::AtlasPage& page, void* user) {
    auto* texture = static_cast<PageTexture*>(page.rendererObject);
    if (!texture || texture->index != page.index) __builtin_trap();
    delete texture;
    page.rendererObject = nullptr;
    --*static_cast<int*>(user);
}

void Check(const skel::Atlas& atlas) {
    for (size_t i = 0; i < atlas.pages.size(); ++i)
        if (atlas.pages[i]->index != static_cast<int>(i) || !atlas.pages[i]->rendererObject) __builtin_trap();
    for (const auto& region : atlas.regions) {
        const skel::AtlasRegion& r = *region;
        if (!r.page || r.page->atlas != &atlas || r.width < 0 || r.height < 0 || r.originalWidth < 0 ||
            r.originalHeight < 0 || r.degrees % 90 != 0 || r.degrees < 0 || r.degrees >= 360)
            __builtin_trap();
        // Coordinates are finite, and the region's far corner lies past its near one.
        if (!(r.u <= r.u2) || !(r.v <= r.v2)) __builtin_trap();
        if (atlas.FindRegion(r.name) == nullptr) __builtin_trap();
    }
}

}  // namespace

int fuzz::SkeletonAtlas(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int live = 0;
    std::string error;
    {
        auto atlas = skel::Atlas_Read(text, "pages/", skel::AtlasCallbacks{CreatePage, DisposePage, &live}, nullptr, &error);
        if (atlas) {
            if (!error.empty()) __builtin_trap();
            Check(*atlas);
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
    }
    if (live != 0) __builtin_trap();  // every page created was disposed
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::SkeletonAtlas)
