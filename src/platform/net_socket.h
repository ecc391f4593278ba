// IPv4 sockets for the script networking layer: creation and options, bind (to the configured
// local address), listen, accept, connect with a time-out or left pending, zero-time readiness
// through poll, sends that never raise SIGPIPE, receives, datagrams, the bytes waiting, name
// resolution and broadcasts. Handles are descriptors; NETOS_NONE is "no socket".
#pragma once

#include <cstdint>

constexpr int NETOS_NONE = -1;

// Socket creation: a TCP stream or a UDP datagram socket (close-on-exec), or NETOS_NONE.
int NetOs_CreateTcp();
int NetOs_CreateUdp();
void NetOs_Close(int fd);

// Options; each returns 0 or -1 (errno kept for NetOs_LastError).
int NetOs_SetNoDelay(int fd, bool on);
int NetOs_SetLinger(int fd, bool on, int seconds);
int NetOs_SetNonBlocking(int fd, bool on);
int NetOs_SetReceiveTimeout(int fd, int milliseconds);
int NetOs_SetSendTimeout(int fd, int milliseconds);
int NetOs_SetReuseAddress(int fd);
int NetOs_SetBroadcast(int fd);

// The local address script sockets and servers bind to (dotted text; "0.0.0.0", every local
// address, at start) and the destination of broadcasts ("255.255.255.255" at start). Tests
// point both at loopback.
void NetOs_SetBindAddress(const char* dotted);
void NetOs_SetBroadcastAddress(const char* dotted);

// Loopback only (tests and sweeps): names other than "localhost" and dotted addresses do not
// resolve, and connects and datagrams to addresses outside 127.0.0.0/8 fail (ENETUNREACH), so
// nothing leaves the machine. Off at start.
void NetOs_SetLoopbackOnly(bool on);

int NetOs_Bind(int fd, int port);
int NetOs_Listen(int fd, int backlog);
// An accepted connection (non-blocking off, as accepted) or NETOS_NONE; the peer's address text
// (at most 15 characters) and port when given.
int NetOs_Accept(int fd, char* peerText, int* peerPort);
// Starts a TCP connect to the IPv4 address (network order): 0 connected, 1 under way, -1 failed.
int NetOs_Connect(int fd, uint32_t address, int port);
// Waits at most timeoutMs for a connect under way: 1 the socket became ready, 0 time-out, -1 error.
int NetOs_WaitConnect(int fd, int timeoutMs);
// The pending error of the socket (SO_ERROR), or errno when that cannot be read.
int NetOs_PendingError(int fd);
// Waits at most timeoutMs for input on the socket: 1 readable, 0 not, -1 error.
int NetOs_WaitReadable(int fd, int timeoutMs);
// A connect under way, without waiting: 0 not ready, 1 connected, -1 failed.
int NetOs_PollConnect(int fd);
// Zero-time readiness of many sockets: sets ready[i] for each readable descriptor (negative
// entries are never ready). Returns the number ready, or -1.
int NetOs_PollReadable(const int* fds, int count, uint8_t* ready);

// Send with MSG_NOSIGNAL: bytes sent or -1.
int NetOs_Send(int fd, const void* data, int length);
int NetOs_Receive(int fd, void* buffer, int length);
// The bytes waiting to be read (FIONREAD); 0 when the call fails.
int NetOs_BytesAvailable(int fd);
// One datagram: its length (or -1), the sender's address text and port.
int NetOs_ReceiveFrom(int fd, void* buffer, int length, char* senderText, int* senderPort);
// One datagram: bytes sent or -1.
int NetOs_SendTo(int fd, uint32_t address, int port, const void* data, int length);
int NetOs_SendBroadcast(int fd, int port, const void* data, int length);

// The IPv4 address of a host (network order): "localhost" is 127.0.0.1 and dotted addresses are
// taken as they are without asking the resolver; other names go to the resolver and the first
// IPv4 result is taken. False with the resolver's code in *error.
bool NetOs_Resolve(const char* host, uint32_t* address, int* error);
// "a.b.c.d" of an address in network order (at most 15 characters and the zero).
void NetOs_AddressText(uint32_t address, char* out16);
// The peer of a connected socket: its port, and its address text; -1 when unknown.
int NetOs_PeerName(int fd, char* peerText);
int NetOs_LocalPort(int fd);

int NetOs_LastError();
// The log line that names a socket error code, or null for codes without one.
const char* NetOs_ErrorLine(int code);
