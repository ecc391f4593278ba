// The "Misc.." group as the runner registers it, and its debug, collector and speed built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/builtin_groups.h"
#include "host/builtins_platform.h"
#include "host/command_line.h"
#include "host/event_names.h"
#include "host/frame_loop.h"
#include "host/gamedata_loader.h"
#include "host/header_chunk.h"
#include "render/debug_overlay.h"
#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/frame.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/vm.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::Str;

// The names of the table's entries in index order.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Function_GetCount(); ++i) names.emplace_back(Function_EntryAt(i)->Name());
    return names;
}

std::vector<std::string> RegisterMisc(uint32_t major, bool steam) {
    Function_Clear();
    const uint32_t savedMajor = g_GameHeader.majorVersion;
    const uint32_t savedFlags = g_GameHeader.optionFlags;
    const bool savedSteam = g_RunnerSwitches.steam;
    g_GameHeader.majorVersion = major;
    g_GameHeader.optionFlags &= ~HEADER_PLATFORM_SERVICE;
    g_RunnerSwitches.steam = steam;
    MiscGroup_Register();
    g_GameHeader.majorVersion = savedMajor;
    g_GameHeader.optionFlags = savedFlags;
    g_RunnerSwitches.steam = savedSteam;
    return Names();
}

class MiscGroup : public ::testing::Test {
protected:
    void SetUp() override {
        savedMajor = g_GameHeader.majorVersion;
        g_GameHeader.majorVersion = 2;
        Function_Clear();
        InitZSCFunctions();
    }
    void TearDown() override {
        g_GameHeader.majorVersion = savedMajor;
        Function_Clear();
        InitZSCFunctions();
    }
    uint32_t savedMajor = 0;
    testsupport::VariableTablesScope tables;
};

// The position of a name in a list (-1 when absent).
int32_t IndexOf(const std::vector<std::string>& names, const char* name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

TEST_F(MiscGroup, OrderFollowsTheHeaderVersionAndThePlatformServiceSwitch) {
    const std::vector<std::string> full = RegisterMisc(2, false);
    // The group's own built-ins, in order, with the other modules' blocks between them.
    const std::vector<std::string> own = {
        "external_define", "external_call", "external_free", "window_handle", "window_device",
        "show_debug_message", "show_debug_message_ext", "show_debug_overlay", "debug_event", "debug_get_callstack",
        "alarm_set", "alarm_get", "gc_collect", "gc_enable", "gc_is_enabled", "gc_get_stats",
        "gc_target_frame_time", "gc_get_target_frame_time", "clipboard_has_text", "clipboard_set_text",
        "clipboard_get_text", "game_set_speed", "game_get_speed", "extension_exists", "extension_get_version",
        "extension_get_options", "extension_get_option_count", "extension_get_option_names",
        "extension_get_option_value"};
    std::vector<std::string> ownInFull;
    for (const std::string& name : full)
        if (std::find(own.begin(), own.end(), name) != own.end()) ownInFull.push_back(name);
    EXPECT_EQ(ownInFull, own);
    // Events first; GIF between the call stack and the alarms; variables between the alarms and
    // the collector; dates between the clipboard and the game speed.
    EXPECT_EQ(IndexOf(full, "event_inherited"), 0);
    EXPECT_LT(IndexOf(full, "event_perform_object"), IndexOf(full, "external_define"));
    EXPECT_LT(IndexOf(full, "debug_get_callstack"), IndexOf(full, "gif_add_surface"));
    EXPECT_LT(IndexOf(full, "gif_open"), IndexOf(full, "alarm_set"));
    EXPECT_LT(IndexOf(full, "alarm_get"), IndexOf(full, "variable_global_exists"));
    EXPECT_LT(IndexOf(full, "variable_global_exists"), IndexOf(full, "gc_collect"));
    EXPECT_LT(IndexOf(full, "clipboard_get_text"), IndexOf(full, "date_current_datetime"));
    EXPECT_LT(IndexOf(full, "date_current_datetime"), IndexOf(full, "game_set_speed"));

    // Before version 2, and with the platform service: no collector, GIF or external calls.
    const std::vector<std::string> old = RegisterMisc(1, true);
    EXPECT_EQ(old.size(), full.size() - 13);
    for (const std::string& name : old) {
        EXPECT_NE(name.rfind("gc_", 0), 0u) << name;
        EXPECT_NE(name.rfind("gif_", 0), 0u) << name;
        EXPECT_NE(name.rfind("external_", 0), 0u) << name;
    }
}

TEST_F(MiscGroup, CollectorControls) {
    CallBuiltin("gc_target_frame_time", {RValue(-5.0)});
    EXPECT_EQ(g_GCTimeBudget, 0);
    RValue budget = CallBuiltin("gc_get_target_frame_time", {RValue(0.0)});
    EXPECT_EQ(budget.Kind(), KIND_INT64);
    CallBuiltin("gc_target_frame_time", {RValue(100.0)});
    EXPECT_EQ(g_GCTimeBudget, 100);

    CallBuiltin("gc_enable", {RValue(false)});
    EXPECT_EQ(CallBuiltin("gc_is_enabled").real, 0.0);
    CallBuiltin("gc_enable", {RValue(true)});
    EXPECT_EQ(CallBuiltin("gc_is_enabled").real, 1.0);
    const bool savedRequest = g_GCCollectRequested;
    CallBuiltin("gc_collect");
    EXPECT_TRUE(g_GCCollectRequested);
    EXPECT_EQ(g_GCNextGeneration, 3);
    g_GCCollectRequested = savedRequest;
    g_GCNextGeneration = 0;

    RValue stats = CallBuiltin("gc_get_stats");
    VXObjectBase* s = stats.AsObject();
    ASSERT_NE(s, nullptr);
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time", "collection_time", "gc_frame",
                             "generation_collected", "num_generations", "num_objects_in_generation"}) {
        EXPECT_TRUE(s->HasMember(name)) << name;
    }
    EXPECT_EQ(s->FindMemberByName("num_generations")->real, 5.0);
    const RValue* counts = s->FindMemberByName("num_objects_in_generation");
    ASSERT_EQ(counts->Kind(), KIND_ARRAY);
    EXPECT_EQ(counts->arr->Length(), 5);
}

TEST_F(MiscGroup, DebugEventCommands) {
    RValue dumped = CallBuiltin("debug_event", {Str("DumpMemoryX")});
    ASSERT_NE(dumped.AsObject(), nullptr);
    EXPECT_TRUE(dumped.AsObject()->HasMember("totalUsed"));

    g_GCUseThreadRequested = true;
    CallBuiltin("debug_event", {Str("MultithreadGCOffline")});
    EXPECT_FALSE(g_GCUseThreadRequested);
    CallBuiltin("debug_event", {Str("MultithreadGCOn")});
    EXPECT_TRUE(g_GCUseThreadRequested);

    RValue unknown = CallBuiltin("debug_event", {Str("NoSuchCommand")});
    ASSERT_NE(unknown.AsObject(), nullptr);
    EXPECT_FALSE(unknown.AsObject()->members && unknown.AsObject()->members->Count() > 0);

    RValue used = CallBuiltin("debug_event", {Str("GetUsedMem")});
    const RValue* bytes = used.AsObject()->FindMemberByName("usedMem");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->Kind(), KIND_INT64);
    EXPECT_GT(bytes->i64, 0);
}

// The commands that switch the runner's own state, and the resource counts of its tables.
TEST_F(MiscGroup, DebugEventReachesTheRunnersState) {
    const bool savedOutput = g_OutputDebugOn, savedTrace = VM_VmTraceOn();
    const bool savedBreak = ErrorForm_BreakOnError();
    const struct {
        const char* command;
        bool (*state)();
        bool expected;
    } cases[] = {
        {"OutputDebugOn", [] { return g_OutputDebugOn; }, true},
        {"OutputDebugOff", [] { return g_OutputDebugOn; }, false},
        {"VMTraceOn", VM_VmTraceOn, true},
        {"VMTraceOff", VM_VmTraceOn, false},
        {"BreakOnError", ErrorForm_BreakOnError, true},
    };
    ErrorForm_SetBreakOnError(false);
    for (const auto& c : cases) {
        CallBuiltin("debug_event", {Str(c.command)});
        EXPECT_EQ(c.state(), c.expected) << c.command;
    }
    g_OutputDebugOn = savedOutput;
    VM_SetTrace(Options_Trace(), savedTrace);
    ErrorForm_SetBreakOnError(savedBreak);

    auto lists = [] {
        RValue counts = CallBuiltin("debug_event", {Str("ResourceCounts"), RValue(true)});
        const RValue* n = counts.AsObject() ? counts.AsObject()->FindMemberByName("listCount") : nullptr;
        return n ? n->real : -1.0;
    };
    const double before = lists();
    ASSERT_GE(before, 0.0);
    const RValue list = CallBuiltin("ds_list_create");
    EXPECT_EQ(lists(), before + 1);
    CallBuiltin("ds_list_destroy", {list});
}

// show_debug_overlay turns the overlay's timing bars and fps line on and off, other bits kept.
TEST_F(MiscGroup, ShowDebugOverlaySetsTheOverlaysBit) {
    g_DebugOverlay.flags = 0x10;
    CallBuiltin("show_debug_overlay", {RValue(1.0)});
    EXPECT_EQ(g_DebugOverlay.flags, 0x12u);
    CallBuiltin("show_debug_overlay", {RValue(0.0)});
    EXPECT_EQ(g_DebugOverlay.flags, 0x10u);
    g_DebugOverlay.flags = 0;
}

TEST_F(MiscGroup, CrashNowEndsTheRunThroughTheCrashHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Platform_InstallCrashHandler(std::string());
            CallBuiltin("debug_event", {Str("CrashNow")});
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(MiscGroup, CallstackListsCompiledFrames) {
    StackTraceFrame outer("gml_Script_outer", 4);
    StackTraceFrame inner("gml_Script_inner", -1);
    RValue stack = CallBuiltin("debug_get_callstack", {RValue(1.0)});
    ASSERT_EQ(stack.Kind(), KIND_ARRAY);
    ASSERT_EQ(stack.arr->Length(), 2);
    EXPECT_STREQ(stack.arr->At(0)->str->text, "gml_Script_inner");
    EXPECT_EQ(stack.arr->At(1)->real, 0.0);
    RValue all = CallBuiltin("debug_get_callstack");
    ASSERT_GE(all.arr->Length(), 3);
    EXPECT_STREQ(all.arr->At(1)->str->text, "gml_Script_outer:5");
}

// The speed is the frame timer's rate: frames a second (type 0) or microseconds a frame (type 1).
TEST_F(MiscGroup, GameSpeed) {
    const CFrameTimer saved = g_FrameTimer;
    g_FrameTimer = CFrameTimer{};
    CallBuiltin("game_set_speed", {RValue(16666.0), RValue(1.0)});
    EXPECT_NEAR(g_FrameTimer.framesPerSecond, 60.0, 0.01);
    EXPECT_NEAR(CallBuiltin("game_get_speed", {RValue(1.0)}).real, 16666.0, 0.01);
    EXPECT_NEAR(CallBuiltin("game_get_speed", {RValue(0.0)}).real, 60.0, 0.01);
    // 0 leaves the timer without a rate: it reads the measured rate (30 before any frame).
    CallBuiltin("game_set_speed", {RValue(0.0), RValue(1.0)});
    EXPECT_EQ(g_FrameTimer.framesPerSecond, 0.0);
    EXPECT_EQ(CallBuiltin("game_get_speed", {RValue(0.0)}).real, 30.0);
    g_FrameTimer.SetFPS(30);
    testsupport::CaptureConsole console;
    tagIConsole* savedConsole = g_DebugConsole;
    g_DebugConsole = &console;
    CallBuiltin("game_set_speed", {RValue(std::nan("")), RValue(0.0)});
    CallBuiltin("game_set_speed", {RValue(1e-320), RValue(1.0)});
    g_DebugConsole = savedConsole;
    EXPECT_EQ(g_FrameTimer.framesPerSecond, 30.0);
    EXPECT_EQ(console.lines.size(), 2u);
    const std::string error =
        testsupport::ErrorOf([] { CallBuiltin("game_set_speed", {RValue(-1.0), RValue(0.0)}); });
    EXPECT_NE(error.find("game_set_speed() - game time can't run backwards"), std::string::npos) << error;
    g_FrameTimer = saved;
}

TEST_F(MiscGroup, ExternalCallOfAnUndefinedIndexGivesMinusOne) {
    EXPECT_EQ(CallBuiltin("external_call", {RValue(3.0), RValue(1.0)}).real, -1.0);
    EXPECT_EQ(CallBuiltin("external_call", {RValue(-1.0)}).real, -1.0);
    const std::string error = testsupport::ErrorOf(
        [] { CallBuiltin("external_define", {Str("lib.so"), Str("f"), RValue(0.0), RValue(0.0)}); });
    EXPECT_NE(error.find("Wrong number of arguments to external_define()"), std::string::npos) << error;
}

}  // namespace
