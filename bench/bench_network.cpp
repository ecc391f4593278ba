// Script networking over loopback:
// - 64-byte framed packets from a runner socket to a runner server: network_send_packet through
//   the built-in table, then the step's network pass until the server delivered them all as
//   events (each becomes a buffer and a map, freed again here as after delivery);
// - the same framed bytes sent and read by a plain POSIX loop (one send per packet, reads
//   parsed by header), the peer the first is measured against (target: at least half its
//   packets per second);
// - the network pass over 1,024 idle in-use sockets (the "frame_share" counter is its share of
//   a 16.7 ms frame; target under 1%).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "net/network.h"
#include "net/socket.h"
#include "net/wire.h"
#include "platform/net_socket.h"
#include "data/async_requests.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"

namespace {

constexpr int kBatch = 256;
constexpr int kPayload = 64;

DummyConsole s_quiet;

void Prepare() {
    static const bool done = [] {
        g_DebugConsole = &s_quiet;
        MemoryManager::Init();  // as the runner starts it: small blocks come from its pools
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        int32_t id = -1;
        if (!Function_Find("network_create_socket", &id)) Network_Init();
        NetOs_SetBindAddress("127.0.0.1");
        NetOs_SetLoopbackOnly(true);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        return true;
    }();
    (void)done;
}

// Delivers (and frees) every queued event; the number of data events among them.
int DrainEvents() {
    int data = 0;
    for (;;) {
        HTTP_REQ_CONTEXT* request = nullptr;
        {
            CNamedMutexLock hold(Async_HttpMutex());
            request = AsyncRequest_Head();
            if (request) AsyncRequest_Unlink(request);
        }
        if (!request) return data;
        int32_t map = -1;
        if (request->process && request->process(request, request->userData, &map) == NET_ASYNC_EVENT) ++data;
        if (map >= 0) DsMap_Destroy(map);
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
}

RValue Call(int32_t id, std::vector<RValue> args) {
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result;
    Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(pointers.size()), id, pointers.data());
    return result;
}

int32_t Builtin(const char* name) {
    int32_t id = -1;
    Function_Find(name, &id);
    return id;
}

void BM_RunnerFramedPackets(benchmark::State& state) {
    Prepare();
    const int32_t server = static_cast<int32_t>(Call(Builtin("network_create_server"), {0.0, 0.0, 4.0}).real);
    const int port = SocketPool_Slot(server)->server->listening->port;
    const int32_t client = static_cast<int32_t>(Call(Builtin("network_create_socket"), {0.0}).real);
    RValue host;
    RValue_SetString(&host, "127.0.0.1");
    if (Call(Builtin("network_connect"), {static_cast<double>(client), host, static_cast<double>(port)}).real != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    Network_Process();
    DrainEvents();
    const int32_t buffer = Buffer_Create(kPayload, eBuffer_Fixed, 1);
    const int32_t send = Builtin("network_send_packet");
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            Call(send, {static_cast<double>(client), static_cast<double>(buffer), static_cast<double>(kPayload)});
        int delivered = 0;
        for (int pass = 0; delivered < kBatch && pass < 100000; ++pass) {
            Network_Process();
            delivered += DrainEvents();
        }
        if (delivered != kBatch) state.SkipWithError("packets lost");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    Buffer_Free(buffer);
    Network_Shutdown();
}
BENCHMARK(BM_RunnerFramedPackets)->Unit(benchmark::kMicrosecond);

void BM_PlainPosixFramedPackets(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    listen(listener, 1);
    const int sender = socket(AF_INET, SOCK_STREAM, 0);
    connect(sender, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int one = 1;
    setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int receiver = accept(listener, nullptr, nullptr);
    std::vector<uint8_t> packet(kPayload + NET_PACKET_HEADER_BYTES, 0);
    Net_WriteWord(packet.data(), NET_PACKET_MAGIC);
    Net_WriteWord(packet.data() + 4, NET_PACKET_HEADER_BYTES);
    Net_WriteWord(packet.data() + 8, kPayload);
    std::vector<uint8_t> in(1 << 16);
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) ::send(sender, packet.data(), packet.size(), MSG_NOSIGNAL);
        int delivered = 0;
        size_t held = 0;
        while (delivered < kBatch) {
            const ssize_t n = recv(receiver, in.data() + held, in.size() - held, 0);
            if (n <= 0) break;
            held += static_cast<size_t>(n);
            size_t at = 0;
            while (held - at >= NET_PACKET_HEADER_BYTES) {
                const size_t size = Net_ReadWord(in.data() + at + 8) + NET_PACKET_HEADER_BYTES;
                if (held - at < size) break;
                copy.assign(in.begin() + static_cast<long>(at + NET_PACKET_HEADER_BYTES),
                            in.begin() + static_cast<long>(at + size));
                benchmark::DoNotOptimize(copy.data());
                at += size;
                ++delivered;
            }
            std::memmove(in.data(), in.data() + at, held - at);
            held -= at;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    close(sender);
    close(receiver);
    close(listener);
}
BENCHMARK(BM_PlainPosixFramedPackets)->Unit(benchmark::kMicrosecond);

void BM_NetworkPassOverIdleSockets(benchmark::State& state) {
    Prepare();
    const int32_t create = Builtin("network_create_socket");
    for (int i = 0; i < NET_POOL_SIZE; ++i) Call(create, {1.0});  // datagram sockets: each has an OS socket
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Network_Process();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["frame_share"] = total / static_cast<double>(state.iterations()) / (1.0 / 60.0);
    Network_Shutdown();
}
BENCHMARK(BM_NetworkPassOverIdleSockets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
