// Native library calls through the test library: defining, every call signature, the guards
// on a call, loading only from the program folder, and the diagnosis of a failed load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/builtin_groups.h"
#include "host/external_calls.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/values.h"

namespace fs = std::filesystem;

namespace {

std::string Text(const RValue& v) {
    if (v.Kind() != KIND_STRING || v.str == nullptr) return "<not a string>";
    return v.str->TextOrEmpty();
}

// A program folder holding the test library as "ext_test.so", and a save folder beside it.
class NativeCalls : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zanther_ext_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "game");
        fs::create_directories(root / "save");
        Plant("ext_test.so");
        savedProgram = Files_ProgramFolder();
        savedSave = Files_SaveFolder();
        Files_SetProgramFolder(((root / "game").string() + "/").c_str());
        Files_SetSaveFolder(((root / "save").string() + "/").c_str());
        savedRelease = g_ReleaseConsole;
        savedDebug = g_DebugConsole;
        g_ReleaseConsole = &release;
        g_DebugConsole = &debug;
    }
    void TearDown() override {
        DLL_Reset();
        DLL_SetCallsSuppressed(false);
        g_ReleaseConsole = savedRelease;
        g_DebugConsole = savedDebug;
        Files_SetProgramFolder(savedProgram.c_str());
        Files_SetSaveFolder(savedSave.c_str());
        fs::remove_all(root);
    }
    void Plant(const std::string& name, const fs::path& folder = {}) {
        fs::copy_file(ZANTHER_EXT_TEST_LIBRARY, (folder.empty() ? root / "game" : folder) / name,
                      fs::copy_options::overwrite_existing);
    }
    void WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(root / "game" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    int32_t Define(const char* function, std::vector<bool> text = {}, bool textResult = false,
                   const char* library = "ext_test.dll") {
        bool flags[17] = {};
        for (size_t i = 0; i < text.size() && i < 17; ++i) flags[i] = text[i];
        return DLL_Define(library, function, 0, static_cast<int32_t>(text.size()), flags, textResult);
    }
    RValue Call(int32_t index, std::vector<RValue> args = {}) {
        RValue result;
        DLL_Call(nullptr, nullptr, index, static_cast<int32_t>(args.size()), args.data(), &result);
        return result;
    }
    std::string LastCall() {
        const int32_t index = Define("last_call", {}, true);
        return Text(Call(index));
    }
    double Calls() { return Call(Define("call_count")).real; }

    fs::path root;
    std::string savedProgram, savedSave;
    testsupport::CaptureConsole release, debug;
    tagIConsole* savedRelease = nullptr;
    tagIConsole* savedDebug = nullptr;
};

// Every mixed signature of 0-4 arguments and every reals-only count of 5-16, with texts and
// reals in every position and both kinds of result.
TEST_F(NativeCalls, EverySignatureReceivesItsArgumentsInOrder) {
    std::vector<std::vector<int>> shapes = {{}};
    for (int n = 1; n <= 4; ++n) {
        std::vector<std::vector<int>> next;
        for (const auto& s : shapes)
            if (static_cast<int>(s.size()) == n - 1)
                for (int d : {1, 2}) {
                    auto t = s;
                    t.push_back(d);
                    next.push_back(t);
                }
        shapes.insert(shapes.end(), next.begin(), next.end());
    }
    int tried = 0;
    for (const auto& shape : shapes)
        for (int ret : {1, 2}) {
            int code = ret, place = 10;
            std::vector<bool> text;
            std::vector<RValue> args;
            std::string expected;
            for (size_t i = 0; i < shape.size(); ++i, place *= 10) {
                code += shape[i] * place;
                text.push_back(shape[i] == 2);
                if (!expected.empty()) expected += ",";
                if (shape[i] == 2) {
                    const std::string t = "t" + std::to_string(i);
                    args.push_back(testsupport::Str(t.c_str()));
                    expected += t;
                } else {
                    args.emplace_back(static_cast<double>(i) + 0.5);
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(i) + 0.5);
                    expected += buffer;
                }
            }
            const std::string name = "sig_" + std::to_string(code);
            const int32_t index = Define(name.c_str(), text, ret == 2);
            ASSERT_GE(index, 0) << name;
            RValue result = Call(index, args);
            const std::string call = name + "(" + expected + ")";
            if (ret == 2) {
                EXPECT_EQ(Text(result), call);
            } else {
                EXPECT_EQ(result.Kind(), KIND_REAL);
                EXPECT_EQ(result.real, static_cast<double>(shape.size()) + 0.25) << name;
            }
            EXPECT_EQ(LastCall(), call);
            ++tried;
        }
    EXPECT_EQ(tried, 62);
    for (int n = 5; n <= 16; ++n)
        for (bool textResult : {false, true}) {
            const std::string name = "reals" + std::to_string(n) + (textResult ? "_t" : "_r");
            std::vector<RValue> args;
            std::string expected;
            for (int i = 0; i < n; ++i) {
                args.emplace_back(static_cast<double>(i + 1));
                expected += (i ? "," : "") + std::to_string(i + 1);
            }
            const int32_t index = Define(name.c_str(), std::vector<bool>(n, false), textResult);
            ASSERT_GE(index, 0) << name;
            RValue result = Call(index, args);
            const std::string call = name + "(" + expected + ")";
            if (textResult)
                EXPECT_EQ(Text(result), call);
            else
                EXPECT_EQ(result.real, n + 0.25);
            EXPECT_EQ(LastCall(), call);
        }
}

TEST_F(NativeCalls, ArgumentsOfOtherKindsArriveAsZeroOrNull) {
    const int32_t index = Define("sig_211", {false, true});
    RValue undefinedValue;
    RValue_SetUndefined(&undefinedValue);
    Call(index, {testsupport::Str("7"), undefinedValue});
    EXPECT_EQ(LastCall(), "sig_211(0,<null>)");
    Call(index, {RValue(int64_t{3}), RValue(true)});
    EXPECT_EQ(LastCall(), "sig_211(3,<null>)");
    // A null text result becomes the empty string.
    RValue result = Call(Define("null_text", {}, true));
    ASSERT_EQ(result.Kind(), KIND_STRING);
    EXPECT_EQ(Text(result), "");
}

TEST_F(NativeCalls, DefineChecksLimitsAndReusesRecords) {
    EXPECT_EQ(Define("reals16_r", std::vector<bool>(17, false)), -1);
    EXPECT_NE(debug.Text().find("ERROR :: DLL_Define :: function reals16_r has too many parameters (limit 16) - has 17\n"),
              std::string::npos);
    EXPECT_EQ(Define("reals5_r", {false, false, true, false, false}), -1);
    EXPECT_NE(debug.Text().find(
                  "ERROR :: DLL_Define :: function reals5_r has more than 4 parameters and they are not all numbers\n"),
              std::string::npos);
    const int32_t five = Define("reals5_r", std::vector<bool>(5, false));
    EXPECT_GE(five, 0);

    const int32_t first = Define("sig_111", {false, false});
    const int32_t again = Define("sig_111", {true, false}, true);
    EXPECT_EQ(first, again);
    const DLL_RFunction* r = DLL_GetFunction(first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->argumentTypes[0], 1);
    EXPECT_TRUE(r->resultIsText);

    const int32_t count = DLL_FunctionCount();
    EXPECT_EQ(Define("no_such_export", {true, false}), -1);
    EXPECT_NE(release.Text().find("Could not find function \"no_such_export\" in \"" + (root / "game").string() +
                                  "/ext_test.so\" with argument types [1, 0].\n"),
              std::string::npos);
    EXPECT_EQ(DLL_FunctionCount(), count);

    // An export whose name holds "RegisterCallbacks" is handed the four routines once.
    EXPECT_GE(Define("MyRegisterCallbacks", {false, false, false, false}), 0);
    EXPECT_EQ(Call(Define("registered_count")).real, 1.0);
    EXPECT_EQ(Call(Define("callbacks_set")).real, 1.0);
}

TEST_F(NativeCalls, CallGuardsLeaveTheRealZeroAndEnterNoCode) {
    const int32_t add = Define("add2", {false, false});
    ASSERT_GE(add, 0);
    EXPECT_EQ(Call(add, {RValue(2.0), RValue(3.5)}).real, 5.5);
    const double before = Calls();
    struct Case {
        const char* what;
        int32_t index;
        std::vector<RValue> args;
    };
    const std::vector<Case> cases = {{"negative index", -1, {}},
                                     {"index past the table", 1000, {}},
                                     {"too many values", add, {RValue(1.0), RValue(2.0), RValue(3.0)}}};
    for (const Case& c : cases) {
        RValue r = Call(c.index, c.args);
        EXPECT_EQ(r.Kind(), KIND_REAL) << c.what;
        EXPECT_EQ(r.real, 0.0) << c.what;
    }
    const int32_t sig = Define("sig_11", {false});
    DLL_SetCallsSuppressed(true);
    EXPECT_EQ(Call(sig, {RValue(1.0)}).real, 0.0);
    DLL_SetCallsSuppressed(false);
    EXPECT_EQ(Calls(), before);

    // Built-in signature: runs whatever the count and with calls suppressed, values unchanged.
    const int32_t echo = Define("echo_builtin", {false});
    ASSERT_GE(echo, 0);
    EXPECT_EQ(DLL_GetFunction(echo)->nameForm, 2);
    DLL_SetCallsSuppressed(true);
    std::vector<RValue> args = {testsupport::Str("x"), RValue(1.0), RValue(2.0)};
    RValue result;
    DLL_Call(nullptr, nullptr, echo, 3, args.data(), &result);
    DLL_SetCallsSuppressed(false);
    EXPECT_EQ(result.real, 3 * 100.0 + static_cast<double>(KIND_STRING));
    void* module = DLL_GetFunction(echo)->module;
    auto lastArgs = reinterpret_cast<void* (*)()>(DynamicLibrary_Symbol(module, "builtin_last_args"));
    ASSERT_NE(lastArgs, nullptr);
    EXPECT_EQ(lastArgs(), static_cast<void*>(args.data()));

    // After freeing, no code of the library runs and the records stay.
    const int32_t records = DLL_FunctionCount();
    DLL_Free("ext_test.dll");
    EXPECT_EQ(DLL_FunctionCount(), records);
    EXPECT_EQ(DLL_GetFunction(add)->module, nullptr);
    EXPECT_EQ(Call(add, {RValue(2.0), RValue(3.5)}).real, 0.0);
    EXPECT_EQ(Call(echo, {RValue(1.0)}).real, 0.0);
}

TEST_F(NativeCalls, LibrariesLoadOnlyFromTheProgramFolder) {
    // A library planted in the save area is never loaded, nor one outside the program folder.
    Plant("planted.so", root / "save");
    Plant("outside.so", root);
    for (const char* name : {"planted.dll", "../outside.so", "../save/planted.so", "/lib/x86_64-linux-gnu/libm.so.6"})
        EXPECT_EQ(Define("add2", {false, false}, false, name), -1) << name;
    EXPECT_EQ(DLL_ResolvePath("../outside.so"), "");
    EXPECT_EQ(DLL_ResolvePath("sub\\x.dll"), (root / "game").string() + "/sub/x.so");
    // Long names are never cut to another file.
    const std::string longName(3000, 'a');
    EXPECT_EQ(Define("add2", {false, false}, false, (longName + ".dll").c_str()), -1);

    // A missing name tries the variants in their order; the third one loads here.
    Plant("libmylib_x64.so");
    Plant("mylib_arm.so");
    const int32_t index = Define("add2", {false, false}, false, "mylib.dll");
    ASSERT_GE(index, 0);
    EXPECT_EQ(Call(index, {RValue(1.0), RValue(1.0)}).real, 2.0);
    // A name without "." gets no variants.
    Plant("libnodot.so");
    EXPECT_EQ(Define("add2", {false, false}, false, "nodot"), -1);
}

TEST_F(NativeCalls, AFailedLoadExplainsWhy) {
    std::vector<unsigned char> pe(128, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[60] = 64;
    pe[64] = 'P';
    pe[65] = 'E';
    pe[68] = 0x4C;
    pe[69] = 0x01;
    WriteBytes("win32.so", pe);
    std::vector<unsigned char> elf(128, 0);
    const unsigned char head[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(head), std::end(head), elf.begin());
    elf[18] = 3;
    WriteBytes("elf32.so", elf);
    WriteBytes("text.so", std::vector<unsigned char>(100, 'x'));
    WriteBytes("tiny.so", {1, 2, 3});
    WriteBytes("empty.so", {});
    fs::create_directories(root / "game" / "folder.so");
    struct Case {
        const char* library;
        std::string diagnosis;
    } cases[] = {
        {"missing.dll", "File doesn't exist."},
        {"folder.so", "Path points to a directory, not a file."},
        {"empty.so", "The file is empty."},
        {"tiny.so", "The file is too small to be a valid DLL."},
        {"win32.so", "The file is a Windows DLL; it cannot be loaded on this platform. Its machine type is 332 (x86/I386)."},
        {"elf32.so", "Machine type mismatch - library is type 3 (x86), game is type 62 (x86-64)."},
        {"text.so", "The file is not a valid shared library (expected an ELF signature, got 0x78787878)."},
    };
    for (const Case& c : cases) {
        release.Take();
        EXPECT_EQ(Define("f", {}, false, c.library), -1);
        const std::string path = DLL_ResolvePath(c.library);
        const std::string line = release.Text();
        EXPECT_EQ(line.rfind("LoadLibraryW(\"" + path + "\") for function \"f\" failed with error code ", 0), 0u)
            << line;
        EXPECT_NE(line.find("). " + c.diagnosis + "\n"), std::string::npos) << line;
        EXPECT_EQ(DLL_Diagnose(path), c.diagnosis);
    }
}

// The script side: external_define, external_call and external_free as the runner registers them.
TEST_F(NativeCalls, ScriptBuiltinsReachTheLibrary) {
    Function_Clear();
    MiscGroup_Register();
    DLL_InstallScriptHooks();
    using testsupport::CallBuiltin;
    using testsupport::Str;
    const RValue index = CallBuiltin("external_define", {Str("ext_test.dll"), Str("sig_122"), RValue(0.0),
                                                         RValue(1.0), RValue(2.0), RValue(1.0), RValue(0.0)});
    ASSERT_EQ(index.real, 0.0);
    EXPECT_EQ(Text(CallBuiltin("external_call", {index, Str("abc"), RValue(2.0)})),
              "sig_122(abc,2)");
    CallBuiltin("external_free", {Str("ext_test.dll")});
    EXPECT_EQ(CallBuiltin("external_call", {index, Str("abc"), RValue(2.0)}).real, 0.0);
    Function_Clear();
}

}  // namespace
