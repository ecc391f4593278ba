/*
 * Turns WebSocket URLs, frames and opening requests from bytes into values and back, without
 * touching a socket itself. Outgoing payloads pass through two writers that share one pair of
 * header helpers, so the size reserved and the bytes written must agree. Incoming bytes gather in
 * a reader that the caller keeps for the life of a connection; whole messages and pings go to the
 * caller's sink while the feed runs. The request reader keeps no state between calls, and the key
 * it finds is what the accept value is computed from.
 */
#include "net/websocket_codec.h"

#include <cstring>

#include "data/digest.h"
#include "data/request_text.h"
#include "net/wire.h"
#include "runtime/console.h"

bool WebSocketURL_Parse(const std::string& text, bool secureDefault, WebSocketURL* out) {
    if (!RequestText_Refusal(text, RequestText::Url, REQUEST_URL_LIMIT).empty()) return false;
    // Filled in a local and copied out at the end, so a false return leaves *out as it was.
    WebSocketURL url;
    url.secure = secureDefault ? 1 : 0;
    size_t at = 0;
    const size_t scheme = text.size() < 3 ? std::string::npos : text.find("://");
    if (scheme != std::string::npos && text.find(':') == scheme) {
        const std::string name = text.substr(0, scheme);
        if (name == "ws")
            url.secure = 0;
        else if (name == "wss")
            url.secure = 1;
        else
            return false;
        at = scheme + 1;
        while (at < text.size() && text[at] == '/') ++at;
    }
    const size_t hostEnd = text.find_first_of(":/", at);
    url.host = text.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
    if (url.host.empty()) return false;
    at = hostEnd == std::string::npos ? text.size() : hostEnd;
    url.port = url.secure ? 443 : 80;
    if (at < text.size() && text[at] == ':') {
        ++at;
        uint32_t port = 0;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            port = port * 10 + static_cast<uint32_t>(text[at] - '0');
            // Tested after each digit, so port is at most 65535 * 10 + 9 before the test and a
            // long run of digits cannot wrap round to a valid number.
            if (port > 65535) return false;
            ++at;
            ++digits;
        }
        if (digits == 0) return false;
        url.port = static_cast<uint16_t>(port);
    }
    if (at == text.size())
        url.path = "/";
    else if (text[at] == '/')
        url.path = text.substr(at);
    else
        return false;
    *out = url;
    return true;
}

namespace {

// Must choose the same length form as WriteHeader, because callers size their buffer with it. A
// payload of 125 bytes takes a 2-byte header, 126 takes 4 and 65536 takes 10; a mask key adds 4.
size_t HeaderSize(size_t length, bool masked) {
    return (length <= 125 ? 2 : length <= 65535 ? 4 : 10) + (masked ? 4 : 0);
}

// Returns the position just after the length, where the mask key or the payload goes; the key
// itself is left to the caller. A 300-byte unmasked text frame starts 0x81, 0x7E, 0x01, 0x2C.
uint8_t* WriteHeader(uint8_t* p, int opcode, size_t length, bool masked) {
    *p++ = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t mask = masked ? 0x80 : 0;
    if (length <= 125) {
        *p++ = static_cast<uint8_t>(mask | length);
    } else if (length <= 65535) {
        *p++ = mask | 126;
        *p++ = static_cast<uint8_t>(length >> 8);
        *p++ = static_cast<uint8_t>(length);
    } else {
        *p++ = mask | 127;
        // Widened to 64 bits first, since shifting a 32-bit size_t by 56 would be undefined.
        for (int shift = 56; shift >= 0; shift -= 8) *p++ = static_cast<uint8_t>(static_cast<uint64_t>(length) >> shift);
    }
    return p;
}

}  // namespace

void WebSocket_AppendFrame(std::vector<uint8_t>& out, int opcode, const uint8_t* data, size_t length,
                           const uint8_t* maskKey) {
    // Frames are added behind what out already holds. The resize may move the buffer, so data must
    // not point into out.
    const size_t start = out.size();
    out.resize(start + HeaderSize(length, maskKey != nullptr) + length);
    uint8_t* p = WriteHeader(out.data() + start, opcode, length, maskKey != nullptr);
    if (maskKey) {
        std::memcpy(p, maskKey, 4);
        p += 4;
        // The four key bytes repeat over the payload: byte 5 is combined with key byte 1.
        for (size_t i = 0; i < length; ++i) p[i] = data[i] ^ maskKey[i & 3];
    } else if (length) {
        std::memcpy(p, data, length);
    }
}

// On success *capacity becomes the frame's length. With 200 bytes of data the frame needs 204, so
// a capacity of 100 returns false with 204 in it and the caller can retry with a larger buffer.
bool WebSocket_EncodeFrame(uint8_t* output, size_t* capacity, const uint8_t* data, size_t length, bool text) {
    const size_t needed = HeaderSize(length, false) + length;
    if (*capacity < needed) {
        *capacity = needed;
        return false;
    }
    uint8_t* p = WriteHeader(output, text ? 1 : 2, length, false);
    if (length) std::memcpy(p, data, length);
    *capacity = needed;
    return true;
}

namespace {

void LogOversize(int32_t id, uint64_t claimed) {
    g_DebugConsole->Output("Socket(%d): a WebSocket message of %llu bytes is over the limit of %llu; closing the connection\n",
                           id, static_cast<unsigned long long>(claimed),
                           static_cast<unsigned long long>(NET_MAX_PACKET_BYTES));
}

}  // namespace

// The sink is called from inside the loop with pointers that may lead into reader.pending, so it
// must not feed the same reader, and must copy any bytes it wants to keep.
WebSocketFeed WebSocket_Feed(WebSocketReader& reader, int32_t id, const uint8_t* bytes, size_t length,
                             WebSocketSink& sink) {
    if (length) reader.pending.insert(reader.pending.end(), bytes, bytes + length);
    std::vector<uint8_t>& in = reader.pending;
    size_t at = 0;
    WebSocketFeed result = WebSocketFeed::More;
    while (in.size() - at >= 2) {
        uint8_t* frame = in.data() + at;
        const size_t left = in.size() - at;
        const bool fin = (frame[0] & 0x80) != 0;
        const int opcode = frame[0] & 0x0F;
        const bool masked = (frame[1] & 0x80) != 0;
        size_t header = 2;
        uint64_t size = frame[1] & 0x7F;
        if (size == 126) {
            // The extended length has not fully arrived. Leaving the loop keeps the frame's start
            // in pending, and its header is read again on the next call.
            if (left < 4) break;
            size = (static_cast<uint64_t>(frame[2]) << 8) | frame[3];
            header = 4;
        } else if (size == 127) {
            if (left < 10) break;
            size = 0;
            for (int i = 0; i < 8; ++i) size = (size << 8) | frame[2 + i];
            header = 10;
        }
        if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) {
            g_DebugConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id, opcode,
                                   frame[0], static_cast<int>(left));
            in.clear();
            return WebSocketFeed::Failed;
        }
        // Judged from the header alone, before the payload is waited for, so an oversized frame is
        // never buffered up to its claimed length. A continuation also counts the fragments
        // gathered so far; its sum cannot wrap, as size has passed the first test by then.
        if (size > NET_MAX_PACKET_BYTES ||
            (opcode == 0 && reader.message.size() + size > NET_MAX_PACKET_BYTES)) {
            LogOversize(id, opcode == 0 ? reader.message.size() + size : size);
            in.clear();
            reader.message.clear();
            reader.assembling = false;
            return WebSocketFeed::Failed;
        }
        const size_t keyAt = header;
        if (masked) header += 4;
        // Must come before the unmasking, which works in place: a partial frame unmasked now would
        // be masked again by the next call.
        if (left < header + size) break;
        uint8_t* payload = frame + header;
        if (masked)
            for (size_t i = 0; i < size; ++i) payload[i] ^= frame[keyAt + (i & 3)];
        at += header + static_cast<size_t>(size);
        switch (opcode) {
            case 0:
            case 1:
            case 2:
                // A continuation has opcode 0 and does not change the type, so the message keeps
                // the one its first fragment gave.
                if (opcode != 0) reader.text = opcode == 1;
                if (fin && opcode != 0) {
                    // A message in a single frame is handed over straight from pending, without a
                    // copy. On false nothing of the reader is touched again.
                    if (!sink.Message(payload, static_cast<size_t>(size), reader.text)) return WebSocketFeed::Stopped;
                    break;
                }
                if (opcode != 0) reader.message.clear();
                reader.assembling = true;
                reader.message.insert(reader.message.end(), payload, payload + size);
                if (fin) {
                    reader.assembling = false;
                    std::vector<uint8_t> whole;
                    // Moves the bytes to a local before the sink runs, so reader.message is
                    // already empty and the data does not depend on the reader during the call.
                    whole.swap(reader.message);
                    if (!sink.Message(whole.data(), whole.size(), reader.text)) return WebSocketFeed::Stopped;
                }
                break;
            case 8:
                if (size >= 2)
                    g_DebugConsole->Output("Socket(%d): Connection closed, error code %d.\n", id,
                                           (payload[0] << 8) | payload[1]);
                else
                    g_DebugConsole->Output("Socket(%d): Connection closed, no error.\n", id);
                in.clear();
                return WebSocketFeed::Closed;
            // The fragments in reader.message are left alone, so a ping may arrive in the middle
            // of a fragmented message.
            case 9: sink.Ping(payload, static_cast<size_t>(size)); break;
            default: break;  // a pong
        }
    }
    // The handled frames are removed in one go, which leaves the start of an unfinished frame at
    // index 0 for the next call.
    in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
    return result;
}

std::string WebSocket_AcceptValue(const std::string& key) {
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(key.data()), key.size());
    // The array's terminating zero is left out of the hash.
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(kGuid), sizeof kGuid - 1);
    SHA1Result(&context);
    uint8_t digest[20];
    // Writes each 32-bit word with its high byte first, whatever the machine's byte order:
    // 0x01020304 gives 1, 2, 3, 4.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(context.intermediate[i] >> (24 - 8 * b));
    char text[32];
    Base64Encode(digest, sizeof digest, text, sizeof text);
    return text;
}

// Pass everything received since the start of the request, as each call scans from the first byte.
// An incomplete result means more bytes are needed; a complete one is good only when failure is
// empty.
WebSocketRequest WebSocket_ReadRequest(const uint8_t* bytes, size_t length) {
    WebSocketRequest request;
    const char* text = reinterpret_cast<const char*>(bytes);
    size_t end = std::string::npos;
    // Written as i + 3 < length because length - 3 would wrap for fewer than three bytes. The
    // blank line must end within the first 8192 bytes.
    for (size_t i = 0; i + 3 < length && i + 4 <= WEBSOCKET_MAX_REQUEST; ++i)
        if (std::memcmp(text + i, "\r\n\r\n", 4) == 0) {
            end = i + 4;
            break;
        }
    if (end == std::string::npos) {
        if (length >= WEBSOCKET_MAX_REQUEST) {
            request.complete = true;
            request.failure = "the request is longer than 8192 bytes";
        }
        return request;
    }
    request.complete = true;
    bool upgrade = false, connection = false, haveKey = false;
    size_t at = 0;
    while (at < end) {
        size_t lineEnd = at;
        while (lineEnd < end && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
        const std::string line(text + at, lineEnd - at);
        at = lineEnd;
        if (at < end && text[at] == '\r') ++at;
        if (at < end && text[at] == '\n') ++at;
        const size_t colon = line.find(':');
        // Lines without a colon, such as "GET / HTTP/1.1" and the closing blank line, are passed
        // over.
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        // Starts two past the colon, over the colon and the space: "Upgrade: websocket" has its
        // colon at 7 and its value from 9. A line that ends at the colon gives an empty value.
        const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (name == "Upgrade") {
            upgrade = true;
            if (value.compare(0, 9, "websocket") != 0) {
                request.failure = "'Upgrade' is not 'websocket'";
                return request;
            }
        } else if (name == "Connection") {
            connection = true;
            // The value may be a list, so "keep-alive, Upgrade" passes.
            if (value.find("Upgrade") == std::string::npos) {
                request.failure = "'Connection' does not contain 'Upgrade'";
                return request;
            }
        } else if (name == "Sec-WebSocket-Key") {
            haveKey = true;
            request.key = value;
        }
    }
    // Only one reason is reported: with several headers absent, the key is named first, then
    // 'Connection', then 'Upgrade'.
    if (!haveKey)
        request.failure = "'Sec-WebSocket-Key' was not sent";
    else if (!connection)
        request.failure = "'Connection' was not sent";
    else if (!upgrade)
        request.failure = "'Upgrade' was not sent";
    return request;
}
