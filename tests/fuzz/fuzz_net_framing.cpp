// Fuzz harness of the script sockets' framed-stream reader. The first byte seeds the cut points:
// the rest is fed to the splitter in pieces, and every byte must come out once (as a whole
// packet or as the pending start of one) unless a header claimed an oversized packet. The same
// bytes then go, cut in two, over a real loopback connection to a runner server, where they
// meet the handshake reply check and, once logged in, the splitter; the server's pass must
// never stall or crash on them. The events the server posts are dropped unread, freeing what
// they carry.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/runner_hooks.h"
#include "net/network.h"
#include "net/socket.h"
#include "net/wire.h"
#include "platform/net_socket.h"
#include "data/async_requests.h"
#include "runtime/function_table.h"
#include "runtime/named_mutex.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

struct Count {
    size_t bytes = 0;
};

bool Counted(void* context, const uint8_t* packet, size_t size) {
    if (size == 0 || !packet) __builtin_trap();  // an empty packet would never advance
    static_cast<Count*>(context)->bytes += size;
    return true;
}

void CheckSplitter(const uint8_t* data, size_t size) {
    NetPendingBytes pending;
    Count count;
    uint32_t seed = data[0] * 2654435761u + 1;
    size_t at = 1;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = std::min<size_t>(size - at, 1 + (seed >> 16) % 64);
        const NetSplit result = Net_SplitStream(pending, data + at, piece, Counted, &count, nullptr, data[0] & 1);
        at += piece;
        if (result == NetSplit::TooLarge) return;
        if (count.bytes + pending.data.size() != at - 1) __builtin_trap();
    }
    Net_IsClientReply(data, size);
}

int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void DropEvents() {
    for (;;) {
        HTTP_REQ_CONTEXT* request = nullptr;
        {
            CNamedMutexLock hold(Async_HttpMutex());
            request = AsyncRequest_Head();
            if (request) AsyncRequest_Unlink(request);
        }
        if (!request) return;
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
}

}  // namespace

int fuzz::NetFraming(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    CheckSplitter(data, size);

    static int s_server = -1;
    static int s_port = 0;
    static const bool ready = [] {
        // As start-up installs them: the event records' cleanup then frees the map and buffer
        // each posted event carries (without the services every one stayed for the whole run).
        Runner_InstallHooks();
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);
        int32_t id = -1;
        if (!Function_Find("network_create_socket", &id)) Network_Init();
        NetOs_SetBindAddress("127.0.0.1");
        NetOs_SetLoopbackOnly(true);
        auto* server = new vxServer(false);
        s_server = SocketPool_Alloc();
        if (server->Open(0, 0, 8, false) < 0) return false;
        server->SetId(s_server);
        SocketPool_Slot(s_server)->server = server;
        s_port = server->listening->port;
        return true;
    }();
    if (!ready) return 0;
    const int peer = ConnectTo(s_port);
    if (peer < 0) return 0;
    Network_Process();  // accepts and greets
    // Half the inputs log in first, so the bytes reach the splitter rather than the reply check.
    if (data[0] & 1) {
        uint8_t reply[NET_REPLY_BYTES];
        Net_BuildClientReply(reply);
        send(peer, reply, sizeof reply, MSG_NOSIGNAL);
        Network_Process();
    }
    const size_t cut = 1 + (size - 1) * (data[0] >> 1) / 127;
    send(peer, data + 1, cut - 1, MSG_NOSIGNAL);
    Network_Process();
    send(peer, data + cut, size - cut, MSG_NOSIGNAL);
    Network_Process();
    close(peer);
    for (int i = 0; i < 4; ++i) Network_Process();
    DropEvents();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::NetFraming)
