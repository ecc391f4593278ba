// CStream: a growable byte stream with a position. Little-endian int32, int64 and real
// values and length-prefixed strings are appended to it or read from it; it converts to and
// from upper-case hexadecimal text, and zlib data in it can be inflated into a new stream.
#pragma once

#include <cstdint>
#include <string>

class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    // A view of someone else's bytes: never freed or grown.
    CStream(const void* data, int64_t size, bool external);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    int64_t WriteBytes(const void* bytes, int64_t n);
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteReal(double value);
    // The int32 length (0 for null), then the bytes.
    void WriteString(const char* text);
    void WriteString(const char* text, int32_t length);

    // Fewer bytes left than the width: 0 and the position stays.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadReal();
    // False for a length of 0 or less (no text); else the text, cut where the data ends.
    bool ReadString(std::string& out);
    int64_t ReadBytes(void* destination, int64_t n);
    // origin 0: from the start, 1: from the position, 2: from the end.
    int64_t Seek(int64_t offset, int32_t origin);

    // Upper-case hex of the bytes before the position ("" when the position is 0 or less).
    std::string ConvertToString() const;
    // Replaces the data by the bytes of the leading hex pairs; position 0. Empty text: nothing.
    void ConvertFromString(const char* hex);

    // Inflates zlib data from the position into output: 0 or a zlib error code (-3 data,
    // -4 memory, also when the output would pass 2^31 - 1 bytes).
    int32_t Inflate(CStream& output);

    int64_t Size() const { return m_size; }
    int64_t Position() const { return m_position; }
    int64_t Remaining() const { return m_size - m_position; }
    const uint8_t* Data() const { return m_data; }

private:
    bool Ensure(int64_t needed);
    bool m_external = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_data = nullptr;
};

// Reads an int32 length L, then inflates the next L bytes (L = 0: the whole stream from its
// start) into a new stream (position 0); null when the inflate fails.
CStream* ZDecompressStream(CStream& source);
