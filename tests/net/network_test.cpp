// Script sockets and servers over real loopback sockets: the pool's limits and the built-ins'
// errors, the framed session between a runner socket and a runner server, the wire format
// against a peer written here, handshake failures and refusals, the socket layer, hostile
// headers, and the network debug dump.
#include "tests/net/net_support.h"

#include <cerrno>
#include <cstring>

#include "support/values.h"

namespace {

using namespace nettest;
using testsupport::Str;

class Network : public NetFixture {
protected:
    // A script socket connected raw to a peer written here, and the peer's end.
    struct RawConnection {
        int listener, client, peer;
    };
    RawConnection ConnectRaw() {
        int port = 0;
        RawConnection c{PeerListen(&port), -1, -1};
        c.client = Num("network_create_socket", {0});
        const int connected = Num("network_connect_raw", {c.client, Str("127.0.0.1"), port});
        EXPECT_EQ(connected, 0) << log.Text();
        if (connected == 0) c.peer = PeerAccept(c.listener);  // else the caller's check of the peer stops it
        return c;
    }
};

TEST_F(Network, PoolLimitsAndBuiltinErrors) {
    // Ids are the lowest free slot; 1024 sockets fill the pool.
    for (int i = 0; i < NET_POOL_SIZE; ++i) ASSERT_EQ(Num("network_create_socket", {0}), i);
    EXPECT_EQ(ErrorOf("network_create_socket", {0}), "Cannot allocate any more sockets");
    EXPECT_EQ(ErrorOf("network_create_server", {0, 0, 4}), "Cannot allocate anymore sockets");
    // Where a refusal is only noted and the code goes on (as while the debugger evaluates a
    // watch), the refused call returns -1.
    g_ErrorsCaptured = true;
    g_ErrorPending = false;
    EXPECT_EQ(Num("network_create_socket", {0}), -1);
    EXPECT_EQ(Num("network_create_server", {0, 0, 4}), -1);
    EXPECT_TRUE(g_ErrorPending);
    g_ErrorsCaptured = g_ErrorPending = false;
    Call("network_destroy", {7});
    Call("network_destroy", {3});
    EXPECT_EQ(Num("network_create_socket", {0}), 3);
    EXPECT_EQ(Num("network_create_socket", {0}), 7);
    Network_Shutdown();

    const int buffer = MakeBuffer({1, 2, 3});
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    const Case cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {0, 0, 1015}, "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, 0, 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {2, 0, 4}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 0, 4}, "Error: WSS not yet implemented"},
        {"network_set_config", {9, 0}, "network_set_config : unknown parameter"},
        {"network_connect", {-1, Str("127.0.0.1"), 1}, "Illegal socket index"},
        {"network_connect_raw", {1024, Str("127.0.0.1"), 1}, "Illegal socket index"},
        {"network_connect_async", {5, Str("127.0.0.1"), 1}, "Illegal socket index"},  // not in use
        {"network_send_broadcast", {0, 1, buffer}, "Illegal argument count"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.name, c.args), c.error) << c.name;

    const int tcp = Num("network_create_socket", {0});
    const struct {
        int options;
        const char* error;
    } raw[] = {
        {1, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {2, "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
        {3, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {4, "network_send_raw() - Invalid 'options' parameter"},
    };
    for (const auto& r : raw) EXPECT_EQ(ErrorOf("network_send_raw", {tcp, buffer, 3, r.options}), r.error);
    // Sends on ids not in use, outside the pool, with a bad buffer or a negative size: -1, no error.
    for (const std::vector<RValue>& args : std::vector<std::vector<RValue>>{
             {500, buffer, 3}, {-1, buffer, 3}, {1024, buffer, 3}, {tcp, 999, 3}, {tcp, buffer, -1}}) {
        EXPECT_EQ(ErrorOf("network_send_packet", args), "");
        EXPECT_EQ(Num("network_send_packet", args), -1);
    }
    EXPECT_EQ(Call("network_resolve", {Str("localhost")}).AsCStringOrEmpty(), std::string("127.0.0.1"));
    EXPECT_EQ(Call("network_resolve", {Str("10.1.2.3")}).AsCStringOrEmpty(), std::string("10.1.2.3"));
    // Loopback-only (as tests run): names are not looked up, and nothing goes past loopback.
    EXPECT_EQ(Call("network_resolve", {Str("abc")}).AsCStringOrEmpty(), std::string(""));
    EXPECT_EQ(Num("network_connect_raw", {tcp, Str("10.1.2.3"), 80}), -1);
    // A server of the largest maximum opens.
    EXPECT_GE(Num("network_create_server", {0, 0, 1014}), 0);
    Buffer_Free(buffer);
}

TEST_F(Network, FramedSessionBetweenRunnerSocketAndServer) {
    const int server = Num("network_create_server", {0, 0, 4});
    ASSERT_GE(server, 0);
    const int port = ServerPort(server);
    const int client = Num("network_create_socket", {0});
    EXPECT_EQ(Num("network_connect_async", {client, Str("localhost"), port}), client);
    // Nothing is delivered before the step's pass runs.
    EXPECT_TRUE(TakeEvents().empty());
    std::vector<Event> events = PumpEvents(2);
    ASSERT_EQ(events.size(), 2u) << log.Text();
    const Event* connected = events[0].Type() == 4 ? &events[0] : &events[1];
    const Event* accepted = events[0].Type() == 1 ? &events[0] : &events[1];
    ASSERT_EQ(connected->Type(), 4);
    EXPECT_EQ(connected->Keys(), "id ip port socket succeeded type");
    EXPECT_EQ(connected->n.at("succeeded"), 1);
    EXPECT_EQ(connected->n.at("socket"), client);
    EXPECT_EQ(connected->ip, "127.0.0.1");
    EXPECT_EQ(connected->n.at("port"), port);
    ASSERT_EQ(accepted->Type(), 1);
    EXPECT_EQ(accepted->Keys(), "id ip other_port port socket type");
    EXPECT_EQ(accepted->n.at("id"), server);
    const int connection = static_cast<int>(accepted->n.at("socket"));
    EXPECT_EQ(accepted->n.at("port"), port);
    // The other end's port: the client's own, which the system chose, never the server's.
    EXPECT_GT(accepted->n.at("other_port"), 0);
    EXPECT_NE(accepted->n.at("other_port"), port);

    // Both ways: five bytes become a 17-byte packet and one type 3 event without message_type.
    const int buffer = MakeBuffer({'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Num("network_send_packet", {client, buffer, 5}), 17);
    EXPECT_EQ(Num("network_send_packet", {connection, buffer, 99}), 17);  // clamped to the buffer
    events = PumpEvents(2);
    ASSERT_EQ(events.size(), 2u);
    for (const Event& e : events) {
        EXPECT_EQ(e.Type(), 3);
        EXPECT_EQ(e.Keys(), "buffer id ip port size type");  // no message_type
        EXPECT_EQ(e.n.at("size"), 5);
        EXPECT_EQ(e.bytes, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
        EXPECT_TRUE(e.n.at("id") == client || e.n.at("id") == connection);
        // The event's buffer is freed once the event was delivered.
        EXPECT_EQ(Buffer_Get(static_cast<int32_t>(e.n.at("buffer"))), nullptr);
    }
    EXPECT_NE(events[0].n.at("id"), events[1].n.at("id"));

    // Destroying the server frees the ids of its connections.
    Call("network_destroy", {server});
    EXPECT_FALSE(SocketPool_Slot(connection)->inUse);
    EXPECT_FALSE(SocketPool_Slot(server)->inUse);
    Buffer_Free(buffer);
}

TEST_F(Network, BlockingConnectAgainstPeerAndTheWire) {
    int port = 0;
    const int listener = PeerListen(&port);
    int peer = -1;
    std::vector<uint8_t> reply;
    std::thread host([&] {
        peer = PeerAccept(listener);
        PeerSend(peer, Greeting());
        reply = PeerRead(peer, 16);
        PeerSend(peer, ServerAnswer());
    });
    const int client = Num("network_create_socket", {0});
    EXPECT_EQ(Num("network_connect", {client, Str("127.0.0.1"), port}), 0) << log.Text();
    host.join();
    EXPECT_EQ(reply, ClientReply());
    EXPECT_TRUE(log.Has("Socket(0): Synchronous connection completed\n"));

    const int buffer = MakeBuffer({1, 2, 3, 4, 5});
    EXPECT_EQ(Num("network_send_packet", {client, buffer, 5}), 17);
    EXPECT_EQ(PeerRead(peer, 17),
              (std::vector<uint8_t>{0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0, 0, 0, 0x05, 0, 0, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Num("network_send_raw", {client, buffer, 3}), 3);
    EXPECT_EQ(PeerRead(peer, 3), (std::vector<uint8_t>{1, 2, 3}));

    // A packet in two reads arrives once, after the second; two packets in one read arrive as two.
    // The cut may fall inside the header too: on a framed connection its start waits for the rest.
    const std::vector<uint8_t> packet = Framed({9, 8, 7, 6});
    std::vector<Event> events;
    for (const long cut : {3L, 7L, 13L}) {
        PeerSend(peer, std::vector<uint8_t>(packet.begin(), packet.begin() + cut));
        EXPECT_TRUE(PumpFor(20).empty()) << cut;
        PeerSend(peer, std::vector<uint8_t>(packet.begin() + cut, packet.end()));
        events = PumpEvents(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{9, 8, 7, 6}));
    }
    std::vector<uint8_t> two = Framed({1});
    const std::vector<uint8_t> second = Framed({2, 2});
    two.insert(two.end(), second.begin(), second.end());
    PeerSend(peer, two);
    events = PumpEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].bytes, std::vector<uint8_t>{1});
    EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{2, 2}));
    close(peer);
    close(listener);
    Buffer_Free(buffer);
}

// Option 4 of network_set_config makes a socket's close abortive: the peer reads a reset, not
// the end of the stream. A socket without an OS socket has nothing to set: the error is logged
// and returned.
TEST_F(Network, AnAbortiveCloseResetsThePeer) {
    const auto [listener, client, peer] = ConnectRaw();
    ASSERT_GE(peer, 0);
    log.Take();
    EXPECT_EQ(Num("network_set_config", {4, client}), 0);
    EXPECT_EQ(log.Take(), "");
    Call("network_destroy", {client});
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    uint8_t byte = 0;
    EXPECT_EQ(recv(peer, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    close(peer);

    int closedPort = 0;
    close(PeerListen(&closedPort));
    const int unconnected = Num("network_create_socket", {0});
    EXPECT_EQ(Num("network_connect_raw", {unconnected, Str("127.0.0.1"), closedPort}), -1);
    log.Take();
    EXPECT_EQ(Num("network_set_config", {4, unconnected}), EBADF);
    EXPECT_EQ(log.Take(), "Error (0x00000009): Could not set socket option\n");
    close(listener);
}

// The process's socket whose local port is the given one (-1 when none): the runner's side of a
// connection, found from the peer's end.
int SocketWithLocalPort(int port, int besides) {
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd == besides) continue;
        sockaddr_in a{};
        socklen_t length = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0 && a.sin_family == AF_INET &&
            ntohs(a.sin_port) == port)
            return fd;
    }
    return -1;
}

// network_set_timeout gives the socket's own read and write time-outs; a slot without a socket
// answers 0 and changes nothing.
TEST_F(Network, TimeoutsReachTheSocket) {
    const auto [listener, client, peer] = ConnectRaw();
    ASSERT_GE(peer, 0);
    sockaddr_in far{};
    socklen_t length = sizeof far;
    ASSERT_EQ(getpeername(peer, reinterpret_cast<sockaddr*>(&far), &length), 0);
    const int fd = SocketWithLocalPort(ntohs(far.sin_port), peer);
    ASSERT_GE(fd, 0);
    auto timeout = [&](int option) {
        timeval t{};
        socklen_t size = sizeof t;
        EXPECT_EQ(getsockopt(fd, SOL_SOCKET, option, &t, &size), 0);
        return t.tv_sec * 1000 + t.tv_usec / 1000;
    };
    const struct {
        int socket, read, write;
        double result;
        long readAfter, writeAfter;
    } cases[] = {
        {client, 1500, 2000, 0, 1500, 2000},  // (whole ticks of the system clock)
        {client, 0, 40, 0, 0, 40},        // 0: no read time-out
        {client + 1, 900, 900, 0, 0, 40},  // a slot that holds nothing
        {-1, 900, 900, 0, 0, 40},
        {5000, 900, 900, 0, 0, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Num("network_set_timeout", {c.socket, c.read, c.write}), c.result) << c.socket;
        EXPECT_EQ(timeout(SO_RCVTIMEO), c.readAfter) << c.socket << " " << c.read;
        EXPECT_EQ(timeout(SO_SNDTIMEO), c.writeAfter) << c.socket << " " << c.write;
    }
    Call("network_destroy", {client});
    close(peer);
    close(listener);
}

TEST_F(Network, HandshakeFailuresAndConnectErrors) {
    Call("network_set_config", {0, 200});
    int port = 0;
    const int listener = PeerListen(&port);
    struct Case {
        std::vector<uint8_t> greeting;  // empty: never sent
        std::vector<uint8_t> answer;    // after the client's reply; empty: never sent
        const char* line;
    };
    const Case cases[] = {
        {{}, {}, "Socket(0): Handshake step 1 timed out (start="},
        {std::vector<uint8_t>(18, 'x'), {}, "Socket(0): Handshake step 1 failed (format mismatch).\n"},
        {Greeting(), Words({NET_SIGNATURE_3, 7, 12}), "Socket(0): Handshake step 2 failed (format mismatch).\n"},
    };
    for (const Case& c : cases) {
        log.Take();
        std::thread host([&] {
            const int peer = PeerAccept(listener);
            if (!c.greeting.empty()) PeerSend(peer, c.greeting);
            if (!c.answer.empty() && PeerRead(peer, 16).size() == 16) PeerSend(peer, c.answer);
            PeerRead(peer, 1, 2000);  // until the runner gives up
            close(peer);
        });
        const int client = Num("network_create_socket", {0});
        EXPECT_EQ(Num("network_connect", {client, Str("127.0.0.1"), port}), -1);
        EXPECT_EQ(SocketPool_Slot(client)->socket->fd, NETOS_NONE);  // closed at once
        host.join();
        EXPECT_TRUE(log.Has(c.line)) << log.Text();
        // The handshake ends with that one line: no step fails or times out after it.
        const std::string text = log.Text();
        size_t ends = 0;
        for (const char* end : {" failed (format mismatch).\n", " timed out (start="})
            for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1)) ++ends;
        EXPECT_EQ(ends, 1u) << text;
        Call("network_destroy", {client});
    }
    close(listener);

    // Nobody listens: the blocking connect fails in time and keeps no OS socket.
    int closedPort = 0;
    close(PeerListen(&closedPort));
    const int client = Num("network_create_socket", {0});
    log.Take();
    EXPECT_EQ(Num("network_connect", {client, Str("127.0.0.1"), closedPort}), -1);
    EXPECT_EQ(SocketPool_Slot(client)->socket->fd, NETOS_NONE);
    EXPECT_EQ(log.Text(), "Error (WSAECONNREFUSED): Connection refused.\nSocket error connecting\nSocket ConnectWrap failed error:-1\n");

    // The non-blocking setting: network_connect returns at once, and the result comes as type 4.
    Call("network_set_config", {1, true});
    EXPECT_EQ(Num("network_connect", {client, Str("127.0.0.1"), closedPort}), 0);
    std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type(), 4);
    EXPECT_EQ(events[0].n.at("succeeded"), 0);
}

TEST_F(Network, ServerRefusalsAndDisconnects) {
    const int server = Num("network_create_server", {0, 0, 1});
    const int port = ServerPort(server);

    // A client that answers the greeting with anything else is dropped, without an event.
    int bad = PeerConnect(port);
    PumpFor(5);
    EXPECT_EQ(PeerRead(bad, 18), Greeting());
    PeerSend(bad, Words({1, 2, 3, 4}));
    EXPECT_TRUE(PumpUntil([&](const std::vector<Event>&) { return log.Has("ERROR: login failed\n"); }).empty());
    EXPECT_EQ(SocketPool_Slot(server)->server->ClientCount(), 0);
    close(bad);

    // One that leaves before its reply goes without a type 2 event.
    bad = PeerConnect(port);
    PumpFor(5);
    close(bad);
    EXPECT_TRUE(PumpUntil([&](const std::vector<Event>&) { return log.Has("Disconnected"); }).empty());
    EXPECT_EQ(SocketPool_Slot(server)->server->ClientCount(), 0);

    // The first client logs in; a second is refused while it stays.
    const int first = PeerConnect(port);
    PumpFor(3);
    PeerRead(first, 18);
    PeerSend(first, ClientReply());
    std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type(), 1);
    EXPECT_EQ(PeerRead(first, 12), ServerAnswer());
    log.Take();
    const int second = PeerConnect(port);
    PumpUntil([&](const std::vector<Event>&) { return log.Has("Client Refused: "); });
    EXPECT_TRUE(log.Has("Client Refused: 127.0.0.1\n")) << log.Text();
    EXPECT_EQ(PeerRead(second, 6), (std::vector<uint8_t>{'Z', 'N', ':', 'B', 'Y', 'E'}));
    close(second);

    // The first vanishes with a reset: type 2, and a new client is accepted again.
    const int firstId = static_cast<int>(events[0].n.at("socket"));
    PeerAbort(first);
    events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type(), 2);
    EXPECT_EQ(events[0].n.at("socket"), firstId);
    EXPECT_TRUE(log.Has("Client(" + std::to_string(firstId) + ") Disconnected: 127.0.0.1\n")) << log.Text();
    const int third = PeerConnect(port);
    PumpFor(3);
    EXPECT_EQ(PeerRead(third, 18), Greeting());
    close(third);
}

TEST_F(Network, RawServerCountsClientsAtAcceptAndDeliversPieces) {
    const int server = Num("network_create_server_raw", {0, 0, 4});
    const int peer = PeerConnect(ServerPort(server));
    std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type(), 1);
    PeerSend(peer, {'a', 'b', 'c'});
    events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
    PeerSend(peer, {'d'});
    events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, std::vector<uint8_t>{'d'});
    close(peer);
}

TEST_F(Network, HostileHeadersNeverStallTheConnection) {
    const int server = Num("network_create_server_raw", {0, 0, 8});
    const int port = ServerPort(server);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool closes;  // the connection is closed with one log line
    };
    std::vector<uint8_t> shortDebug = Words({NET_DEBUG_MAGIC, 44, 20});
    const Case cases[] = {
        {"payload size that wraps in 32 bits", Words({NET_PACKET_MAGIC, 12, 0xFFFFFFF4u}), true},
        {"gigabytes", Words({NET_PACKET_MAGIC, 12, 0x40000000u}), true},
        {"debugger total below its header", shortDebug, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Take();
        const int peer = PeerConnect(port);
        PumpEvents(1);  // connected
        PeerSend(peer, c.bytes);
        std::vector<Event> events = PumpUntil([&](const std::vector<Event>& e) {
            return !e.empty() || log.Has("over the limit");
        });
        if (c.closes) {
            EXPECT_TRUE(log.Has("closing the connection\n")) << log.Text();
            // The server notices the closed connection: its client count goes back down.
            PumpUntil([&](const std::vector<Event>& e) { return !e.empty(); }, 200);
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].bytes, c.bytes);  // delivered as raw bytes
        }
        close(peer);
        PumpUntil([&](const std::vector<Event>&) { return SocketPool_Slot(server)->server->ClientCount() == 0; });
        EXPECT_EQ(SocketPool_Slot(server)->server->ClientCount(), 0);
    }
}

TEST_F(Network, DatagramsKeepTheirClaimsHonest) {
    int port = 0;
    close(PeerListen(&port));  // a free port number
    const int udp = Num("network_create_socket_ext", {1, port});
    ASSERT_GE(udp, 0);
    const int sender = Num("network_create_socket", {1});
    const int lying = MakeBuffer(Words({NET_PACKET_MAGIC, 12, 0x7FFFFFFFu}));
    const int good = MakeBuffer({4, 5, 6});
    EXPECT_EQ(Num("network_send_udp_raw", {sender, Str("127.0.0.1"), port, lying, 12}), 12);
    EXPECT_EQ(Num("network_send_udp", {sender, Str("127.0.0.1"), port, good, 3}), 15);
    std::vector<Event> events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_TRUE(log.Has("dropped a datagram whose header claims 2147483647 bytes but 12 arrived\n")) << log.Text();
    // A datagram server delivers under its own id, with the sender as "ip" and "port".
    const int server = Num("network_create_server", {1, 0, 4});
    ASSERT_GE(server, 0) << log.Text();
    const int serverPort = ServerPort(server);  // the server's port field then holds each sender's
    EXPECT_EQ(Num("network_send_udp", {sender, Str("127.0.0.1"), serverPort, good, 2}), 14);
    events = PumpEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].n.at("id"), server);
    EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(events[0].ip, "127.0.0.1");
    // A large datagram reaches a server whole, also as the first it receives.
    const int large = MakeBuffer(std::vector<uint8_t>(40000, 7));
    const int fresh = Num("network_create_server", {1, 0, 4});
    ASSERT_GE(fresh, 0) << log.Text();
    for (const int to : {server, fresh}) {
        EXPECT_EQ(Num("network_send_udp", {sender, Str("127.0.0.1"), to == server ? serverPort : ServerPort(fresh), large,
                                           40000}),
                  40012);
        events = PumpEvents(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].n.at("id"), to);
        EXPECT_EQ(events[0].bytes, std::vector<uint8_t>(40000, 7));
    }
    // A broadcast goes to the loopback broadcast address set up for tests.
    EXPECT_EQ(Num("network_send_broadcast", {sender, port, good, 3}), 3);
    // One too large for a datagram fails with the system's reason.
    const int tooLarge = MakeBuffer(std::vector<uint8_t>(70000, 1));
    EXPECT_EQ(Num("network_send_broadcast", {sender, port, tooLarge, 70000}), -2);
    EXPECT_TRUE(log.Has("Error (WSAEMSGSIZE): message too long\n")) << log.Text();
    Buffer_Free(tooLarge);
    Buffer_Free(large);
    Buffer_Free(lying);
    Buffer_Free(good);
}

TEST_F(Network, BindRetriesWithAddressReuseOnlyAfterAFailure) {
    const int first = Num("network_create_server", {0, 0, 2});
    const int port = ServerPort(first);
    EXPECT_FALSE(log.Has("Setting SO_REUSEADDR and retrying..."));
    // The server closes an accepted connection first, which keeps the port in TIME_WAIT.
    const int peer = PeerConnect(port);
    PumpFor(5);
    PeerRead(peer, 18);
    Call("network_destroy", {first});
    PeerRead(peer, 1, 200);
    close(peer);
    const int again = Num("network_create_server", {0, port, 2});
    EXPECT_GE(again, 0) << log.Text();
    EXPECT_TRUE(log.Has("Setting SO_REUSEADDR and retrying...")) << log.Text();
    EXPECT_FALSE(log.Has("even with SO_REUSEADDR")) << log.Text();  // the retry bound it
}

TEST_F(Network, NetworkDebugDumpsEachPacket) {
    g_NetDebug = true;
    const int server = Num("network_create_server_raw", {0, 0, 2});
    const int client = Num("network_create_socket", {0});
    EXPECT_EQ(Num("network_connect_raw", {client, Str("127.0.0.1"), ServerPort(server)}), 0);
    PumpEvents(1);
    std::vector<uint8_t> payload(20);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>('A' + i);
    const int buffer = MakeBuffer(payload);
    log.Take();
    EXPECT_EQ(Num("network_send_packet", {client, buffer, 20}), 32);
    EXPECT_EQ(log.Text(),
              "WRI : 00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P\n"
              "00000010 ::  51 52 53 54\t Q R S T\n");
    log.Take();
    PumpEvents(1);
    // The raw server delivers the whole 32-byte packet's payload after dumping the packet.
    EXPECT_EQ(log.Text().rfind("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 14 00 00 00 41 42 43 44\t . . . . . . . . . . . . A B C D\n", 0), 0u)
        << log.Text();
    Buffer_Free(buffer);
}

}  // namespace
