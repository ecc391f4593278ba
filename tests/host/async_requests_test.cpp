// The asynchronous request list with the services the runner installs: real ds_maps and
// buffers, delivery order, map lifetime and records made during the pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "host/runner_hooks.h"
#include "world/step_handlers.h"

namespace {

std::vector<std::string> g_seen;

class AsyncRequests : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = Async_Services();
        Runner_InstallHooks();
        g_seen.clear();
    }
    void TearDown() override {
        Async_FreeRequests();
        Buffer_FreeAll();
        DsPools_DestroyAll();
        Async_Services() = m_saved;
    }
    AsyncServices m_saved;
};

// A record finished at once whose process notes its name and whether the given map still exists.
struct Probe {
    std::string name;
    int32_t watchedMap;
    void (*also)() = nullptr;
};

int32_t ProcessProbe(HTTP_REQ_CONTEXT*, void* userData, int32_t*) {
    auto* probe = static_cast<Probe*>(userData);
    g_seen.push_back(probe->name + (DsMap_Get(probe->watchedMap) ? " map alive" : " map gone"));
    if (probe->also) probe->also();
    return 0;
}

void CleanupProbe(HTTP_REQ_CONTEXT* request) { delete static_cast<Probe*>(request->userData); }

HTTP_REQ_CONTEXT* PostProbe(const char* name, int32_t watchedMap, void (*also)() = nullptr) {
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessProbe, CleanupProbe, new Probe{name, watchedMap, also}, true);
    r->status = HTTP_STATUS_FINISHED;
    return r;
}

TEST_F(AsyncRequests, PostedEventsArriveInOrderAndTheirMapsLiveOnlyForTheirEvent) {
    const int32_t first = DsMap_CreateWithPairs(0);
    Async_PostMapEvent(first, 70);
    PostProbe("second", first);
    EXPECT_TRUE(DsMap_Get(first));  // nothing runs before the asynchronous phase
    HandleAsyncEvents();
    EXPECT_EQ(g_seen, std::vector<std::string>{"second map gone"});
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(AsyncRequests, EventsPostedDuringThePassAreDeliveredInIt) {
    static HTTP_REQ_CONTEXT* s_started = nullptr;
    PostProbe("outer", -1, [] {
        PostProbe("inner", -1);
        // A request started here is only at status 1: it stays on the list.
        s_started = new HTTP_REQ_CONTEXT("http://example.invalid/", 4, ProcessProbe, CleanupProbe,
                                         new Probe{"started", -1}, false);
    });
    HandleAsyncEvents();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"outer map gone", "inner map gone"}));
    EXPECT_EQ(Async_RequestCount(), 1);
    ASSERT_NE(s_started, nullptr);
    EXPECT_EQ(s_started->buffer, std::vector<uint8_t>(4, 0xFF));
    EXPECT_TRUE(DsMap_Get(s_started->resultMap));
    const int32_t resultMap = s_started->resultMap;
    AsyncRequest_Remove(s_started);
    EXPECT_FALSE(DsMap_Get(resultMap));
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(AsyncRequests, LowSubtypesRetireSilentlyAndFreeTheirMapAndBuffer) {
    const int32_t map = DsMap_CreateWithPairs(0);
    const int32_t buffer = Buffer_Create(8, 0, 1);
    Async_PostMapBufferEvent(map, buffer, 12);
    HandleAsyncEvents();
    EXPECT_FALSE(DsMap_Get(map));
    EXPECT_FALSE(Buffer_Get(buffer));

    // At shutdown undelivered records free theirs too.
    const int32_t map2 = DsMap_CreateWithPairs(0);
    const int32_t buffer2 = Buffer_Create(8, 0, 1);
    Async_PostMapBufferEvent(map2, buffer2, 72);
    Async_FreeRequests();
    EXPECT_FALSE(DsMap_Get(map2));
    EXPECT_FALSE(Buffer_Get(buffer2));
}

TEST_F(AsyncRequests, RequestIdsCountUp) {
    HTTP_REQ_CONTEXT* a = Async_PostMapEvent(-1, 70);
    HTTP_REQ_CONTEXT* b = Async_PostMapEvent(-1, 70);
    EXPECT_EQ(b->requestId, a->requestId + 1);
    EXPECT_EQ(a->httpStatus, 200);
}

}  // namespace
