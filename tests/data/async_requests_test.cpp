// The asynchronous request list as the posting operations leave it: the delivery pass walks it
// from the head, so the order of the list is the order in which the events reach the scripts.
#include <gtest/gtest.h>

#include <vector>

#include "data/async_requests.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"

namespace {

std::vector<HTTP_REQ_CONTEXT*> ListOrder() {
    std::vector<HTTP_REQ_CONTEXT*> order;
    for (HTTP_REQ_CONTEXT* r = AsyncRequest_Head(); r; r = r->next) order.push_back(r);
    return order;
}

TEST(AsyncPosting, EventsQueueBehindEverythingAlreadyWaiting) {
    // A request started at the head, then three posted events: the events follow it in the order
    // they were posted, each finished at once with a map that lives until its delivery.
    auto* started = new HTTP_REQ_CONTEXT("http://example.invalid/", 0, nullptr, nullptr, nullptr, false);
    const int32_t maps[] = {DsMap_CreateWithPairs(0), DsMap_CreateWithPairs(0), DsMap_CreateWithPairs(0)};
    HTTP_REQ_CONTEXT* first = Async_PostMapEvent(maps[0], 70);
    HTTP_REQ_CONTEXT* second = Async_PostMapBufferEvent(maps[1], -1, 73);
    HTTP_REQ_CONTEXT* third = Async_PostMapEvent(maps[2], 74);
    EXPECT_EQ(ListOrder(), (std::vector<HTTP_REQ_CONTEXT*>{started, first, second, third}));
    for (HTTP_REQ_CONTEXT* posted : {first, second, third}) EXPECT_EQ(posted->status, HTTP_STATUS_FINISHED);
    EXPECT_EQ(started->status, 1);
    for (int32_t map : maps) EXPECT_NE(DsMap_Get(map), nullptr);
    // Abandoned at shutdown: the cleanups free the posted maps.
    Async_FreeRequests();
    for (int32_t map : maps) EXPECT_EQ(DsMap_Get(map), nullptr);
    EXPECT_EQ(Async_RequestCount(), 0);
    DsPools_DestroyAll();
}

}  // namespace
