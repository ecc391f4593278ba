#include "platform/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

namespace {

uint32_t s_bindAddress = htonl(INADDR_ANY);
uint32_t s_broadcastAddress = htonl(INADDR_BROADCAST);
bool s_loopbackOnly = false;

// Whether loopback-only mode refuses the address (network order).
bool Refused(uint32_t address) {
    if (!s_loopbackOnly || (ntohl(address) >> 24) == 127) return false;
    errno = ENETUNREACH;
    return true;
}

sockaddr_in Address(uint32_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = address;
    return a;
}

int SetInt(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : -1;
}

int SetTime(int fd, int name, int milliseconds) {
    timeval t{};
    if (milliseconds > 0) {
        t.tv_sec = milliseconds / 1000;
        t.tv_usec = (milliseconds % 1000) * 1000;
    }
    return setsockopt(fd, SOL_SOCKET, name, &t, sizeof t) == 0 ? 0 : -1;
}

bool ParseDotted(const char* text, uint32_t* out) {
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *out = a.s_addr;
    return true;
}

}  // namespace

int NetOs_CreateTcp() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }
int NetOs_CreateUdp() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

void NetOs_Close(int fd) {
    if (fd >= 0) close(fd);
}

int NetOs_SetNoDelay(int fd, bool on) { return SetInt(fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int NetOs_SetLinger(int fd, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : -1;
}

int NetOs_SetNonBlocking(int fd, bool on) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0 ? 0 : -1;
}

int NetOs_SetReceiveTimeout(int fd, int milliseconds) { return SetTime(fd, SO_RCVTIMEO, milliseconds); }
int NetOs_SetSendTimeout(int fd, int milliseconds) { return SetTime(fd, SO_SNDTIMEO, milliseconds); }
int NetOs_SetReuseAddress(int fd) { return SetInt(fd, SOL_SOCKET, SO_REUSEADDR, 1); }
int NetOs_SetBroadcast(int fd) { return SetInt(fd, SOL_SOCKET, SO_BROADCAST, 1); }

void NetOs_SetBindAddress(const char* dotted) {
    uint32_t a = 0;
    if (dotted && ParseDotted(dotted, &a)) s_bindAddress = a;
}

void NetOs_SetBroadcastAddress(const char* dotted) {
    uint32_t a = 0;
    if (dotted && ParseDotted(dotted, &a)) s_broadcastAddress = a;
}

void NetOs_SetLoopbackOnly(bool on) { s_loopbackOnly = on; }

int NetOs_Bind(int fd, int port) {
    const sockaddr_in a = Address(s_bindAddress, port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int NetOs_Listen(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : -1; }

int NetOs_Accept(int fd, char* peerText, int* peerPort) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    const int client = accept4(fd, reinterpret_cast<sockaddr*>(&a), &length, SOCK_CLOEXEC);
    if (client < 0) return NETOS_NONE;
    if (peerText) NetOs_AddressText(a.sin_addr.s_addr, peerText);
    if (peerPort) *peerPort = ntohs(a.sin_port);
    return client;
}

int NetOs_Connect(int fd, uint32_t address, int port) {
    if (Refused(address)) return -1;
    const sockaddr_in a = Address(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return 0;
    return (errno == EINPROGRESS || errno == EAGAIN) ? 1 : -1;
}

int NetOs_WaitConnect(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN | POLLOUT, 0};
    for (;;) {
        const int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? -1 : (n == 0 ? 0 : 1);
    }
}

int NetOs_WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    return n < 0 ? (errno == EINTR ? 0 : -1) : (n > 0 ? 1 : 0);
}

int NetOs_PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno ? errno : -1;
    return error;
}

int NetOs_PollConnect(int fd) {
    pollfd p{fd, POLLOUT, 0};
    const int n = poll(&p, 1, 0);
    if (n == 0) return 0;
    if (n < 0) return errno == EINTR ? 0 : -1;
    const int error = NetOs_PendingError(fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 1;
}

int NetOs_PollReadable(const int* fds, int count, uint8_t* ready) {
    thread_local std::vector<pollfd> set;
    set.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) set[static_cast<size_t>(i)] = pollfd{fds[i], POLLIN, 0};
    int n = 0;
    do {
        n = poll(set.data(), static_cast<nfds_t>(count), 0);
    } while (n < 0 && errno == EINTR);
    for (int i = 0; i < count; ++i)
        ready[i] = n > 0 && fds[i] >= 0 && (set[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return n;
}

int NetOs_Send(int fd, const void* data, int length) {
    if (fd < 0 || length < 0) return -1;
    const ssize_t n = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    return n < 0 ? -1 : static_cast<int>(n);
}

int NetOs_Receive(int fd, void* buffer, int length) {
    if (fd < 0 || length <= 0) return -1;
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT);
    return n < 0 ? -1 : static_cast<int>(n);
}

int NetOs_BytesAvailable(int fd) {
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0) return 0;
    return count;
}

int NetOs_ReceiveFrom(int fd, void* buffer, int length, char* senderText, int* senderPort) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    const ssize_t n =
        recvfrom(fd, buffer, static_cast<size_t>(length), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &size);
    if (n < 0) return -1;
    if (senderText) NetOs_AddressText(a.sin_addr.s_addr, senderText);
    if (senderPort) *senderPort = ntohs(a.sin_port);
    return static_cast<int>(n);
}

int NetOs_SendTo(int fd, uint32_t address, int port, const void* data, int length) {
    if (Refused(address)) return -1;
    const sockaddr_in a = Address(address, port);
    const ssize_t n = sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
                             sizeof a);
    return n < 0 ? -1 : static_cast<int>(n);
}

int NetOs_SendBroadcast(int fd, int port, const void* data, int length) {
    return NetOs_SendTo(fd, s_broadcastAddress, port, data, length);
}

bool NetOs_Resolve(const char* host, uint32_t* address, int* error) {
    if (error) *error = 0;
    if (!host) return false;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    if (ParseDotted(host, address)) return true;
    if (s_loopbackOnly) {
        if (error) *error = EAI_NONAME;
        return false;
    }
    addrinfo* list = nullptr;
    const int code = getaddrinfo(host, nullptr, nullptr, &list);
    if (code != 0) {
        if (error) *error = code;
        return false;
    }
    bool found = false;
    for (addrinfo* at = list; at && !found; at = at->ai_next) {
        if (at->ai_family != AF_INET || !at->ai_addr) continue;
        *address = reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr;
        found = true;
    }
    freeaddrinfo(list);
    if (!found && error) *error = EAI_NONAME;
    return found;
}

void NetOs_AddressText(uint32_t address, char* out16) {
    const uint32_t h = ntohl(address);
    std::snprintf(out16, 16, "%u.%u.%u.%u", (h >> 24) & 255u, (h >> 16) & 255u, (h >> 8) & 255u, h & 255u);
}

int NetOs_PeerName(int fd, char* peerText) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
    if (peerText) NetOs_AddressText(a.sin_addr.s_addr, peerText);
    return ntohs(a.sin_port);
}

int NetOs_LocalPort(int fd) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
    return ntohs(a.sin_port);
}

int NetOs_LastError() { return errno; }

const char* NetOs_ErrorLine(int code) {
    switch (code) {
        case EINTR: return "Error (WSAEINTR): interrupted system call\n";
        case EBADF: return "Error (WSAEBADF): bad file number\n";
        case EACCES: return "Error (WSAEACCES): permission denied\n";
        case EFAULT: return "Error (WSAEFAULT): bad address\n";
        case EINVAL: return "Error (WSAEINVAL): invalid argument\n";
        case EMFILE: return "Error (WSAEMFILE): too many open files\n";
        case EWOULDBLOCK: return "Error (WSAEWOULDBLOCK): operation would block\n";
        case EINPROGRESS: return "Error (WSAEINPROGRESS): operation now in progress\n";
        case EALREADY: return "Error (WSAEALREADY): operation already in progress\n";
        case ENOTSOCK: return "Error (WSAENOTSOCK): socket operation on non-socket\n";
        case EDESTADDRREQ: return "Error (WSAEDESTADDRREQ): destination address required\n";
        case EMSGSIZE: return "Error (WSAEMSGSIZE): message too long\n";
        case EPROTOTYPE: return "Error (WSAEPROTOTYPE): protocol wrong type for socket\n";
        case ENOPROTOOPT: return "Error (WSAENOPROTOOPT): bad protocol option / protocol not available\n";
        case EPROTONOSUPPORT: return "Error (WSAEPROTONOSUPPORT): protocol not suppported\n";
        case EOPNOTSUPP: return "Error (WSAEOPNOTSUPP): operation not supported on socket\n";
        case ETIMEDOUT: return "Error (WSAETIMEDOUT): Connection timed out.\n";
        case ECONNREFUSED: return "Error (WSAECONNREFUSED): Connection refused.\n";
        default: return nullptr;
    }
}
