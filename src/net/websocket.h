// Where WebSocket connections (socket kinds 6 and 7, and a kind 6 server's connections waiting
// for their upgrade request) and reliable datagrams (network_set_config options 2 and 3) join
// the sockets. Their protocol module installs these; until then a WebSocket connect fails with a
// log line, a WebSocket send gives -1, a connection waiting for its upgrade is dropped, and the
// reliable-datagram options log that they are not available. NetProtocol_Install (below) fills
// them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/socket.h"

struct NetProtocolHooks {
    // Starts the WebSocket connection of a kind 6 or 7 socket: 0 started, negative failed.
    int (*webSocketConnect)(vxSocket* socket, const char* url, int port) = nullptr;
    // A WebSocket message (framed: with the 12-byte header): the payload length or -1.
    int (*webSocketSend)(vxSocket* socket, const uint8_t* data, int length, bool framed, bool text) = nullptr;
    // The opening handshake of a kind 6 server's connection; false when the connection was freed.
    bool (*webSocketUpgrade)(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) = nullptr;
    // Reliable datagrams on (true) or off for a socket.
    void (*reliableEnable)(vxSocket* socket, bool on) = nullptr;
    // Every network pass, for a kind 6 or 7 client socket: its connection, handshake and messages.
    void (*webSocketPoll)(vxSocket* socket) = nullptr;
    // Bytes read on a kind 6 server's connection (its upgrade request or frames).
    NetRead (*webSocketServerData)(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length) = nullptr;
    // A socket is being destroyed: whatever the protocols keep for it goes.
    void (*socketDestroyed)(vxSocket* socket) = nullptr;
    // network_send_udp on a socket with reliable datagrams on.
    int (*reliableSend)(vxSocket* socket, const char* host, int port, const uint8_t* data, int length) = nullptr;
    // A datagram a reliable socket received: the payload's offset, or -1 when it was consumed or dropped.
    int (*reliableIncoming)(vxSocket* socket, const uint8_t* bytes, size_t length, const char* sender,
                            int senderPort) = nullptr;
    // The network pass: acknowledgements and resends.
    void (*reliableProcess)() = nullptr;
    // Network shutdown: the protocols' process-wide state is freed.
    void (*shutdown)() = nullptr;
};
NetProtocolHooks& Net_ProtocolHooks();

inline bool WebSocket_ClientAvailable() { return Net_ProtocolHooks().webSocketConnect != nullptr; }
inline int WebSocket_Send(vxSocket* socket, const uint8_t* data, int length, bool framed, bool text) {
    return Net_ProtocolHooks().webSocketSend ? Net_ProtocolHooks().webSocketSend(socket, data, length, framed, text) : -1;
}

// Installs the WebSocket and reliable-datagram protocols into the hooks above.
void NetProtocol_Install();
