/*
 * Turns typed values into bytes at a position and back, and copies, fills and resizes the block
 * that holds them. Typed sequential access first rounds m_position up to the alignment, then goes
 * through EncodeFast or Encode for writes and Buffer_DecodeFixed for reads. The buffer type
 * decides what happens at the end: grow buffers call Reallocate, wrap buffers fold the position
 * back to the start, and the others refuse or clip. Writes raise m_usedSize, a high-water mark
 * that stays within m_size. Reallocate replaces the block, so a pointer into m_pData is stale
 * after a call that may grow. Code that changes the size or the alignment phase has to refresh the
 * in-place bounds with UpdateInPlaceBounds.
 */
#include "data/buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// Rounds the request up to a power of two, which the mask arithmetic of AlignUp and
// AlignedPosition depends on. The remainder by 512 comes first: 3 gives 4 and 300 gives 512, but
// 512 itself becomes 0 and so gives 1. Zero and negative requests give 1 as well.
int32_t NormaliseAlignment(int32_t requested) {
    int32_t a = requested % 512;
    int32_t p = 1;
    while (p < a) p <<= 1;
    return p;
}

// Moves the pointer forward by at most alignment - 1 bytes, which is why the allocations here ask
// for size plus alignment. The alignment must be a power of two: 0x1003 with 16 becomes 0x1010.
inline uint8_t* AlignUp(uint8_t* p, int32_t alignment) {
    const uintptr_t a = static_cast<uintptr_t>(alignment);
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// Positions are worked out in 64 bits and saturate here. The upper limit is BUFFER_MAX_SIZE, not
// INT32_MAX.
inline int32_t ClampToInt32(int64_t v) {
    if (v > BUFFER_MAX_SIZE) return static_cast<int32_t>(BUFFER_MAX_SIZE);
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// One value's bytes: fixed types in `fixed`, text types point at their text.
struct Encoded {
    uint8_t fixed[8];
    const uint8_t* bytes = nullptr;
    int64_t length = 0;
    // Text made by RValue_ToText for a value that is not a string, freed with this object. It
    // stays null when the bytes are in fixed or belong to the value itself.
    char* owned = nullptr;
    Encoded() = default;
    // A copy would keep bytes pointing into the first object's fixed array and would free owned
    // twice, so copying is ruled out.
    Encoded(const Encoded&) = delete;
    Encoded& operator=(const Encoded&) = delete;
    ~Encoded() {
        if (owned) MemFree(owned);
    }
};

template <typename T>
void Store(Encoded& e, T v) {
    std::memcpy(e.fixed, &v, sizeof v);
    e.bytes = e.fixed;
    e.length = sizeof v;
}

// Encodes a value by its value type; false for an unknown type or a text type with no text.
// signedWide converts u16 and u32 as signed 32-bit integers (as fills do).
bool Encode(int32_t type, RValue* v, Encoded& e, bool signedWide = false) {
    switch (type) {
        case eBuffer_U8:
        case eBuffer_S8: Store(e, static_cast<uint8_t>(Arg_GetInt32(v, 0))); return true;
        case eBuffer_U16:
            Store(e, static_cast<uint16_t>(signedWide ? static_cast<uint32_t>(Arg_GetInt32(v, 0)) : Arg_GetUInt32(v, 0)));
            return true;
        case eBuffer_S16: Store(e, static_cast<uint16_t>(Arg_GetInt32(v, 0))); return true;
        case eBuffer_U32:
            Store(e, signedWide ? static_cast<uint32_t>(Arg_GetInt32(v, 0)) : Arg_GetUInt32(v, 0));
            return true;
        case eBuffer_S32: Store(e, Arg_GetInt32(v, 0)); return true;
        case eBuffer_F16: Store(e, Buffer_FloatToHalf(Arg_GetReal(v, 0))); return true;
        case eBuffer_F32: Store(e, Arg_GetFloat(v, 0)); return true;
        case eBuffer_F64: Store(e, Arg_GetReal(v, 0)); return true;
        case eBuffer_Bool: Store(e, static_cast<uint8_t>(Arg_GetBool(v, 0) ? 1 : 0)); return true;
        case eBuffer_U64: Store(e, RValue_ToInt64(v)); return true;
        case eBuffer_String:
        case eBuffer_Text: {
            const char* text = nullptr;
            // A string value lends its own text without a copy, so the value must stay unchanged
            // for as long as the Encoded is used.
            if (v->Kind() == KIND_STRING) {
                text = v->AsCString();
            } else {
                e.owned = RValue_ToText(v);
                text = e.owned;
            }
            if (!text) return false;
            e.bytes = reinterpret_cast<const uint8_t*>(text);
            // eBuffer_String counts the terminating zero and eBuffer_Text does not: "abc" takes 4
            // bytes as the first and 3 as the second.
            e.length = static_cast<int64_t>(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
            return true;
        }
        default: return false;
    }
}

void ReportOutOfMemory(int64_t bytes) {
    Runtime_ReportError("Out of memory: a buffer of %lld bytes could not be allocated", static_cast<long long>(bytes));
}

}  // namespace

// ---- Half precision -------------------------------------------------------------------------

uint16_t Buffer_FloatToHalf(double value) {
    // Works on the bits of the single-precision value: the sign moves to bit 15, the exponent is
    // rebased from 127 to 15 and the mantissa drops from 23 bits to 10. So 1.0, with exponent 127,
    // gets e = 15 and becomes 0x3C00.
    const float f = static_cast<float>(value);
    uint32_t u;
    std::memcpy(&u, &f, 4);
    const uint16_t sign = static_cast<uint16_t>((u >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((u >> 23) & 0xFFu);
    uint32_t mantissa = u & 0x7FFFFFu;
    // Infinity keeps its sign as 0x7C00, while a NaN becomes the one quiet pattern 0x7E00 plus
    // sign and loses its payload.
    if (exponent == 255) return static_cast<uint16_t>(sign | (mantissa ? 0x7E00u : 0x7C00u));
    const int32_t e = exponent - 127 + 15;
    if (e >= 31) return static_cast<uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        // Too small even for the smallest subnormal half, so the result is a signed zero. At e =
        // -10 the shift below is 24, and the rounding bit can still lift the result to 1.
        if (e < -10) return sign;
        // Subnormal halves have no implied leading one, so it is made explicit before the shift.
        // The last bit shifted out is then added, which rounds halves away from zero.
        mantissa |= 0x800000u;
        const int32_t shift = 14 - e;
        uint32_t h = mantissa >> shift;
        h += (mantissa >> (shift - 1)) & 1u;
        return static_cast<uint16_t>(sign | h);
    }
    uint32_t h = (static_cast<uint32_t>(e) << 10) | (mantissa >> 13);
    // Rounds on the highest dropped bit. A carry out of the mantissa runs into the exponent, which
    // is the correct next value: 65520 gives 0x7BFF, then 0x7C00, which is infinity.
    if (mantissa & 0x1000u) ++h;
    if (h >= 0x7C00u) h = 0x7C00u;
    return static_cast<uint16_t>(sign | h);
}

int32_t Buffer_SizeOfType(int32_t type) { return Buffer_FixedWidth(type); }

// ---- Construction ---------------------------------------------------------------------------

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment)
    : m_alignment(NormaliseAlignment(alignment)), m_type(type) {
    if (size < 0) size = 0;
    m_scratch = 0.0;
    // Sets the bounds before the allocation, so that they already describe an empty buffer if the
    // constructor returns early.
    UpdateInPlaceBounds();
    // The extra alignment bytes leave room for AlignUp to move the data start. They also keep the
    // request above zero for a buffer of size 0.
    const size_t bytes = static_cast<size_t>(size) + static_cast<size_t>(m_alignment);
    m_pMemory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!m_pMemory) return;  // the creator sees m_pData null with a size above 0
    m_pData = AlignUp(m_pMemory, m_alignment);
    m_size = size;
    m_allocatedSize = static_cast<uint32_t>(bytes);
    UpdateInPlaceBounds();
}

// Wraps memory supplied by the caller, used from its first byte without aligning it. With owns set
// the destructor passes it to std::free, so it must then come from malloc or calloc. Null memory
// gives a buffer of size 0 whatever size was asked for.
IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns)
    : m_pMemory(static_cast<uint8_t*>(memory)), m_pData(static_cast<uint8_t*>(memory)), m_size(memory ? size : 0),
      m_alignment(NormaliseAlignment(alignment)), m_type(type), m_ownsMemory(owns) {
    m_allocatedSize = static_cast<uint32_t>(static_cast<int64_t>(m_size) + m_alignment);
    m_scratch = 0.0;
    UpdateInPlaceBounds();
}

IBuffer::IBuffer() {
    m_scratch = 0.0;
    UpdateInPlaceBounds();
}

IBuffer::~IBuffer() {
    if (m_ownsMemory) std::free(m_pMemory);
    for (uint8_t* block : m_retiredBlocks) std::free(block);
    m_pMemory = nullptr;
    m_pData = nullptr;
    m_size = 0;
    m_allocatedSize = 0;
    m_usedSize = 0;
    UpdateInPlaceBounds();
}

// Ends one use of the bytes by a reader outside the buffer. Blocks that Reallocate replaced while
// uses were pending are freed when the count reaches zero; extra calls do not take it below zero.
void IBuffer::ReleaseUse() {
    if (m_pendingUses > 0) --m_pendingUses;
    if (m_pendingUses == 0) {
        for (uint8_t* block : m_retiredBlocks) std::free(block);
        m_retiredBlocks.clear();
    }
}

// Prepares two numbers for a quick test of a position. The mask holds the low alignment bits and
// the sign bit, so a single AND finds a misaligned or negative position: alignment 4 gives
// 0x80000003. An end of 0 leaves no room in place, which is the case for fast buffers, empty
// buffers and a non-zero alignment phase.
void IBuffer::UpdateInPlaceBounds() {
    const uint32_t mask = (static_cast<uint32_t>(m_alignment) - 1u) | 0x80000000u;
    int32_t end = 0;
    // A wrap buffer's end is one byte short, so an access that touches the last byte falls outside
    // the bounds and is left to the code that handles wrapping.
    if (m_type != eBuffer_Fast && m_size > 0 && m_alignmentPhase == 0) end = m_type == eBuffer_Wrap ? m_size - 1 : m_size;
    m_inPlaceMask = mask;
    m_inPlaceEnd = static_cast<uint32_t>(end);
}

// Only ever raises the mark, and clips it to the size; callers can pass an end beyond the buffer,
// as Poke does when a value wraps.
void IBuffer::UpdateUsed(int64_t end) {
    if (end > m_usedSize) m_usedSize = static_cast<int32_t>(std::min<int64_t>(end, m_size));
}

// Aligns the distance travelled, not the offset within the block: m_alignmentPhase is what
// completed laps of a wrap buffer add to the position, modulo the alignment. With alignment 4,
// position 5 goes to 8 at phase 0, but to 6 at phase 2, since 5 + 2 rounds up to 8.
int32_t IBuffer::AlignedPosition() const {
    const int64_t a = m_alignment;
    const int64_t p = ((static_cast<int64_t>(m_position) + m_alignmentPhase + a - 1) & ~(a - 1)) - m_alignmentPhase;
    return ClampToInt32(p);
}

// Each lap taken off the position is added to the phase, so the alignment carries on as if the
// buffer had no end. For size 10 and alignment 4, position 12 becomes 2 with phase 2, and
// AlignedPosition still accepts 2 as aligned.
void IBuffer::WrapForward() {
    if (m_size <= 0) return;
    while (m_position >= m_size) {
        m_position -= m_size;
        m_alignmentPhase = static_cast<int32_t>((static_cast<int64_t>(m_alignmentPhase) + m_size) % m_alignment);
    }
    UpdateInPlaceBounds();
}

// Moves the contents into a new zeroed block of n bytes and keeps what fits. On failure the old
// block, size and contents are untouched. m_position and m_usedSize are not adjusted here, so a
// caller that shrinks the buffer must do it, as Resize does. Memory the buffer did not own is left
// to its owner, and the new block is always owned.
bool IBuffer::Reallocate(int64_t n) {
    if (n < 0 || n > BUFFER_MAX_SIZE) return false;
    const size_t bytes = static_cast<size_t>(n) + static_cast<size_t>(m_alignment);
    auto* block = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!block) {
        ReportOutOfMemory(n);
        return false;
    }
    uint8_t* data = AlignUp(block, m_alignment);
    const int64_t keep = std::min<int64_t>(m_size, n);
    if (keep > 0 && m_pData) std::memcpy(data, m_pData, static_cast<size_t>(keep));
    if (m_ownsMemory && m_pMemory) {
        // A sound playing from these bytes may still be reading them: keep the block alive.
        if (m_pendingUses > 0) {
            m_retiredBlocks.push_back(m_pMemory);
        } else {
            std::free(m_pMemory);
        }
    }
    m_pMemory = block;
    m_pData = data;
    m_ownsMemory = true;
    m_size = static_cast<int32_t>(n);
    m_allocatedSize = static_cast<uint32_t>(bytes);
    UpdateInPlaceBounds();
    return true;
}

// Doubles the size until the request fits, so that a run of small writes does not reallocate each
// time: 30 bytes asked to hold 100 grow to 120. An empty buffer starts at 4 or 8. The doubling is
// done in 64 bits and clipped to BUFFER_MAX_SIZE, which is still enough because needed was checked
// against it.
bool IBuffer::GrowFor(int64_t needed) {
    if (needed > BUFFER_MAX_SIZE) return false;
    if (needed <= m_size) return true;
    int64_t size = m_size;
    if (size <= 0) size = needed <= 4 ? 4 : 8;
    while (size < needed) size *= 2;
    if (size > BUFFER_MAX_SIZE) size = BUFFER_MAX_SIZE;
    return Reallocate(size);
}

// Returns the used size on success and on failure alike, so a caller that must know whether it
// worked has to look at m_size, as Buffer_CopyMemoryInto does.
int32_t IBuffer::Resize(int32_t size) {
    if (size < 0 || !Reallocate(size)) return m_usedSize;
    // A position at or past the new end restarts at 0, and the phase with it; resizing to 5 with
    // position 5 rewinds, with position 4 does not.
    if (m_position >= size) {
        m_position = 0;
        m_alignmentPhase = 0;
    }
    UpdateInPlaceBounds();
    m_usedSize = std::min(std::max(m_usedSize, m_position), size);
    return m_usedSize;
}

// ---- Sequential typed access ----------------------------------------------------------------

namespace {

// The integer and real types of plain numeric values, encoded inline with the argument
// conversions' own rules; false sends the value down the general path.
inline bool EncodeFast(int32_t type, const RValue* v, uint8_t* out, int32_t* n) {
    const uint32_t kind = v->kind;
    int64_t wide;
    bool isReal = false;
    if (kind == KIND_REAL || kind == KIND_BOOL) {
        isReal = true;
        wide = 0;
    } else if (kind == KIND_INT32) {
        wide = v->i32;
    } else if (kind == KIND_INT64) {
        wide = v->i64;
    } else {
        return false;
    }
    switch (type) {
        case eBuffer_U8:
        case eBuffer_S8:
        case eBuffer_S16:
        case eBuffer_S32: {
            // Narrow types keep the low bytes, so values wrap instead of saturating: 300 written
            // as eBuffer_U8 stores 44. Four bytes go to the staging array in each case, and *n
            // says how many of them count.
            const uint32_t bits = static_cast<uint32_t>(
                static_cast<uint64_t>(isReal ? Real_TruncateToInt64(v->real) : wide));
            std::memcpy(out, &bits, 4);
            *n = type == eBuffer_S32 ? 4 : type == eBuffer_S16 ? 2 : 1;
            return true;
        }
        case eBuffer_U16:
        case eBuffer_U32: {
            uint32_t bits;
            if (!isReal) {
                bits = static_cast<uint32_t>(static_cast<uint64_t>(wide));
            } else if (v->real < 0.0) {
                // Negative reals go through the 32-bit truncation. Others go through 64 bits, so
                // that values above INT32_MAX, such as 4000000000, keep their unsigned bits.
                bits = static_cast<uint32_t>(Real_TruncateToInt32(v->real));
            } else {
                bits = static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(v->real)));
            }
            std::memcpy(out, &bits, 4);
            *n = type == eBuffer_U32 ? 4 : 2;
            return true;
        }
        case eBuffer_F64:
            // An integer written as eBuffer_F64 needs a conversion first, so it takes the general
            // path.
            if (!isReal) return false;
            std::memcpy(out, &v->real, 8);
            *n = 8;
            return true;
        default: return false;
    }
}

}  // namespace

// Writes at the aligned position and moves past the value. Returns 0, -1 for an unknown type or a
// value without an encoding, and -2 when there is no room. A fixed buffer whose position is
// already at the end gives -2 before the type is looked at.
int32_t IBuffer::WriteGeneral(int32_t type, RValue* value) {
    // Numbers into fixed and grow buffers: no staging object, no conversion calls.
    uint8_t fast[8];
    int32_t fastSize;
    if (m_type != eBuffer_Wrap && EncodeFast(type, value, fast, &fastSize)) {
        const int32_t p = m_alignment == 1 ? m_position : AlignedPosition();
        // Stored before the room check, so a write refused with -2 still leaves the position
        // aligned: 5 with alignment 4 stays at 8.
        m_position = p;
        const int64_t end = static_cast<int64_t>(p) + fastSize;
        if (end > m_size) {
            if (m_type != eBuffer_Grow || !GrowFor(end)) return -2;
        }
        // The address is taken after GrowFor, which may have replaced the block.
        uint8_t* at = m_pData + p;
        switch (fastSize) {
            case 1: *at = fast[0]; break;
            case 2: std::memcpy(at, fast, 2); break;
            case 4: std::memcpy(at, fast, 4); break;
            default: std::memcpy(at, fast, 8); break;
        }
        m_position = static_cast<int32_t>(end);
        if (end > m_usedSize) m_usedSize = static_cast<int32_t>(end);
        return 0;
    }
    m_position = AlignedPosition();
    int64_t p = m_position;
    const bool wrap = m_type == eBuffer_Wrap;
    if (p >= m_size) {
        if (wrap) {
            if (m_size <= 0) return -2;
            // Alignment alone can push the position over the end: size 10, alignment 4 and
            // position 9 give 12, which wraps to 2.
            WrapForward();
            p = m_position;
        } else if (m_type != eBuffer_Grow) {
            return -2;
        }
    }
    if (type < 1 || type > 13) return -1;
    Encoded e;
    // Encoding comes before growing, so a value that cannot be encoded does not enlarge the
    // buffer.
    if (!Encode(type, value, e)) return -1;
    const int64_t n = e.length;
    if (p + n > m_size) {
        if (m_type == eBuffer_Grow) {
            if (!GrowFor(p + n)) return -2;
        } else if (!wrap) {
            return -2;
        }
    }
    if (!wrap) {
        std::memcpy(m_pData + p, e.bytes, static_cast<size_t>(n));
        m_position = static_cast<int32_t>(p + n);
        UpdateUsed(p + n);
        return 0;
    }
    // A single byte that fills the last place leaves the position at m_size, and the next access
    // wraps it. A wider value ending exactly there takes the loop below and wraps at once: 4 bytes
    // at offset 4 of an 8-byte buffer end at position 0.
    if (p + n < m_size || (n == 1 && p + n == m_size)) {
        std::memcpy(m_pData + p, e.bytes, static_cast<size_t>(n));
        m_position = static_cast<int32_t>(p + n);
    } else {
        for (int64_t i = 0; i < n; ++i) {
            m_pData[m_position++] = e.bytes[i];
            if (m_position >= m_size) WrapForward();
        }
    }
    UpdateUsed(m_position);
    return 0;
}

// Reads at the aligned position and moves past the value. When it lies outside a buffer that does
// not wrap, out becomes -3 and the status is -1. The short path overwrites out directly, so it is
// limited to results whose present kind needs no release.
int32_t IBuffer::ReadGeneral(int32_t type, RValue* out) {
    // Fixed-size values of fixed and grow buffers that are fully inside.
    if (m_type != eBuffer_Wrap && !RValue_KindNeedsRelease(out->kind) && type != eBuffer_String &&
        type != eBuffer_Text) {
        const int32_t n = Buffer_SizeOfType(type);
        const int32_t p = m_alignment == 1 ? m_position : AlignedPosition();
        if (n > 0 && p < m_size && static_cast<int64_t>(p) + n <= m_size) {
            m_position = p + n;
            Buffer_DecodeFixed(type, m_pData + p, out);
            return 0;
        }
    }
    *out = 0.0;
    m_position = AlignedPosition();
    const bool wrap = m_type == eBuffer_Wrap;
    if (m_position >= m_size) {
        if (!wrap || m_size <= 0) {
            *out = -3.0;
            return -1;
        }
        WrapForward();
    }
    const int64_t p = m_position;
    if (type == eBuffer_String || type == eBuffer_Text) {
        const uint8_t* start = m_pData + p;
        // The search is limited to the bytes left in the block. Text without a terminator ends at
        // the end of the buffer, and text does not continue at the start of a wrap buffer.
        const void* zero = std::memchr(start, 0, static_cast<size_t>(m_size - p));
        const int64_t length = zero ? static_cast<const uint8_t*>(zero) - start : m_size - p;
        RValue_SetString(out, reinterpret_cast<const char*>(start), static_cast<int32_t>(length));
        // Steps over the terminator too: "ab" read at position 4 leaves the position at 7.
        m_position = ClampToInt32(p + length + 1);
        return 0;
    }
    const int32_t n = Buffer_SizeOfType(type);
    if (p + n > m_size && !wrap) {
        *out = -3.0;
        return -1;
    }
    uint8_t bytes[8] = {};
    if (p + n <= m_size) {
        std::memcpy(bytes, m_pData + p, static_cast<size_t>(n));
        m_position = static_cast<int32_t>(p + n);
        // Mirrors the write side: values wider than a byte that end exactly at the end wrap
        // immediately, while a single byte leaves that to the next access.
        if (wrap && m_position >= m_size && n > 1) WrapForward();
    } else {
        for (int32_t i = 0; i < n; ++i) {
            bytes[i] = m_pData[m_position++];
            if (m_position >= m_size) WrapForward();
        }
    }
    if (!Buffer_DecodeFixed(type, bytes, out)) return -1;
    return 0;
}

// Base 0 counts from the start, 1 from the current position and 2 backwards from the end, so base
// 2 with offset 3 in 10 bytes gives 7. An unknown base changes nothing. Bases 0 and 1 may leave
// the position past the end of a buffer that does not wrap; the next read or write deals with
// that.
int32_t IBuffer::Seek(int32_t base, int32_t offset) {
    switch (base) {
        case 0:
            m_position = std::max(offset, 0);
            m_alignmentPhase = 0;
            break;
        case 1: {
            int64_t p = static_cast<int64_t>(m_position) + offset;
            if (m_type == eBuffer_Wrap) {
                if (m_size <= 0) {
                    p = 0;
                } else {
                    const int64_t s = m_size;
                    int64_t phase = m_alignmentPhase;
                    const int64_t a = m_alignment;
                    // Whole laps at once: each one moves the phase by size mod alignment.
                    if (p >= s) {
                        // Example with size 10 and alignment 4: position 8 moved by 15 gives 23,
                        // which is 2 laps and position 3. The phase moves by 2 * 2 = 4, that is 0
                        // modulo 4.
                        const int64_t laps = p / s;
                        p -= laps * s;
                        phase = (phase + (laps % a) * (s % a)) % a;
                    } else if (p < 0) {
                        // Rounds the laps up so that the position ends at or above zero. With size
                        // 10 and alignment 4, position 3 moved by -5 gives -2, one lap and
                        // position 8; the phase goes from 0 to -2, brought back into range as 2.
                        const int64_t laps = (-p + s - 1) / s;
                        p += laps * s;
                        phase = ((phase - (laps % a) * (s % a)) % a + a) % a;
                    }
                    m_alignmentPhase = static_cast<int32_t>(phase);
                }
            } else if (p < 0) {
                p = 0;
            }
            m_position = ClampToInt32(p);
            break;
        }
        case 2:
            m_position = m_size - std::min(m_size, std::max(offset, 0));
            m_alignmentPhase = 0;
            break;
        default: break;
    }
    UpdateInPlaceBounds();
    return m_position;
}

// Reads at an absolute offset without alignment and without moving the position. A negative
// offset, an empty wrap buffer or a value that does not fit leaves out as it was.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
    if (offset < 0) return;
    const int64_t n = Buffer_SizeOfType(type);
    int64_t o = offset;
    if (m_type == eBuffer_Wrap) {
        if (m_size <= 0) return;
        o %= m_size;
    } else if (o > m_size - n) {
        return;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const uint8_t* start = m_pData + o;
        const void* zero = std::memchr(start, 0, static_cast<size_t>(m_size - o));
        const int64_t length = zero ? static_cast<const uint8_t*>(zero) - start : m_size - o;
        RValue_SetString(out, reinterpret_cast<const char*>(start), static_cast<int32_t>(length));
        return;
    }
    uint8_t bytes[8] = {};
    // The remainder matters for wrap buffers: four bytes at offset 6 of an 8-byte buffer come from
    // 6, 7, 0 and 1.
    for (int64_t i = 0; i < n; ++i) bytes[i] = m_pData[(o + i) % m_size];
    if (!Buffer_DecodeFixed(type, bytes, out)) *out = 0.0;
}

// Writes at an absolute offset, leaving the position alone and ignoring alignment. It does not
// grow the buffer, even a grow buffer.
void IBuffer::Poke(int32_t offset, int32_t type, RValue* value) {
    if (offset < 0 || type < 1 || type > 13) return;
    Encoded e;
    if (!Encode(type, value, e)) return;
    const int64_t n = e.length;
    int64_t o = offset;
    if (m_type == eBuffer_Wrap) {
        if (m_size <= 0) return;
        o %= m_size;
    } else if (o + n > m_size) {
        // What does not fit, a text included, writes nothing.
        return;
    }
    // For a wrap buffer o + n can exceed the size; the clip in UpdateUsed then marks the whole
    // buffer as used.
    UpdateUsed(o + n);
    if (o + n <= m_size) {
        std::memcpy(m_pData + o, e.bytes, static_cast<size_t>(n));
    } else {
        for (int64_t i = 0; i < n; ++i) m_pData[(o + i) % m_size] = e.bytes[i];
    }
}

// Copies bytes at the current position with no alignment. If they do not fit, a buffer that cannot
// grow, a wrap buffer included, gives -2 and stays unchanged. Types other than eBuffer_U8 give -4.
int32_t IBuffer::WriteArray(int32_t type, const uint8_t* source, int32_t count) {
    if (type != eBuffer_U8) return -4;
    if (count <= 0 || !source) return 0;
    const int64_t end = static_cast<int64_t>(m_position) + count;
    if (end > m_size) {
        if (m_type != eBuffer_Grow) return -2;
        if (!Reallocate(std::max<int64_t>(2 * static_cast<int64_t>(m_size), end))) return -2;
    }
    std::memcpy(m_pData + m_position, source, static_cast<size_t>(count));
    m_position = static_cast<int32_t>(end);
    UpdateUsed(end);
    return 0;
}

// ---- Untyped access -------------------------------------------------------------------------

int32_t IBuffer::WriteRaw(const void* source, int32_t count, int32_t elementSize) {
    const int64_t bytes = static_cast<int64_t>(count) * elementSize;
    if (bytes <= 0 || !source) {
        // An empty write still counts everything before the position as used.
        UpdateUsed(m_position);
        return 0;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    int64_t p = std::max(m_position, 0);
    if (m_type == eBuffer_Wrap) {
        if (m_size <= 0) return 0;
        p %= m_size;
        int64_t left = bytes;
        // Copies up to the end, then goes on from offset 0. Five bytes at position 8 of 10 go 2 to
        // the end and 3 to the start, leaving position 3. Data longer than the buffer overwrites
        // its own earlier bytes.
        while (left > 0) {
            if (p >= m_size) p = 0;
            const int64_t span = std::min(left, m_size - p);
            std::memcpy(m_pData + p, src, static_cast<size_t>(span));
            src += span;
            p += span;
            left -= span;
            UpdateUsed(p);
        }
        m_position = static_cast<int32_t>(p);
        return static_cast<int32_t>(std::min<int64_t>(bytes, BUFFER_MAX_SIZE));
    }
    int64_t n = bytes;
    if (m_type == eBuffer_Grow && p + n > m_size) {
        if (!Reallocate(p + n)) return 0;
    }
    if (p >= m_size) return 0;
    n = std::min<int64_t>(n, m_size - p);
    std::memcpy(m_pData + p, src, static_cast<size_t>(n));
    m_position = static_cast<int32_t>(p + n);
    UpdateUsed(p + n);
    return static_cast<int32_t>(n);
}

// The limit is m_size, not the used size, so unwritten bytes can be read. A wrap buffer delivers
// the full count by repeating its contents, so destination must have room for count * elementSize
// bytes.
int32_t IBuffer::ReadRaw(void* destination, int32_t count, int32_t elementSize) {
    const int64_t bytes = static_cast<int64_t>(count) * elementSize;
    if (bytes <= 0 || !destination) return 0;
    auto* dst = static_cast<uint8_t*>(destination);
    int64_t p = std::max(m_position, 0);
    if (m_type == eBuffer_Wrap) {
        if (m_size <= 0) return 0;
        p %= m_size;
        int64_t left = bytes;
        while (left > 0) {
            if (p >= m_size) p = 0;
            const int64_t span = std::min(left, m_size - p);
            std::memcpy(dst, m_pData + p, static_cast<size_t>(span));
            dst += span;
            p += span;
            left -= span;
        }
        m_position = static_cast<int32_t>(p);
        return static_cast<int32_t>(std::min<int64_t>(bytes, BUFFER_MAX_SIZE));
    }
    if (p >= m_size) return 0;
    const int64_t n = std::min<int64_t>(bytes, m_size - p);
    std::memcpy(dst, m_pData + p, static_cast<size_t>(n));
    m_position = static_cast<int32_t>(p + n);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteString(const char* text) {
    // Null text is written as a one-character string holding byte 4, so it differs from an empty
    // string.
    RValue_SetString(&m_scratch, text ? text : "\x04");
    const int32_t status = Write(eBuffer_String, &m_scratch);
    RValue_SetUndefined(&m_scratch);
    return status;
}

// Gives a copy that the caller owns, or null when the read produced no string, as at the end of a
// fixed buffer.
char* IBuffer::ReadString() {
    char* result = nullptr;
    Read(eBuffer_String, &m_scratch);
    if (m_scratch.Kind() == KIND_STRING) result = MemStrDup(m_scratch.AsCStringOrEmpty());
    RValue_SetUndefined(&m_scratch);
    return result;
}

// ---- Copies and fills -----------------------------------------------------------------------

namespace {

// The copy engine over a destination block; `owner` (may be null) receives used-size updates.
int32_t CopyEngine(IBuffer* owner, uint8_t* dst, int64_t dstSize, const uint8_t* src, int64_t srcLen,
                   int64_t sourceOffset, int64_t count, int64_t destinationOffset, bool dstWraps, bool srcWraps) {
    int64_t so = sourceOffset;
    bool srcWrapping = false;
    if (srcWraps) {
        so %= srcLen;
        if (so < 0) so += srcLen;
        srcWrapping = so + count > srcLen;
    } else {
        so = std::clamp<int64_t>(so, 0, srcLen - 1);
        count = std::min(count, srcLen - so);
    }
    int64_t d = std::max<int64_t>(destinationOffset, 0);
    bool dstWrapping = false;
    if (dstSize < 1) return -1;
    if (dstWraps) {
        d = destinationOffset % dstSize;
        if (d < 0) d += dstSize;
        dstWrapping = d + count > dstSize;
    } else {
        if (d >= dstSize) return -1;
        count = std::min(count, dstSize - d);
    }
    if (count <= 0) return static_cast<int32_t>(d);
    if (!srcWrapping && !dstWrapping) {
        // memmove, because source and destination may be overlapping parts of one buffer.
        std::memmove(dst + d, src + so, static_cast<size_t>(count));
        if (owner) owner->UpdateUsed(d + count);
        return static_cast<int32_t>(d + count);
    }
    int64_t left = count;
    while (left > 0) {
        // Each span ends at whichever comes first: the end of the copy, of the destination or of
        // the source. Five bytes to offset 8 of a 10-byte destination go as 2 and 3, and the
        // result is 3.
        const int64_t span = std::min({left, dstSize - d, srcLen - so});
        std::memmove(dst + d, src + so, static_cast<size_t>(span));
        d += span;
        so += span;
        left -= span;
        // Recorded before d returns to 0, so reaching the end marks the full size as used.
        if (owner) owner->UpdateUsed(d);
        if (d >= dstSize) d = 0;
        if (so >= srcLen) so = 0;
    }
    return static_cast<int32_t>(d);
}

}  // namespace

int32_t Buffer_CopyMemoryInto(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                              int32_t size, int32_t destinationOffset, bool destinationMayGrow,
                              bool destinationWraps, bool sourceWraps) {
    if (!destination || !source || sourceLength < 1) return -1;
    // A negative size means the whole source length.
    const int64_t count = size < 0 ? sourceLength : size;
    if (destinationMayGrow && destination->m_type == eBuffer_Grow) {
        // The source may be this buffer's own bytes: work out the clipped count first.
        int64_t c = count;
        if (!sourceWraps) {
            const int64_t so = std::clamp<int64_t>(sourceOffset, 0, sourceLength - 1);
            c = std::min<int64_t>(c, sourceLength - so);
        }
        const int64_t end = std::max<int64_t>(destinationOffset, 0) + c;
        if (end > destination->m_size) {
            if (end > BUFFER_MAX_SIZE) return -1;
            // Growing frees or retires the old block, so a source inside it is remembered as an
            // offset and turned back into a pointer into the new block.
            const bool own = source >= destination->m_pData && source < destination->m_pData + destination->m_size;
            const int64_t shift = own ? source - destination->m_pData : 0;
            destination->Resize(static_cast<int32_t>(end));
            if (destination->m_size < end) return -1;
            if (own) source = destination->m_pData + shift;
        }
    }
    return CopyEngine(destination, destination->m_pData, destination->m_size, source, sourceLength, sourceOffset,
                      count, destinationOffset, destinationWraps, sourceWraps);
}

int32_t Buffer_CopyMemoryToMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source,
                                  int32_t sourceLength, int32_t sourceOffset, int32_t size,
                                  int32_t destinationOffset, bool destinationWraps, bool sourceWraps) {
    if (!destination || !source || sourceLength < 1) return -1;
    const int64_t count = size < 0 ? sourceLength : size;
    return CopyEngine(nullptr, destination, destinationLength, source, sourceLength, sourceOffset, count,
                      destinationOffset, destinationWraps, sourceWraps);
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
    if (!destination) return;
    // The used size only decides whether a copy with a positive size happens at all: one that
    // starts at or past it does nothing. How far a copy then runs is limited by m_size.
    const int64_t d = static_cast<int64_t>(m_usedSize) - std::min(sourceOffset, m_usedSize);
    if (std::min<int64_t>(size, d) == 0) return;
    Buffer_CopyMemoryInto(destination, m_pData, m_size, sourceOffset, size, destinationOffset,
                          destination->m_type == eBuffer_Grow || destination->m_size == 0,
                          destination->m_type == eBuffer_Wrap, m_type == eBuffer_Wrap);
}

// Repeats one value over a range without moving the position. With a stride, slots lie stride
// bytes apart from start and the value is cut to the stride. Without one, each slot is the next
// aligned offset: 2-byte values with alignment 4 over 10 bytes land at 0, 4 and 8. zeroGaps clears
// the bytes between slots.
void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool zeroGaps) {
    if (m_size <= 0 || type < 1 || type > 13) return;
    Encoded e;
    if (!Encode(type, value, e, true)) return;
    int64_t n = e.length;
    int64_t total = size < 0 ? m_size : size;
    int64_t start = offset;
    if (m_type == eBuffer_Wrap) {
        start %= m_size;
        if (start < 0) start += m_size;
    } else {
        if (start < 0 || start >= m_size) return;
        total = std::min<int64_t>(total, m_size - start);
    }
    if (stride > 0) n = std::min<int64_t>(n, stride);
    const int64_t end = start + total;
    const int64_t a = m_alignment;
    auto alignUp = [a](int64_t v) { return (v + a - 1) / a * a; };
    int64_t pos = start;
    int64_t slot = stride > 0 ? start : alignUp(start);
    while (true) {
        const int64_t target = std::min(slot, end);
        if (target > pos) {
            if (zeroGaps) {
                for (int64_t i = pos; i < target; ++i) m_pData[i % m_size] = 0;
                UpdateUsed(std::min<int64_t>(target, m_size));
            }
            pos = target;
        }
        // Stops before a value that would cross the end of the range, so none is written in part.
        // The n <= 0 test ends the loop for an empty text, which would otherwise never advance.
        if (pos >= end || n <= 0 || (pos - start) + n > total) break;
        if (pos + n <= m_size) {
            std::memcpy(m_pData + pos, e.bytes, static_cast<size_t>(n));
        } else {
            for (int64_t i = 0; i < n; ++i) m_pData[(pos + i) % m_size] = e.bytes[i];
        }
        pos += n;
        UpdateUsed(std::min<int64_t>(pos, m_size));
        slot = stride > 0 ? slot + stride : alignUp(pos);
    }
}

// ---- Fast buffers ---------------------------------------------------------------------------

int32_t Buffer_Fast::Write(int32_t type, RValue* value) {
    if (type != eBuffer_U8) return -4;
    if (m_position >= m_size) return -2;
    m_usedSize = std::max(m_usedSize, m_position + 1);
    m_pData[m_position++] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
    *out = 0.0;
    if (type != eBuffer_U8) return -4;
    if (m_position >= m_size) return -2;
    *out = static_cast<double>(m_pData[m_position++]);
    return 0;
}

// Unlike IBuffer::Peek, a bad offset or type sets out to 0 instead of leaving it alone.
void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
    *out = 0.0;
    if (type == eBuffer_U8 && offset >= 0 && offset < m_size) *out = static_cast<double>(m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value) {
    if (type != eBuffer_U8 || offset < 0 || offset >= m_size) return;
    m_usedSize = std::max(m_usedSize, offset + 1);
    m_pData[offset] = static_cast<uint8_t>(Arg_GetInt32(value, 0));
}
