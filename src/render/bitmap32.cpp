/*
 * Holds an image as packed 32-bit pixels, alpha in the top byte and pixel (x, y) at index y *
 * width + x, and edits it in place. Pixels come from a plain colour, an IBitmap, or all or part of
 * another image; those loaded from an IBitmap then go through Process, which can make the
 * background transparent and soften the edges. Allocate and Release manage the buffer, and m_valid
 * tells whether there is one, so the other operations test it before touching pixels. ToTBitmap
 * leads back to a TBitmap.
 */
#include "render/bitmap32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/bitmap.h"

namespace {

constexpr uint32_t kAlpha = 0xFF000000u;
constexpr uint32_t kColour = 0x00FFFFFFu;

// Any alpha above zero counts, so a pixel with alpha 1 is as opaque here as one with 255.
bool Opaque(uint32_t p) {
    return (p & kAlpha) != 0;
}

}  // namespace

// Drops the old pixels first, so a failure leaves the image without any. The new ones are
// uninitialised and the caller has to fill them all.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
    Release();
    const int64_t bytes = int64_t{width} * height * 4;
    // The limit keeps the byte count within the 32-bit m_length: 16384 x 32768 pixels need exactly
    // 2^31 bytes and are refused.
    if (width < 0 || height < 0 || bytes > (int64_t{1} << 31) - 1) return false;  // empty, never short
    // An image of zero area still gets one byte, so that a null pointer means only that the
    // allocation failed.
    m_pixels = static_cast<uint32_t*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (!m_pixels) return false;
    m_width = width;
    m_height = height;
    m_length = static_cast<int32_t>(bytes);
    m_valid = true;
    return true;
}

// Width and height keep their old values, so m_valid has to be checked before they are used to
// index pixels.
void CBitmap32::Release() {
    std::free(m_pixels);
    m_pixels = nullptr;
    m_length = 0;
    m_valid = false;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, int32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    const uint32_t c = static_cast<uint32_t>(colour);
    // Swaps the lowest and third bytes of the colour and sets full alpha: 0x112233 becomes
    // 0xFF332211.
    const uint32_t pixel = kAlpha | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * m_height, pixel);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth) {
    if (!bitmap) return;
    const int32_t format = bitmap->GetFormat();
    // Other formats go through a TBitmap copy, whose format comes from the bit count in the
    // block's header. The nested constructor runs only for 6 or 7, so it cannot nest again;
    // otherwise the image stays empty.
    if (format != 6 && format != 7) {
        TBitmap copy;
        copy.CopyFrom(bitmap);
        if (copy.GetFormat() == 6 || copy.GetFormat() == 7) *this = CBitmap32(&copy, removeBackground, smooth);
        return;
    }
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    int32_t pitch = 0;
    const uint8_t* base = bitmap->Lock(0, nullptr, &pitch);
    if (!base || !Allocate(w, h)) {
        bitmap->Unlock();
        return;
    }
    const int32_t bpp = format == 6 ? 3 : 4;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = base + static_cast<ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + x * bpp;
            // The source's own alpha is ignored and each pixel starts at 255: bytes 10 20 30 (hex)
            // become 0xFF302010.
            m_pixels[static_cast<size_t>(y) * w + x] = kAlpha | p[0] | p[1] << 8 | p[2] << 16;
        }
    }
    bitmap->Unlock();
    Process(removeBackground, smooth);
}

// Unlike the constructor, copies whole rows with their alpha byte, and so accepts only format 7;
// other formats give an empty image.
CBitmap32 CBitmap32::KeepingAlpha(IBitmap* bitmap, bool removeBackground, bool smooth) {
    CBitmap32 out;
    if (!bitmap) return out;
    if (bitmap->GetSourceData()) bitmap->CopyFrom(bitmap);
    if (bitmap->GetFormat() != 7) return out;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    int32_t pitch = 0;
    const uint8_t* base = bitmap->Lock(0, nullptr, &pitch);
    if (!base || !out.Allocate(w, h)) return out;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(out.m_pixels + static_cast<size_t>(y) * w, base + static_cast<ptrdiff_t>(y) * pitch,
                    static_cast<size_t>(w) * 4);
    bitmap->Unlock();
    out.Process(removeBackground, smooth);
    return out;
}

CBitmap32::CBitmap32(const CBitmap32& other) {
    Assign(other);
}

CBitmap32::CBitmap32(const CBitmap32& s, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The rectangle must lie wholly inside the source; it is not clipped, and a bad one leaves the
    // image empty. The sums are 64-bit so that a large x + width cannot wrap and pass.
    if (!s.m_valid || x < 0 || y < 0 || width < 0 || height < 0 || int64_t{x} + width > s.m_width ||
        int64_t{y} + height > s.m_height)
        return;
    if (!Allocate(width, height)) return;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels + static_cast<size_t>(row) * width, s.m_pixels + static_cast<size_t>(y + row) * s.m_width + x,
                    static_cast<size_t>(width) * 4);
}

CBitmap32& CBitmap32::operator=(const CBitmap32& other) {
    if (this != &other) Assign(other);
    return *this;
}

CBitmap32::~CBitmap32() {
    Release();
}

void CBitmap32::Assign(const CBitmap32& other) {
    if (this == &other) return;
    Release();
    // The size is carried over even when the other image has no pixels.
    m_width = other.m_width;
    m_height = other.m_height;
    if (!other.m_valid || !other.m_pixels) return;
    if (!Allocate(other.m_width, other.m_height)) return;
    std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_length));
}

void CBitmap32::Process(bool removeBackground, bool smooth) {
    if (!removeBackground || !m_valid || m_width < 1 || m_height < 1) return;
    const int32_t w = m_width, h = m_height;
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return m_pixels[static_cast<size_t>(y) * w + x]; };
    // The first pixel of the last row defines the background. Alpha is left out of the comparison,
    // and that pixel matches itself, so at least one pixel turns transparent.
    const uint32_t background = at(0, h - 1) & kColour;
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
        if ((m_pixels[i] & kColour) == background) m_pixels[i] &= kColour;
    // Transparent pixels take the colour of their first opaque neighbour (left, right, up, down).
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Only the colour is replaced and alpha stays 0, so colours spread by one pixel and no
            // further: in a row of one opaque and two transparent pixels, the middle one takes the
            // opaque colour and the last keeps its own. Filtering that blends neighbours then
            // picks up image colour at the edge instead of background.
            if (Opaque(at(x, y))) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
                const uint32_t n = at(nx[k], ny[k]);
                if (Opaque(n)) {
                    at(x, y) = n & kColour;
                    break;
                }
            }
        }
    if (!smooth) return;
    // The mask is taken before any alpha is lowered. Otherwise a pixel that drops to 0 on the way
    // would count as transparent and wear down its own neighbours too.
    std::vector<uint8_t> transparent(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < transparent.size(); ++i) transparent[i] = (m_pixels[i] & kAlpha) == 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (!transparent[static_cast<size_t>(y) * w + x]) continue;
            for (int32_t by = std::max(0, y - 1); by <= std::min(h - 1, y + 1); ++by)
                for (int32_t bx = std::max(0, x - 1); bx <= std::min(w - 1, x + 1); ++bx) {
                    uint32_t& p = at(bx, by);
                    const uint32_t alpha = p >> 24;
                    // Each transparent pixel among the eight around takes 32 off: three of them
                    // bring 255 to 159. The test stops the subtraction from wrapping, so a pixel
                    // starting at 255 ends no lower than 31.
                    if (alpha >= 32) p = (p & kColour) | (alpha - 32) << 24;
                }
        }
}

// The bounds are inclusive, in the order left, top, right, bottom: a lone opaque pixel at (2, 3)
// gives 2, 3, 2, 3.
void CBitmap32::GetOpaqueBounds(float out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (!m_valid || m_width < 1 || m_height < 1) return;
    // The start values are the opposite extremes, so the first opaque pixel replaces them. With
    // none they remain: a 4 x 4 image then gives 3, 3, 0, 0.
    int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (Opaque(m_pixels[static_cast<size_t>(y) * m_width + x])) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    out[0] = static_cast<float>(left);
    out[1] = static_cast<float>(top);
    out[2] = static_cast<float>(right);
    out[3] = static_cast<float>(bottom);
}

TBitmap* CBitmap32::ToTBitmap() const {
    if (!m_valid) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    // Format and size must be set before Lock, which sizes the new block from them. The caller
    // owns the returned bitmap.
    bitmap->SetFormat(7);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    int32_t pitch = 0;
    uint8_t* base = bitmap->Lock(0, nullptr, &pitch);
    if (!base) {
        delete bitmap;
        return nullptr;
    }
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(base + static_cast<ptrdiff_t>(y) * pitch, m_pixels + static_cast<size_t>(y) * m_width,
                    static_cast<size_t>(m_width) * 4);
    bitmap->Unlock();
    return bitmap;
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
    if (!m_valid || !other || !other->m_valid) return;
    // Only the overlap from the top left corner is changed; pixels beyond the other image keep
    // their alpha.
    const int32_t w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
            const uint32_t o = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
            const uint32_t grey = ((o & 0xFF) + ((o >> 8) & 0xFF) + ((o >> 16) & 0xFF)) / 3;
            // Taking the minimum means alpha can only fall. A mask colour of 0x306090 averages to
            // 96, so alpha 255 becomes 96 while 40 stays 40.
            const uint32_t alpha = std::min(p >> 24, grey);
            p = (p & kColour) | alpha << 24;
        }
}

void CBitmap32::Stretch(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height) || width < 1 || height < 1) return;
    // Size and allocation are checked before anything changes, so on failure the image keeps its
    // old pixels and dimensions.
    const int64_t bytes = int64_t{width} * height * 4;
    if (bytes > (int64_t{1} << 31) - 1) return;
    auto* out = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!out) return;
    // Each target pixel takes one source pixel, its position scaled and rounded down, with no
    // blending: 4 columns shrunk to 2 use columns 0 and 2, and 2 widened to 4 use 0, 0, 1, 1.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] =
                m_pixels[static_cast<size_t>(int64_t{y} * m_height / height) * m_width + int64_t{x} * m_width / width];
    // The old buffer is the source of the loop above, so it can be freed only now.
    std::free(m_pixels);
    m_pixels = out;
    m_width = width;
    m_height = height;
    m_length = static_cast<int32_t>(bytes);
}
