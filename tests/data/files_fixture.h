// Shared set-up of the file built-in tests: the runner's own file registrar, scratch program
// and save folders, errors raised as script exceptions and the debug console captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/builtins_file.h"
#include "data/file_handles.h"
#include "data/ini_file.h"
#include "data/temp_folders.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"

namespace filetest {

using testsupport::ErrorOf;
using testsupport::Str;

// Base of the file built-in tests. Every test gets its own folders and console, while handles and
// the open ini file are process-wide and closed in TearDown.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t id;
        // Registers the built-ins only if ini_open is not found yet; that one name stands for the
        // whole set.
        if (!Function_Find("ini_open", &id)) FileBuiltins_Register();
        m_savedDebug = g_DebugConsole;
        g_DebugConsole = &debug;
    }
    void TearDown() override {
        // Closing may still write files and messages, so it comes before the console is restored
        // and while the folders member is alive.
        Ini_Close();
        FileBin_CloseAll();
        g_DebugConsole = m_savedDebug;
    }
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        return testsupport::CallBuiltin(name, std::move(args));
    }
    static std::string CallError(const char* name, std::vector<RValue> args = {}) {
        return ErrorOf([&] { Call(name, std::move(args)); });
    }
    static std::string Text(const RValue& v) {
        EXPECT_EQ(v.Kind(), KIND_STRING);
        return v.AsCStringOrEmpty();
    }
    // Booleans are accepted as well and read from the same field as reals.
    static double Num(const RValue& v) {
        EXPECT_TRUE(v.Kind() == KIND_REAL || v.Kind() == KIND_BOOL) << "kind " << v.kind;
        return v.real;
    }
    // Binary mode keeps "\r\n" intact. A missing file reads as an empty string.
    static std::string ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    testsupport::VariableTablesScope m_tables;
    TempFolders folders;
    testsupport::CaptureConsole debug;
    tagIConsole* m_savedDebug = nullptr;
};

}  // namespace filetest
