// The WebSocket client of socket kinds 6 and 7, the WebSocket side of a kind 6 server's
// connections, and the installation of the protocol hooks.
//
// Each client has a connection thread of its own: it connects (TLS for wss), sends the HTTP/1.1
// upgrade, checks the answer, then reads frames and writes what the main thread queued. The main
// thread sees the client only through its state, receive and send locks.
#include "net/websocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/digest.h"
#include "net/network.h"
#include "net/reliable.h"
#include "net/websocket_codec.h"
#include "net/wire.h"
#include "platform/net_stream.h"
#include "runtime/console.h"
#include "runtime/timing.h"

namespace {

struct Message {
    std::vector<uint8_t> bytes;
    bool text = false;
};

class WebSocketClient {
public:
    WebSocketClient(int32_t socketId, const WebSocketURL& target, std::string subProtocol)
        : m_id(socketId),
          m_url(target),
          m_protocol(std::move(subProtocol)),
          m_timeoutMs(g_NetConnectTimeoutMs > 0 ? g_NetConnectTimeoutMs : 50000) {
        m_thread = std::thread([this] { Run(); });
    }
    ~WebSocketClient() {
        m_stop = true;
        m_drained.notify_all();
        {
            std::lock_guard<std::mutex> hold(m_streamLock);
            if (m_stream) NetStream_Wake(m_stream);
        }
        if (m_thread.joinable()) m_thread.join();
    }
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // 1 connected, 0 still connecting, 2 failed.
    int GetState() {
        std::lock_guard<std::mutex> hold(m_stateLock);
        return m_connected ? 1 : m_failed ? 2 : 0;
    }
    int WaitForConnection(int milliseconds) {
        std::unique_lock<std::mutex> hold(m_stateLock);
        const auto done = [this] { return m_connected || m_failed; };
        if (milliseconds < 0)
            m_changed.wait(hold, done);
        else
            m_changed.wait_for(hold, std::chrono::milliseconds(milliseconds), done);
        return m_connected ? 1 : m_failed ? 2 : 0;
    }
    bool Send(const uint8_t* bytes, int length, bool text) {
        bool connected;
        {
            std::lock_guard<std::mutex> hold(m_stateLock);
            connected = m_connected;
        }
        if (IsClosed()) {
            g_DebugConsole->Output("Attempted to send packet on closed WebSocket\n");
            return false;
        }
        if (!connected) return false;
        {
            std::lock_guard<std::mutex> hold(m_sendLock);
            m_outbox.push_back(Message{std::vector<uint8_t>(bytes, bytes + length), text});
        }
        std::lock_guard<std::mutex> hold(m_streamLock);
        if (m_stream) NetStream_Wake(m_stream);
        return true;
    }
    bool Receive(Message* out) {
        {
            std::lock_guard<std::mutex> hold(m_receiveLock);
            if (m_inbox.empty()) return false;
            *out = std::move(m_inbox.front());
            m_inbox.pop_front();
            m_inboxBytes -= out->bytes.size();
        }
        m_drained.notify_one();
        return true;
    }
    bool IsClosed() {
        std::lock_guard<std::mutex> hold(m_receiveLock);
        return m_closed;
    }

    // The engine handshake of a framed connection, run by the main thread over messages.
    int handshake = 0;  // 0 none, 1 waiting for the greeting, 3 waiting for the answer, 2 done
    int64_t stepStart = 0;

private:
    void SetResult(bool connected) {
        {
            std::lock_guard<std::mutex> hold(m_stateLock);
            (connected ? m_connected : m_failed) = true;
        }
        m_changed.notify_all();
    }
    // Whether the messages waiting for the game fill the inbox: the connection thread then waits
    // a while (or until the game takes some) before it reads on, so that the server's sends wait
    // in turn. The first time, one log line says so.
    bool InboxFull() {
        std::unique_lock<std::mutex> hold(m_receiveLock);
        if (m_inboxBytes < kInboxLimit) return false;
        if (!m_pauseLogged)
            g_DebugConsole->Output("Socket(%d): %zu bytes of messages wait for the game; reading waits until it takes them\n",
                                   m_id, m_inboxBytes);
        m_pauseLogged = true;
        m_drained.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_inboxBytes < kInboxLimit || m_stop; });
        return m_inboxBytes >= kInboxLimit;
    }
    void SetClosed() {
        std::lock_guard<std::mutex> hold(m_receiveLock);
        if (!m_closed) g_DebugConsole->Output("Socket(%d) - Lost connection to %s\n", m_id, m_url.host.c_str());
        m_closed = true;
    }
    bool WriteFrame(int opcode, const uint8_t* data, size_t length) {
        uint8_t key[4];
        NetOs_RandomBytes(key, sizeof key);
        m_frame.clear();
        WebSocket_AppendFrame(m_frame, opcode, data, length, key);
        return NetStream_Write(m_stream, m_frame.data(), static_cast<int>(m_frame.size())) >= 0;
    }
    bool Upgrade(std::vector<uint8_t>* rest);
    void Run();
    void ReadLoop(std::vector<uint8_t> rest);

    const int32_t m_id;
    const WebSocketURL m_url;
    const std::string m_protocol;
    const int m_timeoutMs;
    std::mutex m_stateLock;
    std::condition_variable m_changed;
    bool m_connected = false, m_failed = false;
    // The inbox holds at least one message of the largest size before reading waits.
    static constexpr size_t kInboxLimit = NET_MAX_PACKET_BYTES;
    std::mutex m_receiveLock;
    std::condition_variable m_drained;
    std::deque<Message> m_inbox;
    size_t m_inboxBytes = 0;
    bool m_pauseLogged = false;
    bool m_closed = false;
    std::mutex m_sendLock;
    std::deque<Message> m_outbox;
    std::mutex m_streamLock;  // guards the pointer for Wake; the stream itself is the thread's
    NetStream* m_stream = nullptr;
    std::atomic<bool> m_stop{false};
    std::vector<uint8_t> m_frame;
    std::thread m_thread;
};

bool WebSocketClient::Upgrade(std::vector<uint8_t>* rest) {
    uint8_t nonce[16];
    NetOs_RandomBytes(nonce, sizeof nonce);
    char key[32];
    Base64Encode(nonce, sizeof nonce, key, sizeof key);
    std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + m_url.host;
    if (m_url.port != (m_url.secure ? 443 : 80)) request += ":" + std::to_string(m_url.port);
    request += "\r\nUser-Agent: Zanther\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ";
    request += key;
    request += "\r\nSec-WebSocket-Version: 13\r\n";
    if (!m_protocol.empty()) request += "Sec-WebSocket-Protocol: " + m_protocol + "\r\n";
    request += "\r\n";
    if (NetStream_Write(m_stream, request.data(), static_cast<int>(request.size())) < 0) {
        g_DebugConsole->Output("Socket(%d): WebSocket connection failed\n", m_id);
        return false;
    }
    // The answer: read up to its blank line.
    std::string answer;
    size_t end = std::string::npos;
    char chunk[1024];
    const int64_t deadline = Timer_GetMicros() + static_cast<int64_t>(m_timeoutMs) * 1000;
    while (end == std::string::npos) {
        if (answer.size() > WEBSOCKET_MAX_REQUEST || m_stop || Timer_GetMicros() > deadline) {
            g_DebugConsole->Output("Socket(%d): Bad response (error code %u)\n", m_id, 0u);
            return false;
        }
        // Short waits, so that a client dropped while the server is silent ends at once.
        const int ready = NetStream_Wait(m_stream, 100);
        if (ready == 0) continue;
        const int n = ready < 0 ? -1 : NetStream_Read(m_stream, chunk, sizeof chunk);
        if (n <= 0) {
            // The system's error number of the failed read or wait; 0 when the server closed.
            g_DebugConsole->Output("Socket(%d): Bad response (error code %u)\n", m_id,
                                   static_cast<unsigned>(n < 0 ? NetStream_Error(m_stream) : 0));
            return false;
        }
        answer.append(chunk, static_cast<size_t>(n));
        end = answer.find("\r\n\r\n");
    }
    unsigned status = 0;
    if (std::sscanf(answer.c_str(), "HTTP/1.%*u %u", &status) != 1) {
        g_DebugConsole->Output("Socket(%d): Bad response (error code %u)\n", m_id, 0u);
        return false;
    }
    if (status != 101) {
        g_DebugConsole->Output("Socket(%d): WebSocket upgrade failed (error code %u)\n", m_id, status);
        return false;
    }
    const std::string expected = "\r\nSec-WebSocket-Accept: " + WebSocket_AcceptValue(key) + "\r\n";
    if (answer.find(expected) == std::string::npos) {
        g_DebugConsole->Output("Socket(%d): WebSocket upgrade failed (error code %u)\n", m_id, status);
        return false;
    }
    rest->assign(answer.begin() + static_cast<std::ptrdiff_t>(end + 4), answer.end());
    return true;
}

void WebSocketClient::Run() {
    std::string error;
    NetStream* stream = NetStream_Open(m_url.host.c_str(), m_url.port, m_url.secure != 0, m_timeoutMs, &error, &m_stop);
    if (!stream) {
        g_DebugConsole->Output("Socket(%d): WebSocket connection failed\n", m_id);
        if (g_NetDebug) g_DebugConsole->Output("Socket(%d): %s\n", m_id, error.c_str());
        SetResult(false);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_streamLock);
        m_stream = stream;
    }
    std::vector<uint8_t> rest;
    if (m_stop || !Upgrade(&rest)) {
        SetResult(false);
    } else {
        g_DebugConsole->Output("Socket(%d): WebSocket connection established\n", m_id);
        SetResult(true);
        ReadLoop(std::move(rest));
    }
    std::lock_guard<std::mutex> hold(m_streamLock);
    NetStream_Close(m_stream);
    m_stream = nullptr;
}

void WebSocketClient::ReadLoop(std::vector<uint8_t> rest) {
    struct Sink : WebSocketSink {
        WebSocketClient* client;
        bool Message(const uint8_t* bytes, size_t length, bool text) override {
            std::lock_guard<std::mutex> hold(client->m_receiveLock);
            client->m_inbox.push_back({std::vector<uint8_t>(bytes, bytes + length), text});
            client->m_inboxBytes += length;
            return true;
        }
        void Ping(const uint8_t* bytes, size_t length) override { client->WriteFrame(10, bytes, length); }
    } sink;
    sink.client = this;
    WebSocketReader reader;
    std::vector<uint8_t> buffer(16384);
    bool reading = true;
    auto feed = [&](const uint8_t* bytes, size_t length) {
        const WebSocketFeed result = WebSocket_Feed(reader, m_id, bytes, length, sink);
        if (result == WebSocketFeed::Closed) {
            const uint8_t normal[2] = {0x03, 0xE8};
            WriteFrame(8, normal, sizeof normal);
        }
        if (result != WebSocketFeed::More) {
            SetClosed();
            reading = false;
        }
    };
    if (!rest.empty()) feed(rest.data(), rest.size());
    while (!m_stop && reading) {
        for (;;) {
            Message next;
            {
                std::lock_guard<std::mutex> hold(m_sendLock);
                if (m_outbox.empty()) break;
                next = std::move(m_outbox.front());
                m_outbox.pop_front();
            }
            if (!WriteFrame(next.text ? 1 : 2, next.bytes.data(), next.bytes.size())) {
                SetClosed();
                return;
            }
        }
        if (InboxFull()) continue;
        const int ready = NetStream_Wait(m_stream, 250);
        if (ready < 0) break;
        if (ready == 0) continue;
        const int n = NetStream_Read(m_stream, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) break;
        feed(buffer.data(), static_cast<size_t>(n));
    }
    if (!m_stop) SetClosed();
}

std::mutex g_clientsLock;
std::map<const vxSocket*, std::unique_ptr<WebSocketClient>> g_clients;

WebSocketClient* ClientOf(const vxSocket* socket) {
    std::lock_guard<std::mutex> hold(g_clientsLock);
    auto found = g_clients.find(socket);
    return found == g_clients.end() ? nullptr : found->second.get();
}

void DropClient(const vxSocket* socket) {
    std::unique_ptr<WebSocketClient> client;
    {
        std::lock_guard<std::mutex> hold(g_clientsLock);
        auto found = g_clients.find(socket);
        if (found == g_clients.end()) return;
        client = std::move(found->second);
        g_clients.erase(found);
    }
}

// The engine handshake of a framed client over its messages: 2 done, 1 under way, 0 failed.
int ClientHandshake(vxSocket* socket, WebSocketClient* client) {
    const int64_t now = Timer_GetMicros();
    if (client->handshake == 0) {
        g_DebugConsole->Output("Starting ZNS handshake for socket(%d) at t=%lld\n", socket->id,
                               static_cast<long long>(now));
        client->handshake = 1;
        client->stepStart = now;
    }
    Message message;
    while (client->handshake != 2 && client->Receive(&message)) {
        if (client->handshake == 1) {
            if (message.bytes.size() != sizeof NET_GREETING ||
                std::memcmp(message.bytes.data(), NET_GREETING, sizeof NET_GREETING) != 0) {
                g_DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->id);
                return 0;
            }
            uint8_t reply[NET_REPLY_BYTES];
            Net_BuildClientReply(reply);
            client->Send(reply, sizeof reply, false);
            g_DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", socket->id);
            client->handshake = 3;
            client->stepStart = Timer_GetMicros();
        } else {
            if (!Net_IsServerAnswer(message.bytes.data(), message.bytes.size())) {
                g_DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->id);
                return 0;
            }
            g_DebugConsole->Output("Socket(%d): Handshake completed.\n", socket->id);
            client->handshake = 2;
        }
    }
    if (client->handshake == 2) return 2;
    if (client->IsClosed() || (now - client->stepStart) / 1000 > g_NetConnectTimeoutMs) {
        g_DebugConsole->Output("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", socket->id,
                               client->handshake == 1 ? 1 : 2, static_cast<long long>(client->stepStart),
                               static_cast<long long>(now));
        return 0;
    }
    return 1;
}

void DeliverMessages(vxSocket* socket, WebSocketClient* client) {
    Message message;
    while (client->Receive(&message)) {
        if (message.bytes.empty()) {
            g_DebugConsole->Output("Got a WebSocket message, but UnpackZNS() didn't like it, dropping!\n");
            continue;
        }
        socket->DeliverPacket(message.bytes.data(), message.bytes.size(), message.text ? 2 : 1, false);
    }
}

int Connect(vxSocket* socket, const char* text, int port) {
    WebSocketURL url;
    if (!WebSocketURL_Parse(text ? text : "", socket->kind == eSocketType_wss, &url)) {
        g_DebugConsole->Output("Unable to parse WebSocket URL '%s'\n", text ? text : "");
        return -1;
    }
    if (socket->kind == eSocketType_wss && !url.secure) {
        g_DebugConsole->Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
        url.secure = 1;
        if (url.port == 80) url.port = 443;
    }
    if (port > 0 && port <= 65535) url.port = static_cast<uint16_t>(port);
    DropClient(socket);
    auto* client = new WebSocketClient(socket->id, url, socket->webSocketProtocol);
    {
        std::lock_guard<std::mutex> hold(g_clientsLock);
        g_clients[socket].reset(client);
    }
    socket->state = NET_STATE_NEW;
    socket->webSocketConnecting = true;
    socket->connectStart = Timer_GetMicros();
    if (g_NetAsyncConnect) return 0;
    g_DebugConsole->Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                           url.host.c_str());
    int state = 0;
    while (Timer_GetMicros() - socket->connectStart <= static_cast<int64_t>(g_NetConnectTimeoutMs) * 1000) {
        state = client->WaitForConnection(50);
        if (state != 0) break;
        Network_ProcessServers();
    }
    if (state != 1) {
        socket->webSocketConnecting = false;
        DropClient(socket);
        return -1;
    }
    if (socket->framed) {
        for (;;) {
            const int step = ClientHandshake(socket, client);
            if (step == 2) break;
            if (step == 0) {
                socket->webSocketConnecting = false;
                DropClient(socket);
                return -1;
            }
            Network_ProcessServers();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    socket->webSocketConnecting = false;
    socket->state = NET_STATE_CONNECTED;
    g_DebugConsole->Output("Socket(%d): Synchronous connection completed\n", socket->id);
    return 0;
}

void Poll(vxSocket* socket) {
    WebSocketClient* client = ClientOf(socket);
    if (!client) return;
    if (socket->webSocketConnecting) {
        const int state = client->GetState();
        bool failed = state == 2;
        if (state == 0 && Timer_GetMicros() - socket->connectStart > static_cast<int64_t>(g_NetConnectTimeoutMs) * 1000) {
            g_DebugConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socket->id,
                                   static_cast<long long>(socket->connectStart),
                                   static_cast<long long>(Timer_GetMicros()));
            failed = true;
        }
        if (state == 1) {
            const int step = socket->framed ? ClientHandshake(socket, client) : 2;
            if (step == 0) failed = true;
            if (step == 2) {
                socket->webSocketConnecting = false;
                socket->state = NET_STATE_CONNECTED;
                Network_PostConnectResultEvent(socket->id, true);
            }
        }
        if (failed) {
            socket->webSocketConnecting = false;
            DropClient(socket);
            Network_PostConnectResultEvent(socket->id, false);
            return;
        }
        if (socket->webSocketConnecting) return;
    }
    DeliverMessages(socket, client);
}

// ---- a kind 6 server's connections -----------------------------------------------------------------

struct ServerSide {
    std::vector<uint8_t> request;  // the upgrade request read so far
    WebSocketReader reader;
};
std::map<const vxSocket*, std::unique_ptr<ServerSide>> g_serverSide;  // main thread only

ServerSide& SideOf(const vxSocket* connection) {
    auto& side = g_serverSide[connection];
    if (!side) side = std::make_unique<ServerSide>();
    return *side;
}

void FailUpgrade(vxServer* server, vxSocket* connection, const char* reason) {
    g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->id, reason);
    server->RemoveClient(connection);
    if (connection->internal)
        delete connection;
    else
        FreeSocket(connection);
}

bool Upgrade(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) {
    ServerSide& side = SideOf(connection);
    side.request.insert(side.request.end(), bytes, bytes + length);
    const std::vector<uint8_t>& request = side.request;
    const size_t head = std::min<size_t>(3, request.size());
    if (std::memcmp(request.data(), "GET", head) != 0) {
        std::string dump = "Request data:";
        char cell[8];
        for (uint8_t c : request) {
            if (c > 31)
                std::snprintf(cell, sizeof cell, " %c", c);
            else
                std::snprintf(cell, sizeof cell, " %02x", c);
            dump += cell;
        }
        g_DebugConsole->Output("Socket(%d): WS handshake failed (%s).\n", connection->id,
                               "first packet isn't a HTTP request");
        g_DebugConsole->Output("%s\n", dump.c_str());
        server->RemoveClient(connection);
        if (connection->internal)
            delete connection;
        else
            FreeSocket(connection);
        return false;
    }
    const WebSocketRequest parsed = WebSocket_ReadRequest(request.data(), request.size());
    if (!parsed.complete) return true;
    if (!parsed.failure.empty()) {
        FailUpgrade(server, connection, parsed.failure.c_str());
        return false;
    }
    const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Accept: " +
                               WebSocket_AcceptValue(parsed.key) + "\r\n\r\n";
    connection->Write(answer.data(), static_cast<int>(answer.size()));
    g_DebugConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", connection->id);
    // Bytes after the request are the first frames.
    size_t end = 0;
    for (size_t i = 0; i + 3 < request.size(); ++i)
        if (std::memcmp(request.data() + i, "\r\n\r\n", 4) == 0) {
            end = i + 4;
            break;
        }
    std::vector<uint8_t> rest(request.begin() + static_cast<std::ptrdiff_t>(end), request.end());
    side.request.clear();
    side.request.shrink_to_fit();
    if (server->raw) {
        connection->state = NET_STATE_CONNECTED;
        Network_PostConnectEvent(server->id, connection->id, connection->port, connection->peerPort,
                                 connection->peerText, true);
    } else {
        connection->state = NET_STATE_AWAITING_REPLY;
        connection->SendWebSocket(reinterpret_cast<const uint8_t*>(NET_GREETING), sizeof NET_GREETING, false, false);
    }
    if (!rest.empty()) return WebSocket_ServerData(server, connection, rest.data(), rest.size()) != NetRead::Dropped;
    return true;
}

NetRead ServerData(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) {
    if (connection->state == NET_STATE_AWAITING_UPGRADE)
        return Upgrade(server, connection, bytes, length) ? NetRead::Read : NetRead::Dropped;
    struct Sink : WebSocketSink {
        vxServer* server;
        vxSocket* connection;
        bool Message(const uint8_t* message, size_t size, bool text) override {
            return server->OnClientData(connection, message, size, text ? 2 : 1);
        }
        void Ping(const uint8_t* payload, size_t size) override {
            std::vector<uint8_t> pong;
            WebSocket_AppendFrame(pong, 10, payload, size, nullptr);
            connection->Write(pong.data(), static_cast<int>(pong.size()));
        }
    } sink;
    sink.server = server;
    sink.connection = connection;
    const WebSocketFeed result = WebSocket_Feed(SideOf(connection).reader, connection->id, bytes, length, sink);
    if (result == WebSocketFeed::Stopped) return NetRead::Dropped;
    if (result == WebSocketFeed::Failed) {
        connection->Close();
        return NetRead::Nothing;
    }
    return NetRead::Read;
}

int Send(vxSocket* socket, const uint8_t* data, int length, bool framed, bool text) {
    if (length < 0) return -1;
    std::vector<uint8_t> block;
    const uint8_t* payload = data;
    size_t size = static_cast<size_t>(length);
    if (framed) {
        block.resize(NET_PACKET_HEADER_BYTES + size);
        Net_WriteWord(block.data(), NET_PACKET_MAGIC);
        Net_WriteWord(block.data() + 4, NET_PACKET_HEADER_BYTES);
        Net_WriteWord(block.data() + 8, static_cast<uint32_t>(length));
        if (size) std::memcpy(block.data() + NET_PACKET_HEADER_BYTES, data, size);
        payload = block.data();
        size = block.size();
    }
    if (socket->server) {
        std::vector<uint8_t>& frame = socket->scratch;
        size_t capacity = frame.size();
        if (!WebSocket_EncodeFrame(frame.data(), &capacity, payload, size, text)) {
            frame.resize(capacity);
            WebSocket_EncodeFrame(frame.data(), &capacity, payload, size, text);
        }
        return socket->Write(frame.data(), static_cast<int>(capacity)) == static_cast<int>(capacity) ? length : -1;
    }
    WebSocketClient* client = ClientOf(socket);
    if (!client) return -1;
    return client->Send(payload, static_cast<int>(size), text) ? length : -1;
}

void Destroyed(vxSocket* socket) {
    DropClient(socket);
    g_serverSide.erase(socket);
}

void Shutdown() {
    std::map<const vxSocket*, std::unique_ptr<WebSocketClient>> clients;
    {
        std::lock_guard<std::mutex> hold(g_clientsLock);
        clients.swap(g_clients);
    }
    clients.clear();
    g_serverSide.clear();
    Reliable_Shutdown();
}

}  // namespace

int WebSocket_Connect(vxSocket* socket, const char* url, int port) { return Connect(socket, url, port); }
int WebSocket_Send(vxSocket* socket, const uint8_t* data, int length, bool framed, bool text) {
    return Send(socket, data, length, framed, text);
}
bool WebSocket_Upgrade(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) {
    return Upgrade(server, connection, bytes, length);
}
void WebSocket_Poll(vxSocket* socket) { Poll(socket); }
NetRead WebSocket_ServerData(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) {
    return ServerData(server, connection, bytes, length);
}
void WebSocket_SocketDestroyed(vxSocket* socket) { Destroyed(socket); }
void NetProtocol_Shutdown() { Shutdown(); }
