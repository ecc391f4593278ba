// Debug output through the release console (formats, long texts in pieces, the array form's
// argument errors) and instance alarms, called through the function table.
#include "stdlib/builtins_debug.h"
#include "stdlib/builtins_misc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "world/instance.h"

namespace {

using testsupport::Str;

// Drives the debug-print, alarm and collector-statistics built-ins by name and checks what comes
// out: console text, alarm values or struct members. SetUp points the global g_ReleaseConsole at a
// capturing console, so printed text lands in m_console, and TearDown puts the old pointer back.
// Tests reach the built-ins through Call, which is given a self only where an instance is needed.
// Reading with Take also empties the capture, so a comparison sees just the output since the
// previous one.
class DebugBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("show_debug_message", &id)) DebugBuiltins_Register();
        m_saved = g_ReleaseConsole;
        g_ReleaseConsole = &m_console;
    }
    // m_console dies with the test object, so leaving the global pointing at it would give later
    // code a dangling console.
    void TearDown() override { g_ReleaseConsole = m_saved; }

    static RValue Call(const char* name, std::vector<RValue> args, VXObjectBase* self = nullptr) {
        return testsupport::CallBuiltin(name, std::move(args), self);
    }

    testsupport::CaptureConsole m_console;
    testsupport::VariableTablesScope m_tables;  // errors become exceptions

private:
    tagIConsole* m_saved = nullptr;
};

TEST_F(DebugBuiltins, ShowDebugMessageFormats) {
    struct Case {
        const char* what;
        std::vector<RValue> args;
        const char* printed;
    };
    RValue array;
    *Array_Create(&array, 1)->At(0) = 4.0;
    // Placeholders are filled only when the first argument is a string and further values follow.
    // Whole reals print without decimals, while 2.5 prints with two, as 2.50.
    const std::vector<Case> cases = {
        {"template with values", {Str("{0} + {1}"), RValue(1.0), RValue(2.0)}, "1 + 2\n"},
        {"a number", {RValue(5.0)}, "5\n"},
        {"a fraction", {RValue(2.5)}, "2.50\n"},
        {"a string alone is no template", {Str("{0}")}, "{0}\n"},
        {"a number is no template", {RValue(5.0), RValue(6.0)}, "5\n"},
        {"value texts", {Str("{2}:{1}:{0}"), array, RValue(int64_t{9}), Str("s")}, "s:9:[ 4 ]\n"},
        {"no argument", {}, "\n"},
    };
    for (const Case& c : cases) {
        Call("show_debug_message", c.args);
        EXPECT_EQ(m_console.Take(), c.printed) << c.what;
    }
}

// Texts over 1024 bytes go out as 1023-byte pieces; only the last piece ends the line.
TEST_F(DebugBuiltins, LongTextsArePrintedInPieces) {
    struct Case {
        size_t length;
        std::vector<size_t> pieces;  // bytes of each console write, line end included
    };
    // A text of 1024 bytes still goes out whole, plus the line end: 1025. For 3000, two pieces of
    // 1023 take 2046 bytes, and the remaining 954 plus the line end make 955.
    const Case cases[] = {
        {1024, {1025}},
        {1025, {1023, 3}},
        {2046, {1023, 1024}},
        {2047, {1023, 1023, 2}},
        {3000, {1023, 1023, 955}},
    };
    for (const Case& c : cases) {
        std::string text;
        // The period of 26 does not divide 1023, so a byte lost or repeated at a piece boundary
        // breaks the text comparison below.
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        Call("show_debug_message", {Str(text.c_str())});
        std::vector<size_t> sizes;
        for (const std::string& line : m_console.lines) sizes.push_back(line.size());
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(m_console.Take(), text + "\n") << c.length;
    }
}

TEST_F(DebugBuiltins, ShowDebugMessageExtFillsFromAnArrayAndChecksItsArguments) {
    RValue values;
    // Three elements, two of them filled: the third prints as undefined, while {3} has no element
    // and stays in the text unchanged.
    RefDynamicArrayOfRValue* elements = Array_Create(&values, 3);
    *elements->At(0) = 1.0;
    *elements->At(1) = Str("two");
    Call("show_debug_message_ext", {Str("{0}/{1}/{2}/{3}"), values});
    EXPECT_EQ(m_console.Take(), "1/two/undefined/{3}\n");

    EXPECT_EQ(testsupport::ErrorOf([&] { Call("show_debug_message_ext", {RValue(5.0), values}); }),
              "string_build_ext :: argument 0 is not a string");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("show_debug_message_ext", {Str("{0}"), Str("a")}); }),
              "string_build_ext :: argument 1 is not an array");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call("show_debug_message_ext", {Str("{0}")}); }),
              "string_build_ext :: argument 1 is not an array");
    // The earlier Take left the capture empty, so this shows that the failing calls printed
    // nothing before raising.
    EXPECT_EQ(m_console.Text(), "");
}

TEST_F(DebugBuiltins, AlarmsOfSelf) {
    CInstance instance(0, 0, 0, -1, false);
    // The fraction is dropped, so 30.9 reads back as 30; a negative time is kept.
    Call("alarm_set", {RValue(3.0), RValue(30.9)}, &instance);
    Call("alarm_set", {RValue(11.0), RValue(-5.0)}, &instance);
    // Valid indices run from 0 to 11; these writes fall outside and are ignored without an error.
    for (double ignored : {-1.0, 12.0, 100.0}) Call("alarm_set", {RValue(ignored), RValue(7.0)}, &instance);

    struct Case {
        double index;
        double expected;
    };
    // Alarms 0 and 2 were not set and read -1, the same answer as for an index out of range.
    const Case cases[] = {{3, 30}, {11, -5}, {0, -1}, {2, -1}, {-1, -1}, {12, -1}, {100, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(Call("alarm_get", {RValue(c.index)}, &instance).real, c.expected) << c.index;

    // A self that is no instance has no alarms.
    EXPECT_EQ(Call("alarm_get", {RValue(0.0)}).real, -1.0);
    Call("alarm_set", {RValue(0.0), RValue(1.0)});
}

// gc_get_stats names the collector's own counters: the last collection's generation record, the
// pass time, the collection counter and the generation collected last.
TEST_F(DebugBuiltins, CollectorStatsNameTheCollectorsCounters) {
    int32_t id;
    if (!Function_Find("gc_get_stats", &id)) MiscBuiltins_RegisterCollector();
    GCGeneration& record = GC_Generation(2);
    const GCGeneration savedRecord = record;
    const int32_t savedCount = g_GCCollectionCount, savedGeneration = g_GCLastCollectedGeneration;
    const bool savedFinished = g_GCStepFinished;
    const int64_t savedTime = g_GCCollectionTime.load();
    record.marked = 11;
    record.freed = 4;
    record.time = 123;
    g_GCCollectionCount = 9;
    // Selects generation 2, the record filled above, as the one whose counts are reported.
    g_GCLastCollectedGeneration = 2;
    g_GCStepFinished = true;
    g_GCCollectionTime = 456;
    const RValue stats = Call("gc_get_stats", {});
    // Restore before the first ASSERT, because a failing ASSERT leaves the test at once and would
    // let the made-up counters reach other tests.
    record = savedRecord;
    g_GCCollectionCount = savedCount;
    g_GCLastCollectedGeneration = savedGeneration;
    g_GCStepFinished = savedFinished;
    g_GCCollectionTime = savedTime;
    VXObjectBase* s = stats.AsObject();
    ASSERT_NE(s, nullptr);
    const std::pair<const char*, double> expected[] = {
        {"objects_touched", 11}, {"objects_collected", 4}, {"traversal_time", 123}, {"collection_time", 456},
        {"gc_frame", 9},         {"generation_collected", 2}, {"num_generations", 5},
    };
    for (const auto& [name, value] : expected) {
        const RValue* member = s->FindMemberByName(name);
        ASSERT_NE(member, nullptr) << name;
        EXPECT_EQ(member->real, value) << name;
    }
}

}  // namespace
