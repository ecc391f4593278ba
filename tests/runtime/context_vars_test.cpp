/*
 * Checks the built-in variables that give scripts their arguments, constants, error state and
 * running event. The fixture rebuilds the table of built-ins for each test in a fixed order,
 * because a variable's id follows from its place in that order. Read and Write look a name up and
 * then go by id, while the read-only test uses the setters that raise errors. RunScript stands in
 * for a script call by pointing the global argument array at a local one. Arguments, error state
 * and tables are globals, so TearDown puts them back.
 */
#include "runtime/context_vars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/error.h"
#include "runtime/event_run_state.h"
#include "runtime/globals.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

#include "support/script_errors.h"

using testsupport::ErrorOf;

namespace {

// Stand-ins for the instance groups so that the context variables take their real ids.
bool GetZero(VXObjectBase*, int32_t, RValue* out) {
    *out = 0.0;
    return true;
}
void AddFillers(int count) {
    // Each name ends in the table's count at that moment, so fillers from different groups get
    // different names.
    for (int i = 0; i < count; ++i)
        Variable_BuiltIn_Add(("filler" + std::to_string(Variable_BuiltIn_Count())).c_str(), GetZero, nullptr);
}
void RegisterPosition() {
    AddFillers(26);
}  // 0-25
void RegisterSprite() {
    AddFillers(27);
}  // 26-52
void RegisterPhysics() {
    AddFillers(28);
}  // 55-82
void RegisterLayer() {
    AddFillers(4);
}  // 86-89
void RegisterGap() {
    AddFillers(85);
}  // 115-199

class ContextVars : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears whatever table an earlier test in the same process left, so ids start from 0
        // again.
        Reset();
        // The runner's layout, with fillers for the other modules' groups.
        Variable_BuiltIn_Begin();
        RegisterPosition();
        RegisterSprite();
        // The filler ranges leave 53-54 for this group, 83-85 for the miscellaneous instance
        // group, 90-114 for the script context, and the ids from 200 for events and system.
        // Changing a filler count or the order of these calls shifts every id registered after it.
        ContextVars_RegisterInstanceContext();
        RegisterPhysics();
        ContextVars_RegisterInstanceMisc();
        RegisterLayer();
        // Has to stand between the last instance group and the first of the others, since it marks
        // where the instance groups end.
        Variable_BuiltIn_EndInstanceGroups();
        ContextVars_RegisterScriptContext();
        RegisterGap();
        ContextVars_RegisterEventAndSystem();
        // The tables are made even though no script variables are needed: errors become the
        // exceptions that ErrorOf catches once they exist.
        Variable_InitTables(0, 0);
        m_savedArgs = g_CurrentArguments;
        m_savedCount = g_CurrentArgumentCount;
        m_instance.objectKind = OBJECT_KIND_INSTANCE;
    }
    void TearDown() override {
        // The tests point this global at arrays on their own stack, which are gone by now.
        g_CurrentArguments = m_savedArgs;
        g_CurrentArgumentCount = m_savedCount;
        g_ErrorOccurred = false;
        Error_SetLastText(nullptr);
        // The writable-state test expects to read 1024 before it writes 2048, so the value must
        // not carry over to a repeated run.
        g_FontTexturePageSize = 1024;
        Reset();
    }
    static void Reset() {
        Variable_BuiltIn_Clear();
        Variable_FreeTables();
    }

    // Reads and writes by built-in id, as the bytecode machine does.
    RValue Read(const char* name, int32_t index = ARRAY_INDEX_NONE) {
        RValue out;
        EXPECT_TRUE(Variable_GetBuiltIn(&m_instance, Variable_BuiltIn_Find(name), index, &out)) << name;
        return out;
    }
    bool Write(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
        // The value was taken by copy, so the setter gets the address of a local and the caller's
        // value is not touched.
        return Variable_SetBuiltIn(&m_instance, Variable_BuiltIn_Find(name), index, &value);
    }
    void RunScript(RValue* args, int32_t count) {
        g_CurrentArguments = args;
        g_CurrentArgumentCount = count;
    }

    VXObjectBase m_instance;
    RValue* m_savedArgs = nullptr;
    int32_t m_savedCount = 0;
};

TEST_F(ContextVars, ArgumentsReadWithinWhatWasPassed) {
    RValue args[2];
    args[0] = 10.0;
    Array_Create(&args[1], 3);
    *args[1].arr->At(1) = 8.0;
    RunScript(args, 2);

    EXPECT_EQ(Read("argument_count").real, 2.0);
    EXPECT_EQ(Read("argument0").real, 10.0);
    EXPECT_EQ(Read("argument1", 1).real, 8.0);  // an element of an array argument
    // The numbered form reads as undefined past the two arguments passed, while the indexed form
    // raises an error for the same position.
    EXPECT_EQ(Read("argument2").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(Read("argument", 0).real, 10.0);
    RValue out;
    const int32_t argument = Variable_BuiltIn_Find("argument");
    // Covers the first index past the end, a negative one and no index at all. Reading needs an
    // index; a write without one goes to argument 0.
    for (int32_t index : {2, -1, ARRAY_INDEX_NONE})
        EXPECT_EQ(ErrorOf([&] { Variable_GetBuiltIn(&m_instance, argument, index, &out); }),
                  "illegal access of argument, argument is not provided to script")
            << index;
}

TEST_F(ContextVars, ArgumentWritesNeverLeaveTheArgumentArray) {
    RValue args[2];
    args[0] = 1.0;
    args[1] = 2.0;
    RunScript(args, 2);
    ASSERT_TRUE(Write("argument", RValue(5.0)));  // no index: argument 0
    EXPECT_EQ(args[0].real, 5.0);
    ASSERT_TRUE(Write("argument", RValue(6.0), 1));
    EXPECT_EQ(args[1].real, 6.0);
    ASSERT_TRUE(Write("argument1", RValue(7.0)));
    EXPECT_EQ(args[1].real, 7.0);
    // args[0] holds 5.0, so the indexed write has to turn the number into an array first; index 2
    // then gives length 3.
    ASSERT_TRUE(Write("argument0", RValue(9.0), 2));  // argument0[2] = 9
    ASSERT_EQ(args[0].Kind(), KIND_ARRAY);
    EXPECT_EQ(args[0].arr->Length(), 3);

    const char* kMessage = "illegal write of argument, argument is not provided to script";
    // The limit is the count passed, here 2, and not a fixed number of argument slots. The
    // numbered and indexed forms share one message.
    EXPECT_EQ(ErrorOf([&] { Write("argument2", RValue(1.0)); }), kMessage);
    EXPECT_EQ(ErrorOf([&] { Write("argument", RValue(1.0), 2); }), kMessage);
    EXPECT_EQ(ErrorOf([&] { Write("argument", RValue(1.0), 16); }), kMessage);
    EXPECT_EQ(ErrorOf([&] { Write("argument", RValue(1.0), -1); }), kMessage);
    // With a count of 0 even argument 0 is out of range, and the null array must not be touched.
    RunScript(nullptr, 0);  // no script running
    EXPECT_EQ(ErrorOf([&] { Write("argument0", RValue(1.0)); }), kMessage);
    EXPECT_EQ(ErrorOf([&] { Write("argument", RValue(1.0)); }), kMessage);
    EXPECT_EQ(Read("argument_count").real, 0.0);
}

TEST_F(ContextVars, ConstantsHaveTheirKindsAndAreReadOnly) {
    RValue nan = Read("NaN");
    ASSERT_EQ(nan.Kind(), KIND_REAL);
    EXPECT_TRUE(std::isnan(nan.real));
    // NaN differs from itself, and the script comparison has to keep that rule.
    EXPECT_FALSE(nan == nan);
    RValue infinity = Read("infinity");
    EXPECT_TRUE(infinity > RValue(1e308));
    EXPECT_EQ(Read("undefined").Kind(), KIND_UNDEFINED);
    RValue null = Read("pointer_null"), invalid = Read("pointer_invalid");
    ASSERT_EQ(null.Kind(), KIND_PTR);
    ASSERT_EQ(invalid.Kind(), KIND_PTR);
    EXPECT_EQ(null.ptr, nullptr);
    // The invalid pointer has all bits set, which reads as -1, so it can be told apart from the
    // null one.
    EXPECT_EQ(reinterpret_cast<intptr_t>(invalid.ptr), -1);
    EXPECT_EQ(Read("debug_mode").real, 1.0);
    EXPECT_EQ(Read("webgl_enabled").real, 1.0);
    EXPECT_EQ(Read("async_load").real, -1.0);
    EXPECT_EQ(Read("application_surface").real, -1.0);
    EXPECT_EQ(Read("audio_bus_main").Kind(), KIND_UNDEFINED);

    // Read-only: refused on an instance (instance ids) and as globals (the others).
    RValue one(1.0);
    for (const char* name : {"async_load", "event_data", "display_aa", "delta_time", "webgl_enabled"}) {
        // The expected text ends in a newline, unlike the argument errors above.
        EXPECT_EQ(ErrorOf([&] { Variable_SetValue(&m_instance, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &one); }),
                  std::string("unable to set built in variable ") + name + "\n");
    }
    for (const char* name : {"undefined", "NaN", "infinity", "argument_count", "event_type", "audio_bus_main"}) {
        EXPECT_EQ(ErrorOf([&] { Variable_Global_Set(Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &one); }),
                  std::string("unable to set built in variable ") + name + "\n");
    }
}

TEST_F(ContextVars, ErrorStateAndFontPageSizeAreWritable) {
    // 0.6 reads back as 1: the variable keeps a flag, not the number written.
    ASSERT_TRUE(Write("error_occurred", RValue(0.6)));
    EXPECT_TRUE(g_ErrorOccurred);
    EXPECT_EQ(Read("error_occurred").real, 1.0);
    ASSERT_TRUE(Write("error_occurred", RValue(0.4)));
    EXPECT_FALSE(g_ErrorOccurred);

    EXPECT_EQ(Read("error_last").AsCStringOrEmpty(), std::string(""));
    RValue text;
    RValue_SetString(&text, "it broke");
    ASSERT_TRUE(Write("error_last", text));
    EXPECT_EQ(g_LastErrorText, text.str);  // the same shared text, retained
    text = 0.0;                            // the value lets go; the error text stays
    EXPECT_STREQ(Read("error_last").AsCString(), "it broke");
    // A number is stored as its text, so the error text is a string whatever kind was written.
    ASSERT_TRUE(Write("error_last", RValue(42.0)));
    EXPECT_STREQ(Error_LastText(), "42");

    RValue size = Read("font_texture_page_size");
    EXPECT_EQ(size.Kind(), KIND_INT64);
    EXPECT_EQ(size.i64, 1024);
    // Written as a real but held as an integer; the read above gives the int64 kind.
    ASSERT_TRUE(Write("font_texture_page_size", RValue(2048.0)));
    EXPECT_EQ(g_FontTexturePageSize, 2048);
}


// The running event's type, number and object read back as the dispatcher set them (an "other"
// event, number 4, of object 12); the action index is never set and the relative flag is clear.
TEST_F(ContextVars, EventVariablesReadTheRunningEvent) {
    // The fixture does not cover the event globals, so this test saves and restores them itself.
    const EventRunState saved = g_EventRun;
    const int32_t savedAction = g_EventAction;
    // Type 7, number 4 and object 12 are passed in that order; the two flags after them are clear.
    EventRun_Store(EventRun_Pack(7, 4, 12, false, false));
    g_EventAction = 0;
    const struct {
        const char* name;
        double value;
    } cases[] = {{"event_type", 7}, {"event_number", 4}, {"event_object", 12}, {"event_action", 0},
                 {"argument_relative", 0}};
    for (const auto& c : cases) EXPECT_EQ(Read(c.name).real, c.value) << c.name;
    g_EventRun = saved;
    g_EventAction = savedAction;
}

// error_occurred is set by any value from 0.5 up.
TEST_F(ContextVars, ErrorOccurredIsSetFromOneHalfUp) {
    // 0.5 and 0.49 pin the two sides of the threshold. -1 reads back as 0, so being nonzero is not
    // enough, and 3 reads back as 1.
    const struct {
        double written;
        double read;
    } cases[] = {{0.5, 1}, {0.49, 0}, {-1, 0}, {3, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Write("error_occurred", RValue(c.written)));
        EXPECT_EQ(Read("error_occurred").real, c.read) << c.written;
    }
}

}  // namespace
