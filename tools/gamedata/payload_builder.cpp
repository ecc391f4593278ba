#include "tools/gamedata/payload_builder.h"

#include <bit>
#include <cstring>

namespace gamedata {

void PayloadBuilder::U16(uint16_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void PayloadBuilder::U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PayloadBuilder::U64(uint64_t value) {
    U32(static_cast<uint32_t>(value));
    U32(static_cast<uint32_t>(value >> 32));
}

void PayloadBuilder::F32(float value) {
    U32(std::bit_cast<uint32_t>(value));
}

void PayloadBuilder::Bytes(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
}

void PayloadBuilder::Align(uint32_t alignment) {
    while (m_bytes.size() % alignment != 0) m_bytes.push_back(0);
}

void PayloadBuilder::String(const std::string& text) {
    m_fixups.push_back({Size(), FixupKind::String, text});
    U32(0);
}

void PayloadBuilder::StringOrNone(const std::optional<std::string>& text) {
    if (text)
        String(*text);
    else
        U32(0);
}

void PayloadBuilder::Ref(const std::string& label) {
    m_fixups.push_back({Size(), FixupKind::Label, label});
    U32(0);
}

void PayloadBuilder::LocalRef(uint32_t position) {
    m_fixups.push_back({Size(), FixupKind::Local, {}, position});
    U32(0);
}

uint32_t PayloadBuilder::Placeholder() {
    uint32_t position = Size();
    U32(0);
    return position;
}

void PayloadBuilder::PointHere(uint32_t placeholder) {
    PointAt(placeholder, Size());
}

void PayloadBuilder::PointAt(uint32_t placeholder, uint32_t position) {
    m_fixups.push_back({placeholder, FixupKind::Local, {}, position});
}

void PayloadBuilder::SetU32(uint32_t position, uint32_t value) {
    if (static_cast<uint64_t>(position) + 4 > m_bytes.size()) {
        if (m_error.empty()) m_error = "SetU32 at " + std::to_string(position) + " outside the payload";
        return;
    }
    for (int i = 0; i < 4; ++i) m_bytes[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace gamedata
