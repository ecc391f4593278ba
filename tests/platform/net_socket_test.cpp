// The socket layer under the script networking and the debugger's loopback listener, called
// directly: options read back from the system as set, names and addresses resolved and written,
// connects, accepts, datagrams and readiness between two ends on loopback, the failures each call
// reports, and the queued output and end-of-stream of the listener's connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/net_socket.h"
#include "platform/net_stream.h"
#include "platform/tcp_listener.h"
#include "support/test_certificate.h"

// Named, not anonymous: the unity build puts this file beside others whose helpers share names.
namespace net_socket_test {

uint32_t Dotted(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

int IntOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, name, &value, &length);
    return value;
}

// The time-out option in milliseconds.
long TimeOption(int fd, int name) {
    timeval t{-1, -1};
    socklen_t length = sizeof t;
    getsockopt(fd, SOL_SOCKET, name, &t, &length);
    return t.tv_sec * 1000 + t.tv_usec / 1000;
}

bool IsOpenFd(int fd) { return fcntl(fd, F_GETFD) != -1; }
bool IsNonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// A listening TCP socket of the layer on 127.0.0.1 and its port.
struct Listener {
    int fd = NETOS_NONE;
    int port = 0;
    Listener() {
        NetOs_SetBindAddress("127.0.0.1");
        fd = NetOs_CreateTcp();
        NetOs_Bind(fd, 0);
        NetOs_Listen(fd, 4);
        port = NetOs_LocalPort(fd);
        NetOs_SetBindAddress("0.0.0.0");
    }
    ~Listener() { NetOs_Close(fd); }
};

// A connected pair on loopback: the client of the layer's connect, the server end accepted.
struct Pair {
    Listener listener;
    int client = NETOS_NONE;
    int server = NETOS_NONE;
    Pair() {
        client = NetOs_CreateTcp();
        NetOs_Connect(client, Dotted("127.0.0.1"), listener.port);
        NetOs_WaitConnect(client, 5000);
        server = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    ~Pair() {
        NetOs_Close(client);
        NetOs_Close(server);
    }
};

// The lowest descriptor numbers not in use, in order.
std::vector<int> FreeFds(int count) {
    std::vector<int> out;
    for (int fd = 0; static_cast<int>(out.size()) < count; ++fd)
        if (!IsOpenFd(fd)) out.push_back(fd);
    return out;
}

// Until destroyed, the process may open no descriptor numbered `limit` or above.
struct FdLimit {
    rlimit saved{};
    explicit FdLimit(int limit) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        low.rlim_cur = static_cast<rlim_t>(limit);
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~FdLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
};

TEST(NetSocket, AddressesReadAsTheirDottedText) {
    const struct {
        const char* text;
    } cases[] = {{"0.0.0.0"}, {"127.0.0.1"}, {"10.20.30.40"}, {"1.2.3.4"}, {"255.255.255.255"}, {"192.168.0.254"}};
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, 'x', sizeof out);
        NetOs_AddressText(Dotted(c.text), out);
        EXPECT_STREQ(out, c.text);
    }
}

// "localhost" and dotted text need no resolver; other forms of an IPv4 address go to it; a name
// with no IPv4 address does not resolve, a name the resolver refuses gives the resolver's code,
// and in loopback-only mode nothing but those two does.
TEST(NetSocket, NamesResolveToTheirIPv4Address) {
    const struct {
        const char* host;
        bool loopbackOnly;
        bool found;
        const char* address;
    } cases[] = {
        {"localhost", false, true, "127.0.0.1"},
        {"localhost", true, true, "127.0.0.1"},
        {"10.1.2.3", true, true, "10.1.2.3"},
        {"127.1", false, true, "127.0.0.1"},  // the resolver's short form
        {"127.1", true, false, nullptr},
        {"::1", false, false, nullptr},  // IPv6 only
        {"", false, false, nullptr},     // the resolver's own refusal, its code passed on
    };
    for (const auto& c : cases) {
        NetOs_SetLoopbackOnly(c.loopbackOnly);
        uint32_t address = 0x5A5A5A5A;
        int error = -77;
        const bool found = NetOs_Resolve(c.host, &address, &error);
        NetOs_SetLoopbackOnly(false);
        EXPECT_EQ(found, c.found) << c.host << " " << c.loopbackOnly;
        if (c.found) {
            EXPECT_EQ(error, 0) << c.host;
            char text[16];
            NetOs_AddressText(address, text);
            EXPECT_STREQ(text, c.address) << c.host;
        } else {
            EXPECT_NE(error, 0) << c.host;
            EXPECT_EQ(address, 0x5A5A5A5Au) << c.host << ": written though not found";
            if (c.loopbackOnly || !*c.host) {
                EXPECT_EQ(error, EAI_NONAME) << c.host;
            }
        }
    }
    int error = -77;
    uint32_t address = 0;
    EXPECT_FALSE(NetOs_Resolve(nullptr, &address, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(NetOs_Resolve("127.0.0.9", &address, nullptr));
    EXPECT_EQ(address, Dotted("127.0.0.9"));
}

TEST(NetSocket, ErrorCodesHaveTheirLogLines) {
    const struct {
        int code;
        const char* line;
    } cases[] = {
        {EINTR, "Error (WSAEINTR): interrupted system call\n"},
        {EBADF, "Error (WSAEBADF): bad file number\n"},
        {EACCES, "Error (WSAEACCES): permission denied\n"},
        {EFAULT, "Error (WSAEFAULT): bad address\n"},
        {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
        {EMFILE, "Error (WSAEMFILE): too many open files\n"},
        {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
        {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
        {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
        {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
        {EMSGSIZE, "Error (WSAEMSGSIZE): message too long\n"},
        {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
        {ENOPROTOOPT, "Error (WSAENOPROTOOPT): bad protocol option / protocol not available\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
        {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(NetOs_ErrorLine(c.code), nullptr) << c.code;
        EXPECT_STREQ(NetOs_ErrorLine(c.code), c.line);
    }
    for (int code : {0, ENOENT, ECONNRESET, EPIPE, -1}) EXPECT_EQ(NetOs_ErrorLine(code), nullptr) << code;
    errno = ECONNRESET;
    EXPECT_EQ(NetOs_LastError(), ECONNRESET);
}

// Each option reads back from the system as set; on a descriptor that is no socket each fails.
TEST(NetSocket, OptionsReachTheSocket) {
    const int tcp = NetOs_CreateTcp();
    const int udp = NetOs_CreateUdp();
    ASSERT_GE(tcp, 0);
    ASSERT_GE(udp, 0);
    EXPECT_EQ(IntOption(tcp, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
    EXPECT_EQ(IntOption(udp, SOL_SOCKET, SO_TYPE), SOCK_DGRAM);
    EXPECT_NE(fcntl(tcp, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(fcntl(udp, F_GETFD) & FD_CLOEXEC, 0);

    for (const bool on : {true, false, true}) {
        EXPECT_EQ(NetOs_SetNoDelay(tcp, on), 0);
        EXPECT_EQ(IntOption(tcp, IPPROTO_TCP, TCP_NODELAY) != 0, on);
        EXPECT_EQ(NetOs_SetNonBlocking(tcp, on), 0);
        EXPECT_EQ(IsNonBlocking(tcp), on);
    }
    for (const auto& [on, seconds] : {std::pair{true, 7}, std::pair{false, 0}, std::pair{true, 0}}) {
        EXPECT_EQ(NetOs_SetLinger(tcp, on, seconds), 0);
        linger l{-1, -1};
        socklen_t length = sizeof l;
        getsockopt(tcp, SOL_SOCKET, SO_LINGER, &l, &length);
        EXPECT_EQ(l.l_onoff != 0, on) << seconds;
        if (on) {
            EXPECT_EQ(l.l_linger, seconds);
        }
    }
    // Milliseconds split into seconds and the rest; none (0 or below) is no time-out.
    for (const auto& [ms, expected] : {std::pair{2500, 2500L}, std::pair{40, 40L}, std::pair{3000, 3000L},
                                       std::pair{0, 0L}, std::pair{-5, 0L}}) {
        EXPECT_EQ(NetOs_SetReceiveTimeout(tcp, ms), 0);
        EXPECT_EQ(TimeOption(tcp, SO_RCVTIMEO), expected) << ms;
        EXPECT_EQ(NetOs_SetSendTimeout(udp, ms), 0);
        EXPECT_EQ(TimeOption(udp, SO_SNDTIMEO), expected) << ms;
        EXPECT_EQ(TimeOption(udp, SO_RCVTIMEO), 0) << ms << ": the send time-out set the receive one";
    }
    EXPECT_EQ(IntOption(udp, SOL_SOCKET, SO_BROADCAST), 0);
    EXPECT_EQ(NetOs_SetBroadcast(udp), 0);
    EXPECT_EQ(IntOption(udp, SOL_SOCKET, SO_BROADCAST), 1);
    EXPECT_EQ(IntOption(tcp, SOL_SOCKET, SO_REUSEADDR), 0);
    EXPECT_EQ(NetOs_SetReuseAddress(tcp), 0);
    EXPECT_EQ(IntOption(tcp, SOL_SOCKET, SO_REUSEADDR), 1);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int notSocket = pipeFds[0];
    EXPECT_EQ(NetOs_SetNoDelay(notSocket, true), -1);
    EXPECT_EQ(NetOs_SetLinger(notSocket, true, 1), -1);
    EXPECT_EQ(NetOs_SetReceiveTimeout(notSocket, 10), -1);
    EXPECT_EQ(NetOs_SetSendTimeout(notSocket, 10), -1);
    EXPECT_EQ(NetOs_SetReuseAddress(notSocket), -1);
    EXPECT_EQ(NetOs_SetBroadcast(notSocket), -1);
    EXPECT_EQ(NetOs_PendingError(notSocket), ENOTSOCK);
    EXPECT_EQ(NetOs_PendingError(-1), EBADF);
    EXPECT_EQ(NetOs_PendingError(tcp), 0);
    // Blocking modes work on any descriptor; a closed one has none.
    EXPECT_EQ(NetOs_SetNonBlocking(notSocket, true), 0);
    EXPECT_TRUE(IsNonBlocking(notSocket));
    EXPECT_EQ(NetOs_SetNonBlocking(-1, true), -1);
    close(pipeFds[0]);
    close(pipeFds[1]);

    NetOs_Close(tcp);
    NetOs_Close(udp);
    EXPECT_FALSE(IsOpenFd(tcp));
    EXPECT_FALSE(IsOpenFd(udp));
    // "No socket" is no descriptor: closing it closes none, standard input included.
    EXPECT_LT(NETOS_NONE, 0);
    const bool inputOpen = IsOpenFd(0);
    NetOs_Close(NETOS_NONE);
    EXPECT_EQ(IsOpenFd(0), inputOpen);
}

// Sockets bind to the configured local address; text that is no address leaves it as it was.
TEST(NetSocket, SocketsBindToTheConfiguredAddress) {
    const struct {
        const char* set;
        const char* bound;
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {nullptr, "127.0.0.1"}, {"not an address", "127.0.0.1"},
                 {"0.0.0.0", "0.0.0.0"},     {"127.0.0.1", "127.0.0.1"}, {"300.1.1.1", "127.0.0.1"}};
    for (const auto& c : cases) {
        NetOs_SetBindAddress(c.set);
        const int fd = NetOs_CreateUdp();
        ASSERT_EQ(NetOs_Bind(fd, 0), 0);
        sockaddr_in a{};
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        char text[16];
        NetOs_AddressText(a.sin_addr.s_addr, text);
        EXPECT_STREQ(text, c.bound) << (c.set ? c.set : "null");
        EXPECT_EQ(NetOs_LocalPort(fd), ntohs(a.sin_port));
        EXPECT_GT(NetOs_LocalPort(fd), 0);
        // A second socket cannot take the same port.
        const int again = NetOs_CreateUdp();
        EXPECT_EQ(NetOs_Bind(again, NetOs_LocalPort(fd)), -1);
        EXPECT_EQ(NetOs_LastError(), EADDRINUSE);
        NetOs_Close(again);
        NetOs_Close(fd);
    }
    NetOs_SetBindAddress("0.0.0.0");
    EXPECT_EQ(NetOs_LocalPort(-1), -1);
    EXPECT_EQ(NetOs_Listen(-1, 4), -1);
}

// A connect, its accept and the names of both ends; a port nobody listens on refuses.
TEST(NetSocket, ConnectsAcceptAndNameTheirPeers) {
    Listener listener;
    ASSERT_GT(listener.port, 0);
    ASSERT_EQ(NetOs_SetNonBlocking(listener.fd, true), 0);
    char peer[16] = "unchanged";
    int peerPort = -5;
    EXPECT_EQ(NetOs_Accept(listener.fd, peer, &peerPort), NETOS_NONE) << "nobody connected yet";
    EXPECT_EQ(NetOs_WaitConnect(listener.fd, 0), 0) << "nobody connected yet";
    EXPECT_EQ(NetOs_WaitConnect(listener.fd, -100), 0) << "a negative time-out waits not at all";

    const int client = NetOs_CreateTcp();
    char text[16] = "unchanged";
    EXPECT_EQ(NetOs_PeerName(client, text), -1) << "not connected";
    EXPECT_STREQ(text, "unchanged");
    NetOs_SetNonBlocking(client, true);
    const int started = NetOs_Connect(client, Dotted("127.0.0.1"), listener.port);
    EXPECT_TRUE(started == 0 || started == 1) << started;
    EXPECT_EQ(NetOs_WaitConnect(client, 5000), 1);
    EXPECT_EQ(NetOs_PollConnect(client), 1);
    EXPECT_EQ(NetOs_PendingError(client), 0);
    EXPECT_EQ(NetOs_WaitConnect(listener.fd, 5000), 1) << "a connection waits to be accepted";

    const int server = NetOs_Accept(listener.fd, peer, &peerPort);
    ASSERT_GE(server, 0);
    EXPECT_STREQ(peer, "127.0.0.1");
    EXPECT_EQ(peerPort, NetOs_LocalPort(client));
    EXPECT_EQ(NetOs_PeerName(client, text), listener.port);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(NetOs_PeerName(server, nullptr), NetOs_LocalPort(client));
    EXPECT_EQ(NetOs_PeerName(-1, text), -1);
    NetOs_Close(server);
    NetOs_Close(client);

    // A connect with the caller's buffers left out.
    const int other = NetOs_CreateTcp();
    ASSERT_EQ(NetOs_Connect(other, Dotted("127.0.0.1"), listener.port), 0) << "a blocking connect completes";
    ASSERT_EQ(NetOs_WaitConnect(listener.fd, 5000), 1);
    const int accepted = NetOs_Accept(listener.fd, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    NetOs_Close(accepted);
    NetOs_Close(other);

    // Refused: at once when blocking, in the poll of a connect under way when not.
    const int closedPort = [] {
        Listener gone;
        return gone.port;
    }();
    const int blocking = NetOs_CreateTcp();
    EXPECT_EQ(NetOs_Connect(blocking, Dotted("127.0.0.1"), closedPort), -1);
    EXPECT_EQ(NetOs_LastError(), ECONNREFUSED);
    NetOs_Close(blocking);
    const int pending = NetOs_CreateTcp();
    NetOs_SetNonBlocking(pending, true);
    int result = NetOs_Connect(pending, Dotted("127.0.0.1"), closedPort);
    for (int i = 0; i < 500 && result == 1; ++i) {
        NetOs_WaitConnect(pending, 10);
        result = NetOs_PollConnect(pending);
        if (result == 0) result = 1;
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(NetOs_LastError(), ECONNREFUSED);
    NetOs_Close(pending);
}

// Loopback-only mode refuses every address outside 127/8 before anything is sent.
TEST(NetSocket, LoopbackOnlyRefusesOtherAddresses) {
    Listener listener;
    NetOs_SetLoopbackOnly(true);
    const int udp = NetOs_CreateUdp();
    const int tcp = NetOs_CreateTcp();
    errno = 0;
    EXPECT_EQ(NetOs_SendTo(udp, Dotted("10.0.0.1"), 9, "x", 1), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    errno = 0;
    EXPECT_EQ(NetOs_Connect(tcp, Dotted("192.168.1.1"), 9), -1);
    EXPECT_EQ(errno, ENETUNREACH);
    EXPECT_EQ(NetOs_Connect(tcp, Dotted("127.0.0.1"), listener.port), 0);
    EXPECT_EQ(NetOs_SendTo(udp, Dotted("127.0.0.1"), listener.port, "x", 1), 1);
    NetOs_SetLoopbackOnly(false);
    NetOs_Close(udp);
    NetOs_Close(tcp);
}

// Bytes between the ends of a connection, the count waiting, and what ends of it read as.
TEST(NetSocket, StreamsCarryBytesAndTellWhatWaits) {
    Pair pair;
    ASSERT_GE(pair.server, 0);
    char buffer[64] = {};
    EXPECT_EQ(NetOs_BytesAvailable(pair.server), 0);
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, sizeof buffer), -1) << "nothing waits: no blocking";
    EXPECT_EQ(NetOs_WaitReadable(pair.server, 0), 0);
    EXPECT_EQ(NetOs_WaitReadable(pair.server, -1), 0) << "a negative time-out waits not at all";

    // A wait sees input that comes while it waits.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        NetOs_Send(pair.client, "late", 4);
    });
    EXPECT_EQ(NetOs_WaitReadable(pair.server, 10000), 1);
    late.join();
    EXPECT_EQ(NetOs_BytesAvailable(pair.server), 4);
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "late");

    EXPECT_EQ(NetOs_Send(pair.client, "hello world", 11), 11);
    ASSERT_EQ(NetOs_WaitReadable(pair.server, 5000), 1);
    EXPECT_EQ(NetOs_BytesAvailable(pair.server), 11);
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(NetOs_BytesAvailable(pair.server), 6);
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, 0), -1) << "no room";
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), " world");
    EXPECT_EQ(NetOs_Send(pair.client, "x", 0), 0);
    EXPECT_EQ(NetOs_Send(pair.client, "x", -1), -1);
    EXPECT_EQ(NetOs_Send(-1, "x", 1), -1);
    EXPECT_EQ(NetOs_Receive(-1, buffer, 1), -1);
    EXPECT_EQ(NetOs_BytesAvailable(-1), 0);

    // The peer's end reads as 0 bytes; sends to a peer that has gone fail, without SIGPIPE.
    NetOs_Close(pair.client);
    pair.client = NETOS_NONE;
    ASSERT_EQ(NetOs_WaitReadable(pair.server, 5000), 1);
    EXPECT_EQ(NetOs_Receive(pair.server, buffer, sizeof buffer), 0);
    int sent = 0;
    for (int i = 0; i < 100 && sent >= 0; ++i) sent = NetOs_Send(pair.server, "after", 5);
    EXPECT_EQ(sent, -1);
}

// Zero-time readiness of many sockets at once: the ready ones marked, their number returned.
TEST(NetSocket, ManySocketsPollAtOnce) {
    Pair a, b, c;
    ASSERT_GE(a.server, 0);
    ASSERT_GE(b.server, 0);
    ASSERT_GE(c.server, 0);
    NetOs_Send(a.client, "a", 1);
    NetOs_Send(c.client, "c", 1);
    ASSERT_EQ(NetOs_WaitReadable(a.server, 5000), 1);
    ASSERT_EQ(NetOs_WaitReadable(c.server, 5000), 1);
    const int fds[] = {NETOS_NONE, a.server, b.server, c.server};
    uint8_t ready[4] = {9, 9, 9, 9};
    EXPECT_EQ(NetOs_PollReadable(fds, 4, ready), 2);
    EXPECT_EQ(std::vector<int>(ready, ready + 4), (std::vector<int>{0, 1, 0, 1}));

    // A peer that left makes its socket ready too; nothing ready marks nothing.
    NetOs_Close(b.client);
    b.client = NETOS_NONE;
    ASSERT_EQ(NetOs_WaitReadable(b.server, 5000), 1);
    const int last[] = {b.server};
    ready[0] = 0;
    EXPECT_EQ(NetOs_PollReadable(last, 1, ready), 1);
    EXPECT_EQ(ready[0], 1);
    char drain[4];
    NetOs_Receive(a.server, drain, 4);
    const int idle[] = {a.server, NETOS_NONE};
    uint8_t none[2] = {7, 7};
    EXPECT_EQ(NetOs_PollReadable(idle, 2, none), 0);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
}

// Datagrams name their sender; broadcasts go to the configured broadcast address.
TEST(NetSocket, DatagramsNameTheirSenderAndBroadcastsReachTheirAddress) {
    NetOs_SetBindAddress("127.0.0.1");
    const int receiver = NetOs_CreateUdp();
    const int sender = NetOs_CreateUdp();
    ASSERT_EQ(NetOs_Bind(receiver, 0), 0);
    ASSERT_EQ(NetOs_Bind(sender, 0), 0);
    NetOs_SetBindAddress("0.0.0.0");
    const int port = NetOs_LocalPort(receiver);
    char buffer[32] = {};
    char from[16] = "unchanged";
    int fromPort = -1;
    EXPECT_EQ(NetOs_ReceiveFrom(receiver, buffer, sizeof buffer, from, &fromPort), -1) << "nothing waits";
    EXPECT_STREQ(from, "unchanged");

    EXPECT_EQ(NetOs_SendTo(sender, Dotted("127.0.0.1"), port, "direct", 6), 6);
    ASSERT_EQ(NetOs_WaitReadable(receiver, 5000), 1);
    EXPECT_EQ(NetOs_ReceiveFrom(receiver, buffer, sizeof buffer, from, &fromPort), 6);
    EXPECT_EQ(std::string(buffer, 6), "direct");
    EXPECT_STREQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, NetOs_LocalPort(sender));

    // An empty datagram is one all the same.
    EXPECT_EQ(NetOs_SendTo(sender, Dotted("127.0.0.1"), port, "", 0), 0);
    ASSERT_EQ(NetOs_WaitReadable(receiver, 5000), 1);
    fromPort = -1;
    EXPECT_EQ(NetOs_ReceiveFrom(receiver, buffer, sizeof buffer, from, &fromPort), 0);
    EXPECT_EQ(fromPort, NetOs_LocalPort(sender));

    // The broadcast address here is loopback's own: the receiver gets the datagram.
    NetOs_SetBroadcastAddress("127.0.0.1");
    NetOs_SetBroadcastAddress(nullptr);
    NetOs_SetBroadcastAddress("no address");
    ASSERT_EQ(NetOs_SetBroadcast(sender), 0);
    EXPECT_EQ(NetOs_SendBroadcast(sender, port, "to all", 6), 6);
    ASSERT_EQ(NetOs_WaitReadable(receiver, 5000), 1);
    EXPECT_EQ(NetOs_ReceiveFrom(receiver, buffer, sizeof buffer, nullptr, nullptr), 6);
    EXPECT_EQ(std::string(buffer, 6), "to all");
    NetOs_SetBroadcastAddress("255.255.255.255");
    NetOs_Close(receiver);
    NetOs_Close(sender);
}

// ---- the loopback listener ----------------------------------------------------------------------

// Waits for input that is on its way: a wait that missed it would last ten minutes.
constexpr int kAsLongAsItTakes = 600000;

bool HasNoDelay(int fd) { return IntOption(fd, IPPROTO_TCP, TCP_NODELAY) != 0; }

// Reads from a blocking descriptor until `count` bytes came or the peer ended.
std::vector<uint8_t> ReadAll(int fd, size_t count) {
    std::vector<uint8_t> out;
    uint8_t block[65536];
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1) break;
        const ssize_t n = recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        out.insert(out.end(), block, block + n);
    }
    return out;
}

TEST(TcpListener, OpensOnAFreeLoopbackPortAndClosesAgain) {
    TcpListener listener;
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_EQ(listener.Accept(), -1) << "not open";
    std::string error = "unchanged";
    ASSERT_TRUE(listener.Open(0, &error));
    EXPECT_EQ(error, "unchanged");
    EXPECT_TRUE(listener.IsOpen());
    ASSERT_GT(listener.Port(), 0);
    EXPECT_TRUE(IsNonBlocking(listener.Fd()));
    EXPECT_NE(fcntl(listener.Fd(), F_GETFD) & FD_CLOEXEC, 0);
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&a), &length);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(a.sin_port), listener.Port());
    EXPECT_EQ(listener.Accept(), -1) << "nobody waits";

    // A second listener cannot take the port; its socket is not kept.
    const int firstFree = FreeFds(1)[0];
    TcpListener other;
    error.clear();
    EXPECT_FALSE(other.Open(listener.Port(), &error));
    EXPECT_EQ(error, std::strerror(EADDRINUSE));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(IsOpenFd(firstFree));
    EXPECT_FALSE(other.Open(listener.Port(), nullptr));

    // Opened again, the listener leaves its old port; closed, it has none. (The old port is free
    // then, so the system may hand it out again: it is opened again until it gets another.)
    const uint16_t oldPort = listener.Port();
    ASSERT_TRUE(listener.Open(0, &error));
    for (int again = 0; again < 16 && listener.Port() == oldPort; ++again) ASSERT_TRUE(listener.Open(0, &error));
    EXPECT_NE(listener.Port(), oldPort);
    EXPECT_EQ(Tcp_ConnectLoopback(oldPort), -1) << "the old port still listens";
    EXPECT_TRUE(other.Open(oldPort, &error)) << error;
    other.Close();
    const int fd = listener.Fd();
    listener.Close();
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_EQ(listener.Port(), 0);
    EXPECT_EQ(listener.Fd(), -1);
    EXPECT_FALSE(IsOpenFd(fd));
    EXPECT_EQ(listener.Accept(), -1);
    listener.Close();  // twice is harmless
}

// Without a descriptor to spare, a listener fails with the system's reason.
TEST(TcpListener, NoDescriptorLeftIsAReason) {
    TcpListener listener;
    std::string error;
    {
        const FdLimit limit(FreeFds(1)[0]);
        EXPECT_FALSE(listener.Open(0, &error));
    }
    EXPECT_EQ(error, std::strerror(EMFILE));
    EXPECT_FALSE(listener.IsOpen());
}

TEST(TcpListener, ConnectionsCarryBytesBothWaysAndSeeTheirEnd) {
    TcpListener listener;
    ASSERT_TRUE(listener.Open(0, nullptr));
    const int peer = Tcp_ConnectLoopback(listener.Port());
    ASSERT_GE(peer, 0);
    EXPECT_FALSE(IsNonBlocking(peer)) << "the client side blocks";
    TcpConnection connection;
    const int waiting[] = {-1, listener.Fd()};
    Tcp_WaitReadable(waiting, 2, kAsLongAsItTakes);
    connection.fd = listener.Accept();
    ASSERT_GE(connection.fd, 0);
    EXPECT_TRUE(IsNonBlocking(connection.fd));
    EXPECT_TRUE(HasNoDelay(connection.fd));

    // Nothing waits: true, nothing added.
    std::vector<uint8_t> in = {42};
    EXPECT_TRUE(Tcp_Receive(&connection, &in));
    EXPECT_EQ(in, std::vector<uint8_t>{42});

    // One byte, then more than one receive block, in order after what was there.
    ASSERT_EQ(send(peer, "!", 1, MSG_NOSIGNAL), 1);
    const int fds[] = {connection.fd};
    Tcp_WaitReadable(fds, 1, kAsLongAsItTakes);
    EXPECT_TRUE(Tcp_Receive(&connection, &in));
    EXPECT_EQ(in, (std::vector<uint8_t>{42, '!'}));
    std::vector<uint8_t> big(40000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + i / 256);
    ASSERT_EQ(send(peer, big.data(), big.size(), MSG_NOSIGNAL), static_cast<ssize_t>(big.size()));
    in.clear();
    for (int i = 0; i < 1000 && in.size() < big.size(); ++i) {
        Tcp_WaitReadable(fds, 1, 1000);
        ASSERT_TRUE(Tcp_Receive(&connection, &in));
    }
    EXPECT_EQ(in, big);
    EXPECT_FALSE(connection.closed);

    // Sends: one byte, then an empty one.
    EXPECT_TRUE(Tcp_Send(&connection, "?", 1));
    EXPECT_TRUE(connection.pendingOut.empty());
    EXPECT_EQ(ReadAll(peer, 1), std::vector<uint8_t>{'?'});
    EXPECT_TRUE(Tcp_Send(&connection, "", 0));
    EXPECT_TRUE(Tcp_Flush(&connection));

    // The peer's end: false, and the connection is closed from then on, whatever errno held.
    close(peer);
    Tcp_WaitReadable(fds, 1, kAsLongAsItTakes);
    errno = EAGAIN;
    EXPECT_FALSE(Tcp_Receive(&connection, &in));
    EXPECT_TRUE(connection.closed);
    EXPECT_FALSE(Tcp_Receive(&connection, &in));
    EXPECT_FALSE(Tcp_Send(&connection, "x", 1));
    EXPECT_TRUE(connection.pendingOut.empty()) << "nothing is queued on a closed connection";
    EXPECT_FALSE(Tcp_Flush(&connection));
    const int fd = connection.fd;
    Tcp_Close(&connection);
    EXPECT_EQ(connection.fd, -1);
    EXPECT_FALSE(IsOpenFd(fd));
    EXPECT_FALSE(Tcp_Receive(&connection, &in));
}

// Output the system cannot take yet stays queued, in order, until later flushes send it.
TEST(TcpListener, OutputWaitsInTheQueueUntilThePeerReads) {
    TcpListener listener;
    ASSERT_TRUE(listener.Open(0, nullptr));
    const int peer = Tcp_ConnectLoopback(listener.Port());
    ASSERT_GE(peer, 0);
    const int waiting[] = {listener.Fd()};
    Tcp_WaitReadable(waiting, 1, kAsLongAsItTakes);
    TcpConnection connection;
    connection.fd = listener.Accept();
    ASSERT_GE(connection.fd, 0);
    // Small buffers on both sides, so that the queue fills at once.
    const int small = 16 << 10;
    setsockopt(connection.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> sent;
    std::vector<uint8_t> block(1 << 20);
    for (int i = 0; i < 64 && connection.pendingOut.empty(); ++i) {
        for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<uint8_t>(k * 13 + static_cast<size_t>(i));
        ASSERT_TRUE(Tcp_Send(&connection, block.data(), block.size()));
        sent.insert(sent.end(), block.begin(), block.end());
    }
    ASSERT_FALSE(connection.pendingOut.empty()) << "the system took 64 MiB unread";
    const size_t queued = connection.pendingOut.size();
    EXPECT_TRUE(std::equal(connection.pendingOut.begin(), connection.pendingOut.end(), sent.end() - queued))
        << "the queue holds the end of what was sent";
    std::vector<uint8_t> got;
    std::thread reader([&] { got = ReadAll(peer, sent.size()); });
    for (int i = 0; i < 100000 && !connection.pendingOut.empty(); ++i) {
        ASSERT_TRUE(Tcp_Flush(&connection));
        if (!connection.pendingOut.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reader.join();
    EXPECT_TRUE(connection.pendingOut.empty());
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
    close(peer);
    Tcp_Close(&connection);
    EXPECT_TRUE(connection.closed);
}

// A peer that reset the connection makes sends fail and closes it; the queue goes with the close.
TEST(TcpListener, AResetPeerClosesTheConnection) {
    TcpListener listener;
    ASSERT_TRUE(listener.Open(0, nullptr));
    const int peer = Tcp_ConnectLoopback(listener.Port());
    const int waiting[] = {listener.Fd()};
    Tcp_WaitReadable(waiting, 1, kAsLongAsItTakes);
    TcpConnection connection;
    connection.fd = listener.Accept();
    ASSERT_GE(connection.fd, 0);
    const linger abort{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(peer);
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i) {
        sent = Tcp_Send(&connection, "data", 4);
        if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(sent);
    EXPECT_TRUE(connection.closed);
    connection.pendingOut.assign(3, 1);
    Tcp_Close(&connection);
    EXPECT_TRUE(connection.pendingOut.empty());
    EXPECT_EQ(connection.fd, -1);
    // Waits with nothing to wait on return at once; a port nobody listens on refuses.
    const int none[] = {-1, -2};
    Tcp_WaitReadable(none, 2, 0);
    Tcp_WaitReadable(none, 2, -1);
    Tcp_WaitReadable(none, 0, -1);
    TcpListener gone;
    ASSERT_TRUE(gone.Open(0, nullptr));
    const uint16_t port = gone.Port();
    gone.Close();
    const int free = FreeFds(1)[0];
    EXPECT_EQ(Tcp_ConnectLoopback(port), -1);
    EXPECT_FALSE(IsOpenFd(free)) << "the refused socket was kept";
}

// ---- streams ------------------------------------------------------------------------------------

TEST(NetStream, OpensThatCannotStartSayWhyAndKeepNothing) {
    Listener listener;
    std::string error;
    EXPECT_EQ(NetStream_Open("::1", listener.port, false, 1000, &error), nullptr);
    EXPECT_EQ(error, "cannot resolve the host");
    EXPECT_EQ(NetStream_Error(nullptr), 0);
    // No descriptor for the socket, then one for the socket and none for the wake pipe.
    for (int spare : {0, 1, 2}) {
        const std::vector<int> free = FreeFds(3);
        error.clear();
        NetStream* stream = nullptr;
        {
            const FdLimit limit(free[static_cast<size_t>(spare)]);
            stream = NetStream_Open("127.0.0.1", listener.port, false, 1000, &error);
        }
        EXPECT_EQ(stream, nullptr) << spare;
        EXPECT_EQ(error, "cannot create a socket") << spare;
        for (int fd : free) EXPECT_FALSE(IsOpenFd(fd)) << spare << ": descriptor " << fd << " kept";
        NetStream_Close(stream);
    }
}

// The open's time-out also bounds each later read and write of the stream.
TEST(NetStream, ReadsAndWritesGiveUpAfterTheOpensTimeOut) {
    Listener listener;
    std::string error;
    NetStream* stream = NetStream_Open("127.0.0.1", listener.port, false, 200, &error);
    ASSERT_NE(stream, nullptr) << error;
    const int peer = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
    char c = 0;
    EXPECT_EQ(NetStream_Read(stream, &c, 1), -1);
    EXPECT_EQ(NetStream_Error(stream), EAGAIN);
    // The peer reads nothing: writes stop once the buffers are full (kept small here).
    const int small = 16 << 10;
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<uint8_t> block(1 << 20, 0x33);
    int written = 0;
    for (int i = 0; i < 64 && written >= 0; ++i)
        written = NetStream_Write(stream, block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(written, -1);
    NetStream_Close(stream);
    close(peer);
}

// ---- secure streams' ends ---------------------------------------------------------------------

// The server end of one TLS session, presenting a self-signed certificate for "localhost".
struct TlsServer {
    testsupport::TestCertificate cert;
    const std::string& pem = cert.pem;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    int fd = -1;
    // Accepts one connection on the listener and completes the handshake.
    bool Accept(int listener) {
        fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, cert.certificate);
        SSL_CTX_use_PrivateKey(context, cert.key);
        // The name the client asked for.
        SSL_CTX_set_tlsext_servername_callback(context, +[](SSL* session, int*, void* self) {
            const char* name = SSL_get_servername(session, TLSEXT_NAMETYPE_host_name);
            static_cast<TlsServer*>(self)->serverName = name ? name : "(none)";
            return SSL_TLSEXT_ERR_OK;
        });
        SSL_CTX_set_tlsext_servername_arg(context, this);
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        return SSL_accept(ssl) == 1;
    }
    std::string serverName;
    void Reset() {
        const linger abort{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(fd);
        fd = -1;
    }
    ~TlsServer() {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
        if (fd >= 0) close(fd);
    }
};

// What a secure stream reads once its peer has gone: its closing alert and a bare close end the
// stream (0), a reset is an error with its number. Bytes the session took in ahead of a read wait
// there, though the socket has none.
TEST(NetStream, SecureStreamsEndAsTheirPeerEnded) {
    enum class End { Alert, BareClose, Reset };
    const struct {
        End end;
        int read;
        int error;
    } cases[] = {{End::Alert, 0, 0}, {End::BareClose, 0, 0}, {End::Reset, -1, ECONNRESET}};
    for (const auto& c : cases) {
        const int which = static_cast<int>(c.end);
        Listener listener;
        TlsServer server;
        NetStream_SetExtraTrust(server.pem);
        std::atomic<bool> accepted{false};
        std::thread peer([&] {
            accepted = server.Accept(listener.fd);
            SSL_write(server.ssl, "ab", 2);
        });
        std::string error;
        NetStream* stream = NetStream_Open("localhost", listener.port, true, 10000, &error);
        peer.join();
        NetStream_SetExtraTrust("");
        ASSERT_NE(stream, nullptr) << which << ": " << error;
        ASSERT_TRUE(accepted) << which;
        char buffer[8] = {};
        ASSERT_EQ(NetStream_Wait(stream, 10000), 1) << which;
        ASSERT_EQ(NetStream_Read(stream, buffer, 1), 1) << which;
        EXPECT_EQ(NetStream_Wait(stream, 0), 1) << which << ": the second byte waits in the session";
        ASSERT_EQ(NetStream_Read(stream, buffer + 1, 7), 1) << which;
        EXPECT_EQ(std::string(buffer, 2), "ab");
        EXPECT_EQ(NetStream_Wait(stream, 0), 0) << which;
        if (c.end == End::Alert) SSL_shutdown(server.ssl);
        if (c.end == End::Reset) {
            server.Reset();
        } else {
            close(server.fd);
            server.fd = -1;
        }
        ASSERT_EQ(NetStream_Wait(stream, 10000), 1) << which;
        EXPECT_EQ(NetStream_Read(stream, buffer, 8), c.read) << which;
        EXPECT_EQ(NetStream_Error(stream), c.error) << which;
        NetStream_Close(stream);
    }
}

// Writes to a secure stream whose peer reset it fail, and the process lives on (no SIGPIPE).
TEST(NetStream, SecureWritesToAResetPeerFail) {
    Listener listener;
    TlsServer server;
    NetStream_SetExtraTrust(server.pem);
    std::atomic<bool> accepted{false};
    std::thread peer([&] { accepted = server.Accept(listener.fd); });
    std::string error;
    NetStream* stream = NetStream_Open("localhost", listener.port, true, 10000, &error);
    peer.join();
    NetStream_SetExtraTrust("");
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_TRUE(accepted);
    server.Reset();
    int written = 0;
    for (int i = 0; i < 200 && written >= 0; ++i) {
        written = NetStream_Write(stream, "after the reset", 15);
        if (written >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(written, -1);
    NetStream_Close(stream);
}

// A listener whose one-place queue is full: connects to it stay under way.
struct FullListener {
    int fd = -1;
    int port = 0;
    int first = -1;
    FullListener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 0);
        port = NetOs_LocalPort(fd);
        first = NetOs_CreateTcp();
        NetOs_Connect(first, Dotted("127.0.0.1"), port);  // takes the one place
    }
    ~FullListener() {
        NetOs_Close(first);
        close(fd);
    }
};

TEST(NetSocket, AConnectToAFullQueueStaysUnderWay) {
    FullListener full;
    const int pending = NetOs_CreateTcp();
    NetOs_SetNonBlocking(pending, true);
    EXPECT_EQ(NetOs_Connect(pending, Dotted("127.0.0.1"), full.port), 1);
    EXPECT_EQ(NetOs_PollConnect(pending), 0);
    EXPECT_EQ(NetOs_WaitConnect(pending, 30), 0);
    EXPECT_EQ(NetOs_WaitConnect(pending, -1), 0);
    EXPECT_EQ(NetOs_PendingError(pending), 0);
    NetOs_Close(pending);
}

// A connect that does not complete ends at the open's time-out, or soon after a cancel.
TEST(NetStream, ConnectsThatHangEndAtTheTimeOutOrWhenCancelled) {
    FullListener full;
    std::string error;
    EXPECT_EQ(NetStream_Open("127.0.0.1", full.port, false, 250, &error), nullptr);
    EXPECT_EQ(error, "connection refused or timed out");
    // Cancelled at once, and while it waits (the time-out would be ten minutes).
    std::atomic<bool> cancel{true};
    error.clear();
    EXPECT_EQ(NetStream_Open("127.0.0.1", full.port, false, 600000, &error, &cancel), nullptr);
    EXPECT_EQ(error, "connection refused or timed out");
    cancel = false;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        cancel = true;
    });
    error.clear();
    EXPECT_EQ(NetStream_Open("127.0.0.1", full.port, false, 600000, &error, &cancel), nullptr);
    canceller.join();
    EXPECT_EQ(error, "connection refused or timed out");
}

// The client names the host it wants in the handshake and checks it against the certificate;
// a peer that is no TLS server fails the handshake with the library's reason.
TEST(NetStream, SecureOpensNameTheHostAndCheckIt) {
    {
        Listener listener;
        TlsServer server;
        NetStream_SetExtraTrust(server.pem);
        std::thread peer([&] { server.Accept(listener.fd); });
        std::string error;
        NetStream* stream = NetStream_Open("localhost", listener.port, true, 10000, &error);
        peer.join();
        EXPECT_NE(stream, nullptr) << error;
        EXPECT_EQ(server.serverName, "localhost");
        NetStream_Close(stream);
    }
    {
        // The certificate names "localhost", not the address.
        Listener listener;
        TlsServer server;
        NetStream_SetExtraTrust(server.pem);
        std::thread peer([&] { server.Accept(listener.fd); });
        std::string error;
        EXPECT_EQ(NetStream_Open("127.0.0.1", listener.port, true, 10000, &error), nullptr);
        peer.join();
        EXPECT_EQ(error, std::string("certificate not trusted: ") +
                             X509_verify_cert_error_string(X509_V_ERR_IP_ADDRESS_MISMATCH));
    }
    NetStream_SetExtraTrust("");
    {
        Listener listener;
        std::thread peer([&] {
            const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            char hello[64];
            recv(fd, hello, sizeof hello, 0);
            send(fd, "HTTP/1.0 400 Bad Request\r\n\r\n", 28, MSG_NOSIGNAL);
            close(fd);
        });
        std::string error;
        EXPECT_EQ(NetStream_Open("localhost", listener.port, true, 10000, &error), nullptr);
        peer.join();
        EXPECT_EQ(error.rfind("TLS handshake: error:", 0), 0u) << error;
    }
}

// A handshake that fails gives the library's reason in its own words after "TLS handshake: ", or
// the bare words when the library names none; the reason of one failure never carries over into the
// next, and a failed open keeps no descriptor.
TEST(NetStream, FailedHandshakesGiveTheirOwnReasonAndKeepNothing) {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);  // the library's texts for its reasons
    auto reasonText = [](int reason) {
        char text[256];
        ERR_error_string_n(ERR_PACK(ERR_LIB_SSL, 0, reason), text, sizeof text);
        return std::string("TLS handshake: ") + text;
    };
    const struct {
        const char* peer;
        const char* reply;  // what the peer answers the client's hello with before it closes
        std::string error;
    } cases[] = {
        {"an HTTP server", "HTTP/1.0 400 Bad Request\r\n\r\n", reasonText(SSL_R_WRONG_VERSION_NUMBER)},
        {"a peer that hangs up", "", "TLS handshake"},
        {"an HTTP server again", "HTTP/1.0 400 Bad Request\r\n\r\n", reasonText(SSL_R_WRONG_VERSION_NUMBER)},
    };
    for (const auto& c : cases) {
        Listener listener;
        const std::vector<int> free = FreeFds(4);
        std::thread peer([&] {
            const int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            char hello[64];
            recv(fd, hello, sizeof hello, 0);
            send(fd, c.reply, std::strlen(c.reply), MSG_NOSIGNAL);
            close(fd);
        });
        std::string error;
        EXPECT_EQ(NetStream_Open("localhost", listener.port, true, 10000, &error), nullptr) << c.peer;
        peer.join();
        EXPECT_EQ(error, c.error) << c.peer;
        EXPECT_EQ(ERR_peek_error(), 0u) << c.peer << ": the library's error queue was left full";
        for (int fd : free) EXPECT_FALSE(IsOpenFd(fd)) << c.peer << ": descriptor " << fd << " kept";
    }
}

}  // namespace net_socket_test
