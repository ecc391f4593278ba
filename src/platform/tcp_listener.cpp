/*
 * Moves bytes through POSIX sockets, treating a full or empty socket as a normal pause and an
 * error or the peer's end as the close of the connection. Input goes from Accept to Tcp_Receive;
 * output goes from Tcp_Send through pendingOut to Tcp_Flush. The listener keeps no record of what
 * Accept returns, so the caller owns that descriptor. Once closed is set, receiving and sending
 * refuse at once, but the descriptor stays open until Tcp_Close.
 */
#include "platform/tcp_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const int one = 1;
    // Small writes go out at once instead of being held back to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

TcpListener::~TcpListener() { Close(); }

bool TcpListener::Open(uint16_t port, std::string* error) {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    const int one = 1;
    // Lets the port be bound again soon after a restart, while old connections on it still linger
    // in the system.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        if (error) *error = std::strerror(errno);
        close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    // With port 0 the system chose the number, so the real one is read back for Port().
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    SetNonBlocking(fd);
    m_fd = fd;
    return true;
}

void TcpListener::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_port = 0;
}

int TcpListener::Accept() {
    if (m_fd < 0) return -1;
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    // On Linux an accepted socket does not inherit non-blocking mode from its listener, and
    // Tcp_Receive would hang in recv without it.
    SetNonBlocking(fd);
    return fd;
}

bool Tcp_Receive(TcpConnection* connection, std::vector<uint8_t>* in) {
    if (connection->fd < 0 || connection->closed) return false;
    uint8_t block[16384];
    for (;;) {
        // Reads until the socket runs dry. A result of 0 means the peer has ended its side and
        // falls through to closed. Bytes appended before that stay in *in, so they are worth
        // handling even after false.
        const ssize_t got = recv(connection->fd, block, sizeof block, 0);
        if (got > 0) {
            in->insert(in->end(), block, block + got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        connection->closed = true;
        return false;
    }
}

bool Tcp_Flush(TcpConnection* connection) {
    if (connection->fd < 0 || connection->closed) return false;
    size_t done = 0;
    std::vector<uint8_t>& out = connection->pendingOut;
    while (done < out.size()) {
        // MSG_NOSIGNAL turns a write to a vanished peer into an error result; otherwise SIGPIPE
        // could end the process.
        const ssize_t sent = send(connection->fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        connection->closed = true;
        return false;
    }
    // Keeps the unsent tail: if 6 of 10 bytes were taken, the last 4 move to the front for the
    // next flush.
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
    return true;
}

bool Tcp_Send(TcpConnection* connection, const void* bytes, size_t size) {
    if (connection->fd < 0 || connection->closed) return false;
    const auto* p = static_cast<const uint8_t*>(bytes);
    connection->pendingOut.insert(connection->pendingOut.end(), p, p + size);
    return Tcp_Flush(connection);
}

void Tcp_Close(TcpConnection* connection) {
    if (connection->fd >= 0) close(connection->fd);
    connection->fd = -1;
    connection->closed = true;
    connection->pendingOut.clear();
}

void Tcp_WaitReadable(const int* fds, int count, int timeoutMs) {
    pollfd polls[8];
    int n = 0;
    for (int i = 0; i < count && n < 8; ++i) {
        if (fds[i] < 0) continue;
        polls[n].fd = fds[i];
        polls[n].events = POLLIN;
        polls[n].revents = 0;
        ++n;
    }
    if (n == 0) {
        // With nothing to poll it still sleeps for the timeout, so a caller's loop does not spin.
        if (timeoutMs > 0) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    poll(polls, static_cast<nfds_t>(n), timeoutMs);
}

int Tcp_ConnectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}
