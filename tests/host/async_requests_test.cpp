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
#include "data/buffer_async.h"
#include "data/builtins_buffer.h"
#include "data/file_locations.h"
#include "data/temp_folders.h"
#include "runtime/context_vars.h"
#include "runtime/shared_string.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/step.h"
#include <fstream>

namespace {

std::vector<std::string> g_seen;

class AsyncRequests : public ::testing::Test {
protected:
    void SetUp() override {
        Runner_InstallHooks();
        g_seen.clear();
    }
    void TearDown() override {
        Async_FreeRequests();
        Buffer_FreeAll();
        DsPools_DestroyAll();
    }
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
    delete static_cast<Probe*>(s_started->userData);  // removal deletes the record without its cleanup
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

TEST_F(AsyncRequests, AppendingKeepsOrderAfterTheLastRecordLeaves) {
    // The list's end moves back when its last record is taken off, and on when one is put first
    // into an empty list.
    PostProbe("a", -1);
    HTTP_REQ_CONTEXT* b = PostProbe("b", -1);
    ASSERT_TRUE(AsyncRequest_Unlink(b));
    delete static_cast<Probe*>(b->userData);
    delete b;
    PostProbe("c", -1);
    HandleAsyncEvents();
    auto* started = new HTTP_REQ_CONTEXT(nullptr, 0, ProcessProbe, CleanupProbe, new Probe{"d", -1}, false);
    started->status = HTTP_STATUS_FINISHED;
    PostProbe("e", -1);
    HandleAsyncEvents();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"a map gone", "c map gone", "d map gone", "e map gone"}));
}

TEST_F(AsyncRequests, RequestIdsCountUp) {
    HTTP_REQ_CONTEXT* a = Async_PostMapEvent(-1, 70);
    HTTP_REQ_CONTEXT* b = Async_PostMapEvent(-1, 70);
    EXPECT_EQ(b->requestId, a->requestId + 1);
    EXPECT_EQ(a->httpStatus, 200);
}

// ---- Asynchronous buffer saves and loads ----------------------------------------------------

struct Delivered {
    int32_t subtype;
    double id, status, error;
};
std::vector<Delivered> g_delivered;

double MapReal(int32_t map, const char* key) {
    CDS_Map* m = DsMap_Get(map);
    if (!m) return -999;
    RValue k;
    RValue_InitString(&k, key);
    const DsMapEntry* e = m->Find(k);
    return e ? RValue_ToReal(&e->value) : -999;
}

class BufferAsync : public AsyncRequests {
protected:
    void SetUp() override {
        AsyncRequests::SetUp();
        int32_t id;
        if (!Function_Find("buffer_save_async", &id)) {
            Buffer_RegisterBuiltins();
            BufferAsync_RegisterBuiltins();
        }
        BufferAsync_Reset();
        g_delivered.clear();
        m_savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
        Step_Hooks().sequenceEvent = [](int32_t, int32_t subtype) {
            g_delivered.push_back({subtype, MapReal(g_AsyncLoadMap, "id"), MapReal(g_AsyncLoadMap, "status"),
                                   MapReal(g_AsyncLoadMap, "error")});
        };
    }
    void TearDown() override {
        Step_Hooks().sequenceEvent = nullptr;
        BufferAsync_Reset();
        g_DebugConsole = m_savedDebug;
        AsyncRequests::TearDown();
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static std::string CallError(const char* name, std::vector<RValue> args = {}) {
        return testsupport::ErrorOf([&] { Call(name, std::move(args)); });
    }
    static int32_t Filled(int size, int type, int firstByte) {
        const int32_t b = Buffer_Create(size, type, 1);
        for (int i = 0; i < size; ++i) Buffer_Get(b)->m_pData[i] = static_cast<uint8_t>(firstByte + i);
        Buffer_Get(b)->m_usedSize = size;
        return b;
    }
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole debug;
    TempFolders folders;
    tagIConsole* m_savedDebug = nullptr;
};

TEST_F(BufferAsync, SaveOutsideAGroupSnapshotsTheRangeAndReportsOnce) {
    const int32_t b = Filled(8, 0, 'a');
    const double id = Call("buffer_save_async", {b, testsupport::Str("one.bin"), 2, 3}).real;
    EXPECT_GE(id, 0);
    Buffer_Get(b)->m_pData[2] = 'X';  // after the call: not in the file
    HandleAsyncEvents();
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].subtype, 72);
    EXPECT_EQ(g_delivered[0].id, id);
    EXPECT_EQ(g_delivered[0].status, 1);
    EXPECT_EQ(g_delivered[0].error, 0);
    // A transfer outside a group belongs to the group "default".
    EXPECT_EQ(ReadAll(folders.Save() + "default/one.bin"), "cde");
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(BufferAsync, AGroupWithOneFailedSaveStillWritesTheOther) {
    folders.WriteSave("slot/blocker", "x");  // a file where a folder is needed
    const int32_t b = Filled(4, 0, 'a');
    Call("buffer_async_group_begin", {testsupport::Str("slot")});
    EXPECT_EQ(Call("buffer_save_async", {b, testsupport::Str("good.bin"), 0, -1}).real, -1);
    Call("buffer_save_async", {b, testsupport::Str("blocker/bad.bin"), 0, -1});
    const double id = Call("buffer_async_group_end").real;
    HandleAsyncEvents();
    ASSERT_EQ(g_delivered.size(), 1u);
    EXPECT_EQ(g_delivered[0].id, id);
    EXPECT_EQ(g_delivered[0].status, 0);
    EXPECT_EQ(ReadAll(folders.Save() + "slot/good.bin"), "abcd");
}

TEST_F(BufferAsync, MisuseIsReportedAndQueuesNothing) {
    const int32_t b = Filled(4, 0, 'a');
    EXPECT_EQ(CallError("buffer_async_group_end"), "no matching buffer_group_begin");
    Call("buffer_async_group_begin", {testsupport::Str("g")});
    EXPECT_EQ(CallError("buffer_async_group_begin", {testsupport::Str("h")}), "only one buffer group at a time");
    EXPECT_EQ(CallError("buffer_async_group_end"), "no content in group to save");
    Call("buffer_load_async", {b, testsupport::Str("x.bin"), 0, -1});
    EXPECT_EQ(CallError("buffer_save_async", {b, testsupport::Str("y.bin"), 0, -1}),
              "mixing async save and loads in the same group");
    BufferAsync_Reset();
    EXPECT_EQ(CallError("buffer_async_group_begin", {testsupport::Str("a b")}),
              "Group name should not contain whitespace or slash characters.");

    folders.WriteProgram("bundled.bin", "12");
    const int32_t c = Filled(4, 0, 'a');
    Call("buffer_async_group_begin", {testsupport::Str("g")});
    Call("buffer_load_async", {b, testsupport::Str("saved.bin"), 0, -1});
    Call("buffer_load_async", {c, testsupport::Str("bundled.bin"), 0, -1});
    EXPECT_EQ(CallError("buffer_async_group_end"), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(Buffer_Get(b)->m_pendingUses, 0);
    EXPECT_EQ(Buffer_Get(c)->m_pendingUses, 0);
    EXPECT_EQ(Async_RequestCount(), 0);
}

TEST_F(BufferAsync, LoadsFillTheBufferAndHoldItUntilTheirEvent) {
    folders.WriteSave("big.bin", "0123456789");
    const int32_t fixed = Buffer_Create(4, 0, 1);
    const int32_t grow = Buffer_Create(1, 1, 1);
    Call("buffer_load_async", {fixed, testsupport::Str("big.bin"), 1, -1});
    Call("buffer_load_async", {grow, testsupport::Str("big.bin"), 2, 5});
    EXPECT_EQ(CallError("buffer_delete", {fixed}), "Cannot delete buffer, it's in use by 1 others");
    HandleAsyncEvents();
    ASSERT_EQ(g_delivered.size(), 2u);
    EXPECT_EQ(g_delivered[0].status, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(fixed)->m_pData), 4), std::string("\0" "012", 4));
    EXPECT_EQ(Buffer_Get(grow)->m_size, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(grow)->m_pData) + 2, 5), "01234");
    EXPECT_EQ(CallError("buffer_delete", {fixed}), "");
    EXPECT_FALSE(Buffer_Get(fixed));

    const int32_t missing = Buffer_Create(4, 0, 1);
    Call("buffer_load_async", {missing, testsupport::Str("nothing.bin"), 0, -1});
    HandleAsyncEvents();
    EXPECT_EQ(g_delivered.back().status, 0);
}

TEST_F(BufferAsync, GroupOptions) {
    EXPECT_EQ(Call("buffer_async_group_option", {testsupport::Str("subtitle"), testsupport::Str("Slot 1")}).real, 1);
    EXPECT_EQ(Call("buffer_async_group_option", {testsupport::Str("saveslotsize"), 4096}).real, 0);
    EXPECT_EQ(Call("buffer_async_group_option", {testsupport::Str("nonsense"), 1}).real, 0);
    EXPECT_TRUE(debug.Has("unknown option nonsense passed to F_BUFFER_Async_Group_Option"));
    Call("buffer_async_group_option", {testsupport::Str("temprloc"), testsupport::Str("/var/zt_saves")});
    EXPECT_TRUE(FileAccess_IsAllowed(FileAccessList::Write, "/var/zt_saves/a.sav"));
    FileAccess_Clear();
}

}  // namespace
