// Events posted to the asynchronous request list, read back the way the step's asynchronous
// phase takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/async_requests.h"
#include "runtime/named_mutex.h"

namespace testsupport {

// Takes every posted event (a finished record without a URL; transfers stay) off the request
// list, in posting order: visit(subtype, map) sees the event and owns its map, then the record's
// cleanup runs.
template <typename Visit>
void TakePosted(Visit visit) {
    for (;;) {
        HTTP_REQ_CONTEXT* request = nullptr;
        {
            CNamedMutexLock hold(Async_HttpMutex());
            for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r && !request; r = r->next)
                if (r->url.empty() && r->status == HTTP_STATUS_FINISHED) request = r;
            if (request) AsyncRequest_Unlink(request);
        }
        if (!request) return;
        int32_t map = -1;
        const int32_t subtype = request->process ? request->process(request, request->userData, &map) : -1;
        visit(subtype, map);
        if (request->cleanup) request->cleanup(request);
        delete request;
    }
}

// The events a decoder read (it records each into this list and destroys its map); every look
// first takes what was posted since.
template <typename Event>
class PostedEvents {
public:
    using Decode = void (*)(int32_t subtype, int32_t map);
    explicit PostedEvents(Decode decode) : m_decode(decode) {}

    std::vector<Event>& Taken() {
        TakePosted(m_decode);
        return m_events;
    }
    size_t size() { return Taken().size(); }
    bool empty() { return Taken().empty(); }
    Event& operator[](size_t i) { return Taken()[i]; }
    Event& back() { return Taken().back(); }
    typename std::vector<Event>::iterator begin() { return Taken().begin(); }
    typename std::vector<Event>::iterator end() { return m_events.end(); }
    void clear() {
        Taken();
        m_events.clear();
    }
    void push_back(const Event& e) { m_events.push_back(e); }

private:
    Decode m_decode;
    std::vector<Event> m_events;
};

}  // namespace testsupport
