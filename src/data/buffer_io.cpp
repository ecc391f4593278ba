// Buffer transfers: files in the save area and the program folder, base64 text, MD5, SHA-1
// and CRC-32 digests, and zlib streams.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "data/digest.h"
#include "data/file_locations.h"
#include "runtime/console.h"
#include "runtime/crc32.h"
#include "runtime/memory_manager.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

// The used range: offset clamped into the used bytes, negative size meaning all of them.
void UsedRange(const IBuffer& b, int32_t offset, int32_t size, int64_t* outOffset, int64_t* outSize) {
    // With no used bytes the clamp below would get an upper bound of -1, under its lower bound, so
    // an empty buffer leaves early with a zero range.
    if (b.m_usedSize <= 0) {
        *outOffset = 0;
        *outSize = 0;
        return;
    }
    const int64_t o = std::clamp<int64_t>(offset, 0, b.m_usedSize - 1);
    // A negative size first becomes the full used size and is then cut to what follows the offset.
    // With 10 used bytes, offset 4 and size -1, o is 4 and s goes from 10 to 6.
    int64_t s = size < 0 ? b.m_usedSize : size;
    s = std::min<int64_t>(s, b.m_usedSize - o);
    *outOffset = o;
    *outSize = s;
}

// Calls f(bytes, n) over the size range in stream order, continuing at 0 of a wrap buffer.
template <typename F>
void ForSizeRange(const IBuffer& b, int32_t offset, int32_t size, F&& f) {
    if (b.m_size <= 0) return;
    int64_t s = size < 0 ? b.m_size : size;
    int64_t o = offset;
    // A wrap buffer keeps the requested size even past its end, so bytes can be visited more than
    // once. With m_size 8, offset -3 and size 10, o becomes 5 and f gets 3 bytes from 5, then 7
    // bytes from 0.
    if (b.m_type == eBuffer_Wrap) {
        o %= b.m_size;
        if (o < 0) o += b.m_size;
        while (s > 0) {
            const int64_t span = std::min<int64_t>(s, b.m_size - o);
            f(b.m_pData + o, span);
            s -= span;
            o = 0;
        }
        return;
    }
    // Other types clamp instead of wrapping: with m_size 8, offset 6 and size 5, f is called once
    // with the last 2 bytes. The limit here is m_size, not the used size that UsedRange applies.
    o = std::clamp<int64_t>(o, 0, b.m_size - 1);
    s = std::min<int64_t>(s, b.m_size - o);
    if (s > 0) f(b.m_pData + o, s);
}

void SetText(RValue* out, const std::string& text) {
    RValue_SetString(out, text.c_str(), static_cast<int32_t>(text.size()));
}

}  // namespace

bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
    int64_t o, s;
    UsedRange(*this, offset, size, &o, &s);
    // Written from a copy, so the file holds the range as it was at the call.
    std::string copy(reinterpret_cast<const char*>(m_pData ? m_pData + o : nullptr), m_pData ? s : 0);
    // An empty range still reaches the write, with zero bytes.
    return LoadSave_WriteSaveFile(name, copy.data(), static_cast<int32_t>(copy.size()));
}

bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset) {
    if (!name) return false;
    if (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
    int32_t n = 0;
    uint8_t* file = nullptr;
    // The save area is asked first, so a saved file hides a program file of the same name.
    if (LoadSave_SaveFileExists(name)) {
        file = LoadSave_ReadSaveFile(name, &n);
    } else if (LoadSave_BundleFileExists(name)) {
        file = LoadSave_ReadBundleFile(name, &n);
    }
    if (!file) return false;
    bool ok = true;
    // An empty file changes nothing in the buffer and still counts as loaded.
    if (n > 0) {
        const int64_t so = std::clamp<int64_t>(sourceOffset, 0, n - 1);
        const int64_t ss = sourceSize < 0 ? n : sourceSize;
        // The count never passes the end of the file: n 100, sourceOffset 90 and sourceSize -1
        // give 10 bytes. The sums are 64-bit, so offset plus count cannot overflow before the size
        // checks.
        int64_t count = std::min<int64_t>(ss, n - so);
        int64_t d = std::max(destinationOffset, 0);
        if (m_type == eBuffer_Grow) {
            if (d + count > m_size) {
                if (d + count > BUFFER_MAX_SIZE) {
                    ok = false;
                } else {
                    Resize(static_cast<int32_t>(d + count));
                    // Resize is judged by the size it leaves behind; when the buffer did not reach
                    // the needed size, nothing is copied and the load fails.
                    ok = m_size >= d + count;
                }
            }
            if (ok && count > 0) {
                std::memcpy(m_pData + d, file + so, static_cast<size_t>(count));
                UpdateUsed(d + count);
            }
        } else if (m_size > 0) {
            if (m_type == eBuffer_Wrap) {
                // The remainder keeps the sign of the offset, so a negative one is moved up by
                // m_size to count back from the end.
                d = destinationOffset % m_size;
                if (d < 0) d += m_size;
                int64_t s = so;
                while (count > 0) {
                    // Each span stops at the end of the buffer or of the file. With m_size 8, d 6
                    // and count 5, two bytes go to 6 and three to 0; a count above m_size
                    // overwrites bytes written earlier in the same load.
                    const int64_t span = std::min({count, m_size - d, n - s});
                    std::memcpy(m_pData + d, file + s, static_cast<size_t>(span));
                    d += span;
                    s += span;
                    count -= span;
                    // Called before d returns to 0, so a span that reaches the end of the buffer
                    // is recorded as m_size rather than 0.
                    UpdateUsed(d);
                    if (d >= m_size) d = 0;
                    if (s >= n) s = 0;
                }
            } else if (d < m_size) {
                count = std::min<int64_t>(count, m_size - d);
                if (count > 0) {
                    std::memcpy(m_pData + d, file + so, static_cast<size_t>(count));
                    UpdateUsed(d + count);
                }
            }
        }
    }
    // Every path that got a file block ends here, failed growth included, so the block is released
    // exactly once.
    MemoryManager::Free(file);
    return ok;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    if (!out) return;
    int64_t o, s;
    UsedRange(*this, offset, size, &o, &s);
    if (s <= 0 || !m_pData) {
        RValue_SetString(out, "");
        return;
    }
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes need 4 *
    // 2 + 1 = 9. The string is cut at the terminator afterwards.
    std::string text(static_cast<size_t>(4 * ((s + 2) / 3) + 1), '\0');
    if (!::Base64Encode(m_pData + o, static_cast<size_t>(s), text.data(), text.size())) {
        RValue_SetString(out, "");
        return;
    }
    text.resize(std::strlen(text.c_str()));
    SetText(out, text);
}

bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size) {
    if (!text) return false;
    const int32_t length = Base64DecodedSize(text);
    if (length <= 0) return false;
    std::string bytes(static_cast<size_t>(length), '\0');
    // The decoded text goes through a temporary, so text that decodes to nothing leaves the buffer
    // untouched.
    const int32_t got = ::Base64Decode(text, bytes.size(), reinterpret_cast<uint8_t*>(bytes.data()), false);
    if (got <= 0) return false;
    Buffer_CopyMemoryInto(this, reinterpret_cast<const uint8_t*>(bytes.data()), got, 0, size, offset,
                          m_type == eBuffer_Grow || m_size == 0, m_type == eBuffer_Wrap, false);
    return true;
}

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) {
    // Without any storage the result value is left as it was, whereas SHA1 and CRC32 still store a
    // value for zero bytes.
    if (!out || m_size <= 0) return;
    MD5Context context;
    MD5Init(&context);
    ForSizeRange(*this, offset, size,
                 [&](const uint8_t* bytes, int64_t n) { MD5Update(&context, bytes, static_cast<size_t>(n)); });
    MD5Final(&context);
    char hex[33];
    // Each snprintf writes two digits and a terminator that the next pass overwrites; the last one
    // lands in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", context.digest[i]);
    RValue_SetString(out, hex);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
    if (!out) return;
    SHA1Context context;
    SHA1Reset(&context);
    ForSizeRange(*this, offset, size,
                 [&](const uint8_t* bytes, int64_t n) { SHA1Input(&context, bytes, static_cast<size_t>(n)); });
    SHA1Result(&context);
    char hex[41];
    // The digest is five 32-bit words, printed as numbers of eight digits, so the text does not
    // depend on the byte order of the machine.
    for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", context.intermediate[i]);
    RValue_SetString(out, hex);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size) {
    if (!out) return;
    // The register starts with all bits set and is stored as it stands after the last byte, so an
    // empty range gives 4294967295. A double holds every 32-bit value exactly.
    uint32_t crc = 0xFFFFFFFFu;
    ForSizeRange(*this, offset, size, [&](const uint8_t* bytes, int64_t n) {
        for (int64_t i = 0; i < n; ++i) crc = g_CRC32Table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    });
    *out = static_cast<double>(crc);
}

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outLength) {
    if (outLength) *outLength = 0;
    int64_t o, s;
    UsedRange(*this, offset, size, &o, &s);
    if (s <= 0 || !m_pData) return nullptr;
    // compressBound gives the worst case for s bytes, so compress cannot run out of room; length
    // then becomes the real size.
    uLongf length = static_cast<uLongf>(compressBound(static_cast<uLong>(s)));
    auto* block = static_cast<uint8_t*>(std::malloc(length));
    if (!block) return nullptr;
    if (compress(block, &length, m_pData + o, static_cast<uLong>(s)) != Z_OK) {
        std::free(block);
        return nullptr;
    }
    // If shrinking fails, the larger block stays valid and is returned. The caller releases the
    // result with std::free.
    if (auto* shrunk = static_cast<uint8_t*>(std::realloc(block, std::max<uLongf>(length, 1)))) block = shrunk;
    if (outLength) *outLength = static_cast<int32_t>(length);
    return block;
}

uint8_t* IBuffer::Decompress(int32_t* outLength) {
    if (outLength) *outLength = 0;
    if (!m_pData || m_usedSize <= 0) return nullptr;
    // Zeroed fields make zlib use its default allocators, which inflateInit requires to be set or
    // null.
    z_stream stream{};
    stream.next_in = m_pData;
    stream.avail_in = static_cast<uInt>(m_usedSize);
    int result = inflateInit(&stream);
    if (result != Z_OK) {
        if (g_DebugConsole) g_DebugConsole->Output("inflateInit failed with error:%d\n", result);
        return nullptr;
    }
    // For 1000 used bytes the step is 8192, and the capacity goes 8192, 16384, 24576, then 36864
    // once half the capacity exceeds the step.
    const int64_t step = std::max<int64_t>(8192, 2 * static_cast<int64_t>(m_usedSize));
    int64_t capacity = std::min<int64_t>(step, BUFFER_MAX_SIZE);
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    const char* failure = nullptr;
    if (!block) {
        result = Z_MEM_ERROR;
        failure = "out of memory";
    }
    while (block) {
        // Recomputed on each pass because realloc may have moved the block; total_out is both the
        // write position and the number of bytes produced.
        stream.next_out = block + stream.total_out;
        stream.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(stream.total_out));
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR with a full output only asks for more room. With room left it means the
        // input ended before the stream did, hence the truncated data message.
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) {
            failure = stream.msg ? stream.msg : "";
            if (result == Z_BUF_ERROR) failure = "truncated data";
            break;
        }
        if (stream.avail_out == 0) {
            // The output stops at the largest buffer size or when memory runs out.
            if (capacity >= BUFFER_MAX_SIZE) {
                result = Z_BUF_ERROR;
                failure = "output too large";
                break;
            }
            // Grown by half at least, so that a stream that inflates far beyond its size is not
            // copied again for every step of growth.
            const int64_t next = std::min<int64_t>(capacity + std::max(step, capacity / 2), BUFFER_MAX_SIZE);
            auto* grown = static_cast<uint8_t*>(std::realloc(block, static_cast<size_t>(next)));
            if (!grown) {
                result = Z_MEM_ERROR;
                failure = "out of memory";
                break;
            }
            block = grown;
            capacity = next;
        }
    }
    // Runs on every path after a successful inflateInit. It frees zlib's own state but leaves
    // total_out readable for the length below.
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        if (g_DebugConsole) g_DebugConsole->Output("inflate failed with error:%d %s\n", result, failure ? failure : "");
        std::free(block);
        return nullptr;
    }
    const int64_t total = static_cast<int64_t>(stream.total_out);
    // At least one byte is requested, so a stream that inflates to nothing still returns a block,
    // with length 0, rather than null.
    if (auto* shrunk = static_cast<uint8_t*>(std::realloc(block, static_cast<size_t>(std::max<int64_t>(total, 1)))))
        block = shrunk;
    if (outLength) *outLength = static_cast<int32_t>(total);
    return block;
}
