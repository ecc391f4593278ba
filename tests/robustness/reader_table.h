// Every reader of outside bytes in the runner (game-data chunks, files, network packets) with the
// fuzz harness that drives it.
#pragma once

#include <vector>

namespace robustness {

struct OutsideReader {
    const char* reader;    // "chunk TAG" for a game-data chunk, else what is read
    const char* harness;   // the fuzz harness (tests/fuzz/fuzz_<name>.cpp)
    const char* builtins;  // space-separated built-ins that hand outside bytes to it ("" for none)
};

const std::vector<OutsideReader>& OutsideReaders();

// Every harness name the table may use.
const std::vector<const char*>& FuzzHarnessNames();

}  // namespace robustness
