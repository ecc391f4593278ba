// Bounds-checked access to the game-data file image: every chunk reader reads through this view,
// so a bad offset, count, size or tag becomes one failure message instead of a read outside the
// image. Header-only: the world's chunk readers use it without linking the host library.
//
// The file is an IFF-style container: "FORM", u32 size (file size - 8), then chunks back to back,
// each {4-character tag, u32 payload size, payload}, with no padding. Offsets stored inside
// payloads count from the start of the file; 0 means "none". All integers are little-endian.
#pragma once

#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// A chunk tag as the little-endian u32 the file stores: GameData_Tag("GEN8") == 0x384E4547.
constexpr uint32_t GameData_Tag(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

// One chunk of the container.
struct GameDataChunk {
    uint32_t tag = 0;            // little-endian tag value
    uint32_t offset = 0;         // file offset of the chunk's 8-byte header
    uint32_t payloadOffset = 0;  // file offset of the payload (offset + 8)
    uint32_t size = 0;           // payload size in bytes
    char tagText[5] = {};        // the tag as text, NUL-terminated

    uint32_t End() const { return payloadOffset + size; }
};

// A stored list: u32 count followed by count u32 entries (usually file offsets of records).
struct GameDataList {
    uint32_t count = 0;
    uint32_t entries = 0;  // file offset of entry 0
};

class GameDataView {
public:
    GameDataView() = default;
    // A writable view: loaders patch some records in place (texture ids, code-table indices).
    GameDataView(uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0), m_writable(true) {}
    GameDataView(const uint8_t* data, size_t size)
        : m_data(const_cast<uint8_t*>(data)), m_size(data ? size : 0), m_writable(false) {}

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // Failure state: the first failure's message is kept; later failures do not replace it.
    bool Ok() const { return !m_failed; }
    const std::string& Error() const { return m_error; }
    void ClearError() {
        m_failed = false;
        m_error.clear();
    }
    // Prefix for failure messages, normally the tag of the chunk being read ("OBJT"); null for none.
    // The text must outlive the view's use of it.
    void SetContext(const char* context) { m_context = context; }
    const char* Context() const { return m_context; }

    // Records a failure (printf-style message) unless one is already recorded; returns false.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    bool
    Fail(const char* format, ...) {
        if (m_failed) return false;
        m_failed = true;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (m_context && *m_context) {
            m_error = m_context;
            m_error += ": ";
            m_error += text;
        } else {
            m_error = text;
        }
        return false;
    }

    // True when [offset, offset + length) lies inside the image; records nothing.
    bool Contains(uint64_t offset, uint64_t length) const {
        return offset <= m_size && length <= m_size - offset;
    }

    // True when [offset, offset + length) lies inside the image, else a failure.
    bool CheckRange(uint32_t offset, uint64_t length) {
        if (Contains(offset, length)) return true;
        if (offset >= m_size) return Fail("offset %u past the end of the game data (%zu bytes)", offset, m_size);
        return Fail("%llu bytes at offset %u run past the end of the game data (%zu bytes)",
                    static_cast<unsigned long long>(length), offset, m_size);
    }

    // True when count records of recordSize bytes starting at offset fit in the image.
    bool CheckCount(uint32_t offset, uint32_t count, uint32_t recordSize) {
        uint64_t bytes = static_cast<uint64_t>(count) * recordSize;
        if (Contains(offset, bytes)) return true;
        return Fail("%u records of %u bytes at offset %u do not fit in the game data (%zu bytes)", count, recordSize,
                    offset, m_size);
    }

    bool U8At(uint32_t offset, uint8_t* out) {
        if (!CheckRange(offset, 1)) return false;
        *out = m_data[offset];
        return true;
    }
    bool U16At(uint32_t offset, uint16_t* out) {
        if (!CheckRange(offset, 2)) return false;
        *out = static_cast<uint16_t>(m_data[offset] | m_data[offset + 1] << 8);
        return true;
    }
    bool I16At(uint32_t offset, int16_t* out) {
        uint16_t raw;
        if (!U16At(offset, &raw)) return false;
        *out = static_cast<int16_t>(raw);
        return true;
    }
    bool U32At(uint32_t offset, uint32_t* out) {
        if (!CheckRange(offset, 4)) return false;
        *out = Load32(offset);
        return true;
    }
    bool I32At(uint32_t offset, int32_t* out) {
        if (!CheckRange(offset, 4)) return false;
        *out = static_cast<int32_t>(Load32(offset));
        return true;
    }
    bool F32At(uint32_t offset, float* out) {
        if (!CheckRange(offset, 4)) return false;
        *out = std::bit_cast<float>(Load32(offset));
        return true;
    }
    bool U64At(uint32_t offset, uint64_t* out) {
        if (!CheckRange(offset, 8)) return false;
        *out = Load32(offset) | static_cast<uint64_t>(Load32(offset + 4)) << 32;
        return true;
    }

    // The NUL-terminated text at a string offset; offset 0 gives null ("none"). The text must end
    // inside the image.
    bool StringAt(uint32_t offset, const char** out) {
        if (offset == 0) {
            *out = nullptr;
            return true;
        }
        if (offset >= m_size) return Fail("string offset %u past the end of the game data (%zu bytes)", offset, m_size);
        if (!std::memchr(m_data + offset, 0, m_size - offset))
            return Fail("string at offset %u is not terminated inside the game data", offset);
        *out = reinterpret_cast<const char*>(m_data + offset);
        return true;
    }
    // As StringAt, but offset 0 is a failure too: for fields that must name something.
    bool RequiredStringAt(uint32_t offset, const char** out) {
        if (offset == 0) return Fail("missing string (offset 0)");
        return StringAt(offset, out);
    }

    // Pointers to a byte range inside the image (records used in place).
    bool BytesAt(uint32_t offset, uint64_t length, const uint8_t** out) {
        if (!CheckRange(offset, length)) return false;
        *out = m_data + offset;
        return true;
    }
    bool MutableBytesAt(uint32_t offset, uint64_t length, uint8_t** out) {
        if (!CheckWritable(offset) || !CheckRange(offset, length)) return false;
        *out = m_data + offset;
        return true;
    }

    // In-place patches.
    bool PutU32At(uint32_t offset, uint32_t value) {
        if (!CheckWritable(offset) || !CheckRange(offset, 4)) return false;
        for (int i = 0; i < 4; ++i) m_data[offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return true;
    }
    bool PutI32At(uint32_t offset, int32_t value) {
        return PutU32At(offset, static_cast<uint32_t>(value));
    }
    bool PutI16At(uint32_t offset, int16_t value) {
        if (!CheckWritable(offset) || !CheckRange(offset, 2)) return false;
        m_data[offset] = static_cast<uint8_t>(value);
        m_data[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
        return true;
    }

    // A list at offset: reads the count and checks that the count's u32 entries fit.
    bool ListAt(uint32_t offset, GameDataList* out) {
        uint32_t count;
        if (!U32At(offset, &count) || !CheckCount(offset + 4, count, 4)) return false;
        out->count = count;
        out->entries = offset + 4;
        return true;
    }
    // Entry i of a list read by ListAt.
    bool ListEntry(const GameDataList& list, uint32_t index, uint32_t* out) {
        if (index >= list.count) return Fail("list entry %u of %u", index, list.count);
        return U32At(list.entries + 4 * index, out);
    }

    // The container: "FORM" and a FORM size equal to the file size - 8.
    bool CheckForm() {
        if (m_size < 8) return Fail("game data too short for a FORM header (%zu bytes)", m_size);
        if (m_size > UINT32_MAX) return Fail("game data too large (%zu bytes)", m_size);
        if (Load32(0) != GameData_Tag("FORM")) return Fail("game data does not start with FORM");
        uint32_t formSize = Load32(4);
        if (static_cast<uint64_t>(formSize) + 8 != m_size)
            return Fail("FORM size %u does not match the file size %zu (expected %llu)", formSize, m_size,
                        static_cast<unsigned long long>(m_size) - 8);
        return true;
    }

    // The chunk at *position (start at 8, after the FORM header); advances *position past it.
    // False at the end of the image (Ok() stays true) or when the chunk does not fit (a failure).
    bool NextChunk(uint32_t* position, GameDataChunk* chunk) {
        uint32_t at = *position;
        if (at >= m_size) return false;
        if (!Contains(at, 8)) return Fail("chunk header at offset %u runs past the end of the game data", at);
        chunk->tag = Load32(at);
        for (int i = 0; i < 4; ++i) {
            char c = static_cast<char>(m_data[at + i]);
            chunk->tagText[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        chunk->tagText[4] = 0;
        chunk->offset = at;
        chunk->size = Load32(at + 4);
        uint64_t end = static_cast<uint64_t>(at) + 8 + chunk->size;
        if (end > m_size || end > UINT32_MAX)
            return Fail("chunk %s at offset %u: payload of %u bytes runs past the end of the game data", chunk->tagText,
                        at, chunk->size);
        chunk->payloadOffset = at + 8;
        *position = static_cast<uint32_t>(end);
        return true;
    }

    // Checks the container and hands every chunk, in file order, to visit (returning bool; false
    // stops the walk). True when the whole walk completed without a failure.
    template <class Visit>
    bool ForEachChunk(Visit&& visit) {
        if (!CheckForm()) return false;
        uint32_t position = 8;
        GameDataChunk chunk;
        while (NextChunk(&position, &chunk)) {
            if (!visit(static_cast<const GameDataChunk&>(chunk))) return false;
        }
        return Ok();
    }

private:
    uint32_t Load32(uint32_t offset) const {
        const uint8_t* p = m_data + offset;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    }
    bool CheckWritable(uint32_t offset) {
        if (m_writable) return true;
        return Fail("write at offset %u into read-only game data", offset);
    }

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_writable = false;
    bool m_failed = false;
    const char* m_context = nullptr;
    std::string m_error;
};

// Sequential checked reads over an area of the image: a chunk payload or a record. Reads past the
// area's end fail even when the bytes lie inside the file.
class GameDataCursor {
public:
    // From offset to the end of the image.
    GameDataCursor(GameDataView& view, uint32_t offset)
        : m_view(&view), m_position(offset), m_end(static_cast<uint64_t>(view.Size())) {}
    // Over [offset, offset + length), clipped to the image.
    GameDataCursor(GameDataView& view, uint32_t offset, uint32_t length)
        : m_view(&view), m_position(offset), m_end(static_cast<uint64_t>(offset) + length) {
        if (m_end > view.Size()) m_end = view.Size();
    }
    // Over a chunk's payload.
    GameDataCursor(GameDataView& view, const GameDataChunk& chunk)
        : GameDataCursor(view, chunk.payloadOffset, chunk.size) {}

    uint32_t Position() const { return m_position; }
    uint64_t End() const { return m_end; }
    uint64_t Remaining() const { return m_position < m_end ? m_end - m_position : 0; }
    bool AtEnd() const { return m_position >= m_end; }
    GameDataView& View() const { return *m_view; }

    bool Skip(uint32_t bytes) {
        if (!Take(bytes)) return false;
        m_position += bytes;
        return true;
    }
    bool U8(uint8_t* out) {
        return Read(1, [&](uint32_t at) { return m_view->U8At(at, out); });
    }
    bool U16(uint16_t* out) {
        return Read(2, [&](uint32_t at) { return m_view->U16At(at, out); });
    }
    bool I16(int16_t* out) {
        return Read(2, [&](uint32_t at) { return m_view->I16At(at, out); });
    }
    bool U32(uint32_t* out) {
        return Read(4, [&](uint32_t at) { return m_view->U32At(at, out); });
    }
    bool I32(int32_t* out) {
        return Read(4, [&](uint32_t at) { return m_view->I32At(at, out); });
    }
    bool F32(float* out) {
        return Read(4, [&](uint32_t at) { return m_view->F32At(at, out); });
    }
    bool U64(uint64_t* out) {
        return Read(8, [&](uint32_t at) { return m_view->U64At(at, out); });
    }
    // A u32 string offset, resolved to its text (null for 0).
    bool String(const char** out) {
        uint32_t offset;
        return U32(&offset) && m_view->StringAt(offset, out);
    }
    // A u32 count followed by that many u32 entries, which must fit in the area; the cursor moves
    // past the entries.
    bool List(GameDataList* out) {
        uint32_t count;
        if (!U32(&count)) return false;
        uint64_t bytes = static_cast<uint64_t>(count) * 4;
        if (bytes > Remaining())
            return m_view->Fail("list of %u entries at offset %u runs past the end of its area (ends at %llu)", count,
                                m_position - 4, static_cast<unsigned long long>(m_end));
        out->count = count;
        out->entries = m_position;
        m_position += static_cast<uint32_t>(bytes);
        return true;
    }

private:
    bool Take(uint64_t bytes) {
        if (bytes <= Remaining()) return true;
        return m_view->Fail("read of %llu bytes at offset %u past the end of its area (ends at %llu)",
                            static_cast<unsigned long long>(bytes), m_position, static_cast<unsigned long long>(m_end));
    }
    template <class F>
    bool Read(uint32_t bytes, F&& read) {
        if (!Take(bytes) || !read(m_position)) return false;
        m_position += bytes;
        return true;
    }

    GameDataView* m_view;
    uint32_t m_position;
    uint64_t m_end;
};
