// HTTP transfers on worker threads over libcurl: each request is a record on the asynchronous
// request list; at most eight transfer at once and the rest wait (statuses 8 POST, 9 GET, 10
// general request). Finished transfers are collected on the main thread at the start of every
// asynchronous pass, which fills their records (status code, response headers, body) and marks
// them finished.
#pragma once

#include <cstdint>

#include "data/async_requests.h"

constexpr int32_t HTTP_MAX_THREADS = 8;
constexpr int32_t HTTP_STATUS_OPENED = 5;
constexpr int32_t HTTP_STATUS_OPENED_POST = 6;
constexpr int32_t HTTP_STATUS_WAITING_POST = 8;
constexpr int32_t HTTP_STATUS_WAITING_GET = 9;
constexpr int32_t HTTP_STATUS_WAITING_REQUEST = 10;
// Size of the receive buffer a request starts with.
constexpr int32_t HTTP_BUFFER_SIZE = 131072;

// Each makes the request's record (entered on the list) and starts or queues its transfer;
// returns the record.
HTTP_REQ_CONTEXT* LoadSave_HttpGet(const char* url, HttpProcessCallback process, HttpRequestCallback cleanup,
                                   void* userData);
HTTP_REQ_CONTEXT* LoadSave_HttpPost(const char* url, const char* body, HttpProcessCallback process,
                                    HttpRequestCallback cleanup, void* userData);
// bodySize below 0: the body is a zero-terminated text; otherwise that many bytes (none for a
// null body).
HTTP_REQ_CONTEXT* LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                                       HttpProcessCallback process, HttpRequestCallback cleanup, void* userData,
                                       int32_t bodySize, bool noCookies);

// Main thread: collects finished transfers (their records become finished; an error text is
// logged with "HttpError:%s\n" once error logging is on) and starts waiting ones.
void Http_ServiceThreads();
// Transfers running now.
int32_t Http_RunningCount();
// Turned on by the script HTTP built-ins.
void Http_EnableErrorLogging();

// Fills the record's result map from raw response-header text: one entry per "key: value" line
// (the first value of a key wins). Takes DsMutex.
void Http_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* headers);
