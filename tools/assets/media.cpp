#include "tools/assets/media.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "tools/assets/player_art.h"
#include "tools/assets/ui_art.h"
#include "tools/gamedata/audio_chunks.h"
#include "tools/gamedata/font_writer.h"
#include "tools/gamedata/shader_chunk.h"
#include "tools/gamedata/sprite_writer.h"

#ifndef ZANTHER_STANDIN_FONT
#define ZANTHER_STANDIN_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace assets {

// The colour moved towards black (amount > 0) or white (amount < 0), its alpha kept.
uint32_t Shade(uint32_t argb, double amount) {
    uint32_t out = argb & 0xFF000000u;
    for (int32_t shift : {16, 8, 0}) {
        const double c = static_cast<double>((argb >> shift) & 0xFF);
        const double v = amount >= 0 ? c * (1.0 - amount) : c + (255.0 - c) * -amount;
        out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
    }
    return out;
}

namespace {

constexpr int32_t kPageSize = 2048;
constexpr int32_t kPlaceholderSize = 16;
constexpr int32_t kSoundRate = 22050;

// Zeroed bytes that cost only the memory the drawing touches: a large page is mapped afresh (its
// untouched pages are never faulted in), a small one comes from calloc. A vector, or calloc from
// a heap that keeps large blocks, would write every byte first.
class ZeroBytes {
public:
    explicit ZeroBytes(size_t n) : m_size(n ? n : 1) {
        if (m_size >= kMapBytes) {
            void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            m_data = static_cast<uint8_t*>(p);
        } else {
            m_data = static_cast<uint8_t*>(std::calloc(m_size, 1));
            if (!m_data) throw std::bad_alloc();
        }
    }
    ~ZeroBytes() {
        if (m_size >= kMapBytes)
            munmap(m_data, m_size);
        else
            std::free(m_data);
    }
    ZeroBytes(ZeroBytes&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ZeroBytes& operator=(ZeroBytes&& other) noexcept {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        return *this;
    }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t& operator[](size_t i) { return m_data[i]; }
    const uint8_t& operator[](size_t i) const { return m_data[i]; }

private:
    static constexpr size_t kMapBytes = size_t{1} << 20;
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// One 8-bit RGBA image.
struct Image {
    int32_t width = 0, height = 0;
    ZeroBytes rgba;
    Image(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {}
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) Put(i, j, argb);
    }
    void Put(int32_t x, int32_t y, uint32_t argb) {
        uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        p[0] = static_cast<uint8_t>(argb >> 16);
        p[1] = static_cast<uint8_t>(argb >> 8);
        p[2] = static_cast<uint8_t>(argb);
        p[3] = static_cast<uint8_t>(argb >> 24);
    }
};

std::vector<uint8_t> EncodePng(const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png.flags = PNG_IMAGE_FLAG_FAST;  // quick to write; the pages are mostly empty anyway
    // One pass into a buffer of the largest size the encoding can take.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    ZeroBytes buffer(size);
    if (!png_image_write_to_memory(&png, buffer.data(), &size, 0, image.rgba.data(), 0, nullptr)) return {};
    return std::vector<uint8_t>(buffer.data(), buffer.data() + size);
}

// The glyph sprite's digits are drawn narrower than the font's own, as tall: the continue
// screen's countdown digit then lies wholly under the square that fades in over it.
constexpr double kGlyphSpriteDigitNarrowing = 0.8;

// A rendered glyph: coverage bytes, placed relative to the pen on the baseline.
struct Glyph {
    int32_t width = 0, height = 0;
    int32_t left = 0, top = 0;  // bitmap offset from the pen: right, and up from the baseline
    int32_t advance = 0;
    std::vector<uint8_t> coverage{};
};

class GlyphSource {
public:
    ~GlyphSource() {
        if (m_face) FT_Done_Face(m_face);
        if (m_library) FT_Done_FreeType(m_library);
    }
    bool Open(const std::string& path, std::string* error) {
        if (FT_Init_FreeType(&m_library) || FT_New_Face(m_library, path.c_str(), 0, &m_face)) {
            *error = "cannot open the font file " + path;
            return false;
        }
        m_path = path;
        return true;
    }
    bool Has(uint32_t character) const { return FT_Get_Char_Index(m_face, character) != 0; }
    // The font's kerning, in whole pixels at `size`, of `right` drawn after `left`: the amount the
    // pen moves by between them besides the left one's advance (0 for a pair the font leaves).
    int32_t Kerning(uint32_t left, uint32_t right, int32_t size) {
        if (!FT_HAS_KERNING(m_face) || FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size))) return 0;
        FT_Vector k{};
        if (FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, left), FT_Get_Char_Index(m_face, right), FT_KERNING_DEFAULT,
                           &k))
            return 0;
        return static_cast<int32_t>(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
    }
    // The glyph of a character at `size` pixels, its width scaled by `narrow` (1: as drawn).
    // Rendered glyphs are kept for the process: one program builds many games from one font.
    bool Render(uint32_t character, int32_t size, Glyph* out, std::string* error, double narrow = 1) {
        static std::mutex mutex;
        static std::map<std::tuple<std::string, uint32_t, int32_t, double>, Glyph> rendered;
        const auto key = std::make_tuple(m_path, character, size, narrow);
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (const auto it = rendered.find(key); it != rendered.end()) {
                *out = it->second;
                return true;
            }
        }
        if (!RenderNow(character, size, narrow, out, error)) return false;
        std::lock_guard<std::mutex> hold(mutex);
        rendered.emplace(key, *out);
        return true;
    }

private:
    bool RenderNow(uint32_t character, int32_t size, double narrow, Glyph* out, std::string* error) {
        if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(size))) {
            *error = "cannot set the font size " + std::to_string(size);
            return false;
        }
        FT_Matrix scale{static_cast<FT_Fixed>(std::lround(narrow * 0x10000)), 0, 0, 0x10000};
        FT_Set_Transform(m_face, &scale, nullptr);
        const FT_UInt index = FT_Get_Char_Index(m_face, character);
        if (index == 0 || FT_Load_Glyph(m_face, index, FT_LOAD_RENDER)) {
            *error = "the font has no glyph for character " + std::to_string(character);
            return false;
        }
        const FT_GlyphSlot g = m_face->glyph;
        out->width = static_cast<int32_t>(g->bitmap.width);
        out->height = static_cast<int32_t>(g->bitmap.rows);
        out->left = g->bitmap_left;
        out->top = g->bitmap_top;
        out->advance = std::max(1, static_cast<int32_t>((g->advance.x + 63) >> 6));
        out->coverage.assign(static_cast<size_t>(out->width) * out->height, 0);
        for (int32_t r = 0; r < out->height; ++r)
            for (int32_t c = 0; c < out->width; ++c)
                out->coverage[static_cast<size_t>(r) * out->width + c] = g->bitmap.buffer[r * g->bitmap.pitch + c];
        return true;
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    std::string m_path;
};

// A glyph of the glyph sprite laid in its frame: the frame is `width` pixels wide from the pen
// (the glyph's advance less the one pixel the sprite font adds after it, at least one); the ink's
// columns firstColumn to lastColumn of the rendered glyph are drawn from column inkAt. Columns of
// ink too faint to see are left out, the left bearing is kept where the ink fits, and ink that is
// still wider than the frame is drawn narrower until it fits (the advance stays the font's).
struct GlyphCell {
    Glyph glyph{};
    int32_t width = 1, inkAt = 0, firstColumn = 0, lastColumn = -1;
};
constexpr uint8_t kFaintInk = 32;
bool GlyphSpriteCell(GlyphSource& glyphs, uint32_t character, int32_t size, double narrow, int32_t frameWidth,
                     GlyphCell* out, std::string* error) {
    Glyph g;
    if (!glyphs.Render(character, size, &g, error, narrow)) return false;
    out->width = std::clamp(g.advance - 1, 1, frameWidth);
    for (double squeeze = 1; squeeze > 0.3; squeeze -= 0.02) {
        if (squeeze < 1 && !glyphs.Render(character, size, &g, error, narrow * squeeze)) return false;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < g.width; ++x) {
            uint8_t most = 0;
            for (int32_t y = 0; y < g.height; ++y) most = std::max(most, g.coverage[static_cast<size_t>(y) * g.width + x]);
            if (most < kFaintInk) continue;
            if (first < 0) first = x;
            last = x;
        }
        out->glyph = g;
        out->firstColumn = std::max(first, 0);
        out->lastColumn = last;
        if (first < 0) return true;  // no ink: an empty frame of the advance's width
        const int32_t ink = last - first + 1;
        if (ink > out->width) continue;
        out->inkAt = std::clamp(g.left + first, 0, out->width - ink);
        return true;
    }
    *error = "the glyph of character " + std::to_string(character) + " does not fit its advance";
    return false;
}

// Rectangles packed on shelves into pages of kPageSize; a region that does not fit starts a page.
struct Region {
    int32_t page = 0, x = 0, y = 0, w = 0, h = 0;
};
class Atlas {
public:
    // A new page, for a texture group of its own.
    void StartPage(int32_t group) {
        m_pages.emplace_back(kPageSize, kPageSize);
        m_groups.push_back(group);
        m_used.emplace_back(1, 1);
        m_x = m_y = 1;
        m_shelf = 0;
    }
    Region Place(int32_t w, int32_t h) {
        if (m_pages.empty()) StartPage(m_groups.empty() ? -1 : m_groups.back());
        if (m_x + w + 1 > kPageSize) {
            m_x = 1;
            m_y += m_shelf + 1;
            m_shelf = 0;
        }
        if (m_y + h + 1 > kPageSize) StartPage(m_groups.back());
        Region r{static_cast<int32_t>(m_pages.size()) - 1, m_x, m_y, w, h};
        auto& used = m_used.back();
        used.first = std::max(used.first, m_x + w + 1);
        used.second = std::max(used.second, m_y + h + 1);
        m_x += w + 2;  // a clear column between regions: samplers read one texel around a glyph
        m_shelf = std::max(m_shelf, h + 1);
        return r;
    }
    Image& PageOf(const Region& r) { return m_pages[static_cast<size_t>(r.page)]; }
    const std::vector<Image>& Pages() const { return m_pages; }
    const std::vector<int32_t>& Groups() const { return m_groups; }
    int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
    // The page cut to the regions placed on it (and a clear texel around them).
    Image Used(int32_t page) const {
        const Image& full = m_pages[static_cast<size_t>(page)];
        const auto [w, h] = m_used[static_cast<size_t>(page)];
        Image cut(w, h);
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(&full.rgba[static_cast<size_t>(y) * full.width * 4], static_cast<size_t>(w) * 4,
                        &cut.rgba[static_cast<size_t>(y) * w * 4]);
        return cut;
    }

private:
    std::vector<Image> m_pages;
    std::vector<int32_t> m_groups;  // texture group of each page, -1 for none
    std::vector<std::pair<int32_t, int32_t>> m_used;  // the extent of each page's regions
    int32_t m_x = 1, m_y = 1, m_shelf = 0;
};

int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

gamedata::TexturePageEntry Entry(const Region& r, int32_t xOffset, int32_t yOffset, int32_t fullW, int32_t fullH) {
    return {.x = S16(r.x), .y = S16(r.y), .width = S16(r.w), .height = S16(r.h), .xOffset = S16(xOffset),
            .yOffset = S16(yOffset), .cropWidth = S16(r.w), .cropHeight = S16(r.h), .originalWidth = S16(fullW),
            .originalHeight = S16(fullH), .texture = S16(r.page)};
}

// The whole table of one kind, index by index: rows where given, placeholders in the gaps.
template <class Row>
std::map<int32_t, const Row*> ByIndex(const std::vector<Row>& rows) {
    std::map<int32_t, const Row*> out;
    for (const Row& r : rows) out.emplace(r.index, &r);
    return out;
}

SpriteRow PlaceholderSprite(int32_t index) {
    SpriteRow s;
    s.index = index;
    s.name = "__sprite_" + std::to_string(index);
    s.width = s.height = kPlaceholderSize;
    s.colour = 0xFF808080;
    s.shape = Shape::Plain;
    return s;
}

// ---- Shapes ---------------------------------------------------------------------------------

// Whether a shape's sprite shows something that changes from frame to frame (else every frame
// shares one image).
bool Animates(const SpriteRow& s) { return s.frames > 1 && s.shape != Shape::Plain; }

// Frame `k` of a shaped sprite, drawn at (x0, y0) of `page`: the shape's pixels in the sprite's
// colour, those at its edge darker, then the shape's details.
void DrawShape(Image& page, int32_t x0, int32_t y0, const SpriteRow& s, int32_t k) {
    const int32_t w = s.width, h = s.height;
    if (s.image.size() == static_cast<size_t>(w) * h && !s.image.empty()) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) page.Put(x0 + x, y0 + y, s.image[static_cast<size_t>(y) * w + x]);
        return;
    }
    k = std::clamp(k, 0, std::max(0, s.frames - 1));
    // The details' shade: lighter, or darker on a colour too light to lighten.
    const uint32_t body = s.colour, edge = Shade(body, 0.55);
    const bool pale = ((body >> 16) & 0xFF) + ((body >> 8) & 0xFF) + (body & 0xFF) > 3 * 200;
    const uint32_t light = pale ? Shade(body, 0.25) : Shade(body, -0.45);
    if ((body >> 24) == 0) return;  // see-through: a mask only
    if (s.shape == Shape::Picture) {
        const std::vector<uint32_t> px = PicturePixels(s, k);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) page.Put(x0 + x, y0 + y, px[static_cast<size_t>(y) * w + x]);
        return;
    }
    if (s.shape == Shape::Plain || s.shape == Shape::Auto) {
        page.Fill(x0, y0, w, h, body);
        return;
    }
    if (s.shape == Shape::Player) {
        const std::vector<uint32_t> pose = PlayerPosePixels(s, k);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (const uint32_t c = pose[static_cast<size_t>(y) * w + x]) page.Put(x0 + x, y0 + y, c);
        return;
    }
    const double n = std::max(1, s.frames), phase = static_cast<double>(k) / n;
    const double cx = w / 2.0, cy = h / 2.0, rx = w / 2.0, ry = h / 2.0;
    // Pixel centres relative to the middle, in units of the half size.
    const auto ux = [&](int32_t x) { return (x + 0.5 - cx) / rx; };
    const auto uy = [&](int32_t y) { return (y + 0.5 - cy) / ry; };
    std::vector<uint8_t> in(static_cast<size_t>(w) * h, 0);
    const auto inside = [&](int32_t x, int32_t y) -> bool {
        const double dx = ux(x), dy = uy(y);
        switch (s.shape) {
            case Shape::Ring: {
                const int32_t t = std::max(2, std::min(w, h) / 4);
                return x < t || y < t || x >= w - t || y >= h - t;
            }
            case Shape::Disc: return dx * dx + dy * dy <= 1.0;
            case Shape::Diamond:
            case Shape::Gem: return std::abs(dx) + std::abs(dy) <= 1.0;
            case Shape::Triangle: {
                // Up from the base; a flame's tip sways from frame to frame.
                const double sway = s.frames > 1 ? 0.25 * std::sin(2 * M_PI * (k + 0.5) / n) : 0.0;
                const double rise = (y + 0.5) / h;  // 0 at the tip, 1 at the base
                return std::abs(dx - sway * (1.0 - rise)) <= rise;
            }
            case Shape::Arrow: return std::abs(dy) <= 1.0 - (x + 0.5) / w;
            case Shape::Figure: {
                // A head on a body on two legs; the legs stride in the odd frames.
                const double head = std::max(2.0, std::min(w * 0.36, h * 0.16));
                const double hx = x + 0.5 - cx, hy = y + 0.5 - (head + 0.5);
                if (hx * hx + hy * hy <= head * head) return true;
                const double neck = 2 * head, hips = h * 0.7;
                if (y + 0.5 >= neck && y + 0.5 < hips) return std::abs(hx) <= w * 0.4;
                if (y + 0.5 < hips) return false;
                const double stride = (k % 2 == 1) ? std::max(1.0, w * 0.1) : 0.0;
                const double legW = w * 0.17, legGap = w * 0.22;
                return std::abs(hx - (-legGap - stride)) <= legW || std::abs(hx - (legGap + stride)) <= legW;
            }
            case Shape::Key: {
                // A ring at the left, a shaft to the right and two teeth down from its end.
                const double r = std::min(h / 2.0, w / 3.0), kx = x + 0.5 - r, ky = y + 0.5 - cy;
                const double d2 = kx * kx + ky * ky;
                if (d2 <= r * r) return d2 >= (r * 0.3) * (r * 0.3);
                const double shaft = std::max(1.0, h / 6.0);
                if (x + 0.5 >= r && std::abs(ky) <= shaft) return true;
                const bool tooth = (x >= w - 3 && x < w - 1) || (x >= w - 6 && x < w - 4);
                return tooth && ky > 0 && ky <= shaft + h * 0.25;
            }
            case Shape::Door: {
                // Square below, an arch on top.
                const double ax = x + 0.5 - cx, ay = y + 0.5 - rx;
                return ay >= 0 || ax * ax + ay * ay <= rx * rx;
            }
            case Shape::Heart: {
                const double hx = dx * 1.25, hy = -dy * 1.3 + 0.25;
                const double a = hx * hx + hy * hy - 1.0;
                return a * a * a - hx * hx * hy * hy * hy <= 0.0;
            }
            case Shape::Spark: {
                // Rays along the axes and the diagonals, reaching further frame by frame.
                const double reach = s.frames > 1 ? 0.35 + 0.65 * (k + 1) / n : 1.0;
                const double r = std::sqrt(dx * dx + dy * dy);
                if (r > reach) return false;
                const double px = (x + 0.5 - cx), py = (y + 0.5 - cy);
                return r <= 0.25 || std::abs(px) < 1.0 || std::abs(py) < 1.0 || std::abs(std::abs(px) - std::abs(py)) < 1.0;
            }
            case Shape::Puff: {
                // A ring that widens and thins frame by frame.
                const double outer = s.frames > 1 ? 0.3 + 0.7 * (k + 1) / n : 1.0;
                const double width = std::max(2.0 / std::min(rx, ry), 0.35 * (1.0 - 0.6 * phase));
                const double r = std::sqrt(dx * dx + dy * dy);
                return r <= outer && r >= outer - width;
            }
            case Shape::Shield: {
                const double foot = 0.55 * h;
                if (y + 0.5 <= foot) return true;
                return std::abs(dx) <= 1.0 - (y + 0.5 - foot) / (h - foot);
            }
            default: return true;  // Box, Panel, Brick, Band, Meter
        }
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) in[static_cast<size_t>(y) * w + x] = inside(x, y) ? 1 : 0;
    const auto at = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && in[static_cast<size_t>(y) * w + x]; };
    const auto put = [&](int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) page.Put(x0 + x, y0 + y, c);
    };
    // Bricks and meters tile or fill their frame edge to edge: their courses and their bar are
    // their own outline.
    const bool outlined = s.shape != Shape::Brick;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!at(x, y)) continue;
            const bool rim = !at(x - 1, y) || !at(x + 1, y) || !at(x, y - 1) || !at(x, y + 1);
            put(x, y, outlined && rim ? edge : body);
        }
    const bool inner = w > 4 && h > 4;
    switch (s.shape) {
        case Shape::Box:
            // A lighter band that steps down the frames.
            if (s.frames > 1 && inner) {
                const int32_t band = 1 + static_cast<int32_t>(phase * (h - 3));
                for (int32_t x = 1; x < w - 1; ++x) put(x, band, light);
            }
            break;
        case Shape::Panel:
            if (inner)
                for (int32_t x = 1; x < w - 1; ++x)
                    for (int32_t y = 1; y < h - 1; ++y)
                        if (x <= 2 || y <= 2 || x >= w - 3 || y >= h - 3) put(x, y, light);
            break;
        case Shape::Disc:
        case Shape::Gem:
            // A glint, going round in the frames of an animated one.
            if (inner) {
                const double a = 2 * M_PI * phase + 3.9;
                put(static_cast<int32_t>(cx + std::cos(a) * rx * 0.45), static_cast<int32_t>(cy + std::sin(a) * ry * 0.45),
                    Shade(body, -0.75));
            }
            if (s.shape == Shape::Gem && inner)
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        if (at(x, y) && at(x - 1, y) && at(x + 1, y) && at(x, y - 1) && at(x, y + 1) && ux(x) < 0 && uy(y) < 0 &&
                            ux(x) + uy(y) > -0.55)
                            put(x, y, light);
            break;
        case Shape::Figure: {
            // An eye on the side it faces (the right; mirrored drawings face left).
            const int32_t head = static_cast<int32_t>(std::max(2.0, std::min(w * 0.36, h * 0.16)));
            put(static_cast<int32_t>(cx + head * 0.5), head, edge);
            break;
        }
        case Shape::Door:
            // Planks and a knob.
            for (int32_t y = w / 2; y < h - 1; ++y)
                for (int32_t x : {w / 3 - 1, w - w / 3})
                    if (at(x, y) && x > 0 && x < w - 1) put(x, y, Shade(body, 0.3));
            put(w - w / 4 - 1, h * 3 / 5, 0xFFFFD040);
            put(w - w / 4 - 1, h * 3 / 5 + 1, 0xFFFFD040);
            break;
        case Shape::Brick:
            // Courses 4 pixels high, joints every 8 pixels, every other course set off by 4.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const bool bed = y % 4 == 3;
                    const bool joint = (x + ((y / 4) % 2) * 4) % 8 == 7;
                    if (bed || joint) put(x, y, edge);
                    else if (y % 4 == 0) put(x, y, light);
                }
            break;
        case Shape::Band:
            for (int32_t y = 1; y < std::max(2, h / 4); ++y)
                for (int32_t x = 1; x < w - 1; ++x) put(x, y, light);
            break;
        case Shape::Heart:
        case Shape::Shield:
            if (inner) put(static_cast<int32_t>(cx) - 2, static_cast<int32_t>(cy) - 2, light);
            break;
        case Shape::Meter: {
            // Full in the last frame, empty in the first.
            const int32_t filled = s.frames > 1 ? static_cast<int32_t>(std::lround((w - 2) * k / (n - 1))) : w - 2;
            // Notches every 8 pixels mark its steps.
            for (int32_t y = 1; y < h - 1; ++y)
                for (int32_t x = 1; x < w - 1; ++x) put(x, y, x - 1 < filled ? body : Shade(body, 0.8));
            for (int32_t x = 8; x < w - 1; x += 8) put(x, 1, edge);
            break;
        }
        default: break;
    }
}

// A sound's samples: its wave at its pitch (swept to `endHz` when set), faded in and out so that
// it never clicks, at most `gain` of full scale.
std::vector<int16_t> Tone(const SoundRow& row) {
    const double seconds = row.seconds, hz = row.toneHz;
    const auto n = static_cast<size_t>(std::max(1.0, seconds * kSoundRate));
    std::vector<int16_t> samples(n, 0);
    if (hz <= 0) return samples;
    const double gain = std::clamp(row.gain, 0.0, 1.0) * 32767.0;
    const double endHz = row.endHz > 0 ? row.endHz : hz;
    double phase = 0.0;            // in turns
    uint32_t noise = 0x1234567u;   // a fixed generator: the same file every build
    double held = 0.0;             // the noise holds each value for a period of the pitch
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kSoundRate, along = t / seconds;
        // A short attack, then a fall over the sound's last third (a steady sound ends in 5 ms).
        const double tail = row.wave == Wave::Tune || row.endHz > 0 ? seconds / 3 : 0.005;
        const double envelope = std::max(0.0, std::min({1.0, t / 0.005, (seconds - t) / tail}));
        double pitch = hz * std::pow(endHz / hz, along);
        double level = 1.0;
        if (row.wave == Wave::Voice) {
            // Syllables: pitch and loudness wobble a few times a second.
            pitch *= 1.0 + 0.12 * std::sin(2 * M_PI * 5.0 * t) + 0.05 * std::sin(2 * M_PI * 1.3 * t);
            level = 0.55 + 0.45 * std::abs(std::sin(M_PI * 4.0 * t));
        } else if (row.wave == Wave::Tune) {
            // Four notes going up a major arpeggio, the last held.
            static constexpr double kSteps[] = {0, 4, 7, 12};
            pitch *= std::pow(2.0, kSteps[std::min<size_t>(3, static_cast<size_t>(along * 4))] / 12.0);
        }
        const double before = phase;
        phase += pitch / kSoundRate;
        phase -= std::floor(phase);
        double v = 0.0;
        switch (row.wave) {
            case Wave::Square: v = phase < 0.5 ? 0.6 : -0.6; break;  // a square sounds louder than a sine
            case Wave::Noise:
                if (phase < before) {
                    noise = noise * 1664525u + 1013904223u;
                    held = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
                }
                v = held;
                break;
            case Wave::Voice: v = 0.8 * std::sin(2 * M_PI * phase) + 0.2 * std::sin(4 * M_PI * phase); break;
            default: v = std::sin(2 * M_PI * phase); break;
        }
        samples[i] = static_cast<int16_t>(std::lround(gain * envelope * level * v));
    }
    return samples;
}

}  // namespace

std::vector<uint32_t> SpriteFramePixels(const SpriteRow& sprite, int32_t frame) {
    std::vector<uint32_t> out;
    if (sprite.width <= 0 || sprite.height <= 0 || sprite.width > kPageSize || sprite.height > kPageSize) return out;
    Image image(sprite.width, sprite.height);
    DrawShape(image, 0, 0, sprite, Animates(sprite) ? frame : 0);
    out.reserve(static_cast<size_t>(sprite.width) * sprite.height);
    for (int32_t i = 0; i < sprite.width * sprite.height; ++i) {
        const uint8_t* p = &image.rgba[static_cast<size_t>(i) * 4];
        out.push_back(static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                      static_cast<uint32_t>(p[1]) << 8 | p[2]);
    }
    return out;
}

std::vector<int16_t> SoundSamples(const SoundRow& sound) { return Tone(sound); }

namespace {

// A sound's wave file. Made waves are kept for the process, as rendered glyphs are: one program
// builds many games from the same rows.
std::vector<uint8_t> WaveOf(const SoundRow& row) {
    static std::mutex mutex;
    static std::map<std::tuple<double, double, int, double, double>, std::vector<uint8_t>> made;
    const auto key = std::make_tuple(row.seconds, row.toneHz, static_cast<int>(row.wave), row.endHz, row.gain);
    {
        std::lock_guard<std::mutex> hold(mutex);
        if (const auto it = made.find(key); it != made.end()) return it->second;
    }
    std::vector<uint8_t> wave = gamedata::MakeWave(1, 16, kSoundRate, gamedata::PcmBytes(Tone(row)));
    std::lock_guard<std::mutex> hold(mutex);
    return made.emplace(key, std::move(wave)).first->second;
}

}  // namespace

const std::string& StandInFontFile() {
    static const std::string path = ZANTHER_STANDIN_FONT;
    return path;
}

std::vector<uint32_t> FontCharacters(const FontRow& font) {
    std::set<uint32_t> set;
    for (auto [first, last] : font.ranges)
        for (uint32_t c = first; c <= last; ++c) set.insert(c);
    return {set.begin(), set.end()};
}

std::vector<int32_t> FontPenPositions(const FontRow& font, const std::string& utf8) {
    GlyphSource glyphs;
    std::string error;
    if (!glyphs.Open(StandInFontFile(), &error)) return {};
    std::vector<uint32_t> characters;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        const size_t extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
        uint32_t c = extra == 0 ? b : b & (0x3Fu >> extra);
        for (size_t k = 1; k <= extra && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3Fu);
        characters.push_back(c);
        i += extra + 1;
    }
    std::vector<int32_t> pens{0};
    uint32_t previous = 0;
    for (const uint32_t ch : characters) {
        Glyph g;
        if (!glyphs.Render(ch, font.size, &g, &error)) return {};
        if (previous) pens.back() += glyphs.Kerning(previous, ch, font.size);
        pens.push_back(pens.back() + g.advance);
        previous = ch;
    }
    return pens;
}

std::vector<std::string> ValidateMedia(const MediaRows& rows) {
    std::vector<std::string> faults;
    const auto indexCheck = [&](std::map<int32_t, std::string>& taken, int32_t index, const std::string& name,
                                const std::string& row) {
        if (index < 0) faults.push_back(row + " has a negative index");
        const auto [it, added] = taken.emplace(index, name);
        if (!added)
            faults.push_back(row + ": index " + std::to_string(index) + " is taken twice (also by \"" + it->second + "\")");
    };
    std::map<int32_t, std::string> sprites, sounds, fonts, shaders;
    for (const SpriteRow& s : rows.sprites) {
        const std::string row = "sprite " + std::to_string(s.index) + " \"" + s.name + "\"";
        indexCheck(sprites, s.index, s.name, row);
        if (s.frames < s.minFrames)
            faults.push_back(row + " has " + std::to_string(s.frames) + " frames where " + std::to_string(s.minFrames) +
                             " are needed");
        if (s.width <= 0 || s.height <= 0 || s.frames <= 0) faults.push_back(row + " has no image");
        if (!s.image.empty() && s.image.size() != static_cast<size_t>(std::max(0, s.width)) * std::max(0, s.height))
            faults.push_back(row + "'s picture is not " + std::to_string(s.width) + " x " + std::to_string(s.height));
        if (s.width > kPageSize - 2 || s.height > kPageSize - 2)
            faults.push_back(row + " is larger than a texture page (" + std::to_string(kPageSize - 2) + " pixels)");
    }
    for (const SoundRow& s : rows.sounds) {
        const std::string row = "sound " + std::to_string(s.index) + " \"" + s.name + "\"";
        indexCheck(sounds, s.index, s.name, row);
    }
    for (const FontRow& f : rows.fonts) {
        const std::string row = "font " + std::to_string(f.index) + " \"" + f.name + "\"";
        indexCheck(fonts, f.index, f.name, row);
        if (f.ranges.empty()) faults.push_back(row + " has no characters");
        if (f.size <= 0 || f.size > 64) faults.push_back(row + " has a size outside 1 to 64 pixels");
        for (const auto& [first, last] : f.ranges)
            if (first > last || last > 0xFFFF) faults.push_back(row + " has a character range outside 0 to 65535");
    }
    for (const ShaderRow& s : rows.shaders) {
        const std::string row = "shader " + std::to_string(s.index) + " \"" + s.name + "\"";
        indexCheck(shaders, s.index, s.name, row);
    }
    const int32_t spriteCount = sprites.empty() ? 0 : sprites.rbegin()->first + 1;
    std::map<int32_t, std::string> groupOfSprite, groupOfFont;
    for (const TextureGroupRow& g : rows.groups) {
        const std::string row = "texture group \"" + g.name + "\"";
        for (int32_t s : g.sprites) {
            if (s < 0 || s >= spriteCount) faults.push_back(row + ": sprite " + std::to_string(s) + " is no sprite");
            if (!groupOfSprite.emplace(s, g.name).second)
                faults.push_back(row + ": sprite " + std::to_string(s) + " is already in \"" + groupOfSprite[s] + "\"");
        }
        for (int32_t f : g.fonts) {
            if (!fonts.count(f)) faults.push_back(row + ": font " + std::to_string(f) + " is no font");
            if (!groupOfFont.emplace(f, g.name).second)
                faults.push_back(row + ": font " + std::to_string(f) + " is already in \"" + groupOfFont[f] + "\"");
        }
    }
    return faults;
}

namespace {

bool BuildMedia(gamedata::GameDataWriter& w, const MediaRows& rows, std::string* error, PageFiles* pageFiles);

// The media last built, by the rows it was built from: a process that builds the same game again
// (the game tests build one per scene, most from the same rows) copies it instead of drawing,
// rendering and encoding everything anew.
struct BuiltMedia {
    std::vector<SpriteRow> sprites;
    std::vector<SoundRow> sounds;
    std::vector<FontRow> fonts;
    std::vector<ShaderRow> shaders;
    std::vector<TextureGroupRow> groups;
    gamedata::GameDataWriter media;
    PageFiles pages;

    bool From(const MediaRows& rows) const {
        return sprites == rows.sprites && sounds == rows.sounds && fonts == rows.fonts && shaders == rows.shaders &&
               groups == rows.groups;
    }
};

std::mutex g_builtMediaMutex;
std::unique_ptr<BuiltMedia> g_builtMedia;

void CopyMedia(const BuiltMedia& built, gamedata::GameDataWriter& w, PageFiles* pageFiles) {
    w.AppendTexturesAndChunks(built.media);
    if (pageFiles)
        for (const auto& [name, bytes] : built.pages) (*pageFiles)[name] = bytes;
}

}  // namespace

bool AddMedia(gamedata::GameDataWriter& w, const MediaRows& rows, std::string* error, PageFiles* pageFiles) {
    // The media's chunks name texture page entries and textures by index: they are reused only on
    // a writer that holds none yet, as the one they were built on.
    if (w.HasTextures()) return BuildMedia(w, rows, error, pageFiles);
    std::lock_guard<std::mutex> hold(g_builtMediaMutex);
    if (!g_builtMedia || !g_builtMedia->From(rows)) {
        auto built = std::make_unique<BuiltMedia>(BuiltMedia{rows.sprites, rows.sounds, rows.fonts, rows.shaders,
                                                             rows.groups, gamedata::GameDataWriter{}, PageFiles{}});
        if (!BuildMedia(built->media, rows, error, &built->pages)) return false;
        g_builtMedia = std::move(built);
    }
    CopyMedia(*g_builtMedia, w, pageFiles);
    return true;
}

namespace {

bool BuildMedia(gamedata::GameDataWriter& w, const MediaRows& rows, std::string* error, PageFiles* pageFiles) {
    GlyphSource glyphs;
    if (!glyphs.Open(StandInFontFile(), error)) return false;

    // Which group each sprite and font goes to; -1: none (the default pages).
    std::map<int32_t, int32_t> spriteGroup, fontGroup;
    for (size_t g = 0; g < rows.groups.size(); ++g) {
        for (int32_t s : rows.groups[g].sprites) spriteGroup[s] = static_cast<int32_t>(g);
        for (int32_t f : rows.groups[g].fonts) fontGroup[f] = static_cast<int32_t>(g);
    }
    const auto groupOf = [](const std::map<int32_t, int32_t>& m, int32_t i) {
        const auto it = m.find(i);
        return it == m.end() ? -1 : it->second;
    };

    const std::map<int32_t, const SpriteRow*> spriteRows = ByIndex(rows.sprites);
    const int32_t spriteCount = spriteRows.empty() ? 0 : spriteRows.rbegin()->first + 1;
    std::vector<SpriteRow> sprites;
    for (int32_t i = 0; i < spriteCount; ++i) {
        const auto it = spriteRows.find(i);
        sprites.push_back(it == spriteRows.end() ? PlaceholderSprite(i) : *it->second);
    }
    const std::map<int32_t, const FontRow*> fontRows = ByIndex(rows.fonts);

    Atlas atlas;
    std::vector<std::optional<gamedata::SpriteDef>> spriteDefs(sprites.size());
    std::vector<std::optional<gamedata::FontDef>> fontDefs(fontRows.empty() ? 0 : fontRows.rbegin()->first + 1);
    // Pages are filled group by group (the default pages first), so each group owns its pages.
    for (int32_t group = -1; group < static_cast<int32_t>(rows.groups.size()); ++group) {
        bool started = false;
        const auto start = [&] {
            if (!started) atlas.StartPage(group);
            started = true;
        };
        for (const SpriteRow& s : sprites) {
            if (groupOf(spriteGroup, s.index) != group) continue;
            start();
            gamedata::SpriteDef def;
            def.name = s.name;
            def.width = s.width;
            def.height = s.height;
            def.originX = s.originX;
            def.originY = s.originY;
            def.collisionKind = 0;  // a rectangle: the bounding box is the mask
            def.bboxMode = 2;       // the box as given
            def.bboxLeft = s.bbox.left;
            def.bboxTop = s.bbox.top;
            def.bboxRight = s.bbox.right < 0 ? s.width - 1 : s.bbox.right;
            def.bboxBottom = s.bbox.bottom < 0 ? s.height - 1 : s.bbox.bottom;
            def.playbackSpeed = s.speed;
            def.speedType = s.speedType;
            if (s.firstCharacter < 0) {
                // One image for every frame, or one a frame when the shape shows the animation.
                for (int32_t k = 0; k < (Animates(s) ? s.frames : 1); ++k) {
                    const Region r = atlas.Place(s.width, s.height);
                    DrawShape(atlas.PageOf(r), r.x, r.y, s, k);
                    def.frames.push_back(w.AddTexturePageEntry(Entry(r, 0, 0, s.width, s.height)));
                }
                def.frames.resize(static_cast<size_t>(s.frames), def.frames.front());
            } else {
                // Glyph frames: each glyph on the cell's baseline, its ink in a frame as wide as
                // the glyph's advance less the pixel the game's sprite font puts after every glyph,
                // so that text in that font is spaced as the font spaces it; the control
                // characters among them (127 to 159) are empty frames.
                for (int32_t k = 0; k < s.frames; ++k) {
                    const auto character = static_cast<uint32_t>(s.firstCharacter + k);
                    const double narrow = character >= '0' && character <= '9' ? kGlyphSpriteDigitNarrowing : 1;
                    GlyphCell cell;
                    if (glyphs.Has(character) && !GlyphSpriteCell(glyphs, character, s.height * 3 / 4, narrow,
                                                                  s.width, &cell, error)) {
                        *error = "sprite " + std::to_string(s.index) + " \"" + s.name + "\": " + *error;
                        return false;
                    }
                    const Glyph& g = cell.glyph;
                    const int32_t baseline = s.height * 3 / 4;
                    const int32_t y0 = std::clamp(baseline - g.top, 0, s.height - 1);
                    const int32_t gh = std::max(1, std::min(g.height, s.height - y0));
                    const Region r = atlas.Place(cell.width, gh);
                    Image& page = atlas.PageOf(r);
                    for (int32_t y = 0; y < std::min(gh, g.height); ++y)
                        for (int32_t x = cell.firstColumn; x <= cell.lastColumn; ++x)
                            page.Put(r.x + cell.inkAt + x - cell.firstColumn, r.y + y,
                                     (static_cast<uint32_t>(g.coverage[static_cast<size_t>(y) * g.width + x]) << 24) |
                                         0xFFFFFF);
                    def.frames.push_back(w.AddTexturePageEntry(Entry(r, 0, y0, s.width, s.height)));
                }
            }
            spriteDefs[static_cast<size_t>(s.index)] = std::move(def);
        }
        for (const auto& [index, f] : fontRows) {
            if (groupOf(fontGroup, index) != group) continue;
            start();
            // Cells as tall as the highest ascent plus the deepest descent of the set, each as wide
            // as the pen advance widened to any ink outside it.
            const std::vector<uint32_t> characters = FontCharacters(*f);
            std::vector<Glyph> rendered(characters.size());
            int32_t ascent = 0, descent = 0;
            for (size_t c = 0; c < characters.size(); ++c) {
                if (!glyphs.Render(characters[c], f->size, &rendered[c], error)) {
                    *error = "font " + std::to_string(index) + " \"" + f->name + "\": " + *error;
                    return false;
                }
                ascent = std::max(ascent, rendered[c].top);
                descent = std::max(descent, rendered[c].height - rendered[c].top);
            }
            const int32_t cellH = ascent + descent;
            // Lay the cells out in rows of one strip, then place the strip as one region.
            constexpr int32_t kStripWidth = 1024;
            struct Cell {
                int32_t x, y, w, left;
            };
            std::vector<Cell> cells;
            int32_t penX = 1, penY = 1;
            for (const Glyph& g : rendered) {
                const bool ink = g.width > 0 && g.height > 0;
                const int32_t left = ink ? std::min(0, g.left) : 0;
                const int32_t right = ink ? std::max(g.advance, g.left + g.width) : g.advance;
                if (penX + (right - left) + 2 > kStripWidth) {
                    penX = 1;
                    penY += cellH + 2;
                }
                cells.push_back({penX, penY, right - left, left});
                penX += right - left + 2;
            }
            if (penY + cellH + 1 > kPageSize - 2) {
                *error = "font " + std::to_string(index) + " \"" + f->name + "\" does not fit a texture page";
                return false;
            }
            const Region r = atlas.Place(kStripWidth, penY + cellH + 1);
            Image& page = atlas.PageOf(r);
            gamedata::FontDef def;
            def.name = f->name;
            def.faceName = "DejaVu Sans";
            def.size = static_cast<float>(f->size);
            def.rangeWord = characters.front() | (1u << 24);
            def.last = characters.back();
            def.ascender = ascent;
            for (size_t c = 0; c < characters.size(); ++c) {
                const Glyph& g = rendered[c];
                const Cell& cell = cells[c];
                for (int32_t y = 0; y < g.height; ++y)
                    for (int32_t x = 0; x < g.width; ++x)
                        page.Put(r.x + cell.x - cell.left + g.left + x, r.y + cell.y + ascent - g.top + y,
                                 (static_cast<uint32_t>(g.coverage[static_cast<size_t>(y) * g.width + x]) << 24) | 0xFFFFFF);
                // The font's kerning pairs: each glyph lists the characters it follows closer
                // (or further), in character order.
                std::vector<std::pair<int16_t, int16_t>> kerning;
                for (const uint32_t previous : characters)
                    if (const int32_t amount = glyphs.Kerning(previous, characters[c], f->size); amount != 0)
                        kerning.emplace_back(static_cast<int16_t>(previous), static_cast<int16_t>(amount));
                std::sort(kerning.begin(), kerning.end());
                def.glyphs.push_back({.character = static_cast<uint16_t>(characters[c]),
                                      .x = static_cast<uint16_t>(cell.x),
                                      .y = static_cast<uint16_t>(cell.y),
                                      .width = static_cast<uint16_t>(cell.w),
                                      .height = static_cast<uint16_t>(cellH),
                                      .shift = static_cast<int16_t>(g.advance),
                                      .offset = static_cast<int16_t>(cell.left),
                                      .kerning = std::move(kerning)});
            }
            def.entry = w.AddTexturePageEntry(Entry(r, 0, 0, r.w, r.h));
            fontDefs[static_cast<size_t>(index)] = std::move(def);
        }
    }

    std::map<int32_t, uint32_t> pagesOfGroup;
    for (int32_t p = 0; p < atlas.PageCount(); ++p) {
        const int32_t group = atlas.Groups()[static_cast<size_t>(p)];
        const bool onDemand = group >= 0 && rows.groups[static_cast<size_t>(group)].onDemand;
        // Each page as far as its regions reach (its clear border included).
        const Image page = atlas.Used(p);
        std::vector<uint8_t> png = EncodePng(page);
        if (png.empty()) {
            *error = "cannot encode a texture page";
            return false;
        }
        gamedata::Texture texture{.width = static_cast<uint32_t>(page.width), .height = static_cast<uint32_t>(page.height)};
        if (onDemand) {
            texture.groupIndex = pagesOfGroup[group]++;
            const std::string file = rows.groups[static_cast<size_t>(group)].name + "_" +
                                     std::to_string(texture.groupIndex) + ".png";
            if (pageFiles) (*pageFiles)[file] = std::move(png);
        } else {
            texture.data = std::move(png);
        }
        w.AddTexture(texture);
    }

    // Texture groups: each lists the pages filled for it and its sprites and fonts.
    gamedata::PayloadBuilder tgin;
    tgin.U32(1);
    tgin.U32(static_cast<uint32_t>(rows.groups.size()));
    std::vector<uint32_t> slots;
    for (size_t g = 0; g < rows.groups.size(); ++g) slots.push_back(tgin.Placeholder());
    for (size_t g = 0; g < rows.groups.size(); ++g) {
        const TextureGroupRow& row = rows.groups[g];
        tgin.PointHere(slots[g]);
        tgin.String(row.name);
        tgin.U32(0);  // no directory: the pages are in the file
        tgin.String(".png");
        tgin.U32(row.onDemand ? 1 : 0);  // 0: loaded with the game
        std::vector<uint32_t> pages;
        for (int32_t p = 0; p < atlas.PageCount(); ++p)
            if (atlas.Groups()[static_cast<size_t>(p)] == static_cast<int32_t>(g)) pages.push_back(static_cast<uint32_t>(p));
        const std::vector<std::vector<uint32_t>> lists = {
            pages, {row.sprites.begin(), row.sprites.end()}, {row.fonts.begin(), row.fonts.end()}, {}};
        std::vector<uint32_t> listSlots;
        for (size_t k = 0; k < lists.size(); ++k) listSlots.push_back(tgin.Placeholder());
        for (size_t k = 0; k < lists.size(); ++k) {
            tgin.PointHere(listSlots[k]);
            tgin.U32(static_cast<uint32_t>(lists[k].size()));
            for (uint32_t v : lists[k]) tgin.U32(v);
        }
    }
    if (!rows.groups.empty()) w.AddChunk("TGIN", std::move(tgin));
    w.AddChunk("SPRT", gamedata::BuildSpriteChunk(spriteDefs));
    w.AddChunk("FONT", gamedata::BuildFontChunk(fontDefs));

    const std::map<int32_t, const ShaderRow*> shaderRows = ByIndex(rows.shaders);
    std::vector<std::optional<gamedata::ShaderDef>> shaders(shaderRows.empty() ? 0 : shaderRows.rbegin()->first + 1);
    for (const auto& [index, s] : shaderRows) {
        gamedata::ShaderDef def;
        def.name = s->name;
        def.texts[0] = s->vertex;
        def.texts[1] = s->fragment;
        def.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
        shaders[static_cast<size_t>(index)] = std::move(def);
    }
    if (!shaders.empty()) gamedata::AddShaderChunk(w, shaders);

    const std::map<int32_t, const SoundRow*> soundRows = ByIndex(rows.sounds);
    const int32_t soundCount = soundRows.empty() ? 0 : soundRows.rbegin()->first + 1;
    std::vector<std::optional<gamedata::SoundDef>> sounds;
    std::vector<std::vector<uint8_t>> audo;
    for (int32_t i = 0; i < soundCount; ++i) {
        const auto it = soundRows.find(i);
        const SoundRow row = it == soundRows.end() ? SoundRow{.index = i, .name = "__sound_" + std::to_string(i)} : *it->second;
        sounds.push_back(gamedata::SoundDef{.name = row.name, .fileName = row.name + ".wav", .audoIndex = i});
        audo.push_back(WaveOf(row));
    }
    if (soundCount > 0) gamedata::AddAudioChunks(w, {"audiogroup_default"}, sounds, audo);
    return true;
}

}  // namespace

}  // namespace assets
