// WebSocket: the URL parser, frames, the upgrade request reader, and real loopback connections
// between the client, the runner's kind 6 servers and peers written in the test (TLS included).
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "data/request_text.h"
#include "net/net_support.h"
#include "support/test_certificate.h"
#include "net/websocket.h"
#include "net/websocket_codec.h"
#include "platform/net_stream.h"

namespace {

using namespace nettest;

// Keeps zero bytes that are inside the string, but a literal passed in ends at its first zero, so
// payloads holding one need the string constructor that takes a length.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(WebSocketUrl, ParsesAndRefuses) {
    struct Case {
        const char* text;
        bool secureDefault;
        bool ok;
        int secure;
        int port;
        const char* host;
        const char* path;
    };
    const Case cases[] = {
        {"ws://host", false, true, 0, 80, "host", "/"},
        {"wss://host:8443/a?b=1", false, true, 1, 8443, "host", "/a?b=1"},
        {"host/x", true, true, 1, 443, "host", "/x"},
        {"ws:///h:0", false, true, 0, 0, "h", "/"},
        {"http://host", false, false, 0, 0, "", ""},
        {"ws://", false, false, 0, 0, "", ""},
        {"ws://h:", false, false, 0, 0, "", ""},
        {"ws://h:65536", false, false, 0, 0, "", ""},
        {"ws://h:80x", false, false, 0, 0, "", ""},
        {"", false, false, 0, 0, "", ""},
        // The host and path go into the request line and the Host header as they are.
        {"ws://h/a b", false, false, 0, 0, "", ""},
        {"ws://h/a\r\nX-Injected: 1", false, false, 0, 0, "", ""},
        {"ws://lo\ncal/", false, false, 0, 0, "", ""},
        {"ws://h/a\tb", false, false, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        WebSocketURL url;
        ASSERT_EQ(WebSocketURL_Parse(c.text, c.secureDefault, &url), c.ok) << c.text;
        // A refused text is checked for the refusal alone. The zeros and empty strings in those
        // rows only fill the columns and say nothing about what the parser leaves in the result.
        if (!c.ok) continue;
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
    WebSocketURL url;
    const std::string longest = "ws://h/" + std::string(REQUEST_URL_LIMIT - 7, 'a');
    EXPECT_TRUE(WebSocketURL_Parse(longest, false, &url));
    EXPECT_FALSE(WebSocketURL_Parse(longest + "a", false, &url));
}

TEST(WebSocketFrames, LengthFormsAndCapacity) {
    // The lengths sit on both sides of each change of form. 125 is the largest that fits in the
    // second byte; 126 there announces a 2-byte length (header 2 + 2 = 4) and 127 an 8-byte one (2
    // + 8 = 10), needed from 65536 on.
    const struct {
        size_t length;
        size_t header;
        uint8_t second;
    } cases[] = {{125, 2, 125}, {126, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
    for (const auto& c : cases) {
        std::vector<uint8_t> payload(c.length, 0x5A);
        // The first call asks for the size: 3 is too small for every row, so the encoder returns
        // false without touching the null output and stores the needed size in capacity. For 125
        // bytes that is 2 + 125 = 127. The second call then gets a buffer of just that size.
        size_t capacity = 3;
        EXPECT_FALSE(WebSocket_EncodeFrame(nullptr, &capacity, payload.data(), payload.size(), false));
        ASSERT_EQ(capacity, c.header + c.length);
        std::vector<uint8_t> frame(capacity);
        ASSERT_TRUE(WebSocket_EncodeFrame(frame.data(), &capacity, payload.data(), payload.size(), true));
        EXPECT_EQ(frame[0], 0x81);
        EXPECT_EQ(frame[1], c.second);
        // Rebuilds the length from the header. In the short form it is the second byte itself;
        // otherwise the bytes from index 2 on are shifted in, highest first. For 65536 they are 00
        // 00 00 00 00 01 00 00, which add up to 0x10000 again.
        uint64_t written = c.header == 2 ? frame[1] : 0;
        for (size_t i = 2; i < c.header; ++i) written = (written << 8) | frame[i];
        EXPECT_EQ(written, c.length);
    }
}

// Records what the reader hands over, with pings kept apart from messages, so a test can tell a
// control frame that slipped into the message list from one that was reported properly. Message
// accepts everything by returning true; refusal by a sink is not exercised with this type.
struct Collect : WebSocketSink {
    std::vector<std::pair<std::string, bool>> messages;
    std::vector<std::string> pings;
    bool Message(const uint8_t* bytes, size_t length, bool text) override {
        messages.emplace_back(std::string(bytes, bytes + length), text);
        return true;
    }
    void Ping(const uint8_t* bytes, size_t length) override { pings.emplace_back(bytes, bytes + length); }
};

// Builds one frame whose first byte is exactly the value given. The opcode (the low four bits)
// goes to the shared frame writer, and the first byte is then overwritten, so that a caller can
// leave the final bit out (0x01 starts a fragmented text) or set it (0x81). The mask key is fixed,
// so equal arguments give equal bytes.
std::vector<uint8_t> Frame(int first, const std::string& payload, bool masked) {
    std::vector<uint8_t> out;
    const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
    WebSocket_AppendFrame(out, first & 0x0F, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                          masked ? key : nullptr);
    out[0] = static_cast<uint8_t>(first);
    return out;
}

TEST(WebSocketFrames, ReaderJoinsSplitsFragmentsAndControlFrames) {
    testsupport::CaptureConsole log;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &log;
    {
        // A masked text frame split over two reads comes out once, unmasked.
        WebSocketReader reader;
        Collect sink;
        // The masked frame has a header of 2 bytes, a key of 4 and 18 bytes of payload. The first
        // read of 7 bytes therefore ends after one payload byte, and the reader has to keep the
        // partial frame, and its place in the mask, until the other 17 arrive.
        const std::vector<uint8_t> frame = Frame(0x81, "hello, split world", true);
        EXPECT_EQ(WebSocket_Feed(reader, 1, frame.data(), 7, sink), WebSocketFeed::More);
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(WebSocket_Feed(reader, 1, frame.data() + 7, frame.size() - 7, sink), WebSocketFeed::More);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], std::make_pair(std::string("hello, split world"), true));
    }
    {
        // A payload of 300 bytes (its length in the 16-bit form, high byte first) arrives whole.
        WebSocketReader reader;
        Collect sink;
        std::string payload(300, 'x');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
        const std::vector<uint8_t> frame = Frame(0x82, payload, true);
        // Makes sure the frame really uses the masked 16-bit form before the reader is judged by
        // it. 300 is sent as 01 2C; read in the wrong order it would be 11265, and the reader
        // would go on waiting instead of delivering the message.
        ASSERT_EQ(frame[1], 0x80 | 126);
        EXPECT_EQ(WebSocket_Feed(reader, 1, frame.data(), frame.size(), sink), WebSocketFeed::More);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], std::make_pair(payload, false));
    }
    {
        // Text, continuation, final continuation, with a ping between them: one text message.
        WebSocketReader reader;
        Collect sink;
        std::vector<uint8_t> all = Frame(0x01, "ab", true);
        for (const auto& piece : {Frame(0x89, "pp", true), Frame(0x00, "cd", true), Frame(0x8A, "", false),
                                  Frame(0x80, "ef", true)})
            all.insert(all.end(), piece.begin(), piece.end());
        // Feeding single bytes cuts every header, key and payload at each possible place. The
        // message's kind has to be remembered from its first fragment, since continuations carry
        // opcode 0, and the ping and the unasked-for pong in between must not disturb the text
        // gathered so far.
        for (size_t i = 0; i < all.size(); ++i) WebSocket_Feed(reader, 1, &all[i], 1, sink);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0], std::make_pair(std::string("abcdef"), true));
        EXPECT_EQ(sink.pings, std::vector<std::string>{"pp"});
    }
    // Each row is a stream that must end the reading. 03 E9 is the close code 1001. The length
    // 0x01000001 is one over the limit, and the row of FF bytes gives the largest 64-bit length,
    // which would wrap if the header's size were added before the comparison. In both, the length
    // alone decides; the claimed payload never comes.
    const struct {
        std::vector<uint8_t> bytes;
        WebSocketFeed result;
        const char* line;
    } ends[] = {
        {Frame(0x88, std::string("\x03\xE9", 2), true), WebSocketFeed::Closed, "Socket(4): Connection closed, error code 1001.\n"},
        {Frame(0x88, "", false), WebSocketFeed::Closed, "Socket(4): Connection closed, no error.\n"},
        {{0x83, 0x00, 0x00}, WebSocketFeed::Failed, "Socket(4): Unknown WebSocket opcode 3 (header is 0x83, length is 12)\n"},
        {{0x82, 0x7F, 0, 0, 0, 0, 0x01, 0, 0, 1}, WebSocketFeed::Failed,
         "Socket(4): a WebSocket message of 16777217 bytes is over the limit of 16777216; closing the connection\n"},
        {{0x82, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, WebSocketFeed::Failed,
         "Socket(4): a WebSocket message of 18446744073709551615 bytes is over the limit of 16777216; closing the connection\n"},
    };
    for (const auto& e : ends) {
        WebSocketReader reader;
        Collect sink;
        log.Take();
        std::vector<uint8_t> bytes = e.bytes;
        // A valid frame follows each ending one in the same read, to show that nothing after a
        // close or a failure is delivered. It also accounts for the 12 in the unknown opcode's
        // line: 3 bytes of the row plus 2 + 7 of this frame.
        const std::vector<uint8_t> after = Frame(0x82, "dropped", false);
        bytes.insert(bytes.end(), after.begin(), after.end());
        EXPECT_EQ(WebSocket_Feed(reader, 4, bytes.data(), bytes.size(), sink), e.result);
        EXPECT_EQ(log.Take(), e.line);
        EXPECT_TRUE(sink.messages.empty());
    }
    g_DebugConsole = saved;
}

TEST(WebSocketHandshake, AcceptValueAndRequestReader) {
    // Key and answer are the WebSocket standard's own example pair, so the hash and its encoding
    // are checked against a value from outside this code.
    EXPECT_EQ(WebSocket_AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    const std::string good =
        "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: k1\r\n\r\n";
    // Makes a request of exactly the given length that never reaches its blank line. The head is
    // 19 bytes, so 8191 takes 8172 filler characters. A length below 19 would wrap the unsigned
    // subtraction.
    auto unfinished = [](size_t length) {
        const std::string head = "GET / HTTP/1.1\r\nX: ";
        return head + std::string(length - head.size(), 'a');
    };
    // The two results are separate: complete means that no more bytes are needed for a decision,
    // and the failure text says whether that decision is a refusal. Without its last two bytes the
    // good request is neither complete nor failed, so the caller has to read on, while an overlong
    // one is complete at once although its end has not come.
    const struct {
        std::string text;
        bool complete;
        const char* failure;
    } cases[] = {
        {good, true, ""},
        {good.substr(0, good.size() - 2), false, ""},
        {"GET / HTTP/1.1\r\nupgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: k\r\n\r\n", true,
         "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", true, "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: k\r\n\r\n", true, "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\n\r\n", true, "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", true, "'Connection' does not contain 'Upgrade'"},
        // A line shorter than its name and ": " has no value.
        {"GET / HTTP/1.1\r\nUpgrade:\r\n\r\n", true, "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), true, "the request is longer than 8192 bytes"},
        // Unfinished: 8191 bytes wait for more, 8192 are the most a request can have.
        {unfinished(8191), false, ""},
        {unfinished(8192), true, "the request is longer than 8192 bytes"},
    };
    for (const auto& c : cases) {
        const WebSocketRequest r = WebSocket_ReadRequest(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(r.complete, c.complete) << c.text.substr(0, 60);
        EXPECT_EQ(r.failure, c.failure) << c.text.substr(0, 60);
    }
    EXPECT_EQ(WebSocket_ReadRequest(reinterpret_cast<const uint8_t*>(good.data()), good.size()).key, "k1");
}

// ---- over loopback ---------------------------------------------------------------------------------

class WebSocketNet : public NetFixture {
protected:
    int Create(int kind) { return Num("network_create_socket", {kind}); }
    // Pumps until the given number of data events (type 3) has come and returns only those. The
    // condition is handed all events gathered so far on each call, so the list is cleared and
    // built anew; without that, earlier events would be counted again. Callers check the size,
    // because the wait can end with fewer.
    std::vector<Event> DataEvents(size_t count) {
        std::vector<Event> data;
        PumpUntil([&](const std::vector<Event>& all) {
            data.clear();
            for (const Event& e : all)
                if (e.Type() == 3) data.push_back(e);
            return data.size() >= count;
        });
        return data;
    }
};

TEST_F(WebSocketNet, ClientTalksFramedPacketsWithTheRunnersServer) {
    const int server = Num("network_create_server", {6, 0, 4});
    ASSERT_GE(server, 0);
    const int client = Create(6);
    const std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(server)) + "/game";
    // Port 0 leaves the port to the URL. The server was created first and holds id 0, so the
    // client's log lines below speak of Socket(1).
    ASSERT_EQ(Num("network_connect", {client, Str(url.c_str()), 0}), 0) << log.Text();
    EXPECT_TRUE(log.Has("Socket(1): WebSocket connection established\n")) << log.Text();
    EXPECT_TRUE(log.Has("WebSocket handshake completed, switching to WS protocol.\n"));
    EXPECT_TRUE(log.Has("Socket(1): Handshake completed.\n"));
    const int buffer = MakeBuffer(Bytes("ping!"));
    // The result is the payload's 5 bytes alone. Over TCP the same call counts a packet header of
    // 12 as well, as in the relay tests, where 1 byte gives 13.
    EXPECT_EQ(Num("network_send_packet", {client, buffer, 5}), 5);
    std::vector<Event> events = PumpUntil([](const std::vector<Event>& all) {
        return std::count_if(all.begin(), all.end(), [](const Event& e) { return e.Type() == 3; }) >= 1;
    });
    // The server's side of the connection has an id of its own, told only by the connect event
    // (type 1). The reply below must be sent through that id, and not through the server's.
    int connection = -1;
    for (const Event& e : events) {
        if (e.Type() == 1) connection = static_cast<int>(e.n.at("socket"));
        if (e.Type() == 3) {
            EXPECT_EQ(e.bytes, Bytes("ping!"));
            EXPECT_EQ(e.n.at("message_type"), 1);
        }
    }
    ASSERT_GE(connection, 0) << log.Text();
    const int reply = MakeBuffer(Bytes("pong"));
    EXPECT_EQ(Num("network_send_packet", {connection, reply, 4}), 4);
    const std::vector<Event> back = DataEvents(1);
    ASSERT_EQ(back.size(), 1u) << log.Text();
    EXPECT_EQ(back[0].n.at("id"), client);
    EXPECT_EQ(back[0].bytes, Bytes("pong"));
    Buffer_Free(buffer);
    Buffer_Free(reply);
}

// A peer in the test that answers the upgrade as it is told to.
class FakeServer {
public:
    // The status text also selects the misbehaviour. An empty one sends a line that is not HTTP,
    // "<endless>", "<close>" and "<reset>" break off in their own ways, and anything else goes
    // into a proper status line. With rightAccept false the answer is well formed, but its accept
    // value does not match the key.
    explicit FakeServer(std::string answerStatus = "101 Switching Protocols", bool rightAccept = true)
        : m_status(std::move(answerStatus)), m_rightAccept(rightAccept) {
        m_listener = PeerListen(&port);
    }
    ~FakeServer() {
        // Accept sets fd to -1 when it has closed the connection itself, so the descriptor is not
        // closed twice here. A second close could hit a descriptor that another thread has been
        // given in the meantime.
        if (fd >= 0) close(fd);
        close(m_listener);
    }
    // Accepts and answers; the request read is kept.
    bool Accept() {
        fd = PeerAccept(m_listener);
        if (fd < 0) return false;
        // Reads one byte at a time so that nothing after the blank line is taken from the socket.
        // Frames the client sends right behind its request stay there for ReadFrame.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::vector<uint8_t> b = PeerRead(fd, 1);
            if (b.empty()) return false;
            request += static_cast<char>(b[0]);
        }
        // "Sec-WebSocket-Key: " is 19 characters long, so the key is what lies between that point
        // and the end of its line.
        const size_t at = request.find("Sec-WebSocket-Key: ");
        const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
        if (m_status.empty()) {
            PeerSend(fd, Bytes("nonsense\r\n\r\n"));
            return true;
        }
        if (m_status == "<endless>") {  // an answer that never reaches its blank line
            // The filler alone is as long as the limit, so together with the lines before it the
            // answer is over it. The connection stays open afterwards, which means the client has
            // to give up because of the size and not because the stream ended.
            PeerSend(fd, Bytes("HTTP/1.1 101 Switching Protocols\r\nX-Filler: " + std::string(WEBSOCKET_MAX_REQUEST, 'a')));
            return true;
        }
        if (m_status == "<close>" || m_status == "<reset>") {  // no answer: the end of the stream, or a reset
            if (m_status == "<reset>")
                PeerAbort(fd);
            else
                close(fd);
            fd = -1;
            return true;
        }
        std::string answer = "HTTP/1.1 " + m_status + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
        answer += "Sec-WebSocket-Accept: " + (m_rightAccept ? WebSocket_AcceptValue(key) : std::string("x")) + "\r\n\r\n";
        PeerSend(fd, Bytes(answer));
        return true;
    }
    // One client frame: its first byte and its unmasked payload.
    std::pair<int, std::string> ReadFrame() {
        const std::vector<uint8_t> head = PeerRead(fd, 2);
        // A client has to mask its frames, so a frame without the mask bit is reported as -1, like
        // a missing one, and fails the caller's comparison.
        if (head.size() < 2 || !(head[1] & 0x80)) return {-1, ""};
        size_t length = head[1] & 0x7F;
        // Knows the short and the 16-bit length form only, so a test that reads frames back
        // through this method has to keep their payloads below 65536 bytes.
        if (length == 126) {
            const std::vector<uint8_t> l = PeerRead(fd, 2);
            length = (l[0] << 8) | l[1];
        }
        const std::vector<uint8_t> key = PeerRead(fd, 4);
        std::vector<uint8_t> payload = PeerRead(fd, length);
        // The four key bytes are used in turn, starting with the first at payload byte 0. The same
        // operation masks and unmasks.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= key[i & 3];
        return {head[0], std::string(payload.begin(), payload.end())};
    }
    int port = 0;
    int fd = -1;
    std::string request;

private:
    std::string m_status;
    bool m_rightAccept;
    int m_listener = -1;
};

TEST_F(WebSocketNet, RawClientAgainstATestServer) {
    FakeServer peer;
    const int client = Create(6);
    Call("network_set_config", {5, client, Str("chat.v2")});
    // A sub-protocol that would add request lines, or overrun its header, is refused and the
    // one set before stays.
    EXPECT_EQ(ErrorOf("network_set_config", {5, client, Str("chat\r\nX-Injected: 1")}),
              "unable to set WS Protocol: the text holds a line break");
    EXPECT_EQ(ErrorOf("network_set_config", {5, client, Str(std::string(489, 'p').c_str())}),
              "unable to set WS Protocol: the text is longer than 488 characters");
    EXPECT_EQ(ErrorOf("network_set_config", {5, client, Str(std::string(488, 'p').c_str())}), "");
    // The 488 characters accepted just above replaced the name, so it is set again for the check
    // of the request's protocol line further down.
    Call("network_set_config", {5, client, Str("chat.v2")});
    const std::string url = "ws://localhost:" + std::to_string(peer.port) + "/room?x=1";
    // The connection has to be made in the background here: this thread also plays the peer, and a
    // connect that waited for the upgrade's answer would wait for the Accept call two lines on.
    g_NetAsyncConnect = true;
    ASSERT_EQ(Num("network_connect_raw_async", {client, Str(url.c_str()), 0}), 0);
    ASSERT_TRUE(peer.Accept());
    std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].n.at("succeeded"), 1);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the request begins with this line.
    EXPECT_EQ(peer.request.rfind("GET /room?x=1 HTTP/1.1\r\n", 0), 0u) << peer.request;
    EXPECT_NE(peer.request.find("\r\nSec-WebSocket-Protocol: chat.v2\r\n"), std::string::npos);
    EXPECT_EQ(peer.request.find("X-Injected"), std::string::npos);
    EXPECT_NE(peer.request.find("\r\nUser-Agent: Zanther\r\n"), std::string::npos);

    // A binary message, then a text one queued behind it: each keeps its kind.
    const int buffer = MakeBuffer(Bytes("abc"));
    // The last argument is the message's kind, 1 for binary (first byte 0x82) and 2 for text
    // (0x81). Received messages carry the same numbers in message_type.
    EXPECT_EQ(Num("network_send_raw", {client, buffer, 3, 1}), 3);
    EXPECT_EQ(Num("network_send_raw", {client, buffer, 3, 2}), 3);
    EXPECT_EQ(peer.ReadFrame(), std::make_pair(0x82, std::string("abc")));
    EXPECT_EQ(peer.ReadFrame(), std::make_pair(0x81, std::string("abc")));

    // Three server messages and a ping; the pong carries the ping's payload, and once it is back
    // all three messages wait for the same network pass, which hands them over in their order.
    std::vector<uint8_t> frames;
    for (const std::vector<uint8_t>& f : {Frame(0x81, "hi there", false), Frame(0x82, "second", false),
                                          Frame(0x81, "third", false), Frame(0x89, "are you", false)})
        frames.insert(frames.end(), f.begin(), f.end());
    PeerSend(peer.fd, frames);
    EXPECT_EQ(peer.ReadFrame(), std::make_pair(0x8A, std::string("are you")));
    const std::vector<Event> data = DataEvents(3);
    ASSERT_EQ(data.size(), 3u);
    const std::pair<std::string, int> want[] = {{"hi there", 2}, {"second", 1}, {"third", 2}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(data[i].bytes, Bytes(want[i].first)) << i;
        EXPECT_EQ(data[i].n.at("message_type"), want[i].second) << i;
    }

    // The server closes: the client answers the close and refuses to send.
    PeerSend(peer.fd, Frame(0x88, std::string("\x03\xE8", 2), false));
    // The close frame carried 03 E8, which is the 1000 in the log line below. The client's own
    // close frame is read first; the log is then pumped for, because the loss is noted in a
    // network pass.
    EXPECT_EQ(peer.ReadFrame().first, 0x88);
    PumpUntil([&](const std::vector<Event>&) { return log.Has("Lost connection"); });
    EXPECT_TRUE(log.Has("Socket(0): Connection closed, error code 1000.\n"));
    EXPECT_TRUE(log.Has("Socket(0) - Lost connection to localhost\n"));
    EXPECT_EQ(Num("network_send_raw", {client, buffer, 3, 1}), -1);
    EXPECT_TRUE(log.Has("Attempted to send packet on closed WebSocket\n"));
    Buffer_Free(buffer);
}

// A game that takes no messages: once 16 MB of them wait, the client reads no more (the peer's
// sends wait in turn) and says so once; when the game takes them, every message comes in order.
TEST_F(WebSocketNet, MessagesTheGameLeavesFillTheInboxAndReadingWaits) {
    FakeServer peer;
    const int client = Create(6);
    g_NetAsyncConnect = true;
    const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port);
    ASSERT_EQ(Num("network_connect_raw_async", {client, Str(url.c_str()), 0}), 0);
    ASSERT_TRUE(peer.Accept());
    ASSERT_EQ(PumpEvents(1).size(), 1u);
    constexpr int kMessages = 20;  // of 1 MB each
    // The peer needs a thread of its own. Once the client stops reading, PeerSend blocks, and only
    // the pumping further down lets it continue; sending from this thread would wait for ever.
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i)
            PeerSend(peer.fd, Frame(0x82, std::string(1 << 20, static_cast<char>('a' + i)), false));
    });
    const std::string waits = "Socket(0): 16777216 bytes of messages wait for the game; reading waits until it takes them\n";
    // Waits up to 10 seconds without running a network pass, since a pass would take messages out
    // and the inbox might not fill. 16777216 bytes are 16 of the 1 MB messages, so the 20 sent are
    // 4 more than it holds.
    for (int i = 0; i < 1000 && !log.Has(waits); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(log.Has(waits)) << log.Text();
    // The game goes on taking nothing for a while: the connection thread keeps waiting, silently.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The messages are taken before the sender is joined: its last sends can only finish once the
    // inbox empties.
    const std::vector<Event> data = DataEvents(kMessages);
    sender.join();
    ASSERT_EQ(data.size(), static_cast<size_t>(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(data[i].bytes.size(), 1u << 20) << i;
        EXPECT_EQ(data[i].bytes.front(), 'a' + i) << i;
    }
    const std::string text = log.Text();
    // The first and the last place of the line are the same, so it was logged exactly once, in
    // spite of the long wait.
    EXPECT_EQ(text.find(waits), text.rfind(waits));
}

// Destroying a connected client ends its connection at once: the peer reads the end of the stream
// (not a silence that only runs out).
TEST_F(WebSocketNet, DestroyingAClientEndsItsConnection) {
    FakeServer peer;
    const int client = Create(6);
    g_NetAsyncConnect = true;
    const std::string url = "ws://127.0.0.1:" + std::to_string(peer.port);
    ASSERT_EQ(Num("network_connect_raw_async", {client, Str(url.c_str()), 0}), 0);
    ASSERT_TRUE(peer.Accept());
    ASSERT_EQ(PumpEvents(1).size(), 1u);
    Call("network_destroy", {client});
    pollfd p{peer.fd, POLLIN, 0};
    // The poll limits the wait to 5 seconds, and a silent connection fails here instead of hanging
    // in recv. After it, 0 from recv is an orderly end of the stream; a reset would give -1.
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    uint8_t byte = 0;
    EXPECT_EQ(recv(peer.fd, &byte, 1, 0), 0);
}

TEST_F(WebSocketNet, FailedConnectionsEndInOneLine) {
    struct Case {
        const char* status;
        bool rightAccept;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, true, "Socket(0): WebSocket connection failed\n"},
        {"404 Not Found", true, "Socket(0): WebSocket upgrade failed (error code 404)\n"},
        {"101 Switching Protocols", false, "Socket(0): WebSocket upgrade failed (error code 101)\n"},
        {"", true, "Socket(0): Bad response (error code 0)\n"},
        // The code is the system's error number of the failed read, 0 when the stream just ended.
        {"<close>", true, "Socket(0): Bad response (error code 0)\n"},
        {"<reset>", true, "Socket(0): Bad response (error code 104)\n"},
        // An answer longer than any upgrade answer may be is refused, without an error number.
        {"<endless>", true, "Socket(0): Bad response (error code 0)\n"},
    };
    for (const Case& c : cases) {
        log.Take();
        const int client = Create(6);
        // The expected lines name Socket(0), so every round must get id 0 again. That depends on
        // the destroy at the end of the round giving the id back.
        ASSERT_EQ(client, 0);
        std::unique_ptr<FakeServer> peer;
        int port = 0;
        if (c.status) {
            peer = std::make_unique<FakeServer>(c.status, c.rightAccept);
            port = peer->port;
        } else {
            close(PeerListen(&port));  // nothing listens there any more
        }
        // The synchronous connect blocks this thread until the upgrade is decided, so the peer
        // answers from another one. When nothing listens there is no peer, and the thread ends at
        // once.
        std::thread answer([&] {
            if (peer) peer->Accept();
        });
        const std::string url = "ws://127.0.0.1:" + std::to_string(port);
        EXPECT_EQ(Num("network_connect_raw", {client, Str(url.c_str()), 0}), -1);
        answer.join();
        EXPECT_TRUE(log.Has(c.line)) << c.line << log.Text();
        Call("network_destroy", {client});
    }
}

TEST_F(WebSocketNet, UrlsTheConnectRefusesOrUpgrades) {
    const int client = Create(6);
    EXPECT_EQ(Num("network_connect", {client, Str("http://host"), 0}), -1);
    EXPECT_TRUE(log.Has("Unable to parse WebSocket URL 'http://host'\n"));
    log.Take();
    EXPECT_EQ(Num("network_connect", {client, Str("ws://127.0.0.1/a\r\nX-Injected: 1"), 0}), -1);
    // The whole log is compared: the refused URL appears as it was given, line break included, and
    // nothing shows that a connection was tried.
    EXPECT_EQ(log.Take(), "Unable to parse WebSocket URL 'ws://127.0.0.1/a\r\nX-Injected: 1'\n");
    const int secure = Create(7);
    g_NetAsyncConnect = true;
    // The async call returns the socket's own id, where the synchronous one returns 0 or -1. The
    // notice about the changed scheme is already logged when the call returns, so the test does
    // not wait for the connection's outcome.
    EXPECT_EQ(Num("network_connect_async", {secure, Str("ws://127.0.0.1"), 0}), secure);
    EXPECT_TRUE(log.Has("Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://\n"));
}

TEST_F(WebSocketNet, ServerUpgradesSplitRequestsAndRefusesBadOnes) {
    const std::string request =
        "GET /chat HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        const int server = Num(raw ? "network_create_server_raw" : "network_create_server", {6, 0, 4});
        ASSERT_GE(server, 0);
        const int peer = PeerConnect(ServerPort(server));
        // The request arrives in two pieces.
        PeerSend(peer, Bytes(request.substr(0, 40)));
        // These passes let the server read the first 40 bytes by themselves. Without them both
        // pieces could arrive in one read, and the joining of a split request would not be tested.
        PumpFor(20);
        PeerSend(peer, Bytes(request.substr(40)));
        std::vector<Event> events = PumpUntil([&](const std::vector<Event>&) { return log.Has("switching to WS"); });
        // Reads exactly the answer's length, so that a greeting sent right behind it is left for
        // the read below.
        EXPECT_EQ(PeerRead(peer, answer.size()), Bytes(answer));
        if (raw) {
            // A raw server posts the connection; a masked binary frame comes out as type 3.
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].Type(), 1);
            PeerSend(peer, Frame(0x82, "raw bytes", true));
            const std::vector<Event> data = DataEvents(1);
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].bytes, Bytes("raw bytes"));
            EXPECT_EQ(data[0].n.at("message_type"), 1);
            // A ping is answered, and delivers nothing.
            PeerSend(peer, Frame(0x89, "knock", true));
            EXPECT_TRUE(PumpFor(50).empty());
            // The pong is 2 bytes of header and the 5 of "knock". It comes back unmasked, as
            // frames from a server are.
            EXPECT_EQ(PeerRead(peer, 7), Frame(0x8A, "knock", false));
        } else {
            // A framed server greets in one binary frame, then waits for the reply.
            std::vector<uint8_t> greeting = {0x82, 18};
            const std::vector<uint8_t> g = Greeting();
            greeting.insert(greeting.end(), g.begin(), g.end());
            EXPECT_EQ(PeerRead(peer, 20), greeting);
            // No connect event yet: a framed server reports a connection only after the client has
            // replied to the greeting, which this peer does not do.
            EXPECT_TRUE(events.empty());
        }
        close(peer);
        PumpUntil([&](const std::vector<Event>&) { return SocketPool_Slot(server)->server->ClientCount() == 0; });
        Call("network_destroy", {server});
    }
    // The rows fail at different moments: the first when its blank line shows that a header is
    // lacking, the second on its first bytes with no end of request in sight, the third by its
    // length alone. The connection is Socket(1) because the server holds id 0.
    const struct {
        std::string request;
        const char* line;
    } bad[] = {
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         "Socket(1): WS handshake failed ('Sec-WebSocket-Key' was not sent).\n"},
        {"POST\x01", "Socket(1): WS handshake failed (first packet isn't a HTTP request).\n"},
        {"GET " + std::string(9000, 'a'), "Socket(1): WS handshake failed (the request is longer than 8192 bytes).\n"},
    };
    for (const auto& c : bad) {
        const int server = Num("network_create_server", {6, 0, 4});
        const int peer = PeerConnect(ServerPort(server));
        log.Take();
        PeerSend(peer, Bytes(c.request));
        PumpUntil([&](const std::vector<Event>&) { return log.Has("WS handshake failed"); });
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        if (c.request[0] == 'P') {
            // The dump shows printable characters as they are and other bytes as two hex digits,
            // so the five bytes sent become P O S T 01.
            EXPECT_TRUE(log.Has("Request data: P O S T 01\n")) << log.Text();
        }
        EXPECT_EQ(SocketPool_Slot(server)->server->ClientCount(), 0);
        EXPECT_TRUE(PeerRead(peer, 1, 2000).empty());  // freed: the peer sees the close
        close(peer);
        Call("network_destroy", {server});
    }
}

TEST_F(WebSocketNet, OversizedFramesCloseTheServersConnection) {
    const int server = Num("network_create_server_raw", {6, 0, 4});
    const int peer = PeerConnect(ServerPort(server));
    PeerSend(peer, Bytes("GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a\r\n\r\n"));
    // Takes the connect event out of the way, so that the single event expected after the
    // oversized frame can only be the disconnect.
    PumpUntil([&](const std::vector<Event>& e) { return !e.empty(); });
    // Clears the upgrade answer from the socket. It is 129 bytes whatever the key: 34 + 20 + 21
    // for the first three lines, then 22 + 28 for the accept line and 4 for the two line ends,
    // since the accept value has 28 characters for any key.
    PeerRead(peer, 129);
    log.Take();
    // FF is the mask bit with the 64-bit length form. The length is 0x7F000000, or 2130706432, and
    // 1 2 3 4 is the mask key. No payload follows, so the server has to refuse on the header
    // alone.
    PeerSend(peer, {0x82, 0xFF, 0, 0, 0, 0, 0x7F, 0, 0, 0, 1, 2, 3, 4});
    const std::vector<Event> events = PumpUntil([](const std::vector<Event>& e) { return !e.empty(); });
    ASSERT_EQ(events.size(), 1u) << log.Text();
    EXPECT_EQ(events[0].Type(), 2);
    EXPECT_TRUE(log.Has("Socket(1): a WebSocket message of 2130706432 bytes is over the limit of 16777216; closing the connection\n"))
        << log.Text();
    close(peer);
}

// ---- wss: a TLS server with a certificate made here -------------------------------------------------

using testsupport::TestCertificate;

// Serves one TLS connection: answers the upgrade and sends one text message.
void ServeTls(const TestCertificate& cert, int listener, bool* upgraded) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, cert.certificate);
    SSL_CTX_use_PrivateKey(context, cert.key);
    const int fd = PeerAccept(listener);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    // When the client does not accept the certificate the handshake fails here. The upgrade is
    // then skipped and the flag stays false, which is what the untrusted round expects.
    if (fd >= 0 && SSL_accept(ssl) == 1) {
        std::string request;
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) request += c;
        const size_t at = request.find("Sec-WebSocket-Key: ");
        if (at != std::string::npos) {
            const std::string key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
            const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                       "Sec-WebSocket-Accept: " + WebSocket_AcceptValue(key) + "\r\n\r\n";
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            const std::vector<uint8_t> frame = Frame(0x81, "secure hello", false);
            // The message goes out right behind the answer, so the client may get both in one read
            // and has to treat what follows the blank line as frames.
            SSL_write(ssl, frame.data(), static_cast<int>(frame.size()));
            *upgraded = true;
            // Waits for the client's close (or its end).
            while (SSL_read(ssl, &c, 1) == 1) {
            }
        }
    }
    // Freeing the TLS object does not close the socket, because SSL_set_fd leaves the descriptor
    // with its caller. It is therefore closed separately, after the object that uses it is gone.
    SSL_free(ssl);
    if (fd >= 0) close(fd);
    SSL_CTX_free(context);
}

// Serves one TLS connection that fails once the upgrade request is in: bytes that are no TLS
// record ("<garbage>"), a reset ("<reset>") or the end of the stream without TLS's closing alert
// ("<close>").
void ServeTlsThenFail(const TestCertificate& cert, int listener, std::string how) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context, cert.certificate);
    SSL_CTX_use_PrivateKey(context, cert.key);
    int fd = PeerAccept(listener);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (fd >= 0 && SSL_accept(ssl) == 1) {
        std::string request;
        char c;
        while (request.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) request += c;
        if (how == "<garbage>") {
            // Written to the socket directly, past the TLS layer, so the client finds plain text
            // where it expects an encrypted record.
            PeerSend(fd, Bytes("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
        } else if (how == "<reset>") {
            PeerAbort(fd);
            // PeerAbort has already closed the descriptor, so it must not be closed again below.
            // For "<close>" neither branch runs, and the plain close at the end gives a stream
            // that ends without TLS's own farewell, since SSL_free sends none.
            fd = -1;
        }
    }
    SSL_free(ssl);
    if (fd >= 0) close(fd);
    SSL_CTX_free(context);
}

// A secure upgrade whose answer fails logs the system's error number of the failed read (a reset
// its own, bytes that are no TLS record the protocol error, a stream that just ends 0), and the
// closing alert written to a peer that has gone raises no signal that ends the process.
TEST_F(WebSocketNet, AFailedSecureAnswerLogsTheReadsErrorNumberAndTheProcessGoesOn) {
    const TestCertificate cert;
    NetStream_SetExtraTrust(cert.pem);
    // The numbers are Linux error codes: 71 is EPROTO and 104 is ECONNRESET.
    for (const auto& [how, code] : {std::pair{"<garbage>", "71"}, {"<reset>", "104"}, {"<close>", "0"}}) {
        SCOPED_TRACE(how);
        int port = 0;
        const int listener = PeerListen(&port);
        // A thread copies its arguments, so the certificate is handed over by reference. It
        // outlives the thread, which is joined within the same round.
        std::thread server(ServeTlsThenFail, std::cref(cert), listener, std::string(how));
        const int client = Create(7);
        log.Take();
        const std::string url = "wss://localhost:" + std::to_string(port) + "/";
        EXPECT_EQ(Num("network_connect_raw", {client, Str(url.c_str()), 0}), -1);
        server.join();
        close(listener);
        EXPECT_EQ(log.Take(), std::string("Socket(0): Waiting for synchronous connection to localhost to complete...\n"
                                          "Socket(0): Bad response (error code ") +
                                  code + ")\n");
        Call("network_destroy", {client});
    }
    // The extra trust outlasts the sockets it was set for, so it is emptied again and later tests
    // do not accept this certificate.
    NetStream_SetExtraTrust("");
}

TEST_F(WebSocketNet, SecureClientChecksTheCertificate) {
    const TestCertificate cert;
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted);
        NetStream_SetExtraTrust(trusted ? cert.pem : "");
        int port = 0;
        const int listener = PeerListen(&port);
        bool upgraded = false;
        std::thread server(ServeTls, std::cref(cert), listener, &upgraded);
        const int client = Create(7);
        // Trusted, the URL says ws: a kind 7 socket goes secure all the same.
        const std::string url = (trusted ? "ws://localhost:" : "wss://localhost:") + std::to_string(port) + "/";
        log.Take();
        EXPECT_EQ(Num("network_connect_raw", {client, Str(url.c_str()), 0}), trusted ? 0 : -1) << log.Text();
        if (trusted) {
            EXPECT_TRUE(log.Has("Socket type is eSocketType_wss, but URL (" + url + ") is insecure - upgrading to wss://\n"));
            const std::vector<Event> data = DataEvents(1);
            ASSERT_EQ(data.size(), 1u);
            EXPECT_EQ(data[0].bytes, Bytes("secure hello"));
        } else {
            EXPECT_TRUE(log.Has("Socket(0): WebSocket connection failed\n")) << log.Text();
        }
        // The client is destroyed before the join because the server thread, once it has sent its
        // message, reads until the client closes. In the other order the trusted round would hang.
        // The flag is read only after the join, when the thread can no longer write it.
        Call("network_destroy", {client});
        server.join();
        close(listener);
        EXPECT_EQ(upgraded, trusted);
    }
    NetStream_SetExtraTrust("");
}

// A secure connection that fails before its upgrade names, with network debugging on, the TLS
// library's own reason after the step that failed: extra trust that holds no certificate, and a
// peer that answers the handshake with bytes that are no TLS record.
TEST_F(WebSocketNet, AFailedSecureConnectionLogsTheTlsLibrarysReason) {
    g_NetDebug = true;
    const struct {
        const char* trust;
        const char* line;
    } cases[] = {
        {"no certificate", "Socket(0): extra trust: error:0480006C:PEM routines::no start line\n"},
        {"", "Socket(0): TLS handshake: error:0A00010B:SSL routines::wrong version number\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trust);
        NetStream_SetExtraTrust(c.trust);
        int port = 0;
        const int listener = PeerListen(&port);
        std::thread server([listener] {
            const int fd = PeerAccept(listener);
            if (fd < 0) return;
            // Five bytes are the size of a TLS record header. Waiting for them makes the plain
            // text an answer to the hello; the limit of one second covers a client that fails
            // before it sends anything.
            PeerRead(fd, 5, 1000);  // the start of the client's hello, when it sends one
            PeerSend(fd, Bytes("HTTP/1.1 400 Bad Request\r\n\r\n"));
            // Reads the rest of the hello before closing. Closing a TCP socket that still holds
            // unread bytes sends a reset, which could discard the answer before the client has
            // read it and so change the reason that is logged.
            PeerRead(fd, 1 << 16);  // until the client closes
            close(fd);
        });
        const int client = Create(7);
        log.Take();
        const std::string url = "wss://localhost:" + std::to_string(port) + "/";
        EXPECT_EQ(Num("network_connect_raw", {client, Str(url.c_str()), 0}), -1);
        // The log was emptied just before the connect, so this compares everything the attempt
        // wrote: the reason must come after the general failure line, once, with nothing else
        // around it.
        EXPECT_EQ(log.Take(), std::string("Socket(0): Waiting for synchronous connection to localhost to complete...\n"
                                          "Socket(0): WebSocket connection failed\n") +
                                  c.line);
        Call("network_destroy", {client});
        server.join();
        close(listener);
    }
    NetStream_SetExtraTrust("");
}

// With OpenSSL's generator failing, random bytes still come (from the system's source), and the
// failure leaves nothing in the thread's TLS error queue to be taken for a later call's reason.
TEST(NetRandom, AFailingTlsGeneratorFallsBackAndLeavesNoErrorBehind) {
    ERR_clear_error();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    static const RAND_METHOD kFailing = {};  // no bytes function: every draw fails with an error
    ASSERT_EQ(RAND_set_rand_method(&kFailing), 1);
    uint8_t probe[1];
    // Proves that the failing generator is really in use; otherwise the test could pass without
    // reaching the fallback. The draw leaves an error of its own, which is cleared so that the
    // later look at the queue sees only what NetOs_RandomBytes left.
    EXPECT_NE(RAND_bytes(probe, 1), 1);
    ERR_clear_error();
    std::vector<uint8_t> bytes(64, 0);
    NetOs_RandomBytes(bytes.data(), bytes.size());
    // The queue is read before the generator is put back, so that an error from the restoring
    // cannot be mistaken for one left behind. The generator is a setting of the whole process,
    // hence it is restored before the results are checked.
    const unsigned long left = ERR_peek_error();
    RAND_set_rand_method(RAND_OpenSSL());
#pragma GCC diagnostic pop
    EXPECT_EQ(left, 0u);
    // The buffer started as zeros, so a source that wrote nothing shows up here. 64 random bytes
    // are all zero with a chance of 1 in 2 to the power of 512.
    EXPECT_NE(bytes, std::vector<uint8_t>(64, 0));
}

}  // namespace
