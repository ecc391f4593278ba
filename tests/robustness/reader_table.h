// Every reader of outside bytes in the runner (game-data chunks, files, network packets) with the
// fuzz harness that drives it, or the subsystem that will bring the reader once it is built.
#pragma once

#include <vector>

namespace robustness {

struct OutsideReader {
    const char* reader;    // "chunk TAG" for a game-data chunk, else what is read
    const char* harness;   // the fuzz harness (tests/fuzz/fuzz_<name>.cpp); null while awaiting
    const char* awaiting;  // the subsystem that brings the reader (harness null), else null
    const char* builtins;  // space-separated built-ins that hand outside bytes to it ("" for none)
};

const std::vector<OutsideReader>& OutsideReaders();

// Every harness name the table may use.
const std::vector<const char*>& FuzzHarnessNames();

}  // namespace robustness
