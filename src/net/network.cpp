#include "net/network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/request_text.h"
#include "net/reliable.h"
#include "net/socket.h"
#include "net/websocket.h"
#include "net/websocket_codec.h"
#include "platform/net_socket.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/named_mutex.h"
#include "runtime/shared_string.h"

int32_t g_NetConnectTimeoutMs = 50000;
bool g_NetAsyncConnect = false;
bool g_NetDebug = false;
int32_t g_NetLastError = 0;

namespace {

SocketSlot s_slots[NET_POOL_SIZE];

// The slot's socket for sends: its own, or a server's listening socket.
vxSocket* SendingSocket(const SocketSlot& slot) {
    if (slot.socket) return slot.socket;
    return slot.server ? slot.server->listening : nullptr;
}

SocketSlot* InUse(int32_t id) {
    SocketSlot* slot = SocketPool_Slot(id);
    return slot && slot->inUse ? slot : nullptr;
}

// The slot ids the step's reading pass polls, kept between steps.
std::vector<int32_t> s_readIds;
std::vector<int> s_readFds;
std::vector<uint8_t> s_ready;

// The bytes of a send built-in: the buffer's data, at most its size; false for a bad buffer or
// a negative size.
bool SendBytes(int32_t bufferId, int32_t size, const uint8_t** bytes, int* length) {
    IBuffer* buffer = Buffer_Get(bufferId);
    if (!buffer || size < 0) return false;
    *bytes = buffer->m_pData;
    *length = std::min(size, buffer->m_size);
    return true;
}

// The socket argument of the connect built-ins: a slot that holds a socket.
vxSocket* ConnectTarget(RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    SocketSlot* slot = InUse(id);
    if (id < 0 || !slot || !slot->socket || slot->serverClient) {
        Runtime_ReportError("Illegal socket index");
        return nullptr;
    }
    return slot->socket;
}

int32_t CreateSocket(int32_t kind, bool ext, int port) {
    if (kind == eSocketType_bluetooth) {
        Runtime_ReportError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (Net_IsWebSocketKind(kind) && !Network_WebSocketSupported()) {
        g_DebugConsole->Output("WebSocket is only available on Windows 8 and newer");
        return -1;
    }
    const int32_t slot = SocketPool_Alloc();
    if (slot < 0) {
        Runtime_ReportError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new vxSocket(kind);
    socket->id = slot;
    socket->AllocReceiveBuffer(65536);
    {
        CNamedMutexLock hold(SocketMutex_Get());
        s_slots[slot].socket = socket;
    }
    if (ext || kind == eSocketType_udp || kind == eSocketType_datagram4 || kind == eSocketType_datagram5)
        socket->CreateOSSocket();
    if (ext && kind != eSocketType_stream && socket->Bind(port) != 0) {
        FreeSocket(slot);
        return -1;
    }
    return slot;
}

int32_t CreateServer(int32_t kind, int port, int32_t maximum, bool raw) {
    if (maximum >= NET_MAX_SERVER_CLIENTS + 1) {
        Runtime_ReportError("Maximum number of clients for server must be less than %d on this platform",
                            NET_MAX_SERVER_CLIENTS);
        return -1;
    }
    if (maximum <= 0) {
        Runtime_ReportError("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == eSocketType_bluetooth) {
        Runtime_ReportError("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == eSocketType_wss) {
        Runtime_ReportError("Error: WSS not yet implemented");
        return -1;
    }
    CNamedMutexLock hold(SocketMutex_Get());
    const int32_t slot = SocketPool_Alloc();
    if (slot < 0) {
        Runtime_ReportError("Cannot allocate anymore sockets");
        return -1;
    }
    auto* server = new vxServer(raw);
    if (server->Open(kind, port, maximum, false) < 0) {
        delete server;
        FreeSocket(slot);
        return -1;
    }
    server->SetId(slot);
    s_slots[slot].server = server;
    return slot;
}

// ---- built-ins -------------------------------------------------------------------------------------

void F_CreateSocket(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    result = static_cast<double>(CreateSocket(Arg_GetInt32(args, 0), false, 0));
}

void F_CreateSocketExt(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    result = static_cast<double>(CreateSocket(Arg_GetInt32(args, 0), true, Arg_GetInt32(args, 1)));
}

void F_CreateServer(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    result = static_cast<double>(CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false));
}

void F_CreateServerRaw(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    result = static_cast<double>(CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), true));
}

void F_Connect(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc != 3) {
        Runtime_ReportError("Illegal argument count");
        return;
    }
    CNamedMutexLock hold(SocketMutex_Get());
    vxSocket* socket = ConnectTarget(args);
    if (!socket) return;
    const std::string host = Arg_GetString(args, 1);
    result = static_cast<double>(socket->ConnectWrap(host.c_str(), Arg_GetInt32(args, 2), true));
}

void F_ConnectRaw(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    CNamedMutexLock hold(SocketMutex_Get());
    vxSocket* socket = ConnectTarget(args);
    if (!socket) return;
    const std::string host = Arg_GetString(args, 1);
    const int port = Arg_GetInt32(args, 2);
    result = static_cast<double>(Net_IsWebSocketKind(socket->kind) ? socket->ConnectWrap(host.c_str(), port, false)
                                                                   : socket->Connect(host.c_str(), port));
}

void ConnectAsync(RValue& result, int argc, RValue* args, bool framed, bool checkCount) {
    result = -1.0;
    if (checkCount && argc != 3) {
        Runtime_ReportError("Illegal argument count");
        return;
    }
    CNamedMutexLock hold(SocketMutex_Get());
    vxSocket* socket = ConnectTarget(args);
    if (!socket) return;
    const std::string host = Arg_GetString(args, 1);
    const bool saved = g_NetAsyncConnect;
    g_NetAsyncConnect = true;
    const int started = socket->ConnectWrap(host.c_str(), Arg_GetInt32(args, 2), framed);
    g_NetAsyncConnect = saved;
    result = started >= 0 ? static_cast<double>(socket->id) : -1.0;
}

void F_ConnectAsync(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ConnectAsync(result, argc, args, true, true);
}

void F_ConnectRawAsync(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ConnectAsync(result, argc, args, false, false);
}

void F_SendPacket(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = -1.0;
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(args, 0));
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!socket || !SendBytes(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &bytes, &length)) return;
    result = static_cast<double>(Net_IsWebSocketKind(socket->kind) ? socket->SendWebSocket(bytes, length, true, false)
                                                                   : socket->SendPacket(bytes, length));
}

void F_SendRaw(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    const int32_t options = argc >= 4 ? Arg_GetInt32(args, 3) : 0;
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(args, 0));
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!socket || !SendBytes(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &bytes, &length)) return;
    if (options == 3) {
        Runtime_ReportError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
        return;
    }
    if (options > 3 || options < 0) {
        Runtime_ReportError("network_send_raw() - Invalid 'options' parameter");
        return;
    }
    if (Net_IsWebSocketKind(socket->kind)) {
        result = static_cast<double>(socket->SendWebSocket(bytes, length, false, (options & 2) != 0));
        return;
    }
    if (options & 1) {
        Runtime_ReportError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
        return;
    }
    if (options & 2) {
        Runtime_ReportError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
        return;
    }
    result = static_cast<double>(socket->Write(bytes, length));
}

void F_SendBroadcast(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    if (argc < 4) {
        Runtime_ReportError("Illegal argument count");
        return;
    }
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!Buffer_Get(Arg_GetInt32(args, 2))) {
        Runtime_ReportError("Illegal Buffer ID");
        return;
    }
    if (!SendBytes(Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), &bytes, &length)) return;
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(args, 0));
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    if (!socket) return;
    const int code = socket->SendBroadcast(Arg_GetInt32(args, 1), bytes, length);
    result = static_cast<double>(code < 0 ? code : length);
}

void SendUdp(RValue& result, RValue* args, bool framed) {
    result = -1.0;
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(args, 0));
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    const uint8_t* bytes = nullptr;
    int length = 0;
    if (!socket || !SendBytes(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), &bytes, &length)) return;
    const std::string host = Arg_GetString(args, 1);
    result = static_cast<double>(socket->SendUDP(host.c_str(), Arg_GetInt32(args, 2), bytes, length, framed));
}

void F_SendUdp(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) { SendUdp(result, args, true); }
void F_SendUdpRaw(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) { SendUdp(result, args, false); }

void F_Resolve(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    uint32_t address = 0;
    int error = 0;
    char text[16] = {};
    if (NetOs_Resolve(Arg_GetString(args, 0), &address, &error))
        NetOs_AddressText(address, text);
    else
        g_NetLastError = error;
    RValue_SetString(&result, text);
}

void F_Destroy(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    RValue_SetUndefined(&result);
    FreeSocket(Arg_GetInt32(args, 0));
}

void F_SetTimeout(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    result = 0.0;
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(args, 0));
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    if (socket) result = static_cast<double>(socket->SetTimeouts(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

void F_SetConfig(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = 0.0;
    const int32_t option = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    RValue* value = Arg_OrUndefined(args, argc, 1);
    if (option == 0) {
        g_NetConnectTimeoutMs = Arg_GetInt32(value, 0);
        return;
    }
    if (option == 1) {
        g_NetAsyncConnect = Arg_GetBool(value, 0);
        return;
    }
    if (option < 2 || option > 5) {
        result = -1.0;
        Runtime_ReportError("network_set_config : unknown parameter");
        return;
    }
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot* slot = InUse(Arg_GetInt32(value, 0));
    if (!slot) return;
    switch (option) {
        case 2:
        case 3:
            if (slot->server) {
                Runtime_ReportError(option == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                                : "unable to disable reliable UDP on a server it must be a socket");
                return;
            }
            Reliable_Enable(slot->socket, option == 2);
            return;
        case 4:
            if (vxSocket* socket = SendingSocket(*slot)) result = static_cast<double>(socket->SetAbortiveClose());
            return;
        default:
            if (slot->server) {
                Runtime_ReportError("unable to set WS Protocol on a server it must be a socket");
                return;
            }
        {
            // The text goes into the upgrade request's header as it is.
            const char* text = Arg_GetString(Arg_OrUndefined(args, argc, 2), 0);
            const std::string why = RequestText_Refusal(text ? text : "", RequestText::Value, WEBSOCKET_PROTOCOL_LIMIT);
            if (!why.empty()) {
                Runtime_ReportError("unable to set WS Protocol: the text %s", why.c_str());
                return;
            }
            slot->socket->webSocketProtocol = text ? text : "";
            return;
        }
    }
}

const BuiltinDef kNetworkBuiltins[] = {
    {"network_create_socket", F_CreateSocket, 1},
    {"network_create_socket_ext", F_CreateSocketExt, 2},
    {"network_create_server", F_CreateServer, 3},
    {"network_create_server_raw", F_CreateServerRaw, 3},
    {"network_connect", F_Connect, 3},
    {"network_connect_raw", F_ConnectRaw, 3},
    {"network_connect_async", F_ConnectAsync, 3},
    {"network_connect_raw_async", F_ConnectRawAsync, 3},
    {"network_send_packet", F_SendPacket, 3},
    {"network_send_raw", F_SendRaw, 3},
    {"network_send_broadcast", F_SendBroadcast, 3},
    {"network_send_udp", F_SendUdp, 5},
    {"network_send_udp_raw", F_SendUdpRaw, 5},
    {"network_resolve", F_Resolve, 1},
    {"network_destroy", F_Destroy, 1},
    {"network_set_timeout", F_SetTimeout, 3},
    {"network_set_config", F_SetConfig, -1},
};

// The "ip" and "port" of events about a slot: its socket's, or its server's listening socket's.
void AddAddress(int32_t map, int32_t id) {
    SocketSlot* slot = SocketPool_Slot(id);
    vxSocket* socket = slot ? SendingSocket(*slot) : nullptr;
    DsMap_AddStringLocked(map, "ip", socket ? socket->peerText : "");
    DsMap_AddRealLocked(map, "port", socket ? socket->port : 0);
}

}  // namespace

// ---- the pool --------------------------------------------------------------------------------------

CNamedMutex& SocketMutex_Get() {
    static CNamedMutex* s_mutex = new CNamedMutex("SocketMutex");
    return *s_mutex;
}
void SocketMutex_Lock() { SocketMutex_Get().Lock(); }
void SocketMutex_Unlock() { SocketMutex_Get().Unlock(); }

SocketSlot* SocketPool_Slot(int32_t slot) {
    return slot >= 0 && slot < NET_POOL_SIZE ? &s_slots[slot] : nullptr;
}

int32_t SocketPool_Alloc() {
    CNamedMutexLock hold(SocketMutex_Get());
    for (int32_t i = 0; i < NET_POOL_SIZE; ++i) {
        if (s_slots[i].inUse) continue;
        s_slots[i] = SocketSlot{};
        s_slots[i].inUse = true;
        return i;
    }
    return -1;
}

void FreeSocket(int32_t id) {
    if (id < 0 || id >= NET_POOL_SIZE) {
        g_DebugConsole->Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    CNamedMutexLock hold(SocketMutex_Get());
    SocketSlot& slot = s_slots[id];
    if (!slot.inUse) return;
    slot.inUse = slot.serverClient = false;
    if (vxServer* server = slot.server) {
        for (SocketSlot& other : s_slots) {
            if (!other.serverClient || !other.socket || !server->RemoveClient(other.socket)) continue;
            delete other.socket;
            other = SocketSlot{};
        }
        delete server;
    }
    if (vxSocket* socket = slot.socket) {
        for (SocketSlot& other : s_slots)
            if (other.inUse && other.server) other.server->RemoveClient(socket);
        socket->Close();
        socket->state = NET_STATE_CLOSED;
        delete socket;
    }
    slot.socket = nullptr;
    slot.server = nullptr;
}

int32_t FreeSocket(vxSocket* socket) {
    CNamedMutexLock hold(SocketMutex_Get());
    for (int32_t i = 0; i < NET_POOL_SIZE; ++i) {
        if (s_slots[i].inUse && s_slots[i].socket == socket) {
            FreeSocket(i);
            return i;
        }
    }
    return -1;
}

bool Network_WebSocketSupported() { return true; }

void Network_SetDebug(bool on) { g_NetDebug = on; }

void Network_Init() {
    {
        CNamedMutexLock hold(SocketMutex_Get());
        for (SocketSlot& slot : s_slots) slot = SocketSlot{};
    }
    Function_AddGroup(kNetworkBuiltins, static_cast<int32_t>(std::size(kNetworkBuiltins)));
}

void Network_Shutdown() {
    for (int32_t i = 0; i < NET_POOL_SIZE; ++i) FreeSocket(i);
    NetProtocol_Shutdown();
    g_NetConnectTimeoutMs = 50000;
    g_NetAsyncConnect = false;
}

void Network_ProcessServers() {
    CNamedMutexLock hold(SocketMutex_Get());
    for (SocketSlot& slot : s_slots)
        if (slot.inUse && slot.server) slot.server->Process();
}

void Network_Process() {
    CNamedMutexLock hold(SocketMutex_Get());
    Reliable_Process();
    s_readIds.clear();
    s_readFds.clear();
    for (int32_t i = 0; i < NET_POOL_SIZE; ++i) {
        SocketSlot& slot = s_slots[i];
        if (!slot.inUse) continue;
        if (slot.server) {
            slot.server->Process();
            continue;
        }
        vxSocket* socket = slot.socket;
        if (!socket) continue;
        socket->Poll();
        if (socket->receive.empty() || slot.serverClient || socket->connectPending || socket->webSocketConnecting ||
            socket->handshakeRunning || socket->fd == NETOS_NONE)
            continue;
        s_readIds.push_back(i);
        s_readFds.push_back(socket->fd);
    }
    if (s_readIds.empty()) return;
    // One zero-time poll over every socket to read; only those with input are read.
    s_ready.resize(s_readIds.size());
    if (NetOs_PollReadable(s_readFds.data(), static_cast<int>(s_readFds.size()), s_ready.data()) <= 0) return;
    for (size_t i = 0; i < s_readIds.size(); ++i) {
        if (!s_ready[i]) continue;
        SocketSlot& slot = s_slots[s_readIds[i]];
        vxSocket* socket = slot.socket;
        if (!slot.inUse || !socket || socket->fd != s_readFds[i]) continue;
        if (Net_IsStreamKind(socket->kind))
            socket->ProcessData(nullptr);
        else
            socket->ReceiveDatagrams();
    }
}

// ---- events and the dump ---------------------------------------------------------------------------

// Each event's map is filled under the map lock and posted after it: the request list is locked
// before the map lock wherever a request is made or freed, so posting under the map lock would
// take the two in the other order.
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected) {
    int32_t map;
    {
        DsMutexLock hold;
        map = DsMap_CreateWithPairs(0);
        DsMap_AddRealLocked(map, "type", connected ? 1 : 2);
        DsMap_AddRealLocked(map, "id", serverId);
        DsMap_AddRealLocked(map, "socket", socketId);
        DsMap_AddRealLocked(map, "port", port);
        DsMap_AddRealLocked(map, "other_port", peerPort);
        DsMap_AddStringLocked(map, "ip", ip ? ip : "");
    }
    Async_PostMapEvent(map, NET_ASYNC_EVENT);
}

namespace {
// A socket's event map, filled under the socket and map locks and posted after them (no buffer: -1).
template <class Fill>
void PostSocketEvent(int32_t buffer, Fill fill) {
    int32_t map;
    {
        CNamedMutexLock holdSockets(SocketMutex_Get());
        DsMutexLock hold;
        map = DsMap_CreateWithPairs(0);
        fill(map);
    }
    Async_PostMapBufferEvent(map, buffer, NET_ASYNC_EVENT);
}
}  // namespace

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType) {
    PostSocketEvent(buffer, [&](int32_t map) {
        DsMap_AddRealLocked(map, "type", 3);
        DsMap_AddRealLocked(map, "id", socketId);
        DsMap_AddRealLocked(map, "buffer", buffer);
        DsMap_AddRealLocked(map, "size", size);
        AddAddress(map, socketId);
        if (messageType > 0) DsMap_AddRealLocked(map, "message_type", messageType);
    });
}

void Network_PostConnectResultEvent(int32_t socketId, bool succeeded) {
    PostSocketEvent(-1, [&](int32_t map) {
        DsMap_AddRealLocked(map, "type", 4);
        DsMap_AddRealLocked(map, "socket", socketId);
        DsMap_AddRealLocked(map, "id", socketId);
        DsMap_AddRealLocked(map, "succeeded", succeeded ? 1 : 0);
        AddAddress(map, socketId);
    });
}

void Console_HexDump(const uint8_t* bytes, size_t length) {
    for (size_t at = 0; at < length; at += 16) {
        const size_t n = std::min<size_t>(16, length - at);
        std::string line(128, '\0');
        int used = std::snprintf(line.data(), line.size(), "%08x :: ", static_cast<unsigned>(at));
        std::string text = line.substr(0, static_cast<size_t>(used));
        char cell[8];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(cell, sizeof cell, " %02x", bytes[at + i]);
            text += cell;
        }
        text += '\t';
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = bytes[at + i];
            const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            text += ' ';
            text += shown ? static_cast<char>(c) : '.';
        }
        text += '\n';
        g_DebugConsole->Output("%s", text.c_str());
    }
}

