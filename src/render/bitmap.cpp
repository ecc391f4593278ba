/*
 * Keeps the header and pixels of an image in one malloc'd block owned by a single object. A bitmap
 * gets its block in one of three ways: the first Lock makes a zeroed one from the current pitch
 * and height, CopyFrom duplicates another bitmap's, and Attach takes one over. The loader builds a
 * complete block once, and each GetFrame call attaches a fresh copy of it to a new bitmap. Size,
 * format and pixel start are then read back from the header bytes.
 */
#include "render/bitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Assembles the value byte by byte, lowest first, so neither the alignment of p nor the byte order
// of the machine matters: 34 00 00 00 (hex) reads as 52.
uint32_t Read32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// 52 + rows x pitch, or 0 when it does not fit a 32-bit block size.
uint32_t BlockBytes(int64_t pitch, int64_t rows) {
    // Negative factors must go before the casts below, which would turn them into huge unsigned
    // values. Example: pitch 8 and 2 rows give 52 + 16 = 68.
    if (pitch < 0 || rows < 0) return 0;
    const uint64_t bytes = BITMAP_PIXEL_OFFSET + static_cast<uint64_t>(pitch) * static_cast<uint64_t>(rows);
    if (bytes > std::numeric_limits<uint32_t>::max() || bytes > (uint64_t{1} << 31)) return 0;
    return static_cast<uint32_t>(bytes);
}

}  // namespace

int32_t TBitmap::PitchFor(int32_t format, int32_t width) {
    switch (format) {
        case 1: return width / 8;
        case 2: return width / 2;
        case 3: return width;
        case 4:
        case 5: return width * 2;
        case 6: return width * 3;
        default: return width * 4;
    }
}

int32_t TBitmap::FormatForBits(int32_t bits) {
    switch (bits) {
        case 1: return 1;
        case 4: return 2;
        case 8: return 3;
        case 15: return 4;
        case 16: return 5;
        case 24: return 6;
        default: return 7;
    }
}

TBitmap::~TBitmap() {
    std::free(m_block);
    ++m_changes;
}

void TBitmap::SetWidth(int32_t width) {
    ++m_changes;
    m_width = width;
    UpdatePitch();
}

void TBitmap::SetHeight(int32_t height) {
    ++m_changes;
    m_height = height;
}

void TBitmap::SetFormat(int32_t format) {
    ++m_changes;
    m_format = format;
    UpdatePitch();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) {
    // A block already held is returned as it is, whatever was set since, so a change of size or
    // format needs FreeData first to get a matching block.
    if (!m_block) {
        const uint32_t bytes = BlockBytes(m_pitch, m_height);
        if (bytes == 0) return nullptr;
        m_block = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!m_block) return nullptr;
        m_blockSize = bytes;
        Write32(m_block + 8, BITMAP_PIXEL_OFFSET);
        m_pixels = m_block + BITMAP_PIXEL_OFFSET;
    }
    if (pitch) *pitch = m_pitch;
    if (rowPointer) *rowPointer = m_pixels + static_cast<ptrdiff_t>(row) * m_pitch;
    return m_pixels;
}

void TBitmap::FreeData() {
    std::free(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
    ++m_changes;
}

void TBitmap::CopyFrom(IBitmap* other) {
    // Copying onto itself must stop here, because FreeData would destroy the block about to be
    // read.
    if (!other || other == this) return;
    FreeData();
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    auto* source = dynamic_cast<TBitmap*>(other);
    // Without a block to copy, only width and height are taken over; the format stays and a later
    // Lock makes the pixels.
    if (!source || !source->m_block || source->m_blockSize < BITMAP_PIXEL_OFFSET) {
        ++m_changes;
        UpdatePitch();
        return;
    }
    m_block = static_cast<uint8_t*>(std::malloc(source->m_blockSize));
    if (!m_block) {
        ++m_changes;
        return;
    }
    std::memcpy(m_block, source->m_block, source->m_blockSize);
    m_blockSize = source->m_blockSize;
    const uint32_t offset = Read32(m_block + 8);
    // An offset past the end of the block falls back to 52, which the size check above has shown
    // to lie within it.
    m_pixels = m_block + (offset <= m_blockSize ? offset : BITMAP_PIXEL_OFFSET);
    m_width = static_cast<int32_t>(Read32(m_block + 16));
    m_height = static_cast<int32_t>(Read32(m_block + 20));
    m_format = FormatForBits(m_block[26] | m_block[27] << 8);
    UpdatePitch();
    ++m_changes;
}

void TBitmap::Attach(uint8_t* block, uint32_t size) {
    if (block != m_block) std::free(m_block);  // the old block would otherwise be lost
    m_block = block;
    m_blockSize = size;
    // A null or short block has no readable header, so the dimensions stay as they were; a short
    // one is still owned and freed later.
    if (!block || size < BITMAP_PIXEL_OFFSET) {
        m_pixels = nullptr;
        return;
    }
    const uint32_t offset = Read32(block + 8);
    m_pixels = block + (offset <= size ? offset : BITMAP_PIXEL_OFFSET);
    m_width = static_cast<int32_t>(Read32(block + 16));
    m_height = static_cast<int32_t>(Read32(block + 20));
    m_format = 7;
    m_pitch = m_width * 4;
}

TBitmap* TBitmap_Create() {
    return new TBitmap();
}

BitmapLoader::~BitmapLoader() {
    std::free(m_block);
}

TBitmap* BitmapLoader::GetFrame(int32_t index) {
    if (index < 0 || index >= m_frames || !m_block) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(m_blockSize));
    if (!copy) return nullptr;
    std::memcpy(copy, m_block, m_blockSize);
    TBitmap* bitmap = TBitmap_Create();
    // The bitmap owns this copy, so it can be changed or deleted independently of the loader and
    // of other frames.
    bitmap->Attach(copy, m_blockSize);
    return bitmap;
}

BitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height) {
    if (width < 0 || height < 0) return nullptr;
    // Widening before the multiplication keeps width * 4 from overflowing 32 bits.
    const uint32_t bytes = BlockBytes(int64_t{width} * 4, height);
    if (bytes == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!block) return nullptr;
    // Field offsets are those of a BMP file less the two magic bytes. Attach and CopyFrom read the
    // pixel offset, width and height back from here, and CopyFrom also the bit count at 26.
    Write32(block + 8, BITMAP_PIXEL_OFFSET);
    Write32(block + 12, 40);
    Write32(block + 16, static_cast<uint32_t>(width));
    Write32(block + 20, static_cast<uint32_t>(height));
    block[24] = 1;
    block[26] = 32;
    // The caller's rows must be packed, width * 4 bytes each with no padding; a null pointer
    // leaves the image zeroed.
    if (pixels) std::memcpy(block + BITMAP_PIXEL_OFFSET, pixels, bytes - BITMAP_PIXEL_OFFSET);
    auto* loader = new BitmapLoader();
    loader->m_block = block;
    loader->m_blockSize = bytes;
    loader->m_frames = 1;
    return loader;
}
