// Reliable datagrams between runner UDP sockets (and datagrams written here), on a clock the
// tests step by hand, and through a relay that drops, repeats, delays and reorders them.
#include <random>

#include "net/net_support.h"
#include "net/reliable.h"
#include "net/websocket.h"
#include "runtime/timing.h"
#include "support/values.h"

namespace {

using namespace nettest;
using testsupport::Str;

int64_t g_now = 0;
int64_t Now() { return g_now; }

// A UDP socket of the test on loopback.
struct Peer {
    int fd = -1;
    int port = 0;
    Peer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Peer() { close(fd); }
    void SendTo(int to, const std::vector<uint8_t>& bytes) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(to));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram waiting, with its sender's port.
    std::vector<std::pair<int, std::vector<uint8_t>>> TakeAll() const {
        std::vector<std::pair<int, std::vector<uint8_t>>> out;
        for (;;) {
            uint8_t buffer[65536];
            sockaddr_in a{};
            socklen_t len = sizeof a;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &len);
            if (n < 0) break;
            out.emplace_back(ntohs(a.sin_port), std::vector<uint8_t>(buffer, buffer + n));
        }
        return out;
    }
};

std::vector<uint8_t> Datagram(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out = Words({0, type, sequence});
    out.insert(out.end(), payload.begin(), payload.end());
    Net_WriteWord(out.data(), Reliable_Checksum(out.data(), out.size()));
    return out;
}

class Reliable : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        g_now = 1000000;
        Timer_SetSource(Now);
    }
    void TearDown() override {
        NetFixture::TearDown();
        Timer_SetSource(nullptr);
    }
    // A bound reliable UDP socket: its id, and its port in *port.
    int Open(int* port) {
        close(PeerListen(port));
        const int id = Num("network_create_socket_ext", {1, *port});
        Call("network_set_config", {2, id});
        return id;
    }
    // One network pass after the clock moved on by the given milliseconds.
    std::vector<Event> Step(int64_t millis) {
        g_now += millis * 1000;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Network_Process();
        return TakeEvents();
    }
};

TEST_F(Reliable, DropsDamagedRepeatedAndMalformedDatagrams) {
    int port = 0;
    const int socket = Open(&port);
    const Peer peer;
    const std::vector<uint8_t> good = Datagram(1, 77, {1, 2, 3});
    std::vector<uint8_t> flipped = good;
    flipped[9] ^= 0x40;
    const struct {
        std::vector<uint8_t> bytes;
        bool delivered;
        std::string line;
    } cases[] = {
        {flipped, false, "RELY: crc on incoming packet from 127.0.0.1:%d does not match, discarding!\n"},
        {good, true, ""},  // the first datagram of a new peer
        {good, false, "Already received packet 77 from 127.0.0.1:%d\n"},
        {Datagram(0, 0, {9}), true, ""},  // plain: header of 8 bytes, payload from byte 8
        {Datagram(5, 78, {1}), false, "RELY: malformed packet from 127.0.0.1:%d (unknown type).  discarding!\n"},
        {{1, 2, 3}, false, "RELY: malformed packet from 127.0.0.1:%d (too short).  discarding!\n"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 11), false, ""},  // checksum fails first
        {Datagram(2, 79, {}), false, ""},  // an acknowledgement naming nothing
    };
    for (const auto& c : cases) {
        log.Take();
        peer.SendTo(port, c.bytes);
        const std::vector<Event> events = Step(1);
        ASSERT_EQ(events.size(), c.delivered ? 1u : 0u) << log.Text();
        if (c.delivered) {
            EXPECT_EQ(events[0].n.at("id"), socket);
        }
        if (!c.line.empty()) {
            char line[200];
            std::snprintf(line, sizeof line, c.line.c_str(), peer.port);
            EXPECT_EQ(log.Take(), line);
        }
    }
    // A short datagram with a good checksum is malformed, whatever its type.
    std::vector<uint8_t> shortData = Words({0, 1});
    Net_WriteWord(shortData.data(), Reliable_Checksum(shortData.data(), shortData.size()));
    log.Take();
    peer.SendTo(port, shortData);
    EXPECT_TRUE(Step(1).empty());
    EXPECT_TRUE(log.Has("(too short).  discarding!\n")) << log.Text();
}

TEST_F(Reliable, ResendsEveryThreeSecondsOneAStep) {
    int port = 0;
    const int socket = Open(&port);
    const Peer peer;  // never acknowledges
    const int buffer = MakeBuffer({7, 7});
    EXPECT_EQ(Num("network_send_udp", {socket, Str("127.0.0.1"), peer.port, buffer, 2}), 2);
    EXPECT_EQ(Num("network_send_udp", {socket, Str("127.0.0.1"), peer.port, buffer, 0}), -4);
    Step(0);
    const auto first = peer.TakeAll();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].second.size(), 14u);
    EXPECT_EQ(first[1].second.size(), 12u);
    EXPECT_EQ(Net_ReadWord(first[0].second.data()), Reliable_Checksum(first[0].second.data(), 14));
    // Nothing until 3 s have passed; then one datagram a step, oldest first.
    Step(3000);
    EXPECT_TRUE(peer.TakeAll().empty());
    Step(1);
    auto again = peer.TakeAll();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, first[0].second);
    Step(0);
    again = peer.TakeAll();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, first[1].second);
    Step(2999);
    EXPECT_TRUE(peer.TakeAll().empty());
    Step(2);
    EXPECT_EQ(peer.TakeAll().size(), 1u);
    // An acknowledgement of the first ends its resends; the second goes on.
    peer.SendTo(port, Datagram(2, 5000, Words({Net_ReadWord(first[0].second.data() + 8)})));
    Step(0);
    peer.TakeAll();  // the second, due in that same step
    int firstAgain = 0, secondAgain = 0;
    for (int i = 0; i < 7; ++i) {
        Step(1001);
        for (const auto& [sender, bytes] : peer.TakeAll()) {
            firstAgain += bytes == first[0].second;
            secondAgain += bytes == first[1].second;
        }
    }
    EXPECT_EQ(firstAgain, 0);
    EXPECT_EQ(secondAgain, 2);
    Buffer_Free(buffer);
}

TEST_F(Reliable, AcknowledgesAboutOnceASecondWhenSomethingArrived) {
    int port = 0;
    Open(&port);
    const Peer peer;
    peer.SendTo(port, Datagram(1, 40, {1}));
    peer.SendTo(port, Datagram(1, 41, {2}));
    EXPECT_EQ(Step(0).size(), 2u);
    Step(1000);
    EXPECT_TRUE(peer.TakeAll().empty());
    Step(1);
    auto acks = peer.TakeAll();
    ASSERT_EQ(acks.size(), 1u);
    const std::vector<uint8_t>& ack = acks[0].second;
    ASSERT_EQ(ack.size(), 20u);
    EXPECT_EQ(Net_ReadWord(ack.data() + 4), 2u);
    EXPECT_EQ(std::vector<uint8_t>(ack.begin() + 12, ack.end()), Words({40, 41}));
    // Nothing new: no acknowledgement (the unacknowledged one is resent after 3 s, though).
    Step(1500);
    EXPECT_TRUE(peer.TakeAll().empty());
    // A repeat whose acknowledgement was lost is acknowledged again, not delivered.
    peer.SendTo(port, Datagram(1, 40, {1}));
    EXPECT_TRUE(Step(0).empty());
    Step(1);
    acks = peer.TakeAll();
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(acks[0].second.begin() + 12, acks[0].second.end()), Words({40}));
}

// Passes datagrams between two sockets. Faulty: drops 20%, repeats 10%, holds each 100 ms plus
// up to 50 ms (so that they also overtake each other) on the stepped clock. Otherwise it drops
// only the first acknowledgement and passes the rest at once.
class DatagramRelay {
public:
    explicit DatagramRelay(bool faulty = true) : m_random(12345), m_faulty(faulty) {}
    Peer towardsA, towardsB;  // A sends to towardsB's port, B to towardsA's
    int portA = 0, portB = 0;
    int dataFromA = 0;  // data datagrams A sent that the relay saw
    void Pump() {
        Take(towardsB, towardsA, portB);
        Take(towardsA, towardsB, portA);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->due <= g_now) {
                it->from->SendTo(it->to, it->bytes);
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Held {
        int64_t due;
        const Peer* from;
        int to;
        std::vector<uint8_t> bytes;
    };
    void Take(const Peer& in, const Peer& out, int to) {
        for (auto& [sender, bytes] : in.TakeAll()) {
            (void)sender;
            const uint8_t type = bytes.size() > 4 ? bytes[4] : 0;
            if (to == portB && type == 1) ++dataFromA;
            if (!m_faulty) {
                if (type == 2 && !m_ackDropped) {
                    m_ackDropped = true;
                    continue;
                }
                m_held.push_back(Held{g_now, &out, to, bytes});
                continue;
            }
            const uint32_t roll = m_random() % 100;
            if (roll < 20) continue;
            const int copies = roll >= 90 ? 2 : 1;
            for (int i = 0; i < copies; ++i)
                m_held.push_back(Held{g_now + 100000 + static_cast<int64_t>(m_random() % 50000), &out, to, bytes});
        }
    }
    std::mt19937 m_random;
    bool m_faulty;
    bool m_ackDropped = false;
    std::vector<Held> m_held;
};

TEST_F(Reliable, EveryDatagramArrivesOnceThroughAFaultyRelay) {
    DatagramRelay relay;
    const int a = Open(&relay.portA);
    const int b = Open(&relay.portB);
    constexpr int kCount = 500;
    std::vector<int> gotA(kCount), gotB(kCount);
    int sent = 0;
    int delivered = 0;
    for (int step = 0; step < 40000 && delivered < 2 * kCount; ++step) {
        // 20 a second each way on a clock of 10 ms steps.
        if (step % 5 == 0 && sent < kCount) {
            const int buffer = MakeBuffer(Words({static_cast<uint32_t>(sent)}));
            ASSERT_EQ(Num("network_send_udp", {a, Str("127.0.0.1"), relay.towardsB.port, buffer, 4}), 4);
            ASSERT_EQ(Num("network_send_udp", {b, Str("127.0.0.1"), relay.towardsA.port, buffer, 4}), 4);
            Buffer_Free(buffer);
            ++sent;
        }
        relay.Pump();
        for (const Event& e : Step(10)) {
            if (e.Type() != 3) continue;
            ASSERT_EQ(e.bytes.size(), 4u);
            const uint32_t n = Net_ReadWord(e.bytes.data());
            ASSERT_LT(n, static_cast<uint32_t>(kCount));
            (e.n.at("id") == a ? gotB : gotA)[n]++;
            ++delivered;
        }
    }
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(gotA[i], 1) << "from A: " << i;
        EXPECT_EQ(gotB[i], 1) << "from B: " << i;
    }
    EXPECT_TRUE(log.Has("Already received packet"));
}

TEST_F(Reliable, ALostAcknowledgementIsMadeGoodByTheRepeat) {
    DatagramRelay relay(false);
    const int a = Open(&relay.portA);
    const int b = Open(&relay.portB);
    const int buffer = MakeBuffer({5});
    ASSERT_EQ(Num("network_send_udp", {a, Str("127.0.0.1"), relay.towardsB.port, buffer, 1}), 1);
    Buffer_Free(buffer);
    int delivered = 0;
    // B's first acknowledgement is lost; A's repeat after 3 s is acknowledged again, and then A
    // stops sending it.
    for (int step = 0; step < 1500; ++step) {
        relay.Pump();
        for (const Event& e : Step(10)) delivered += e.Type() == 3 && e.n.at("id") == b;
    }
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(relay.dataFromA, 2);
    EXPECT_TRUE(log.Has("Already received packet 1 from 127.0.0.1:" + std::to_string(relay.towardsA.port) + "\n"))
        << log.Text();
}

}  // namespace
