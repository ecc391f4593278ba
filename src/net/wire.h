// The engine's wire format, shared by script sockets, script servers and the debugger
// connection: the framed packet header, the debugger packet header, the connection greeting,
// the handshake words, and the splitter that cuts a byte stream into packets. All words are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A framed packet: magic, header size (12), payload size, then the payload.
constexpr uint32_t NET_PACKET_MAGIC = 0xDEADC0DEu;
constexpr uint32_t NET_PACKET_HEADER_BYTES = 12;
// A debugger packet: magic, header size (44), total size including the header, then its fields.
constexpr uint32_t NET_DEBUG_MAGIC = 0xBE11C0DEu;
constexpr uint32_t NET_DEBUG_HEADER_WORD = 44;
// The largest packet a connection accepts; a header claiming more closes the connection.
constexpr uint64_t NET_MAX_PACKET_BYTES = 16u << 20;

// Sent by a server on accept: 17 characters and a zero byte.
constexpr char NET_GREETING[18] = "ZANTHER-DEBUG-1.0";
// The client's 16-byte reply: words 1 and 2, 16, 0. The server's 12-byte answer: words 3 and 4, 12.
constexpr uint32_t NET_SIGNATURE_1 = 0xCAFE1D1Eu;
constexpr uint32_t NET_SIGNATURE_2 = 0x0DEB0661u;
constexpr uint32_t NET_SIGNATURE_3 = 0xBEEF0ACCu;
constexpr uint32_t NET_SIGNATURE_4 = 0x600DF00Du;
constexpr int NET_REPLY_BYTES = 16;
constexpr int NET_ANSWER_BYTES = 12;

inline uint32_t Net_ReadWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void Net_WriteWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Whether the bytes start with a framed header (magic and header size 12).
bool Net_IsFramedHeader(const uint8_t* bytes, size_t length);
// The client's reply to the greeting: its first three words.
bool Net_IsClientReply(const uint8_t* bytes, size_t length);
void Net_BuildClientReply(uint8_t out[NET_REPLY_BYTES]);
void Net_BuildServerAnswer(uint8_t out[NET_ANSWER_BYTES]);
bool Net_IsServerAnswer(const uint8_t* bytes, size_t length);

// How many bytes the packet at the start of the range takes: the framed or debugger packet its
// header announces, or the whole range when it starts with neither (a debugger header whose
// total is below 44 is no header). Computed in 64 bits.
uint64_t Net_PacketLength(const uint8_t* bytes, size_t length);

// The start of a packet that has not fully arrived.
struct NetPendingBytes {
    std::vector<uint8_t> data;
};

enum class NetSplit {
    Done,      // every whole packet was handed on; a partial one waits in the pending bytes
    Stopped,   // the receiver asked to stop (its connection was dropped): nothing was kept
    TooLarge,  // a header claimed more than NET_MAX_PACKET_BYTES: the pending bytes are cleared
};

// Cuts the range, after any pending bytes, into packets and hands each to deliver (which returns
// false to stop at once). Bytes without a known header are one packet, delivered unchanged.
// framedOnly: the connection carries nothing but framed packets, so a head of fewer than 12
// bytes that begins like a framed header is the start of one and waits for the rest (on a raw
// connection it is delivered as it came).
NetSplit Net_SplitStream(NetPendingBytes& pending, const uint8_t* bytes, size_t length,
                         bool (*deliver)(void* context, const uint8_t* packet, size_t size), void* context,
                         uint64_t* claimed = nullptr, bool framedOnly = false);
