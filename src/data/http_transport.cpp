#include "data/http_transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/curl_library.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/request_text.h"
#include "runtime/console.h"
#include "runtime/named_mutex.h"
#include "runtime/shared_string.h"

namespace {

enum class HttpKind { Get, Post, Request };

// What a transfer thread works on. The thread touches nothing else; the main thread reads the
// results once `done` is set, or abandons the transfer (abort) when its record goes away.
struct HttpTransfer {
    HttpKind kind = HttpKind::Get;
    std::string url;
    std::string method;
    std::string headers;  // "Key: value\r\n" lines
    std::vector<uint8_t> body;
    bool sendBody = false;
    bool noCookies = false;

    std::atomic<int32_t> stage{HTTP_STATUS_STARTED};
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> contentLength{-1};
    std::atomic<bool> abort{false};
    std::atomic<bool> done{false};
    // Results, read after done.
    long httpStatus = 0;
    std::string responseHeaders;
    std::vector<uint8_t> data;
    std::string error;
};

// A request record with its transfer.
struct HttpRequestRecord : HTTP_REQ_CONTEXT {
    HttpRequestRecord(const char* url, HttpProcessCallback process, HttpRequestCallback cleanup, void* userData)
        : HTTP_REQ_CONTEXT(url, HTTP_BUFFER_SIZE, process, cleanup, userData, false) {}
    ~HttpRequestRecord() override;
    std::shared_ptr<HttpTransfer> transfer;
    int32_t waitingStatus = HTTP_STATUS_WAITING_GET;
    bool started = false;
};

struct RunningTransfer {
    std::thread thread;
    HttpRequestRecord* record;
    std::shared_ptr<HttpTransfer> transfer;
};

std::vector<RunningTransfer>& Running() {
    static std::vector<RunningTransfer> running;
    return running;
}

std::atomic<bool> s_errorLogging{false};

constexpr int64_t kMaxResponseBytes = 0x7FFFFFFF;

// The name of the step a libcurl error stopped in.
const char* StepOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "HttpConnect";
        case CURLE_SEND_ERROR:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return "HttpSendRequest";
        default:
            return "HttpReadResponse";
    }
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    // A new status line (after a redirect or an interim response) starts the headers again.
    if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) t->responseHeaders.clear();
    t->responseHeaders.append(bytes, n);
    return n;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    if (static_cast<int64_t>(t->data.size()) + static_cast<int64_t>(n) > kMaxResponseBytes) {
        t->error = "HttpReadResponse: the response is larger than 2147483647 bytes\n";
        return 0;  // ends the transfer with a write error
    }
    if (t->data.size() + n > t->data.capacity())
        t->data.reserve(std::max(t->data.size() + n, t->data.capacity() + t->data.capacity() / 2));
    t->data.insert(t->data.end(), bytes, bytes + n);
    t->received.store(static_cast<int64_t>(t->data.size()));
    t->stage.store(HTTP_STATUS_IN_PROGRESS);
    return n;
}

int OnProgress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<HttpTransfer*>(user);
    if (total > 0) t->contentLength.store(static_cast<int64_t>(total));
    if (total > kMaxResponseBytes) {
        t->error = "HttpReadResponse: the response is larger than 2147483647 bytes\n";
        return 1;
    }
    return t->abort.load() ? 1 : 0;
}

// libcurl, opened by the first transfer and initialised once; false, with the reason, when it
// cannot be loaded.
bool CurlReady(std::string* failure) {
    if (!Curl_Load(failure)) return false;
    static std::once_flag init;
    std::call_once(init, [] { Curl().curl_global_init(CURL_GLOBAL_DEFAULT); });
    return true;
}

// Why the transfer's URL, method or header lines cannot go into a request (each would carry a
// line of the script's own into it), or empty.
std::string RequestRefusal(const HttpTransfer& t) {
    std::string why = RequestText_Refusal(t.url, RequestText::Url, REQUEST_URL_LIMIT);
    if (!why.empty()) return "the URL " + why;
    if (t.kind != HttpKind::Request) return "";
    why = RequestText_Refusal(t.method, RequestText::Token, REQUEST_METHOD_LIMIT);
    if (!why.empty()) return "the method " + why;
    for (size_t start = 0; start < t.headers.size();) {
        size_t end = t.headers.find("\r\n", start);
        if (end == std::string::npos) end = t.headers.size();
        const std::string_view line(t.headers.data() + start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        const std::string_view name = line.substr(0, line.find(':'));
        why = RequestText_Refusal(name, RequestText::Token, REQUEST_HEADER_LIMIT);
        if (why.empty()) why = RequestText_Refusal(line, RequestText::Value, REQUEST_HEADER_LIMIT);
        if (!why.empty()) return "the header \"" + std::string(name.substr(0, 64)) + "\" " + why;
    }
    return "";
}

void RunTransfer(std::shared_ptr<HttpTransfer> t) {
    if (const std::string why = RequestRefusal(*t); !why.empty()) {
        t->error = "HttpSendRequest: " + why + "; nothing was sent\n";
        t->done.store(true);
        return;
    }
    std::string failure;
    if (!CurlReady(&failure)) {
        t->error = "HttpConnect: cannot load libcurl: " + failure + "\n";
        t->done.store(true);
        return;
    }
    const CurlFunctions& lib = Curl();
    CURL* curl = lib.curl_easy_init();
    if (!curl) {
        t->error = "HttpConnect: the transfer could not be made\n";
        t->done.store(true);
        return;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    lib.curl_easy_setopt(curl, CURLOPT_URL, t->url.c_str());
    lib.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.curl_easy_setopt(curl, CURLOPT_USERAGENT, "Zanther HTTP");
    lib.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // A server that sends the transfer round in circles ends it with an error after 20 hops (else
    // it went on until the gathered header text passed the library's limit).
    lib.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    lib.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // The machine's own addresses are never reached through a proxy.
    lib.curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    lib.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    lib.curl_easy_setopt(curl, CURLOPT_HEADERDATA, t.get());
    lib.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    lib.curl_easy_setopt(curl, CURLOPT_WRITEDATA, t.get());
    lib.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    lib.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, t.get());
    // The cookie engine stays off: no stored cookies go out with any request.
    switch (t->kind) {
        case HttpKind::Get:
            t->stage.store(HTTP_STATUS_OPENED);
            break;
        case HttpKind::Post:
            headers = lib.curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
            lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
            lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(t->body.data()));
            t->stage.store(HTTP_STATUS_OPENED);
            break;
        case HttpKind::Request: {
            if (t->method == "POST") t->stage.store(HTTP_STATUS_OPENED_POST);
            if (t->method == "GET") t->stage.store(HTTP_STATUS_OPENED);
            if (t->method != "GET") lib.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, t->method.c_str());
            size_t start = 0;
            while (start < t->headers.size()) {
                size_t end = t->headers.find("\r\n", start);
                if (end == std::string::npos) end = t->headers.size();
                if (end > start)
                    headers = lib.curl_slist_append(headers, t->headers.substr(start, end - start).c_str());
                start = end + 2;
            }
            if (t->sendBody) {
                lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
                lib.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(t->body.data()));
            }
            break;
        }
    }
    if (headers) lib.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = lib.curl_easy_perform(curl);
    long status = 0;
    lib.curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    t->httpStatus = status;
    if (code != CURLE_OK && t->error.empty()) {
        t->error = std::string(StepOf(code)) + ": " + (errorText[0] ? errorText : lib.curl_easy_strerror(code));
        if (t->error.back() != '\n') t->error += '\n';
    }
    lib.curl_slist_free_all(headers);
    lib.curl_easy_cleanup(curl);
    t->done.store(true);
}

// Copies the transfer's progress into its record (the request pass, main thread).
void PollRecord(HTTP_REQ_CONTEXT* request) {
    auto* record = static_cast<HttpRequestRecord*>(request);
    if (!record->started || record->status == HTTP_STATUS_FINISHED || !record->transfer) return;
    const HttpTransfer& t = *record->transfer;
    record->status = t.stage.load();
    record->received = t.received.load();
    record->contentLength = t.contentLength.load();
}

void Start(HttpRequestRecord* record) {
    record->started = true;
    record->status = HTTP_STATUS_STARTED;
    std::shared_ptr<HttpTransfer> transfer = record->transfer;
    Running().push_back(RunningTransfer{std::thread(RunTransfer, transfer), record, transfer});
}

// Starts the record now when a thread is free; otherwise it waits.
void StartOrQueue(HttpRequestRecord* record) {
    record->poll = PollRecord;
    if (static_cast<int32_t>(Running().size()) < HTTP_MAX_THREADS)
        Start(record);
    else
        record->status = record->waitingStatus;
}

HttpRequestRecord* NewRecord(const char* url, HttpKind kind, HttpProcessCallback process, HttpRequestCallback cleanup,
                             void* userData) {
    auto* record = new HttpRequestRecord(url, process, cleanup, userData);
    record->transfer = std::make_shared<HttpTransfer>();
    record->transfer->kind = kind;
    record->transfer->url = url ? url : "";
    record->waitingStatus = kind == HttpKind::Post      ? HTTP_STATUS_WAITING_POST
                            : kind == HttpKind::Request ? HTTP_STATUS_WAITING_REQUEST
                                                        : HTTP_STATUS_WAITING_GET;
    return record;
}

}  // namespace

HttpRequestRecord::~HttpRequestRecord() {
    // A transfer still running is abandoned: it stops at its next progress call.
    auto& running = Running();
    for (size_t i = 0; i < running.size(); ++i) {
        if (running[i].record != this) continue;
        running[i].transfer->abort.store(true);
        running[i].thread.detach();
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
}

HTTP_REQ_CONTEXT* LoadSave_HttpGet(const char* url, HttpProcessCallback process, HttpRequestCallback cleanup,
                                   void* userData) {
    HttpRequestRecord* record = NewRecord(url, HttpKind::Get, process, cleanup, userData);
    StartOrQueue(record);
    return record;
}

HTTP_REQ_CONTEXT* LoadSave_HttpPost(const char* url, const char* body, HttpProcessCallback process,
                                    HttpRequestCallback cleanup, void* userData) {
    HttpRequestRecord* record = NewRecord(url, HttpKind::Post, process, cleanup, userData);
    const char* text = body ? body : "";
    record->transfer->body.assign(text, text + std::strlen(text));
    record->transfer->sendBody = true;
    StartOrQueue(record);
    return record;
}

HTTP_REQ_CONTEXT* LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                                       HttpProcessCallback process, HttpRequestCallback cleanup, void* userData,
                                       int32_t bodySize, bool noCookies) {
    HttpRequestRecord* record = NewRecord(url, HttpKind::Request, process, cleanup, userData);
    HttpTransfer& t = *record->transfer;
    t.method = method ? method : "GET";
    t.headers = headers ? headers : "";
    t.noCookies = noCookies;
    if (body) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        const size_t n = bodySize < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodySize);
        t.body.assign(bytes, bytes + n);
        t.sendBody = true;
    }
    StartOrQueue(record);
    return record;
}

void Http_ServiceThreads() {
    auto& running = Running();
    for (size_t i = 0; i < running.size();) {
        RunningTransfer& entry = running[i];
        if (!entry.transfer->done.load()) {
            ++i;
            continue;
        }
        entry.thread.join();
        HttpRequestRecord* record = entry.record;
        HttpTransfer& t = *entry.transfer;
        {
            CNamedMutexLock http(Async_HttpMutex());
            record->httpStatus = static_cast<int32_t>(t.httpStatus);
            record->received = static_cast<int64_t>(t.data.size());
            record->contentLength = t.contentLength.load();
            record->buffer = std::move(t.data);
            record->bufferSize = static_cast<int32_t>(record->buffer.size());
            if (!t.responseHeaders.empty()) Http_ParseResponseHeaders(record, t.responseHeaders.c_str());
            record->status = HTTP_STATUS_FINISHED;
        }
        if (!t.error.empty() && s_errorLogging.load()) g_DebugConsole->Output("HttpError:%s\n", t.error.c_str());
        running[i] = std::move(running.back());
        running.pop_back();
    }
    // Waiting records start oldest first (the list has the newest at its head).
    while (static_cast<int32_t>(running.size()) < HTTP_MAX_THREADS) {
        HttpRequestRecord* oldest = nullptr;
        {
            CNamedMutexLock http(Async_HttpMutex());
            for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r; r = r->next) {
                if (!r->active || r->poll != PollRecord) continue;
                auto* record = static_cast<HttpRequestRecord*>(r);
                if (!record->started) oldest = record;
            }
        }
        if (!oldest) break;
        Start(oldest);
    }
}

int32_t Http_RunningCount() { return static_cast<int32_t>(Running().size()); }

void Http_EnableErrorLogging() { s_errorLogging.store(true); }

void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* headers) {
    if (!request || !headers) return;
    DsMutexLock hold;
    CDS_Map* map = DsMap_Get(request->resultMap);
    if (!map) return;
    const char* p = headers;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') ++end;
        const std::string line(p, end);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            RValue key, value;
            RValue_SetString(&key, line.substr(0, colon).c_str());
            RValue_SetString(&value, line.substr(colon + 2).c_str());
            map->Add(key, value);
        }
        p = end;
        while (*p == '\r' || *p == '\n') ++p;
    }
}
