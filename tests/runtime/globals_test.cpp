/*
 * Checks how script globals are read and written when a name may stand for a stored value, a
 * built-in variable with accessors or a built-in function. The fixture registers a few built-ins,
 * builds the lookup tables and puts a fresh object in g_GlobalObject, setting the previous one
 * aside. The tests then go through Variable_Global_Get and Variable_Global_Set by id, and look at
 * the object's slots directly to see what was really stored. Registration comes first, then the
 * tables, then the object, and teardown undoes this shared state before the next test.
 */
#include "runtime/globals.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/context_vars.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
#include "runtime/object.h"
#include "runtime/variable_access.h"
#include "runtime/variables.h"

#include "support/script_errors.h"

using testsupport::ErrorOf;

namespace {

// One instance built-in (x, id 0) and two global ones: room (read-write) and room_count
// (read-only), ids 1 and 2.
double s_room = 0.0;
bool GetZero(VXObjectBase*, int32_t, RValue* out) {
    *out = 0.0;
    return true;
}
// Discards the value but reports success, so a global write that wrongly ended up here would show
// only as a missing slot on the global object.
bool SetNothing(VXObjectBase*, int32_t, RValue*) {
    return true;
}
bool GetRoom(VXObjectBase*, int32_t, RValue* out) {
    *out = s_room;
    return true;
}
bool SetRoom(VXObjectBase*, int32_t, RValue* value) {
    s_room = RValue_ToReal(value);
    return true;
}
void RegisterInstance() {
    Variable_BuiltIn_Add("x", GetZero, SetNothing);
}
void RegisterGlobal() {
    Variable_BuiltIn_Add("room", GetRoom, SetRoom);
    // The null setter is what makes room_count read-only: writing to it raises the error text
    // checked in the accessor test.
    Variable_BuiltIn_Add("room_count", GetZero, nullptr);
}
// Holds because RegisterInstance runs straight after Variable_BuiltIn_Begin; a registration placed
// ahead of it would shift x to another id.
constexpr int32_t kX = 0;

void F_Clamp(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 1.0;
}

class Globals : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        Variable_BuiltIn_Begin();
        RegisterInstance();
        ContextVars_RegisterInstanceContext();
        ContextVars_RegisterInstanceMisc();
        Variable_BuiltIn_EndInstanceGroups();
        ContextVars_RegisterScriptContext();
        RegisterGlobal();  // between the parts of the runtime's context group
        ContextVars_RegisterEventAndSystem();
        Variable_InitTables(0, 0);
        Function_Clear();
        Function_Add("clamp", F_Clamp, 3);
        m_saved = g_GlobalObject;
        // Detached before the new object is made, so TearDown deletes the fixture's object and the
        // saved one survives to be put back.
        g_GlobalObject = nullptr;
        Variable_Global_CreateObject(16);
        s_room = 0.0;
    }
    void TearDown() override {
        delete g_GlobalObject;
        g_GlobalObject = m_saved;
        Call_ResetCaches();
        Function_Clear();
        Reset();
    }
    static void Reset() {
        Variable_BuiltIn_Clear();
        Variable_FreeTables();
    }
    // Looks at the slot itself, without the accessors or the function-name fallback of
    // Variable_Global_Get; null means nothing is stored under the id.
    static const RValue* Cell(int32_t id) { return g_GlobalObject->FindMember(id); }

    VXObjectBase* m_saved = nullptr;
};

TEST_F(Globals, FlagBytesAreBoundedAndFreedWithTheBuiltIns) {
    Variable_Global_Init();
    EXPECT_EQ(Variable_Global_FlagCount(), GLOBAL_FLAG_COUNT);
    // The ids sit on both sides of 100000 and of 109999 and include the int32_t extremes; a lookup
    // must give 0 for them all, not index outside the flag bytes.
    for (int32_t id : {INT32_MIN, -1, 0, 99999, 100000, 109999, 110000, INT32_MAX})
        EXPECT_EQ(Variable_Global_GetFlag(id), 0) << id;
    Variable_BuiltIn_Clear();
    EXPECT_EQ(Variable_Global_FlagCount(), 0);
    EXPECT_EQ(Variable_Global_GetFlag(100000), 0);
    Variable_Global_Init();  // made again after a restart
    EXPECT_EQ(Variable_Global_FlagCount(), GLOBAL_FLAG_COUNT);
}

TEST_F(Globals, NewGlobalsGetFlagsSevenExistingOnesKeepTheirs) {
    const int32_t score = Variable_FindOrAdd("score"), list = Variable_FindOrAdd("list");
    RValue three(3.0), four(4.0);
    ASSERT_TRUE(Variable_Global_Set(score, ARRAY_INDEX_NONE, &three));
    ASSERT_NE(Cell(score), nullptr);
    EXPECT_EQ(Cell(score)->flags, 7u);
    // Changed by hand so that a second write which set the flags to 7 again would be noticed.
    g_GlobalObject->FindMember(score)->flags = 1;
    ASSERT_TRUE(Variable_Global_Set(score, ARRAY_INDEX_NONE, &four));
    EXPECT_EQ(Cell(score)->real, 4.0);
    EXPECT_EQ(Cell(score)->flags, 1u);

    ASSERT_TRUE(Variable_Global_Set(list, 2, &three));  // an indexed write to a new global
    EXPECT_EQ(Cell(list)->flags, 7u);
    RValue out;
    ASSERT_TRUE(Variable_Global_Get(list, 2, &out));
    EXPECT_EQ(out.real, 3.0);
    EXPECT_EQ(g_AccessedObject, nullptr);

    // Read for writing: a number becomes an array, and the element comes back as a pointer.
    ASSERT_TRUE(Variable_Global_Get(score, 1, &out, true, true));
    // Index 1 on a plain number needs elements 0 and 1, hence the length of 2 below.
    EXPECT_EQ(out.Kind(), KIND_PTR);
    ASSERT_EQ(Cell(score)->Kind(), KIND_ARRAY);
    EXPECT_EQ(Cell(score)->arr->Length(), 2);
}

TEST_F(Globals, AnUnsetGlobalNamedLikeABuiltInFunctionIsThatFunction) {
    const int32_t clamp = Variable_FindOrAdd("clamp"), other = Variable_FindOrAdd("nothing_here");
    RValue out;
    ASSERT_TRUE(Variable_Global_Get(clamp, ARRAY_INDEX_NONE, &out));
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    ASSERT_EQ(out.obj->objectKind, OBJECT_KIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtin, F_Clamp);

    // A read of an unset global still returns true; only the kind of the result tells that there
    // is no value.
    EXPECT_TRUE(Variable_Global_Get(other, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    // Once set, the global is what it holds.
    RValue five(5.0);
    ASSERT_TRUE(Variable_Global_Set(clamp, ARRAY_INDEX_NONE, &five));
    ASSERT_TRUE(Variable_Global_Get(clamp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 5.0);
}

TEST_F(Globals, GlobalBuiltInVariablesGoThroughTheirAccessors) {
    RValue out, seven(7.0);
    const int32_t room = Variable_BuiltIn_Find("room"), roomCount = Variable_BuiltIn_Find("room_count");
    s_room = 2.0;
    ASSERT_TRUE(Variable_Global_Get(room, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 2.0);
    ASSERT_TRUE(Variable_Global_Set(room, ARRAY_INDEX_NONE, &seven));
    EXPECT_EQ(s_room, 7.0);
    EXPECT_EQ(Cell(room), nullptr);  // nothing stored on the global object

    EXPECT_EQ(ErrorOf([&] { Variable_Global_Set(roomCount, ARRAY_INDEX_NONE, &seven); }),
              "unable to set built in variable room_count\n");
    EXPECT_EQ(Cell(roomCount), nullptr);

    // An instance variable's name is an ordinary global.
    ASSERT_TRUE(Variable_Global_Set(kX, ARRAY_INDEX_NONE, &seven));
    ASSERT_NE(Cell(kX), nullptr);
    EXPECT_EQ(Cell(kX)->real, 7.0);
}

TEST_F(Globals, AGlobalObjectWithoutSlotsHoldsNothing) {
    delete g_GlobalObject;
    // Nulled so that the calls below meet no object instead of a dangling pointer; the second half
    // repeats them on an object created with 0 slots.
    g_GlobalObject = nullptr;
    const int32_t score = Variable_FindOrAdd("score");
    RValue out, one(1.0);
    EXPECT_FALSE(Variable_Global_Get(score, ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Variable_Global_Set(score, ARRAY_INDEX_NONE, &one));
    Variable_Global_CreateObject(0);
    EXPECT_FALSE(Variable_Global_Get(score, ARRAY_INDEX_NONE, &out));
    EXPECT_FALSE(Variable_Global_Set(score, ARRAY_INDEX_NONE, &one));
    EXPECT_EQ(Cell(score), nullptr);
}

}  // namespace
