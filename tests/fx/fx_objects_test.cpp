// FX objects as the runtime's other code sees them: structs of their own kind whose members
// behave as any struct's (what a native extension's lookup by name finds, for instance).
#include <gtest/gtest.h>

#include <iterator>

#include "fx/effects_manager.h"
#include "runtime/function_table.h"
#include "runtime/method.h"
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

// A sweep detaches a dead FX object on the main thread and hands it to the freeing thread, which
// deletes it later: every weak reference to it reads undefined from the sweep on, not only once
// the thread has got to it.
TEST(FxObjects, WeakReferencesLetGoOfAnFxObjectWhenItIsDetached) {
    testsupport::VariableTablesScope tables;
    auto* fx = new EffectInstance();
    CWeakRef* first = WeakRef_Create(fx);
    CWeakRef* second = WeakRef_Create(fx);
    ASSERT_EQ(fx->weakRefCount, 2u);
    fx->Detach();
    EXPECT_EQ(first->target, nullptr);
    EXPECT_EQ(second->target, nullptr);
    EXPECT_EQ(fx->weakRefCount, 0u);
    EXPECT_EQ(fx->weakRefs, nullptr);
    VXObjectBase::Free(fx, false);
    VXObjectBase::Free(first, false);
    VXObjectBase::Free(second, false);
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

// The fx and layer effect built-ins, registered in this order with these argument counts (-1:
// any number).
TEST(FxObjects, TheBuiltinsAreRegisteredInOrderWithTheirArgumentCounts) {
    testsupport::VariableTablesScope tables;
    const struct {
        const char* name;
        int32_t arguments;
    } all[] = {{"fx_create", 1},           {"fx_get_name", 1},         {"fx_get_parameter_names", 1},
               {"fx_get_parameter", 2},    {"fx_get_parameters", 1},   {"fx_set_parameter", -1},
               {"fx_set_parameters", 2},   {"fx_get_single_layer", 1}, {"fx_set_single_layer", 2},
               {"layer_set_fx", 2},        {"layer_get_fx", 1},        {"layer_clear_fx", 1},
               {"layer_enable_fx", 2},     {"layer_fx_is_enabled", 1}};
    Function_Clear();
    LayerFxBuiltins_Register();
    ASSERT_EQ(Function_GetCount(), 14);
    for (size_t k = 0; k < std::size(all); ++k) {
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(all[k].name, &index)) << all[k].name;
        EXPECT_EQ(index, static_cast<int32_t>(k)) << all[k].name;
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = -2;
        Function_GetEntry(index, &entry, &function, &count);
        EXPECT_EQ(count, all[k].arguments) << all[k].name;
        EXPECT_NE(function, nullptr) << all[k].name;
    }
    Function_Clear();
}

}  // namespace
