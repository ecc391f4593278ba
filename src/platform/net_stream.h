// A client byte stream over TCP, optionally secured with TLS, for connections that a thread of
// their own drives (the WebSocket client). TLS always verifies the peer: the system's default
// trust store, the host name checked against the certificate, the name sent for virtual hosts.
// Connections honour the loopback-only mode of net_socket.h.
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <string>

struct NetStream;

// Connects to host:port within timeoutMs and, when secure, completes the TLS handshake. Null on
// failure, with the reason in *error. Setting *cancel gives up the connect within 100 ms.
NetStream* NetStream_Open(const char* host, int port, bool secure, int timeoutMs, std::string* error,
                          const std::atomic<bool>* cancel = nullptr);
// Writes every byte: the length, or -1.
int NetStream_Write(NetStream* stream, const void* data, int length);
// Reads what is there (blocking while nothing is): bytes read, 0 when the peer closed, -1 error.
int NetStream_Read(NetStream* stream, void* buffer, int length);
// Waits at most timeoutMs for input: 1 input waits, 0 none (or woken by NetStream_Wake), -1 error.
int NetStream_Wait(NetStream* stream, int timeoutMs);
// The system's error number of the last read or wait that failed (EPROTO for a TLS failure that
// names none), 0 when none has.
int NetStream_Error(const NetStream* stream);
// Ends a NetStream_Wait under way in another thread at once.
void NetStream_Wake(NetStream* stream);
void NetStream_Close(NetStream* stream);

// Tests only: one more certificate (PEM) that TLS connections trust; empty text removes it.
void NetStream_SetExtraTrust(const std::string& pem);

// Cryptographically random bytes (masking keys, handshake nonces).
void NetOs_RandomBytes(void* out, size_t length);
