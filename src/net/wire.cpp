/*
 * Recognises, measures and writes the messages of the wire format, and cuts a received byte stream
 * into packets. The checks compare the length before they read a word, so they can be given a
 * range that is still too short. Net_SplitStream joins leftover bytes with the new ones, asks
 * Net_PacketLength how far the next packet reaches and hands each complete one to the callback.
 * What must survive between calls lives in the caller's NetPendingBytes, so a connection's bytes
 * have to arrive in order with the same object.
 */
#include "net/wire.h"

#include <cstring>

bool Net_IsFramedHeader(const uint8_t* bytes, size_t length) {
    return length >= NET_PACKET_HEADER_BYTES && Net_ReadWord(bytes) == NET_PACKET_MAGIC &&
           Net_ReadWord(bytes + 4) == NET_PACKET_HEADER_BYTES;
}

bool Net_IsClientReply(const uint8_t* bytes, size_t length) {
    return length >= 12 && Net_ReadWord(bytes) == NET_SIGNATURE_1 && Net_ReadWord(bytes + 4) == NET_SIGNATURE_2 &&
           Net_ReadWord(bytes + 8) == static_cast<uint32_t>(NET_REPLY_BYTES);
}

void Net_BuildClientReply(uint8_t out[NET_REPLY_BYTES]) {
    Net_WriteWord(out, NET_SIGNATURE_1);
    Net_WriteWord(out + 4, NET_SIGNATURE_2);
    Net_WriteWord(out + 8, NET_REPLY_BYTES);
    Net_WriteWord(out + 12, 0);
}

void Net_BuildServerAnswer(uint8_t out[NET_ANSWER_BYTES]) {
    Net_WriteWord(out, NET_SIGNATURE_3);
    Net_WriteWord(out + 4, NET_SIGNATURE_4);
    Net_WriteWord(out + 8, NET_ANSWER_BYTES);
}

bool Net_IsServerAnswer(const uint8_t* bytes, size_t length) {
    return length >= 12 && Net_ReadWord(bytes) == NET_SIGNATURE_3 && Net_ReadWord(bytes + 4) == NET_SIGNATURE_4 &&
           Net_ReadWord(bytes + 8) == static_cast<uint32_t>(NET_ANSWER_BYTES);
}

uint64_t Net_PacketLength(const uint8_t* bytes, size_t length) {
    if (length < 12) return length;
    const uint32_t magic = Net_ReadWord(bytes), headerSize = Net_ReadWord(bytes + 4);
    // A payload word of 0xFFFFFFFF gives 4294967307 here; a 32-bit sum would wrap to 11 and pass
    // the size limit.
    if (magic == NET_PACKET_MAGIC && headerSize == NET_PACKET_HEADER_BYTES)
        return static_cast<uint64_t>(Net_ReadWord(bytes + 8)) + NET_PACKET_HEADER_BYTES;
    if (magic == NET_DEBUG_MAGIC && headerSize == NET_DEBUG_HEADER_WORD) {
        const uint32_t total = Net_ReadWord(bytes + 8);
        if (total >= NET_DEBUG_HEADER_WORD) return total;
    }
    return length;
}

namespace {

// Whether a range of fewer than 12 bytes begins like a framed header (magic, then 12).
bool IsShortFramedHead(const uint8_t* bytes, size_t length) {
    uint8_t header[8];
    Net_WriteWord(header, NET_PACKET_MAGIC);
    Net_WriteWord(header + 4, NET_PACKET_HEADER_BYTES);
    // Compares as much as has arrived, up to both words: 5 bytes are checked against 5, and 10
    // bytes against the first 8.
    return length < NET_PACKET_HEADER_BYTES && std::memcmp(bytes, header, length < 8 ? length : 8) == 0;
}

}  // namespace

NetSplit Net_SplitStream(NetPendingBytes& pending, const uint8_t* bytes, size_t length,
                         bool (*deliver)(void*, const uint8_t*, size_t), void* context, uint64_t* claimed,
                         bool framedOnly) {
    // With bytes pending, the whole is worked on from a local copy: a receiver that drops the
    // connection frees the pending bytes with it.
    std::vector<uint8_t> joined;
    // The swap leaves the pending bytes empty, so they hold something afterwards only if a partial
    // packet is stored below.
    if (!pending.data.empty()) {
        joined.swap(pending.data);
        joined.insert(joined.end(), bytes, bytes + length);
        bytes = joined.data();
        length = joined.size();
    }
    size_t at = 0;
    while (at < length) {
        const uint8_t* range = bytes + at;
        const size_t left = length - at;
        // Reporting 12 for a shorter head makes the packet larger than what is left, which sends
        // it to the pending bytes.
        const uint64_t packet =
            framedOnly && IsShortFramedHead(range, left) ? NET_PACKET_HEADER_BYTES : Net_PacketLength(range, left);
        // Tested before waiting for more, so an oversized claim is never buffered.
        if (packet > NET_MAX_PACKET_BYTES) {
            if (claimed) *claimed = packet;
            pending.data.clear();
            return NetSplit::TooLarge;
        }
        if (packet > left) {
            pending.data.assign(range, range + left);
            return NetSplit::Done;
        }
        // The pending bytes may be gone once the callback returns false, so they are not touched
        // on this path.
        if (!deliver(context, range, static_cast<size_t>(packet))) return NetSplit::Stopped;
        at += static_cast<size_t>(packet);
    }
    return NetSplit::Done;
}
