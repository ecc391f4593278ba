// CPU-side images: TBitmap owns one data block laid out as a BMP file without its magic (a 52-byte
// header, then rows of pitch bytes), so header and pixels move together; BitmapLoader hands out
// such bitmaps frame by frame from decoded 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t BITMAP_PIXEL_OFFSET = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) = 0;
    virtual void Unlock() = 0;
    virtual void CopyFrom(IBitmap* other) = 0;
    virtual void FreeData() = 0;
    virtual uint8_t* GetSourceData() = 0;
    virtual void Attach(uint8_t* block, uint32_t size) = 0;
};

// Format codes: 1 one bit, 2 four bits, 3 eight bits, 4 fifteen, 5 sixteen, 6 twenty-four,
// 7 thirty-two bits per pixel (and anything else).
class TBitmap : public IBitmap {
public:
    ~TBitmap() override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_format; }
    // Makes a zeroed block of the current size when there is none; null when its byte count does
    // not fit (no short block is ever made).
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* pitch) override;
    void Unlock() override {}
    void CopyFrom(IBitmap* other) override;
    void FreeData() override;
    uint8_t* GetSourceData() override { return m_source; }
    // Takes over a block (malloc'd); a block held before is freed.
    void Attach(uint8_t* block, uint32_t size) override;

    int32_t Pitch() const { return m_pitch; }
    uint32_t BlockSize() const { return m_blockSize; }
    const uint8_t* Block() const { return m_block; }
    int32_t ChangeCounter() const { return m_changes; }

    static int32_t PitchFor(int32_t format, int32_t width);
    static int32_t FormatForBits(int32_t bits);

private:
    void UpdatePitch() { m_pitch = PitchFor(m_format, m_width); }
    uint8_t* m_block = nullptr;
    uint8_t* m_source = nullptr;
    uint8_t* m_pixels = nullptr;
    uint32_t m_blockSize = 0;
    int32_t m_format = 7;
    int32_t m_width = 0, m_height = 0;
    int32_t m_pitch = 0;
    int32_t m_changes = -1;
};

TBitmap* TBitmap_Create();

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Query() = 0;
    virtual int32_t GetFrameCount() = 0;
    virtual TBitmap* GetFrame(int32_t index) = 0;
};

class BitmapLoader : public IBitmapLoader {
public:
    ~BitmapLoader() override;
    bool Query() override { return false; }
    int32_t GetFrameCount() override { return m_frames; }
    // A new bitmap holding a copy of the frame; null past the last frame.
    TBitmap* GetFrame(int32_t index) override;

private:
    friend BitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height);
    uint8_t* m_block = nullptr;
    uint32_t m_blockSize = 0;
    int32_t m_frames = 0;
};

// One frame of width x height 32-bit pixels; null when the size does not fit.
BitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int32_t width, int32_t height);
