// Every compiled function of the game program (the game's own code and the tests' objects) is
// registered under its name once: a second body under the same name would be dropped unseen and
// the first would run in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/compiled.h"

namespace {

TEST(CompiledNames, NoNameIsRegisteredTwice) { EXPECT_EQ(Compiled_Duplicates(), std::vector<std::string>{}); }

}  // namespace
