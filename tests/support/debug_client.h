// A loopback debugger client for tests: connects to the runner's debug server, logs in, sends
// debugger packets and reads the runner's replies (blocking, with a time limit). `service` is
// called while waiting (the in-process tests service the server from there; an external runner
// needs nothing). The runs of the runner binary are runner_process.h's.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/debugger_protocol.h"
#include "support/runner_process.h"
#include "tools/gamedata/gamedata_writer.h"

namespace testsupport {

// Little-endian request bodies.
struct DebugBody {
    std::vector<uint8_t> bytes;
    DebugBody& U32(uint32_t v) { return Raw(&v, 4); }
    DebugBody& S32(int32_t v) { return Raw(&v, 4); }
    DebugBody& U64(uint64_t v) { return Raw(&v, 8); }
    DebugBody& F64(double v) { return Raw(&v, 8); }
    DebugBody& Text(const std::string& t) {
        U32(static_cast<uint32_t>(t.size() + 1));
        Raw(t.data(), t.size());
        return Raw("", 1);
    }
    DebugBody& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
};

// Reads a reply body in order.
struct DebugCursor {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
    template <class T>
    T Get() {
        T v{};
        if (at + sizeof v <= bytes->size()) std::memcpy(&v, bytes->data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t S32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    double F64() { return Get<double>(); }
    float F32() { return Get<float>(); }
    std::string Text() {
        const uint32_t n = U32();
        std::string t;
        if (n > 0 && at + n <= bytes->size()) t.assign(reinterpret_cast<const char*>(bytes->data() + at), n - 1);
        at += n;
        return t;
    }
    bool AtEnd() const { return at == bytes->size(); }
};

struct DebugReply {
    uint32_t length = 0;
    uint32_t command = 0;
    std::vector<uint8_t> body;  // after the command word
    DebugCursor Cursor() const { return DebugCursor{&body}; }
};

class DebugClient {
public:
    explicit DebugClient(std::function<void()> service = {}) : m_service(std::move(service)) {}
    ~DebugClient() { Close(); }

    // Deadlines, not durations: a reply or a runner that works arrives long before them, and a
    // sanitizer build on a busy machine can take tens of seconds to start and listen.
    static constexpr int kRunnerStartMs = 120000;
    static constexpr int kReplyMs = 60000;

    bool Connect(uint16_t port, int timeoutMs = kRunnerStartMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            m_fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Before the runner listens, a connect to a port of the ephemeral range can be given
            // that same port as its own and reach itself (a simultaneous open): not a connection.
            if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && !ConnectedToItself()) {
                const int one = 1;
                setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return true;
            }
            close(m_fd);
            m_fd = -1;
            usleep(20000);
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    bool ConnectedToItself() const {
        sockaddr_in self{}, peer{};
        socklen_t n = sizeof self, m = sizeof peer;
        return getsockname(m_fd, reinterpret_cast<sockaddr*>(&self), &n) == 0 &&
               getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &m) == 0 && self.sin_port == peer.sin_port &&
               self.sin_addr.s_addr == peer.sin_addr.s_addr;
    }
    int Fd() const { return m_fd; }

    void SendRaw(const void* p, size_t n) { ASSERT_EQ(send(m_fd, p, n, MSG_NOSIGNAL), static_cast<ssize_t>(n)); }
    // {signature, 44, total size, command, body}
    static std::vector<uint8_t> Packet(uint32_t command, const DebugBody& body = {}) {
        DebugBody p;
        p.U32(DEBUG_PACKET_SIGNATURE).U32(DEBUG_CLIENT_HEADER_WORD);
        p.U32(static_cast<uint32_t>(16 + body.bytes.size())).U32(command);
        p.Raw(body.bytes.data(), body.bytes.size());
        return p.bytes;
    }
    void Send(uint32_t command, const DebugBody& body = {}) {
        const std::vector<uint8_t> p = Packet(command, body);
        SendRaw(p.data(), p.size());
    }

    // Exactly n bytes, or fewer when the peer closed or the time ran out.
    std::vector<uint8_t> Read(size_t n, int timeoutMs = kReplyMs) {
        std::vector<uint8_t> out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n && std::chrono::steady_clock::now() < until) {
            if (m_service) m_service();
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, m_service ? 5 : 50) <= 0) continue;
            uint8_t block[65536];
            const ssize_t got = recv(m_fd, block, std::min(sizeof block, n - out.size()), 0);
            if (got <= 0) {
                m_closed = true;
                break;
            }
            out.insert(out.end(), block, block + got);
        }
        return out;
    }
    bool PeerClosed(int timeoutMs = kReplyMs) {
        Read(1, timeoutMs);
        return m_closed;
    }

    // Greeting, login, the 12-byte answer.
    void Login() {
        const std::vector<uint8_t> greeting = Read(sizeof DEBUG_GREETING);
        ASSERT_EQ(greeting.size(), sizeof DEBUG_GREETING);
        ASSERT_EQ(std::memcmp(greeting.data(), DEBUG_GREETING, sizeof DEBUG_GREETING), 0);
        DebugBody login;
        login.U32(DEBUG_LOGIN_REQUEST_1).U32(DEBUG_LOGIN_REQUEST_2).U32(16);
        SendRaw(login.bytes.data(), login.bytes.size());
        const std::vector<uint8_t> answer = Read(12);
        ASSERT_EQ(answer.size(), 12u);
        uint32_t words[3];
        std::memcpy(words, answer.data(), 12);
        EXPECT_EQ(words[0], DEBUG_LOGIN_REPLY_1);
        EXPECT_EQ(words[1], DEBUG_LOGIN_REPLY_2);
        EXPECT_EQ(words[2], 12u);
    }

    // One runner packet (command 21 has no command word: pass withCommand false).
    DebugReply Reply(bool withCommand = true, int timeoutMs = kReplyMs) {
        DebugReply r;
        const std::vector<uint8_t> head = Read(8, timeoutMs);
        if (head.size() < 8) return r;
        uint32_t signature;
        std::memcpy(&signature, head.data(), 4);
        std::memcpy(&r.length, head.data() + 4, 4);
        EXPECT_EQ(signature, DEBUG_PACKET_SIGNATURE);
        if (r.length < 8) return r;
        std::vector<uint8_t> rest = Read(r.length - 8, timeoutMs);
        if (withCommand && rest.size() >= 4) {
            std::memcpy(&r.command, rest.data(), 4);
            r.body.assign(rest.begin() + 4, rest.end());
        } else {
            r.body = std::move(rest);
        }
        return r;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
    std::function<void()> m_service;
};

// A loopback port nobody listens on at the moment.
inline uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace testsupport
