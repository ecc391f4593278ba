// The library's start-up in the runner: the lines it writes, the state it leaves, the controller
// object the guard keeps alive, and the clock that the controller's tick advances.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game_assets.h"
#include "input/input_harness.h"
#include "runtime/compiled.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/zsc.h"

namespace {

using inputtest::InputHarness;

const std::vector<std::string> kStartLines = {
    "Rozoz: Welcome to Rozoz by the Zanther developers! This is version 6.0.1 Beta, 2023-05-11",
    "Rozoz: On runtime 2023.4.0.113, using is_instanceof()",
    "Rozoz: Using new string functions",
    // The stand-in game includes the three controller data files, with no entries.
    "Rozoz: Loading SDL2 database from \"sdl2.txt\"",
    "Rozoz: Unpacking SDL2 string...",
    "Rozoz: 0 controller definitions found, of which 0 are active for this platform",
    "Rozoz: Loaded in <time>ms",
    "Rozoz: Loading controller type CSV from \"controllertypes.csv\"",
    "Rozoz: 0 controller type definitions found",
    "Rozoz: Loaded in <time>ms",
    "Rozoz: Loading controller blacklist CSV from \"controllerblacklist.csv\"",
    "Rozoz: 0 controller blacklist definitions found",
    "Rozoz: Loaded in <time>ms",
    "Rozoz: Steamworks extension unavailable",
};

// The line with the time a load took in place of the time.
std::string WithoutTime(const std::string& line) {
    const std::string loaded = "Rozoz: Loaded in ";
    if (line.rfind(loaded, 0) == 0 && line.size() > loaded.size() + 2 && line.compare(line.size() - 2, 2, "ms") == 0)
        return loaded + "<time>ms";
    return line;
}

// The lines of the library among the output.
std::vector<std::string> LibraryLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind("Rozoz", 0) == 0) out.push_back(line);
    return out;
}

TEST(InputStart, WritesItsLinesOnceAndInitialisesOnce) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    // The default profiles' lines follow (checked with the profiles).
    const std::vector<std::string> lines = LibraryLines(h.TakeDebugLines());
    ASSERT_GE(lines.size(), kStartLines.size());
    std::vector<std::string> start(lines.begin(), lines.begin() + kStartLines.size());
    for (std::string& line : start) line = WithoutTime(line);
    EXPECT_EQ(start, kStartLines);
    // Later calls return undefined and write nothing.
    EXPECT_EQ(h.CallScript("__input_initialize").Kind(), KIND_UNDEFINED);
    const RValue a = h.State(), b = h.CallScript("__input_global");
    EXPECT_EQ(a.AsObject(), b.AsObject());
    EXPECT_TRUE(LibraryLines(h.TakeDebugLines()).empty());
}

// Each script file binds its functions' names to their compiled scripts: a source file's own
// functions, one that another source file defines, a constructor (bound without self), and the
// initializer, whose name is bound after the library has started.
TEST(InputStart, ScriptFilesBindTheirFunctionsNames) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    const struct {
        const char* name;
        bool boundToSelf;
    } cases[] = {
        {"input_check", true},           {"input_vibrate_get_pause", true}, {"__input_finalize_verb_groups", true},
        {"__input_system_tick", true},   {"input_is_virtual", true},        {"__input_source_scan_for_binding", true},
        {"__input_class_player", false}, {"__input_initialize", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RValue value = h.Global(c.name);
        ASSERT_EQ(value.Kind(), KIND_OBJECT);
        ASSERT_EQ(value.obj->objectKind, OBJECT_KIND_METHOD);
        const auto* method = static_cast<const CScriptRef*>(value.obj);
        const CompiledFunctionInfo* info = Compiled_Find((std::string("zsc_Script_") + c.name).c_str());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(reinterpret_cast<void*>(method->compiledFunction), info->function);
        EXPECT_EQ(method->boundSelf.Kind() != KIND_UNSET, c.boundToSelf);
    }
}

TEST(InputStart, GuardCreatesTheControllerAndTheTickDrivesTheClock) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.TakeDebugLines();
    EXPECT_EQ(h.InstanceCount(asset::input_controller_object), 0);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 0);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_previous_time")), -1);
    h.Step();  // the guard creates the controller after this frame's Begin Step: no tick yet
    EXPECT_EQ(h.InstanceCount(asset::input_controller_object), 1);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 0);
    h.Step(3);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_time")), 3);
    EXPECT_EQ(static_cast<double>(h.CallScript("__input_get_previous_time")), 2);
    EXPECT_EQ(h.Field("__current_time"), RValue(static_cast<double>(4 * InputHarness::kFrameMicros / 1000)));
    EXPECT_EQ(h.Field("__previous_current_time"), RValue(static_cast<double>(3 * InputHarness::kFrameMicros / 1000)));
    EXPECT_TRUE(LibraryLines(h.TakeDebugLines()).empty());  // created silently
}

// The guard repairs what the game did to the controller in the frame it did it, with one warning.
TEST(InputStart, GuardRepairsTheControllerInTheSameFrame) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    h.TakeDebugLines();
    const RValue controller = RValue(asset::input_controller_object);
    const auto time = [&] { return static_cast<double>(h.CallScript("__input_get_time")); };
    struct Case {
        const char* what;
        void (*spoil)(InputHarness&);
        const char* warning;
        bool ticks;  // the controller is there for the frame's Begin Step
    };
    const Case cases[] = {
        {"destroyed", [](InputHarness& x) { x.CallBuiltin("instance_destroy", {RValue(asset::input_controller_object)}); },
         "Rozoz: Warning! input_controller_object has been destroyed. Please ensure that input_controller_object is "
         "never destroyed",
         false},
        {"deactivated",
         [](InputHarness& x) { x.CallBuiltin("instance_deactivate_object", {RValue(asset::input_controller_object)}); },
         "Rozoz: Warning! input_controller_object has been deactivated. Please ensure that input_controller_object is "
         "never deactivated. You may need to use instance_activate_object(input_controller_object)",
         false},
        {"made non-persistent",
         [](InputHarness& x) {
             x.CallBuiltin("variable_instance_set",
                           {RValue(asset::input_controller_object), zsc::str("persistent"), RValue(false)});
         },
         "Rozoz: Warning! input_controller_object has been set as non-persistent. Please ensure that "
         "input_controller_object is always persistent",
         true},
    };
    for (const Case& c : cases) {
        const double before = time();
        c.spoil(h);
        h.Step();
        EXPECT_EQ(LibraryLines(h.TakeDebugLines()), std::vector<std::string>{c.warning}) << c.what;
        EXPECT_EQ(h.InstanceCount(asset::input_controller_object), 1) << c.what;
        EXPECT_EQ(time(), before + (c.ticks ? 1 : 0)) << c.what;
        EXPECT_TRUE(static_cast<bool>(h.CallBuiltin("variable_instance_get", {controller, zsc::str("persistent")})))
            << c.what;
        h.Step();
        EXPECT_EQ(time(), before + (c.ticks ? 2 : 1)) << c.what;
        EXPECT_TRUE(LibraryLines(h.TakeDebugLines()).empty()) << c.what;
    }
}

// The controller's Create and Step keep the game's controls object active.
TEST(InputStart, ControllerKeepsTheControlsObjectActive) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    h.CallBuiltin("instance_create_depth", {RValue(0), RValue(0), RValue(0), RValue(asset::obj_controls)});
    const int32_t controls = h.InstanceCount(asset::obj_controls);  // the game's first room places one too
    h.CallBuiltin("instance_deactivate_all", {RValue(false)});
    h.CallBuiltin("instance_activate_object", {RValue(asset::input_controller_object)});
    EXPECT_EQ(h.InstanceCount(asset::obj_controls), 0);
    h.Step();
    EXPECT_EQ(h.InstanceCount(asset::obj_controls), controls);
}

// A second controller ends the game with the library's error, as an uncaught error does.
TEST(InputStart, SecondControllerEndsTheRun) {
    InputHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    h.Step(2);
    // In the next frame the game creates another one: a time source calls the built-in.
    int32_t create = -1;
    ASSERT_TRUE(Function_Find("instance_create_depth", &create));
    const RValue source = h.CallBuiltin(
        "time_source_create", {RValue(0), RValue(1), RValue(1), RValue(create),
                               zsc::NewArray({RValue(0), RValue(0), RValue(0), RValue(asset::input_controller_object)}),
                               RValue(1)});
    h.CallBuiltin("time_source_start", {source});
    h.TakeDebugLines();
    h.Step();
    EXPECT_FALSE(h.Running());
    EXPECT_EQ(h.ExitCode(), 1);
    const std::string rule(92, '#');
    EXPECT_EQ(h.ErrorOutput(), rule +
                                   "\nERROR in\naction number 1\nof Create Event\nfor object input_controller_object:\n\n\n"
                                   "Rozoz 6.0.1 Beta:\nMore than one instance of input_controller_object has been created\n"
                                   "Please ensure that input_controller_object is never manually created\n \n" +
                                   rule +
                                   "\nzsc_Script___input_error (line 19)\n"
                                   "zsc_Object_input_controller_object_Create_0 (line 5)\n");
}

}  // namespace
