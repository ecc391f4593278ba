// Makes the runner's embedded image table (compiled into the particle module): a 32-bit entry
// count (17) and {size, offset from the table's start} per entry, then the blobs. Entries 0-14 are
// 64 x 64 raw images ("RAW ", width, height, a zero word, then RGBA pixels): entry 0 a plain white
// square, entry i + 1 the soft white alpha shape of particle shape i (pixel, disk, square, line,
// star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow). Entry 15 is the built-in
// 256 x 128 debug-font image as a raw image, entry 16 a small PNG. The build runs it:
//   particle_images <output.cpp>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern const int32_t kDefaultFontPngSize;
extern const uint8_t kDefaultFontPng[];

namespace {

constexpr int32_t kSide = 64;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// A small deterministic noise in [0, 1) for the soft shapes.
float Noise(int32_t x, int32_t y, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Smooth noise: bilinear between lattice points every cell pixels.
float SmoothNoise(float x, float y, int32_t cell, uint32_t salt) {
    const float fx = x / static_cast<float>(cell), fy = y / static_cast<float>(cell);
    const int32_t ix = static_cast<int32_t>(std::floor(fx)), iy = static_cast<int32_t>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    const float a = Noise(ix, iy, salt), b = Noise(ix + 1, iy, salt), c = Noise(ix, iy + 1, salt),
                d = Noise(ix + 1, iy + 1, salt);
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// The alpha of a shape at the pixel centre (px, py) of the 64 x 64 image.
float ShapeAlpha(int32_t shape, int32_t px, int32_t py) {
    const float x = (static_cast<float>(px) + 0.5f - 32.0f) / 32.0f;
    const float y = (static_cast<float>(py) + 0.5f - 32.0f) / 32.0f;
    const float r = std::sqrt(x * x + y * y);
    const float angle = std::atan2(y, x);
    switch (shape) {
    case 0: return Clamp01(1.5f - r * 16.0f);                     // pixel: a tiny dot
    case 1: return Clamp01((0.95f - r) * 16.0f);                  // disk
    case 2: return 1.0f;                                          // square
    case 3: return Clamp01((0.1f - std::fabs(y)) * 16.0f);        // line
    case 4: {                                                      // star: five points
        const float k = std::cos(2.5f * (angle + static_cast<float>(M_PI) / 2.0f));
        const float edge = 0.4f + 0.55f * std::pow(std::fabs(k), 3.0f);
        return Clamp01((edge - r) * 12.0f);
    }
    case 5: return Clamp01(1.0f - std::fabs(r - 0.85f) * 14.0f);  // circle outline
    case 6: return Clamp01(1.0f - std::fabs(r - 0.7f) * 4.0f);    // ring
    case 7: return Clamp01(1.0f - r);                             // sphere
    case 8: {                                                      // flare: core and rays
        const float rays = std::pow(std::fabs(std::cos(4.0f * angle)), 16.0f) * Clamp01(1.0f - r);
        return Clamp01(Clamp01(1.0f - r * 2.5f) + rays * 0.6f);
    }
    case 9: {                                                      // spark: a thin cross
        const float h = Clamp01(1.0f - std::fabs(y) * 16.0f) * Clamp01(1.0f - std::fabs(x));
        const float v = Clamp01(1.0f - std::fabs(x) * 16.0f) * Clamp01(1.0f - std::fabs(y));
        return Clamp01(h + v);
    }
    case 10: {                                                     // explosion
        const float n = SmoothNoise(static_cast<float>(px), static_cast<float>(py), 8, 10);
        return Clamp01((1.0f - r) * (0.6f + 0.8f * n));
    }
    case 11: {                                                     // cloud
        const float n = 0.6f * SmoothNoise(static_cast<float>(px), static_cast<float>(py), 16, 11) +
                        0.4f * SmoothNoise(static_cast<float>(px), static_cast<float>(py), 6, 12);
        return Clamp01((1.0f - r * r) * (n * 1.4f - 0.1f));
    }
    case 12: {                                                     // smoke
        const float n = SmoothNoise(static_cast<float>(px), static_cast<float>(py), 12, 13);
        return Clamp01((1.0f - r) * n * 0.8f);
    }
    case 13: {                                                     // snow: six arms
        const float arm = std::pow(std::fabs(std::cos(3.0f * angle)), 40.0f);
        return Clamp01(Clamp01(1.0f - r * 5.0f) + arm * Clamp01(1.0f - r) * 1.2f);
    }
    default: return 0.0f;
    }
}

// A 64 x 64 raw image: the "RAW " header, the sizes, a zero word, then white pixels with the
// shape's alpha.
std::vector<uint8_t> MakeShapeBlob(int32_t shape) {
    std::vector<uint8_t> blob(16 + kSide * kSide * 4);
    std::memcpy(blob.data(), "RAW ", 4);
    const uint32_t side = kSide, zero = 0;
    std::memcpy(blob.data() + 4, &side, 4);
    std::memcpy(blob.data() + 8, &side, 4);
    std::memcpy(blob.data() + 12, &zero, 4);
    uint8_t* p = blob.data() + 16;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x, p += 4) {
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<uint8_t>(std::lround(ShapeAlpha(shape, x, y) * 255.0f));
        }
    return blob;
}

std::vector<uint8_t> WhiteSquare() {
    std::vector<uint8_t> blob = MakeShapeBlob(2);
    return blob;
}

struct Reader {
    const uint8_t* data;
    size_t size, at;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (r->at + n > r->size) png_error(png, "short");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// The debug-font PNG decoded to a raw RGBA image.
bool FontImage(std::vector<uint8_t>* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader r{kDefaultFontPng, static_cast<size_t>(kDefaultFontPngSize), 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &r, ReadBytes);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    out->assign(16 + static_cast<size_t>(w) * h * 4, 0);
    std::memcpy(out->data(), "RAW ", 4);
    std::memcpy(out->data() + 4, &w, 4);
    std::memcpy(out->data() + 8, &h, 4);
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = out->data() + 16 + static_cast<size_t>(y) * w * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return w == 256 && h == 128;
}

void WriteBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void Flush(png_structp) {}

// An 8 x 8 white PNG.
std::vector<uint8_t> SmallPng() {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, WriteBytes, Flush);
    png_set_IHDR(png, info, 8, 8, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(8 * 4, 0xFF);
    for (int y = 0; y < 8; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: particle_images output.cpp\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> entries;
    entries.push_back(WhiteSquare());
    for (int32_t shape = 0; shape < 14; ++shape) entries.push_back(MakeShapeBlob(shape));
    std::vector<uint8_t> font;
    if (!FontImage(&font)) {
        std::fprintf(stderr, "particle_images: the debug-font image does not decode to 256 x 128\n");
        return 1;
    }
    entries.push_back(font);
    entries.push_back(SmallPng());
    std::vector<uint8_t> table(4 + 8 * entries.size());
    const uint32_t count = static_cast<uint32_t>(entries.size());
    std::memcpy(table.data(), &count, 4);
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint32_t size = static_cast<uint32_t>(entries[i].size()), offset = static_cast<uint32_t>(table.size());
        std::memcpy(table.data() + 4 + 8 * i, &size, 4);
        std::memcpy(table.data() + 8 + 8 * i, &offset, 4);
        table.insert(table.end(), entries[i].begin(), entries[i].end());
    }
    FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::fprintf(stderr, "particle_images: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by tools/particle_images at build time; do not edit.\n#include <cstddef>\n#include <cstdint>\n\n");
    std::fprintf(f, "extern const size_t kEmbeddedImageTableSize = %zu;\n", table.size());
    std::fprintf(f, "alignas(4) extern const uint8_t kEmbeddedImageTable[%zu] = {\n", table.size());
    for (size_t i = 0; i < table.size(); ++i) std::fprintf(f, "%u,%s", table[i], i % 32 == 31 ? "\n" : "");
    std::fprintf(f, "};\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
