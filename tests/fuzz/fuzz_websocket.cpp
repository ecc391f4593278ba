// Fuzz harness of the WebSocket readers: the frame reader fed the bytes in pieces (the first byte
// seeds the cut points), the upgrade request reader on the same bytes, and the URL parser on them
// as text. No message may exceed the packet limit, the reader may never keep more than it was
// given, and a request the reader calls whole must end with its blank line within 8 KiB.
#include <algorithm>
#include <cstring>
#include <string>

#include "net/websocket_codec.h"
#include "net/wire.h"
#include "runtime/console.h"
#include "tests/fuzz/harnesses.h"

namespace {

struct QuietConsole : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override __attribute__((format(printf, 2, 3))) {}
};

struct Checked : WebSocketSink {
    size_t delivered = 0;
    bool Message(const uint8_t* bytes, size_t length, bool) override {
        if (length > NET_MAX_PACKET_BYTES || (length && !bytes)) __builtin_trap();
        delivered += length;
        return true;
    }
    void Ping(const uint8_t* bytes, size_t length) override {
        if (length > NET_MAX_PACKET_BYTES || (length && !bytes)) __builtin_trap();
    }
};

}  // namespace

int fuzz::WebSocketReaders(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QuietConsole quiet;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &quiet;
    WebSocketReader reader;
    Checked sink;
    uint32_t seed = data[0] * 2654435761u + 7;
    size_t at = 1;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(size - at, 1 + (seed >> 16) % 48);
        const WebSocketFeed result = WebSocket_Feed(reader, 1, data + at, piece, sink);
        at += piece;
        if (result != WebSocketFeed::More) break;
        if (reader.pending.size() > at - 1) __builtin_trap();
    }
    const WebSocketRequest request = WebSocket_ReadRequest(data, size);
    if (request.complete && request.failure.empty()) {
        const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, WEBSOCKET_MAX_REQUEST));
        if (text.find("\r\n\r\n") == std::string::npos) __builtin_trap();
        if (request.key.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    }
    WebSocketURL url;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (WebSocketURL_Parse(text, data[0] & 1, &url) && (url.host.empty() || url.path.empty() || url.path[0] != '/'))
        __builtin_trap();
    g_DebugConsole = saved;
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::WebSocketReaders)
