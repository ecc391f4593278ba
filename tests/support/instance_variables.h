// The built-in variable table as the runner lays it out for the world's instance variables:
// the world's groups and the runtime's, with 28 stand-ins (phy_0 .. phy_27) in the place of the
// physics group, which lies above the world, so that every id stays where the runner puts it.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "runtime/context_vars.h"
#include "runtime/variables.h"
#include "world/instance_vars.h"

namespace testsupport {

inline void RegisterInstanceVariableTable() {
    Variable_BuiltIn_Begin();
    InstanceVars_RegisterPosition();
    InstanceVars_RegisterSprite();
    ContextVars_RegisterInstanceContext();
    for (int i = 0; i < 28; ++i) Variable_BuiltIn_Add(("phy_" + std::to_string(i)).c_str(), nullptr, nullptr);
    ContextVars_RegisterInstanceMisc();
    InstanceVars_RegisterLayer();
    Variable_BuiltIn_EndInstanceGroups();
    ContextVars_RegisterScriptContext();
    ContextVars_RegisterEventAndSystem();
}

// Empties the built-in variable table and frees the variable tables, before a test and after it.
inline void ClearVariableTables() {
    Variable_BuiltIn_Clear();
    Variable_FreeTables();
}

// The id of the built-in variable `name`, failing the test where the table has none.
inline int32_t BuiltInVariableId(const char* name) {
    const int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
}

}  // namespace testsupport
