// Loopback TCP: a non-blocking listener bound to 127.0.0.1 and its accepted connections. Every
// call returns at once; output that cannot be sent yet stays queued on the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TcpConnection {
    int fd = -1;
    std::vector<uint8_t> pendingOut;  // bytes accepted by Send but not yet taken by the system
    bool closed = false;              // the peer left or a socket error happened
};

class TcpListener {
public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and listens. False with the reason in *error.
    bool Open(uint16_t port, std::string* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    uint16_t Port() const { return m_port; }
    // One waiting connection (made non-blocking), or -1 when none waits.
    int Accept();
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Appends what has arrived to *in. False when the peer closed the connection or it failed.
bool Tcp_Receive(TcpConnection* connection, std::vector<uint8_t>* in);
// Queues the bytes and sends as much of the queue as the system takes now. False when the
// connection failed.
bool Tcp_Send(TcpConnection* connection, const void* bytes, size_t size);
// Sends queued output. False when the connection failed.
bool Tcp_Flush(TcpConnection* connection);
void Tcp_Close(TcpConnection* connection);
// Waits at most timeoutMs for input on any of the descriptors (negative entries are skipped).
void Tcp_WaitReadable(const int* fds, int count, int timeoutMs);

// Client side for tools and tests: a blocking connection to 127.0.0.1:port, or -1.
int Tcp_ConnectLoopback(uint16_t port);
