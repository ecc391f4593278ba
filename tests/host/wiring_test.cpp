// Joins that a script cannot observe alone: the frame lock that the runner interface's buffer
// slots take for extension threads, and the collector's engine roots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "data/buffer_table.h"
#include "host/debugger.h"
#include "host/extensions.h"
#include "host/frame_loop.h"
#include "host/main_thread.h"
#include "host/startup_shutdown.h"
#include "runtime/services.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/named_mutex.h"
#include "runtime/text.h"
#include "world/camera.h"
#include "world/instance.h"
#include "world/layer_instances.h"
#include "world/room.h"
#include "world/room_list.h"

namespace {

// Runs `work` on this thread while another thread holds `lock`; true when the work waited for the
// lock, i.e. it ended only after the holder had let go.
bool WaitsForLock(CNamedMutex& lock, const std::function<void()>& work) {
    std::atomic<bool> held{false}, released{false};
    std::thread holder([&] {
        CNamedMutexLock hold(lock);
        held = true;
        // Long enough for work that does not take the lock to end first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
    });
    while (!held) std::this_thread::yield();
    work();
    const bool waited = released;
    holder.join();
    return waited;
}

TEST(Wiring, TheRunnerInterfacesBufferSlotsWaitForTheFrameLock) {
    // Slots 51 and 52 of the runner interface read and write buffers under the frame lock.
    void* slots[EXTENSION_INTERFACE_SLOTS];
    Extension_FillRunnerInterface(slots);
    auto contents = reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(slots[51]);
    auto into = reinterpret_cast<int32_t (*)(int32_t, int32_t, const void*, int32_t, bool, bool)>(slots[52]);
    const int32_t buffer = Buffer_Create(8, 1, 1);
    ASSERT_GE(buffer, 0);
    EXPECT_TRUE(WaitsForLock(FrameLoop_Lock(), [&] { EXPECT_GE(into(buffer, 0, "abc", 3, true, false), 0); }));
    void* copy = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(WaitsForLock(FrameLoop_Lock(), [&] { EXPECT_TRUE(contents(buffer, &copy, &size)); }));
    EXPECT_EQ(size, 3);
    MemFree(copy);
    Buffer_Free(buffer);
}

TEST(Wiring, TheCollectorsEngineRootsAreTheRunnersOwnObjectsWhileARoomRuns) {
    ASSERT_TRUE(Runner_EarlyInit());
    const auto provider = Runtime_Services().engineRoots;
    ASSERT_NE(provider, nullptr);
    CInstance* const savedLayer = g_LayerScriptInstance;
    CRoom* const savedRoom = g_CurrentRoom;
    CInstance layerSelf(0.0f, 0.0f, 0, 0, false);
    g_LayerScriptInstance = &layerSelf;

    // Without a room: nothing.
    g_CurrentRoom = nullptr;
    VXObjectBase* roots[3] = {};
    provider(roots);
    EXPECT_EQ(roots[0], nullptr);
    // With a room: the layer scripts' instance and the camera manager's own instance (null until
    // a room with cameras starts) and the debugger's evaluation instance (null until it evaluates).
    CRoom room;
    g_CurrentRoom = &room;
    provider(roots);
    EXPECT_EQ(roots[0], &layerSelf);
    EXPECT_EQ(roots[1], g_CameraManager.InternalInstance());
    EXPECT_EQ(roots[2], Debug_EvaluationSelf());

    g_CurrentRoom = savedRoom;
    g_LayerScriptInstance = savedLayer;
}

// The runtime's message pump (the VM's long loops, a precise wait, the clear built-ins) is the
// host's: on the main thread it handles the window's events and takes a posted quit; on any other
// thread, and under -headless, it does nothing.
TEST(Wiring, TheMessagePumpWorksOnTheMainThreadOnly) {
    ASSERT_TRUE(Runner_EarlyInit());
    Runner_SetMainThread();
    const bool savedHeadless = g_Headless, savedRunning = Runtime_GameRunning();
    const struct {
        bool headless;
        bool mainThread;
        bool takesQuit;
    } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        g_Headless = c.headless;
        Runtime_SetGameRunning(true);
        Runtime_PostQuit();
        if (c.mainThread)
            Runtime_PumpMessages();
        else
            std::thread([] { Runtime_PumpMessages(); }).join();
        EXPECT_EQ(Runtime_GameRunning(), !c.takesQuit) << c.headless << c.mainThread;
        EXPECT_EQ(Runtime_TakeQuitRequest(), !c.takesQuit) << c.headless << c.mainThread;  // still posted
    }
    g_Headless = savedHeadless;
    Runtime_SetGameRunning(savedRunning);
}

}  // namespace
