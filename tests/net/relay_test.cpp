// A runner socket and a runner server talking through a relay written here, which splits,
// delays, reorders, drops or resets the client's traffic after the handshake, or injects hostile
// headers into it. Whatever the relay does, the step's pass keeps going, nothing is delivered
// twice, and whole packets arrive whole and in order.
#include <atomic>
#include <random>

#include "tests/net/net_support.h"
#include "support/values.h"

namespace {

using namespace nettest;
using testsupport::Str;

enum class Mode { Split, Reorder, Drop, Reset, Inject };

// Forwards one connection both ways. The server's way is forwarded as it comes; the client's
// way, once the handshake (16 bytes) went through, is changed by the mode.
class Relay {
public:
    Relay(int serverPort, Mode mode, std::vector<uint8_t> inject = {})
        : m_serverPort(serverPort), m_mode(mode), m_inject(std::move(inject)) {
        m_listener = PeerListen(&port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay() {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }
    int port = 0;
    std::atomic<bool> resetDone{false};

private:
    void Run() {
        const int client = PeerAccept(m_listener);
        const int server = PeerConnect(m_serverPort);
        if (client < 0 || server < 0) return;
        std::mt19937 random(7);
        size_t fromClient = 0;
        std::vector<uint8_t> held;  // a piece kept back to go after the next one
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 5) <= 0) continue;
            uint8_t bytes[4096];
            if (p[1].revents & POLLIN) {
                const ssize_t n = recv(server, bytes, sizeof bytes, 0);
                if (n <= 0) break;
                send(client, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
            if (!(p[0].revents & POLLIN)) continue;
            const ssize_t n = recv(client, bytes, sizeof bytes, 0);
            if (n <= 0) break;
            std::vector<uint8_t> in(bytes, bytes + n);
            size_t handshake = fromClient < 16 ? std::min<size_t>(16 - fromClient, in.size()) : 0;
            fromClient += in.size();
            PeerSend(server, std::vector<uint8_t>(in.begin(), in.begin() + static_cast<long>(handshake)));
            in.erase(in.begin(), in.begin() + static_cast<long>(handshake));
            if (in.empty()) continue;
            switch (m_mode) {
                case Mode::Split:  // one byte at a time, with pauses
                    for (uint8_t b : in) {
                        PeerSend(server, {b});
                        if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    break;
                case Mode::Reorder:  // every other piece changes places with the next
                    if (held.empty()) {
                        held = in;
                    } else {
                        PeerSend(server, in);
                        PeerSend(server, held);
                        held.clear();
                    }
                    break;
                case Mode::Drop:  // a few bytes of every piece go missing
                    in.erase(in.begin() + static_cast<long>(in.size() / 2),
                             in.begin() + static_cast<long>(std::min(in.size(), in.size() / 2 + 3)));
                    PeerSend(server, in);
                    break;
                case Mode::Reset:
                    PeerAbort(server);
                    PeerAbort(client);
                    resetDone = true;
                    return;
                case Mode::Inject:
                    PeerSend(server, m_inject);
                    PeerSend(server, in);
                    break;
            }
        }
        if (!held.empty()) PeerSend(server, held);
        close(client);
        close(server);
    }

    int m_listener = -1;
    int m_serverPort;
    Mode m_mode;
    std::vector<uint8_t> m_inject;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

class NetworkRelay : public NetFixture {
protected:
    // A framed server and a runner socket connected to it through the relay; the id of the
    // server's connection.
    int Connect(Relay& relay, int* client) {
        *client = Num("network_create_socket", {0});
        EXPECT_EQ(Num("network_connect_async", {*client, Str("127.0.0.1"), relay.port}), *client);
        int connection = -1;
        for (const Event& e : PumpEvents(2))
            if (e.Type() == 1) connection = static_cast<int>(e.n.at("socket"));
        return connection;
    }
    // Sends packets 0..count-1 (payload: its number, repeated number+1 times); with `sent`,
    // each must go out whole.
    void SendPackets(int client, int count, bool sent = true) {
        for (int i = 0; i < count; ++i) {
            const int buffer = MakeBuffer(std::vector<uint8_t>(static_cast<size_t>(i + 1), static_cast<uint8_t>(i)));
            const int result = Num("network_send_packet", {client, buffer, i + 1});
            if (sent) {
                EXPECT_EQ(result, i + 13);
            }
            Buffer_Free(buffer);
        }
    }
};

TEST_F(NetworkRelay, SplitAndDelayedTrafficArrivesWholeAndInOrder) {
    const int server = Num("network_create_server", {0, 0, 4});
    Relay relay(ServerPort(server), Mode::Split);
    int client = -1;
    const int connection = Connect(relay, &client);
    ASSERT_GE(connection, 0) << log.Text();
    SendPackets(client, 20);
    const std::vector<Event> events = PumpEvents(20);
    ASSERT_EQ(events.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(events[static_cast<size_t>(i)].n.at("id"), connection);
        EXPECT_EQ(events[static_cast<size_t>(i)].bytes, std::vector<uint8_t>(static_cast<size_t>(i + 1), static_cast<uint8_t>(i)));
    }
    EXPECT_TRUE(PumpFor(20).empty());  // nothing twice
}

TEST_F(NetworkRelay, ReorderedAndDroppedBytesNeverStallThePass) {
    for (const Mode mode : {Mode::Reorder, Mode::Drop}) {
        SCOPED_TRACE(mode == Mode::Reorder ? "reorder" : "drop");
        const int server = Num("network_create_server", {0, 0, 4});
        {
            Relay relay(ServerPort(server), mode);
            int client = -1;
            ASSERT_GE(Connect(relay, &client), 0) << log.Text();
            // Mangled bytes may read as a header claiming too much, which closes the connection
            // and with it the relay: later sends may then fail.
            for (int round = 0; round < 5; ++round) {
                SendPackets(client, 4, false);
                PumpFor(10);
            }
            // The pass still runs and the server still serves: a later raw client is greeted.
            const int late = PeerConnect(ServerPort(server));
            PumpFor(5);
            EXPECT_EQ(PeerRead(late, 18), Greeting());
            close(late);
            Call("network_destroy", {client});
        }
        Network_Shutdown();
        TakeEvents();
    }
}

TEST_F(NetworkRelay, AResetLeavesTheServerWithADisconnectEvent) {
    const int server = Num("network_create_server", {0, 0, 4});
    Relay relay(ServerPort(server), Mode::Reset);
    int client = -1;
    const int connection = Connect(relay, &client);
    ASSERT_GE(connection, 0);
    SendPackets(client, 1);
    const std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u) << log.Text();
    EXPECT_EQ(events[0].Type(), 2);
    EXPECT_EQ(events[0].n.at("socket"), connection);
    EXPECT_TRUE(log.Has("Client(" + std::to_string(connection) + ") Disconnected: 127.0.0.1\n"));
    // The client's own connection was reset too: its sends fail quietly, and the pass goes on.
    PumpFor(5);
    const int buffer = MakeBuffer({1});
    for (int i = 0; i < 3; ++i) Call("network_send_packet", {client, buffer, 1});
    Buffer_Free(buffer);
    PumpFor(5);
}

TEST_F(NetworkRelay, InjectedHostileHeadersCloseTheConnectionWithOneLine) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool closes;
    } cases[] = {
        {"size + 12 wraps in 32 bits", Words({NET_PACKET_MAGIC, 12, 0xFFFFFFF4u}), true},
        {"a claim of gigabytes", Words({NET_PACKET_MAGIC, 12, 0xF0000000u}), true},
        {"debugger total below 44", Words({NET_DEBUG_MAGIC, 44, 12}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.Take();
        const int server = Num("network_create_server", {0, 0, 4});
        {
            Relay relay(ServerPort(server), Mode::Inject, c.bytes);
            int client = -1;
            const int connection = Connect(relay, &client);
            ASSERT_GE(connection, 0);
            SendPackets(client, 1);
            const std::vector<Event> events = PumpEvents(1);
            ASSERT_FALSE(events.empty()) << log.Text();
            if (c.closes) {
                EXPECT_EQ(events[0].Type(), 2);
                size_t lines = 0;
                for (const std::string& line : log.lines) lines += line.find("closing the connection") != std::string::npos;
                EXPECT_EQ(lines, 1u);
            } else {
                // The short debugger header is plain bytes: delivered with what followed it.
                EXPECT_EQ(events[0].Type(), 3);
                EXPECT_EQ(std::vector<uint8_t>(events[0].bytes.begin(), events[0].bytes.begin() + 12), c.bytes);
            }
            Call("network_destroy", {client});
        }
        Network_Shutdown();
        TakeEvents();
    }
}

}  // namespace
