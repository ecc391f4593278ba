// Time sources and their built-ins: the roots, ticking and firing in steps and seconds,
// expiry types, subtree state changes, destruction (also from a running callback),
// call_later, configuration checks and the console and error messages.
#include "world/time_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/globals.h"
#include "runtime/method.h"
#include "runtime/registry.h"
#include "runtime/variables.h"
#include "world/builtins_time.h"

#include "support/call_builtin.h"
#include "support/script_errors.h"
#include "support/capture_console.h"

using testsupport::ErrorOf;

namespace {

// 1000000 / 60 is about 16666.67, taken here as a whole number. Step uses it for both clocks
// unless a test passes its own times.
constexpr int64_t kFrame = 16667;  // microseconds of one step at 60 per second

using CaptureConsole = testsupport::CaptureConsole;

// What the callbacks saw.
struct Firing {
    // Both pointers are kept to be compared with the expected objects, and the record does not own
    // them.
    VXObjectBase* self;
    VXObjectBase* other;
    std::vector<double> args;
};
// Kept in firing order, which several tests compare directly. SetUp empties it, and tests that
// check firings in stages clear it between them.
std::vector<Firing> g_fired;
std::function<void()> g_onFire;  // runs inside the callback after it is recorded
// Counts the calls of F_TsCount, which adds nothing to g_fired, so a built-in callback and a
// method callback can be told apart in one step.
int g_builtinCalls = 0;

// Copies the arguments out as numbers during the call, so later changes to the source's array
// cannot alter the record. The record is stored before the hook runs because hooks look at
// g_fired.back() or g_fired.size() to learn which source or which firing they are in.
void Callback(VXObjectBase* self, VXObjectBase* other, RValue&, int argc, RValue** args) {
    Firing f{self, other, {}};
    for (int i = 0; i < argc; ++i) f.args.push_back(static_cast<double>(*args[i]));
    g_fired.push_back(f);
    if (g_onFire) g_onFire();
}

// SetUp adds this to the function table as ts_count, which lets a source be created with a
// function number in place of a method object.
void F_TsCount(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {
    ++g_builtinCalls;
}

// With no bound object the tests expect the callback to run with the global object as self. With
// one, self is the bound object and other is still the global object.
RValue Method(ScriptFunction function, VXObjectBase* bound = nullptr) {
    RValue v;
    Method_CreateFromFunction(&v, function, bound);
    return v;
}

// The array gets its full length first and is then filled by index. An empty list gives an array
// of length 0, which the tests pass when a callback takes no arguments but a repetition count has
// to follow.
RValue Array(std::initializer_list<double> items) {
    RValue v;
    RefDynamicArrayOfRValue* array = Array_Create(&v, static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (double d : items) *array->At(i++) = d;
    return v;
}

// Used where a test passes an undefined value on purpose, which must be refused like any other
// value of the wrong type.
RValue Undefined() {
    RValue v;
    RValue_SetUndefined(&v);
    return v;
}

// Takes the arguments by value, so a test can pass a braced list or a vector from a case table
// that it goes on using.
RValue Call(const char* name, std::vector<RValue> args) { return testsupport::CallBuiltin(name, std::move(args)); }

// Looks at the kind and not at the number, because an undefined result has to be told apart from a
// real answer of 0.
bool IsUndefined(const RValue& v) {
    return v.Kind() == KIND_UNDEFINED;
}

// Runs one game step: the frame tick first, then the update. Seconds-based sources under the
// global root and call_later sources advance by frameMicros, those under the game root by
// deltaTime. Passing 0 for one of them shows which clock moves a source.
void Step(int64_t frameMicros = kFrame, int64_t deltaTime = kFrame) {
    TimeSources_FrameTick(frameMicros);
    TimeSources_Update(deltaTime);
}

// Gives direct access to fields that no built-in returns, such as elapsed or expiryType. The
// result is null for an id that is not found or not configurable, and the tests use it unchecked,
// so pass the id of a created source that still exists.
CConfigurableTimeSource* Source(double id) {
    CTimeSource* s = TimeSource_Find(static_cast<int32_t>(id));
    return s ? s->AsConfigurable() : nullptr;
}

// Gives each test no sources, freshly filled function and variable tables, a console that records
// its text, and its own global object. The console and global object are process-wide pointers, so
// SetUp saves them and TearDown puts them back.
class TimeSources : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &m_console;
        m_savedGlobal = g_GlobalObject;
        Variable_InitTables(0, 0);
        Function_Clear();
        TimeSource_Register();
        // Added after the time source group, so the table holds 22 entries here. The registration
        // test clears it again before counting 21.
        Function_Add("ts_count", F_TsCount, 0);
        // m_global keeps the struct, and g_GlobalObject points at the same object. Tests compare
        // the self and other of a firing with m_global.obj.
        Struct_New(&m_global);
        g_GlobalObject = m_global.obj;
        TimeSources_DestroyAll();
        g_fired.clear();
        g_onFire = nullptr;
        g_builtinCalls = 0;
        m_callback = Method(Callback);
    }
    void TearDown() override {
        // Hooks capture the test's local variables by reference, and those are gone by now.
        // Dropping the hook first means that nothing later in the teardown can call it.
        g_onFire = nullptr;
        // The sources go while the function table, the variable tables and the test's global
        // object are still in place, since their callbacks refer to these.
        TimeSources_DestroyAll();
        // One test turns error capturing on. Clearing both flags here lets the next test see
        // errors raised in the normal way even if that test stopped early.
        g_ErrorsCaptured = false;
        g_ErrorPending = false;
        Function_Clear();
        Variable_FreeTables();
        g_GlobalObject = m_savedGlobal;
        g_DebugConsole = m_savedConsole;
    }

    // time_source_create with the callback of this fixture.
    double Create(double parent, double period, double units, std::vector<RValue> more = {}) {
        // The first four arguments are fixed in this order. What follows in more is, in order, the
        // callback's argument array, the repetition count and the expiry type. A refused creation
        // comes back as -1.
        std::vector<RValue> args{RValue(parent), RValue(period), RValue(units), m_callback};
        for (RValue& v : more) args.push_back(v);
        return Call("time_source_create", args).real;
    }

    CaptureConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    VXObjectBase* m_savedGlobal = nullptr;
    RValue m_global;
    // The default callback for Create. A test may replace it before creating a source, as the
    // bound method test does.
    RValue m_callback;
};

// ---- Registration and roots --------------------------------------------------------------------

TEST_F(TimeSources, GroupRegistersTwentyOneBuiltinsInOrder) {
    // Drops the ts_count entry that SetUp added, so that the table holds the time source group and
    // nothing else.
    Function_Clear();
    TimeSource_Register();
    struct Entry {
        const char* name;
        // A count of -1 marks a built-in that takes a varying number of arguments.
        // time_source_create and time_source_reconfigure check their own range of 4 to 7 and
        // report it in their message.
        int32_t count;
    };
    const Entry expected[] = {
        {"time_source_create", -1},
        {"time_source_reconfigure", -1},
        {"time_source_destroy", -1},
        {"time_source_start", 1},
        {"time_source_pause", 1},
        {"time_source_resume", 1},
        {"time_source_stop", 1},
        {"time_source_reset", 1},
        {"time_source_exists", 1},
        {"time_source_get_children", 1},
        {"time_source_get_parent", 1},
        {"time_source_get_period", 1},
        {"time_source_get_time_remaining", 1},
        {"time_source_get_units", 1},
        {"time_source_get_reps_completed", 1},
        {"time_source_get_reps_remaining", 1},
        {"time_source_get_state", 1},
        {"call_later", -1},
        {"call_cancel", 1},
        {"time_bpm_to_seconds", 1},
        {"time_seconds_to_bpm", 1},
    };
    // An ASSERT, because the loop below reads 21 entries by index and has no meaning if the table
    // holds a different number.
    ASSERT_EQ(Function_GetCount(), 21);
    for (int32_t i = 0; i < 21; ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->Name(), expected[i].name);
        EXPECT_EQ(entry->argumentCount, expected[i].count) << expected[i].name;
    }
}

// The ids 0, 1 and 2 are the global root, the game root and the root of call_later. Scripts can
// name the first two as parents, while the third is reported as not existing.
TEST_F(TimeSources, RootsHaveFixedIdsAndScriptsReachOnlyTheFirstTwo) {
    ASSERT_NE(TimeSource_GetRoot(0), nullptr);
    EXPECT_EQ(TimeSource_GetRoot(0)->id, 0);
    EXPECT_EQ(TimeSource_GetRoot(1)->id, 1);
    EXPECT_EQ(TimeSource_GetRoot(2)->id, 2);
    EXPECT_EQ(TimeSource_GetRoot(3), nullptr);
    EXPECT_EQ(TimeSource_GetRoot(0)->type, TIMESOURCE_TYPE_STATELESS_ROOT);
    EXPECT_EQ(TimeSource_GetRoot(1)->type, TIMESOURCE_TYPE_STATEFUL_ROOT);
    // Ids below 3 belong to the roots. That is why tests check a new id against 3, which also
    // rules out the -1 of a failed creation.
    EXPECT_GE(TimeSource_PeekNextId(), 3);

    EXPECT_TRUE(Call("time_source_exists", {RValue(0)}).real != 0.0);
    EXPECT_TRUE(Call("time_source_exists", {RValue(1)}).real != 0.0);
    EXPECT_EQ(Call("time_source_exists", {RValue(2)}).Kind(), KIND_BOOL);
    EXPECT_EQ(Call("time_source_exists", {RValue(2)}).real, 0.0);  // the call_later root is private

    // The global root has no state, so its getter gives undefined. The game root can be paused and
    // reports 1, active.
    EXPECT_TRUE(IsUndefined(Call("time_source_get_state", {RValue(0)})));
    EXPECT_EQ(Call("time_source_get_state", {RValue(1)}).real, 1.0);
    // A root has none of these values. The getters answer undefined and write nothing to the
    // console, unlike for an unknown id, where they also write an error.
    for (const char* getter : {"time_source_get_parent", "time_source_get_period", "time_source_get_units",
                               "time_source_get_reps_completed", "time_source_get_time_remaining"}) {
        EXPECT_TRUE(IsUndefined(Call(getter, {RValue(1)}))) << getter;
    }
    EXPECT_EQ(m_console.Take(), "");

    const double first = Create(0, 1, 1);
    EXPECT_GE(first, 3.0);
    EXPECT_EQ(Call("time_source_get_parent", {RValue(first)}).real, 0.0);
}

// ---- The input library's source: one step, for ever ------------------------------------------

TEST_F(TimeSources, StepSourceUnderGlobalRootFiresOncePerUpdateForeverWithoutGrowth) {
    // The period is one step, the callback gets no arguments, and -1 repetitions means for ever.
    const double id = Create(0, 1, 1, {Array({}), RValue(int64_t{-1})});
    ASSERT_GE(id, 3.0);
    Step();
    EXPECT_TRUE(g_fired.empty());  // not started yet
    Call("time_source_start", {RValue(id)});
    EXPECT_EQ(Call("time_source_get_state", {RValue(id)}).real, 1.0);

    Step();  // one update fires once
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].self, m_global.obj);
    EXPECT_EQ(g_fired[0].other, m_global.obj);
    EXPECT_TRUE(g_fired[0].args.empty());

    // Both baselines are taken after the first firing, so an object made once on first use does
    // not count as growth in the loop.
    const int32_t liveObjects = ObjectRegistry().liveCount;
    const int32_t sources = TimeSource_GetCount();
    for (int i = 0; i < 5000; ++i) {
        // Frame time plays no part in step units: long, short and empty frames alike.
        Step(i % 3 == 0 ? 0 : (i % 3 == 1 ? kFrame : 10 * kFrame), kFrame);
    }
    // One firing before the loop and 5000 inside it.
    EXPECT_EQ(g_fired.size(), 5001u);
    EXPECT_EQ(ObjectRegistry().liveCount, liveObjects);
    EXPECT_EQ(TimeSource_GetCount(), sources);
    EXPECT_EQ(Call("time_source_get_reps_completed", {RValue(id)}).real, 5001.0);
    EXPECT_TRUE(IsUndefined(Call("time_source_get_reps_remaining", {RValue(id)})));  // -1 for ever
    EXPECT_EQ(Call("time_source_get_state", {RValue(id)}).real, 1.0);
    // The source fired in the last step and has nothing elapsed, so a whole period of one step is
    // left.
    EXPECT_EQ(Call("time_source_get_time_remaining", {RValue(id)}).real, 1.0);

    // The game root's state does not reach a source of the global root.
    Call("time_source_pause", {RValue(1)});
    Step();
    EXPECT_EQ(g_fired.size(), 5002u);
    Call("time_source_start", {RValue(1)});

    // Pausing the source itself stops the firing and the count of elapsed steps.
    Call("time_source_pause", {RValue(id)});
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_EQ(g_fired.size(), 5002u);
    EXPECT_EQ(Source(id)->elapsed, 0);
    Call("time_source_resume", {RValue(id)});
    Step();
    EXPECT_EQ(g_fired.size(), 5003u);
    EXPECT_EQ(m_console.Take(), "");
}

TEST_F(TimeSources, PausingTheGameRootHoldsItsSourcesAndTheirElapsedSteps) {
    // Three steps are needed. Two are counted before the pause, the ten paused steps add nothing,
    // and the single step after the resume completes the period.
    const double id = Create(1, 3, 1, {Array({}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(id)});
    Step();
    Step();
    EXPECT_EQ(Source(id)->elapsed, 2);
    Call("time_source_pause", {RValue(1)});
    // Pausing the root changes the state of its sources as well, so the child itself reads 2,
    // paused.
    EXPECT_EQ(Call("time_source_get_state", {RValue(id)}).real, 2.0);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(Source(id)->elapsed, 2);
    Call("time_source_resume", {RValue(1)});
    Step();
    EXPECT_EQ(g_fired.size(), 1u);
}

// ---- Seconds, repetitions and expiry ----------------------------------------------------------

TEST_F(TimeSources, SecondsSourceFiresItsRepetitionsAndIsStoppedInsideTheLast) {
    // Under the game root the seconds come from delta_time; under the global root from the frame tick.
    struct Case {
        double parent;
        int64_t frame;
        int64_t delta;
    };
    // Each case leaves the other clock at 0, so a source that followed the wrong one would never
    // fire. Either way a step adds 0.25 s to a period of 0.5 s, which makes one firing every
    // second step.
    for (const Case c : {Case{1, 0, 250000}, Case{0, 250000, 0}}) {
        SCOPED_TRACE(c.parent);
        g_fired.clear();
        const double id = Create(c.parent, 0.5, 0, {Array({7}), RValue(int64_t{3})});
        std::vector<double> remainingInside, stateInside;
        // Reads the source from inside its own callback. In the third call the state is already 3,
        // stopped, so the repetition is counted before the callback runs and not after it returns.
        g_onFire = [&] {
            remainingInside.push_back(Call("time_source_get_time_remaining", {RValue(id)}).real);
            stateInside.push_back(Call("time_source_get_state", {RValue(id)}).real);
        };
        Call("time_source_start", {RValue(id)});
        std::vector<int> firedAt;
        for (int step = 1; step <= 10; ++step) {
            const size_t before = g_fired.size();
            Step(c.frame, c.delta);
            if (g_fired.size() != before) firedAt.push_back(step);
        }
        g_onFire = nullptr;
        // Three repetitions of two steps each end at step 6, and steps 7 to 10 must stay quiet.
        EXPECT_EQ(firedAt, (std::vector<int>{2, 4, 6}));
        EXPECT_EQ(g_fired[0].args, std::vector<double>{7});
        EXPECT_EQ(stateInside, (std::vector<double>{1, 1, 3}));
        EXPECT_EQ(remainingInside.back(), 0.0);
        EXPECT_EQ(Call("time_source_get_reps_completed", {RValue(id)}).real, 3.0);
        EXPECT_EQ(Call("time_source_get_reps_remaining", {RValue(id)}).real, 0.0);
        EXPECT_EQ(Call("time_source_get_state", {RValue(id)}).real, 3.0);
        EXPECT_TRUE(Call("time_source_exists", {RValue(id)}).real != 0.0);  // stopped, not destroyed

        // Starting a finished source gives it fresh repetitions.
        Call("time_source_start", {RValue(id)});
        // The count is full again because none were left. A source stopped with repetitions left
        // keeps the remainder instead, as the subtree test checks.
        EXPECT_EQ(Call("time_source_get_reps_remaining", {RValue(id)}).real, 3.0);
        EXPECT_EQ(Call("time_source_get_time_remaining", {RValue(id)}).real, 0.5);
        Call("time_source_destroy", {RValue(id)});
    }
}

// Expiry type 0 fires once the time left is less than half of the step just taken, and type 1
// waits until the whole period has passed. Two sources with the same period and the same steps
// show the difference.
TEST_F(TimeSources, NearestExpiryFiresEarlyWhenTheDueTimeIsUnderHalfAStepAway) {
    // Period 1 s; steps of 0.3 s then 0.5 s leave 0.2 s (0.4 of a step) after the second.
    const double nearest = Create(1, 1, 0, {Array({0}), RValue(int64_t{-1}), RValue(0)});
    const double after = Create(1, 1, 0, {Array({1}), RValue(int64_t{-1}), RValue(1)});
    // Both sources are children of the game root, so starting the root starts the two together.
    Call("time_source_start", {RValue(1)});
    // Returns the first argument of each firing, which serves as the source's tag, and clears the
    // record. Each check therefore sees just the firings since the one before.
    auto firedTags = [] {
        std::vector<double> tags;
        for (const Firing& f : g_fired) tags.push_back(f.args[0]);
        g_fired.clear();
        return tags;
    };
    Step(0, 300000);
    EXPECT_TRUE(firedTags().empty());
    Step(0, 500000);
    EXPECT_EQ(firedTags(), std::vector<double>{0});
    // The early firing carries its 0.2 s into the next period.
    EXPECT_DOUBLE_EQ(Call("time_source_get_time_remaining", {RValue(nearest)}).real, 1.2);
    // The total is now 1.3 s. The second source fires and carries 0.3 s over, leaving 0.7 s. The
    // first has 1.2 - 0.5 = 0.7 s left too, more than the 0.25 s of half a step, so it stays
    // quiet.
    Step(0, 500000);
    EXPECT_EQ(firedTags(), std::vector<double>{1});
    EXPECT_DOUBLE_EQ(Call("time_source_get_time_remaining", {RValue(after)}).real, 0.7);

    // Exactly half a step away is not nearer: no early firing.
    Call("time_source_destroy", {RValue(1), RValue(true)});
    const double half = Create(1, 1, 0, {Array({2}), RValue(int64_t{-1}), RValue(0)});
    Call("time_source_start", {RValue(half)});
    Step(0, 400000);
    Step(0, 400000);  // 0.2 s left of a 0.4 s step
    EXPECT_TRUE(firedTags().empty());
    // The total reaches 1.2 s and the period of 1 s has passed, so the source fires without the
    // early rule.
    Step(0, 400000);
    EXPECT_EQ(firedTags(), std::vector<double>{2});
}

TEST_F(TimeSources, ALongStepFiresOnceAndDropsTheMissedPeriods) {
    const double id = Create(1, 0.1, 0, {Array({}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(id)});
    Step(0, 1050000);  // ten and a half periods
    EXPECT_EQ(g_fired.size(), 1u);
    // 1050000 microseconds hold ten periods of 100000. One firing stands for all ten, and the
    // remainder of 50000 counts towards the next period.
    EXPECT_EQ(Source(id)->elapsed, 50000);
}

// ---- Configuration ----------------------------------------------------------------------------

TEST_F(TimeSources, PeriodsAreClippedOrTruncatedWithAWarning) {
    const std::string secondsLow =
        "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n";
    const std::string framesLow = "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n";
    const std::string nonIntegral =
        "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n";
    // The stored period is a whole number: microseconds when units is 0 and steps when units is 1.
    struct Case {
        double period;
        int32_t units;
        int64_t stored;
        std::string console;
    };
    // NaN compares false with every number, so a plain test for a value below the minimum would
    // let it through. Its row requires the minimum and the warning.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A period of 0.5 steps is both too low and not whole, so it gives two warnings, the low one
    // first, and is stored as 1. 2.5 steps gives one warning and is cut to 2. Periods that are too
    // large become the maximum without any warning.
    const Case cases[] = {
        {0.0, 0, 1, secondsLow},
        {-4.0, 0, 1, secondsLow},
        {nan, 0, 1, secondsLow},
        {0.25, 0, 250000, ""},
        {2.5, 1, 2, nonIntegral},
        {0.5, 1, 1, framesLow + nonIntegral},
        {-3.0, 1, 1, framesLow},
        {7.0, 1, 7, ""},
        {1e300, 1, TIMESOURCE_MAX_PERIOD, ""},
        {inf, 0, TIMESOURCE_MAX_PERIOD, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " units " << c.units);
        const double id = Create(1, c.period, c.units);
        ASSERT_GE(id, 3.0);
        EXPECT_EQ(m_console.Take(), c.console);
        EXPECT_EQ(Source(id)->period, c.stored);
        EXPECT_EQ(Call("time_source_get_units", {RValue(id)}).real, c.units);
        // The getter reports what was stored and not what was asked for. A period of 0 seconds
        // reads back as 1 / 1000000, and 2.5 steps reads back as 2.
        const double reading = c.units == 0 ? static_cast<double>(c.stored) / 1000000.0 : static_cast<double>(c.stored);
        EXPECT_EQ(Call("time_source_get_period", {RValue(id)}).real, reading);
    }
}

TEST_F(TimeSources, BadConfigurationsAreRuntimeErrorsAndCreateNothing) {
    struct Case {
        std::vector<RValue> args;
        const char* message;
    };
    const RValue f = m_callback;
    // Each row breaks one rule. The callback rows cover a number that is no registered function,
    // an undefined value, and a struct that is an object but not a method, so being an object is
    // not enough. The last two rows have one argument too few and one too many.
    const Case cases[] = {
        {{RValue(1), RValue(1), RValue(2), f}, "Illegal time source unit type: 2"},
        {{RValue(1), RValue(1), RValue(0), RValue(99999)}, "Time source callback must be a method or function"},
        {{RValue(1), RValue(1), RValue(0), Undefined()}, "Time source callback must be a method or function"},
        {{RValue(1), RValue(1), RValue(0), m_global}, "Time source callback must be a method or function"},
        {{RValue(1), RValue(1), RValue(0), f, RValue(5)}, "Time source callback arguments must be an array"},
        {{RValue(1), RValue(1), RValue(0), f, Undefined()}, "Time source callback arguments must be an array"},
        {{RValue(1), RValue(1), RValue(0), f, Array({}), RValue(0)}, "Illegal time source repetition value: 0"},
        {{RValue(1), RValue(1), RValue(0), f, Array({}), RValue(-2)}, "Illegal time source repetition value: -2"},
        {{RValue(1), RValue(1), RValue(0), f, Array({}), RValue(1), RValue(2)}, "Illegal time source expiry type: 2"},
        {{RValue(1), RValue(1), RValue(0)}, "time_source_create: 4-7 arguments are required"},
        {{RValue(1), RValue(1), RValue(0), f, Array({}), RValue(1), RValue(1), RValue(1)},
         "time_source_create: 4-7 arguments are required"},
    };
    // Compared after each case, because a refused configuration must not leave a half-made source
    // under the game root.
    const int32_t before = TimeSource_GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Looks for the message within the reported text, so whatever else the report contains
        // does not matter.
        EXPECT_NE(ErrorOf([&] { Call("time_source_create", c.args); }).find(c.message), std::string::npos);
        EXPECT_EQ(TimeSource_GetCount(), before);
    }

    // Reconfigure checks the same and leaves the source as it was.
    const double id = Create(1, 2, 1, {Array({4}), RValue(int64_t{5})});
    // The source is started so that the state check below has meaning: a reconfigure that went
    // through would put it back to initial.
    Call("time_source_start", {RValue(id)});
    EXPECT_NE(ErrorOf([&] {
                  Call("time_source_reconfigure", {RValue(id), RValue(1), RValue(0), f, Array({}), RValue(-7)});
              }).find("Illegal time source repetition value: -7"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] {
                  Call("time_source_reconfigure", {RValue(id), RValue(1), RValue(0)});
              }).find("time_source_reconfigure: 4-7 arguments are required"),
              std::string::npos);
    // The refused call asked for a period of 1 in seconds and -7 repetitions. The old values 2 and
    // 5 show that the arguments are checked before any of them is stored.
    EXPECT_EQ(Source(id)->period, 2);
    EXPECT_EQ(Source(id)->repetitions, 5);
    EXPECT_EQ(Source(id)->state, TIMESOURCE_STATE_ACTIVE);
}

TEST_F(TimeSources, WithErrorsCapturedABadConfigurationFailsTheCreationCleanly) {
    // With this flag on, an error sets g_ErrorPending and execution goes on, so the creation has
    // to stop by itself and return -1.
    g_ErrorsCaptured = true;
    const int32_t before = TimeSource_GetCount();
    // Units of 5 are refused, and a period cannot be checked without knowing its units. That gives
    // the extra console line before the general failure message.
    EXPECT_EQ(Create(1, 1, 5), -1.0);
    EXPECT_TRUE(g_ErrorPending);
    EXPECT_EQ(m_console.Take(),
              "Error: Time source units were invalid and so the period could not be validated.\n"
              "Error: Failed to create the time source\n");
    // Here the period and units are good and -5 is no function, so the general failure message
    // comes alone.
    EXPECT_EQ(Call("call_later", {RValue(1), RValue(0), RValue(-5)}).real, -1.0);
    EXPECT_EQ(m_console.Take(), "Error: Failed to create the time source\n");
    EXPECT_EQ(TimeSource_GetCount(), before);
}

TEST_F(TimeSources, ReconfigureReplacesEverythingAndReturnsToInitial) {
    const double id = Create(1, 1, 1, {Array({1}), RValue(int64_t{-1})});
    // Created without a repetition count, so it fires once. It is finished after the first step,
    // and the reconfigure of its parent must bring it back to initial as well.
    const double child = Create(id, 1, 1);
    Call("time_source_start", {RValue(id)});
    Step();
    // One firing from the parent and one from its child, since starting the parent started both.
    EXPECT_EQ(g_fired.size(), 2u);
    Call("time_source_reconfigure",
         {RValue(id), RValue(0.5), RValue(0), m_callback, Array({8, 9}), RValue(2), RValue(0)});
    EXPECT_EQ(Call("time_source_get_state", {RValue(id)}).real, 0.0);
    EXPECT_EQ(Call("time_source_get_state", {RValue(child)}).real, 0.0);
    EXPECT_EQ(Call("time_source_get_reps_remaining", {RValue(id)}).real, 2.0);
    EXPECT_EQ(Call("time_source_get_reps_completed", {RValue(id)}).real, 0.0);
    EXPECT_EQ(Call("time_source_get_period", {RValue(id)}).real, 0.5);
    EXPECT_EQ(Source(id)->expiryType, 0);
    Call("time_source_start", {RValue(id)});
    g_fired.clear();
    Step(0, 500000);
    // The exact number is left open because the child fires in this step too. The parent comes
    // first in the pass, so its record is at index 0.
    ASSERT_FALSE(g_fired.empty());
    EXPECT_EQ(g_fired[0].args, (std::vector<double>{8, 9}));

    // Reconfigure with four arguments: no arguments, once, after expiry.
    Call("time_source_reconfigure", {RValue(id), RValue(3), RValue(1), m_callback});
    EXPECT_EQ(Source(id)->argumentCount, 0);
    EXPECT_EQ(Source(id)->repetitions, 1);
    EXPECT_EQ(Source(id)->expiryType, 1);
}

TEST_F(TimeSources, ArgumentsAreAPrivateCopy) {
    RValue args = Array({1, 2});
    const double id = Create(1, 1, 1, {args, RValue(int64_t{-1})});
    *args.arr->At(0) = 100.0;  // the script changes its array after creating the source
    // Both the contents and the length of the script's array are now different, and the callback
    // must still get 1 and 2.
    args.arr->SetLength(1);
    Call("time_source_start", {RValue(id)});
    Step();
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].args, (std::vector<double>{1, 2}));
}

TEST_F(TimeSources, ReconfiguringFromInsideTheCallbackKeepsTheRunningArgumentsAlive) {
    const double id = Create(1, 1, 1, {Array({1, 2, 3}), RValue(int64_t{-1})});
    std::vector<double> seenAfterReconfigure;
    g_onFire = [&] {
        g_onFire = nullptr;
        Call("time_source_reconfigure",
             {RValue(id), RValue(1), RValue(1), m_callback, Array({4}), RValue(int64_t{-1})});
        Call("time_source_reconfigure",
             {RValue(id), RValue(1), RValue(1), m_callback, Array({5, 6}), RValue(int64_t{-1})});
        Call("time_source_start", {RValue(id)});
    };
    // The callback reads its arguments once more after reconfiguring (through the same pointers).
    RValue reader = Method([](VXObjectBase* self, VXObjectBase* other, RValue& r, int argc, RValue** args) {
        Callback(self, other, r, argc, args);
        // The hook has already replaced the source's arguments by this point. The record is
        // emptied and filled again through the same args pointers, so the check below covers what
        // the running call can still read.
        g_fired.back().args.clear();
        for (int i = 0; i < argc; ++i) g_fired.back().args.push_back(static_cast<double>(*args[i]));
    });
    Call("time_source_reconfigure", {RValue(id), RValue(1), RValue(1), reader, Array({1, 2, 3}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(id)});
    Step();
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].args, (std::vector<double>{1, 2, 3}));
    // The next firing uses the last configuration. The array holding 4 was replaced before any
    // callback could get it.
    Step();
    ASSERT_EQ(g_fired.size(), 2u);
    EXPECT_EQ(g_fired[1].args, (std::vector<double>{5, 6}));
}

// ---- Callback kinds and the collector ---------------------------------------------------------

TEST_F(TimeSources, CallbacksMayBeBoundMethodsOrBuiltinNumbers) {
    RValue bound;
    Struct_New(&bound);
    // Replaces the fixture's callback before Create reads it, so the first source gets the bound
    // method.
    m_callback = Method(Callback, bound.obj);
    const double a = Create(1, 1, 1, {Array({}), RValue(int64_t{-1})});
    // Function_Find writes the function's number here, despite the variable's name, and that
    // number is then passed as the callback.
    int32_t count = -1;
    ASSERT_TRUE(Function_Find("ts_count", &count));
    const double b = Call("time_source_create", {RValue(1), RValue(1), RValue(1), RValue(count)}).real;
    ASSERT_GE(b, 3.0);
    Call("time_source_start", {RValue(1)});
    Step();
    // Both sources ran in this step, but the built-in one does not write to g_fired, so a single
    // record is expected.
    ASSERT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].self, bound.obj);  // a method runs with its own bound self
    EXPECT_EQ(g_fired[0].other, m_global.obj);
    EXPECT_EQ(g_builtinCalls, 1);
    EXPECT_EQ(Source(b)->callbackProxy, nullptr);  // only objects need a proxy
    EXPECT_NE(Source(a)->callbackProxy, nullptr);
}

TEST_F(TimeSources, CallbackObjectAndArgumentCopyArePinnedWhileHeld) {
    // The test puts its own container in place of the collector's roots, so that it can look up
    // what a source pins. The saved one is put back at the end.
    GCObjectContainer* savedRoots = GCRoots_Get();
    auto* roots = new GCObjectContainer();
    GCRoots_SetContainer(roots);

    const double id = Create(1, 1, 1, {Array({1})});
    CConfigurableTimeSource* s = Source(id);
    TSCallback_GCProxy* proxy = s->callbackProxy;
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->objectKind, 7);
    // The source keeps the method object alive through the proxy: the proxy is what is pinned, and
    // it holds the callback.
    EXPECT_EQ(proxy->held, m_callback.obj);
    VXObjectBase* argumentCopy = s->arguments.arr;
    EXPECT_NE(roots->objects->Find(proxy), nullptr);
    EXPECT_NE(roots->objects->Find(argumentCopy), nullptr);

    // Marking the proxy marks what it holds.
    const bool savedEnabled = g_GCEnabled;
    // Marking depends on these globals, so they are saved, set by hand for one call and restored
    // before the source is destroyed.
    const uint32_t savedCycle = g_GCCycle;
    const int32_t savedGeneration = g_GCCollectingGeneration;
    GC_SetEnabled(true);
    g_GCCycle = savedCycle + 1000;
    g_GCCollectingGeneration = GC_GENERATION_COUNT - 1;
    // Emptied first, so that the callback object found in the list below was put there by this one
    // call.
    GC_ResetWorkList();
    EXPECT_TRUE(proxy->MarkAndQueue(nullptr, 0));
    bool queued = false;
    // The callback may be anywhere in the list, so all entries are searched and the position is
    // not checked.
    for (int32_t i = 0; i < GC_WorkListCount(); ++i) queued |= GC_WorkListItems()[i].object == m_callback.obj;
    EXPECT_TRUE(queued);
    // Takes out the queued entries again, so none of them is left for a later collection.
    GC_ResetWorkList();
    g_GCCollectingGeneration = savedGeneration;
    g_GCCycle = savedCycle;
    GC_SetEnabled(savedEnabled);

    // The source is gone after this call and s must not be used again. From here on proxy and
    // argumentCopy serve as addresses to look up and are not followed.
    Call("time_source_destroy", {RValue(id)});
    EXPECT_EQ(roots->objects->Find(proxy), nullptr);
    EXPECT_EQ(roots->objects->Find(argumentCopy), nullptr);

    // The saved container goes back before the test's own is deleted, so the collector is not left
    // with a pointer to freed memory.
    GCRoots_SetContainer(savedRoots);
    delete roots;
}

// Arguments replaced from inside the running callback stay pinned while it runs and are let go
// when it returns, so a later callback that replaces them again keeps its own alive the same way.
TEST_F(TimeSources, ArgumentsReplacedInsideTheCallbackAreLetGoWhenItReturns) {
    GCObjectContainer* savedRoots = GCRoots_Get();
    auto* roots = new GCObjectContainer();
    GCRoots_SetContainer(roots);

    const double id = Create(1, 1, 1, {Array({1}), RValue(int64_t{-1})});
    CConfigurableTimeSource* s = Source(id);
    // Holds the address of each array that was replaced, for lookups in the root container. By the
    // time of the later lookups an array may be gone, so its contents are not read through these.
    std::vector<VXObjectBase*> replaced;
    int32_t value = 1;
    g_onFire = [&] {
        // Noted before the reconfigure, since afterwards s->arguments refers to the new array.
        replaced.push_back(s->arguments.arr);
        Call("time_source_reconfigure",
             {RValue(id), RValue(1), RValue(1), m_callback, Array({double(++value)}), RValue(int64_t{-1})});
        EXPECT_NE(roots->objects->Find(replaced.back()), nullptr);  // the running call reads it
        // The reconfigure put the source back to initial, and without a new start the next frame
        // would fire nothing.
        Call("time_source_start", {RValue(id)});
    };
    Call("time_source_start", {RValue(id)});
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        Step();
        ASSERT_EQ(replaced.size(), static_cast<size_t>(frame));
        // The hook raises value by one in each call, so the arrays hold 1, 2 and 3 in turn and the
        // number a callback gets equals the frame.
        EXPECT_EQ(g_fired.back().args, std::vector<double>{double(frame)});
        EXPECT_EQ(roots->objects->Find(replaced.back()), nullptr);
        // The array made during this frame is pinned although it has not been used yet, because
        // the next firing will read it.
        EXPECT_NE(roots->objects->Find(s->arguments.arr), nullptr);
    }
    g_onFire = nullptr;
    // Destroyed while the test's container is still in place, since that is where this source's
    // pins are.
    Call("time_source_destroy", {RValue(id)});
    GCRoots_SetContainer(savedRoots);
    delete roots;
}

TEST_F(TimeSources, ACallbackThatThrowsLeavesTheSourceUsable) {
    const double id = Create(1, 1, 1, {Array({}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(id)});
    // The error is raised inside the callback after the firing was recorded, so this call still
    // counts as the first of the two firings below.
    g_onFire = [] { Runtime_ReportError("callback failed"); };
    EXPECT_NE(ErrorOf([] { Step(); }).find("callback failed"), std::string::npos);
    g_onFire = nullptr;
    // The mark for a running callback has to be cleared on the error path too. If it stayed set,
    // the source would look busy and its destruction would be put off.
    EXPECT_FALSE(Source(id)->executing);
    Step();
    EXPECT_EQ(g_fired.size(), 2u);
    Call("time_source_destroy", {RValue(id)});  // deleted at once, not deferred
    EXPECT_FALSE(Call("time_source_exists", {RValue(id)}).real != 0.0);
    EXPECT_EQ(TimeSource_GetCount(), 0);
}

// ---- Subtrees ---------------------------------------------------------------------------------

TEST_F(TimeSources, StateChangesActOnWholeSubtrees) {
    // p -> {a -> {g}, b}, all one-step sources repeating for ever, under the game root.
    const double p = Create(1, 1, 1, {Array({0}), RValue(int64_t{-1})});
    // The first argument of each source is its tag: 0 for p, 1 for a, 2 for g and 3 for b.
    const double a = Create(p, 1, 1, {Array({1}), RValue(int64_t{-1})});
    const double g = Create(a, 1, 1, {Array({2}), RValue(int64_t{-1})});
    const double b = Create(p, 1, 1, {Array({3}), RValue(int64_t{-1})});
    // Lists the states in the order p, a, g, b, which is also the order of the pass. The values
    // are 0 initial, 1 active, 2 paused and 3 stopped.
    auto states = [&] {
        std::vector<double> s;
        for (double id : {p, a, g, b}) s.push_back(Call("time_source_get_state", {RValue(id)}).real);
        return s;
    };
    auto fired = [] {
        std::vector<double> tags;
        for (const Firing& f : g_fired) tags.push_back(f.args[0]);
        g_fired.clear();
        return tags;
    };
    const RValue children = Call("time_source_get_children", {RValue(p)});
    ASSERT_EQ(children.Kind(), KIND_ARRAY);
    // Only direct children are listed. g belongs to a and does not appear here.
    ASSERT_EQ(children.arr->length, 2);
    EXPECT_EQ(children.arr->At(0)->real, a);
    EXPECT_EQ(children.arr->At(1)->real, b);

    Call("time_source_start", {RValue(p)});
    EXPECT_EQ(states(), (std::vector<double>{1, 1, 1, 1}));
    Step();
    EXPECT_EQ(fired(), (std::vector<double>{0, 1, 2, 3}));  // depth first, in order

    Call("time_source_pause", {RValue(a)});
    EXPECT_EQ(states(), (std::vector<double>{1, 2, 2, 1}));
    Step();
    EXPECT_EQ(fired(), (std::vector<double>{0, 3}));
    // p was active all along, and resuming it still wakes a and g below it.
    Call("time_source_resume", {RValue(p)});
    EXPECT_EQ(states(), (std::vector<double>{1, 1, 1, 1}));

    Call("time_source_pause", {RValue(1)});
    EXPECT_EQ(states(), (std::vector<double>{2, 2, 2, 2}));
    // Starting a paused root wakes its sources just as a resume does.
    Call("time_source_start", {RValue(1)});
    EXPECT_EQ(states(), (std::vector<double>{1, 1, 1, 1}));

    Step();
    // Called to empty the record, so that the check after the stop sees new firings alone.
    fired();
    Call("time_source_stop", {RValue(a)});
    EXPECT_EQ(states(), (std::vector<double>{1, 3, 3, 1}));
    // Stopping clears the elapsed time, while pausing keeps it, as the test with the three-step
    // period shows.
    EXPECT_EQ(Source(a)->elapsed, 0);
    Step();
    EXPECT_EQ(fired(), (std::vector<double>{0, 3}));

    Call("time_source_reset", {RValue(p)});
    EXPECT_EQ(states(), (std::vector<double>{0, 0, 0, 0}));
    // p had fired several times by now. A reset forgets the repetitions already done, which a stop
    // does not.
    EXPECT_EQ(Call("time_source_get_reps_completed", {RValue(p)}).real, 0.0);
    Step();
    EXPECT_TRUE(fired().empty());

    // A stopped source restarts with the repetitions it had left.
    const double limited = Create(1, 1, 1, {Array({9}), RValue(int64_t{3})});
    Call("time_source_start", {RValue(limited)});
    Step();
    Call("time_source_stop", {RValue(limited)});
    Call("time_source_start", {RValue(limited)});
    // One of three was used before the stop, so two are left after the restart.
    EXPECT_EQ(Call("time_source_get_reps_remaining", {RValue(limited)}).real, 2.0);
    // Stop leaves a source that never started alone.
    const double fresh = Create(1, 1, 1);
    Call("time_source_stop", {RValue(fresh)});
    EXPECT_EQ(Call("time_source_get_state", {RValue(fresh)}).real, 0.0);
}

TEST_F(TimeSources, ChildrenKeepTickingUnderAPausedParent) {
    const double p = Create(1, 10, 1, {Array({0}), RValue(int64_t{-1})});
    const double c = Create(p, 1, 1, {Array({1}), RValue(int64_t{-1})});
    // The start and the pause both reach c, so it has to be resumed by itself to run under a
    // parent that stays paused.
    Call("time_source_start", {RValue(p)});
    Call("time_source_pause", {RValue(p)});
    Call("time_source_resume", {RValue(c)});
    EXPECT_EQ(Call("time_source_get_state", {RValue(p)}).real, 2.0);
    Step();
    ASSERT_EQ(g_fired.size(), 1u);
    // The tag is 1, so the firing came from the child. The parent has a period of ten steps and is
    // paused.
    EXPECT_EQ(g_fired[0].args[0], 1.0);
}

// ---- Destruction ------------------------------------------------------------------------------

TEST_F(TimeSources, DestroyRefusesRootsAndParentsAndTreeDestroyClearsARoot) {
    const double p = Create(1, 1, 1);
    const double c = Create(p, 1, 1);
    const double keep = Create(0, 1, 1);
    // Without the second argument a source that has children is refused. Once the child is gone,
    // the same call works.
    Call("time_source_destroy", {RValue(p)});
    EXPECT_EQ(m_console.Take(), "Error: Cannot destroy the time source (index " + std::to_string(int(p)) +
                                    ") until its children have been destroyed\n");
    Call("time_source_destroy", {RValue(1)});
    EXPECT_EQ(m_console.Take(), "Error: Cannot destroy a built-in time source\n");
    Call("time_source_destroy", {RValue(c)});
    EXPECT_FALSE(Call("time_source_exists", {RValue(c)}).real != 0.0);
    Call("time_source_destroy", {RValue(p)});
    EXPECT_FALSE(Call("time_source_exists", {RValue(p)}).real != 0.0);
    EXPECT_EQ(m_console.Take(), "");

    Create(1, 1, 1);
    const double q = Create(1, 1, 1);
    Create(q, 1, 1);
    // The source called keep, two under the game root, and the child of q.
    EXPECT_EQ(TimeSource_GetCount(), 4);
    // With true as the second argument the children go first. A root cannot be destroyed itself,
    // so here the call empties it and writes no error.
    Call("time_source_destroy", {RValue(1), RValue(true)});
    EXPECT_EQ(TimeSource_GetCount(), 1);  // only the global root's source is left
    EXPECT_TRUE(Call("time_source_exists", {RValue(1)}).real != 0.0);
    EXPECT_TRUE(Call("time_source_exists", {RValue(keep)}).real != 0.0);
    EXPECT_EQ(Call("time_source_get_children", {RValue(1)}).arr->length, 0);

    // A subtree goes with its root; the parent's other children stay in order.
    const double x = Create(0, 1, 1);
    Create(x, 1, 1);
    const double y = Create(0, 1, 1);
    Call("time_source_destroy", {RValue(x), RValue(true)});
    const RValue left = Call("time_source_get_children", {RValue(0)});
    // x and its child are gone, and the two others keep the order in which they were made.
    ASSERT_EQ(left.arr->length, 2);
    EXPECT_EQ(left.arr->At(0)->real, keep);
    EXPECT_EQ(left.arr->At(1)->real, y);
    EXPECT_EQ(m_console.Take(), "");
}

TEST_F(TimeSources, ASourceDestroyedByItsOwnCallbackGoesRightAfterIt) {
    // Runs the same check for both forms of the call, with and without the tree argument, since
    // either may hit a source whose callback is running.
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree);
        const double id = Create(1, 1, 1, {Array({}), RValue(int64_t{-1})});
        Call("time_source_start", {RValue(id)});
        bool existsInside = true;
        int32_t countInside = -1;
        g_onFire = [&] {
            std::vector<RValue> args{RValue(id)};
            if (tree) args.emplace_back(true);
            Call("time_source_destroy", args);
            // The source is hidden from scripts at once, while its memory has to last until the
            // callback returns. That is why it no longer exists here but is still counted.
            existsInside = Call("time_source_exists", {RValue(id)}).real != 0.0;
            countInside = TimeSource_GetCount();
        };
        g_fired.clear();
        Step();
        g_onFire = nullptr;
        EXPECT_EQ(g_fired.size(), 1u);
        EXPECT_FALSE(existsInside);
        EXPECT_EQ(countInside, 1);  // still held while its callback runs
        EXPECT_EQ(TimeSource_GetCount(), 0);
        // One more step shows that the finished pass left no link to the deleted source behind.
        Step();
        EXPECT_EQ(g_fired.size(), 1u);
    }
}

TEST_F(TimeSources, DestroyingAnAncestorFromADeepCallbackMarksTheWholeTree) {
    const double p = Create(1, 1, 1, {Array({0}), RValue(int64_t{-1})});
    const double a = Create(p, 1, 1, {Array({1}), RValue(int64_t{-1})});
    Create(a, 1, 1, {Array({2}), RValue(int64_t{-1})});
    const double b = Create(p, 1, 1, {Array({3}), RValue(int64_t{-1})});
    const double other = Create(1, 1, 1, {Array({4}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(1)});
    g_onFire = [&] {
        // Acts while the innermost source runs. The pass is still inside p and a at this point, so
        // the tree is marked and cannot be freed yet. b and the other source would have had their
        // turn later in the same pass.
        if (g_fired.back().args[0] == 2.0) {
            Call("time_source_destroy", {RValue(p), RValue(true)});
            Call("time_source_destroy", {RValue(other)});  // not running: goes at once
        }
    };
    Step();
    g_onFire = nullptr;
    std::vector<double> tags;
    for (const Firing& f : g_fired) tags.push_back(f.args[0]);
    EXPECT_EQ(tags, (std::vector<double>{0, 1, 2}));  // b and other never fire
    // Everything marked during the pass is gone when Step returns.
    EXPECT_EQ(TimeSource_GetCount(), 0);
    EXPECT_FALSE(Call("time_source_exists", {RValue(b)}).real != 0.0);
}

TEST_F(TimeSources, IdsKeepGrowingAfterDestruction) {
    double last = Create(1, 1, 1);
    for (int i = 0; i < 50; ++i) {
        Call("time_source_destroy", {RValue(last)});
        // Switches between ordinary sources and call_later, which shows that both take their ids
        // from one counter.
        const double next = (i % 2) ? Create(0, 1, 1) : Call("call_later", {RValue(1), RValue(1), m_callback}).real;
        EXPECT_EQ(next, last + 1);
        // The source is cancelled here, so the destroy at the top of the next round finds nothing
        // and just writes a message. Its id still must not be given out again.
        if (i % 2 == 0) Call("call_cancel", {next});
        last = next;
    }
    EXPECT_EQ(TimeSource_PeekNextId(), static_cast<int32_t>(last) + 1);
}

TEST_F(TimeSources, SourcesMadeInsideACallbackWaitForTheNextUpdate) {
    const double id = Create(1, 1, 1, {Array({0}), RValue(int64_t{-1})});
    Call("time_source_start", {RValue(id)});
    double made = -1;
    g_onFire = [&] {
        // Creates the second source in the first call only. Without this check each firing would
        // add another one.
        if (made < 0) {
            made = Create(1, 1, 1, {Array({1}), RValue(int64_t{-1})});
            Call("time_source_start", {RValue(made)});
        }
    };
    Step();
    EXPECT_EQ(g_fired.size(), 1u);
    Step();
    // One firing from the first step and two from the second, when both sources run.
    EXPECT_EQ(g_fired.size(), 3u);
}

// ---- call_later -------------------------------------------------------------------------------

TEST_F(TimeSources, CallLaterRunsOnceAndIsGoneInTheSamePass) {
    const double id = Call("call_later", {RValue(0.5), RValue(0), m_callback}).real;
    ASSERT_GE(id, 3.0);
    EXPECT_FALSE(Call("time_source_exists", {RValue(id)}).real != 0.0);  // not reachable by id
    EXPECT_EQ(TimeSource_GetCount(), 1);
    // Frame time drives call_later, so delta_time stays 0. After 0.4 s of the 0.5 s nothing is
    // due, and the next 0.1 s completes it.
    Step(400000, 0);
    EXPECT_TRUE(g_fired.empty());
    Step(100000, 0);
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(g_fired[0].self, m_global.obj);
    EXPECT_EQ(TimeSource_GetCount(), 0);
    // The source was removed in the step in which it ran, so cancelling it now is treated like
    // cancelling an unknown id.
    Call("call_cancel", {RValue(id)});
    EXPECT_EQ(m_console.Take(),
              "Error: Index " + std::to_string(int(id)) + " does not correspond to an existing time source\n");

    // Cancelled before it is due: never called.
    const double cancelled = Call("call_later", {RValue(2), RValue(1), m_callback}).real;
    Call("call_cancel", {RValue(cancelled)});
    // Five steps are well past the period of two, so a call that had survived the cancel would
    // have shown up.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(g_fired.size(), 1u);
    EXPECT_EQ(TimeSource_GetCount(), 0);
}

TEST_F(TimeSources, LoopingCallLaterRunsUntilCancelledFromItsCallback) {
    double id = -1;
    // The hook is set before the id is known and captures it by reference. It reads the value
    // assigned below, because no callback runs before the first step.
    g_onFire = [&] {
        if (g_fired.size() == 4) Call("call_cancel", {RValue(id)});
    };
    id = Call("call_later", {RValue(2), RValue(1), m_callback, RValue(true)}).real;
    std::vector<int> firedAt;
    for (int step = 1; step <= 12; ++step) {
        const size_t before = g_fired.size();
        Step();
        if (g_fired.size() != before) firedAt.push_back(step);
    }
    // The period is two steps and the fourth firing cancels the loop, so nothing follows step 8.
    EXPECT_EQ(firedAt, (std::vector<int>{2, 4, 6, 8}));
    EXPECT_EQ(TimeSource_GetCount(), 0);
    // The game root's pause does not reach call_later.
    Call("time_source_pause", {RValue(1)});
    Call("call_later", {RValue(1), RValue(1), m_callback});
    Step();
    // The hook is still set, but the count is now 5 and not 4, so it does not try to cancel
    // anything.
    EXPECT_EQ(g_fired.size(), 5u);
}

TEST_F(TimeSources, CallCancelReachesOnlyCallLaterSources) {
    const double normal = Create(1, 1, 1);
    // The source exists, yet the message is the one for an unknown id: call_cancel looks among
    // call_later sources alone.
    Call("call_cancel", {RValue(normal)});
    EXPECT_EQ(m_console.Take(),
              "Error: Index " + std::to_string(int(normal)) + " does not correspond to an existing time source\n");
    // Id 2 is the root of call_later itself. It is recognised and refused as built in, not
    // reported as missing.
    Call("call_cancel", {RValue(2)});
    EXPECT_EQ(m_console.Take(), "Error: Cannot destroy a built-in time source\n");
    EXPECT_TRUE(Call("time_source_exists", {RValue(normal)}).real != 0.0);
}

// ---- Messages ---------------------------------------------------------------------------------

TEST_F(TimeSources, RefusedRequestsWriteTheirMessageAndChangeNothing) {
    // A source that none of the cases names. Its initial state is checked after each case to show
    // that a refused request has no side effect elsewhere.
    const double id = Create(1, 1, 1);
    const std::string stateless = "Error: Cannot change the state of a stateless built-in time source\n";
    const std::string missing = "Error: Index 424242 does not correspond to an existing time source\n";
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        std::string console;
    };
    // The two script roots differ: the global root refuses start, pause and resume because it has
    // no state, while both refuse to be stopped. The last row shows that time_source_exists treats
    // an unknown id as a plain answer and writes no error.
    const Case cases[] = {
        {"time_source_start", {RValue(0)}, stateless},
        {"time_source_pause", {RValue(0)}, stateless},
        {"time_source_resume", {RValue(0)}, stateless},
        {"time_source_stop", {RValue(0)}, "Error: Cannot stop a built-in time source\n"},
        {"time_source_stop", {RValue(1)}, "Error: Cannot stop a built-in time source\n"},
        {"time_source_reset", {RValue(1)}, "Error: Cannot reset a built-in time source\n"},
        {"time_source_reconfigure",
         {RValue(1), RValue(1), RValue(1), m_callback},
         "Error: Cannot reset a built-in time source\n"},
        {"time_source_destroy", {RValue(0)}, "Error: Cannot destroy a built-in time source\n"},
        {"time_source_start", {RValue(424242)}, missing},
        {"time_source_destroy", {RValue(424242), RValue(true)}, missing},
        {"time_source_get_children", {RValue(424242)}, missing},
        {"time_source_get_parent", {RValue(424242)}, missing},
        {"time_source_get_period", {RValue(424242)}, missing},
        {"time_source_get_state", {RValue(2)}, "Error: Index 2 does not correspond to an existing time source\n"},
        {"time_source_create", {RValue(424242), RValue(1), RValue(1), m_callback}, missing},
        {"time_source_exists", {RValue(424242)}, ""},
    };
    const int32_t count = TimeSource_GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        const RValue result = Call(c.builtin, c.args);
        EXPECT_EQ(m_console.Take(), c.console);
        // A refused creation returns -1 and a getter returns undefined. For the other built-ins
        // just the message and the unchanged state are checked.
        if (std::string(c.builtin) == "time_source_create") {
            EXPECT_EQ(result.real, -1.0);
        } else if (std::string(c.builtin).find("get_") != std::string::npos) {
            EXPECT_TRUE(IsUndefined(result));
        }
        EXPECT_EQ(TimeSource_GetCount(), count);
        EXPECT_EQ(TimeSource_GameRoot()->state, TIMESOURCE_STATE_ACTIVE);
        EXPECT_EQ(Source(id)->state, TIMESOURCE_STATE_INITIAL);
    }
}

TEST_F(TimeSources, MissingArgumentsAreTypeErrorsNotReadsPastTheCall) {
    // Includes built-ins registered with one argument and time_source_destroy, registered with -1,
    // so the check does not depend on a fixed argument count.
    for (const char* name :
         {"time_source_start", "time_source_destroy", "time_source_get_state", "call_cancel", "time_bpm_to_seconds"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(ErrorOf([&] { Call(name, {}); }).find("incorrect type (undefined)"), std::string::npos);
    }
    EXPECT_NE(ErrorOf([&] {
                  // The callback would be the third argument. When it is missing it is refused in
                  // the same way as a value that is no function.
                  Call("call_later", {RValue(1), RValue(1)});
              }).find("must be a method or function"),
              std::string::npos);
}

TEST_F(TimeSources, TempoConversions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in, out;
    };
    // Both conversions are 60 / x, so one table serves for both: 60 / 120 is 0.5 and 60 / 0.5 is
    // 120. Zero and negative input gives infinity, and so never a negative time or tempo.
    for (const Case c : {Case{120, 0.5}, Case{60, 1}, Case{0.5, 120}, Case{0, inf}, Case{-10, inf}}) {
        EXPECT_EQ(Call("time_bpm_to_seconds", {RValue(c.in)}).real, c.out) << c.in;
        EXPECT_EQ(Call("time_seconds_to_bpm", {RValue(c.in)}).real, c.out) << c.in;
    }
}

}  // namespace
