// Typed values of saved games over a buffer: writes through the buffer's typed writes, reads
// that turn false for good at the first value that runs past the buffer's used bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/buffer.h"
#include "runtime/shared_string.h"

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void S32(int32_t v) { Put(eBuffer_S32, static_cast<double>(v)); }
    void U32(uint32_t v) { Put(eBuffer_U32, static_cast<double>(v)); }
    void F32(float v) { Put(eBuffer_F32, static_cast<double>(v)); }
    void F64(double v) { Put(eBuffer_F64, v); }
    void Flag(bool v) { S32(v ? 1 : 0); }
    // No text is written as the buffer's one-byte stand-in.
    void Text(const char* text) { m_buffer->WriteString(text); }
    void Raw(const void* bytes, size_t size) {
        if (size) m_buffer->WriteRaw(bytes, static_cast<int32_t>(size), 1);
    }

private:
    void Put(int32_t type, double v) {
        RValue value(v);
        m_buffer->Write(type, &value);
    }
    IBuffer* m_buffer;
};

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer) : m_buffer(buffer) {}
    bool Ok() const { return m_ok; }
    bool Fail() { return m_ok = false; }
    IBuffer* Buffer() const { return m_buffer; }
    // Bytes from the position to the end of the used data.
    int64_t Left() const {
        const int64_t left = static_cast<int64_t>(m_buffer->m_usedSize) - m_buffer->m_position;
        return left > 0 ? left : 0;
    }
    // A count of records of at least minBytes each that the bytes left can hold; -1 (failed)
    // otherwise.
    int32_t Count(int64_t minBytes) {
        const int32_t n = S32();
        if (!m_ok || n < 0 || static_cast<int64_t>(n) * minBytes > Left()) {
            Fail();
            return -1;
        }
        return n;
    }
    int32_t S32() { return static_cast<int32_t>(Get(eBuffer_S32, 4)); }
    uint32_t U32() { return static_cast<uint32_t>(Get(eBuffer_U32, 4)); }
    float F32() { return static_cast<float>(Get(eBuffer_F32, 4)); }
    double F64() { return Get(eBuffer_F64, 8); }
    bool Flag() { return S32() != 0; }
    // The stand-in byte of no text reads as none.
    std::optional<std::string> Text() {
        if (!m_ok || Left() < 1) {
            Fail();
            return std::nullopt;
        }
        const uint8_t* start = m_buffer->m_pData + m_buffer->m_position;
        size_t length = 0;
        while (length < static_cast<size_t>(Left()) && start[length]) ++length;
        if (length == static_cast<size_t>(Left())) {
            Fail();  // no terminator before the end
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(start), length);
        m_buffer->m_position += static_cast<int32_t>(length + 1);
        if (text == "\x04") return std::nullopt;
        return text;
    }
    // Moves the position on by n bytes that a record reader consumed.
    void Skip(size_t n) { m_buffer->m_position += static_cast<int32_t>(n); }
    const uint8_t* Here() const { return m_buffer->m_pData + m_buffer->m_position; }

private:
    double Get(int32_t type, int64_t size) {
        if (!m_ok || Left() < size) {
            Fail();
            return 0;
        }
        RValue v;
        if (m_buffer->Read(type, &v) != 0) {
            Fail();
            return 0;
        }
        return RValue_ToReal(&v);
    }
    IBuffer* m_buffer;
    bool m_ok = true;
};
