/*
 * Keeps a block of bytes with one cursor that reads and writes share, so reading back what was
 * just written needs a Seek first. The block is either owned, and grows as writes need, or
 * borrowed from the caller at a fixed size. Numbers are stored low byte first and strings behind a
 * 32-bit length, so reads must follow the order of the writes. The bytes can also be turned into
 * hex text and back, and zlib data is inflated from one stream into another.
 */
#include "data/stream.h"

#include <zlib.h>

#include <cstring>

#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {
constexpr int64_t MAX_INFLATED = 0x7FFFFFFF;
constexpr uInt CHUNK = 16384;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    // Widening items first makes the product a size_t; as a uInt it could wrap.
    return MemoryManager::Alloc(static_cast<size_t>(items) * size, __FILE__, __LINE__, true);
}
void ZFree(voidpf, voidpf block) { MemoryManager::Free(block); }
}  // namespace

CStream::CStream(int64_t initialSize) {
    if (initialSize > 0) {
        m_data = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(initialSize)));
        if (m_data) m_size = initialSize;
    }
}

// With external set, the caller's block is used in place: it is neither copied nor freed by the
// destructor, and Ensure will not grow it, so it must outlive the stream.
CStream::CStream(const void* data, int64_t size, bool external)
    : m_external(external), m_size(size), m_data(static_cast<uint8_t*>(const_cast<void*>(data))) {
    if (!external && size > 0) {
        m_data = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(size)));
        if (m_data)
            std::memcpy(m_data, data, static_cast<size_t>(size));
        else
            m_size = 0;
    }
}

CStream::~CStream() {
    if (!m_external) MM_Free(m_data);
}

// Makes room for `needed` bytes at the cursor, at least doubling an owned block. With size 16,
// cursor 14 and 4 bytes needed, the block becomes 32 bytes though the data ends at 18, so m_size
// may count zeroed slack behind the data. The zero fill also covers the gap left when the cursor
// was moved past the old end.
bool CStream::Ensure(int64_t needed) {
    if (m_position >= 0 && m_size - m_position >= needed) return true;
    if (m_external || m_position < 0) return false;
    int64_t grown = m_size * 2;
    if (grown < m_position + needed) grown = m_position + needed;
    void* block = MM_ReAlloc(m_data, static_cast<size_t>(grown));
    if (!block) return false;
    m_data = static_cast<uint8_t*>(block);
    std::memset(m_data + m_size, 0, static_cast<size_t>(grown - m_size));
    m_size = grown;
    return true;
}

// All or nothing: the result is n or 0. The source must not lie in this stream's own block, which
// Ensure may move before the copy.
int64_t CStream::WriteBytes(const void* bytes, int64_t n) {
    if (n <= 0 || !bytes || !Ensure(n)) return 0;
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += n;
    return n;
}

void CStream::WriteInt32(int32_t value) {
    // Shifting makes the layout independent of the host's byte order: 0x01020304 is stored as 04
    // 03 02 01.
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(b, 4);
}

void CStream::WriteInt64(int64_t value) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    WriteBytes(b, 8);
}

void CStream::WriteReal(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteInt64(bits);
}

void CStream::WriteString(const char* text) {
    WriteString(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

// No terminator is stored, and a null text becomes a bare zero length.
void CStream::WriteString(const char* text, int32_t length) {
    if (!text) length = 0;
    WriteInt32(length);
    if (length > 0) WriteBytes(text, length);
}

int32_t CStream::ReadInt32() {
    // A short read gives 0 and leaves the cursor where it was, which the caller can't tell from a
    // stored zero.
    if (m_position < 0 || Remaining() < 4) return 0;
    const uint8_t* p = m_data + m_position;
    m_position += 4;
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

int64_t CStream::ReadInt64() {
    if (m_position < 0 || Remaining() < 8) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{m_data[m_position + i]} << (8 * i);
    m_position += 8;
    return static_cast<int64_t>(v);
}

double CStream::ReadReal() {
    if (m_position < 0 || Remaining() < 8) return 0.0;
    const int64_t bits = ReadInt64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// False means a length of zero or less, so a stored empty string also reads as false. A length
// beyond the data is cut to what is left: if only the bytes 05 00 remain, the length is 5, nothing
// follows it, and the result is true with an empty string.
bool CStream::ReadString(std::string& out) {
    out.clear();
    int32_t length = 0;
    if (m_position >= 0 && Remaining() < 4 && Remaining() > 0) {
        // Fewer than 4 bytes left: those bytes, the rest zero.
        uint8_t b[4] = {0, 0, 0, 0};
        const int64_t left = Remaining();
        std::memcpy(b, m_data + m_position, static_cast<size_t>(left));
        m_position += left;
        length = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    } else {
        length = ReadInt32();
    }
    if (length <= 0) return false;
    int64_t take = length;
    const int64_t left = m_position >= 0 ? Remaining() : 0;
    if (take > left) take = left;
    if (take > 0) out.assign(reinterpret_cast<const char*>(m_data + m_position), static_cast<size_t>(take));
    if (take > 0) m_position += take;
    return true;
}

int64_t CStream::ReadBytes(void* destination, int64_t n) {
    int64_t take = n;
    const int64_t left = m_position >= 0 ? Remaining() : 0;
    if (take > left) take = left;
    if (take <= 0) return 0;
    std::memcpy(destination, m_data + m_position, static_cast<size_t>(take));
    m_position += take;
    return take;
}

// The new position is not clamped. It may be negative or past the end, which the read methods
// treat as nothing left.
int64_t CStream::Seek(int64_t offset, int32_t origin) {
    switch (origin) {
        case 0: m_position = offset; break;
        case 1: m_position += offset; break;
        case 2: m_position = m_size + offset; break;
        default: break;
    }
    return m_position;
}

std::string CStream::ConvertToString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The cursor marks the end of the data, which keeps the slack from Ensure out of the text.
    const int64_t n = m_position < m_size ? m_position : m_size;
    if (n <= 0) return out;
    out.resize(static_cast<size_t>(n) * 2);
    for (int64_t i = 0; i < n; ++i) {
        out[static_cast<size_t>(2 * i)] = digits[m_data[i] >> 4];
        out[static_cast<size_t>(2 * i + 1)] = digits[m_data[i] & 15];
    }
    return out;
}

void CStream::ConvertFromString(const char* hex) {
    if (!hex || !*hex) return;
    int64_t pairs = 0;
    // Stops at the first pair that is not two hex digits, so "0AFFG1" gives the bytes 0A FF and an
    // odd last digit is dropped. Testing the first character of a pair before the second keeps the
    // scan from passing the terminator.
    while (hex[2 * pairs] && hex[2 * pairs + 1] && HexDigit(hex[2 * pairs]) >= 0 && HexDigit(hex[2 * pairs + 1]) >= 0)
        ++pairs;
    if (!m_external) MM_Free(m_data);
    m_external = false;
    m_data = pairs > 0 ? static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(pairs))) : nullptr;
    if (!m_data) pairs = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_data[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
    m_size = pairs;
    m_position = 0;
}

int32_t CStream::Inflate(CStream& output) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    int rc = inflateInit(&z);
    if (rc != Z_OK) return rc;
    uint8_t* block = static_cast<uint8_t*>(MM_Alloc(CHUNK));
    if (!block) {
        inflateEnd(&z);
        return Z_MEM_ERROR;
    }
    // Stands if the input runs out before zlib reports the stream's end, so truncated data fails.
    int32_t result = Z_DATA_ERROR;
    for (;;) {
        const int64_t left = m_position >= 0 ? Remaining() : 0;
        if (left <= 0) break;  // input ran out before the stream end
        const uInt take = left < CHUNK ? static_cast<uInt>(left) : CHUNK;
        z.next_in = m_data + m_position;
        z.avail_in = take;
        // The whole chunk counts as read, so afterwards the cursor may stand beyond the end of the
        // compressed data.
        m_position += take;
        bool done = false;
        // A full output block may mean zlib holds more, so inflate runs again on the same input
        // until it leaves room in the block.
        do {
            z.next_out = block;
            z.avail_out = CHUNK;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
            if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR) {
                result = rc;
                done = true;
                break;
            }
            const int64_t produced = CHUNK - z.avail_out;
            if (output.Position() + produced > MAX_INFLATED ||
                (produced > 0 && output.WriteBytes(block, produced) != produced)) {
                result = Z_MEM_ERROR;
                done = true;
                break;
            }
            if (rc == Z_STREAM_END) {
                result = Z_OK;
                done = true;
                break;
            }
        } while (z.avail_out == 0);
        if (done) break;
    }
    MM_Free(block);
    inflateEnd(&z);
    return result;
}

CStream* ZDecompressStream(CStream& source) {
    const int32_t length = source.ReadInt32();
    CStream* input = nullptr;
    if (length > 0) {
        int64_t take = length;
        if (take > source.Remaining()) take = source.Remaining();
        if (take < 0) take = 0;
        // A view of the source's own block, which must stay in place until the view is deleted;
        // deleting it does not free that block.
        input = new CStream(source.Data() + source.Position(), take, true);
        source.Seek(take, 1);
    } else if (length == 0) {
        // Length zero, which ReadInt32 also gives for a short source, takes the whole block from
        // its first byte, not from the cursor. A negative length leaves no input and gives null.
        input = new CStream(source.Data(), source.Size(), false);
        source.Seek(0, 2);
    }
    g_DebugConsole->Output("ZDecompressStream %d\n", length);
    if (!input) return nullptr;
    auto* output = new CStream(0);
    const int32_t rc = input->Inflate(*output);
    g_DebugConsole->Output("Done ZDecompressStream\n");
    delete input;
    if (rc != 0) {
        delete output;
        return nullptr;
    }
    // Inflating left the cursor behind the last byte written; the caller, who owns the result,
    // gets it at the start.
    output->Seek(0, 0);
    return output;
}
