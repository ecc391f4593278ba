// Fuzz harness of the file built-ins that read a file's bytes: the input is put in the save area
// and read back through the text handles (line by line, then strings, reals and line ends mixed in
// an order the input's own bytes pick), through file_text_open_from_string, through a text file
// opened to append, through the binary handles (every byte, seeks inside and past the end, a byte
// written at the end and read back) and through file_copy. What is read must be the input's bytes.
#include <cstring>
#include <string>

#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

namespace {

// A string result's bytes; empty for any other kind.
std::string Bytes(const RValue& value) {
    if (value.Kind() != KIND_STRING || !value.str) return {};
    return std::string(value.str->TextOrEmpty(), static_cast<size_t>(value.str->Length()));
}

bool Eof(double handle) { return fuzz::Real(fuzz::Call("file_text_eof", {RValue(handle)})) != 0.0; }

// Every line read with file_text_readln; together they are the file's bytes after the byte order mark.
void ReadLines(double handle, const std::string& expected, size_t bound) {
    std::string read;
    for (size_t i = 0; i < bound && !Eof(handle); ++i) read += Bytes(fuzz::Call("file_text_readln", {RValue(handle)}));
    if (!Eof(handle) || read != expected) __builtin_trap();
}

// The text readers mixed: each step's reader is picked by a byte of the input.
void ReadMixed(double handle, const uint8_t* data, size_t size, size_t bound) {
    for (size_t i = 0; i < bound && !Eof(handle); ++i) {
        switch (data[i % size] & 3) {
            case 0: fuzz::Call("file_text_read_string", {RValue(handle)}); break;
            case 1: fuzz::Call("file_text_read_real", {RValue(handle)}); break;
            case 2: fuzz::Call("file_text_eoln", {RValue(handle)}); break;
            default: fuzz::Call("file_text_readln", {RValue(handle)}); break;
        }
    }
}

// Opens the named file for binary access in the mode; -1 when it does not open.
double OpenBinary(const char* name, double mode) {
    return fuzz::Real(fuzz::Call("file_bin_open", {fuzz::Text(name), RValue(mode)}));
}

// Every byte of a binary handle equals the bytes given, and the size and positions agree.
void ReadBinary(double handle, const std::string& expected) {
    const double size = fuzz::Real(fuzz::Call("file_bin_size", {RValue(handle)}));
    if (size != static_cast<double>(expected.size())) __builtin_trap();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (fuzz::Real(fuzz::Call("file_bin_position", {RValue(handle)})) != static_cast<double>(i)) __builtin_trap();
        if (fuzz::Real(fuzz::Call("file_bin_read_byte", {RValue(handle)})) != static_cast<uint8_t>(expected[i]))
            __builtin_trap();
    }
    fuzz::Call("file_bin_read_byte", {RValue(handle)});  // past the end: an error, no read
    const double middle = static_cast<double>(expected.size() / 2);
    fuzz::Call("file_bin_seek", {RValue(handle), RValue(middle)});
    if (!expected.empty() &&
        fuzz::Real(fuzz::Call("file_bin_read_byte", {RValue(handle)})) != static_cast<uint8_t>(expected[expected.size() / 2]))
        __builtin_trap();
    fuzz::Call("file_bin_seek", {RValue(handle), RValue(size + 1000.0)});
    fuzz::Call("file_bin_read_byte", {RValue(handle)});
    fuzz::Call("file_bin_seek", {RValue(handle), RValue(-5.0)});
    if (fuzz::Real(fuzz::Call("file_bin_position", {RValue(handle)})) != 0.0) __builtin_trap();
}

}  // namespace

int fuzz::FileBuiltins(const uint8_t* data, size_t size) {
    Builtins();
    const std::string& folder = SaveArea("file_builtins");
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteSaveFile(folder, "input.txt", data, size);
    const bool bom = size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    const size_t bound = size + 2;  // every reader moves on by a byte at least, save read_real on a non-number

    double handle = Real(Call("file_text_open_read", {Text("input.txt")}));
    if (handle < 0) __builtin_trap();
    ReadLines(handle, bom ? input.substr(3) : input, bound);
    Call("file_text_readln", {RValue(handle)});  // at the end: nothing more
    Call("file_text_read_real", {RValue(handle)});
    Call("file_text_close", {RValue(handle)});

    if (size > 0) {
        handle = Real(Call("file_text_open_read", {Text("input.txt")}));
        ReadMixed(handle, data, size, 4 * bound);
        Call("file_text_close", {RValue(handle)});
    }

    // The text as a string ends at its first zero byte.
    handle = Real(Call("file_text_open_from_string", {Text(input)}));
    ReadLines(handle, std::string(input.c_str()), bound);
    Call("file_text_close", {RValue(handle)});

    handle = OpenBinary("input.txt", 0);
    if (handle < 0) __builtin_trap();
    ReadBinary(handle, input);
    Call("file_bin_write_byte", {RValue(handle), RValue(1.0)});  // read-only: not written
    Call("file_bin_close", {RValue(handle)});

    // Read and write: a byte added at the end is there when the file is read again.
    handle = OpenBinary("input.txt", 2);
    if (handle < 0) __builtin_trap();
    Call("file_bin_seek", {RValue(handle), RValue(static_cast<double>(size))});
    Call("file_bin_write_byte", {RValue(handle), RValue(105.0)});
    Call("file_bin_close", {RValue(handle)});
    handle = OpenBinary("input.txt", 0);
    ReadBinary(handle, input + 'i');
    Call("file_bin_close", {RValue(handle)});

    // Appending keeps what the file held.
    WriteSaveFile(folder, "input.txt", data, size);
    handle = Real(Call("file_text_open_append", {Text("input.txt")}));
    Call("file_text_write_string", {RValue(handle), Text("end")});
    Call("file_text_writeln", {RValue(handle)});
    Call("file_text_close", {RValue(handle)});

    Call("file_copy", {Text("input.txt"), Text("copy.txt")});
    handle = OpenBinary("copy.txt", 0);
    if (handle < 0) __builtin_trap();
    ReadBinary(handle, input + "end\r\n");
    Call("file_bin_close", {RValue(handle)});
    Call("file_delete", {Text("copy.txt")});
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::FileBuiltins)
