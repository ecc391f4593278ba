// Part of every test program: the test environment (test_environment.h) is in place before the
// first test, and before anything else of the program starts a process or the video system.
#include "support/test_environment.h"

namespace {

[[maybe_unused]] const bool kTestEnvironment = (testsupport::UseTestEnvironment(), true);

}  // namespace
