// FX objects as the runtime's other code sees them: structs of their own kind whose members
// behave as any struct's (what a native extension's lookup by name finds, for instance).
#include <gtest/gtest.h>

#include "fx/effects_manager.h"
#include "runtime/function_table.h"
#include "runtime/object.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "support/script_errors.h"

namespace {

TEST(FxObjects, AMemberTheObjectLacksIsFoundUnsetAsInAnyStruct) {
    testsupport::VariableTablesScope tables;
    Variable_FindOrAdd("g_Missing");
    VXObjectBase* const objects[] = {new EffectInstance(),
                                     VXObjectBase::Obtain(0, KIND_UNSET, OBJECT_KIND_STRUCT, false)};
    for (VXObjectBase* o : objects) {
        SCOPED_TRACE(o->objectKind);
        const RValue* cell = o->FindMemberByName("g_Missing");
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->Kind(), KIND_UNSET);
        EXPECT_FALSE(o->HasMember("g_Missing"));
        VXObjectBase::Free(o, false);
    }
}

// fx_set_parameter with several values gathers exactly the values it was given: a value lying
// after them in the caller's argument array is neither read nor kept.
TEST(FxObjects, SetParameterGathersOnlyTheValuesItWasGiven) {
    testsupport::VariableTablesScope tables;
    int32_t id = -1;
    if (!Function_Find("fx_set_parameter", &id)) {
        LayerFxBuiltins_Register();
        ASSERT_TRUE(Function_Find("fx_set_parameter", &id));
    }
    BuiltinFunctionEntry* entry = nullptr;
    BuiltinFunction function = nullptr;
    int32_t count = 0;
    Function_GetEntry(id, &entry, &function, &count);
    ASSERT_NE(function, nullptr);
    auto* fx = new EffectInstance();
    RValue args[5];
    RValue_SetObject(&args[0], fx);
    RValue_SetString(&args[1], "g_Colour");
    args[2] = 0.25;
    args[3] = 0.5;
    RValue_SetString(&args[4], "beyond");
    RValue result;
    function(result, nullptr, nullptr, 4, args);
    EXPECT_EQ(args[4].str->refCount, 1);
    EXPECT_EQ(result.real, -1.0);
    for (RValue& a : args) RValue_SetUndefined(&a);
    VXObjectBase::Free(fx, false);
}

}  // namespace
