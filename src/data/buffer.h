// Binary buffers: a block of bytes with a read/write position, typed little-endian values,
// growth, wrapping and alignment. Buffer_Standard serves the fixed, grow, wrap and vbuffer
// types; Buffer_Fast is the byte-only fast type. Everything runs on the caller's thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/convert.h"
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

// The float of a half-precision word; exact (every half is a float). Inline and without calls,
// so that the in-place reads, which decode every type, need no stack frame.
inline float Buffer_HalfToFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // A subnormal half is a normal float: its leading one moves to the implicit bit
        // (bit 10), the exponent going down one for each place.
        const uint32_t shift = static_cast<uint32_t>(std::countl_zero(mantissa)) - 21;
        bits = sign | ((1 - shift - 15 + 127) << 23) | (((mantissa << shift) & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}

inline void Buffer_SetInt32(RValue* out, int32_t v) {
    RValue_SetUndefined(out);
    out->i32 = v;
    out->kind = KIND_INT32;
}

// The value of a fixed-size type from its little-endian bytes; false for a type outside the table.
[[gnu::always_inline]] inline bool Buffer_DecodeFixed(int32_t type, const uint8_t* b, RValue* out) {
    switch (type) {
        case eBuffer_U8: Buffer_SetInt32(out, b[0]); return true;
        case eBuffer_S8: Buffer_SetInt32(out, static_cast<int8_t>(b[0])); return true;
        case eBuffer_Bool: Buffer_SetInt32(out, b[0]); return true;
        case eBuffer_U16: {
            uint16_t v;
            std::memcpy(&v, b, 2);
            Buffer_SetInt32(out, v);
            return true;
        }
        case eBuffer_S16: {
            int16_t v;
            std::memcpy(&v, b, 2);
            Buffer_SetInt32(out, v);
            return true;
        }
        case eBuffer_U32: {
            uint32_t v;
            std::memcpy(&v, b, 4);
            *out = static_cast<int64_t>(v);
            return true;
        }
        case eBuffer_S32: {
            int32_t v;
            std::memcpy(&v, b, 4);
            Buffer_SetInt32(out, v);
            return true;
        }
        case eBuffer_F16: {
            uint16_t v;
            std::memcpy(&v, b, 2);
            *out = static_cast<double>(Buffer_HalfToFloat(v));
            return true;
        }
        case eBuffer_F32: {
            float v;
            std::memcpy(&v, b, 4);
            *out = static_cast<double>(v);
            return true;
        }
        case eBuffer_F64: {
            double v;
            std::memcpy(&v, b, 8);
            *out = v;
            return true;
        }
        case eBuffer_U64: {
            int64_t v;
            std::memcpy(&v, b, 8);
            *out = v;
            return true;
        }
        default: return false;
    }
}


// Bytes of a fixed-size type; 0 for the text types and unknown types.
constexpr int32_t Buffer_FixedWidth(int32_t type) {
    switch (type) {
        case eBuffer_U8:
        case eBuffer_S8:
        case eBuffer_Bool: return 1;
        case eBuffer_U16:
        case eBuffer_S16:
        case eBuffer_F16: return 2;
        case eBuffer_U32:
        case eBuffer_S32:
        case eBuffer_F32: return 4;
        case eBuffer_F64:
        case eBuffer_U64: return 8;
        default: return 0;
    }
}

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
    // Numbers of the common types that fit where they go are handled here; the rest (and
    // every case that grows, wraps or fails) by the general routines.
    // Inline wherever the call is resolved without the table (a Buffer_Standard by its own type).
    [[gnu::always_inline]] virtual int32_t Write(int32_t type, RValue* value) { return WriteStandard(type, value); }
    virtual int32_t WriteArray(int32_t type, const uint8_t* source, int32_t count);
    [[gnu::always_inline]] virtual int32_t Read(int32_t type, RValue* out) { return ReadStandard(type, out); }
    // Write and Read of every type but the fast one, for callers that know the type.
    [[gnu::always_inline]] int32_t WriteStandard(int32_t type, RValue* value) {
        return __builtin_expect(WriteInPlace(type, value), 1) ? 0 : WriteGeneral(type, value);
    }
    [[gnu::always_inline]] int32_t ReadStandard(int32_t type, RValue* out) {
        return __builtin_expect(ReadInPlace(type, out), 1) ? 0 : ReadGeneral(type, out);
    }
    // Only the in-place steps of those two: true when done, false (nothing changed) when the
    // value, the room or the buffer's type needs the general way (a fast buffer always does).
    [[gnu::always_inline]] bool TryWriteInPlace(int32_t type, const RValue* value) { return WriteInPlace(type, value); }
    [[gnu::always_inline]] bool TryReadInPlace(int32_t type, RValue* out) { return ReadInPlace(type, out); }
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
    // On an 8-byte boundary: a run of typed writes or reads stores the position and loads it
    // again for the next value, and on the AMD cores we measure on that store reaches the next
    // load in less than half the time when the word is 8-byte aligned (a million u32 writes
    // took 2.7 ms with the position at 4 mod 8, 1.2 ms at 0 mod 8; reads alike).
    alignas(8) int32_t m_position = 0;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_type = eBuffer_Grow;
    int32_t m_usedSize = 0;
    int32_t m_alignmentPhase = 0;
    RValue m_scratch;
    bool m_ownsMemory = true;
    int32_t m_pendingUses = 0;

protected:
    int32_t WriteGeneral(int32_t type, RValue* value);
    int32_t ReadGeneral(int32_t type, RValue* out);
    // Whether a value of width bytes goes in place at position p: p is aligned (the common
    // case, alignment 1 included) and not negative, and the value ends within the in-place end.
    bool FitsInPlace(uint32_t p, int32_t width) const {
        return (p & m_inPlaceMask) == 0 && p + static_cast<uint32_t>(width) <= m_inPlaceEnd;
    }
    // A number (real, bool, int32, int64) of a common fixed type written at the aligned position
    // of a fixed, grow or wrap buffer that already holds the room, by the same rules as the
    // general path's argument conversions; false (nothing changed) otherwise. One dispatch on
    // the kind and one on the type, each type storing its own width.
    [[gnu::always_inline]] bool WriteInPlace(int32_t type, const RValue* value) {
        const uint32_t kind = value->kind;
        if (__builtin_expect(kind == KIND_REAL, 1) || kind == KIND_BOOL) return WriteRealInPlace(type, value->real);
        if (kind == KIND_INT32) return WriteIntegerInPlace(type, value->i32);
        if (kind == KIND_INT64) return WriteIntegerInPlace(type, value->i64);
        return false;
    }
    [[gnu::always_inline]] bool WriteRealInPlace(int32_t type, double real) {
        switch (type) {
            case eBuffer_U8:
            case eBuffer_S8: return StoreInPlace(1, TruncatedBits(real));
            case eBuffer_S16: return StoreInPlace(2, TruncatedBits(real));
            case eBuffer_S32: return StoreInPlace(4, TruncatedBits(real));
            case eBuffer_U16: return StoreInPlace(2, UnsignedBits(real));
            case eBuffer_U32: return StoreInPlace(4, UnsignedBits(real));
            case eBuffer_F32: return StoreInPlace(4, std::bit_cast<uint32_t>(static_cast<float>(real)));
            case eBuffer_F64: return StoreInPlace(8, std::bit_cast<uint64_t>(real));
            default: return false;
        }
    }
    [[gnu::always_inline]] bool WriteIntegerInPlace(int32_t type, int64_t wide) {
        const uint64_t low = static_cast<uint32_t>(static_cast<uint64_t>(wide));
        switch (type) {
            case eBuffer_U8:
            case eBuffer_S8: return StoreInPlace(1, low);
            case eBuffer_U16:
            case eBuffer_S16: return StoreInPlace(2, low);
            case eBuffer_U32:
            case eBuffer_S32: return StoreInPlace(4, low);
            case eBuffer_F32:
                return StoreInPlace(4, std::bit_cast<uint32_t>(static_cast<float>(static_cast<double>(wide))));
            case eBuffer_F64: return StoreInPlace(8, std::bit_cast<uint64_t>(static_cast<double>(wide)));
            default: return false;
        }
    }
    // The low 32 bits of a real truncated to an integer (the signed types), and the unsigned rule
    // (a negative real truncates as a 32-bit integer).
    static uint64_t TruncatedBits(double real) {
        return static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(real)));
    }
    static uint64_t UnsignedBits(double real) {
        return real < 0.0 ? static_cast<uint32_t>(Real_TruncateToInt32(real)) : TruncatedBits(real);
    }
    // The low width bytes of bits stored at the aligned position when they fit in place. Every
    // field is read before the bytes are stored. Words of 4 and 8 bytes are stored as a float and
    // a double, their bits moved and never converted: a byte copy may alias anything, so after
    // one the compiler reads the caller's value (its kind, for its destructor) and the buffer's
    // fields again, while a float or double store cannot change an integer or pointer field.
    [[gnu::always_inline]] bool StoreInPlace(int32_t width, uint64_t bits) {
        const uint32_t p = static_cast<uint32_t>(m_position);
        if (!FitsInPlace(p, width)) return false;
        const int32_t end = static_cast<int32_t>(p + static_cast<uint32_t>(width));
        const int32_t used = m_usedSize;
        uint8_t* at = m_pData + p;
        if (width == 8) {
            *reinterpret_cast<UnalignedF64*>(at) = std::bit_cast<double>(bits);
        } else if (width == 4) {
            *reinterpret_cast<UnalignedF32*>(at) = std::bit_cast<float>(static_cast<uint32_t>(bits));
        } else if (width == 2) {
            const uint16_t v = static_cast<uint16_t>(bits);
            std::memcpy(at, &v, 2);
        } else {
            *at = static_cast<uint8_t>(bits);
        }
        m_position = end;
        if (end > used) m_usedSize = end;
        return true;
    }
    // A value of a fixed type read from inside a fixed, grow or wrap buffer into a value that
    // holds no reference; false (nothing changed) otherwise. One dispatch on the type, each type
    // testing its own width.
    [[gnu::always_inline]] bool ReadInPlace(int32_t type, RValue* out) {
        if (RValue_KindNeedsRelease(out->kind)) return false;
        switch (type) {
            case eBuffer_U8: return LoadInPlace(eBuffer_U8, 1, out);
            case eBuffer_S8: return LoadInPlace(eBuffer_S8, 1, out);
            case eBuffer_Bool: return LoadInPlace(eBuffer_Bool, 1, out);
            case eBuffer_U16: return LoadInPlace(eBuffer_U16, 2, out);
            case eBuffer_S16: return LoadInPlace(eBuffer_S16, 2, out);
            case eBuffer_F16: return LoadInPlace(eBuffer_F16, 2, out);
            case eBuffer_U32: return LoadInPlace(eBuffer_U32, 4, out);
            case eBuffer_S32: return LoadInPlace(eBuffer_S32, 4, out);
            case eBuffer_F32: return LoadInPlace(eBuffer_F32, 4, out);
            case eBuffer_F64: return LoadInPlace(eBuffer_F64, 8, out);
            case eBuffer_U64: return LoadInPlace(eBuffer_U64, 8, out);
            default: return false;
        }
    }
    [[gnu::always_inline]] bool LoadInPlace(int32_t type, int32_t width, RValue* out) {
        const uint32_t p = static_cast<uint32_t>(m_position);
        if (!FitsInPlace(p, width)) return false;
        m_position = static_cast<int32_t>(p + static_cast<uint32_t>(width));
        Buffer_DecodeFixed(type, m_pData + p, out);
        return true;
    }
    // The word types of the in-place stores: positions need not be aligned to the word.
    typedef float __attribute__((aligned(1))) UnalignedF32;
    typedef double __attribute__((aligned(1))) UnalignedF64;
    // Makes room for position + n bytes by doubling (grow buffers); false when impossible.
    bool GrowFor(int64_t needed);
    // Replaces the block with one of n bytes; false when n is out of range.
    bool Reallocate(int64_t n);
    int32_t AlignedPosition() const;
    void WrapForward();
    // Follows m_size, m_type, m_alignment and m_alignmentPhase (called wherever they change).
    // The in-place end is the size, or for a wrap buffer one byte less (a value ending at a
    // wrap buffer's end moves the position and the alignment phase to the start); it is 0 for
    // the fast type, which never writes in place, and while the alignment phase is not 0 (a
    // wrap buffer after an uneven lap), so that the in-place test needs no phase.
    void UpdateInPlaceBounds();
    std::vector<uint8_t*> m_retiredBlocks;
    // m_alignment - 1 and the sign bit (a position passes when none of those bits is set in it),
    // and the in-place end: two fields, which the in-place test reads as operands of its test and
    // compare.
    uint32_t m_inPlaceMask = 0x80000000u;
    uint32_t m_inPlaceEnd = 0;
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

// Sequential typed access without a virtual call: every buffer but the fast type goes
// straight to the inline path (the fast type has its own routines).
[[gnu::always_inline]] inline int32_t Buffer_WriteValue(IBuffer* buffer, int32_t type, RValue* value) {
    return buffer->m_type == eBuffer_Fast ? buffer->Write(type, value) : buffer->WriteStandard(type, value);
}
[[gnu::always_inline]] inline int32_t Buffer_ReadValue(IBuffer* buffer, int32_t type, RValue* out) {
    return buffer->m_type == eBuffer_Fast ? buffer->Read(type, out) : buffer->ReadStandard(type, out);
}

int32_t Buffer_SizeOfType(int32_t type);
uint16_t Buffer_FloatToHalf(double value);

// The copy engine of buffer copies, base64 decoding and vertex transfers; the end offset in
// the destination or -1.
int32_t Buffer_CopyMemoryInto(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t size, int32_t destinationOffset, bool destinationMayGrow,
                              bool destinationWraps, bool sourceWraps);
int32_t Buffer_CopyMemoryToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                                  int32_t sourceLength, int32_t sourceOffset, int32_t size,
                                  int32_t destinationOffset, bool destinationWraps, bool sourceWraps);
