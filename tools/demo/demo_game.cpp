/*
 * Builds a complete small game in memory: it paints the art pixel by pixel, synthesises the sounds
 * and gathers them with shaders, objects and rooms in one GameDataWriter. Pixel functions fill an
 * Image, EncodePng packs it, and Game stores the result together with the page entries that say
 * where each picture lies. The hero goes a second way, as one table of regions drives its page,
 * its atlas text and the names its skeleton JSON refers to. The layout functions depend on nothing
 * but their arguments and constants, so asking again gives the same answer. Game links its parts
 * by number, so the order in which it adds things matters.
 */
#include "tools/demo/demo_game.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/gamedata/audio_chunks.h"
#include "tools/gamedata/effects_chunk.h"
#include "tools/gamedata/sequence_chunk.h"
#include "tools/gamedata/shader_chunk.h"
#include "tools/gamedata/sprite_writer.h"

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- pixels ---------------------------------------------------------------------------------------

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    // The arithmetic is unsigned, so overflow wraps and negative coordinates are fine. Nothing
    // random enters, so the same pixel and seed give the same noise on each run and the generated
    // pages stay identical.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Each channel is clamped before it is packed, which lets callers add noise or subtract shades
// without checking ranges. A red of 46 - 60 becomes 0 instead of spilling into the neighbouring
// bytes.
uint32_t Argb(int32_t r, int32_t g, int32_t b, int32_t a = 255) {
    auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}
// Drops whatever the top byte of rgb holds and puts alpha there. Unlike Argb it does not clamp, so
// alpha has to lie in 0 to 255: 256 would be shifted out and give a fully transparent pixel.
uint32_t Rgb(uint32_t rgb, int32_t alpha = 255) {
    return (static_cast<uint32_t>(alpha) << 24) | (rgb & 0xFFFFFF);
}

// A colour with a little per-pixel noise, so flat areas look like material.
uint32_t Noisy(int32_t r, int32_t g, int32_t b, int32_t x, int32_t y, uint32_t seed, int32_t amount) {
    // The remainder runs from 0 to 2 * amount, so n is spread over -amount to amount: an amount of
    // 7 gives 15 values, -7 to 7. One n serves all three channels, which changes brightness more
    // than hue; blue moves by half.
    const int32_t n = static_cast<int32_t>(Hash(x, y, seed) % static_cast<uint32_t>(2 * amount + 1)) - amount;
    return Argb(r + n, g + n, b + n / 2);
}

// Halving x makes neighbouring pixels share a hash, so dark marks are two wide and one high;
// halving y makes the lit ones one wide and two high. The dark test comes first and wins where
// both match. The rest gets plain noise.
uint32_t Grass(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    if (Hash(x / 2, y, 7) % 11 == 0) return Argb(r - 26, g - 34, b - 18);  // a darker blade
    if (Hash(x, y / 2, 9) % 17 == 0) return Argb(r + 18, g + 24, b + 10);  // a lit one
    return Noisy(r, g, b, x, y, 3, 7);
}

// A round blob of colour at (cx, cy) of radius rad, or 0 outside it.
bool Inside(double x, double y, double cx, double cy, double rad) {
    // Compares squares, which spares the root, and counts the rim as inside. Callers pass pixel
    // centres (x + 0.5), so a circle centred on a whole number comes out symmetric.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
}

// A picture held row by row from the top: pixel (x, y) is at y * width + x, and pixels keeps width
// * height entries. It starts as all zeros, so anything left unpainted is fully transparent.
struct Image {
    int32_t width, height;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    Image(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    // Writes outside the picture are dropped. Without the test an x equal to width would land on
    // the first pixel of the next row.
    void Put(int32_t x, int32_t y, uint32_t argb) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = argb;
    }
};

// PNG stores its integers with the highest byte first, whatever the machine's own order: 512 goes
// out as 00 00 02 00.
void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Appends one PNG chunk: length, four-letter type, data, checksum. The length counts the data
// alone, while the checksum covers type and data. The type must have at least four characters, as
// exactly four are copied.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    // Kept as an index and not a pointer, because the inserts that follow may move the vector's
    // storage.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

// The image as an 8-bit RGBA PNG file.
std::vector<uint8_t> EncodePng(const Image& image) {
    std::vector<uint8_t> raw;
    // Each row takes one filter byte and four bytes a pixel, so the 512 x 256 page needs (2048 +
    // 1) * 256 = 524544 bytes.
    raw.reserve(static_cast<size_t>(image.width * 4 + 1) * image.height);
    for (int32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);  // no filter
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
            // Pixels are held as ARGB but PNG wants red, green, blue, alpha, so the alpha in the
            // top byte is written last.
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                                   static_cast<uint8_t>(p >> 24)});
        }
    }
    // compressBound gives the largest size the packed data can reach, so the buffer is big enough
    // for any picture. compress2 then replaces packedSize with the length it really used, and the
    // resize cuts off the unused tail.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, static_cast<uint32_t>(image.width));
    PutBig32(header, static_cast<uint32_t>(image.height));
    // Eight bits a channel and colour type 6, which is RGBA, then the standard compression and
    // filter methods and no interlacing. With the two sizes before them they make up the 13 bytes
    // an IHDR chunk must have.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

// ---- the art: one texture page ----------------------------------------------------------------------

// Where each picture sits on the page.
constexpr int32_t kPageWidth = 512, kPageHeight = 256;
// Two rows of four tiles fill the page's top left corner, 128 x 64 pixels. The wall and the crate
// start right of that block at x = 128 and 160, and the first sprite strip right below it at y =
// 64, so a further tile row would run into the player's frames.
constexpr int32_t kTileColumns = 4, kTileCount = 8;
constexpr int32_t kWallX = 128, kWallY = 0, kCrateX = 160, kCrateY = 0;
// The row of page pixels where each strip begins. The strips are also 32 apart, so no frame may be
// wider or taller than 32. The last one ends at 160 + 24 = 184, above the orb at 200.
constexpr int32_t kStripY[4] = {64, 96, 128, 160};  // player, gem, bat, wisp frames, 32 pixels apart
constexpr int32_t kOrbX = 0, kOrbY = 200;
// What MakePage and Sprite both need to know about an animated sprite: one paints the frames by
// these sizes, the other registers them, so a change here reaches both. The origin is counted in
// pixels from the frame's top left corner.
struct SpriteArt {
    const char* name;
    int32_t width, height, frames, originX, originY;
    float fps;  // frames a second at the demo's 60 steps a second: each object sets its pace with image_speed
};
constexpr SpriteArt kPlayerArt{"spr_demo_player", kPlayerSize, kPlayerSize, 4, 12, 12, 60.0f};
constexpr SpriteArt kGemArt{"spr_demo_gem", 16, 16, 6, 8, 8, 60.0f};
constexpr SpriteArt kBatArt{"spr_demo_bat", 32, 20, 4, 16, 10, 60.0f};
constexpr SpriteArt kWispArt{"spr_demo_wisp", 24, 24, 4, 12, 12, 60.0f};

// The tests run from front to back and the first match returns, so their order is the drawing
// order: feet, outline, eyes, mouth, body. Moving the body's colour up would hide the face.
uint32_t PlayerPixel(int32_t frame, int32_t x, int32_t y) {
    const double px = x + 0.5, py = y + 0.5;
    // Two feet that take turns.
    const int32_t step = frame % 2 == 0 ? 1 : -1;
    // The feet bob in opposite directions: on even frames the left one is centred at y 22.5 and
    // the right one at 20.5, on odd frames the other way round. The limit on py cuts off the tops
    // of the circles, which would otherwise cover the body.
    if (py >= 20 && (Inside(px, py, 7, 21.5 + step, 3) || Inside(px, py, 17, 21.5 - step, 3))) return Argb(120, 70, 20);
    if (!Inside(px, py, 12, 11.5, 11)) return 0;
    if (!Inside(px, py, 12, 11.5, 10)) return Argb(130, 80, 10);  // outline
    // Eyes that look about.
    const double look = frame == 1 ? 1.0 : frame == 3 ? -1.0 : 0.0;
    // The pupil is tested before the white around it, as it lies inside it. Only the pupil moves
    // with look, so the eyes glance right on frame 1 and left on frame 3.
    for (double ex : {8.5, 15.5}) {
        if (Inside(px, py, ex + look, 9.5, 1.6)) return Argb(20, 20, 30);
        if (Inside(px, py, ex, 9.5, 3.2)) return Argb(255, 255, 255);
    }
    // Both limits are strict and pixel centres end in .5, so just the row y = 15 passes. There py
    // is 15.5 and the width limit 3.5, which leaves the six pixels x = 9 to 14.
    if (py > 14.5 && py < 16.5 && std::abs(px - 12) < 4.5 - (py - 14.5)) return Argb(170, 60, 30);  // smile
    return Rgb(kPlayerBody);
}

uint32_t GemPixel(int32_t frame, int32_t x, int32_t y) {
    // On frame 3 the gem is edge on and the cosine is practically 0. The floor of 0.2 keeps a
    // sliver 1.5 wide to each side, and keeps the division by half below sensible.
    const double half = 7.5 * std::max(std::abs(std::cos(frame * kPi / 6.0)), 0.2);
    const double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
    // The sum of the two scaled distances is 1 along the edges of a diamond, so larger sums lie
    // outside it.
    if (std::abs(dx) / half + std::abs(dy) / 7.5 > 1.0) return 0;
    if (dy < -2 && dx > -1 && dx < half * 0.5) return Argb(230, 255, 255);  // shine
    return dx < 0 ? Argb(40, 170, 215) : Rgb(kGemColour);
}

uint32_t BatPixel(int32_t frame, int32_t x, int32_t y) {
    const double px = x + 0.5, py = y + 0.5;
    if (Inside(px, py, 13.5, 9, 1.2) || Inside(px, py, 18.5, 9, 1.2)) return Argb(255, 230, 80);  // eyes
    // An ellipse around (16, 11) with half axes 6 and 5, whose squares are the 36 and 25. The eyes
    // had to be tested before it, as they lie on it.
    if (px > 10 && px < 22 && (px - 16) * (px - 16) / 36.0 + (py - 11) * (py - 11) / 25.0 <= 1.0)
        return Rgb(kBatColour);
    // Wings: up, level, down, level.
    const double lift = frame == 0 ? -6 : frame == 2 ? 5 : 0;
    // How far the pixel lies out along a wing, counted from 5 pixels off the middle. The absolute
    // value makes both wings one calculation, so they mirror each other.
    const double reach = std::abs(px - 16) - 5;
    if (reach > 0 && reach <= 11) {
        // The wing's line starts at y 10 by the body and rises or sinks steadily by lift towards
        // the tip. On frame 0 at reach 5.5 it is at 10 - 3 = 7, and the band around it goes from
        // 4.825 to 9, which paints rows 5 to 8.
        const double tip = 10 + lift * reach / 11.0;
        if (py >= tip - 3 + reach * 0.15 && py <= tip + 2 - (reach > 8 ? 2 : 0)) return Argb(100, 40, 140);
    }
    return 0;
}

uint32_t WispPixel(int32_t frame, int32_t x, int32_t y) {
    // The radius goes 8, 9.5, 11, 9.5 over the four frames, so the glow swells and shrinks without
    // a jump when the animation repeats. The largest still fits the 12 pixels from the centre to
    // the frame's side.
    const double radius = 8.0 + (frame == 1 || frame == 3 ? 1.5 : frame == 2 ? 3.0 : 0.0);
    const double d = std::hypot(x + 0.5 - 12, y + 0.5 - 12);
    if (d > radius) return 0;
    const double glow = std::clamp(1.0 - d / radius, 0.0, 1.0);
    // The cube keeps the white to the very centre. Halfway out glow is 0.5 and white 255 * 0.125,
    // cut to 31, which gives the colour 255, 206, 110. The alpha stays full until glow drops under
    // 1 / 2.2 and fades to nothing at the rim, so the wisp has a soft edge.
    const int32_t white = static_cast<int32_t>(255 * glow * glow * glow);
    return Argb(255, 200 + white * 55 / 255, 90 + white * 165 / 255,
                static_cast<int32_t>(255 * std::min(1.0, 2.2 * glow)));
}

uint32_t WallPixel(int32_t x, int32_t y) {
    const int32_t row = y / 8, inRow = y % 8;
    // Bricks are 16 x 8 with the mortar in their last column and last row. Odd rows are shifted by
    // half a brick. As 32 holds a whole number of bricks and an even number of rows, neighbouring
    // wall cells join without a break in the pattern.
    const int32_t bx = (x + (row % 2) * 8) % 16;
    if (inRow == 7 || bx == 15) return Argb(74, 64, 60);  // mortar
    uint32_t base = Noisy(156, 98, 74, x, y, 11 + static_cast<uint32_t>(row), 8);
    if (inRow == 0) return Argb(196, 136, 108);  // lit top edge
    if (inRow == 6) return Argb(112, 70, 54);    // shaded bottom edge
    return base;
}

uint32_t CratePixel(int32_t x, int32_t y) {
    // The distance to the nearest side, 0 on the border itself. It assumes a 32 x 32 picture. The
    // tests that follow work inwards from the border, and the braces come before the planks so
    // that they lie over them.
    const int32_t edge = std::min(std::min(x, y), std::min(31 - x, 31 - y));
    if (edge == 0) return Argb(70, 40, 20);                                                          // outline
    if (edge <= 3) return Noisy(176, 118, 62, x, y, 51, 6);                                          // frame
    if (std::abs(x - y) <= 2 || std::abs(x + y - 31) <= 2) return Noisy(166, 108, 56, x, y, 53, 6);  // braces
    if (y % 8 == 4) return Argb(112, 72, 38);  // the planks' seams
    // Dividing x by 3 gives three neighbouring pixels the same noise, which draws the grain along
    // the planks.
    return Noisy(200, 146, 84, x / 3, y, 57, 6);
}

// Paints the whole main page. The places used here have to agree with the entries Game registers:
// nothing checks them against each other, and a mismatch would show the wrong part of the page.
Image MakePage() {
    Image page(kPageWidth, kPageHeight);
    // Tiles are laid out row by row, so tile 5 goes to column 1 of the second row, at (32, 32).
    // Tile 0 is painted too, but TilePixel returns 0 for it and its square stays transparent.
    for (int32_t t = 0; t < kTileCount; ++t)
        for (int32_t y = 0; y < kTile; ++y)
            for (int32_t x = 0; x < kTile; ++x)
                page.Put((t % kTileColumns) * kTile + x, (t / kTileColumns) * kTile + y, TilePixel(t, x, y));
    for (int32_t y = 0; y < kTile; ++y)
        for (int32_t x = 0; x < kTile; ++x) {
            page.Put(kWallX + x, kWallY + y, WallPixel(x, y));
            page.Put(kCrateX + x, kCrateY + y, CratePixel(x, y));
        }
    for (int32_t y = 0; y < kOrbSize; ++y)
        for (int32_t x = 0; x < kOrbSize; ++x) {
            const double half = kOrbSize / 2.0;
            // Pixels off the disc are skipped and keep the zero they started with, which leaves
            // the orb's corners transparent.
            if (!Inside(x + 0.5, y + 0.5, half, half, half)) continue;
            const bool shine = Inside(x + 0.5, y + 0.5, half - 3, half - 3, 2.5);
            page.Put(kOrbX + x, kOrbY + y, shine ? Argb(255, 220, 240) : Rgb(kOrbColour));
        }
    const SpriteArt* arts[4] = {&kPlayerArt, &kGemArt, &kBatArt, &kWispArt};
    // Matched by position with arts and kStripY: entry s of all three belongs to the same sprite,
    // so they have to be reordered or extended together.
    uint32_t (*painters[4])(int32_t, int32_t, int32_t) = {PlayerPixel, GemPixel, BatPixel, WispPixel};
    // Frames start every 32 pixels however narrow they are, and Sprite uses the same step when it
    // registers them.
    for (int s = 0; s < 4; ++s)
        for (int32_t f = 0; f < arts[s]->frames; ++f)
            for (int32_t y = 0; y < arts[s]->height; ++y)
                for (int32_t x = 0; x < arts[s]->width; ++x) page.Put(f * 32 + x, kStripY[s] + y, painters[s](f, x, y));
    return page;
}


// ---- the hero: a skeleton of our own -------------------------------------------------------------------

// Its atlas page: every region of the hero's images, with where it lies.
constexpr int32_t kHeroPageWidth = 256, kHeroPageHeight = 128;
struct HeroRegion {
    const char* name;
    int32_t x, y, width, height;
};
// The region names are the link between the hero's parts: HeroPixel picks what to paint by them,
// HeroAtlas writes them out and the attachments in HeroJson refer to them, so a rename has to be
// made in all of these. The gaps between regions keep linear filtering from mixing neighbours. The
// stripes start at y 64 right below the leg, so kLegLength must not exceed 64.
constexpr HeroRegion kHeroRegions[] = {
    {"leg", 0, 0, 16, kLegLength},  {"torso_plain", 20, 0, 44, 56}, {"torso_armour", 68, 0, 44, 56},
    {"head_plain", 116, 0, 40, 40}, {"head_armour", 160, 0, 40, 40}, {"arm", 204, 0, 12, 32},
    {"hand", 220, 0, 16, 16},       {"stripes", 0, 64, 40, 40},
};
constexpr uint32_t kSleeve = 0x3C7896, kBoot = 0x2A2A34, kStripeDark = 0x8C2020, kVisor = 0x303848;

// Scales the three channels by k and returns an opaque colour; Argb's clamping covers a k above 1.
// The sleeve's 0x3C7896 with 0.6 goes from 60, 120, 150 to 36, 72, 90.
uint32_t Shade(uint32_t rgb, double k) {
    auto c = [k](uint32_t v) { return static_cast<int32_t>(std::lround(v * k)); };
    return Argb(c(rgb >> 16 & 0xFF), c(rgb >> 8 & 0xFF), c(rgb & 0xFF));
}

// A region's pixel. Limbs lie along their images' height with the far end (foot, hand) at the top;
// torso and head stand upright facing right.
uint32_t HeroPixel(const HeroRegion& r, int32_t x, int32_t y) {
    // A std::string, so that the comparisons below look at the text; comparing the const char
    // pointers would compare addresses.
    const std::string name = r.name;
    const double px = x + 0.5, py = y + 0.5;
    const bool edge = x == 0 || y == 0 || x == r.width - 1 || y == r.height - 1;
    if (name == "leg") {
        // The first 12 rows are the boot, because the far end of a limb is at the top of its
        // image.
        if (y < 12) return edge ? Argb(20, 20, 24) : Rgb(kBoot);
        return edge ? Shade(kHeroLeg, 0.6) : Rgb(kHeroLeg);
    }
    if (name == "arm") return edge ? Shade(kSleeve, 0.6) : Rgb(kSleeve);
    if (name == "hand") return Inside(px, py, 8, 8, 7.5) ? Rgb(kHeroHand) : 0;
    // x + y is constant along a diagonal, so dividing by 5 gives slanted bands five steps wide
    // that alternate between the two colours.
    if (name == "stripes") return (x + y) / 5 % 2 == 0 ? Rgb(kHeroStripe) : Rgb(kStripeDark);
    if (name == "torso_plain") {
        // Tested before the edge, so the belt runs right across the torso without being broken by
        // the dark outline.
        if (y >= 46 && y < 51) return Argb(90, 60, 30);  // the belt
        return edge ? Shade(kHeroTorso, 0.6) : Rgb(kHeroTorso);
    }
    if (name == "torso_armour") {
        if (edge || y % 14 == 13) return Shade(kHeroArmour, 0.55);  // the plates' seams
        return Rgb(kHeroArmour);
    }
    if (name == "head_plain" || name == "head_armour") {
        // Both heads share this disc and the one pixel ring inside it; outside the disc the region
        // is transparent.
        if (!Inside(px, py, 20, 20, 19.5)) return 0;
        const bool armour = name == "head_armour";
        if (!Inside(px, py, 20, 20, 18.5)) return armour ? Shade(kHeroArmour, 0.5) : Shade(kHeroSkin, 0.6);
        // The visor covers the right half alone, as the hero faces right: rows 15 to 22, from x =
        // 20 to the rim.
        if (armour) return py > 15 && py < 23 && px > 20 ? Rgb(kVisor) : Rgb(kHeroArmour);
        if (Inside(px, py, 28, 16, 2.2)) return Argb(20, 20, 30);  // the eye, looking ahead
        if (py > 26 && py < 28.5 && px > 22 && px < 32) return Argb(150, 60, 50);  // the mouth
        return Rgb(kHeroSkin);
    }
    return 0;
}

// Paints from the same table that HeroAtlas lists, so the picture and the text describing it
// cannot drift apart.
Image MakeHeroPage() {
    Image page(kHeroPageWidth, kHeroPageHeight);
    for (const HeroRegion& r : kHeroRegions)
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) page.Put(r.x + x, r.y + y, HeroPixel(r, x, y));
    return page;
}

}  // namespace

// The page's name, size and filter come first, then a name line and a bounds line for each region,
// given as x, y, width, height. The numbers come from the table, so moving a region there needs no
// change here.
std::string HeroAtlas() {
    std::string text = "hero.png\nsize: " + std::to_string(kHeroPageWidth) + ", " + std::to_string(kHeroPageHeight) +
                       "\nfilter: Linear, Linear\n";
    for (const HeroRegion& r : kHeroRegions)
        text += std::string(r.name) + "\nbounds: " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                std::to_string(r.width) + ", " + std::to_string(r.height) + "\n";
    return text;
}

// Encodes the page afresh on each call. Game puts the same picture through the same encoder for
// its second texture.
std::vector<uint8_t> HeroPagePng() { return EncodePng(MakeHeroPage()); }

namespace {

// Four significant digits, which is plenty for coordinates and angles and keeps the JSON short:
// 123.456 becomes 123.5.
std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// A region attachment along its bone: x along the bone, turned so that the image's height runs
// along it.
std::string Region(const char* name, double along, int32_t width, int32_t height) {
    // along is where the image's centre lies on the bone. A leg passes half its length, so it
    // covers the bone exactly; an arm is 32 high around 15 and reaches from -1 to 31, a pixel past
    // both ends of a bone 30 long. Turning by -90 sends the image's up direction along the bone,
    // which is why HeroPixel draws feet and hands at the top.
    return std::string("{\"name\": \"") + name + "\", \"x\": " + Num(along) + ", \"rotation\": -90, \"width\": " +
           std::to_string(width) + ", \"height\": " + std::to_string(height) + "}";
}

// Points from the hero's feet (x ahead, y up) in the torso bone's space (x up from the hip, y
// behind).
std::string TorsoVertices(const std::vector<HeroPoint>& points) {
    std::string text;
    // The torso bone stands upright, so its x axis is the hero's up and its y axis points behind
    // him. A point 24 ahead and 80 up becomes (80 - kHeroHip, -24).
    for (const HeroPoint& p : points)
        text += (text.empty() ? "" : ", ") + Num(p.y - kHeroHip) + ", " + Num(-p.x);
    return text;
}

}  // namespace

// Writes the skeleton as JSON text, filling in the measures from the shared constants so that
// bones, images and outlines agree. The number of octagon corners is the exception: it is written
// out as 8 in the text and has to follow the loop.
std::string HeroJson() {
    std::vector<HeroPoint> octagon;
    for (int k = 0; k < 8; ++k) {
        // Starting at 22.5 degrees puts corners to both sides of straight up, so the octagon has
        // flat sides above, below, ahead and behind. The hip's height is added here because
        // TorsoVertices subtracts it again, which leaves the shape centred kChest up the torso.
        const double a = (22.5 + 45 * k) * kPi / 180;
        octagon.push_back({static_cast<float>(kEmblemRadius * std::sin(a)),
                           static_cast<float>(kHeroHip + kChest + kEmblemRadius * std::cos(a))});
    }
    const std::vector<HeroPoint> body = HeroPolygon();
    // The legs swing between these two values in opposite phase, one starting forward and the
    // other back. The last key of each repeats the first, so the walk loops without a jerk. The
    // footsteps at 0.25 and 0.75 fall where both legs pass through zero and the hip is lifted by
    // 3.
    const std::string swing = Num(kWalkSwing), back = Num(-kWalkSwing);
    // Bones come after their parents, and slots are listed from back to front. The clipping slot
    // stands right before the emblem and names it as its end, so the octagon cuts the stripes and
    // nothing drawn later. The default skin holds the parts both looks share; torso and head are
    // found in plain and armour alone, under the same keys, so one of those skins must be set for
    // them to appear.
    return std::string(R"({
"skeleton": {"hash": "zanther-demo-hero", "spine": "4.0.64", "x": -24, "y": 0, "width": 48, "height": 156},
"bones": [
  {"name": "root"},
  {"name": "hip", "parent": "root", "y": )") + std::to_string(kHeroHip) + R"(},
  {"name": "leg_back", "parent": "hip", "rotation": -90, "length": )" + std::to_string(kLegLength) + R"(},
  {"name": "leg_front", "parent": "hip", "rotation": -90, "length": )" + std::to_string(kLegLength) + R"(},
  {"name": "torso", "parent": "hip", "rotation": 90, "length": 56},
  {"name": "head", "parent": "torso", "x": 56},
  {"name": "arm_back", "parent": "torso", "x": )" + std::to_string(kShoulder) + R"(, "y": )" +
           std::to_string(kShoulderSpread) + R"(, "rotation": 180, "length": 30},
  {"name": "arm_upper", "parent": "torso", "x": )" + std::to_string(kShoulder) + R"(, "y": )" +
           std::to_string(-kShoulderSpread) + R"(, "rotation": 180, "length": )" +
           std::to_string(kArmLength) + R"(},
  {"name": "arm_lower", "parent": "arm_upper", "x": )" + std::to_string(kArmLength) + R"(, "length": )" +
           std::to_string(kArmLength) + R"(},
  {"name": "hand", "parent": "arm_lower", "x": )" + std::to_string(kArmLength) + R"(},
  {"name": "reach", "parent": "root", "x": 50, "y": 90}
],
"slots": [
  {"name": "leg_back", "bone": "leg_back", "color": "a0a0a0ff", "attachment": "leg"},
  {"name": "arm_back", "bone": "arm_back", "color": "a0a0a0ff", "attachment": "arm"},
  {"name": "torso", "bone": "torso", "attachment": "torso"},
  {"name": "emblem_clip", "bone": "torso", "attachment": "emblem_clip"},
  {"name": "emblem", "bone": "torso", "attachment": "stripes"},
  {"name": "leg_front", "bone": "leg_front", "attachment": "leg"},
  {"name": "head", "bone": "head", "attachment": "head"},
  {"name": "arm_upper", "bone": "arm_upper", "attachment": "arm"},
  {"name": "arm_lower", "bone": "arm_lower", "attachment": "arm"},
  {"name": "hand", "bone": "hand", "attachment": "hand"},
  {"name": "body_box", "bone": "torso", "attachment": "body"}
],
"ik": [{"name": "reach", "bones": ["arm_upper", "arm_lower"], "target": "reach", "bendPositive": false}],
"skins": [
  {"name": "default", "attachments": {
    "leg_back": {"leg": )" + Region("leg", kLegLength / 2.0, 16, kLegLength) + R"(},
    "leg_front": {"leg": )" + Region("leg", kLegLength / 2.0, 16, kLegLength) + R"(},
    "arm_back": {"arm": )" + Region("arm", 15, 12, 32) + R"(},
    "arm_upper": {"arm": )" + Region("arm", 15, 12, 32) + R"(},
    "arm_lower": {"arm": )" + Region("arm", 15, 12, 32) + R"(},
    "hand": {"hand": {"width": 16, "height": 16}},
    "emblem_clip": {"emblem_clip": {"type": "clipping", "end": "emblem", "vertexCount": 8, "vertices": [)" +
           TorsoVertices(octagon) + R"(]}},
    "emblem": {"stripes": )" + Region("stripes", kChest, 40, 40) + R"(},
    "body_box": {"body": {"type": "boundingbox", "vertexCount": )" + std::to_string(body.size()) +
           R"(, "vertices": [)" + TorsoVertices(body) + R"(]}}
  }},
  {"name": "plain", "attachments": {
    "torso": {"torso": )" + Region("torso_plain", 28, 44, 56) + R"(},
    "head": {"head": )" + Region("head_plain", 20, 40, 40) + R"(}
  }},
  {"name": "armour", "attachments": {
    "torso": {"torso": )" + Region("torso_armour", 28, 44, 56) + R"(},
    "head": {"head": )" + Region("head_armour", 20, 40, 40) + R"(}
  }}
],
"events": {"footstep": {}},
"animations": {
  "walk": {
    "bones": {
      "leg_front": {"rotate": [{"value": )" + swing + R"(}, {"time": 0.5, "value": )" + back +
           R"(}, {"time": 1, "value": )" + swing + R"(}]},
      "leg_back": {"rotate": [{"value": )" + back + R"(}, {"time": 0.5, "value": )" + swing +
           R"(}, {"time": 1, "value": )" + back + R"(}]},
      "arm_back": {"rotate": [{"value": 25}, {"time": 0.5, "value": -25}, {"time": 1, "value": 25}]},
      "hip": {"translate": [{}, {"time": 0.25, "y": 3}, {"time": 0.5}, {"time": 0.75, "y": 3}, {"time": 1}]}
    },
    "events": [{"time": 0.25, "name": "footstep"}, {"time": 0.75, "name": "footstep"}]
  },
  "idle": {
    "bones": {
      "leg_front": {"rotate": [{}, {"time": 2}]},
      "leg_back": {"rotate": [{}, {"time": 2}]},
      "arm_back": {"rotate": [{}, {"time": 2}]},
      "hip": {"translate": [{}, {"time": 1, "y": 2}, {"time": 2}]}
    }
  }
}
})";
}

namespace {

// ---- records -------------------------------------------------------------------------------------------

int32_t AddEntry(gamedata::GameDataWriter& w, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The entry's fields are 16 bits wide, and a braced initialiser refuses to narrow a plain int,
    // hence the casts.
    const auto s = [](int32_t v) { return static_cast<int16_t>(v); };
    // Crop and original size equal the picture's own size, as nothing was trimmed. The texture is
    // fixed at 0, so this helper serves pictures on the main page alone; the hero's page needs an
    // entry built by hand.
    return w.AddTexturePageEntry({.x = s(x),
                                  .y = s(y),
                                  .width = s(width),
                                  .height = s(height),
                                  .cropWidth = s(width),
                                  .cropHeight = s(height),
                                  .originalWidth = s(width),
                                  .originalHeight = s(height),
                                  .texture = 0});
}

// Registers the frames of one strip with the writer and returns the sprite that refers to them.
// The box limits are inclusive, hence the - 1, and the box covers the whole frame.
gamedata::SpriteDef Sprite(gamedata::GameDataWriter& w, const SpriteArt& art, int32_t pageY) {
    gamedata::SpriteDef s{.name = art.name,
                          .width = art.width,
                          .height = art.height,
                          .bboxLeft = 0,
                          .bboxRight = art.width - 1,
                          .bboxBottom = art.height - 1,
                          .bboxTop = 0,
                          .originX = art.originX,
                          .originY = art.originY,
                          // Counted per game step, so the pace holds at any game speed.
                          .playbackSpeed = art.fps / 60.0f,
                          .speedType = 1};
    // Each frame gets its own page entry and its own full mask, so the two lists stay equally
    // long. The step of 32 is the one MakePage paints with.
    for (int32_t f = 0; f < art.frames; ++f) {
        s.frames.push_back(AddEntry(w, f * 32, pageY, art.width, art.height));
        s.masks.push_back(gamedata::FullMask(art.width, art.height));
    }
    return s;
}

// The tile set: the eight 32 x 32 tiles of the sheet at the page's corner, one frame each.
gamedata::PayloadBuilder TileSetChunk() {
    gamedata::PayloadBuilder b;
    // One tile set: the count comes first, then a slot that is pointed at the record starting
    // right behind it.
    b.U32(1);
    const uint32_t slot = b.Placeholder();
    b.PointHere(slot);
    b.String("ts_demo");
    b.U32(1);  // transparent
    b.U32(0);  // not smooth
    b.U32(1);  // preload
    // Refers to the sheet by its entry number, so the sheet has to be the first entry Game adds.
    b.Ref("TPAG/0");
    b.I32(2);  // the tile-set fields follow
    for (int32_t v : {kTile, kTile, 0, 0, kTileColumns, 1, kTileCount, 0}) b.I32(v);
    b.U64(0);
    // Each tile lists itself as its one frame, so none of them is animated.
    for (int32_t t = 0; t < kTileCount; ++t) b.U32(static_cast<uint32_t>(t));
    return b;
}

// Plays the notes of hz one after another, each for an equal share of the time. There must be at
// least one note and no fewer samples than notes, because both counts are divided by. The attack
// must be above zero, as t is divided by it.
std::vector<int16_t> Tone(double seconds, const std::vector<double>& hz, double amplitude, double attack,
                          double decay) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * kSoundRate));
    // Rounded down to whole samples. The loop sound's 2 seconds and four notes give each note half
    // a second.
    const size_t noteLength = samples.size() / hz.size();
    for (size_t i = 0; i < samples.size(); ++i) {
        // Samples left over by that rounding would give an index one past the last note; the
        // minimum keeps them on the last one.
        const size_t note = std::min(i / noteLength, hz.size() - 1);
        // Time starts again with each note, so every sine begins at zero and the attack and decay
        // apply afresh.
        const double t = static_cast<double>(i - note * noteLength) / kSoundRate;
        const double length = static_cast<double>(noteLength) / kSoundRate;
        // A short rise, an exponential fade and a drop to silence over the last hundredth of a
        // second, which keeps the joins from clicking. The chime, with amplitude 12000 and decay
        // 6, is down to about 6590 after 0.1 seconds. None of the factors lifts the level over the
        // amplitude, so those in use fit 16 bits.
        const double envelope = std::min(1.0, t / attack) * std::exp(-t * decay) * std::min(1.0, (length - t) / 0.01);
        samples[i] = static_cast<int16_t>(amplitude * envelope * std::sin(2.0 * kPi * hz[note] * t));
    }
    return samples;
}

// Builds the name under which an object's event code is referred to, such as
// zsc_Object_obj_demo_wisp_Create_0. In Game, n repeats the event's own number.
std::string Code(const char* object, const char* event, int n) {
    return std::string("zsc_Object_") + object + "_" + event + "_" + std::to_string(n);
}

}  // namespace

// ---- the layout -------------------------------------------------------------------------------------------

std::vector<Cell> Walls(int32_t room) {
    std::vector<Cell> cells;
    // A ring below the title strip (rows 0 and 1 stay open).
    for (int32_t c = 0; c < kColumns; ++c) cells.push_back({c, 2}), cells.push_back({c, kRows - 1});
    // The side walls leave out the first and last row of the ring, whose corners the loop above
    // has already placed; including them would put two walls in one cell.
    for (int32_t r = 3; r < kRows - 1; ++r) cells.push_back({0, r}), cells.push_back({kColumns - 1, r});
    if (room == kRoomFx || room == kRoomSkeleton) return cells;
    if (room == kRoomStart) {
        for (int32_t r = 6; r <= 8; ++r) cells.push_back({10, r});  // the player walks into this one
        for (Cell c : {Cell{4, 11}, Cell{5, 11}, Cell{14, 5}, Cell{15, 5}, Cell{15, 10}, Cell{15, 11}})
            cells.push_back(c);
    } else {
        // Any room not named above comes here, which among the rooms Game builds is the second:
        // one level wall and one upright wall.
        for (int32_t c = 4; c <= 8; ++c) cells.push_back({c, 9});
        for (int32_t r = 4; r <= 7; ++r) cells.push_back({13, r});
    }
    return cells;
}

std::vector<Cell> Crates(int32_t room) {
    // Every room but the first gets the crates, but Game asks for them in the first two alone.
    // Their cells keep clear of the second room's inner walls.
    if (room == kRoomStart) return {};
    return {{6, 12}, {9, 5}, {16, 3}};
}

std::vector<Cell> PhysicsFloor() {
    std::vector<Cell> cells;
    // Seven cells side by side, which with 32 pixel cells span x from 352 to 576, under all four
    // falling crates.
    for (int32_t c = 11; c <= 17; ++c) cells.push_back({c, 12});
    return cells;
}

// Two full swings of the sine while y goes down steadily from 90 to 420. An eighth of the way
// through, the sine is at its peak, so the point is 45 right of kGlideX at y 131.25.
GlidePoint GlideAt(float frame) {
    const double t = frame / kGlideLength;
    return {static_cast<float>(kGlideX + 45 * std::sin(4 * kPi * t)), static_cast<float>(90 + 330 * t)};
}

double WalkLegAngle(double seconds) {
    // Keeps the fraction of the current second. floor rounds down for negative times as well, so t
    // stays at 0 or above and below 1.
    const double t = seconds - std::floor(seconds);
    // The front leg's walk keys worked out by hand: kWalkSwing at 0, zero at 0.25, -kWalkSwing at
    // 0.5, zero at 0.75 and back again. It has to follow any change to those keys in HeroJson; the
    // back leg has the opposite angle.
    return t < 0.5 ? kWalkSwing - 4 * kWalkSwing * t : -kWalkSwing + 4 * kWalkSwing * (t - 0.5);
}

// The outline starts at the front foot, goes up the front and comes down the back, with x ahead
// and y up from the feet. Its extent, 24 to each side and 156 high, is what the hero sprite's size
// and origin in Game are built on.
std::vector<HeroPoint> HeroPolygon() {
    return {{4, 0}, {24, 80}, {24, 116}, {14, 156}, {-14, 156}, {-24, 116}, {-24, 80}, {-4, 0}};
}

// These are pixel positions although they travel in a Cell: column is x and row is y. Game uses
// them as they are, without multiplying by kTile.
std::vector<Cell> FallingBodies() {
    // Staggered, so the later ones land on the earlier and tip over.
    return {{13 * kTile, 100}, {14 * kTile + 12, 150}, {12 * kTile + 20, 200}, {15 * kTile, 250}};
}

// Pixels again and not cells, so a start of (160, 240) goes straight into the instance's x and y.
Cell PlayerStart(int32_t room) {
    return room == kRoomStart ? Cell{160, 240} : Cell{96, 400};
}

// Picks the tile for one cell. The hash scatters flowers, pebbles and cobbles, so a room looks the
// same on each build, and the different seeds keep the rooms from sharing a pattern. The title
// strip is tested first and applies to all rooms.
int32_t RoomTile(int32_t room, int32_t column, int32_t row) {
    if (row < 2) return 7;  // dark grass under the title strip
    if (room == kRoomFx) return Hash(column, row, 25) % 9 == 0 ? 3 : 7;  // dark grass with cobbles
    // Compares the cell's top edge with the hero's feet, so the road begins with the first row
    // that starts at or below them.
    if (room == kRoomSkeleton) return row * kTile >= kHeroY ? 3 : 7;     // a cobbled road under dark grass
    if (room == kRoomStart) {
        // The path stops one cell short of each side, where the ring of walls stands.
        if (row == 7 && column > 0 && column < kColumns - 1) return 3;  // a stone path
        return Hash(column, row, 21) % 5 == 0 ? 2 : 1;
    }
    if (column >= 11 && column <= 16 && row >= 9 && row <= 12) return 6;  // a pond
    return Hash(column, row, 23) % 4 == 0 ? 5 : 4;
}

uint32_t TilePixel(int32_t tile, int32_t x, int32_t y) {
    switch (tile) {
        case 1:
            return Grass(x, y, 86, 152, 62);
        case 2: {  // grass with three flowers
            // Each row holds a flower's centre x and y and the number of its petal colour.
            static const int32_t kFlowers[3][3] = {{8, 9, 0}, {22, 6, 1}, {16, 23, 2}};
            for (const auto& f : kFlowers) {
                const double dx = x + 0.5 - f[0], dy = y + 0.5 - f[1];
                // The heart is tested before the petals, as it lies within them. The limits are
                // squared distances, so the flower's radius is a little over 2 pixels.
                if (dx * dx + dy * dy <= 1.2) return Argb(250, 210, 60);
                if (dx * dx + dy * dy <= 5.0)
                    return f[2] == 0 ? Argb(250, 250, 245) : f[2] == 1 ? Argb(240, 130, 170) : Argb(170, 150, 250);
            }
            return Grass(x, y, 86, 152, 62);
        }
        case 3: {  // cobbles
            // Stones are 10 wide and 8 high with the joint in their first row and column, and odd
            // rows are shifted by half a stone.
            const int32_t row = y / 8, bx = (x + (row % 2) * 5) % 10;
            if (y % 8 == 0 || bx == 0) return Argb(104, 98, 88);
            // The seed differs from stone to stone, so each gets its own noise. A row has at most
            // four stones, numbered 0 to 3, so steps of 7 between rows never repeat a seed.
            // Halving x and y makes the specks 2 x 2.
            return Noisy(166, 156, 134, x / 2, y / 2, 31 + static_cast<uint32_t>(row * 7 + (x + (row % 2) * 5) / 10),
                         10);
        }
        case 4:
            return Noisy(226, 204, 146, x, y, 41, 6);
        case 5: {  // sand with pebbles
            if (Inside(x + 0.5, y + 0.5, 9, 20, 2.5) || Inside(x + 0.5, y + 0.5, 24, 9, 2)) return Argb(150, 144, 136);
            return Noisy(226, 204, 146, x, y, 43, 6);
        }
        case 6: {  // water with ripples
            // The inner sine bends the ripples. The pattern repeats every 16 pixels across, so
            // tiles side by side join up. Just the crests above 0.92 are drawn light; elsewhere
            // green and blue sway by up to 8.
            const double wave = std::sin((x + 2.0 * std::sin(y * 0.4)) * 2 * kPi / 16.0 + y * 0.9);
            if (wave > 0.92) return Argb(150, 200, 240);
            return Argb(52, 112 + static_cast<int32_t>(8 * wave), 190 + static_cast<int32_t>(8 * wave));
        }
        case 7:
            return Grass(x, y, 46, 92, 44);
        // Covers tile 0, the empty tile, as well as numbers outside the sheet: both come out
        // transparent.
        default:
            return 0;
    }
}

// Assembles the game in order of dependence: texture before entries, entries before sprites,
// sprites before the objects that show them, and objects before the rooms that place them. Things
// refer to each other by position in their lists, so insert new ones at the end or update the
// numbers.
gamedata::GameDataWriter Game() {
    using namespace gamedata;
    GameDataWriter w;
    w.header.name = "zanther_demo";
    w.header.displayName = "Zanther demo";
    w.header.windowWidth = kRoomWidth;
    w.header.windowHeight = kRoomHeight;
    // The sound device opens; -demo-screenshot may name any file.
    w.options.flags |= OPTN_AUDIO | OPTN_DISABLE_SANDBOX;

    // The scripts, and the global script that runs once when the game data is prepared.
    for (const char* name :
         {"demo_say", "demo_trace", "demo_parameter", "demo_parameter_text", "demo_next_room", "demo_move"})
        w.AddScript({.name = name});
    // Unlike the scripts above, this one names its code, and the same name is registered to run at
    // the start.
    w.AddScript({.name = "demo_globals", .code = "zsc_GlobalScript_demo_globals"});
    w.AddGlobalInit("zsc_GlobalScript_demo_globals");

    // The art: the texture page, the tile set (entry 0), the wall and the animated sprites.
    w.AddTexture({.width = kPageWidth, .height = kPageHeight, .data = EncodePng(MakePage())});
    // The sheet's size follows from the tile count, 8 / 4 * 32 = 64 high and 128 wide. It must
    // stay the first entry, which TileSetChunk refers to.
    AddEntry(w, 0, 0, kTileColumns * kTile, kTileCount / kTileColumns * kTile);
    std::vector<std::optional<SpriteDef>> sprites;
    sprites.push_back(Sprite(w, kPlayerArt, kStripY[0]));
    {
        SpriteDef wall{
            .name = "spr_demo_wall", .width = kTile, .height = kTile, .bboxRight = kTile - 1, .bboxBottom = kTile - 1};
        wall.frames.push_back(AddEntry(w, kWallX, kWallY, kTile, kTile));
        wall.masks.push_back(FullMask(kTile, kTile));
        sprites.push_back(wall);
    }
    sprites.push_back(Sprite(w, kGemArt, kStripY[1]));
    sprites.push_back(Sprite(w, kBatArt, kStripY[2]));
    sprites.push_back(Sprite(w, kWispArt, kStripY[3]));
    {
        SpriteDef crate{
            .name = "spr_demo_crate", .width = kTile, .height = kTile, .bboxRight = kTile - 1, .bboxBottom = kTile - 1};
        crate.frames.push_back(AddEntry(w, kCrateX, kCrateY, kTile, kTile));
        crate.masks.push_back(FullMask(kTile, kTile));
        sprites.push_back(crate);
    }
    // The hero: a skeleton sprite whose one atlas page is a texture page of its own, held by the
    // sprite's one frame; its box is its bounding polygon's about the origin at its feet.
    {
        // The number AddTexture returns goes into the hero's entry, which covers the whole of that
        // page.
        const int32_t page = w.AddTexture({.width = kHeroPageWidth, .height = kHeroPageHeight,
                                           .data = EncodePng(MakeHeroPage())});
        const auto s16 = [](int32_t v) { return static_cast<int16_t>(v); };
        const int32_t entry = w.AddTexturePageEntry({.width = s16(kHeroPageWidth),
                                                     .height = s16(kHeroPageHeight),
                                                     .cropWidth = s16(kHeroPageWidth),
                                                     .cropHeight = s16(kHeroPageHeight),
                                                     .originalWidth = s16(kHeroPageWidth),
                                                     .originalHeight = s16(kHeroPageHeight),
                                                     .texture = s16(page)});
        // The size is that of HeroPolygon, and the origin at (24, 156) is the point between the
        // feet. The hero is therefore placed by where he stands.
        SpriteDef hero{.name = "spr_demo_hero",
                       .width = 48,
                       .height = 156,
                       .bboxLeft = 0,
                       .bboxRight = 47,
                       .bboxBottom = 155,
                       .bboxTop = 0,
                       .originX = 24,
                       .originY = 156,
                       .type = 2,
                       // The animations' own seconds: 60 frames to the second whatever the game's speed.
                       .playbackSpeed = 60.0f,
                       .speedType = 0};
        hero.frames.push_back(entry);
        hero.skeleton = SpriteSkeleton{.format = 2,
                                       .json = HeroJson(),
                                       .atlas = HeroAtlas(),
                                       .pages = {{kHeroPageWidth, kHeroPageHeight}}};
        sprites.push_back(hero);
        SpriteDef orb{.name = "spr_demo_orb",
                      .width = kOrbSize,
                      .height = kOrbSize,
                      .bboxRight = kOrbSize - 1,
                      .bboxBottom = kOrbSize - 1,
                      .collisionKind = 0,
                      .originX = kOrbSize / 2,
                      .originY = kOrbSize / 2};
        orb.frames.push_back(AddEntry(w, kOrbX, kOrbY, kOrbSize, kOrbSize));
        sprites.push_back(orb);
    }
    // These repeat the order of the push_back calls above, and objects and the glide use them to
    // name a sprite. A sprite inserted in the middle shifts all the later ones.
    constexpr int32_t kSprPlayer = 0, kSprWall = 1, kSprGem = 2, kSprBat = 3, kSprWisp = 4, kSprCrate = 5, kSprHero = 6,
                      kSprOrb = 7;
    w.AddChunk("SPRT", BuildSpriteChunk(sprites));
    w.AddChunk("BGND", TileSetChunk());

    // The wisps' path: a smooth closed loop around the middle of the room.
    PathDef loop{.name = "pth_demo_loop", .kind = 1, .closed = true};
    // Twelve points 30 degrees apart. The path is closed, so the first point is not repeated at
    // the end. The third harmonic dents the ellipse: at 90 degrees y is 276 + 120 - 25 = 371.
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * kPi * k / 12;
        loop.points.push_back({static_cast<float>(320 + 230 * std::cos(a)),
                               static_cast<float>(276 + 120 * std::sin(a) + 25 * std::sin(3 * a)), 100.0f});
    }
    w.AddChunk("PATH", BuildPathChunk({loop}));

    // The title's wave: the surface's texture sampled along a moving sine.
    ShaderDef wave;
    wave.name = "shd_demo_wave";
    wave.texts[0] = R"(#version 100
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform mat4 zn_Matrices[5];
void main() {
    gl_Position = zn_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";
    // The sine moves the row being sampled by at most 0.09 of the texture's height, with a little
    // over two waves across its width. The tint drifts between gold and pale blue. The precision
    // line is needed, as fragment shaders in this language version have no default precision for
    // floats.
    wave.texts[1] = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform float u_time;
uniform sampler2D zn_BaseTexture;
void main() {
    vec2 uv = v_vTexcoord;
    uv.y += sin(uv.x * 14.0 + u_time * 3.0) * 0.09;
    vec4 texel = texture2D(zn_BaseTexture, uv);
    vec3 tint = mix(vec3(1.0, 0.82, 0.35), vec3(0.45, 0.9, 1.0), 0.5 + 0.5 * sin(uv.x * 6.0 - u_time * 2.0));
    gl_FragColor = vec4(texel.rgb * tint, texel.a) * v_vColour;
}
)";
    // These names have to match the attributes declared in the vertex text.
    wave.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    // The effects room's tile layer goes through a vignette filter: darker the further from the
    // middle of the screen, by the filter's g_Strength.
    ShaderDef vignette;
    vignette.name = "fx_demo_vignette_shader";
    vignette.texts[0] = wave.texts[0];
    // d is the distance from the middle, with the full texture 1 wide. In a corner dot(d, d) is
    // 0.5, so the brightness is 1 - g_Strength; at the default strength of 0.5 corners are at half
    // brightness and the middles of the sides at 0.75. The clamp keeps strong settings from going
    // negative.
    vignette.texts[1] = R"(#version 100
precision mediump float;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform float g_Strength;
uniform sampler2D zn_BaseTexture;
void main() {
    vec4 texel = texture2D(zn_BaseTexture, v_vTexcoord);
    vec2 d = v_vTexcoord - 0.5;
    float k = clamp(1.0 - g_Strength * 2.0 * dot(d, d), 0.0, 1.0);
    gl_FragColor = vec4(texel.rgb * k, texel.a) * v_vColour;
}
)";
    vignette.attributes = wave.attributes;
    AddShaderChunk(w, {wave, vignette});
    // The parameter carries the name of the shader's uniform, so the two must be renamed together.
    AddEffectsChunk(w, {{"fx_demo_vignette", R"({"name": "fx_demo_vignette", "displayname": "Vignette", "type": "filter",
  "parameters": [{"name": "g_Strength", "type": "float", "elements": 1, "default": 0.5}]})"}});

    // Persistent, so the one instance placed in the first room lives on through the others, and no
    // other room places it.
    w.AddObject({.name = "obj_demo_control",
                 .visible = true,
                 .depth = -100,
                 .persistent = true,
                 .events = {{EV_CREATE, 0, Code("obj_demo_control", "Create", 0)},
                            {EV_ALARM, 0, Code("obj_demo_control", "Alarm", 0)},
                            {EV_STEP, 1, Code("obj_demo_control", "Step", 1)},
                            {EV_STEP, 0, Code("obj_demo_control", "Step", 0)},
                            {EV_STEP, 2, Code("obj_demo_control", "Step", 2)},
                            {EV_DRAW, 0, Code("obj_demo_control", "Draw", 0)},
                            {EV_DRAW, 64, Code("obj_demo_control", "Draw", 64)},
                            {EV_DRAW, 75, Code("obj_demo_control", "Draw", 75)},
                            {EV_OTHER, 2, Code("obj_demo_control", "Other", 2)},
                            {EV_OTHER, 3, Code("obj_demo_control", "Other", 3)},
                            {EV_OTHER, 4, Code("obj_demo_control", "Other", 4)},
                            {EV_OTHER, 5, Code("obj_demo_control", "Other", 5)},
                            {EV_KEYPRESS, 1, Code("obj_demo_control", "KeyPress", 1)},
                            {EV_KEYPRESS, 32, Code("obj_demo_control", "KeyPress", 32)},
                            {EV_KEYPRESS, 68, Code("obj_demo_control", "KeyPress", 68)}}});
    w.AddObject({.name = "obj_demo_mover",
                 .sprite = kSprBat,
                 .depth = -20,
                 .events = {{EV_CREATE, 0, Code("obj_demo_mover", "Create", 0)},
                            {EV_STEP, 0, Code("obj_demo_mover", "Step", 0)},
                            {EV_OTHER, 3, Code("obj_demo_mover", "Other", 3)}}});
    w.AddObject({.name = "obj_demo_player",
                 .sprite = kSprPlayer,
                 .depth = -10,
                 .events = {{EV_CREATE, 0, Code("obj_demo_player", "Create", 0)},
                            {EV_STEP, 0, Code("obj_demo_player", "Step", 0)},
                            {EV_OTHER, 3, Code("obj_demo_player", "Other", 3)}}});
    w.AddObject({.name = "obj_demo_wall", .sprite = kSprWall, .solid = true});
    w.AddObject({.name = "obj_demo_gem",
                 .sprite = kSprGem,
                 .depth = -5,
                 .events = {{EV_CREATE, 0, Code("obj_demo_gem", "Create", 0)}}});
    w.AddObject({.name = "obj_demo_wisp",
                 .sprite = kSprWisp,
                 .depth = -30,
                 .events = {{EV_CREATE, 0, Code("obj_demo_wisp", "Create", 0)}}});
    // The wall as parent makes a crate count as a wall too, so whatever is done about walls covers
    // crates without naming them.
    w.AddObject({.name = "obj_demo_crate",
                 .sprite = kSprCrate,
                 .solid = true,
                 .parent = kObjWall,
                 .events = {{EV_OTHER, 3, Code("obj_demo_crate", "Other", 3)}}});
    w.AddObject({.name = "obj_demo_fountain",
                 .visible = true,
                 .events = {{EV_CREATE, 0, Code("obj_demo_fountain", "Create", 0)},
                            {EV_ALARM, 0, Code("obj_demo_fountain", "Alarm", 0)},
                            {EV_OTHER, 5, Code("obj_demo_fountain", "Other", 5)}}});
    // Boxes over the crate and wall art (both 32 x 32 with the origin at the top left).
    auto box = [](float density) {
        // The corners go around the sprite's square in pixels from its origin. Shape and surface
        // are the same for both objects that use this, so density is what tells them apart: 0.5
        // lets the crates fall, 0 keeps the floor in place.
        ObjectPhysics p{.enabled = true, .shape = 1, .density = density, .restitution = 0.2f, .friction = 0.5f};
        p.vertices = {{0, 0}, {float(kTile), 0}, {float(kTile), float(kTile)}, {0, float(kTile)}};
        return p;
    };
    // Names kObjFloor and kObjBody before those objects are added, so these numbers are set
    // beforehand and the order of the AddObject calls has to agree with them.
    w.AddObject({.name = "obj_demo_body",
                 .sprite = kSprCrate,
                 .physics = box(0.5f),
                 // Collision events (without code) make the crates collide with the floor and each other.
                 .events = {{EV_COLLISION, kObjFloor, ""},
                            {EV_COLLISION, kObjBody, ""},
                            {EV_OTHER, 3, Code("obj_demo_body", "Other", 3)}}});
    w.AddObject({.name = "obj_demo_floor", .sprite = kSprWall, .physics = box(0.0f)});
    w.AddObject({.name = "obj_demo_hero",
                 .sprite = kSprHero,
                 .depth = -10,
                 .events = {{EV_CREATE, 0, Code("obj_demo_hero", "Create", 0)},
                            {EV_STEP, 0, Code("obj_demo_hero", "Step", 0)},
                            {EV_OTHER, 59, Code("obj_demo_hero", "Other", 59)},
                            {EV_KEYPRESS, 83, Code("obj_demo_hero", "KeyPress", 83)},
                            {EV_OTHER, 3, Code("obj_demo_hero", "Other", 3)}}});
    w.AddObject({.name = "obj_demo_orb",
                 .sprite = kSprOrb,
                 .depth = -12,
                 .events = {{EV_CREATE, 0, Code("obj_demo_orb", "Create", 0)},
                            {EV_STEP, 0, Code("obj_demo_orb", "Step", 0)}}});

    // Each room: its tile layer over the room colour, its walls, gems, player and flyers.
    auto tiles = [](int32_t room) {
        // The deep depth puts the tiles behind everything else. The layer is returned in a vector
        // so that a room can append more to it, as the third room does.
        RoomLayer layer{.name = "Tiles", .id = 1, .type = LAYER_TILEMAP, .depth = 1000};
        layer.tilemap = {.tileSet = 0, .width = kColumns, .height = kRows};
        // Rows on the outside, so cell (c, r) ends up at r * kColumns + c.
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c < kColumns; ++c)
                layer.tilemap.cells.push_back(static_cast<uint32_t>(RoomTile(room, c, r)));
        return std::vector<RoomLayer>{layer};
    };
    // Takes the room's own instances by value and appends what the first two rooms have in common.
    // Cells are turned into pixels here, except the player's start, which is in pixels already.
    auto placed = [](int32_t room, std::vector<RoomInstance> instances, const std::vector<Cell>& gems) {
        const Cell p = PlayerStart(room);
        instances.push_back({.x = p.column, .y = p.row, .object = kObjPlayer});
        for (Cell c : Walls(room)) instances.push_back({.x = c.column * kTile, .y = c.row * kTile, .object = kObjWall});
        for (Cell c : Crates(room))
            instances.push_back({.x = c.column * kTile, .y = c.row * kTile, .object = kObjCrate});
        // The 16 puts the gem's origin in the middle of its cell. The start frame goes by the
        // cell, so the gems do not turn in step: cell (2, 4) starts at frame 0 and (7, 4) at frame
        // 5.
        for (Cell g : gems)
            instances.push_back({.x = g.column * kTile + 16,
                                 .y = g.row * kTile + 16,
                                 .object = kObjGem,
                                 .imageIndex = (g.column + g.row) % 6});
        instances.push_back({.x = 320, .y = 156, .object = kObjWisp});
        instances.push_back({.x = 320, .y = 396, .object = kObjWisp});
        return instances;
    };
    w.AddRoom({.name = "rm_demo_start",
               .colour = 0x305020,
               .creationCode = "zsc_Room_rm_demo_start_Create",
               .instances = placed(kRoomStart,
                                   {{.x = 16, .y = 16, .object = kObjControl},
                                    {.x = 32, .y = 64, .object = kObjMover},
                                    {.x = 96, .y = 128, .object = kObjMover},
                                    {.x = 160, .y = 192, .object = kObjMover}},
                                   {{2, 4}, {7, 4}, {12, 10}, {17, 3}, {17, 12}, {7, 12}}),
               .layers = tiles(kRoomStart)});
    // Brings its own two movers; the crates come from Crates, which returns none for the first
    // room.
    w.AddRoom({.name = "rm_demo_second",
               .colour = 0x60A0C0,
               .creationCode = "zsc_Room_rm_demo_second_Create",
               .instances = placed(
                   kRoomSecond, {{.x = 320, .y = 240, .object = kObjMover}, {.x = 400, .y = 300, .object = kObjMover}},
                   {{6, 5}, {6, 11}, {10, 4}, {17, 4}, {14, 13}, {2, 6}}),
               .layers = tiles(kRoomSecond)});

    // The third room: a particle fountain with effect bursts on the left, crates falling onto a
    // floor under physics on the right.
    {
        // Built without placed, as this room has no player, gems or wisps.
        std::vector<RoomInstance> instances;
        for (Cell c : Walls(kRoomFx)) instances.push_back({.x = c.column * kTile, .y = c.row * kTile, .object = kObjWall});
        instances.push_back({.x = kFountainX, .y = kFountainY, .object = kObjFountain});
        for (Cell c : PhysicsFloor())
            instances.push_back({.x = c.column * kTile, .y = c.row * kTile, .object = kObjFloor});
        for (Cell b : FallingBodies()) instances.push_back({.x = b.column, .y = b.row, .object = kObjBody});
        // The Glide layer is added empty and in front of the tiles, to give the sequence a place
        // to be played. The lambda is called on the spot, so it may use instances and tiles by
        // reference.
        w.AddRoom({.name = "rm_demo_fx",
                   .colour = 0x203018,
                   .creationCode = "zsc_Room_rm_demo_fx_Create",
                   .physicsWorld = true,
                   .gravityY = 60.0f,
                   .pixelsToMetres = 0.1f,
                   .instances = instances,
                   .layers = [&] {
                       std::vector<RoomLayer> layers = tiles(kRoomFx);
                       layers.push_back({.name = "Glide", .id = 2, .type = LAYER_ASSETS, .depth = -40});
                       return layers;
                   }()});
    }

    // The fourth room: the hero on its road, and the orb rolling through its knees.
    {
        std::vector<RoomInstance> instances;
        for (Cell c : Walls(kRoomSkeleton))
            instances.push_back({.x = c.column * kTile, .y = c.row * kTile, .object = kObjWall});
        // Both stand on kHeroY: the hero with his feet on it, the orb raised by kOrbHeight.
        instances.push_back({.x = kHeroStartX, .y = kHeroY, .object = kObjHero});
        instances.push_back({.x = 80, .y = kHeroY - kOrbHeight, .object = kObjOrb});
        w.AddRoom({.name = "rm_demo_skeleton",
                   .colour = 0x402418,
                   .creationCode = "zsc_Room_rm_demo_skeleton_Create",
                   .instances = instances,
                   .layers = tiles(kRoomSkeleton)});
    }

    // The glide: the wisp's art, tinted green and twice its size, weaving down the third room along a sine and
    // fading in and out, played on that room's "Glide" layer.
    {
        SequenceDef glide{.name = "seq_demo_glide", .playbackMode = 0, .playbackSpeed = 60, .length = float(kGlideLength)};
        SeqTrack position{.kind = SEQ_REAL, .name = "position", .parameter = 14};
        // A key every 20 frames, taken from GlideAt so that the track and the function agree at
        // the keys. kGlideLength should be a multiple of 20, or the end of the path gets no key of
        // its own.
        for (int32_t f = 0; f <= kGlideLength; f += 20) {
            const GlidePoint p = GlideAt(float(f));
            position.keyframes.push_back(
                {.frame = float(f), .keys = {{.channel = 0, .value = p.x}, {.channel = 1, .value = p.y}}});
        }
        SeqTrack fade{.kind = SEQ_COLOUR, .name = "blend_multiply", .parameter = 10};
        // Alpha rises from 0 to 255 in 30 frames, holds, and falls over the last 40, so
        // kGlideLength has to be more than 70 for the keys to stay in order. It goes into the top
        // byte, which kGlideTint must leave zero. The u suffixes give all the pairs one type and
        // keep the shift unsigned.
        for (auto [frame, alpha] : {std::pair{0, 0u}, std::pair{30, 255u}, std::pair{kGlideLength - 40, 255u},
                                    std::pair{kGlideLength, 0u}})
            fade.keyframes.push_back({.frame = float(frame), .keys = {{.channel = 0, .colour = alpha << 24 | kGlideTint}}});
        SeqTrack scale{.kind = SEQ_REAL, .name = "scale", .parameter = 15};
        // A single key is enough for a scale that does not change.
        scale.keyframes.push_back({.frame = 0, .keys = {{.channel = 0, .value = 2}, {.channel = 1, .value = 2}}});
        // The three tracks are copied in here, so their keys must be complete by this point; later
        // changes to position, scale or fade would not reach the sequence.
        SeqTrack graphic{.kind = SEQ_GRAPHIC, .name = "glow", .tracks = {position, scale, fade}};
        graphic.keyframes.push_back(
            {.frame = 0, .length = float(kGlideLength), .keys = {{.channel = 0, .index = kSprWisp}}});
        glide.tracks = {graphic};
        AddSequenceChunk(w, {glide});
    }

    // The sounds: a chime (a tone that fades out), a four-note loop and a short pick-up blip.
    AddAudioChunks(
        w, {},
        {SoundDef{.name = "snd_demo_chime", .audoIndex = 0}, SoundDef{.name = "snd_demo_loop", .audoIndex = 1},
         SoundDef{.name = "snd_demo_pickup", .audoIndex = 2}, SoundDef{.name = "snd_demo_step", .audoIndex = 3}},
        {MakeWave(1, 16, kSoundRate, PcmBytes(Tone(0.3, {kChimeHz}, 12000, 0.002, 6.0))),
         MakeWave(1, 16, kSoundRate,
                  PcmBytes(Tone(2.0, {kLoopHz[0], kLoopHz[1], kLoopHz[2], kLoopHz[3]}, 4500, 0.02, 2.5))),
         MakeWave(1, 16, kSoundRate, PcmBytes(Tone(0.12, {kPickupHz}, 7000, 0.002, 25.0))),
         MakeWave(1, 16, kSoundRate, PcmBytes(Tone(0.1, {kStepHz}, 9000, 0.002, 18.0)))});
    return w;
}

}  // namespace demo
