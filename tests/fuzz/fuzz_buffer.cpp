// Fuzz harness of buffer files and buffer decompression: the input is put in the save area and
// loaded with buffer_load, then inflated with buffer_decompress (zlib, output capped at the
// largest buffer size); every buffer made is deleted. buffer_load_partial reads part of it
// into a small buffer.
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Buffer(const uint8_t* data, size_t size) {
    Builtins();
    const std::string& folder = SaveArea("buffer");
    WriteSaveFile(folder, "input.bin", data, size);
    const RValue loaded = Call("buffer_load", {Text("input.bin")});
    if (Real(loaded) < 0) return 0;
    if (Real(Call("buffer_get_size", {loaded})) != static_cast<double>(size)) __builtin_trap();
    const RValue plain = Call("buffer_decompress", {loaded});
    if (Real(plain) >= 0) {
        Call("buffer_get_size", {plain});
        Call("buffer_delete", {plain});
    }
    const RValue small = Call("buffer_create", {RValue(16), RValue(1), RValue(1)});
    const double offset = size ? data[0] % 8 : 0;
    Call("buffer_load_partial", {small, Text("input.bin"), RValue(offset), RValue(32), RValue(4)});
    Call("buffer_delete", {small});
    Call("buffer_delete", {loaded});
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Buffer)
