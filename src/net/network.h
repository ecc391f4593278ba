// Script networking: the socket pool behind the ids scripts see (1024 slots under the re-entrant
// lock "SocketMutex"), the network_* built-ins, the step's network pass, and start-up and
// shutdown. What happens to sockets outside a built-in call reaches scripts as the asynchronous
// Other event 68 with a map of type 1 (client connected), 2 (client gone), 3 (data) or 4
// (connect result).
#pragma once

#include <cstdint>

class CNamedMutex;
class vxSocket;
class vxServer;

constexpr int32_t NET_POOL_SIZE = 1024;
constexpr int32_t NET_MAX_SERVER_CLIENTS = 1014;
constexpr int32_t NET_ASYNC_EVENT = 68;

struct SocketSlot {
    bool inUse = false;
    bool serverClient = false;  // a connection a server accepted
    vxSocket* socket = nullptr;
    vxServer* server = nullptr;
};

// Clears every slot and registers the 17 built-ins (once a start-up).
void Network_Init();
// The step's network pass: pending connects and handshakes, servers, and every socket's data.
void Network_Process();
// Frees every slot.
void Network_Shutdown();
void Network_SetDebug(bool on);
bool Network_WebSocketSupported();

CNamedMutex& SocketMutex_Get();
void SocketMutex_Lock();
void SocketMutex_Unlock();
// The first free slot, now in use; -1 when none is free.
int32_t SocketPool_Alloc();
SocketSlot* SocketPool_Slot(int32_t slot);  // null outside 0-1023
void FreeSocket(int32_t slot);
// Frees the in-use slot holding the socket: its slot, or -1.
int32_t FreeSocket(vxSocket* socket);
