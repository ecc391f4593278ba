// A chunk payload under construction: little-endian values plus references that are resolved
// when the file is laid out (string-table texts, named positions in any chunk, positions inside
// this payload). Every stored reference becomes an absolute file offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gamedata {

class PayloadBuilder {
public:
    enum class FixupKind { String, Label, Local };
    struct Fixup {
        uint32_t position;  // of the u32 to fill, inside this payload
        FixupKind kind;
        std::string text;    // the string or the label name
        uint32_t local = 0;  // FixupKind::Local: the target position inside this payload
    };

    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const std::vector<uint8_t>& Data() const { return m_bytes; }
    const std::vector<Fixup>& Fixups() const { return m_fixups; }
    // Named positions: {name, position inside this payload}.
    const std::vector<std::pair<std::string, uint32_t>>& Labels() const { return m_labels; }
    // The first misuse (a write outside the payload); building the file fails with it.
    const std::string& Error() const { return m_error; }

    void U8(uint8_t value) { m_bytes.push_back(value); }
    void U16(uint16_t value);
    void I16(int16_t value) { U16(static_cast<uint16_t>(value)); }
    void U32(uint32_t value);
    void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
    void Bool32(bool value) { U32(value ? 1 : 0); }
    void U64(uint64_t value);
    void F32(float value);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // Pads with zeros up to a multiple of alignment (a power of two).
    void Align(uint32_t alignment);

    // A u32 reference to the text's first character in the string table.
    void String(const std::string& text);
    // As String; 0 ("none") when there is no text.
    void StringOrNone(const std::optional<std::string>& text);
    // A u32 absolute offset of a named position (Label) of any chunk of the same file.
    void Ref(const std::string& label);
    // A u32 absolute offset of a position inside this payload.
    void LocalRef(uint32_t position);

    // Reserves a u32 (0 unless filled) and returns its position.
    uint32_t Placeholder();
    // Fills a placeholder with the absolute offset of the current end of the payload.
    void PointHere(uint32_t placeholder);
    // Fills a placeholder with the absolute offset of a position inside this payload.
    void PointAt(uint32_t placeholder, uint32_t position);
    // Overwrites a u32 already written.
    void SetU32(uint32_t position, uint32_t value);
    void SetI32(uint32_t position, int32_t value) { SetU32(position, static_cast<uint32_t>(value)); }

    // Names the current end of the payload, so that other chunks can refer to it with Ref.
    void Label(const std::string& name) { m_labels.emplace_back(name, Size()); }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<Fixup> m_fixups;
    std::vector<std::pair<std::string, uint32_t>> m_labels;
    std::string m_error;
};

}  // namespace gamedata
