#include "data/builtins_http.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/file_locations.h"
#include "data/http_transport.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

namespace {

bool IsHttpUrl(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

std::string TextOf(const RValue& value) {
    if (value.Kind() == KIND_STRING) return value.AsCStringOrEmpty();
    char* text = RValue_ToText(&value);
    std::string out = text ? text : "";
    MemFree(text);
    return out;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The keys the completion maps share.
int32_t ResultMap(HTTP_REQ_CONTEXT* r, const char* resultText, double resultReal) {
    return DsMap_CreateWithPairs(5, "id", static_cast<double>(r->requestId), static_cast<const char*>(nullptr),
                                 "url", 0.0, r->url.c_str(), "result", resultReal, resultText, "http_status",
                                 static_cast<double>(r->httpStatus), static_cast<const char*>(nullptr),
                                 "response_headers", static_cast<double>(r->resultMap),
                                 static_cast<const char*>(nullptr));
}

void AddStatus(int32_t map, double status) { DsMap_AddReal(map, "status", status); }

void F_HttpGet(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    Http_EnableErrorLogging();
    const char* url = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    if (!IsHttpUrl(url)) return;
    result = static_cast<double>(LoadSave_HttpGet(url, Http_StringResult, nullptr, nullptr)->requestId);
}

void F_HttpGetFile(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    Http_EnableErrorLogging();
    const char* url = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    const char* name = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    if (!IsHttpUrl(url)) return;
    char path[LOADSAVE_MAX_PATH] = {};
    LoadSave_SavePath(path, sizeof path, name);
    if (path[0]) LoadSave_CreateParentDirectory(path);
    result = static_cast<double>(LoadSave_HttpGet(url, Http_FileResult, nullptr, MemStrDup(path))->requestId);
}

void F_HttpPostString(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    Http_EnableErrorLogging();
    const char* url = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    const char* body = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    if (!IsHttpUrl(url)) return;
    result = static_cast<double>(LoadSave_HttpPost(url, body, Http_StringResult, nullptr, nullptr)->requestId);
}

// http_request(url, method, header map, body): the body is a text, or else a buffer index.
void F_HttpRequest(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    result = -1.0;
    Http_EnableErrorLogging();
    const char* url = Arg_GetString(Arg_OrUndefined(args, argc, 0), 0);
    const char* method = Arg_GetString(Arg_OrUndefined(args, argc, 1), 0);
    const int32_t headerMap = Arg_GetInt32(Arg_OrUndefined(args, argc, 2), 0);
    RValue* bodyArg = Arg_OrUndefined(args, argc, 3);
    const bool stringBody = bodyArg->Kind() == KIND_STRING && bodyArg->AsCString();
    IBuffer* buffer = nullptr;
    int32_t bufferIndex = -1;
    if (!stringBody) {
        // Anything but a text names a buffer; a value that names none sends no body.
        switch (bodyArg->Kind()) {
            case KIND_REAL:
            case KIND_BOOL:
            case KIND_INT32:
            case KIND_INT64:
                bufferIndex = RValue_ToInt32(bodyArg);
                break;
            default:
                break;
        }
        buffer = Buffer_Get(bufferIndex);
    }
    int32_t contentLength = buffer && buffer->m_usedSize != 0 ? buffer->m_usedSize : -1;
    bool hasCookie = false;
    std::string refusal;
    const std::string headers = DsMapToHeaderText(headerMap, &contentLength, &hasCookie, &refusal);
    if (!IsHttpUrl(url)) return;
    if (!refusal.empty()) {
        g_DebugConsole->Output("http_request: %s; no request is made\n", refusal.c_str());
        return;
    }
    HTTP_REQ_CONTEXT* request;
    if (stringBody) {
        request = LoadSave_HttpRequest(url, method, headers.c_str(), bodyArg->AsCString(), Http_StringResult, nullptr,
                                       nullptr, -1, hasCookie);
    } else if (buffer && buffer->m_usedSize != 0) {
        const int32_t size = std::max(0, std::min(contentLength, buffer->m_usedSize));
        request = LoadSave_HttpRequest(url, method, headers.c_str(), buffer->m_pData, Http_StringResult, nullptr,
                                       nullptr, size, hasCookie);
    } else if (buffer) {
        buffer->AddUse();
        request = LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, Http_BufferResult, nullptr,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(bufferIndex)), contentLength,
                                       hasCookie);
    } else {
        request = LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, Http_StringResult, nullptr, nullptr,
                                       contentLength, hasCookie);
    }
    result = static_cast<double>(request->requestId);
}

void F_HttpGetRequestCrossorigin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    RValue_SetString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

const BuiltinDef kHttpBuiltins[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1},
};

}  // namespace

std::string DsMapToHeaderText(int32_t mapIndex, int32_t* contentLength, bool* hasCookie, std::string* refusal) {
    DsMutexLock hold;
    CDS_Map* map = DsMap_Get(mapIndex);
    if (!map) return "";
    map->ForEach([&](const DsMapEntry& entry) {
        const std::string key = TextOf(entry.Key());
        if (refusal->empty() && (key.find_first_of("\r\n") != std::string::npos ||
                                 TextOf(entry.value).find_first_of("\r\n") != std::string::npos))
            *refusal = "the header \"" + key.substr(0, key.find_first_of("\r\n")) + "\" holds a line break";
    });
    if (!refusal->empty()) return "";
    map->ForEach([&](const DsMapEntry& entry) {
        if (entry.Key().Kind() != KIND_STRING) return;
        const std::string key = entry.Key().AsCStringOrEmpty();
        if (EqualsIgnoringCase(key, "Content-Length")) {
            const int32_t value = std::atoi(TextOf(entry.value).c_str());
            if (*contentLength < 0 || value < *contentLength) *contentLength = value;
        } else if (EqualsIgnoringCase(key, "Cookie")) {
            *hasCookie = true;
        }
    });
    std::string text;
    map->ForEach([&](const DsMapEntry& entry) {
        const std::string key = TextOf(entry.Key());
        text += key;
        text += ": ";
        if (entry.Key().Kind() == KIND_STRING && EqualsIgnoringCase(key, "Content-Length"))
            text += std::to_string(*contentLength);
        else
            text += TextOf(entry.value);
        text += "\r\n";
    });
    return text;
}

int32_t Http_StringResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad) {
    const size_t n = static_cast<size_t>(std::max<int64_t>(r->received, 0));
    const std::string text(reinterpret_cast<const char*>(r->buffer.data()), std::min(n, r->buffer.size()));
    const int32_t map = ResultMap(r, text.c_str(), 0.0);
    AddStatus(map, r->received > 0 ? 0.0 : -1.0);
    *asyncLoad = map;
    if (userData) MemFree(userData);
    r->userData = nullptr;
    return OTHER_ASYNC_HTTP;
}

int32_t Http_FileResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad) {
    const char* path = static_cast<const char*>(userData);
    // A transfer that reached no server writes nothing.
    const bool reached = r->httpStatus != 0 || r->received > 0;
    const int32_t size = static_cast<int32_t>(std::min<size_t>(r->buffer.size(), static_cast<size_t>(r->received)));
    const bool written = path && path[0] && reached && LoadSave_WriteSaveFile(path, r->buffer.data(), size);
    const int32_t map = ResultMap(r, path ? path : "", 0.0);
    AddStatus(map, written ? 0.0 : -1.0);
    *asyncLoad = map;
    MemFree(userData);
    r->userData = nullptr;
    return OTHER_ASYNC_HTTP;
}

int32_t Http_BufferResult(HTTP_REQ_CONTEXT* r, void* userData, int32_t* asyncLoad) {
    const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
    IBuffer* buffer = Buffer_Get(index);
    const int32_t received = static_cast<int32_t>(std::min<size_t>(r->buffer.size(), static_cast<size_t>(r->received)));
    double position = 0;
    if (buffer) {
        const int32_t end = Buffer_CopyMemoryInto(buffer, r->buffer.data(), received, 0, received, buffer->m_position,
                                                  buffer->m_type == eBuffer_Grow, false, false);
        buffer->m_position = end < 0 ? 0 : end;
        position = buffer->m_position;
    }
    const int32_t map = ResultMap(r, nullptr, position);
    DsMap_AddReal(map, "contentLength", static_cast<double>(received));
    DsMap_AddReal(map, "sizeDownloaded", static_cast<double>(received));
    AddStatus(map, received > 0 ? 0.0 : -1.0);
    *asyncLoad = map;
    if (buffer) {
        if (buffer->m_pendingUses <= 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
        buffer->ReleaseUse();
    }
    return OTHER_ASYNC_HTTP;
}

void HttpBuiltins_Register() { Function_AddGroup(kHttpBuiltins, static_cast<int32_t>(std::size(kHttpBuiltins))); }
