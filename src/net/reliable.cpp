/*
 * Wraps datagrams in a header with checksum, type and sequence number, and keeps two lists: the
 * peers heard from, with the numbers still to be acknowledged to them, and the datagrams sent but
 * not yet acknowledged. Sending adds to the second list and an incoming acknowledgement takes
 * entries out of it. The periodic pass sends the acknowledgements due and repeats the oldest
 * overdue datagram. Sockets are kept by slot number and looked up again for each send.
 */
#include "net/reliable.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "net/network.h"
#include "net/socket.h"
#include "net/wire.h"
#include "runtime/console.h"
#include "runtime/crc32.h"
#include "runtime/timing.h"

namespace {

constexpr int64_t kAckIntervalMicros = 1000000;
constexpr int64_t kResendMicros = 3000000;

struct ReliablePeer {
    std::string host;
    int32_t port = 0;
    int32_t socketId = -1;
    // The last 255 numbers received, for spotting repeats. Those from start up to, but not
    // including, end are still to be acknowledged; sending acknowledgements moves start and erases
    // nothing.
    uint32_t ring[RELIABLE_RING_SIZE] = {};
    uint8_t start = 0;
    uint8_t end = 0;
    int64_t lastAck = 0;
};

struct ReliablePending {
    uint32_t sequence = 0;
    std::vector<uint8_t> datagram;
    std::string host;
    int32_t port = 0;
    int32_t socketId = -1;
    int64_t sent = 0;
};

// Starts at 1: unfilled ring entries hold 0, so a number 0 from a known peer would pass for a
// repeat.
uint32_t g_nextSequence = 1;
std::list<ReliablePeer> g_peers;
// In order of sending, oldest first: new entries and resent ones both go to the back.
std::list<ReliablePending> g_pending;

std::vector<uint8_t> Build(uint32_t type, uint32_t sequence, const uint8_t* payload, size_t length) {
    std::vector<uint8_t> datagram(RELIABLE_HEADER_BYTES + length);
    Net_WriteWord(datagram.data() + 4, type);
    Net_WriteWord(datagram.data() + 8, sequence);
    if (length) std::memcpy(datagram.data() + RELIABLE_HEADER_BYTES, payload, length);
    // Goes in last, since it covers the type, sequence and payload written above.
    Net_WriteWord(datagram.data(), Reliable_Checksum(datagram.data(), datagram.size()));
    return datagram;
}

// Sent as network_send_udp_raw sends: no framed header.
int SendRaw(int32_t socketId, const std::string& host, int port, const std::vector<uint8_t>& datagram) {
    SocketSlot* slot = SocketPool_Slot(socketId);
    if (!slot || !slot->inUse || !slot->socket || slot->server) return -1;
    // With true, a reliable socket would hand this back to Reliable_Send, and the two would call
    // each other without end.
    return slot->socket->SendUDP(host.c_str(), port, datagram.data(), static_cast<int>(datagram.size()), false);
}

void AddPending(int32_t socketId, const std::string& host, int port, std::vector<uint8_t> datagram,
                uint32_t sequence) {
    g_pending.push_back(ReliablePending{sequence, std::move(datagram), host, port, socketId, Timer_GetMicros()});
}

// With start 250 and end 5 the ring has wrapped: 5 + 255 - 250 = 10 numbers are waiting. Equal
// indexes mean none, so at most 254 can wait.
int Unacknowledged(const ReliablePeer& peer) {
    return peer.end >= peer.start ? peer.end - peer.start : peer.end + RELIABLE_RING_SIZE - peer.start;
}

// The acknowledgement is numbered and kept pending itself, so it too is repeated if the peer does
// not acknowledge it.
void SendAcks(ReliablePeer& peer) {
    const int n = Unacknowledged(peer);
    if (n == 0) return;
    std::vector<uint8_t> list(static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; ++i) Net_WriteWord(list.data() + i * 4, peer.ring[(peer.start + i) % RELIABLE_RING_SIZE]);
    const uint32_t sequence = g_nextSequence++;
    std::vector<uint8_t> datagram = Build(2, sequence, list.data(), list.size());
    SendRaw(peer.socketId, peer.host, peer.port, datagram);
    AddPending(peer.socketId, peer.host, peer.port, std::move(datagram), sequence);
    peer.start = peer.end;
    peer.lastAck = Timer_GetMicros();
}

// Records a sequence number for the next acknowledgement; false when it arrived before.
bool RecordReceived(int32_t socketId, const char* sender, int senderPort, uint32_t sequence) {
    ReliablePeer* peer = nullptr;
    for (ReliablePeer& p : g_peers)
        if (p.port == senderPort && p.socketId == socketId && p.host == sender) {
            peer = &p;
            break;
        }
    bool fresh = true;
    if (!peer) {
        g_peers.push_back(ReliablePeer{});
        peer = &g_peers.back();
        peer->host = sender;
        peer->port = senderPort;
        peer->socketId = socketId;
        peer->lastAck = Timer_GetMicros();
    } else {
        for (uint32_t entry : peer->ring)
            if (entry == sequence) {
                g_DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), sender,
                                       senderPort);
                fresh = false;
                break;
            }
    }
    // A repeat is acknowledged again (its first acknowledgement may have been lost), not delivered.
    peer->ring[peer->end] = sequence;
    peer->end = static_cast<uint8_t>((peer->end + 1) % RELIABLE_RING_SIZE);
    // A full ring is acknowledged at once rather than written over.
    if (Unacknowledged(*peer) == RELIABLE_RING_SIZE - 1) SendAcks(*peer);
    return fresh;
}

void Malformed(const char* sender, int senderPort, const char* what) {
    g_DebugConsole->Output("RELY: malformed packet from %s:%d (%s).  discarding!\n", sender, senderPort, what);
}

}  // namespace

uint32_t Reliable_Checksum(const uint8_t* datagram, size_t length) {
    return length <= 4 ? 0xFFFFFFFFu : CRC32_Buffer(datagram + 4, static_cast<int32_t>(length - 4));
}

void Reliable_Enable(vxSocket* socket, bool on) { socket->reliable = on; }

int Reliable_Send(vxSocket* socket, const char* host, int port, const uint8_t* payload, int length) {
    if (length < 0) return -1;
    const uint32_t sequence = g_nextSequence++;
    std::vector<uint8_t> datagram = Build(1, sequence, payload, static_cast<size_t>(length));
    const int sent = SendRaw(socket->id, host, port, datagram);
    // Queued even when the send failed, so the network pass tries it once more; a failure there
    // drops it.
    AddPending(socket->id, host, port, std::move(datagram), sequence);
    if (sent < 0) return sent;
    // A 20-byte payload goes out as 32 bytes and returns 20; an empty one goes out as 12 and
    // returns -4.
    return sent > static_cast<int>(RELIABLE_HEADER_BYTES) ? sent - static_cast<int>(RELIABLE_HEADER_BYTES) : -4;
}

int Reliable_ProcessIncoming(vxSocket* socket, const uint8_t* datagram, size_t length, const char* sender,
                             int senderPort) {
    // The checksum and type words must be there before either is read. The sequence word is tested
    // for further down, as type 0 has none.
    if (length < 8) {
        Malformed(sender, senderPort, "too short");
        return -1;
    }
    if (Reliable_Checksum(datagram, length) != Net_ReadWord(datagram)) {
        g_DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender,
                               senderPort);
        return -1;
    }
    const uint8_t type = datagram[4];
    if (type == 0) return 8;
    if (type != 1 && type != 2) {
        Malformed(sender, senderPort, "unknown type");
        return -1;
    }
    if (length < RELIABLE_HEADER_BYTES) {
        Malformed(sender, senderPort, "too short");
        return -1;
    }
    // Acknowledgements are recorded like data, so they are acknowledged as well, and a repeated
    // one is not applied twice.
    const bool fresh = RecordReceived(socket->id, sender, senderPort, Net_ReadWord(datagram + 8));
    if (type == 1) return fresh ? static_cast<int>(RELIABLE_HEADER_BYTES) : -1;
    if (!fresh) return -1;
    for (size_t at = RELIABLE_HEADER_BYTES; at + 4 <= length; at += 4) {
        const uint32_t acknowledged = Net_ReadWord(datagram + at);
        for (auto it = g_pending.begin(); it != g_pending.end(); ++it)
            if (it->sequence == acknowledged) {
                g_pending.erase(it);
                break;
            }
    }
    return -1;
}

void Reliable_Process() {
    const int64_t now = Timer_GetMicros();
    // SendAcks leaves lastAck alone when nothing is waiting, so after a quiet spell a new arrival
    // is acknowledged on the next pass.
    for (ReliablePeer& peer : g_peers)
        if (static_cast<float>(now - peer.lastAck) / 1000000.0f > static_cast<float>(kAckIntervalMicros) / 1000000.0f)
            SendAcks(peer);
    // Only the front needs its age tested. A failed resend drops the entry and goes on to the
    // next; the first one that goes out ends the pass.
    while (!g_pending.empty()) {
        auto oldest = g_pending.begin();
        if (Timer_GetMicros() - oldest->sent <= kResendMicros) break;
        if (SendRaw(oldest->socketId, oldest->host, oldest->port, oldest->datagram) < 0) {
            g_pending.erase(oldest);
            continue;
        }
        oldest->sent = Timer_GetMicros();
        // Moves the entry to the back without copying it, in keeping with its new time.
        g_pending.splice(g_pending.end(), g_pending, oldest);
        break;
    }
}

void Reliable_Shutdown() {
    g_peers.clear();
    g_pending.clear();
    g_nextSequence = 1;
}
