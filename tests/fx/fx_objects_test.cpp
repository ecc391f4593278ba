// FX objects as the runtime's other code sees them: structs of their own kind whose members
// behave as any struct's (what a native extension's lookup by name finds, for instance).
#include <gtest/gtest.h>

#include "fx/effects_manager.h"
#include "runtime/object.h"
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

}  // namespace
