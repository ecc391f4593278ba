// Binary buffers: a block of bytes with a read/write position, typed little-endian values,
// growth, wrapping and alignment. Buffer_Standard serves the fixed, grow, wrap and vbuffer
// types; Buffer_Fast is the byte-only fast type. Everything runs on the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value.h"

enum BufferType : int32_t {
    eBuffer_Fixed = 0,
    eBuffer_Grow = 1,
    eBuffer_Wrap = 2,
    eBuffer_Fast = 3,
    eBuffer_VBuffer = 4,
};

enum BufferValueType : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

// Largest size a buffer may have; writes, growth and loads past it fail with their status.
constexpr int64_t BUFFER_MAX_SIZE = 0x7FFFFFFF;

class IBuffer {
public:
    // A zero-filled owned block of size bytes; the alignment becomes the least power of two
    // not below the requested one taken modulo 512 (at least 1).
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Adopts the caller's block as it is (no copy); freed on destruction when owns is set.
    IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
    // An empty grow buffer with alignment 1.
    IBuffer();
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Sequential typed access; statuses: 0 done, -1 unknown type, -2 no room, -4 refused type.
    virtual int32_t Write(int32_t type, RValue* value);
    virtual int32_t WriteArray(int32_t type, const uint8_t* source, int32_t count);
    virtual int32_t Read(int32_t type, RValue* out);
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, RValue* value);
    // Transfers to files, text, digests and zlib data (buffer_io.cpp).
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    virtual bool Load(const char* name, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    // Returns the new used size; a size that cannot be had (negative, past BUFFER_MAX_SIZE)
    // changes nothing, and memory that cannot be allocated is a script error naming the size.
    virtual int32_t Resize(int32_t size);
    virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool zeroGaps);
    // New memory (std::free) holding the zlib stream of the used range, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength);
    // New memory (std::free) holding the inflated used bytes, or null (logged).
    virtual uint8_t* Decompress(int32_t* outLength);

    // Untyped access at the position: no alignment, no value types.
    int32_t WriteRaw(const void* source, int32_t count, int32_t elementSize);
    int32_t ReadRaw(void* destination, int32_t count, int32_t elementSize);
    int32_t WriteString(const char* text);
    // A new text (MemFree) or null.
    char* ReadString();

    // Raises the used size to min(max(used, end), size).
    void UpdateUsed(int64_t end);
    // Pending uses: holders of the bytes (queued loads, buffer sounds). While any remain, a
    // block replaced by resizing or growth is kept alive; the last release frees those blocks.
    void AddUse() { ++m_pendingUses; }
    void ReleaseUse();

    uint8_t* m_pMemory = nullptr;
    uint32_t m_allocatedSize = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_type = eBuffer_Grow;
    int32_t m_position = 0;
    int32_t m_usedSize = 0;
    int32_t m_alignmentPhase = 0;
    RValue m_scratch;
    bool m_ownsMemory = true;
    int32_t m_pendingUses = 0;

protected:
    // Makes room for position + n bytes by doubling (grow buffers); false when impossible.
    bool GrowFor(int64_t needed);
    // Replaces the block with one of n bytes; false when n is out of range.
    bool Reallocate(int64_t n);
    int32_t AlignedPosition() const;
    void WrapForward();
    std::vector<uint8_t*> m_retiredBlocks;
};

class Buffer_Standard final : public IBuffer {
public:
    using IBuffer::IBuffer;
};

class Buffer_Fast final : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, eBuffer_Fast, alignment) {}
    int32_t Write(int32_t type, RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;
};

int32_t Buffer_SizeOfType(int32_t type);
uint16_t Buffer_FloatToHalf(double value);
float Buffer_HalfToFloat(uint16_t half);

// The copy engine of buffer copies, base64 decoding and vertex transfers; the end offset in
// the destination or -1.
int32_t Buffer_CopyMemoryInto(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t size, int32_t destinationOffset, bool destinationMayGrow,
                              bool destinationWraps, bool sourceWraps);
int32_t Buffer_CopyMemoryToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                                  int32_t sourceLength, int32_t sourceOffset, int32_t size,
                                  int32_t destinationOffset, bool destinationWraps, bool sourceWraps);
