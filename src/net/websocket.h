// WebSocket connections (socket kinds 6 and 7, and a kind 6 server's connections waiting for
// their upgrade request): the sockets, servers and the network pass call these directly, as they
// call the reliable datagrams (reliable.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/socket.h"

// Starts the WebSocket connection of a kind 6 or 7 socket: 0 started, negative failed.
int WebSocket_Connect(vxSocket* socket, const char* url, int port);
// A WebSocket message (framed: with the 12-byte header): the payload length or -1.
int WebSocket_Send(vxSocket* socket, const uint8_t* data, int length, bool framed, bool text);
// The opening handshake of a kind 6 server's connection; false when the connection was freed.
bool WebSocket_Upgrade(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length);
// Every network pass, for a kind 6 or 7 client socket: its connection, handshake and messages.
void WebSocket_Poll(vxSocket* socket);
// Bytes read on a kind 6 server's connection (its upgrade request or frames).
NetRead WebSocket_ServerData(vxServer* server, vxSocket* connection, const uint8_t* bytes, size_t length);
// A socket is being destroyed: whatever the WebSocket side keeps for it goes.
void WebSocket_SocketDestroyed(vxSocket* socket);
// Network shutdown: the WebSocket and reliable-datagram state of the process is freed.
void NetProtocol_Shutdown();
