/*
 * Implements one socket, be it a client, a server's connection or a datagram socket: platform
 * options, connecting, the framed handshake, receiving and sending. A synchronous connect finishes
 * inside ConnectWrap; an asynchronous one is only started there and carried on by Poll, which
 * posts the result. Stream bytes go from ProcessData through the packet splitter to DeliverSplit,
 * for a server's connection on through its OnClientData, and end in DeliverPacket, which fills a
 * new buffer and posts the data event. The receive, delivery and scratch buffers are reused from
 * call to call, so two threads must not use one socket at once.
 */
#include "net/socket.h"

#include <algorithm>
#include <cstring>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "net/network.h"
#include "net/reliable.h"
#include "net/websocket.h"
#include "platform/net_socket.h"
#include "runtime/console.h"
#include "runtime/timing.h"

namespace {

void LogSocketError(int code) {
    if (const char* line = NetOs_ErrorLine(code)) g_DebugConsole->Output("%s", line);
}

// Whether the connect (or handshake) that started at start is still within the time-out.
bool InTime(int64_t start) {
    // Widened to 64 bits before the multiplication, so a long time-out cannot overflow: 4000 ms
    // becomes 4,000,000 microseconds.
    return Timer_GetMicros() - start <= static_cast<int64_t>(g_NetConnectTimeoutMs) * 1000;
}

struct SplitTarget {
    vxSocket* socket;
    vxServer* server;
    int32_t messageType;
};

// Gets each packet from the splitter. False is passed on from OnClientData when the socket has
// been freed, and the splitter must then stop without touching its state; a client socket always
// goes on.
bool DeliverSplit(void* context, const uint8_t* packet, size_t size) {
    auto* target = static_cast<SplitTarget*>(context);
    if (target->server) return target->server->OnClientData(target->socket, packet, size, target->messageType);
    target->socket->DeliverPacket(packet, size, target->messageType, false);
    return true;
}

}  // namespace

vxSocket::vxSocket(int32_t k) { Reset(k); }

// Takes over an accepted descriptor. Reset has to come first, as it sets fd to NETOS_NONE. Without
// the receive buffer ProcessData returns Nothing, which a server takes for a disconnect.
vxSocket::vxSocket(int acceptedFd, int32_t k, bool withReceiveBuffer) {
    Reset(k);
    fd = acceptedFd;
    if (withReceiveBuffer) AllocReceiveBuffer(4096);
}

vxSocket::~vxSocket() { Destroy(); }

// Sets the starting values and closes nothing, so on a socket in use it would lose both
// descriptors. It also clears the global g_NetLastError, so creating any socket wipes the last
// error.
void vxSocket::Reset(int32_t k) {
    fd = broadcastFd = NETOS_NONE;
    kind = k;
    state = NET_STATE_NEW;
    internal = connectPending = webSocketConnecting = framed = handshakeRunning = reliable = false;
    handshakeState = 0;
    stepStart = connectStart = 0;
    receive.clear();
    peerText[0] = '\0';
    port = peerPort = 0;
    readTimeout = writeTimeout = 120;
    server = nullptr;
    g_NetLastError = 0;
}

void vxSocket::AllocReceiveBuffer(int32_t size) { receive.assign(static_cast<size_t>(size > 0 ? size : 0), 0); }

// The WebSocket module is told first, while the members are still intact. NetOs_Close is also
// reached with NETOS_NONE, for a socket that never opened or never broadcast, and has to accept
// it.
void vxSocket::Destroy() {
    WebSocket_SocketDestroyed(this);
    receive.clear();
    receive.shrink_to_fit();
    delivery.clear();
    scratch.clear();
    webSocketProtocol.clear();
    Close();
    NetOs_Close(broadcastFd);
    broadcastFd = NETOS_NONE;
    pending.data.clear();
}

// ---- the platform half ---------------------------------------------------------------------------

bool vxSocket::CreateOSSocket() {
    if (fd != NETOS_NONE) return true;
    fd = kind == eSocketType_udp ? NetOs_CreateUdp() : NetOs_CreateTcp();
    return fd != NETOS_NONE;
}

// Makes the descriptor if there is none and sets its options. eSocketType_stream is turned away
// before a descriptor exists.
int vxSocket::Setup() {
    if (!Net_IsStreamKind(kind) && kind != eSocketType_udp) return -1;
    if (kind == eSocketType_stream) return -1;
    if (fd == NETOS_NONE && !CreateOSSocket()) {
        g_DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    // No-delay and linger belong to TCP, so UDP skips them. An internal socket gets a zero linger,
    // which makes its close abortive.
    if (kind != eSocketType_udp) {
        if (NetOs_SetNoDelay(fd, true) != 0) {
            g_DebugConsole->Output("Error (0x%8x): Could not set socket option\n", NetOs_LastError());
            return -1;
        }
        if (NetOs_SetLinger(fd, internal, 0) != 0) {
            g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", NetOs_LastError());
            return -1;
        }
    }
    if (NetOs_SetNonBlocking(fd, true) != 0) g_DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    int result = NetOs_SetReceiveTimeout(fd, readTimeout);
    if (result == 0) result = NetOs_SetSendTimeout(fd, writeTimeout);
    return result;
}

// The first try leaves address reuse off; it is switched on only after a failure, and the second
// result is final.
int vxSocket::Bind(int bindPort) {
    int result = NetOs_Bind(fd, bindPort);
    if (result != 0) {
        g_DebugConsole->Output("Error (0x%8x): Can't bind port\n", NetOs_LastError());
        g_DebugConsole->Output("Setting SO_REUSEADDR and retrying...\n");
        NetOs_SetReuseAddress(fd);
        result = NetOs_Bind(fd, bindPort);
        if (result != 0)
            g_DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", NetOs_LastError());
    }
    return result;
}

int vxSocket::Listen(int backlog) {
    const int result = NetOs_Listen(fd, backlog);
    if (result != 0) g_DebugConsole->Output("Error: Can't listen to socket\n");
    return result;
}

// Makes a TCP connection whatever the kind. 0 means connected in synchronous mode, but only
// started when g_NetAsyncConnect is on; -1 means failure.
int vxSocket::Connect(const char* host, int connectPort) {
    uint32_t address = 0;
    int error = 0;
    if (!NetOs_Resolve(host, &address, &error)) {
        g_NetLastError = error;
        return -1;
    }
    NetOs_AddressText(address, peerText);
    port = connectPort;
    if (fd == NETOS_NONE) {
        fd = NetOs_CreateTcp();
        if (fd == NETOS_NONE) return -1;
    }
    NetOs_SetNoDelay(fd, true);
    // Client connections close abortively: a close resets the connection at once.
    if (NetOs_SetLinger(fd, true, 0) != 0)
        g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", NetOs_LastError());
    if (NetOs_SetNonBlocking(fd, true) != 0)
        g_DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(NetOs_LastError()));
    const int started = NetOs_Connect(fd, address, connectPort);
    // Negative is an immediate refusal, 0 a connection made at once, and more than 0 one still
    // under way.
    if (started < 0) {
        // Refused at once (as loopback does): the same lines as a refusal noticed while waiting.
        LogSocketError(NetOs_LastError());
        if (!g_NetAsyncConnect) g_DebugConsole->Output("Socket error connecting\n");
        Close();
        g_NetLastError = -1;
        return -1;
    }
    if (g_NetAsyncConnect) {
        connectPending = true;
        // Restarted here, so the time spent resolving the name does not count against the
        // time-out.
        connectStart = Timer_GetMicros();
        return 0;
    }
    const int ready = started == 0 ? 1 : NetOs_WaitConnect(fd, g_NetConnectTimeoutMs);
    if (ready == 1) {
        // A finished wait does not mean success: a refused connection ends it too, and the pending
        // error tells them apart.
        const int error = NetOs_PendingError(fd);
        if (error == 0) {
            // Back to blocking mode, so later sends wait for room instead of failing when the
            // system's buffer is full. An asynchronous connection stays non-blocking.
            NetOs_SetNonBlocking(fd, false);
            // Blocking sends still give up after the write time-out, so a peer that stops
            // reading cannot hold the runner.
            NetOs_SetReceiveTimeout(fd, readTimeout);
            NetOs_SetSendTimeout(fd, writeTimeout);
            return 0;
        }
        LogSocketError(error);
        g_DebugConsole->Output("Socket error connecting\n");
    } else {
        g_DebugConsole->Output("Socket timeout connecting\n");
    }
    Close();
    g_NetLastError = -1;
    return -1;
}

int vxSocket::PollConnect() { return NetOs_PollConnect(fd); }

int vxSocket::Write(const void* data, int length) { return NetOs_Send(fd, data, length); }

int vxSocket::BytesAvailable() const { return NetOs_BytesAvailable(fd); }

// Returns 0 when everything went out, -1 when the name did not resolve, -2 on a send error and -3
// when fewer bytes went out than asked.
int vxSocket::SendTo(const char* host, int toPort, const void* data, int length) {
    uint32_t address = 0;
    int error = 0;
    if (!NetOs_Resolve(host, &address, &error)) return -1;
    const int sent = NetOs_SendTo(fd, address, toPort, data, length);
    if (sent < 0) {
        LogSocketError(NetOs_LastError());
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Uses a UDP socket of its own, made at the first broadcast and kept until Destroy, so fd is left
// alone and its kind does not matter. Results are those of SendTo, with -1 when that socket cannot
// be made.
int vxSocket::SendBroadcast(int toPort, const void* data, int length) {
    if (broadcastFd == NETOS_NONE) {
        broadcastFd = NetOs_CreateUdp();
        if (broadcastFd == NETOS_NONE) return -1;
        NetOs_SetBroadcast(broadcastFd);
    }
    const int sent = NetOs_SendBroadcast(broadcastFd, toPort, data, length);
    if (sent < 0) {
        LogSocketError(NetOs_LastError());
        return -2;
    }
    return sent < length ? -3 : 0;
}

// Clearing fd keeps a second close from hitting a descriptor the system has since given to another
// socket. The broadcast socket stays open until Destroy.
void vxSocket::Close() {
    NetOs_Close(fd);
    fd = NETOS_NONE;
}

// The values are stored even when setting them fails, and Setup, Connect and Poll apply the stored
// ones later.
int vxSocket::SetTimeouts(int readMs, int writeMs) {
    readTimeout = readMs;
    writeTimeout = writeMs;
    int result = NetOs_SetReceiveTimeout(fd, readMs);
    if (result == 0) result = NetOs_SetSendTimeout(fd, writeMs);
    return result;
}

int vxSocket::SetAbortiveClose() {
    if (NetOs_SetLinger(fd, true, 0) != 0) {
        const int error = NetOs_LastError();
        g_DebugConsole->Output("Error (0x%08x): Could not set socket option\n", error);
        return error;
    }
    return 0;
}

// ---- connecting and the handshake ---------------------------------------------------------------

int vxSocket::ConnectWrap(const char* host, int connectPort, bool framedConnection) {
    // For TCP kinds the result is 0 or negative. In synchronous mode 0 means ready for use,
    // handshake included; in asynchronous mode Poll reports the outcome later.
    framed = framedConnection;
    connectStart = Timer_GetMicros();
    if (Net_IsWebSocketKind(kind)) return WebSocket_Connect(this, host, connectPort);
    const int result = Connect(host, connectPort);
    if (result != 0) {
        g_DebugConsole->Output("Socket ConnectWrap failed error:%d\n", result);
        return result > 0 ? -1 : result;
    }
    if (g_NetAsyncConnect) {
        g_DebugConsole->Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                               framed ? 1 : 0, id);
        return 0;
    }
    if (framed) {
        handshakeState = 0;
        // Ends even with a silent peer, because each waiting step has its own time-out.
        for (;;) {
            const int step = ProcessZNSHandshake();
            if (step == 2) break;
            if (step == 0) {
                webSocketConnecting = false;
                Close();
                return -1;
            }
            // The peer may be a server in this same process. It has to be served here to send its
            // greeting, or the handshake would just run into its time-out.
            Network_ProcessServers();
            // Waits a moment for the peer rather than spinning; servers of this runner are
            // served again on the next turn.
            if (BytesAvailable() == 0) NetOs_WaitReadable(fd, 1);
        }
    }
    g_DebugConsole->Output("Socket(%d): Synchronous connection completed\n", id);
    return 0;
}

// Returns 2 when all count bytes were read, 1 when fewer have arrived, 0 when the read failed.
// Nothing is taken until all are there, so a message may come in pieces, and bytes after it stay
// for the next read. A peer that closes early also gives 1 and is noticed by the time-out.
int vxSocket::ReadExact(uint8_t* buffer, int count) {
    if (BytesAvailable() < count) return 1;
    return NetOs_Receive(fd, buffer, count) == count ? 2 : 0;
}

// Takes one step of the client's side of the framed handshake: 2 is done, 0 failed, 1 asks for
// another call. State 0 starts the clock, 1 waits for the greeting and sends the reply, 3 waits
// for the server's answer. It does not wait for bytes itself, so ConnectWrap can loop over it and
// Poll can take one step a pass. Closing the socket and reporting are left to those two.
int vxSocket::ProcessZNSHandshake() {
    switch (handshakeState) {
        case 0:
            stepStart = Timer_GetMicros();
            if (!framed) {
                g_DebugConsole->Output("ProcessZNSHandshake shouldn't happen %d\n", id);
                return 2;
            }
            g_DebugConsole->Output("Starting ZNS handshake for socket(%d) at t=%lld\n", id,
                                   static_cast<long long>(stepStart));
            handshakeState = 1;
            return 1;
        case 1: {
            uint8_t greeting[sizeof NET_GREETING];
            const int read = ReadExact(greeting, sizeof greeting);
            if (read == 2) {
                if (std::memcmp(greeting, NET_GREETING, sizeof NET_GREETING) != 0) {
                    g_DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
                    return 0;
                }
                uint8_t reply[NET_REPLY_BYTES];
                Net_BuildClientReply(reply);
                Write(reply, sizeof reply);
                g_DebugConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
                // Each step gets the whole time-out: with 4000 ms the two together may take about
                // 8 seconds.
                stepStart = Timer_GetMicros();
                handshakeState = 3;
            } else if (read == 0) {
                g_DebugConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", id);
                return 0;
            }
            const int64_t now = Timer_GetMicros();
            // The division drops the fraction, so with 4000 ms the step fails from 4001 ms on.
            if ((now - stepStart) / 1000 > g_NetConnectTimeoutMs) {
                g_DebugConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", id,
                                       static_cast<long long>(stepStart), static_cast<long long>(now));
                return 0;
            }
            return 1;
        }
        case 3: {
            uint8_t answer[NET_ANSWER_BYTES];
            const int read = ReadExact(answer, sizeof answer);
            if (read == 2) {
                if (Net_IsServerAnswer(answer, sizeof answer)) {
                    g_DebugConsole->Output("ProcessZNSHandshakeData2 returning true %d\n", id);
                    g_DebugConsole->Output("Socket(%d): Handshake completed.\n", id);
                    return 2;
                }
                g_DebugConsole->Output("ProcessZNSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n",
                                       static_cast<int>(Net_ReadWord(answer)), static_cast<int>(Net_ReadWord(answer + 4)),
                                       static_cast<int>(Net_ReadWord(answer + 8)));
                g_DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
                return 0;
            }
            if (read == 0) {
                g_DebugConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", id);
                return 0;
            }
            const int64_t now = Timer_GetMicros();
            if ((now - stepStart) / 1000 > g_NetConnectTimeoutMs) {
                g_DebugConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", id,
                                       static_cast<long long>(stepStart), static_cast<long long>(now));
                return 0;
            }
            return 1;
        }
        default: return 1;
    }
}

// Moves an asynchronous connect on, once per network pass. The flags are cleared before the event
// is posted, so a finished attempt is not reported again.
void vxSocket::Poll() {
    if (Net_IsWebSocketKind(kind) && !server) {
        WebSocket_Poll(this);
        return;
    }
    if (connectPending) {
        const int result = PollConnect();
        if (result == 0) {
            // Asked only while the connect is undecided, so one that completes late is still
            // accepted.
            if (!InTime(connectStart)) {
                g_DebugConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", id,
                                       static_cast<long long>(connectStart), static_cast<long long>(Timer_GetMicros()));
                connectPending = false;
                Close();
                Network_PostConnectResultEvent(id, false);
            }
        } else if (result < 0) {
            connectPending = false;
            Close();
            Network_PostConnectResultEvent(id, false);
        } else {
            connectPending = false;
            NetOs_SetReceiveTimeout(fd, readTimeout);
            NetOs_SetSendTimeout(fd, writeTimeout);
            if (framed) {
                // A framed connection is not reported yet, as the handshake decides. Its first
                // step runs in this same call, because the test below now holds.
                handshakeState = 0;
                handshakeRunning = true;
            } else {
                Network_PostConnectResultEvent(id, true);
            }
        }
    }
    if (handshakeRunning) {
        const int result = ProcessZNSHandshake();
        if (result == 0) {
            webSocketConnecting = false;
            Close();
            handshakeRunning = false;
            Network_PostConnectResultEvent(id, false);
        } else if (result == 2) {
            handshakeRunning = false;
            Network_PostConnectResultEvent(id, true);
        }
    }
}

int vxSocket::ReadPeerAddress() {
    const int p = NetOs_PeerName(fd, peerText);
    if (p >= 0) peerPort = p;
    return p;
}

// ---- receiving -------------------------------------------------------------------------------------

void vxSocket::CloseAfterOversize(uint64_t claimed) {
    g_DebugConsole->Output("Socket(%d): a packet of %llu bytes is over the limit of %llu; closing the connection\n", id,
                           static_cast<unsigned long long>(claimed), static_cast<unsigned long long>(NET_MAX_PACKET_BYTES));
    // Closes the descriptor only; the object stays for its owner to free.
    Close();
}

// Reads what has arrived and hands it on. To a server, Nothing says that the connection is gone
// and Dropped that this object was freed on the way.
NetRead vxSocket::ProcessData(vxServer* owner) {
    if (receive.empty()) return NetRead::Nothing;
    // The amount waiting now sets the target: one read of that size ends the loop, and bytes
    // arriving meanwhile are left for the next pass, which keeps a fast sender from holding it up.
    const int first = BytesAvailable();
    if (first <= 0) return NetRead::Nothing;
    size_t used = 0;
    for (;;) {
        const int count = BytesAvailable();
        if (count <= 0) break;
        const size_t free = receive.size() - used;
        // With 4096 bytes of buffer, none used and 10000 waiting, it grows by 5904 + 16384 to
        // 26384.
        if (static_cast<size_t>(count) > free) receive.resize(receive.size() + (count - free) + 16384);
        const int want = std::min(count, first);
        const int got = NetOs_Receive(fd, receive.data() + used, std::min<int>(want, static_cast<int>(receive.size() - used)));
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        if (got == first) break;
    }
    if (used == 0) return NetRead::Nothing;
    if (owner && owner->kind == eSocketType_ws) return WebSocket_ServerData(owner, this, receive.data(), used);
    // A server's WebSocket connection carries frames; their parser comes with the WebSocket module.
    SplitTarget target{this, owner, -1};
    uint64_t claimed = 0;
    // A server's connection follows the server's raw setting, a client the way it was connected.
    const bool framedOnly = owner ? !owner->raw && owner->kind != eSocketType_ws : framed;
    const NetSplit split = Net_SplitStream(pending, receive.data(), used, DeliverSplit, &target, &claimed, framedOnly);
    // This object has been freed, so nothing of it may be read from here on, pending included.
    if (split == NetSplit::Stopped) return NetRead::Dropped;
    if (split == NetSplit::TooLarge) {
        CloseAfterOversize(claimed);
        // A server notices the closed connection as gone; a client socket just stops reading.
        return owner ? NetRead::Nothing : NetRead::Read;
    }
    return NetRead::Read;
}

void vxSocket::ReceiveDatagrams() {
    for (;;) {
        const int n = BytesAvailable();
        // Grown before the read, because the part of a datagram that does not fit is lost.
        if (n > static_cast<int>(receive.size())) receive.resize(receive.size() + 32768);
        if (n <= 0) break;
        char sender[16] = {};
        int senderPort = 0;
        const int got = NetOs_ReceiveFrom(fd, receive.data(), static_cast<int>(receive.size()), sender, &senderPort);
        if (got <= 0) break;
        // DeliverPacket gets no address, so the sender is left on the socket; port now holds the
        // sender's port rather than a local one.
        std::memcpy(peerText, sender, sizeof sender);
        port = senderPort;
        // Reliable datagrams lose their own header first; plain ones are delivered whole.
        if (reliable) {
            const int at = Reliable_ProcessIncoming(this, receive.data(), static_cast<size_t>(got), sender, senderPort);
            // With 32 bytes received and an offset of 12, 20 are delivered; -1 means there is
            // nothing for scripts.
            if (at >= 0) DeliverPacket(receive.data() + at, static_cast<size_t>(got - at), -1, true);
            continue;
        }
        DeliverPacket(receive.data(), static_cast<size_t>(got), -1, true);
    }
}

// Turns one packet into a script buffer and a data event. A framed header is stripped where there
// is one, along with any bytes beyond the size it claims; other data is delivered whole. The
// buffer is not freed here once the event is posted.
void vxSocket::DeliverPacket(const uint8_t* bytes, size_t length, int32_t messageType, bool datagram) {
    if (g_NetDebug) {
        g_DebugConsole->Output("RCV : ");
        Console_HexDump(bytes, length);
    }
    const uint8_t* payload = bytes;
    uint64_t size = length;
    if (Net_IsFramedHeader(bytes, length)) {
        // Held in 64 bits, so adding the header size to a claim near 4 GiB cannot wrap round and
        // pass the check.
        const uint64_t claimed = Net_ReadWord(bytes + 8);
        if (claimed + NET_PACKET_HEADER_BYTES > length) {
            // Only a datagram can get here (the splitter waits for a whole stream packet).
            g_DebugConsole->Output("Socket(%d): dropped a %s whose header claims %llu bytes but %zu arrived\n", id,
                                   datagram ? "datagram" : "packet", static_cast<unsigned long long>(claimed), length);
            return;
        }
        payload = bytes + NET_PACKET_HEADER_BYTES;
        size = claimed;
    }
    if (size > NET_MAX_PACKET_BYTES && !datagram) return;
    delivery.assign(payload, payload + size);
    const int32_t buffer = Buffer_Create(static_cast<int32_t>(size), eBuffer_Fixed, 1);
    IBuffer* target = Buffer_Get(buffer);
    // Without a buffer the packet is dropped and no event is posted.
    if (!target) return;
    if (size) std::memcpy(target->m_pData, delivery.data(), static_cast<size_t>(size));
    // The copy went straight into the buffer's memory, so its used size has to be set separately.
    target->UpdateUsed(static_cast<int64_t>(size));
    Network_PostDataEvent(id, buffer, static_cast<int32_t>(size), messageType);
}

// ---- sending ---------------------------------------------------------------------------------------

int vxSocket::SendPacket(const uint8_t* data, int length) {
    // A negative length is refused, while 0 goes out as a bare header. The result is Write's, so
    // it counts the header's bytes as well.
    if (length < 0) return -1;
    if (g_NetDebug) {
        g_DebugConsole->Output("WRI : ");
        Console_HexDump(data, static_cast<size_t>(length));
    }
    scratch.resize(static_cast<size_t>(length) + NET_PACKET_HEADER_BYTES);
    Net_WriteWord(scratch.data(), NET_PACKET_MAGIC);
    Net_WriteWord(scratch.data() + 4, NET_PACKET_HEADER_BYTES);
    Net_WriteWord(scratch.data() + 8, static_cast<uint32_t>(length));
    if (length) std::memcpy(scratch.data() + NET_PACKET_HEADER_BYTES, data, static_cast<size_t>(length));
    return Write(scratch.data(), static_cast<int>(scratch.size()));
}

int vxSocket::SendUDP(const char* host, int toPort, const uint8_t* data, int length, bool withHeader) {
    if (length < 0) return -1;
    // A reliable datagram gets its own header in place of the framed one. Reliable_Send comes back
    // here with withHeader false, which takes it past this line.
    if (reliable && withHeader) return Reliable_Send(this, host, toPort, data, length);
    const size_t header = withHeader ? NET_PACKET_HEADER_BYTES : 0;
    scratch.resize(static_cast<size_t>(length) + header);
    if (withHeader) {
        Net_WriteWord(scratch.data(), NET_PACKET_MAGIC);
        Net_WriteWord(scratch.data() + 4, NET_PACKET_HEADER_BYTES);
        Net_WriteWord(scratch.data() + 8, static_cast<uint32_t>(length));
    }
    if (length) std::memcpy(scratch.data() + header, data, static_cast<size_t>(length));
    const int result = SendTo(host, toPort, scratch.data(), static_cast<int>(scratch.size()));
    // SendTo gives 0 for success, so the size takes its place, header included.
    return result < 0 ? result : static_cast<int>(scratch.size());
}

int vxSocket::SendWebSocket(const uint8_t* data, int length, bool withHeader, bool text) {
    return WebSocket_Send(this, data, length, withHeader, text);
}
