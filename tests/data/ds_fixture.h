// Shared set-up of the data-structure tests: the runner's own ds_* registrar, empty pools,
// errors raised as script exceptions and both consoles captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/builtins_ds.h"
#include "data/ds_common.h"
#include "data/ds_pool.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace dstest {

using testsupport::ErrorOf;
using testsupport::Str;

// Runs each test against empty ds pools with checks on, both consoles redirected into captures and
// a precision of 1e-08. Expected messages may therefore name fixed indices: the first grid a test
// makes is grid 0.
class DsTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // The lookup keeps a second test in the same process from registering the built-ins again.
        if (!Function_Find("ds_exists", &id)) DsBuiltins_Register();
        DsPools_DestroyAll();
        DsPrecision_Set(1e-08);
        Ds_SetReleaseMode(false);
        // The old pointers must be saved before the captures replace them. TearDown puts them
        // back, since the captures die with the fixture and the globals would otherwise dangle.
        m_savedDebug = g_DebugConsole;
        m_savedRelease = g_ReleaseConsole;
        g_DebugConsole = &debug;
        g_ReleaseConsole = &output;
    }
    void TearDown() override {
        // The pools are emptied while the captures are still installed, so text printed during
        // destruction stays out of the real consoles.
        DsPools_DestroyAll();
        g_DebugConsole = m_savedDebug;
        g_ReleaseConsole = m_savedRelease;
    }

    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    // The script error a call raises ("" when none).
    static std::string CallError(const char* name, std::vector<RValue> args = {}) {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    static double Num(const RValue& v) {
        // A wrong kind fails the test without stopping it, and the real field is read regardless.
        EXPECT_TRUE(v.Kind() == KIND_REAL || v.Kind() == KIND_BOOL) << "kind " << v.kind;
        return v.real;
    }
    static std::string Text(const RValue& v) {
        EXPECT_EQ(v.Kind(), KIND_STRING);
        return v.AsCStringOrEmpty();
    }
    static RValue R(double d) { return RValue(d); }

    testsupport::VariableTablesScope m_tables;
    testsupport::CaptureConsole debug;
    testsupport::CaptureConsole output;

private:
    tagIConsole* m_savedDebug = nullptr;
    tagIConsole* m_savedRelease = nullptr;
};

inline constexpr const char* BAD_INDEX = "Data structure with index does not exist.";

}  // namespace dstest
