// WebSocket pieces shared by the client of kinds 6 and 7 and the connections of a kind 6 server:
// the URL parser, the frame writer, the frame reader (one for both sides), and the opening
// handshake (the server's request reader and the accept value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct WebSocketURL {
    int32_t secure = 0;
    std::string host;
    uint16_t port = 0;
    std::string path;
};

// Parses "ws://host:port/path", "wss://...", or a text without a scheme (secure by the default).
// False for anything else (other schemes, an empty host, a bad port, text after the port), and
// for a URL the request line and Host header cannot carry: a space or a control character in it,
// or more than REQUEST_URL_LIMIT characters.
bool WebSocketURL_Parse(const std::string& text, bool secureDefault, WebSocketURL* out);

// One final frame: opcode 1 text, 2 binary, 9 ping, 10 pong, 8 close. The payload is masked with
// the key when one is given (client frames), else written as it is (server frames).
void WebSocket_AppendFrame(std::vector<uint8_t>& out, int opcode, const uint8_t* data, size_t length,
                           const uint8_t* maskKey);
// The server's frame writer: one unmasked final text or binary frame. When capacity is smaller than
// the frame it writes nothing, sets *capacity to the size needed and returns false.
bool WebSocket_EncodeFrame(uint8_t* output, size_t* capacity, const uint8_t* data, size_t length, bool text);

// Reads frames from a byte stream, across reads, and puts fragmented messages together.
struct WebSocketReader {
    std::vector<uint8_t> pending;  // bytes of frames not yet consumed
    std::vector<uint8_t> message;  // the fragmented message being put together
    bool assembling = false;
    bool text = false;
};

enum class WebSocketFeed {
    More,     // every whole frame was handled; the start of one may wait
    Closed,   // a close frame arrived (logged); the bytes after it were dropped
    Failed,   // an unknown opcode or an oversized frame (logged); the connection must go
    Stopped,  // the receiver asked to stop
};

struct WebSocketSink {
    // A whole message; false stops the reading at once.
    virtual bool Message(const uint8_t* bytes, size_t length, bool text) = 0;
    // A ping: answer with a pong carrying the payload.
    virtual void Ping(const uint8_t* bytes, size_t length) = 0;
    virtual ~WebSocketSink() = default;
};

// Feeds bytes read to the reader; id names the socket in the log lines.
WebSocketFeed WebSocket_Feed(WebSocketReader& reader, int32_t id, const uint8_t* bytes, size_t length,
                             WebSocketSink& sink);

// The accept value of a key: base64 of the SHA-1 of the key and the fixed GUID (28 characters).
std::string WebSocket_AcceptValue(const std::string& key);

// The largest upgrade request a server reads.
constexpr size_t WEBSOCKET_MAX_REQUEST = 8192;
// The longest sub-protocol a client sends: its header line, "Sec-WebSocket-Protocol: " and the
// text, is at most 512 characters.
constexpr size_t WEBSOCKET_PROTOCOL_LIMIT = 512 - 24;

// The opening request a server got: whether it is whole (ends with the blank line) and, once
// whole, the key or the reason it fails (as logged: "'Upgrade' was not sent", ...).
struct WebSocketRequest {
    bool complete = false;
    std::string failure;
    std::string key;
};
WebSocketRequest WebSocket_ReadRequest(const uint8_t* bytes, size_t length);
