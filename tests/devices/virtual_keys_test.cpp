// Virtual keys: contacts in the frame's pointer snapshot turned into key and button states,
// the pool's limits, and the game-save record.
#include "devices/virtual_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/io_state.h"
#include "render/window_sizes.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/script_errors.h"

namespace {

class VirtualKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        IO_Hooks() = IOHooks{};
        IO_Hooks().keyHeld = [](int32_t) { return false; };
        IO_Hooks().cursorScreen = [](int32_t* x, int32_t* y) { *x = *y = 0; };
        // The runner's measures of a 640 x 480 window without one: window, GUI and room coincide.
        GR_WindowSizes() = RenderWindowSizes();
        GR_WindowSizes().fromRunner = true;
        g_IOState = IOState{};
        g_IOPending = IOPendingState{};
        IO_Start();
        Function_Clear();
        VirtualKey_Register();
        Frame({});
    }
    void TearDown() override {
        Function_Clear();
        IO_End();
        IO_Hooks() = IOHooks{};
        GR_WindowSizes() = RenderWindowSizes();
    }
    // One frame with the given touch contacts (x, y pairs) in the window's table.
    static void Frame(std::vector<std::pair<int32_t, int32_t>> contacts) {
        std::vector<IOPointerSlot> table;
        for (const auto& [x, y] : contacts) table.push_back({IO_POINTER_DOWN, x, y, 0, 1});
        IO_CopyPointerTable(table.data(), static_cast<int32_t>(table.size()));
        IO_Update();
    }
    static int32_t Add(double x, double y, double w, double h, double key) {
        return static_cast<int32_t>(
            testsupport::CallBuiltin("virtual_key_add", {RValue(x), RValue(y), RValue(w), RValue(h), RValue(key)}).real);
    }
    static std::string Flags(int32_t key) {
        return std::to_string(IO_KeyDown(key)) + std::to_string(IO_KeyPressed(key)) + std::to_string(IO_KeyReleased(key));
    }
    testsupport::VariableTablesScope tables;
};

TEST_F(VirtualKeysTest, TouchPressesThenHoldsThenReleases) {
    EXPECT_EQ(Add(10, 10, 20, 20, 65), 1);  // never shown: still reacts
    Frame({{15, 15}, {16, 16}});             // two contacts on one key count once
    EXPECT_EQ(Flags(65), "010");
    Frame({{15, 15}});
    EXPECT_EQ(Flags(65), "100");
    Frame({});
    EXPECT_EQ(Flags(65), "001");
    // The key covers 10..29 both ways: x2 and y2 are outside, each on its own.
    const struct {
        int32_t x, y;
        const char* flags;
    } edges[] = {{30, 15, "000"}, {15, 30, "000"}, {9, 15, "000"}, {15, 9, "000"}, {29, 29, "010"}, {10, 10, "010"}};
    for (const auto& e : edges) {
        Frame({{e.x, e.y}});
        EXPECT_EQ(Flags(65), e.flags) << e.x << "," << e.y;
        Frame({});
    }

    // Moving from one key onto another releases the first and presses the second in one frame.
    Add(40, 10, 20, 20, 66);
    Frame({{15, 15}});
    Frame({{45, 15}});
    EXPECT_EQ(Flags(65), "001");
    EXPECT_EQ(Flags(66), "010");

    // The left mouse button is a pointer too; a key with code 0 acts as its button.
    VirtualKey* buttonKey = IO_VirtualKey(Add(100, 100, 10, 10, 0) - 1);
    buttonKey->button = 2;
    IO_OnMouseMove(105, 105);
    IO_OnMouseButtonDown(1, 105, 105);
    Frame({});
    EXPECT_EQ(IO_MouseButtonPressed(2, 0), 1);
}

TEST_F(VirtualKeysTest, OnlyTheFirst32SlotsRegisterTouches) {
    for (int32_t i = 0; i < 32; ++i) Add(0, 0, 5, 5, 8);
    const int32_t handle = Add(0, 0, 5, 5, 70);
    EXPECT_EQ(handle, 33);
    testsupport::CallBuiltin("virtual_key_show", {RValue(static_cast<double>(handle))});
    EXPECT_EQ(IO_VirtualKey(32)->flags, VKEY_IN_USE | VKEY_VISIBLE);
    Frame({{1, 1}});
    EXPECT_EQ(Flags(70), "000");
    EXPECT_EQ(IO_KeyPressed(8), 1);

    for (int32_t i = 33; i < VIRTUAL_KEY_SLOTS; ++i) Add(0, 0, 1, 1, 9);
    EXPECT_EQ(Add(0, 0, 1, 1, 9), -1);  // the pool is full
    IO_FreeAllVirtualKeys();
    EXPECT_EQ(Add(0, 0, 1, 1, 9), 1);
}

TEST_F(VirtualKeysTest, SaveRecordRoundTripsAndBadRecordsAreRefused) {
    Add(1, 2, 3, 4, 65);
    Add(-5, 6, 70, 80, 0);
    IO_VirtualKey(1)->flags |= VKEY_VISIBLE;
    std::vector<uint8_t> record;
    IO_WriteVirtualKeys(&record);
    ASSERT_EQ(record.size(), 8u + 128u * 44u);
    EXPECT_EQ(record[0] + (record[1] << 8), 852);

    IO_FreeAllVirtualKeys();
    size_t consumed = 0;
    ASSERT_TRUE(IO_ReadVirtualKeys(record.data(), record.size(), &consumed));
    EXPECT_EQ(consumed, record.size());
    std::vector<uint8_t> again;
    IO_WriteVirtualKeys(&again);
    EXPECT_EQ(again, record);
    EXPECT_EQ(IO_VirtualKey(1)->x1, -5);
    EXPECT_EQ(IO_VirtualKey(1)->y2, 86);

    // Wrong tag (only the tag read), a count outside 0-128, truncated: refused, pool unchanged.
    std::vector<uint8_t> wrongTag = record;
    wrongTag[0] = 1;
    std::vector<uint8_t> hugeCount = record;
    hugeCount[5] = 1;  // 128 + 256
    std::vector<uint8_t> negative = record;
    negative[7] = 0x80;
    std::vector<uint8_t> truncated(record.begin(), record.end() - 1);
    for (const std::vector<uint8_t>* bad : {&wrongTag, &hugeCount, &negative, &truncated}) {
        EXPECT_FALSE(IO_ReadVirtualKeys(bad->data(), bad->size(), &consumed));
        std::vector<uint8_t> now;
        IO_WriteVirtualKeys(&now);
        EXPECT_EQ(now, record);
    }
    IO_ReadVirtualKeys(wrongTag.data(), wrongTag.size(), &consumed);
    EXPECT_EQ(consumed, 4u);
}

TEST_F(VirtualKeysTest, VisibleKeysScaleFromGuiToWindow) {
    Add(0, 0, 50, 25, 65);
    testsupport::CallBuiltin("virtual_key_show", {RValue(1.0)});
    Add(0, 0, 5, 5, 66);  // hidden: not drawn
    std::vector<float> rects;
    IO_VirtualKeyWindowRects(&rects, 220, 120, 100, 50, 10, 10);
    EXPECT_EQ(rects, (std::vector<float>{10, 10, 110, 60}));
    // Hidden again it is not drawn; shown, it is. A handle outside the pool is an error.
    testsupport::CallBuiltin("virtual_key_hide", {RValue(1.0)});
    for (const char* name : {"virtual_key_hide", "virtual_key_show", "virtual_key_delete"})
        for (double handle : {0.0, 1.0 + VIRTUAL_KEY_SLOTS})
            EXPECT_EQ(testsupport::ErrorOf([&] { testsupport::CallBuiltin(name, {RValue(handle)}); }),
                      "Illegal virtual key handle")
                << name << " " << handle;
    rects.clear();
    IO_VirtualKeyWindowRects(&rects, 220, 120, 100, 50, 10, 10);
    EXPECT_TRUE(rects.empty());
    testsupport::CallBuiltin("virtual_key_show", {RValue(1.0)});
    rects.clear();
    IO_VirtualKeyWindowRects(&rects, 220, 120, 100, 50, 10, 10);
    EXPECT_EQ(rects.size(), 4u);
    // A hidden key still reacts; a deleted one no longer does, and its slot is free again.
    testsupport::CallBuiltin("virtual_key_hide", {RValue(1.0)});
    Frame({{30, 10}});
    EXPECT_EQ(Flags(65), "010");
    testsupport::CallBuiltin("virtual_key_delete", {RValue(1.0)});
    Frame({{30, 10}});
    EXPECT_EQ(Flags(65), "000");
    EXPECT_EQ(Add(0, 0, 5, 5, 67), 1);
}

}  // namespace
