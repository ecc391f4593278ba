// Texture atlases of skeletal sprites: the ".atlas" page list that the skeleton editor exports
// beside its PNG pages. One or more pages, each a page image with its header, then the regions
// packed on it. Both the compact 4.0 form (`bounds`, `offsets`) and the older one (`xy`, `size`,
// `offset`, `orig`) are read.
//
// The host makes the page textures: the reader calls the page-create callback once per page, in
// page order, while it reads the text (after the page's header, before its regions), and the
// atlas calls the dispose callback per page when it is destroyed. The callback may overwrite the
// page's width and height (a decoded image's size wins over the text); region texture
// coordinates are computed from the size as it stands after the callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skel {

class Atlas;

enum class AtlasFilter : uint8_t { Nearest, Linear, MipMap, MipMapNearestNearest, MipMapLinearNearest,
                                   MipMapNearestLinear, MipMapLinearLinear };
enum class AtlasFormat : uint8_t { Alpha, Intensity, LuminanceAlpha, RGB565, RGBA4444, RGB888, RGBA8888 };

struct AtlasPage {
    Atlas* atlas = nullptr;
    int index = 0;          // in page order
    std::string name;       // the page image's file name as the text gives it
    int width = 0;          // pixels; the callback may overwrite both
    int height = 0;
    AtlasFormat format = AtlasFormat::RGBA8888;
    AtlasFilter minFilter = AtlasFilter::Nearest;
    AtlasFilter magFilter = AtlasFilter::Nearest;
    bool repeatX = false, repeatY = false;
    bool pma = false;                 // premultiplied alpha
    void* rendererObject = nullptr;   // the host's; set by the page-create callback
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int x = 0, y = 0;                 // on the page, pixels from the top left
    int width = 0, height = 0;        // packed size, before the rotation on the page
    float offsetX = 0, offsetY = 0;   // whitespace stripped: left and bottom offsets in the original image
    int originalWidth = 0, originalHeight = 0;
    int degrees = 0;                  // 0 or 90 in practice (the page holds height x width pixels when 90)
    int index = -1;                   // frame index of names ending in _n, -1 when none
    float u = 0, v = 0, u2 = 0, v2 = 0;  // page texture coordinates, v downwards
    std::vector<int> splits, pads;    // nine-patch data (read, unused by skeletons)
};

// The host's side of page textures. `createPage` gets the path of the page file: the folder
// given to the reader followed by the page name.
struct AtlasCallbacks {
    void (*createPage)(AtlasPage& page, const char* path, void* user) = nullptr;
    void (*disposePage)(AtlasPage& page, void* user) = nullptr;
    void* user = nullptr;
};

class Atlas {
public:
    Atlas() = default;
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
    ~Atlas();  // the dispose callback for every page, in page order

    std::vector<std::unique_ptr<AtlasPage>> pages;
    std::vector<std::unique_ptr<AtlasRegion>> regions;  // in file order
    void* rendererObject = nullptr;  // the host's, given to the reader
    AtlasCallbacks callbacks;

    const AtlasRegion* FindRegion(std::string_view name) const;
};

// Reads an atlas from its text. `folder` is prefixed to page names for the callback's path (it
// ends in a separator or is empty). Null on malformed text, with `error` saying which line and
// what is wrong; pages already created are disposed through the callback before it returns.
std::unique_ptr<Atlas> Atlas_Read(std::string_view text, std::string_view folder, const AtlasCallbacks& callbacks,
                                  void* rendererObject, std::string* error);

// Texture coordinates of a region from its position, size and rotation on its page.
void AtlasRegion_UpdateUVs(AtlasRegion& region);

}  // namespace skel
