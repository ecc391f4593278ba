// Fuzz harness of HTTP responses on the runner's side of the transfer library: the input is a
// response's header block and body (split at the first empty line). The header lines go through
// the transport's header parser into the request's response-header map, and the body through
// the completion that the first byte picks (the text result of http_get and http_request, or
// the buffer result of http_request into a growing or a fixed buffer), as a finished transfer's
// record is completed.
#include <cstring>
#include <string>
#include <string_view>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/builtins_http.h"
#include "data/ds_map.h"
#include "data/http_transport.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

int fuzz::Http(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        fuzz::QuietConsoles();
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t pick = data[0];
    const std::string_view response(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t blank = response.find("\r\n\r\n");
    const std::string headers(response.substr(0, blank));  // stops at a NUL as the transport's text does
    const std::string_view body = blank == std::string_view::npos ? std::string_view() : response.substr(blank + 4);

    HTTP_REQ_CONTEXT record;
    record.url = "http://127.0.0.1/fuzz";
    record.requestId = 1;
    record.httpStatus = static_cast<int32_t>(pick) * 3;
    record.resultMap = DsMap_CreateWithPairs(0);
    record.buffer.assign(body.begin(), body.end());
    record.bufferSize = static_cast<int32_t>(record.buffer.size());
    record.received = (pick & 0x80) ? static_cast<int64_t>(body.size()) + pick : static_cast<int64_t>(body.size());
    if (!headers.empty()) Http_ParseResponseHeaders(&record, headers.c_str());

    int32_t asyncLoad = -1;
    int32_t buffer = -1;
    switch (pick % 3) {
        case 0:
            Http_StringResult(&record, nullptr, &asyncLoad);
            break;
        default: {
            buffer = Buffer_Create(pick % 3 == 1 ? 1 : 16, pick % 3 == 1 ? eBuffer_Grow : eBuffer_Fixed, 1);
            if (IBuffer* b = Buffer_Get(buffer)) b->AddUse();
            Http_BufferResult(&record, reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), &asyncLoad);
            break;
        }
    }
    if (asyncLoad >= 0) DsMap_Destroy(asyncLoad);
    if (buffer >= 0) Buffer_Free(buffer);
    DsMap_Destroy(record.resultMap);
    record.resultMap = -1;
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Http)
