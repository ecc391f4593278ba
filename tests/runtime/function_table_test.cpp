/*
 * Exercises the built-in function table: registering entries, finding them by name, reading them
 * by index, replacing, growing, clearing and calling. An entry's index is its place in the order
 * of registration, so most checks compare an index with the order of the calls that added the
 * names. The table is shared state, which the fixture empties around each test. The last test adds
 * an extension lookup and a script image built in memory to check which kind of function wins when
 * a name is shared.
 */
#include "runtime/function_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/script.h"
#include "runtime/services.h"

namespace {

// The three stubs are told apart by address alone; no test here runs them.
void F_One(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_Two(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}
void F_Three(RValue&, VXObjectBase*, VXObjectBase*, int, RValue*) {}

class FunctionTable : public ::testing::Test {
protected:
    void SetUp() override { Function_Clear(); }
    void TearDown() override {
        Function_Clear();
        // Reset here so that a test that stops early on a failed assertion cannot leave its
        // extension lookup to later tests.
        Runtime_Services().extensionFind = nullptr;
    }
    static int32_t Find(const char* name) {
        // Starts non-negative on purpose: a failed lookup that left the id unwritten would return
        // false with 12345 and break the check below.
        int32_t id = 12345;
        const bool found = Function_Find(name, &id);
        EXPECT_EQ(found, id >= 0) << (name ? name : "(null)");
        return id;
    }
};

TEST_F(FunctionTable, FindRefusesNullEmptyAndUnknownNames) {
    Function_Add("abs", F_One, 1);
    EXPECT_EQ(Find(nullptr), -1);
    EXPECT_EQ(Find(""), -1);
    // One character short of "abs", then one too many: neither a prefix nor a name with a trailing
    // space may match.
    EXPECT_EQ(Find("ab"), -1);
    EXPECT_EQ(Find("abs "), -1);
    EXPECT_EQ(Find("abs"), 0);
}

TEST_F(FunctionTable, EntriesKeepRegistrationOrderAndFields) {
    const BuiltinDef group[] = {{"first", F_One, 2}, {"second", F_Two, -1}, {"third", F_Three, 0}};
    Function_AddGroup(group, 3);
    ASSERT_EQ(Function_GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        BuiltinFunctionEntry* entry = nullptr;
        BuiltinFunction function = nullptr;
        // 99 and the null pointers match no expected value, so an output left unwritten shows up.
        int32_t argumentCount = 99;
        Function_GetEntry(i, &entry, &function, &argumentCount);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->Name(), group[i].name);
        EXPECT_EQ(function, group[i].function);
        EXPECT_EQ(argumentCount, group[i].argumentCount);
        EXPECT_EQ(entry->reserved, -1);
        EXPECT_EQ(Find(group[i].name), i);
    }
}

TEST_F(FunctionTable, GetEntryOutsideTheTableWritesNothing) {
    Function_Add("only", F_One, 1);
    // Just below the table, the first index past the count, and one far past it. Index 1 matters
    // most: the table grows in blocks of 500, so it lies within the capacity but holds no entry.
    for (int32_t index : {-1, 1, 500}) {
        // Only a marker to compare with; it is never dereferenced.
        BuiltinFunctionEntry* entry = reinterpret_cast<BuiltinFunctionEntry*>(0x1234);
        BuiltinFunction function = F_Three;
        int32_t argumentCount = 77;
        Function_GetEntry(index, &entry, &function, &argumentCount);
        EXPECT_EQ(entry, reinterpret_cast<BuiltinFunctionEntry*>(0x1234)) << index;
        EXPECT_EQ(function, F_Three) << index;
        EXPECT_EQ(argumentCount, 77) << index;
        EXPECT_EQ(Function_EntryAt(index), nullptr) << index;
    }
}

TEST_F(FunctionTable, DuplicatesFindAndReplaceOnlyTheFirst) {
    Function_Add("other", F_Three, 0);
    Function_Add("dup", F_One, 1);
    // Adding a name again appends a new entry. The second "dup" stays reachable by index 2, while
    // lookups by name stop at index 1.
    Function_Add("dup", F_Two, 2);
    EXPECT_EQ(Function_GetCount(), 3);
    EXPECT_EQ(Find("dup"), 1);

    Function_Replace("dup", F_Three);
    EXPECT_EQ(Function_EntryAt(1)->function, F_Three);
    EXPECT_EQ(Function_EntryAt(2)->function, F_Two);
    Function_Replace("missing", F_One);  // nothing of that name: nothing changes
    EXPECT_EQ(Function_EntryAt(0)->function, F_Three);
}

TEST_F(FunctionTable, GrowsByFiveHundredKeepingIndices) {
    std::vector<std::string> names;
    // All names are built before any is added, so the vector's growth cannot invalidate a pointer
    // passed to the table.
    for (int i = 0; i < 501; ++i) names.push_back("builtin_" + std::to_string(i));
    for (int i = 0; i < 500; ++i) Function_Add(names[i].c_str(), F_One, i);
    EXPECT_EQ(Function_GetCapacity(), 500);
    EXPECT_EQ(Find(names[500].c_str()), -1);  // looked up before the table moves and grows
    Function_Add(names[500].c_str(), F_Two, 500);
    EXPECT_EQ(Function_GetCapacity(), 1000);
    EXPECT_EQ(Function_GetCount(), 501);
    // Both ends, the middle, and the two sides of the growth boundary, 499 and 500. Each entry was
    // given its own index as argument count, which identifies it after the move.
    for (int i : {0, 1, 250, 499, 500}) {
        EXPECT_EQ(Find(names[i].c_str()), i);
        EXPECT_EQ(Function_EntryAt(i)->argumentCount, i);
    }
}

// Calls by index reach each entry's implementation (as replaced), pointer function and name
// wherever the table has moved to: the name current while a built-in runs is its own entry's field.
struct CallSeen {
    std::string name;
    // Kept as a pointer because the address itself is compared with the entry's name field, which
    // changes place when the table moves.
    const char* field = nullptr;
};
CallSeen g_called;
// Returns 1.0, against 2.0 and 3.0 from the two functions below, so the result alone tells which
// one ran.
void F_Named(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    g_called = {Builtin_CurrentName(), g_CurrentBuiltinName};
    result = 1.0;
}
bool P_Answers(RValue& result, int, RValue**) {
    result = 2.0;
    return true;
}
void F_Replacement(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) {
    result = 3.0;
}

TEST_F(FunctionTable, CallsByIndexReachWhatTheTableHoldsWhereverItMoves) {
    // 76 characters, more than the 63 the entry's field holds, so the current name must come back
    // in full although the field is cut.
    const std::string longName = "moved_" + std::string(70, 'l');
    const BuiltinDef first[] = {{"moved_first", F_Named, 0}, {"moved_pointer", F_Named, 1, P_Answers}};
    Function_AddGroup(first, 2);
    Function_Add(longName.c_str(), F_Named, 0);
    std::vector<std::string> names;
    // Indices 0 to 2 are taken; 497 fillers bring the count to exactly 500, and the next addition
    // has to grow the table.
    for (int i = 3; i < 500; ++i) names.push_back("filler_" + std::to_string(i));
    for (const std::string& n : names) Function_Add(n.c_str(), F_One, 0);
    const auto expectCalls = [&](std::initializer_list<std::pair<int32_t, std::string>> calls) {
        for (const auto& [index, name] : calls) {
            SCOPED_TRACE(name);
            // Cleared for each call, so one that never reached F_Named cannot pass on what the
            // previous call recorded.
            g_called = {};
            RValue result;
            Builtin_CallValuesByIndex(nullptr, nullptr, result, 0, index, nullptr);
            EXPECT_EQ(result.real, 1.0);
            EXPECT_EQ(g_called.name, name);
            EXPECT_EQ(g_called.field, Function_EntryAt(index)->name);
        }
        RValue one(1.0), result;
        RValue* args[] = {&one};
        // Argument count 1, then index 1. That entry has both kinds of function, and F_Named would
        // have given 1.0.
        Builtin_CallByIndex(nullptr, nullptr, result, 1, 1, args);
        EXPECT_EQ(result.real, 2.0);  // the pointer function answered
    };
    expectCalls({{0, "moved_first"}, {2, longName}});
    Function_Add("moved_last", F_Named, 0);  // the table moves for this one
    ASSERT_EQ(Function_GetCapacity(), 1000);
    expectCalls({{0, "moved_first"}, {2, longName}, {500, "moved_last"}});
    Function_Replace("moved_first", F_Replacement);  // and a call by index runs the replacement
    RValue result;
    Builtin_CallValuesByIndex(nullptr, nullptr, result, 0, 0, nullptr);
    EXPECT_EQ(result.real, 3.0);
}

TEST_F(FunctionTable, ClearEmptiesTheTableUntilRegistrationRunsAgain) {
    Function_Add("a", F_One, 1);
    Function_Add("b", F_Two, 1);
    EXPECT_EQ(Find("b"), 1);
    Function_Clear();
    EXPECT_EQ(Function_GetCount(), 0);
    EXPECT_EQ(Function_GetCapacity(), 0);
    EXPECT_EQ(Find("a"), -1);
    EXPECT_EQ(Function_EntryAt(0), nullptr);
    Function_Add("b", F_Two, 1);
    // It was 1 before the clear, so an id remembered from then would show here.
    EXPECT_EQ(Find("b"), 0);
    EXPECT_EQ(Function_GetCapacity(), 500);
}

TEST_F(FunctionTable, NamesThatDoNotFitTheFieldAreFoundByTheirFullText) {
    const std::string exact63(63, 'n');
    // 3 + 61 = 64 characters, the shortest length that no longer fits the field.
    const std::string exact64 = "os_" + std::string(61, 'q');
    const std::string long100(100, 'z');
    // Two long names that agree in their first 63 characters must stay apart.
    const std::string twinA = std::string(70, 't') + "A";
    const std::string twinB = std::string(70, 't') + "B";
    Function_Add(exact63.c_str(), F_One, 0);
    Function_Add(exact64.c_str(), F_Two, 1);
    Function_Add(long100.c_str(), F_Three, 2);
    Function_Add(twinA.c_str(), F_One, 3);
    Function_Add(twinB.c_str(), F_Two, 4);

    EXPECT_EQ(Find(exact63.c_str()), 0);
    EXPECT_EQ(Find(exact64.c_str()), 1);
    EXPECT_EQ(Find(long100.c_str()), 2);
    EXPECT_EQ(Find(twinA.c_str()), 3);
    EXPECT_EQ(Find(twinB.c_str()), 4);
    EXPECT_EQ(Find(exact64.substr(0, 63).c_str()), -1);  // the cut field text is not the name
    EXPECT_EQ(Function_EntryAt(1)->Name(), exact64);
    EXPECT_EQ(Function_EntryAt(2)->Name(), long100);
    EXPECT_EQ(std::strlen(Function_EntryAt(2)->name), 63u);  // the field itself never overflows
    EXPECT_EQ(Function_EntryAt(0)->longName, nullptr);

    // Replacement goes by the full text too: matching on the cut text would have hit twinA at
    // index 3 first.
    Function_Replace(twinB.c_str(), F_Three);
    EXPECT_EQ(Function_EntryAt(3)->function, F_One);
    EXPECT_EQ(Function_EntryAt(4)->function, F_Three);
}

// Extension functions shadow built-ins; scripts shadow both.
int32_t FindExtension(const char* name) {
    if (std::strcmp(name, "shared") == 0) return 3;
    // Id 0 is a valid extension id; only a negative result means not found.
    if (std::strcmp(name, "ext_only") == 0) return 0;
    return -1;
}

TEST_F(FunctionTable, ScriptsShadowExtensionsWhichShadowBuiltins) {
    Function_Add("shared", F_One, 0);
    Function_Add("builtin_only", F_Two, 0);
    Runtime_Services().extensionFind = FindExtension;
    EXPECT_EQ(Find("shared"), EXTENSION_ID_BASE + 3);
    EXPECT_EQ(Find("ext_only"), EXTENSION_ID_BASE + 0);
    EXPECT_EQ(Find("builtin_only"), 1);

    // A game file with two scripts: "other" and "shared" (SCPT payload at offset 0).
    std::vector<uint8_t> file(64, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    // The count at 0 and two offsets at 4 and 8 are followed by 8-byte entries at 12 and 20, then
    // the names at 28 and 40. With the payload at offset 0, offsets within it and within the file
    // are the same numbers.
    put32(0, 2);   // script count
    put32(4, 12);  // entry offsets
    put32(8, 20);
    put32(12, 28);  // entries: name offset, code index
    put32(16, 0);
    put32(20, 40);
    put32(24, 1);
    // The lengths 6 and 7 include the terminating zero.
    std::memcpy(&file[28], "other", 6);
    std::memcpy(&file[40], "shared", 7);
    Script_SetFileImage(file.data(), static_cast<int64_t>(file.size()));
    ASSERT_TRUE(Script_Load(file.data(), static_cast<int64_t>(file.size())));
    EXPECT_EQ(Find("shared"), SCRIPT_ID_BASE + 1);
    EXPECT_EQ(Find("other"), SCRIPT_ID_BASE + 0);
    EXPECT_EQ(Find("builtin_only"), 1);
    Script_Free();
    Script_SetFileImage(nullptr, 0);
    // With the scripts gone the extension answers again, so the script's id was not kept from the
    // earlier lookup.
    EXPECT_EQ(Find("shared"), EXTENSION_ID_BASE + 3);
}

}  // namespace
