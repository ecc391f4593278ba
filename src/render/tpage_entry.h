// A frame's rectangle on a texture page: where the cropped image lies on the page and where it
// sits inside the uncropped frame. Sprites, fonts and backgrounds point at these records (inside
// the game data, where the page field is rewritten from a page index to a texture id at load).
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct TPageEntry {
    int16_t x = 0, y = 0;                  // the image on the page
    int16_t width = 0, height = 0;         // its size on the page
    int16_t xOffset = 0, yOffset = 0;      // the cropped image inside the frame
    int16_t croppedWidth = 0, croppedHeight = 0;  // the size it covers in frame pixels
    int16_t frameWidth = 0, frameHeight = 0;      // the uncropped frame
    int16_t texturePage = 0;               // the texture id of its page
};
#pragma pack(pop)
static_assert(sizeof(TPageEntry) == 22, "the entry is eleven 16-bit words");
