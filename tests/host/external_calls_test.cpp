// Native library calls through the test library: defining, every call signature, the guards
// on a call, loading only from the program folder, and the diagnosis of a failed load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/sprite.h"
#include "data/buffer_table.h"
#include "data/ds_common.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/http_transport.h"
#include "gamedata/gamedata_view.h"
#include "host/builtin_groups.h"
#include "host/extensions.h"
#include "host/header_chunk.h"
#include "host/external_calls.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/named_mutex.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "support/builtin_cases.h"
#include "support/call_builtin.h"
#include "support/capture_console.h"
#include "support/script_errors.h"
#include "support/values.h"
#include "tools/gamedata/extension_chunk.h"
#include "tools/gamedata/gamedata_writer.h"

namespace fs = std::filesystem;

namespace {

// Turns a result into text for comparison. A value of another kind gives a marker instead of "",
// so a refused call that left the real 0 cannot pass for an empty string result.
std::string Text(const RValue& v) {
    if (v.Kind() != KIND_STRING || v.str == nullptr) return "<not a string>";
    return v.str->TextOrEmpty();
}

// A program folder holding the test library as "ext_test.so", and a save folder beside it.
class NativeCalls : public ::testing::Test {
protected:
    // Builds a fresh folder tree, then points the process-wide folders and consoles at it. The
    // previous values are kept first, because TearDown has to put them back for the tests that
    // follow in the same process.
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folders. Leftovers from an earlier process with the same id are removed next.
        root = fs::temp_directory_path() / ("zanther_ext_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "game");
        fs::create_directories(root / "save");
        // Has to come after the folders are created: copy_file does not make missing parent
        // folders.
        Plant("ext_test.so");
        savedProgram = Files_ProgramFolder();
        savedSave = Files_SaveFolder();
        // Both folders are handed over with a closing slash.
        Files_SetProgramFolder(((root / "game").string() + "/").c_str());
        Files_SetSaveFolder(((root / "save").string() + "/").c_str());
        savedRelease = g_ReleaseConsole;
        savedDebug = g_DebugConsole;
        // The globals now point at members of this fixture, so they must be restored before the
        // fixture is destroyed.
        g_ReleaseConsole = &release;
        g_DebugConsole = &debug;
    }
    void TearDown() override {
        // The records of defined functions outlive a test unless they are dropped here.
        // ScriptBuiltinsReachTheLibrary counts on an empty table, since it expects its first
        // definition to get index 0.
        DLL_Reset();
        DLL_SetCallsSuppressed(false);
        g_ReleaseConsole = savedRelease;
        g_DebugConsole = savedDebug;
        Files_SetProgramFolder(savedProgram.c_str());
        Files_SetSaveFolder(savedSave.c_str());
        fs::remove_all(root);
    }
    // Copies the test library under another name. Without a folder it goes to the program folder;
    // with one it can be put where loading must not find it.
    void Plant(const std::string& name, const fs::path& folder = {}) {
        fs::copy_file(ZANTHER_EXT_TEST_LIBRARY, (folder.empty() ? root / "game" : folder) / name,
                      fs::copy_options::overwrite_existing);
    }
    // Writes the bytes unchanged, in binary mode. An empty vector still creates the file, with
    // length 0, which is how the empty library of the load failures is made.
    void WriteBytes(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(root / "game" / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Defines a function of the test library. The length of the text list is the argument count,
    // and each true entry marks a text argument, so {false, true} means a real followed by a text.
    // The answer is the record's index, or -1 when the definition is refused.
    int32_t Define(const char* function, std::vector<bool> text = {}, bool textResult = false,
                   const char* library = "ext_test.dll") {
        // One more flag than the limit of 16, so that a definition with 17 arguments reaches the
        // limit check with every flag filled in. The copy is needed because std::vector<bool> does
        // not store plain bools.
        bool flags[17] = {};
        for (size_t i = 0; i < text.size() && i < 17; ++i) flags[i] = text[i];
        return DLL_Define(library, function, 0, static_cast<int32_t>(text.size()), flags, textResult);
    }
    // Calls a record with no self and no other instance. The count passed is the number of values
    // given here, not the number the function was defined with, so a test can make the two differ.
    RValue Call(int32_t index, std::vector<RValue> args = {}) {
        RValue result;
        DLL_Call(nullptr, nullptr, index, static_cast<int32_t>(args.size()), args.data(), &result);
        return result;
    }
    // Asks the library for its own account of the last signature call, written as name(arguments).
    // Defining "last_call" on each use is harmless, as a repeated definition gives back the same
    // record.
    std::string LastCall() {
        const int32_t index = Define("last_call", {}, true);
        return Text(Call(index));
    }
    // Number of calls the library has counted. Comparing two readings shows whether a guarded call
    // reached library code.
    double Calls() { return Call(Define("call_count")).real; }

    // Parent of the "game" and "save" folders. Files put directly in it lie outside the program
    // folder.
    fs::path root;
    std::string savedProgram, savedSave;
    // Receive what the code under test prints to the release and debug consoles. Take() empties
    // the text collected so far.
    testsupport::CaptureConsole release, debug;
    tagIConsole* savedRelease = nullptr;
    tagIConsole* savedDebug = nullptr;
};

// Every mixed signature of 0-4 arguments and every reals-only count of 5-16, with texts and
// reals in every position and both kinds of result.
TEST_F(NativeCalls, EverySignatureReceivesItsArgumentsInOrder) {
    // A shape lists the argument kinds in order, 1 for a real and 2 for a text. The list starts
    // with the empty shape, for calls without arguments.
    std::vector<std::vector<int>> shapes = {{}};
    for (int n = 1; n <= 4; ++n) {
        // New shapes are collected apart, because inserting into the vector while the loop walks
        // it would invalidate the iteration. Each round extends the shapes of length n - 1 with
        // both kinds, giving 2, 4, 8 and 16 new ones.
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
            // The export's name encodes its signature in decimal: the units digit is the result
            // kind and argument i sits at 10 to the power i + 1. A text and then a real with a
            // real result is 1 + 2 * 10 + 1 * 100 = 121, hence "sig_121".
            int code = ret, place = 10;
            std::vector<bool> text;
            std::vector<RValue> args;
            std::string expected;
            for (size_t i = 0; i < shape.size(); ++i, place *= 10) {
                code += shape[i] * place;
                text.push_back(shape[i] == 2);
                if (!expected.empty()) expected += ",";
                if (shape[i] == 2) {
                    // The position is part of every value, "t0" or 0.5 for the first and "t1" or
                    // 1.5 for the second, so swapped arguments change the expected text.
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
                // A real result carries the argument count plus a quarter: a function of three
                // arguments gives 3.25.
                EXPECT_EQ(result.real, static_cast<double>(shape.size()) + 0.25) << name;
            }
            // Checked for both kinds of result, since a real result by itself says nothing about
            // the values that arrived.
            EXPECT_EQ(LastCall(), call);
            ++tried;
        }
    // 1 + 2 + 4 + 8 + 16 = 31 shapes, each with two kinds of result. The count catches a generator
    // that silently skips some of them.
    EXPECT_EQ(tried, 62);
    // Above four arguments only reals are accepted, so the count and the kind of result are all
    // that can vary here.
    for (int n = 5; n <= 16; ++n)
        for (bool textResult : {false, true}) {
            const std::string name = "reals" + std::to_string(n) + (textResult ? "_t" : "_r");
            std::vector<RValue> args;
            std::string expected;
            for (int i = 0; i < n; ++i) {
                args.emplace_back(static_cast<double>(i + 1));
                // The values are 1, 2, 3 and so on, so for n = 5 the recorded call must read
                // "1,2,3,4,5".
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

// Shows what a native function receives when the script's value does not have the defined kind.
// The call still goes ahead; it is the value that is replaced.
TEST_F(NativeCalls, ArgumentsOfOtherKindsArriveAsZeroOrNull) {
    const int32_t index = Define("sig_211", {false, true});
    RValue undefinedValue;
    RValue_SetUndefined(&undefinedValue);
    // The text "7" is not parsed for a real parameter: it arrives as 0. An undefined value for a
    // text parameter arrives as a null pointer.
    Call(index, {testsupport::Str("7"), undefinedValue});
    EXPECT_EQ(LastCall(), "sig_211(0,<null>)");
    // A 64-bit integer does count as a number and arrives as 3, while a bool given for a text
    // parameter becomes null just as undefined does.
    Call(index, {RValue(int64_t{3}), RValue(true)});
    EXPECT_EQ(LastCall(), "sig_211(3,<null>)");
    // A null text result becomes the empty string.
    RValue result = Call(Define("null_text", {}, true));
    ASSERT_EQ(result.Kind(), KIND_STRING);
    EXPECT_EQ(Text(result), "");
}

TEST_F(NativeCalls, DefineChecksLimitsAndReusesRecords) {
    // 17 arguments fail on the limit alone, even though they are all reals. The reason goes to the
    // debug console.
    EXPECT_EQ(Define("reals16_r", std::vector<bool>(17, false)), -1);
    EXPECT_NE(debug.Text().find("ERROR :: DLL_Define :: function reals16_r has too many parameters (limit 16) - has 17\n"),
              std::string::npos);
    // One text among five arguments is enough to refuse the definition; the same export with five
    // reals is accepted below.
    EXPECT_EQ(Define("reals5_r", {false, false, true, false, false}), -1);
    EXPECT_NE(debug.Text().find(
                  "ERROR :: DLL_Define :: function reals5_r has more than 4 parameters and they are not all numbers\n"),
              std::string::npos);
    const int32_t five = Define("reals5_r", std::vector<bool>(5, false));
    EXPECT_GE(five, 0);

    const int32_t first = Define("sig_111", {false, false});
    // The same library and name give the same index, but the record takes over the new
    // description. Any holder of the index therefore calls with the latest argument kinds, here a
    // text first (type 1) and a text result.
    const int32_t again = Define("sig_111", {true, false}, true);
    EXPECT_EQ(first, again);
    const DLL_RFunction* r = DLL_GetFunction(first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->argumentTypes[0], 1);
    EXPECT_TRUE(r->resultIsText);

    // Taken before the failed lookup, to show that a missing export leaves no record behind.
    const int32_t count = DLL_FunctionCount();
    EXPECT_EQ(Define("no_such_export", {true, false}), -1);
    EXPECT_NE(release.Text().find("Could not find function \"no_such_export\" in \"" + (root / "game").string() +
                                  "/ext_test.so\" with argument types [1, 0].\n"),
              std::string::npos);
    EXPECT_EQ(DLL_FunctionCount(), count);

    // An export whose name holds "RegisterCallbacks" is handed the four routines once.
    EXPECT_GE(Define("MyRegisterCallbacks", {false, false, false, false}), 0);
    // Read through the library's own counters: one registration has happened and the routines it
    // was given are set.
    EXPECT_EQ(Call(Define("registered_count")).real, 1.0);
    EXPECT_EQ(Call(Define("callbacks_set")).real, 1.0);
}

// A guarded call must do two things: leave the real 0 in the result and not enter the library. The
// call counter, read before and after, checks the second.
TEST_F(NativeCalls, CallGuardsLeaveTheRealZeroAndEnterNoCode) {
    const int32_t add = Define("add2", {false, false});
    ASSERT_GE(add, 0);
    EXPECT_EQ(Call(add, {RValue(2.0), RValue(3.5)}).real, 5.5);
    // Read after the first successful call, so that call is already included in the number.
    const double before = Calls();
    struct Case {
        const char* what;
        int32_t index;
        std::vector<RValue> args;
    };
    // The record takes two arguments, so three values are refused as a whole; the extra one is not
    // just dropped.
    const std::vector<Case> cases = {{"negative index", -1, {}},
                                     {"index past the table", 1000, {}},
                                     {"too many values", add, {RValue(1.0), RValue(2.0), RValue(3.0)}}};
    for (const Case& c : cases) {
        RValue r = Call(c.index, c.args);
        EXPECT_EQ(r.Kind(), KIND_REAL) << c.what;
        EXPECT_EQ(r.real, 0.0) << c.what;
    }
    // If its code ran, this function would give 1.25, one argument plus a quarter, so a 0 shows
    // that the suppression took effect.
    const int32_t sig = Define("sig_11", {false});
    DLL_SetCallsSuppressed(true);
    EXPECT_EQ(Call(sig, {RValue(1.0)}).real, 0.0);
    // Lifted before the counter is read, because that reading is a native call too and would give
    // 0 while calls are suppressed.
    DLL_SetCallsSuppressed(false);
    EXPECT_EQ(Calls(), before);

    // Built-in signature: runs whatever the count and with calls suppressed, values unchanged.
    const int32_t echo = Define("echo_builtin", {false});
    ASSERT_GE(echo, 0);
    // Form 2 marks an export with the built-in signature. Such a function gets the runner's values
    // as they are, without conversion to reals and texts.
    EXPECT_EQ(DLL_GetFunction(echo)->nameForm, 2);
    DLL_SetCallsSuppressed(true);
    std::vector<RValue> args = {testsupport::Str("x"), RValue(1.0), RValue(2.0)};
    RValue result;
    DLL_Call(nullptr, nullptr, echo, 3, args.data(), &result);
    DLL_SetCallsSuppressed(false);
    // The library answers with the count times 100 plus the kind of a value. The first of the
    // three values is the only string.
    EXPECT_EQ(result.real, 3 * 100.0 + static_cast<double>(KIND_STRING));
    void* module = DLL_GetFunction(echo)->module;
    // Fetched straight from the loaded module, since the function returns a raw pointer, which a
    // defined function cannot pass back as a real or a text.
    auto lastArgs = reinterpret_cast<void* (*)()>(DynamicLibrary_Symbol(module, "builtin_last_args"));
    ASSERT_NE(lastArgs, nullptr);
    // The same address proves that the caller's own array was handed over and not a copy of it.
    EXPECT_EQ(lastArgs(), static_cast<void*>(args.data()));

    // After freeing, no code of the library runs and the records stay.
    const int32_t records = DLL_FunctionCount();
    DLL_Free("ext_test.dll");
    EXPECT_EQ(DLL_FunctionCount(), records);
    // Indices held by scripts stay in range after a library is freed. The null module is what
    // marks their records as no longer callable.
    EXPECT_EQ(DLL_GetFunction(add)->module, nullptr);
    EXPECT_EQ(Call(add, {RValue(2.0), RValue(3.5)}).real, 0.0);
    // The built-in signature gets past the suppression switch, but it does not get past a freed
    // library.
    EXPECT_EQ(Call(echo, {RValue(1.0)}).real, 0.0);
}

TEST_F(NativeCalls, LibrariesLoadOnlyFromTheProgramFolder) {
    // A library planted in the save area is never loaded, nor one outside the program folder.
    Plant("planted.so", root / "save");
    Plant("outside.so", root);
    // The files planted in the save folder and in the parent folder are working copies of the
    // library, so these refusals come from their location and not from their contents.
    for (const char* name : {"planted.dll", "../outside.so", "../save/planted.so", "/lib/x86_64-linux-gnu/libm.so.6"})
        EXPECT_EQ(Define("add2", {false, false}, false, name), -1) << name;
    // A path that climbs out of the program folder resolves to the empty string.
    EXPECT_EQ(DLL_ResolvePath("../outside.so"), "");
    // Backslashes become slashes and the .dll ending becomes .so, so names written for Windows
    // find the library of this platform.
    EXPECT_EQ(DLL_ResolvePath("sub\\x.dll"), (root / "game").string() + "/sub/x.so");
    // Long names are never cut to another file.
    const std::string longName(3000, 'a');
    EXPECT_EQ(Define("add2", {false, false}, false, (longName + ".dll").c_str()), -1);

    // A missing name tries the variants in their order; the third one loads here.
    Plant("libmylib_x64.so");
    Plant("mylib_arm.so");
    // The names tried are mylib.so, libmylib.so, mylib_x64.so and then libmylib_x64.so, which is
    // the third variant and the first of them that exists.
    const int32_t index = Define("add2", {false, false}, false, "mylib.dll");
    ASSERT_GE(index, 0);
    EXPECT_EQ(Call(index, {RValue(1.0), RValue(1.0)}).real, 2.0);
    // Each variant alone is found, whichever of them it is.
    int32_t n = 0;
    for (const char* variant : {"lib%s.so", "%s_x64.so", "lib%s_x64.so", "%s_arm.so", "lib%s_arm.so", "%s_arm64.so",
                                "lib%s_arm64.so"}) {
        // Each variant gets a stem of its own, so a file planted in an earlier round cannot
        // satisfy a later one.
        const std::string stem = "only" + std::to_string(n++);
        char file[64];
        std::snprintf(file, sizeof file, variant, stem.c_str());
        Plant(file);
        EXPECT_GE(Define("add2", {false, false}, false, (stem + ".dll").c_str()), 0) << file;
    }
    // A variant that links out of the program folder is not taken.
    fs::create_symlink(root / "outside.so", root / "game" / "libout_x64.so");
    // The link's target is a working library in the parent folder, so only the place it leads to
    // can be the reason for the refusal.
    EXPECT_EQ(Define("add2", {false, false}, false, "out.DLL"), -1);
    // A name without "." gets no variants.
    Plant("libnodot.so");
    // "libnodot.so" would match the first variant of the stem, so the -1 shows that the variants
    // were not tried.
    EXPECT_EQ(Define("add2", {false, false}, false, "nodot"), -1);
}

// Plants files that are each unusable in a different way and checks the reason reported. The
// headers are filled in just far enough for the diagnosis to read them.
TEST_F(NativeCalls, AFailedLoadExplainsWhy) {
    // The smallest Windows header that can be recognised: "MZ" at the start, at offset 60 the
    // position of the second header (64), and there "PE" and two zero bytes. The machine type
    // follows in little-endian order, 0x4C 0x01, which is 0x014C or 332.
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
    // The ELF signature followed by class 1, which means 32-bit. The machine type is at offset 18,
    // where 3 is x86.
    const unsigned char head[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(head), std::end(head), elf.begin());
    elf[18] = 3;
    WriteBytes("elf32.so", elf);
    std::vector<unsigned char> arm64(128, 0);
    // The same start with class 2, 64-bit. The array is copied for the second file before the
    // machine type is set, so the two differ only in that byte.
    const unsigned char head64[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(head64), std::end(head64), arm64.begin());
    std::vector<unsigned char> x86_64 = arm64;
    arm64[18] = 183;
    x86_64[18] = 62;
    WriteBytes("arm64.so", arm64);
    WriteBytes("x86_64.so", x86_64);
    // The letter x is 0x78, so the first four bytes read as 0x78787878, the value named in the
    // expected message. 100 bytes are enough to get past the size check.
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
        {"arm64.so", "Machine type mismatch - library is type 183 (AArch64), game is type 62 (x86-64)."},
        {"text.so", "The file is not a valid shared library (expected an ELF signature, got 0x78787878)."},
    };
    for (const Case& c : cases) {
        // Drops the text of the previous case, because the check below needs this case's message
        // to be the first thing on the console.
        release.Take();
        EXPECT_EQ(Define("f", {}, false, c.library), -1);
        const std::string path = DLL_ResolvePath(c.library);
        const std::string line = release.Text();
        // A result of 0 from rfind with position 0 means that the text starts with this prefix.
        // The error code after it is left unchecked.
        EXPECT_EQ(line.rfind("LoadLibraryW(\"" + path + "\") for function \"f\" failed with error code ", 0), 0u)
            << line;
        // The diagnosis has to come directly after the closing parenthesis of the loader's message
        // and end the line.
        EXPECT_NE(line.find("). " + c.diagnosis + "\n"), std::string::npos) << line;
        EXPECT_EQ(DLL_Diagnose(path), c.diagnosis);
    }
    // A library of this machine that still fails to load (a header and nothing else) gets no
    // diagnosis: the loader's own message is all there is to tell.
    release.Take();
    EXPECT_EQ(Define("f", {}, false, "x86_64.so"), -1);
    EXPECT_EQ(DLL_Diagnose(DLL_ResolvePath("x86_64.so")), "");
    const std::string unexplained = release.Text();
    // The last three characters are the end of the loader's quoted message and the newline, so
    // nothing was added after it. The size check keeps substr from throwing on a shorter text.
    EXPECT_EQ(unexplained.substr(unexplained.size() < 3 ? 0 : unexplained.size() - 3), "\")\n") << unexplained;
    // The diagnosis is worked out again only for a path other than the last one diagnosed.
    auto diagnosisOf = [&](const char* library) {
        release.Take();
        Define("f", {}, false, library);
        return release.Text();
    };
    EXPECT_NE(diagnosisOf("later.so").find("File doesn't exist."), std::string::npos);
    WriteBytes("later.so", std::vector<unsigned char>(100, 'x'));
    // The file exists by now, but its path is still the last one diagnosed, so the earlier answer
    // is repeated.
    EXPECT_NE(diagnosisOf("later.so").find("File doesn't exist."), std::string::npos);
    // Diagnosing another path replaces the remembered one, and the next attempt on later.so then
    // looks at the file again.
    diagnosisOf("missing.dll");
    EXPECT_NE(diagnosisOf("later.so").find("expected an ELF signature"), std::string::npos);
}

// The script side: external_define, external_call and external_free as the runner registers them.
TEST_F(NativeCalls, ScriptBuiltinsReachTheLibrary) {
    // The function table is shared by the whole process. It is emptied before registering and
    // again at the end, so that no other test sees these entries.
    Function_Clear();
    MiscGroup_Register();
    using testsupport::CallBuiltin;
    using testsupport::Str;
    // After the library, the name and a 0 come the result kind, the argument count and one kind
    // per argument, where 1 is a text and 0 a real. A text result with a text and a real argument
    // matches sig_122, read from its last digit.
    const RValue index = CallBuiltin("external_define", {Str("ext_test.dll"), Str("sig_122"), RValue(0.0),
                                                         RValue(1.0), RValue(2.0), RValue(1.0), RValue(0.0)});
    ASSERT_EQ(index.real, 0.0);
    EXPECT_EQ(Text(CallBuiltin("external_call", {index, Str("abc"), RValue(2.0)})),
              "sig_122(abc,2)");
    CallBuiltin("external_free", {Str("ext_test.dll")});
    // The index is still accepted after the library is freed, but the call gives 0 instead of the
    // text.
    EXPECT_EQ(CallBuiltin("external_call", {index, Str("abc"), RValue(2.0)}).real, 0.0);
    Function_Clear();
}

// ---- Extension packages ------------------------------------------------------------------------

using gamedata::ExtensionFileDef;
using gamedata::ExtensionFunctionDef;
using gamedata::ExtensionOptionDef;
using gamedata::ExtensionPackageDef;

// Adds the extension tables to the library fixture. A test usually calls Load, which reads the
// packages from a chunk, and then Extension_Prepare, which binds their functions to libraries. The
// init and final passes and calls by id come after that.
class Extensions : public NativeCalls {
protected:
    void SetUp() override {
        NativeCalls::SetUp();
        savedHeadless = g_Headless;
        g_Headless = true;
        Extension_InstallHooks();
    }
    // Clears the extension tables first, while the library records they refer to still exist; the
    // base class drops those last. The abort flag and the pending room are process-wide, so they
    // are reset as well.
    void TearDown() override {
        Extension_Clear();
        g_Headless = savedHeadless;
        g_ErrorAbort = false;
        g_PendingRoom = ROOM_CODE_NONE;
        NativeCalls::TearDown();
    }
    // Builds a game file around the chunk and reads it; the error text when the read fails.
    std::string Load(const std::vector<std::optional<ExtensionPackageDef>>& packages,
                     void (*patch)(gamedata::GameDataImage&) = nullptr) {
        // An entry of std::nullopt becomes a null package in the chunk. The optional patch damages
        // the finished image before it is read, which gives corrupt chunks the writer itself would
        // not produce.
        gamedata::GameDataWriter w;
        w.AddChunk("EXTN", gamedata::BuildExtensionChunk(packages));
        std::string error;
        auto image = w.Build(&error);
        if (!image) return "build: " + error;
        if (patch) patch(*image);
        // Kept in the fixture so that the buffer the view points into is still there after Load
        // returns.
        bytes = image->bytes;
        const gamedata::ChunkInfo* info = image->Chunk("EXTN");
        GameDataView view(bytes.data(), bytes.size());
        GameDataChunk chunk;
        chunk.offset = info->offset;
        chunk.payloadOffset = info->payloadOffset;
        chunk.size = info->size;
        // A failure without a message still gives a text, because callers take the empty string to
        // mean success.
        if (!Extension_Load(view, chunk)) return view.Error().empty() ? "failed" : view.Error();
        return "";
    }
    // The package most tests use. Its ids start at 3, which leaves 0 to 2 unassigned, and some of
    // its functions and options are irregular on purpose.
    static ExtensionPackageDef Alpha() {
        ExtensionPackageDef p;
        p.name = "Alpha";
        p.version = "2.1.0";
        ExtensionFileDef lib;
        lib.name = "ext_test.dll";
        lib.initFunction = "ext_init";
        lib.finalFunction = "ext_final";
        // Each entry gives the script's name, the export's name and the id, and after the fourth
        // number the result type and the argument types, where 1 is a text and 2 a real. "wide"
        // lists 20 arguments, more than a definition allows, so binding it has to fail.
        lib.functions = {{"add2", "add2", 3, 11, 2, {2, 2}},
                         {"probe", "probe_arguments", 4, 11, 1, {}},
                         {"wide", "reals16_r", 5, 11, 2, std::vector<int32_t>(20, 2)},
                         {"ext_init", "ext_init", 6, 11, 2, {}},
                         {"ext_final", "ext_final", 7, 11, 2, {}},
                         {"want_object", "want_object", 8, 11, 2, {2}}};
        ExtensionFileDef script;
        script.name = "helpers.zscx";
        // Holds the highest id of the package, 9, but has no native code behind it.
        script.functions = {{"scriptfn", "scriptfn", 9, 11, 2, {}}};
        p.files = {lib, script};
        // Name, value and kind, where 0 is a bool, 1 a number and 2 a text. The odd ones are a
        // lower-case "true", a repeated name and the kind 7, for which there is no value.
        p.options = {{"flag", "True", 0}, {"flag2", "true", 0}, {"n", "2.5", 1}, {"s", "hi", 2},
                     {"dup", "first", 2},  {"dup", "second", 2}, {"odd", "x", 7}};
        return p;
    }
    static ExtensionPackageDef Maker() {
        ExtensionPackageDef p;
        // The folder name is what sets the maker's package apart. Its function has id 1000, so it
        // would be noticed if it were added to the table.
        p.folderName = EXTENSION_MAKER_FOLDER;
        p.name = "Maker";
        ExtensionFileDef lib;
        lib.name = "ext_test.dll";
        lib.functions = {{"maker_fn", "add2", 1000, 11, 2, {2, 2}}};
        p.files = {lib};
        return p;
    }
    // Reads one of the library's counters, which take no arguments and return a real.
    double Native(const char* name) { return Call(Define(name)).real; }

    std::vector<uint8_t> bytes;
    bool savedHeadless = false;
};

TEST_F(Extensions, PrepareBindsNativeFunctionsAndHandsOverTheRunnerInterface) {
    ASSERT_EQ(Load({Alpha(), std::nullopt, Maker()}), "");
    Extension_Prepare();
    // The maker's package adds no ids; the script file defines nothing.
    EXPECT_EQ(Extension_HighestId(), 9);
    // Kind 0 is a function of a native library and -1 an id that nothing can be called for, be it
    // a script file's function or an unused number.
    EXPECT_EQ(Extension_CallKind(3), 0);
    EXPECT_GE(Extension_LibraryIndex(3), 0);
    EXPECT_EQ(Extension_CallKind(9), -1);
    EXPECT_EQ(Extension_CallKind(0), -1);
    // Types past the 16th are dropped; the definition of 20 arguments fails and calls nothing.
    EXPECT_EQ(Extension_Package(0)->files[0].functions[2].ArgumentType(16), 2);
    // The id keeps its native kind although its definition failed; only the library index shows
    // that nothing is bound.
    EXPECT_EQ(Extension_CallKind(5), 0);
    EXPECT_EQ(Extension_LibraryIndex(5), -1);

    // Both packages name the same library, and it is still initialised just once.
    EXPECT_EQ(Native("initialise_count"), 1.0);
    // 99 slots of 8 bytes each make 792.
    EXPECT_EQ(Native("runner_size"), 792.0);
    EXPECT_EQ(Text(Call(Define("slot_layout", {}, true))), "31:null 54:set 55:set 54=0 nulls: 31");
    EXPECT_NE(debug.Text().find("initialised with 99 slots\n"), std::string::npos);

    // Calls by id: through the script API's call, and the name lookup compiled code uses.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("add2", &id));
    EXPECT_EQ(id, EXTENSION_ID_BASE + 3);
    std::vector<RValue> args = {RValue(1.5), RValue(2.0)};
    // This route takes an array of pointers to values, while Extension_CallById takes the values
    // themselves in one block.
    std::vector<RValue*> pointers = {&args[0], &args[1]};
    RValue result;
    Builtin_CallByIndex(nullptr, nullptr, result, 2, id, pointers.data());
    EXPECT_EQ(result.real, 3.5);
    RValue none;
    // False means that the id is not a native extension function and the call was not handled.
    EXPECT_FALSE(Extension_CallById(nullptr, nullptr, EXTENSION_ID_BASE + 9, 0, nullptr, &none));
    EXPECT_FALSE(Extension_CallById(nullptr, nullptr, EXTENSION_ID_BASE + 1000, 0, nullptr, &none));
    // An id whose definition failed does count as handled: the answer is true and the result is
    // the real 0.
    EXPECT_TRUE(Extension_CallById(nullptr, nullptr, EXTENSION_ID_BASE + 5, 0, nullptr, &none));
    EXPECT_EQ(none.real, 0.0);

    // The argument and struct routines of the interface, seen from the library.
    RValue text = testsupport::Str("words");
    // Some values are read in more than one way. -2.75 is read as a float, as a real and as a
    // 32-bit integer, where it is cut towards zero to -2, and 2 to the power 40 shows that 64-bit
    // integers keep their full width.
    std::vector<RValue> probe = {RValue(true), RValue(-2.75), RValue(7.0), RValue(int64_t{1} << 40),
                                 testsupport::OfKind(KIND_PTR, 0x1234), text};
    RValue probed;
    Extension_CallById(nullptr, nullptr, EXTENSION_ID_BASE + 4, 6, probe.data(), &probed);
    EXPECT_EQ(Text(probed), "bool=1 float=-2.75 real=-2.75 int32=-2 uint32=7 int64=1099511627776 ptr=0x1234 "
                            "ptrnum=1099511627776 text=words");
    // Defined with no arguments but called with one value, which works because the count is not
    // checked for the built-in signature.
    const int32_t make = DLL_Define("ext_test.dll", "make_struct", 0, 0, nullptr, false);
    RValue made;
    std::vector<RValue> one = {testsupport::Str("value")};
    DLL_Call(nullptr, nullptr, make, 1, one.data(), &made);
    ASSERT_EQ(made.Kind(), KIND_OBJECT);
    VXObjectBase* object = made.AsObject();
    EXPECT_EQ(object->FindMemberByName("b")->Kind(), KIND_BOOL);
    EXPECT_EQ(object->FindMemberByName("r")->real, 2.5);
    EXPECT_EQ(RValue_ToInt32(object->FindMemberByName("i")), 7);
    EXPECT_EQ(Text(*object->FindMemberByName("v")), "value");
    EXPECT_EQ(Text(*object->FindMemberByName("s")), "text");
    const int32_t inspect = DLL_Define("ext_test.dll", "inspect", 0, 0, nullptr, true);
    RValue array;
    Array_Create(&array, 4);
    std::vector<RValue> pair = {made, array};
    RValue seen;
    DLL_Call(nullptr, nullptr, inspect, 2, pair.data(), &seen);
    EXPECT_EQ(Text(seen).substr(0, 22), "members=5 written=2 fi");
    EXPECT_NE(Text(seen).find("length=4"), std::string::npos);
    // A number in place of the array: its length is reported as -1 instead of raising an error.
    pair[1] = RValue(1.0);
    DLL_Call(nullptr, nullptr, inspect, 2, pair.data(), &seen);
    EXPECT_NE(Text(seen).find("length=-1"), std::string::npos);
    testsupport::VariableTablesScope tables;
    // Captures the script error raised when the struct routine is given a number. The message
    // counts arguments from one.
    const std::string error = testsupport::ErrorOf([&] {
        std::vector<RValue> number = {RValue(3.0)};
        RValue r;
        Extension_CallById(nullptr, nullptr, EXTENSION_ID_BASE + 8, 1, number.data(), &r);
    });
    EXPECT_NE(error.find("argument 1 incorrect type (number) expecting a struct (object)"), std::string::npos)
        << error;
}

TEST_F(Extensions, InitialiserWithCxxLinkageIsFound) {
    fs::copy_file(ZANTHER_EXT_MANGLED_LIBRARY, root / "game" / "ext_mangled.so");
    ExtensionPackageDef p;
    p.name = "Mangled";
    ExtensionFileDef file;
    file.name = "ext_mangled.dll";
    // The file lists no functions and names no init function, so a library is initialised merely
    // because a package contains it.
    p.files = {file};
    ASSERT_EQ(Load({p}), "");
    Extension_Prepare();
    EXPECT_EQ(Call(Define("mangled_initialised", {}, false, "ext_mangled.dll")).real, 1792.0);
}

TEST_F(Extensions, OptionsAndVersionsByPackage) {
    ASSERT_EQ(Load({Alpha(), std::nullopt, Maker()}), "");
    EXPECT_EQ(Extension_Find("Alpha"), 0);
    // The index is the position in the package table and the null entry takes up a place, so the
    // third entry is 2.
    EXPECT_EQ(Extension_Find("Maker"), 2);
    EXPECT_EQ(Extension_Find("alpha"), -1);
    RValue v;
    Extension_GetVersion(0, &v);
    EXPECT_EQ(Text(v), "2.1.0");
    Extension_GetOptionCount(0, &v);
    // Every entry counts, including the repeated name and the one of unknown kind. The names below
    // likewise come in the order of the file.
    EXPECT_EQ(v.real, 7.0);
    Extension_GetOptionNames(0, &v);
    ASSERT_EQ(v.Kind(), KIND_ARRAY);
    EXPECT_EQ(v.arr->length, 7);
    EXPECT_EQ(Text(v.arr->elements[3]), "s");
    struct Case {
        const char* option;
        uint32_t kind;
        double real;
        const char* text;
    } cases[] = {{"flag", KIND_BOOL, 1, nullptr}, {"flag2", KIND_BOOL, 0, nullptr}, {"n", KIND_REAL, 2.5, nullptr},
                 {"s", KIND_STRING, 0, "hi"},     {"dup", KIND_STRING, 0, "first"}, {"odd", KIND_UNDEFINED, 0, nullptr},
                 {"none", KIND_UNDEFINED, 0, nullptr}};
    RValue all;
    Extension_GetOptions(0, &all);
    ASSERT_EQ(all.Kind(), KIND_OBJECT);
    // Each option is read twice, singly and as a member of the struct, and both have to agree.
    // Only "True" with a capital counts as true, so "flag2" is a bool holding 0.
    for (const Case& c : cases) {
        Extension_GetOptionValue(0, c.option, &v);
        EXPECT_EQ(v.Kind(), c.kind) << c.option;
        if (c.text) {
            EXPECT_EQ(Text(v), c.text) << c.option;
        } else if (c.kind != KIND_UNDEFINED) {
            EXPECT_EQ(v.real, c.real) << c.option;
        }
        // This option does not exist, so the struct has no member to compare.
        if (std::string(c.option) == "none") continue;
        const RValue* member = all.AsObject()->FindMemberByName(c.option);
        ASSERT_NE(member, nullptr) << c.option;
        EXPECT_EQ(member->Kind(), c.kind) << c.option;
        // The struct holds the same value: of two options named "dup", the first one's.
        if (c.text) {
            EXPECT_EQ(Text(*member), c.text) << c.option;
        }
    }
    // A bad package index (or the null entry) answers undefined.
    for (int32_t index : {-1, 1, 3}) {
        // The four queries have the same signature, which lets one loop cover them. Index 1 is the
        // null entry and 3 is one past the end of the table.
        for (auto query : {Extension_GetVersion, Extension_GetOptionCount, Extension_GetOptionNames,
                           Extension_GetOptions}) {
            // Set to a real before every query, so that an undefined result must come from the
            // query itself and not from the one before.
            v = 1.0;
            query(index, &v);
            EXPECT_EQ(v.Kind(), KIND_UNDEFINED) << index;
        }
    }
    // The script built-ins, as registered.
    Function_Clear();
    // The table has just been emptied, so the built-ins are registered first and the extension
    // hooks are installed again after them.
    MiscGroup_Register();
    Extension_InstallHooks();
    EXPECT_EQ(testsupport::CallBuiltin("extension_exists", {testsupport::Str("Alpha")}).real, 1.0);
    EXPECT_EQ(Text(testsupport::CallBuiltin("extension_get_option_value",
                                            {testsupport::Str("Alpha"), testsupport::Str("s")})),
              "hi");
    testsupport::VariableTablesScope tables;
    const struct {
        const char* builtin;
        const char* alpha;  // for the package "Alpha"
        const char* count;  // the message for a call without its argument
    } queries[] = {
        {"extension_get_version", "\"2.1.0\"", "extension_get_version() - requires one argument to be passed in"},
        {"extension_get_option_count", "7", "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", "[\"flag\", \"flag2\", \"n\", \"s\", \"dup\", \"dup\", \"odd\"]",
         "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_options", "kind 6", "extension_get_options() - requires one argument to be passed in"},
    };
    for (const auto& q : queries) {
        EXPECT_EQ(testsupport::CallCase(q.builtin, {testsupport::Str("Alpha")}), (testsupport::Outcome{q.alpha, ""}))
            << q.builtin;
        // An unknown package is not an error: the result is undefined and the message stays empty.
        // Only a missing argument raises one.
        EXPECT_EQ(testsupport::CallCase(q.builtin, {testsupport::Str("Nope")}), (testsupport::Outcome{"undefined", ""}))
            << q.builtin;
        EXPECT_EQ(testsupport::CallCase(q.builtin, {}).error, q.count);
    }
    Function_Clear();
}

TEST_F(Extensions, InitAndFinalPassesRunTheNamedFunctions) {
    ASSERT_EQ(Load({Alpha()}), "");
    Extension_Prepare();
    EXPECT_TRUE(Extension_Initialize());
    EXPECT_EQ(Native("init_count"), 1.0);
    EXPECT_TRUE(Extension_Finalize());
    EXPECT_EQ(Native("final_count"), 1.0);

    // One round breaks the name of the init function and the other that of the final function, so
    // each pass is seen failing while the other name is still valid.
    for (bool initialise : {true, false}) {
        ExtensionPackageDef broken = Alpha();
        (initialise ? broken.files[0].initFunction : broken.files[0].finalFunction) = "nowhere";
        ASSERT_EQ(Load({broken}), "");
        Extension_Prepare();
        // Drops what loading and preparing printed, leaving only the message of the pass under
        // test.
        release.Take();
        EXPECT_FALSE(initialise ? Extension_Initialize() : Extension_Finalize());
        EXPECT_NE(release.Text().find(initialise ? "Could not locate initialization function nowhere"
                                                 : "Could not locate finalization function nowhere"),
                  std::string::npos)
            << release.Text();
        // Cleared so that an abort from the first round cannot affect the second.
        g_ErrorAbort = false;
    }
}

// Damages one field at a time in a chunk that is otherwise valid. Each load must fail with a
// message of a single line and leave no packages behind.
TEST_F(Extensions, CorruptChunksFailWithOneLine) {
    using Patch = void (*)(gamedata::GameDataImage&);
    // Offsets of the first package's fields, found through the package table.
    static auto package = [](gamedata::GameDataImage& image) {
        // The payload starts with the package count, and the offset of the first package follows 4
        // bytes later.
        return image.U32(image.Chunk("EXTN")->payloadOffset + 4);
    };
    // Offset 16 of a package holds the position of its file list, which is again a count followed
    // by offsets. These helpers are static so that the patches can use them without a capture; a
    // lambda with a capture does not convert to a function pointer.
    static auto firstFile = [](gamedata::GameDataImage& image) { return image.U32(image.U32(package(image) + 16) + 4); };
    // Offset 20 of the file record holds the position of its first function, and the function's id
    // is 4 bytes into that record.
    static auto firstFunction = [](gamedata::GameDataImage& image) { return image.U32(firstFile(image) + 20); };
    struct Case {
        const char* what;
        Patch patch;
    } cases[] = {
        {"package count past the file",
         [](gamedata::GameDataImage& i) { i.PutU32(i.Chunk("EXTN")->payloadOffset, 0x10000000); }},
        {"package offset past the file",
         [](gamedata::GameDataImage& i) { i.PutU32(i.Chunk("EXTN")->payloadOffset + 4, 0x7FFFFFF0); }},
        {"zero file list", [](gamedata::GameDataImage& i) { i.PutU32(package(i) + 16, 0); }},
        {"zero option list", [](gamedata::GameDataImage& i) { i.PutU32(package(i) + 20, 0); }},
        {"zero function offset", [](gamedata::GameDataImage& i) { i.PutU32(firstFile(i) + 20, 0); }},
        {"negative function id", [](gamedata::GameDataImage& i) { i.PutU32(firstFunction(i) + 4, 0xFFFFFFFF); }},
        {"huge function id", [](gamedata::GameDataImage& i) { i.PutU32(firstFunction(i) + 4, 0x7FFFFFFF); }},
        {"file count past the file", [](gamedata::GameDataImage& i) { i.PutU32(i.U32(package(i) + 16), 0x3FFFFFFF); }},
    };
    for (const Case& c : cases) {
        const std::string error = Load({Alpha()}, c.patch);
        EXPECT_FALSE(error.empty()) << c.what;
        // The message must not contain a line break.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what << ": " << error;
        // Checked after every case, because a load that stops halfway must not leave a partly
        // filled table.
        EXPECT_EQ(Extension_PackageCount(), 0) << c.what;
    }
}

// The adapters that exist only for the runner interface, called through their slots.
TEST_F(Extensions, RunnerInterfaceAdapters) {
    void* slots[EXTENSION_INTERFACE_SLOTS];
    Extension_FillRunnerInterface(slots);
    // The slots carry no type information, so every cast below has to match the signature of the
    // routine in that slot exactly.
    auto slot = [&](int n) { return slots[n]; };

    // Base64 with its size check: room for ceil(length / 3) groups and a terminator group.
    auto base64 = reinterpret_cast<bool (*)(const uint8_t*, size_t, char*, size_t)>(slot(65));
    char out[16] = {};
    const uint8_t bytes[] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(base64(bytes, 4, out, 3));
    EXPECT_FALSE(base64(bytes, 4, out, 8));
    EXPECT_TRUE(base64(bytes, 4, out, 12));
    EXPECT_STREQ(out, "YWJjZA==");

    // Array from reals, and the array length slot.
    RValue array;
    const double reals[] = {1.5, 2.5, 3.5};
    reinterpret_cast<void (*)(RValue*, int32_t, const double*)>(slot(29))(&array, 3, reals);
    // The length is reported as -1 for a value that is not an array, which keeps it distinct from
    // an empty array.
    auto length = reinterpret_cast<int32_t (*)(const RValue*)>(slot(98));
    EXPECT_EQ(length(&array), 3);
    EXPECT_EQ(array.arr->elements[2].real, 3.5);
    RValue number(1.0);
    EXPECT_EQ(length(&number), -1);

    // Lists and maps nest through slots 56 to 58: the element or the value is the other's index,
    // marked as a map or a list.
    const int32_t list = reinterpret_cast<int32_t (*)()>(slot(56))();
    // The routine takes a variable number of arguments, so the cast has to keep the ellipsis.
    const int32_t map = reinterpret_cast<int32_t (*)(int32_t, ...)>(slot(47))(0);
    reinterpret_cast<void (*)(int32_t, int32_t)>(slot(58))(list, map);
    reinterpret_cast<void (*)(int32_t, const char*, int32_t)>(slot(57))(map, "inner", list);
    ASSERT_NE(DsList_Get(list), nullptr);
    ASSERT_EQ(DsList_Get(list)->Size(), 1);
    const RValue* element = DsList_Get(list)->Get(0);
    EXPECT_EQ(element->real, map);
    // The index alone does not tell a map from a list. The mark bits in the kind do, and exactly
    // one of them may be set.
    EXPECT_EQ(element->kind & (KIND_MARK_MAP | KIND_MARK_LIST), KIND_MARK_MAP);
    RValue key;
    RValue_SetString(&key, "inner");
    ASSERT_NE(DsMap_Get(map), nullptr);
    const DsMapEntry* entry = DsMap_Get(map)->Find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value.real, list);
    EXPECT_EQ(entry->value.kind & (KIND_MARK_MAP | KIND_MARK_LIST), KIND_MARK_LIST);
    // The list and the map live in shared pools and now refer to each other, so both pools are
    // emptied at once.
    DsPools_DestroyAll();

    // The runner flag of the header's option bit 0x10000, and no other bit.
    auto headerFlag = reinterpret_cast<bool (*)()>(slot(97));
    const uint32_t savedFlags = g_GameHeader.optionFlags;
    // 0xFFFEFFFF has every bit set except 0x10000, so a test for any other bit would show up as a
    // wrong true.
    for (const auto& [flags, on] : {std::pair{0x10000u, true}, {0x1000u, false}, {0xFFFEFFFFu, false}, {0u, false}}) {
        g_GameHeader.optionFlags = flags;
        EXPECT_EQ(headerFlag(), on) << std::hex << flags;
    }
    g_GameHeader.optionFlags = savedFlags;

    // Memory into a buffer and its contents back out; a missing buffer answers -1 / false.
    const int32_t buffer = reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t)>(slot(53))(16, 1, 1);
    ASSERT_GE(buffer, 0);
    auto into = reinterpret_cast<int32_t (*)(int32_t, int32_t, const void*, int32_t, bool, bool)>(slot(52));
    EXPECT_GE(into(buffer, 2, "xyz", 3, true, false), 0);
    auto contents = reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(slot(51));
    void* copy = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(contents(buffer, &copy, &size));
    // Three bytes written at offset 2 end at 5. The reported size is therefore the part in use and
    // not the 16 bytes the buffer was created with.
    ASSERT_EQ(size, 5);
    EXPECT_EQ(std::string(static_cast<char*>(copy) + 2, 3), "xyz");
    // The contents come back as a separate block that the caller owns and has to release with
    // MemFree.
    MemFree(copy);
    EXPECT_FALSE(contents(9999, &copy, &size));
    EXPECT_EQ(into(9999, 0, "x", 1, true, false), -1);
    Buffer_Free(buffer);

    // Named mutexes: create, lock, unlock, destroy (null ignored).
    auto create = reinterpret_cast<CNamedMutex* (*)(const char*)>(slot(41));
    CNamedMutex* mutex = create("ExtensionMutex");
    ASSERT_NE(mutex, nullptr);
    // The order matters: the mutex is locked, unlocked and only then destroyed, so it is not held
    // at the end.
    reinterpret_cast<void (*)(CNamedMutex*)>(slot(43))(mutex);
    reinterpret_cast<void (*)(CNamedMutex*)>(slot(44))(mutex);
    reinterpret_cast<void (*)(CNamedMutex*)>(slot(42))(mutex);
    reinterpret_cast<void (*)(CNamedMutex*)>(slot(42))(nullptr);

    // HTTP requests and sprites from a URL: the runner's own routines (the download path itself is
    // tested with the HTTP layer), and slot 38 makes a "__newsprite" slot.
    EXPECT_EQ(slot(33), reinterpret_cast<void*>(&LoadSave_HttpGet));
    // The address itself is compared: the slot has to hold the runner's own routine and not a
    // wrapper around it.
    EXPECT_EQ(slot(34), reinterpret_cast<void*>(&LoadSave_HttpPost));
    EXPECT_EQ(slot(36), reinterpret_cast<void*>(&Sprite_HttpProcess));
    EXPECT_EQ(slot(37), reinterpret_cast<void*>(&Sprite_HttpCleanup));
    const int32_t sprite = reinterpret_cast<int32_t (*)()>(slot(38))();
    ASSERT_GE(sprite, 0);
    EXPECT_EQ(std::string(Sprite_GetName(sprite)), "__newsprite" + std::to_string(sprite));
    // Takes the new slot off the end of the sprite table again, so the table is left as it was
    // found.
    Sprite_DropLastSlot();
}

TEST_F(Extensions, PreGraphicsInitCallsTheFirstLibraryThatExists) {
    // Put only in the save folder. The name is first in both lists below, so it shows that this
    // folder is not searched.
    Plant("pre.so", root / "save");
    // The names are tried from left to right. The first two are not in the program folder and the
    // third is empty, so the call goes to ext_test.dll and its result, 0, is returned.
    EXPECT_EQ(Extension_PreGraphicsInit("pre.dll|missing.dll||ext_test.dll", "PreGraphicsInitialisation", "arg"), 0);
    EXPECT_EQ(Text(Call(Define("pre_graphics_text", {}, true))), "arg");
    // When no name in the list can be used, the answer is -1 and the debug console gets the whole
    // list as it was passed in.
    EXPECT_EQ(Extension_PreGraphicsInit("pre.dll|missing.dll", "PreGraphicsInitialisation", "x"), -1);
    EXPECT_NE(debug.Text().find("Failed to initialized extension, tried files: pre.dll|missing.dll.\n"),
              std::string::npos);
}

}  // namespace
