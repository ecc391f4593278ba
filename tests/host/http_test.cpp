// HTTP built-ins against a small HTTP server on 127.0.0.1 that the test runs itself: requests
// go out on transfer threads and come back as Other event 62 to an instance, whose event copies
// the async_load map.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets/sprite.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_file.h"
#include "data/builtins_http.h"
#include "data/curl_library.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/http_transport.h"
#include "data/request_text.h"
#include "data/temp_folders.h"
#include "render/image_load.h"
#include "render/texture_load.h"
#include "host/runner_hooks.h"
#include "runtime/code.h"
#include "runtime/context_vars.h"
#include "runtime/function_table.h"
#include "runtime/zsc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/event_state.h"
#include "support/image_events.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/object_lists.h"
#include "world/step_handlers.h"

namespace {

// Each event 62: the async_load map as texts, and the response-header map's entries.
std::vector<std::map<std::string, std::string>> g_events;

// Turns a map key or value into comparable text. Strings pass through and everything else prints
// with %g, so the number 200 becomes "200" and -1 becomes "-1". %g keeps six significant digits: a
// number such as 1000000 would read "1e+06".
std::string Text(const RValue& v) {
    if (v.Kind() == KIND_STRING) return v.AsCStringOrEmpty();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", RValue_ToReal(&v));
    return buffer;
}

}  // namespace

// Runs for progress and completion events alike; Finished() and EventOf() sort them out later by
// their status. The map is copied into plain strings here, so the tests need nothing of it once
// the event has returned.
ZSC_EVENT(http_obj, Other, 62) {
    std::map<std::string, std::string> seen;
    if (CDS_Map* map = DsMap_Get(g_AsyncLoadMap)) {
        map->ForEach([&](const DsMapEntry& e) { seen[Text(e.Key())] = Text(e.value); });
        // The value of response_headers is the number of a second map, which is why its text goes
        // back through stoi. Its entries join the same record under a "header:" prefix, so a
        // response header called "status" cannot overwrite the event's own status.
        if (seen.count("response_headers"))
            if (CDS_Map* headers = DsMap_Get(std::stoi(seen["response_headers"])))
                headers->ForEach([&](const DsMapEntry& e) { seen["header:" + Text(e.Key())] = Text(e.value); });
    }
    // Without an async_load map an empty record is still pushed. It has neither status nor id, so
    // Finished() does not count it and EventOf() passes over it.
    g_events.push_back(seen);
}

namespace {

// One request as the server saw it.
struct SeenRequest {
    // Ends before the blank line that closes the headers. It stays empty, as does the body, when
    // the connection ended or timed out before that blank line came.
    std::string head;  // request line and headers
    std::string body;
};

// Serves HTTP/1.0-style one request per connection on a free port of 127.0.0.1. The response is
// made by `respond`; while `hold` is set, answers wait.
class LoopbackServer {
public:
    // The socket is bound and listening before the thread starts, so a test may use Url() as soon
    // as the constructor returns: the kernel queues connections until Serve() accepts them.
    explicit LoopbackServer(std::function<std::string(const SeenRequest&)> respond) : m_respond(std::move(respond)) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, which asks the system for a free one. No fixed
        // port can then collide with another process.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        // Reads back the port that bind chose; it comes in network byte order, hence ntohs.
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(m_fd, 16);
        // Started in the body, not in the initializer list: the members declared after m_thread,
        // such as the mutex and the request list, exist by then, and m_fd is already set.
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters. Serve() is joined first, so m_connections no longer grows while the loop
    // below walks it; the descriptor is closed last, when no thread polls it. The waits in Serve()
    // and Answer() look at m_stop every few milliseconds, so the joins are short.
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        for (std::thread& t : m_connections) t.join();
        close(m_fd);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // Returns a copy made under the lock, because connection threads may append while the test
    // looks at the list.
    std::vector<SeenRequest> Requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // Set by the test and read by the connection threads. A held request has already been
    // recorded, so Requests() shows it while its answer waits.
    std::atomic<bool> hold{false};
    int port = 0;

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The 20 ms limit lets the loop notice m_stop when nobody connects; a plain blocking
            // accept could keep the destructor waiting forever.
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) continue;
            // One thread for each connection, so an answer kept back by `hold` does not stop
            // further requests from being accepted.
            m_connections.emplace_back([this, client] { Answer(client); });
        }
    }
    // Reads one request until its head and announced body are in, records it, waits out `hold`,
    // then sends the answer and closes. A peer that stops sending is given up after ten seconds,
    // and whatever came is still recorded and answered.
    void Answer(int client) {
        std::string in;
        char chunk[4096];
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) {
                // Checked when no data is ready, so a request that is still arriving is read on
                // while the server stops.
                if (m_stop) break;
                continue;
            }
            const ssize_t n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            in.append(chunk, static_cast<size_t>(n));
            // Searches all the text gathered so far, not just the new chunk, since the blank line
            // may be split between two reads. Once it is found the search is not repeated.
            if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
                // Lowering the head finds the header in whatever case the client wrote it. The
                // text keeps its length, so the position also fits the original, and 16 is the
                // length of "content-length: ". Without the header no body is expected.
                const size_t at = LowerCase(in.substr(0, headEnd)).find("content-length: ");
                wanted = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
            }
            // The 4 is the blank line's CR LF CR LF. With a head of 80 bytes and a Content-Length
            // of 10, the request is complete at 94 bytes.
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + wanted) break;
        }
        SeenRequest seen;
        if (headEnd != std::string::npos) {
            seen.head = in.substr(0, headEnd);
            // Takes everything after the head, not just the announced length, so surplus bytes
            // that came with the last read would show in a test's body comparison.
            seen.body = in.substr(headEnd + 4);
        }
        {
            // The lock covers the append alone. If it were kept through the wait below, a held
            // answer would block Requests() and the other connections.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(seen);
        }
        while (hold && !m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Called on the connection's thread, perhaps by several at once. The callbacks in these
        // tests work from the request alone; one that kept state would need its own lock.
        const std::string out = m_respond(seen);
        // MSG_NOSIGNAL turns a send to a client that has already hung up into an error return;
        // otherwise SIGPIPE would end the whole test process.
        send(client, out.data(), out.size(), MSG_NOSIGNAL);
        close(client);
    }
    static std::string LowerCase(std::string s) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 have where char is signed.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    std::function<std::string(const SeenRequest&)> m_respond;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Needs no lock: Serve() alone adds to it, and the destructor reads it after joining Serve().
    std::vector<std::thread> m_connections;
    std::mutex m_mutex;
    std::vector<SeenRequest> m_requests;
};

RValue Str(const std::string& text) { return testsupport::Str(text.c_str()); }

// Each extra header must bring its own CR LF, as the text is joined straight to the next header.
// For the body "hello world" the Content-Length is 11.
std::string Reply(const std::string& body, const std::string& extraHeaders = "") {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nX-Test: yes\r\n" +
           extraHeaders + "Connection: close\r\n\r\n" + body;
}

const char* const kCode[] = {"zsc_Object_http_obj_Other_62"};

// A test starts requests with Call() and keeps the returned ids; Pump() then runs asynchronous
// passes until the handler above has put the completions into g_events, and EventOf() picks one
// out by id. Failure lines are read from `console`.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // SetUp runs for every test while the function table belongs to the process, so the
        // built-ins are registered only when http_get is not there yet.
        if (!Function_Find("http_get", &id)) FileBuiltins_Register();
        Runner_InstallHooks();
        const int32_t object = Object_Add();
        Object_AddEvent(Object_Find(object), EVENT_OTHER, 62, new CCode(0));  // the asynchronous HTTP event
        testsupport::CaptureConsole quiet;
        tagIConsole* release = g_ReleaseConsole;
        // The release console points to a local object just while the object lists are built. It
        // must be put back before `quiet` goes out of scope, or the global would dangle.
        g_ReleaseConsole = &quiet;
        CreateObjectLists();
        g_ReleaseConsole = release;
        live.room->CreateInstance(0, 0, object);
        // The list is global and outlives a test; left over events would spoil the totals that
        // Finished() and Pump() compare.
        g_events.clear();
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
    }
    void TearDown() override {
        // Requests go before the buffers and maps, because a pending request may still refer to a
        // buffer it is to fill. The console comes last: the global must stop pointing at `console`
        // before the fixture's members are destroyed.
        Async_FreeRequests();
        Buffer_FreeAll();
        DsPools_DestroyAll();
        g_DebugConsole = m_savedConsole;
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static double Id(const RValue& v) { return RValue_ToReal(&v); }
    // Completion events so far (progress events carry status 1).
    static size_t Finished() {
        size_t n = 0;
        // Adds one for each event with a status other than "1", so failures ("-1") count as
        // completions just as successes ("0") do. Testing count first keeps at() from throwing on
        // an event without a status.
        for (const auto& e : g_events) n += e.count("status") && e.at("status") != "1";
        return n;
    }
    // Runs asynchronous passes until `count` completion events arrived (or 10 seconds passed).
    void Pump(size_t count) {
        // `count` is the total since the test began, not the number of new events: a test that
        // pumped 1 and starts two more requests calls Pump(3).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Finished() < count && std::chrono::steady_clock::now() < deadline) {
            HandleAsyncEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Fails on a surplus event as well as on a timeout. The assertion leaves Pump() alone, so
        // the calling test goes on and its later checks report too.
        ASSERT_EQ(Finished(), count);
    }
    // The event of the request with this id.
    std::map<std::string, std::string> EventOf(double id) {
        for (const auto& e : g_events)
            if (e.count("id") && std::stod(e.at("id")) == id && e.at("status") != "1") return e;
        // The failure is recorded and an empty map returned, so a test's e["status"] reads as ""
        // and its other expectations still run.
        ADD_FAILURE() << "no event for request " << id;
        return {};
    }
    // Binds to port 0 to learn a free port and closes the socket again without listening, so a
    // connection to that port should be refused at once.
    static int ClosedPort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);  // nothing listens there now
        return ntohs(address.sin_port);
    }

    testsupport::VariableTablesScope tables;
    testsupport::EventStateScope events;
    testsupport::LiveRoom live{kCode};
    TempFolders folders;
    testsupport::CaptureConsole console;
    tagIConsole* m_savedConsole = nullptr;
};

TEST_F(HttpTest, RefusedUrlsStartNothingAndCrossOriginIsEmpty) {
    for (const char* url : {"HTTP://x", "ftp://x", "", "http:/x"})
        EXPECT_EQ(Id(Call("http_get", {Str(url)})), -1.0) << url;
    EXPECT_EQ(Id(Call("http_post_string", {Str("Https://x"), Str("a=1")})), -1.0);
    // The -1 alone would not show that no request was left in the list.
    EXPECT_EQ(Async_RequestCount(), 0);
    EXPECT_STREQ(Call("http_get_request_crossorigin", {}).AsCStringOrEmpty(), "");
}

TEST_F(HttpTest, GetDeliversTheBodyStatusAndResponseHeaders) {
    LoopbackServer server([](const SeenRequest&) { return Reply("hello world"); });
    const double first = Id(Call("http_get", {Str(server.Url("/a?x=1"))}));
    const double second = Id(Call("http_post_string", {Str(server.Url("/form")), Str("a=1&b=2")}));
    // Ids are handed out in the order of the calls, whichever transfer ends first. That is why the
    // events are looked up by id below.
    EXPECT_EQ(second, first + 1);
    Pump(2);
    auto e = EventOf(first);
    EXPECT_EQ(e["url"], server.Url("/a?x=1"));
    EXPECT_EQ(e["result"], "hello world");
    EXPECT_EQ(e["http_status"], "200");
    EXPECT_EQ(e["status"], "0");
    EXPECT_EQ(e["header:X-Test"], "yes");
    // A string result carries no contentLength; the buffer test below gets one. count() is used
    // because e["contentLength"] would insert the key.
    EXPECT_EQ(e.count("contentLength"), 0u);

    bool sawPost = false;
    for (const SeenRequest& r : server.Requests()) {
        // The two requests run side by side and may arrive in either order, so the POST is
        // searched for. rfind with position 0 is a test for a prefix.
        if (r.head.rfind("POST /form", 0) != 0) continue;
        sawPost = true;
        EXPECT_EQ(r.body, "a=1&b=2");
        EXPECT_NE(r.head.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
    }
    EXPECT_TRUE(sawPost);
}

TEST_F(HttpTest, RequestBodyFollowsTheContentLengthHeaderAndAnEmptyBufferReceives) {
    LoopbackServer server([](const SeenRequest& r) { return Reply("got " + std::to_string(r.body.size())); });
    const int32_t body = Buffer_Create(10, eBuffer_Grow, 1);
    Buffer_WriteBytes(body, reinterpret_cast<const uint8_t*>("0123456789"), 10);
    struct Case {
        const char* key;
        double value;
        size_t sent;
    };
    // A smaller length cuts the 10-byte body: 5 sends "01234". A larger one is brought down to
    // what the buffer holds: 50 sends 10 bytes and the header says 10. The header keeps the
    // script's own spelling of its name.
    for (const Case& c : {Case{"content-length", 5, 5}, Case{"Content-Length", 50, 10}}) {
        const int32_t headers = DsMap_CreateWithPairs(1, c.key, c.value, static_cast<const char*>(nullptr));
        DsMap_AddStringLocked(headers, "X-Mode", "test");
        const size_t before = Finished();
        Call("http_request", {Str(server.Url("/put")), Str("PUT"), RValue(double(headers)),
                              RValue(double(body))});
        Pump(before + 1);
        const SeenRequest seen = server.Requests().back();
        EXPECT_EQ(seen.head.rfind("PUT /put", 0), 0u) << seen.head;
        EXPECT_EQ(seen.body, std::string("0123456789").substr(0, c.sent)) << c.key;
        EXPECT_NE(seen.head.find(std::string(c.key) + ": " + std::to_string(c.sent)), std::string::npos) << seen.head;
        EXPECT_NE(seen.head.find("X-Mode: test"), std::string::npos);
    }

    // A body that names no buffer sends nothing.
    RValue undefined;
    RValue_SetUndefined(&undefined);
    // The two ways to name no buffer: an undefined value, and a number no buffer has.
    for (const RValue& none : {undefined, RValue(999.0)}) {
        const size_t before = Finished();
        Call("http_request", {Str(server.Url("/none")), Str("POST"), RValue(-1.0), none});
        Pump(before + 1);
        EXPECT_EQ(server.Requests().back().body, "");
    }

    // An empty buffer sends nothing and takes the response at its position.
    const int32_t target = Buffer_Create(4, eBuffer_Grow, 1);
    Buffer_Get(target)->Seek(0, 2);
    const size_t before = Finished();
    const double id = Id(Call("http_request", {Str(server.Url("/fill")), Str("GET"),
                                               RValue(-1.0), RValue(double(target))}));
    // The request keeps a use of the buffer from the call until its completion; the count is back
    // at 0 after Pump().
    EXPECT_EQ(Buffer_Get(target)->m_pendingUses, 1);
    Pump(before + 1);
    auto e = EventOf(id);
    EXPECT_EQ(server.Requests().back().body, "");
    EXPECT_EQ(e["result"], "7");  // "got 0" written from position 2
    EXPECT_EQ(e["contentLength"], "5");
    EXPECT_EQ(e["sizeDownloaded"], "5");
    EXPECT_EQ(e["status"], "0");
    // Fetched again after the transfer. The buffer began with 4 bytes and had to grow to hold 7,
    // which may have moved its data.
    IBuffer* b = Buffer_Get(target);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData) + 2, 5), "got 0");
    EXPECT_EQ(b->m_pendingUses, 0);
}

// Script text that would end a request line or header early (and add lines of the script's own)
// never reaches a server: a header from the map holding a line break makes no request; a URL or
// method holding one, or a space, and a header line holding another control character or past its
// length, fail their transfer before anything is sent, with one line.
TEST_F(HttpTest, TextThatWouldAddRequestLinesIsRefused) {
    LoopbackServer server([](const SeenRequest&) { return Reply("x"); });
    RValue none;
    RValue_SetUndefined(&none);
    for (const char* value : {"a\r\nX-Injected: 1", "a\nb"}) {
        const int32_t headers = DsMap_CreateWithPairs(1, "X-Mode", 0.0, value);
        EXPECT_EQ(Id(Call("http_request", {Str(server.Url("/h")), Str("GET"), RValue(double(headers)), none})), -1.0);
    }
    EXPECT_EQ(console.Take(), "http_request: the header \"X-Mode\" holds a line break; no request is made\n"
                              "http_request: the header \"X-Mode\" holds a line break; no request is made\n");
    const int32_t badName = DsMap_CreateWithPairs(1, "X Mode", 0.0, "a");
    const int32_t badValue = DsMap_CreateWithPairs(1, "X-Mode", 0.0, "a\x01z");
    // One character too many: "X-Mode" is 6, ": " is 2, and 8185 more make 8193 against the limit
    // of 8192.
    const int32_t longValue = DsMap_CreateWithPairs(1, "X-Mode", 0.0, std::string(8185, 'v').c_str());
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        const char* line;
    };
    const std::string longPath = "/" + std::string(REQUEST_URL_LIMIT, 'a');
    // Where a text has several faults, the line break is the one reported: the method "GET /
    // HTTP/1.1" with line breaks holds spaces too, and they come first in it.
    const Case cases[] = {
        {"http_get", {Str(server.Url("/a b"))}, "the URL holds a space"},
        {"http_get", {Str(server.Url("/a\r\nX-Injected: 1"))}, "the URL holds a line break"},
        {"http_post_string", {Str(server.Url(longPath)), Str("a=1")}, "the URL is longer than 2048 characters"},
        {"http_request", {Str(server.Url("/m")), Str("GET / HTTP/1.1\r\nX-Injected: 1\r\n"), RValue(-1.0), none},
         "the method holds a line break"},
        {"http_request", {Str(server.Url("/m")), Str("GET /x"), RValue(-1.0), none}, "the method holds the character ' '"},
        {"http_request", {Str(server.Url("/m")), Str(std::string(33, 'P')), RValue(-1.0), none},
         "the method is longer than 32 characters"},
        {"http_request", {Str(server.Url("/m")), Str("GET"), RValue(double(badName)), none},
         "the header \"X Mode\" holds the character ' '"},
        {"http_request", {Str(server.Url("/m")), Str("GET"), RValue(double(badValue)), none},
         "the header \"X-Mode\" holds a control character"},
        {"http_request", {Str(server.Url("/m")), Str("GET"), RValue(double(longValue)), none},
         "the header \"X-Mode\" is longer than 8192 characters"},
    };
    for (const Case& c : cases) {
        const size_t before = Finished();
        const double id = Id(Call(c.builtin, c.args));
        Pump(before + 1);
        auto e = EventOf(id);
        EXPECT_EQ(e["status"], "-1") << c.line;
        EXPECT_EQ(e["http_status"], "0") << c.line;
        EXPECT_EQ(console.Take(), std::string("HttpError:HttpSendRequest: ") + c.line + "; nothing was sent\n\n");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, GetFileMakesItsFoldersAndClosedPortsFailWithAnErrorLine) {
    LoopbackServer server([](const SeenRequest&) { return Reply("file body"); });
    const double id = Id(Call("http_get_file", {Str(server.Url("/f")), Str("dl/deep/f.txt")}));
    // Checked before the first Pump(), so it is the call itself that makes the folders, not the
    // arrival of the data.
    EXPECT_TRUE(std::filesystem::is_directory(folders.Save() + "dl/deep")) << "made before the transfer";
    Pump(1);
    auto e = EventOf(id);
    EXPECT_EQ(e["status"], "0");
    // For a file download the result is the full path of the file, not the body.
    EXPECT_EQ(e["result"], folders.Save() + "dl/deep/f.txt");
    std::ifstream in(folders.Save() + "dl/deep/f.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "file body");

    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    const double a = Id(Call("http_get", {Str(closed)}));
    const double b = Id(Call("http_get_file", {Str(closed), Str("never.txt")}));
    Pump(3);
    for (double failed : {a, b}) {
        auto f = EventOf(failed);
        EXPECT_EQ(f["http_status"], "0");
        EXPECT_EQ(f["status"], "-1");
    }
    EXPECT_FALSE(std::filesystem::exists(folders.Save() + "never.txt"));
    EXPECT_NE(console.Text().find("HttpError:HttpConnect: "), std::string::npos) << console.Text();
}

TEST_F(HttpTest, WithoutLibcurlRequestsFailWithAnErrorLineNamingTheLibraryAndLaterOnesWork) {
    // The runner opens libcurl on the first transfer; here it is looked for where it is not.
    LoopbackServer server([](const SeenRequest&) { return Reply("back"); });
    // The destructor restores the usual lookup however the block is left, so no later test
    // inherits the false path. The object must live until Pump() returns, because the library is
    // opened by the transfer, not by the call.
    struct MissingLibcurl {
        MissingLibcurl() { Curl_SetLibraryPathForTest("/nonexistent/libcurl.so.4"); }
        ~MissingLibcurl() { Curl_SetLibraryPathForTest(nullptr); }
    };
    {
        MissingLibcurl missing;
        const double a = Id(Call("http_get", {Str(server.Url("/a"))}));
        const double b = Id(Call("http_post_string", {Str(server.Url("/b")), Str("x=1")}));
        Pump(2);
        for (double failed : {a, b}) {
            auto e = EventOf(failed);
            EXPECT_EQ(e["status"], "-1");
            EXPECT_EQ(e["http_status"], "0");
        }
        // The second half is the dynamic loader's own wording as glibc gives it.
        const std::string line =
            "HttpError:HttpConnect: cannot load libcurl: /nonexistent/libcurl.so.4: cannot open shared object file: No "
            "such file or directory\n\n";
        EXPECT_EQ(console.Text(), line + line);
        EXPECT_TRUE(server.Requests().empty());
    }
    // Works in the same process after two failures, which shows that a failed load is not
    // remembered.
    const double c = Id(Call("http_get", {Str(server.Url("/c"))}));
    Pump(3);
    auto e = EventOf(c);
    EXPECT_EQ(e["status"], "0");
    EXPECT_EQ(e["result"], "back");
}

TEST_F(HttpTest, RedirectsAreFollowedAtMostTwentyTimes) {
    LoopbackServer server([](const SeenRequest& r) {
        // The space after the path makes the match exact; without it "GET /1" would also accept
        // "/10".
        if (r.head.rfind("GET /3 ", 0) == 0 || r.head.rfind("GET /2 ", 0) == 0 || r.head.rfind("GET /1 ", 0) == 0) {
            // Index 5 of "GET /3" is the digit. '3' - '1' is 2, so /3 leads to /2, /2 to /1, and
            // /1 to /done: four requests in all.
            const std::string next = r.head.substr(5, 1) == "1" ? "/done" : "/" + std::to_string(r.head[5] - '1');
            return "HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        if (r.head.rfind("GET /done ", 0) == 0) return Reply("arrived");
        // Every other path leads to /again, which leads to itself, so the circle has no end but
        // the client's limit. The explicit std::string gives all returns of the lambda the same
        // type.
        return std::string("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    const double chain = Id(Call("http_get", {Str(server.Url("/3"))}));
    Pump(1);
    EXPECT_EQ(EventOf(chain)["result"], "arrived");
    EXPECT_EQ(server.Requests().size(), 4u);

    const double circle = Id(Call("http_get", {Str(server.Url("/again"))}));
    Pump(2);
    EXPECT_EQ(EventOf(circle)["status"], "-1");
    EXPECT_EQ(server.Requests().size(), 4u + 21u);  // the first request and twenty redirects
}

TEST_F(HttpTest, AtMostEightTransfersRunAndTheNinthWaits) {
    LoopbackServer server([](const SeenRequest&) { return Reply("x"); });
    // Must be set before the first request: an answer that got through would free a place, and the
    // ninth request might no longer be waiting when it is counted.
    server.hold = true;
    std::vector<double> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Id(Call("http_get", {Str(server.Url("/slow"))})));
    EXPECT_EQ(Http_RunningCount(), HTTP_MAX_THREADS);
    int32_t waiting = 0;
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r; r = r->next)
        if (r->status == HTTP_STATUS_WAITING_GET) ++waiting;
    EXPECT_EQ(waiting, 1);
    // Released before Pump(), which would otherwise run into its ten-second limit.
    server.hold = false;
    Pump(9);
    for (double id : ids) EXPECT_EQ(EventOf(id)["result"], "x");
}

TEST_F(HttpTest, ResponsesBeyondThirtyTwoBitSizesEndWithAnError) {
    LoopbackServer server([](const SeenRequest&) {
        // The header announces 3000000000 bytes, past the signed 32-bit maximum of 2147483647,
        // while just "start" is sent. The announced size is enough to end the transfer; the status
        // 200 had already been received.
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\nConnection: close\r\n\r\nstart");
    });
    const double id = Id(Call("http_get", {Str(server.Url("/huge"))}));
    Pump(1);
    auto e = EventOf(id);
    EXPECT_EQ(e["http_status"], "200");
    EXPECT_NE(console.Text().find("larger than 2147483647 bytes"), std::string::npos) << console.Text();
}

}  // namespace

namespace {

// A 4 x 2 PNG: two red columns, then two blue.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x7f, 0xa8, 0x7d, 0x63, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41,
    0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0xa1, 0xd4, 0x7f, 0x06, 0x74, 0x01, 0x00, 0x07, 0x29, 0x0f,
    0xf1, 0xf7, 0x0e, 0x93, 0x9d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// sprite_add and sprite_replace of a URL: the slot is there at once, the image when the download
// completes; a download that cannot be decoded leaves the slot empty.
TEST_F(HttpTest, SpritesFromUrlsLoadWhenTheDownloadCompletes) {
    LoopbackServer server([](const SeenRequest& r) {
        // The length is given explicitly because the PNG holds zero bytes, at which a plain C
        // string would end.
        if (r.head.find("GET /strip.png") != std::string::npos) return Reply(std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
        if (r.head.find("GET /missing.png") != std::string::npos)
            return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return Reply("not an image");
    });
    const int32_t strip = Sprite_Add(server.Url("/strip.png").c_str(), 2, false, false, false, 0, 0);
    const int32_t broken = Sprite_Add(server.Url("/broken.png").c_str(), 1, false, false, false, 0, 0);
    ASSERT_GE(strip, 0);
    // Slots are numbered in the order of the calls, before either download has finished.
    ASSERT_EQ(broken, strip + 1);
    EXPECT_EQ(Sprite_Get(strip)->frames.size(), 0u) << "nothing before the download completes";
    // One deadline serves all three waiting loops of this test, so together they get ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Async_RequestCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        HandleAsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(Async_RequestCount(), 0);
    EXPECT_EQ(Sprite_Get(strip)->frames.size(), 2u);
    // The 4-pixel strip cut into two frames gives a width of 2; the replacement below takes it as
    // one frame and gets 4.
    EXPECT_EQ(Sprite_Get(strip)->width, 2);
    EXPECT_EQ(Sprite_Get(broken)->frames.size(), 0u);
    EXPECT_TRUE(console.Has("Failed to decode data in Sprite_Add"));
    // Replacing from a URL answers false now and loads later.
    EXPECT_FALSE(Sprite_Replace(broken, server.Url("/strip.png").c_str(), 1, true, false, false, 0, 0));
    while (Async_RequestCount() > 0 && std::chrono::steady_clock::now() < deadline) {
        HandleAsyncEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Sprite_Get(broken)->width, 4);
    // sprite_add_ext: the slot is named at once, the strip is cut into trimmed frames when it comes.
    testsupport::ImageEvents events;
    const int32_t ext = Sprite_AddExt(server.Url("/strip.png").c_str(), 2, 0, 0, false);
    const int32_t extBroken = Sprite_AddExt(server.Url("/broken.png").c_str(), 1, 0, 0, false);
    const int32_t extMissing = Sprite_AddExt(server.Url("/missing.png").c_str(), 1, 0, 0, false);
    const int32_t extDeleted = Sprite_AddExt(server.Url("/strip.png").c_str(), 1, 0, 0, false);
    // Deleted while its download is still under way; the request must finish all the same and
    // report -2 instead of building a sprite.
    EXPECT_TRUE(Sprite_Delete(extDeleted));
    ASSERT_GE(ext, 0);
    EXPECT_EQ(std::string(Sprite_GetName(ext)), "__newsprite" + std::to_string(ext));
    // The downloads hand their data to image-load requests, which build the sprites in the
    // texture-load update and post their events.
    while ((Async_RequestCount() > 0 || TextureLoadManager_ImageRequestCount() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        testsupport::ImageEvents::Events();  // the image events, taken before the pass delivers them
        HandleAsyncEvents();
        TextureLoadManager_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(TextureLoadManager_ImageRequestCount(), 0);
    EXPECT_EQ(Sprite_Get(ext)->frames.size(), 2u);
    EXPECT_EQ(Sprite_Get(ext)->width, 2);
    EXPECT_EQ(Sprite_Get(extBroken)->frames.size(), 0u);
    // One event each: built; data that does not decode; no data (404); deleted while downloading.
    std::map<std::string, std::string> expected[] = {
        testsupport::ImageEvents::Make(server.Url("/strip.png"), ext, 200, 0),
        testsupport::ImageEvents::Make(server.Url("/broken.png"), extBroken, 200, -5),
        testsupport::ImageEvents::Make(server.Url("/missing.png"), extMissing, 404, -4),
        testsupport::ImageEvents::Make(server.Url("/strip.png"), extDeleted, 200, -2),
    };
    std::vector<std::map<std::string, std::string>> seen = testsupport::ImageEvents::Events();
    // Events come in the order the loads finish, while the expected list follows the slots. The
    // ids are compared as numbers, since as text "10" would sort before "9".
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return std::stoi(a.at("id")) < std::stoi(b.at("id")); });
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i], expected[i]);
    // TearDown() frees no sprites, so the test removes its own. extDeleted is left out because it
    // is already gone.
    for (int32_t index : {strip, broken, ext, extBroken, extMissing}) Sprite_Delete(index);
}

}  // namespace
