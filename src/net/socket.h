// The engine socket (one network endpoint: a client socket, a UDP socket, the listening socket
// of a server, or a connection a server accepted) and the server that accepts and serves
// connections. Both run on the main thread under the socket lock (network.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/wire.h"

// Socket kinds.
enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_stream = 3,
    eSocketType_datagram4 = 4,
    eSocketType_datagram5 = 5,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

inline bool Net_IsStreamKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6 || kind == 7; }
inline bool Net_IsDatagramKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }
inline bool Net_IsWebSocketKind(int32_t kind) { return kind == 6 || kind == 7; }

// Connection states.
constexpr int32_t NET_STATE_NEW = 0;
constexpr int32_t NET_STATE_AWAITING_REPLY = 1;
constexpr int32_t NET_STATE_CONNECTED = 2;
constexpr int32_t NET_STATE_CLOSED = 3;
constexpr int32_t NET_STATE_AWAITING_UPGRADE = 4;

class vxServer;

// What a read of a socket's data came to.
enum class NetRead {
    Nothing,  // nothing to read: for a server's connection, the peer closed
    Read,
    Dropped,  // the connection was closed and freed while its data was handled
};

class vxSocket {
public:
    explicit vxSocket(int32_t kind);
    // A connection a server accepted; with the flag it gets a 4096-byte receive buffer.
    vxSocket(int acceptedFd, int32_t kind, bool withReceiveBuffer);
    ~vxSocket();
    vxSocket(const vxSocket&) = delete;
    vxSocket& operator=(const vxSocket&) = delete;

    void Reset(int32_t kind);
    void AllocReceiveBuffer(int32_t size);
    void Destroy();

    // The platform half.
    bool CreateOSSocket();
    int Setup();
    int Bind(int port);
    int Listen(int backlog);
    int Connect(const char* host, int port);
    int PollConnect();
    int Write(const void* data, int length);
    int BytesAvailable() const;
    int SendTo(const char* host, int port, const void* data, int length);
    int SendBroadcast(int port, const void* data, int length);
    void Close();
    int SetTimeouts(int readMs, int writeMs);
    int SetAbortiveClose();

    // The portable half.
    int ConnectWrap(const char* host, int port, bool framed);
    void Poll();
    int ProcessZNSHandshake();
    int ReadExact(uint8_t* buffer, int count);
    int ReadPeerAddress();
    NetRead ProcessData(vxServer* server);
    void ReceiveDatagrams();
    // Hands one packet to scripts; datagram: the packet is one whole datagram.
    void DeliverPacket(const uint8_t* bytes, size_t length, int32_t messageType, bool datagram);
    int SendPacket(const uint8_t* data, int length);
    int SendUDP(const char* host, int port, const uint8_t* data, int length, bool framed);
    int SendWebSocket(const uint8_t* data, int length, bool framed, bool text);

    int fd = -1;
    int broadcastFd = -1;
    int32_t kind = 0;
    int32_t state = NET_STATE_NEW;
    bool internal = false;
    bool connectPending = false;
    bool webSocketConnecting = false;
    bool framed = false;
    bool handshakeRunning = false;
    bool reliable = false;
    int32_t handshakeState = 0;
    int64_t stepStart = 0;
    int64_t connectStart = 0;
    std::vector<uint8_t> receive;  // its size is the capacity
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> delivery;
    NetPendingBytes pending;
    int32_t id = -1;
    char peerText[64] = {};
    int32_t port = 0;
    int32_t peerPort = 0;
    int32_t readTimeout = 120;
    int32_t writeTimeout = 120;
    std::string webSocketProtocol;
    vxServer* server = nullptr;  // set for connections a server accepted

private:
    void CloseAfterOversize(uint64_t claimed);
};

class vxServer {
public:
    explicit vxServer(bool raw);
    ~vxServer();
    vxServer(const vxServer&) = delete;
    vxServer& operator=(const vxServer&) = delete;

    int Open(int32_t kind, int port, int32_t maximum, bool internalServer);
    void Destroy();
    void SetId(int32_t newId);
    bool RemoveClient(vxSocket* connection);
    void Process();
    // One packet of a connection by its state; false when the connection was freed.
    bool OnClientData(vxSocket* connection, const uint8_t* bytes, size_t length, int32_t messageType);
    // Whether the connection belongs to this server's set.
    bool Holds(const vxSocket* connection) const;
    int32_t ClientCount() const { return clients; }

    vxSocket* listening = nullptr;
    std::vector<vxSocket*> connections;  // the listening socket first; at most 1024
    std::vector<uint8_t> receive;
    int32_t id = -1;
    bool raw = false;
    int32_t kind = 0;
    int32_t maximum = 1014;
    int32_t clients = 0;

private:
    void ProcessTCP();
    void ProcessDatagrams();
    void Accept();
    void Refuse(vxSocket* connection);
    void Disconnected(vxSocket* connection);
    bool AddConnection(vxSocket* connection);
    std::vector<int> m_fds;
    std::vector<uint8_t> m_ready;
};

// Process-wide settings and services of the sockets (network.cpp).
extern int32_t g_NetConnectTimeoutMs;  // 50000 at start
extern bool g_NetAsyncConnect;         // the non-blocking-connect setting
extern bool g_NetDebug;                // -networkdebug
extern int32_t g_NetLastError;
void Network_ProcessServers();
void Console_HexDump(const uint8_t* bytes, size_t length);
void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t peerPort, const char* ip,
                              bool connected);
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType);
void Network_PostConnectResultEvent(int32_t socketId, bool succeeded);
