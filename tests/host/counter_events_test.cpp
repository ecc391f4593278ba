// The legacy counters' events: lives falling from above 0 to below 1 fires "no more lives"
// once, health falling from above 0 to 0 or less fires "no more health" once.
#include <gtest/gtest.h>

#include "host/startup_shutdown.h"
#include "runtime/code.h"
#include "runtime/compiled.h"
#include "runtime/variable_access.h"
#include "runtime/zsc.h"
#include "stdlib/world_vars.h"
#include "support/live_room.h"
#include "support/script_errors.h"
#include "world/instance_vars.h"
#include "world/object.h"
#include "world/object_lists.h"

namespace {
int g_noMoreLives = 0;
int g_noMoreHealth = 0;
}  // namespace

ZSC_EVENT(cv_obj, Other, 6) { ++g_noMoreLives; }
ZSC_EVENT(cv_obj, Other, 9) { ++g_noMoreHealth; }

namespace {

const char* const kCodeNames[] = {"zsc_Object_cv_obj_Other_6", "zsc_Object_cv_obj_Other_9"};

TEST(CounterEvents, LivesAndHealthFireTheirEventsOnceWhenTheyRunOut) {
    // The runner's registration of the built-in variables.
    Runner_RegisterBuiltinVariables();
    testsupport::VariableTablesScope tables;
    testsupport::LiveRoom live{kCodeNames};
    const bool savedCompiled = g_CompiledCodeMode;
    g_CompiledCodeMode = true;
    const int32_t index = Object_Add();
    Object_AddEvent(Object_Find(index), EVENT_OTHER, 6, new CCode(0));
    Object_AddEvent(Object_Find(index), EVENT_OTHER, 9, new CCode(1));
    CreateObjectLists();
    ASSERT_NE(live.room->CreateInstance(0, 0, index), nullptr);
    WorldVars_ResetDefaults();
    g_noMoreLives = g_noMoreHealth = 0;

    auto write = [](const char* name, double v) {
        RValue value(v);
        EXPECT_TRUE(Variable_SetBuiltIn(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &value));
    };
    write("lives", 1);
    write("lives", 0);
    EXPECT_EQ(g_noMoreLives, 1);
    write("lives", -3);  // was not above 0
    EXPECT_EQ(g_noMoreLives, 1);
    write("health", 0);
    EXPECT_EQ(g_noMoreHealth, 1);
    write("health", -5);  // was not above 0
    EXPECT_EQ(g_noMoreHealth, 1);
    g_CompiledCodeMode = savedCompiled;
}

}  // namespace
