// The HTTP built-ins: http_get, http_get_file, http_post_string, http_request and the
// cross-origin pair, their header text from a ds_map and the completion routines that turn a
// finished transfer into the map of an asynchronous HTTP event (Other event 62).
#pragma once

#include <cstdint>
#include <string>

#include "data/async_requests.h"

constexpr int32_t OTHER_ASYNC_HTTP = 62;

// The header lines of a ds_map ("Key: value\r\n" each, in the map's order); a "Content-Length"
// entry (any letter case) lowers *contentLength to its value (or sets it when negative) and is
// written with the final length; a "Cookie" entry sets *hasCookie. Empty for a bad index. A key
// or value with a line break in it would end its line early: the text is then empty and
// *refusal names the header ("the header \"X-Name\" holds a line break").
std::string DsMapToHeaderText(int32_t mapIndex, int32_t* contentLength, bool* hasCookie, std::string* refusal);

int32_t Http_StringResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_FileResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
int32_t Http_BufferResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);

void HttpBuiltins_Register();
