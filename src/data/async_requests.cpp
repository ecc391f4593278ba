#include "data/async_requests.h"

#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "runtime/named_mutex.h"

namespace {

HTTP_REQ_CONTEXT* s_requests = nullptr;
// The last record, so that appending does not walk the list (a burst of posted events would make
// that quadratic). Kept by every change of the list below; the walk remains as the fallback.
HTTP_REQ_CONTEXT* s_last = nullptr;

void AppendLocked(HTTP_REQ_CONTEXT* request) {
    request->next = nullptr;
    HTTP_REQ_CONTEXT* last = s_last && !s_last->next && s_requests ? s_last : s_requests;
    if (!last) {
        s_requests = request;
    } else {
        while (last->next) last = last->next;
        last->next = request;
    }
    s_last = request;
}
int32_t s_nextRequestId = 0;

// What a posted record carries: the map, the subtype and a buffer freed after the event.
struct AsyncPostData {
    int32_t map;
    int32_t subtype;
    int32_t buffer;
};

int32_t AsyncPost_Process(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad) {
    auto* posted = static_cast<AsyncPostData*>(userData);
    *asyncLoad = posted->map;
    // The pass destroys the map it was handed after the event; cleanup must not do it again,
    // when its slot may already hold another map.
    posted->map = -1;
    return posted->subtype;
}

void AsyncPost_Cleanup(HTTP_REQ_CONTEXT* request) {
    auto* posted = static_cast<AsyncPostData*>(request->userData);
    if (!posted) return;
    if (posted->map >= 0) Async_DestroyMap(posted->map);
    if (posted->buffer >= 0) Buffer_Free(posted->buffer);
    delete posted;
    request->userData = nullptr;
}

// Takes the record off the list (the caller holds "HttpMutex"); false when it is not on it.
bool UnlinkLocked(HTTP_REQ_CONTEXT* request) {
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT** link = &s_requests; *link; previous = *link, link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            if (s_last == request) s_last = previous;
            request->next = nullptr;
            return true;
        }
    }
    return false;
}

HTTP_REQ_CONTEXT* Post(int32_t map, int32_t buffer, int32_t subtype) {
    auto* posted = new AsyncPostData{map, subtype, buffer};
    CNamedMutexLock lock(Async_HttpMutex());
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncPost_Process, AsyncPost_Cleanup, posted, true);
    request->status = HTTP_STATUS_FINISHED;
    return request;
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* name, int32_t size, HttpProcessCallback processCallback,
                                   HttpRequestCallback cleanupCallback, void* data, bool atTail) {
    CNamedMutexLock http(Async_HttpMutex());
    CNamedMutexLock ds(&DsMutex_Get());
    if (size > 0) buffer.assign(static_cast<size_t>(size), 0xFF);
    bufferSize = size > 0 ? size : 0;
    if (atTail) {
        AppendLocked(this);
    } else {
        next = s_requests;
        s_requests = this;
        if (!next) s_last = this;
    }
    process = processCallback;
    cleanup = cleanupCallback;
    userData = data;
    if (name) url = name;
    requestId = s_nextRequestId++;
    resultMap = DsMap_CreateWithPairs(0);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    CNamedMutexLock http(Async_HttpMutex());
    CNamedMutexLock ds(&DsMutex_Get());
    if (resultMap >= 0) Async_DestroyMap(resultMap);
    resultMap = -1;
}

void Async_DestroyMap(int32_t map) {
    if (DsMap_Get(map)) DsMap_Destroy(map);
}

CNamedMutex* Async_HttpMutex() {
    static CNamedMutex* mutex = new CNamedMutex("HttpMutex");
    return mutex;
}

void Async_AddRequest(HTTP_REQ_CONTEXT* request) {
    if (!request) return;
    CNamedMutexLock lock(Async_HttpMutex());
    AppendLocked(request);
}

void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request) {
    if (!request) return;
    CNamedMutexLock lock(Async_HttpMutex());
    UnlinkLocked(request);
    delete request;
}

HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subtype) { return Post(map, -1, subtype); }

HTTP_REQ_CONTEXT* Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype) {
    return Post(map, buffer, subtype);
}

void Async_PostEvent(int32_t subtype, int32_t map) { Async_PostMapEvent(map, subtype); }

int32_t Async_RequestCount() {
    CNamedMutexLock lock(Async_HttpMutex());
    int32_t count = 0;
    for (HTTP_REQ_CONTEXT* r = s_requests; r; r = r->next) ++count;
    return count;
}

void Async_FreeRequests() {
    CNamedMutexLock lock(Async_HttpMutex());
    s_last = nullptr;
    while (HTTP_REQ_CONTEXT* r = s_requests) {
        s_requests = r->next;
        if (r->cleanup) r->cleanup(r);
        delete r;
    }
    s_last = nullptr;
}

HTTP_REQ_CONTEXT*& AsyncRequest_Head() { return s_requests; }

bool AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request) {
    CNamedMutexLock lock(Async_HttpMutex());
    return UnlinkLocked(request);
}
int32_t Async_CurrentRequestId() { return s_nextRequestId; }
