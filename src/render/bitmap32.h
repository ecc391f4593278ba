// The in-memory image of one sprite frame made at run time: width x height 32-bit pixels (alpha in
// the top byte, 0 transparent), converted from TBitmaps with optional background removal and edge
// softening, with the few pixel operations sprites need.
#pragma once

#include <cstdint>

class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    CBitmap32() = default;
    // Filled with a script colour (red in the low byte) at alpha 255; sizes below 1 become 1.
    CBitmap32(int32_t width, int32_t height, int32_t colour);
    // The opaque conversion: formats 6 and 7 with every pixel opaque, others through a copy.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // The alpha-keeping conversion: format 7 only, alpha included.
    static CBitmap32 KeepingAlpha(IBitmap* bitmap, bool removeBackground, bool smooth);
    CBitmap32(const CBitmap32& other);
    // The rectangle at (x, y); empty when it is not wholly inside a valid source.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    CBitmap32& operator=(const CBitmap32& other);
    virtual ~CBitmap32();

    void Assign(const CBitmap32& other);
    bool Valid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t ByteLength() const { return m_length; }
    uint32_t* Pixels() const { return m_pixels; }
    // {left, top, right, bottom} of the opaque pixels (see the source for the empty cases).
    void GetOpaqueBounds(float out[4]) const;
    // A new format-7 TBitmap of the pixels; null when not valid.
    TBitmap* ToTBitmap() const;
    // Each alpha limited to the other's (red + green + blue) / 3 where both have pixels.
    void SetAlphaFrom(const CBitmap32* other);
    // Nearest-neighbour resampling.
    void Stretch(int32_t width, int32_t height);

private:
    bool Allocate(int32_t width, int32_t height);
    void Release();
    void Process(bool removeBackground, bool smooth);
    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    int32_t m_length = 0;
    uint32_t* m_pixels = nullptr;
};
