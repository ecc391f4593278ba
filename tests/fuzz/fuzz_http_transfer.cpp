// Fuzz harness of HTTP responses through the whole transfer path: a server on 127.0.0.1 answers
// each request with the input's bytes (after the first) and closes the connection; the request is
// made by the built-in the first byte picks (http_get for a text result, http_get_file into the
// save area, http_request into a buffer), so libcurl on the runner's transfer thread parses the
// status line, headers, chunking and body, and the asynchronous passes collect and complete the
// transfer as a game's do. Every request must finish: a transfer still running after ten seconds
// is a finding.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/http_transport.h"
#include "host/runner_hooks.h"
#include "platform/tcp_listener.h"
#include "data/async_requests.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"
#include "world/step_handlers.h"

namespace {

// Answers every connection with the current response, once the request's header block is in.
class ResponseServer {
public:
    ResponseServer() {
        std::string error;
        if (!m_listener.Open(0, &error)) {
            std::fprintf(stderr, "no loopback listener: %s\n", error.c_str());
            std::abort();
        }
        m_thread = std::thread([this] { Serve(); });
        m_thread.detach();  // lives as long as the process
    }
    uint16_t Port() const { return m_listener.Port(); }
    void SetResponse(const uint8_t* data, size_t size) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_response.assign(data, data + size);
    }

private:
    void Serve() {
        for (;;) {
            const int listening = m_listener.Fd();
            Tcp_WaitReadable(&listening, 1, 100);
            const int fd = m_listener.Accept();
            if (fd < 0) continue;
            TcpConnection connection;
            connection.fd = fd;
            Answer(&connection);
            Tcp_Close(&connection);
        }
    }
    void Answer(TcpConnection* connection) {
        std::vector<uint8_t> in;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        static const char kEnd[] = "\r\n\r\n";
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Tcp_Receive(connection, &in)) return;
            if (std::search(in.begin(), in.end(), kEnd, kEnd + 4) != in.end()) break;
            Tcp_WaitReadable(&connection->fd, 1, 20);
        }
        std::vector<uint8_t> out;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            out = m_response;
        }
        if (!Tcp_Send(connection, out.data(), out.size())) return;
        while (!connection->pendingOut.empty() && std::chrono::steady_clock::now() < deadline) {
            if (!Tcp_Flush(connection)) return;
            if (!connection->pendingOut.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    TcpListener m_listener;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<uint8_t> m_response;
};

ResponseServer& Server() {
    static ResponseServer* const server = [] {
        fuzz::Builtins();
        Runner_InstallHooks();  // the request list's map and buffer services
        return new ResponseServer();
    }();
    return *server;
}

}  // namespace

int fuzz::HttpTransfer(const uint8_t* data, size_t size) {
    ResponseServer& server = Server();
    if (size < 1 || size > (1u << 16)) return 0;
    const std::string& folder = SaveArea("http_transfer");
    (void)folder;
    server.SetResponse(data + 1, size - 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/fuzz";
    RValue buffer;
    switch (data[0] % 3) {
        case 0: Call("http_get", {Text(url)}); break;
        case 1: Call("http_get_file", {Text(url), Text("fetched.bin")}); break;
        default:
            buffer = Call("buffer_create", {RValue(16.0), RValue(1.0), RValue(1.0)});
            Call("http_request", {Text(url), Text("GET"), RValue(-1.0), buffer});
            break;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Async_RequestCount() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the transfer did not finish\n");
            __builtin_trap();
        }
        HandleAsyncEvents();
        if (Async_RequestCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (buffer.Kind() == KIND_REAL) Call("buffer_delete", {buffer});
    Call("file_delete", {Text("fetched.bin")});
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::HttpTransfer)
