/*
 * Runs one server: a listening socket, kept first in the same set as the connections it accepted.
 * Each network pass polls that set; a ready listening socket accepts a client, and any other has
 * its bytes read, which come back through OnClientData to be handled by the connection's state.
 * Accepted sockets sit in pool slots, except those of an internal server, so a dropped connection
 * first leaves the set and is then freed the matching way. A datagram server has just the
 * listening socket.
 */
#include <algorithm>
#include <cstring>

#include "net/network.h"
#include "net/socket.h"
#include "net/websocket.h"
#include "platform/net_socket.h"
#include "runtime/console.h"
#include "runtime/named_mutex.h"

namespace {
// Counts the listening socket too, which leaves room for 1023 clients.
constexpr size_t kSetCapacity = 1024;
}

vxServer::vxServer(bool isRaw) : raw(isRaw) { receive.assign(65536, 0); }

vxServer::~vxServer() { Destroy(); }

// Returns 0, -1, or the failing bind or listen result. When making, binding or listening fails,
// listening is null again, which turns Process into a no-op.
int vxServer::Open(int32_t serverKind, int openPort, int32_t maximumClients, bool internalServer) {
    maximum = maximumClients;
    kind = serverKind;
    if (serverKind == eSocketType_bluetooth || serverKind >= 8 || serverKind < 0) return -1;
    delete listening;
    listening = new vxSocket(serverKind);
    // Must precede Setup, which passes it on to the linger option.
    listening->internal = internalServer;
    listening->Setup();
    if (listening->fd == NETOS_NONE) {
        g_DebugConsole->Output("Error: Can't open main server socket\n");
        delete listening;
        listening = nullptr;
        return -1;
    }
    const int bound = listening->Bind(openPort);
    if (bound != 0) {
        g_DebugConsole->Output("cannot bind port ");
        delete listening;
        listening = nullptr;
        return bound;
    }
    if (Net_IsStreamKind(serverKind)) {
        const int listened = listening->Listen(5);
        if (listened != 0) {
            g_DebugConsole->Output("cannot listen on selected port");
            delete listening;
            listening = nullptr;
            return listened;
        }
    }
    // Port 0 asks the system for one: the port the socket got is the server's.
    listening->port = openPort != 0 ? openPort : NetOs_LocalPort(listening->fd);
    connections.clear();
    connections.push_back(listening);
    return 0;
}

// Deletes the listening socket only; accepted ones are dropped from the set without being deleted.
void vxServer::Destroy() {
    delete listening;
    listening = nullptr;
    connections.clear();
    receive.clear();
}

// Data events carry the socket's id, so the listening socket needs the server's for its datagrams
// to be reported under it. Open makes a new listening socket, so this has to follow it.
void vxServer::SetId(int32_t newId) {
    id = newId;
    if (listening) listening->id = newId;
}

// Compares pointers without following them, so it may be asked about a connection already deleted.
bool vxServer::Holds(const vxSocket* connection) const {
    return std::find(connections.begin(), connections.end(), connection) != connections.end();
}

// Takes the connection out of the set without freeing it. The count falls only on a real removal,
// so a second call changes nothing.
bool vxServer::RemoveClient(vxSocket* connection) {
    auto at = std::find(connections.begin(), connections.end(), connection);
    if (at == connections.end() || connection == listening) return false;
    connections.erase(at);
    --clients;
    return true;
}

bool vxServer::AddConnection(vxSocket* connection) {
    if (connections.size() >= kSetCapacity) return false;
    connections.push_back(connection);
    return true;
}

void vxServer::Process() {
    if (!listening) return;
    if (Net_IsStreamKind(kind))
        ProcessTCP();
    else
        ProcessDatagrams();
}

// For a connection not yet in a slot or the set, as it is deleted here. The address is read first
// because it comes from the open descriptor.
void vxServer::Refuse(vxSocket* connection) {
    connection->ReadPeerAddress();
    g_DebugConsole->Output("Client Refused: %s\n", connection->peerText);
    if (connection->Write("ZN:BYE", 6) < 6) g_DebugConsole->Output("send error");
    connection->Close();
    delete connection;
}

void vxServer::Accept() {
    char peer[16] = {};
    int peerPort = 0;
    const int fd = NetOs_Accept(listening->fd, peer, &peerPort);
    if (fd == NETOS_NONE) {
        if (const char* line = NetOs_ErrorLine(NetOs_LastError())) g_DebugConsole->Output("%s", line);
        return;
    }
    // The connection outlives its close for a while (TIME_WAIT); with address reuse on it, a
    // server opened again on the port binds on its retry.
    NetOs_SetReuseAddress(fd);
    auto* connection = new vxSocket(fd, kind, true);
    connection->server = this;
    // The constructor only stores the time-outs; this applies them to the accepted descriptor.
    connection->SetTimeouts(connection->readTimeout, connection->writeTimeout);
    // The client is accepted before it is turned away, so that it can be told. With a maximum of
    // 2, the third is refused.
    if (clients >= maximum) {
        Refuse(connection);
        return;
    }
    // Stays -1 for an internal server, whose connections take no slot and are deleted directly.
    int32_t slot = -1;
    if (listening->internal) {
        connection->internal = true;
    } else {
        slot = SocketPool_Alloc();
        if (slot < 0) {
            Refuse(connection);
            return;
        }
        SocketSlot* s = SocketPool_Slot(slot);
        s->serverClient = true;
        s->socket = connection;
    }
    if (!AddConnection(connection)) {
        // The set is full: the connection would never be served, so it goes at once.
        g_DebugConsole->Output("Client Refused: %s\n", peer);
        if (slot >= 0)
            FreeSocket(slot);
        else
            delete connection;
        return;
    }
    ++clients;
    connection->ReadPeerAddress();
    g_DebugConsole->Output("Client(%d) Connected: %s\n", slot, connection->peerText);
    connection->port = listening->port;
    if (slot >= 0) connection->id = slot;
    // A raw client is announced to scripts right here, a framed one only when OnClientData has
    // seen the right reply to the greeting.
    if (!raw && kind != eSocketType_ws) {
        connection->state = NET_STATE_AWAITING_REPLY;
        if (connection->Write(NET_GREETING, sizeof NET_GREETING) < static_cast<int>(sizeof NET_GREETING)) {
            RemoveClient(connection);
            g_DebugConsole->Output("send error");
            if (slot >= 0)
                FreeSocket(slot);
            else
                delete connection;
            return;
        }
    } else if (kind == eSocketType_ws) {
        connection->state = NET_STATE_AWAITING_UPGRADE;
    } else {
        connection->state = NET_STATE_CONNECTED;
        Network_PostConnectEvent(id, connection->id, connection->port, connection->peerPort, connection->peerText, true);
    }
}

void vxServer::Disconnected(vxSocket* connection) {
    g_DebugConsole->Output("Client(%d) Disconnected: %s\n", connection->id, connection->peerText);
    // Copied now because FreeSocket below ends the socket they belong to.
    const int32_t connectionPort = connection->port, peerPort = connection->peerPort;
    char peer[64];
    std::memcpy(peer, connection->peerText, sizeof peer);
    const int32_t before = connection->state;
    RemoveClient(connection);
    connection->Close();
    connection->state = NET_STATE_CLOSED;
    if (connection->internal) {
        delete connection;
        return;
    }
    const int32_t slot = FreeSocket(connection);
    // A client that never finished its handshake was not announced, so its leaving is not either.
    if (before >= NET_STATE_CONNECTED) Network_PostConnectEvent(id, slot, connectionPort, peerPort, peer, false);
}

void vxServer::ProcessTCP() {
    CNamedMutexLock hold(SocketMutex_Get());
    const size_t count = connections.size();
    m_fds.resize(count);
    m_ready.resize(count);
    for (size_t i = 0; i < count; ++i) m_fds[i] = connections[i]->fd;
    const int ready = NetOs_PollReadable(m_fds.data(), static_cast<int>(count), m_ready.data());
    if (ready == 0) return;
    if (ready < 0) {
        if (const char* line = NetOs_ErrorLine(NetOs_LastError())) g_DebugConsole->Output("%s", line);
        return;
    }
    // A copy: connections leave the set while it is served.
    const std::vector<vxSocket*> served(connections.begin(), connections.end());
    // A client accepted in this loop is not in the copy and is first read on the next pass.
    for (size_t i = 0; i < count; ++i) {
        if (!m_ready[i]) continue;
        vxSocket* connection = served[i];
        if (connection == listening) {
            Accept();
            continue;
        }
        if (!Holds(connection)) continue;  // freed while an earlier one was served
        // Nothing from a socket polled as readable is taken for a closed peer. Dropped means the
        // connection has already been freed, so it must not be touched again.
        const NetRead read = connection->ProcessData(this);
        if (read == NetRead::Nothing) Disconnected(connection);
    }
}

void vxServer::ProcessDatagrams() {
    int fds[1] = {listening->fd};
    uint8_t ready[1] = {0};
    if (NetOs_PollReadable(fds, 1, ready) <= 0 || !ready[0]) return;
    for (;;) {
        const int n = listening->BytesAvailable();
        if (n > static_cast<int>(receive.size())) receive.resize(receive.size() + 32768);
        if (n <= 0) break;
        char sender[16] = {};
        int senderPort = 0;
        const int got = NetOs_ReceiveFrom(listening->fd, receive.data(), static_cast<int>(receive.size()), sender,
                                          &senderPort);
        if (got <= 0) break;
        std::memcpy(listening->peerText, sender, sizeof sender);
        // From here on the listening socket's port is the last sender's, not the server's own.
        listening->port = listening->peerPort = senderPort;
        OnClientData(listening, receive.data(), static_cast<size_t>(got), -1);
    }
}

bool vxServer::OnClientData(vxSocket* connection, const uint8_t* bytes, size_t length, int32_t messageType) {
    switch (connection->state) {
        case NET_STATE_AWAITING_UPGRADE:
            return WebSocket_Upgrade(this, connection, bytes, length);
        case NET_STATE_AWAITING_REPLY:
            if (Net_IsClientReply(bytes, length)) {
                uint8_t answer[NET_ANSWER_BYTES];
                Net_BuildServerAnswer(answer);
                if (kind == eSocketType_ws)
                    connection->SendWebSocket(answer, sizeof answer, false, false);
                else
                    connection->Write(answer, sizeof answer);
                connection->state = NET_STATE_CONNECTED;
                if (!connection->internal)
                    Network_PostConnectEvent(id, connection->id, connection->port, connection->peerPort,
                                             connection->peerText, true);
                return true;
            }
            // The socket is freed while its own ProcessData is still running further up; the false
            // returned here makes that stop without touching it.
            g_DebugConsole->Output("ERROR: login failed\n");
            RemoveClient(connection);
            if (connection->internal)
                delete connection;
            else
                FreeSocket(connection);
            return false;
        case NET_STATE_CONNECTED:
            connection->DeliverPacket(bytes, length, messageType, !Net_IsStreamKind(kind));
            return true;
        // A datagram server's listening socket stays in NET_STATE_NEW and delivers from here;
        // stream bytes in any other state are discarded.
        default:
            if (!Net_IsStreamKind(kind)) connection->DeliverPacket(bytes, length, messageType, true);
            return true;
    }
}
