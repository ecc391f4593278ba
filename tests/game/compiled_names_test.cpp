// Every compiled function of the game program (the game's own code and the tests' objects) is
// registered under its name once: a second body under the same name would be dropped unseen and
// the first would run in its place. And every built-in or script that the compiled code of the
// game and the input library calls by name exists in the runner: a misspelt name would bind to
// nothing and fail only when its line runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "runtime/compiled_table.h"
#include "runtime/frame.h"
#include "runtime/variables.h"

namespace {

// Levenshtein distance, cut off above 2.
int Distance(const std::string& a, const std::string& b) {
    if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return 3;
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

TEST(CompiledNames, NoNameIsRegisteredTwice) { EXPECT_EQ(Compiled_Duplicates(), std::vector<std::string>{}); }

TEST(CompiledNames, EveryCalledFunctionNameBindsOnTheStandInGame) {
    gametest::GameHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    std::vector<std::string> unbound;
    int32_t count = 0;
    for (FunctionRecord** p = Compiled_FunctionRecords(); *p; ++p, ++count)
        if ((*p)->id < 0) unbound.push_back((*p)->name);
    EXPECT_GT(count, 350);  // the game and the input library call some 400 functions by name
    EXPECT_EQ(unbound, std::vector<std::string>{});
}

// An instance variable whose name is not the engine's but one or two letters from one of its
// built-in variables (of the same first word and about its length) is a misspelt built-in: it would silently become
// a variable of the instance's own.
TEST(CompiledNames, NoVariableNameIsAMisspeltBuiltInVariable) {
    gametest::GameHarness h;
    ASSERT_TRUE(h.Running()) << h.ErrorOutput();
    std::vector<std::string> builtins;
    for (int32_t id = 0; id < Variable_BuiltIn_Count(); ++id)
        if (const char* name = Variable_BuiltIn_GetName(id)) builtins.emplace_back(name);
    ASSERT_GT(builtins.size(), 150u);
    const auto firstWord = [](const std::string& n) { return n.substr(0, n.find('_')); };
    std::vector<std::string> suspects;
    VariableRecord** records = Compiled_VariableRecords();
    for (VariableRecord** p = records + Compiled_GlobalVariableCount(); *p; ++p) {
        const std::string name = (*p)->name ? (*p)->name : "";
        if (name.size() < 5 || Variable_BuiltIn_Find(name.c_str()) >= 0) continue;
        for (const std::string& b : builtins)
            if (firstWord(b) == firstWord(name) && b.size() + 1 >= name.size() && name.size() + 1 >= b.size() &&
                Distance(name, b) <= 2) suspects.push_back(name + " (" + b + ")");
    }
    EXPECT_EQ(suspects, std::vector<std::string>{});
}

}  // namespace
