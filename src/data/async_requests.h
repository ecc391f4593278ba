// The asynchronous request list: records of work that finishes outside the frame (transfers,
// file loads and saves, dialogs, system events), chained on one process-wide list. Any thread
// may add records; the step's asynchronous phase (world/step_handlers.h) delivers them as
// Other events 60-80 on the main thread. The records' result maps and posted buffers are the
// data module's ds_maps and buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CNamedMutex;

constexpr int32_t HTTP_STATUS_STARTED = 1;
constexpr int32_t HTTP_STATUS_IN_PROGRESS = 3;
constexpr int32_t HTTP_STATUS_FINISHED = 7;

struct HTTP_REQ_CONTEXT;
// Fills the result map, stores its index through asyncLoad and returns the Other subtype to
// deliver (below 60: nothing is delivered).
using HttpProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
using HttpRequestCallback = void (*)(HTTP_REQ_CONTEXT* request);

// One piece of asynchronous work on the request list. Worker threads fill it and set its status;
// the asynchronous phase polls every active record, reports progress of records at status 3 and
// delivers, cleans up and deletes records at status 7, on the main thread.
struct HTTP_REQ_CONTEXT {
    // A bare record, not yet on the list (Async_AddRequest enters it at the tail).
    HTTP_REQ_CONTEXT() = default;
    // Builds a record and enters it: at the head, or at the tail when atTail is set. A receive
    // buffer of bufferSize bytes is filled with 0xFF; the record gets the next request id and a
    // fresh result map.
    HTTP_REQ_CONTEXT(const char* name, int32_t bufferSize, HttpProcessCallback process, HttpRequestCallback cleanup,
                     void* userData, bool atTail);
    // Frees the buffer and destroys the result map; does not take the record off the list.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    std::vector<uint8_t> buffer;
    void* userData = nullptr;
    std::string url;
    HttpProcessCallback process = nullptr;
    HttpRequestCallback cleanup = nullptr;
    HttpRequestCallback poll = nullptr;
    bool active = true;  // clear: the pass leaves it alone
    int32_t status = HTTP_STATUS_STARTED;
    int32_t requestId = -1;
    int32_t httpStatus = 200;
    int32_t resultMap = -1;
    int32_t subtypeFlag = 0;
    int32_t bufferSize = 0;
    int64_t received = 0;
    int64_t contentLength = -1;
};

// Destroys the map of a record or of async_load once its event is over; a map already gone is
// passed over.
void Async_DestroyMap(int32_t map);

// "HttpMutex", made on first use; guards the request list (recursive).
CNamedMutex* Async_HttpMutex();
// Appends a bare record to the request list (any thread); the list owns it from then on.
void Async_AddRequest(HTTP_REQ_CONTEXT* request);
// The id the next request will get.
int32_t Async_CurrentRequestId();
// Takes the record off the list and deletes it.
void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request);
// Queues Other event `subtype` carrying an existing map: delivered at the next asynchronous
// phase (or later in the same pass when posted from a running event) in posting order, with
// async_load set to the map, which is destroyed after the event. Any thread.
HTTP_REQ_CONTEXT* Async_PostMapEvent(int32_t map, int32_t subtype);
// The same, and the buffer is freed after the event.
HTTP_REQ_CONTEXT* Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype);
// The older name of Async_PostMapEvent, kept for its callers.
void Async_PostEvent(int32_t subtype, int32_t map);
int32_t Async_RequestCount();
// Shutdown: deletes every record (cleanup callbacks run) without delivering anything.
void Async_FreeRequests();

// The list head, for the asynchronous phase (hold "HttpMutex").
HTTP_REQ_CONTEXT*& AsyncRequest_Head();
// Takes the record off the list (hold "HttpMutex"); false when it is not on it.
bool AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request);
