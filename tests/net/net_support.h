// Shared set-up of the networking tests: the built-ins registered, loopback-only addresses, a
// captured debug console, the step's network pass run a bounded number of times, and the
// asynchronous network events collected as scripts would receive them.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "net/network.h"
#include "net/socket.h"
#include "platform/net_socket.h"
#include "data/async_requests.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/named_mutex.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"

namespace nettest {

// One Other 68 event: its keys in order, numbers and the "ip" text, and the bytes of its buffer.
struct Event {
    std::vector<std::string> keys;
    std::map<std::string, double> n;
    std::string ip;
    std::vector<uint8_t> bytes;
    bool Has(const std::string& key) const { return n.count(key) || (key == "ip" && !keys.empty()); }
    // The keys, sorted, separated by spaces.
    std::string Keys() const {
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        std::string out;
        for (const std::string& k : sorted) out += (out.empty() ? "" : " ") + k;
        return out;
    }
    int Type() const { return n.count("type") ? static_cast<int>(n.at("type")) : -1; }
};

inline std::vector<Event> TakeEvents() {
    std::vector<Event> events;
    for (;;) {
        HTTP_REQ_CONTEXT* request = nullptr;
        {
            CNamedMutexLock hold(Async_HttpMutex());
            request = AsyncRequest_Head();
            if (request) AsyncRequest_Unlink(request);
        }
        if (!request) break;
        int32_t map = -1;
        const int32_t subtype = request->process ? request->process(request, request->userData, &map) : -1;
        if (subtype == NET_ASYNC_EVENT && DsMap_Get(map)) {
            Event e;
            CDS_Map* m = DsMap_Get(map);
            for (DsMapEntry* entry = m->FindFirst(); entry; entry = m->FindNext(entry->Key())) {
                const std::string key = entry->Key().AsCStringOrEmpty();
                e.keys.push_back(key);
                if (entry->value.Kind() == KIND_STRING)
                    e.ip = entry->value.AsCStringOrEmpty();
                else
                    e.n[key] = RValue_ToReal(&entry->value);
            }
            if (e.n.count("buffer")) {
                if (IBuffer* b = Buffer_Get(static_cast<int32_t>(e.n["buffer"])))
                    e.bytes.assign(b->m_pData, b->m_pData + b->m_size);
            }
            events.push_back(e);
        }
        if (DsMap_Get(map)) DsMap_Destroy(map);
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
    return events;
}

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NetOs_SetBindAddress("127.0.0.1");
        NetOs_SetBroadcastAddress("127.255.255.255");
        NetOs_SetLoopbackOnly(true);
        int32_t id = -1;
        if (!Function_Find("network_create_socket", &id)) Network_Init();
        m_saved = g_DebugConsole;
        g_DebugConsole = &log;
        TakeEvents();
    }
    void TearDown() override {
        Network_Shutdown();
        TakeEvents();
        g_NetDebug = false;
        g_DebugConsole = m_saved;
    }

    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static int Num(const char* name, std::vector<RValue> args = {}) {
        const RValue r = Call(name, std::move(args));
        return static_cast<int>(RValue_ToReal(&r));
    }
    static std::string ErrorOf(const char* name, std::vector<RValue> args) {
        return testsupport::ErrorOf([&] { Call(name, std::move(args)); });
    }
    static int ServerPort(int id) { return SocketPool_Slot(id)->server->listening->port; }
    static int MakeBuffer(const std::vector<uint8_t>& bytes) {
        const int32_t b = Buffer_Create(static_cast<int32_t>(bytes.size()), eBuffer_Fixed, 1);
        std::copy(bytes.begin(), bytes.end(), Buffer_Get(b)->m_pData);
        return b;
    }

    // Runs the network pass until `until` holds for the events so far (bounded: 4000 passes
    // with a 1 ms pause between them).
    template <typename F>
    std::vector<Event> PumpUntil(F until, int passes = 4000) {
        std::vector<Event> all;
        for (int i = 0; i < passes; ++i) {
            Network_Process();
            for (Event& e : TakeEvents()) all.push_back(std::move(e));
            if (until(all)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return all;
    }
    std::vector<Event> PumpEvents(size_t count) {
        return PumpUntil([count](const std::vector<Event>& e) { return e.size() >= count; });
    }
    std::vector<Event> PumpFor(int passes) {
        return PumpUntil([](const std::vector<Event>&) { return false; }, passes);
    }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole log;
    tagIConsole* m_saved = nullptr;
};

// ---- a peer written with plain sockets --------------------------------------------------------------

inline int PeerListen(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    listen(fd, 8);
    *port = ntohs(a.sin_port);
    return fd;
}

inline int PeerConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

inline int PeerAccept(int listener, int timeoutMs = 5000) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

inline void PeerSend(int fd, const std::vector<uint8_t>& bytes) {
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Exactly count bytes (fewer when the peer closes or 5 s pass).
inline std::vector<uint8_t> PeerRead(int fd, size_t count, int timeoutMs = 5000) {
    std::vector<uint8_t> out;
    while (out.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) break;
        uint8_t chunk[4096];
        const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, count - out.size()), 0);
        if (n <= 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

inline void PeerAbort(int fd) {
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

inline std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out = Words({NET_PACKET_MAGIC, 12, static_cast<uint32_t>(payload.size())});
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline std::vector<uint8_t> Greeting() { return std::vector<uint8_t>(NET_GREETING, NET_GREETING + sizeof NET_GREETING); }
inline std::vector<uint8_t> ClientReply() { return Words({NET_SIGNATURE_1, NET_SIGNATURE_2, 16, 0}); }
inline std::vector<uint8_t> ServerAnswer() { return Words({NET_SIGNATURE_3, NET_SIGNATURE_4, 12}); }

}  // namespace nettest
