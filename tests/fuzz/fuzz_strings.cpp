// Fuzz harness of the string and conversion built-ins, which take text from files, the network
// and the player: the first byte picks a built-in among those the runner registers (names
// starting with string, base64_, md5_string, sha1_string, ord, chr, ansi_char, real, int64,
// bool or is_), the second the argument count (0-4); each argument is then a kind byte and its
// payload (a double, a small integer, a string of up to 255 bytes, or undefined/true). A call
// returns or raises a script error.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/builtin_groups.h"
#include "runtime/call.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/gc.h"
#include "runtime/shared_string.h"
#include "runtime/variables.h"
#include "tests/fuzz/harnesses.h"
#include "tests/fuzz/loader_support.h"

namespace {

const std::vector<int32_t>& Picks() {
    static const std::vector<int32_t> picks = [] {
        fuzz::QuietConsoles();
        if (!Variable_TablesExist()) Variable_InitTables(0, 0);  // errors become script exceptions
        if (Function_GetCount() == 0) InitZSCFunctions();
        fuzz::MakeRootSet();  // so that the collector frees what the calls make
        static const char* const kPrefixes[] = {"string", "base64_", "md5_string", "sha1_string", "ord", "chr",
                                                "ansi_char", "real", "int64", "bool", "is_"};
        std::vector<int32_t> list;
        for (int32_t i = 0; i < Function_GetCount(); ++i) {
            const char* name = Function_EntryAt(i)->Name();
            for (const char* prefix : kPrefixes)
                if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
                    list.push_back(i);
                    break;
                }
        }
        return list;
    }();
    return picks;
}

}  // namespace

int fuzz::Strings(const uint8_t* data, size_t size) {
    const std::vector<int32_t>& picks = Picks();
    // The runner collects once a frame; here every 256 calls, before this call holds values.
    static uint32_t s_calls = 0;
    if (++s_calls % 256 == 0) GC_CollectAll();
    if (size < 2 || picks.empty()) return 0;
    const int32_t index = picks[data[0] % picks.size()];
    const int argc = data[1] % 5;
    size_t at = 2;
    std::vector<RValue> args(static_cast<size_t>(argc));
    for (RValue& arg : args) {
        const uint8_t kind = at < size ? data[at++] : 0;
        switch (kind % 4) {
            case 0: {
                double x = 0;
                const size_t n = std::min<size_t>(8, size - at);
                std::memcpy(&x, data + at, n);
                at += n;
                arg = RValue(x);
                break;
            }
            case 1:
                arg = RValue(static_cast<double>(at < size ? static_cast<int8_t>(data[at++]) : 0));
                break;
            case 2: {
                size_t length = at < size ? data[at++] : 0;
                length = std::min(length, size - at);
                RValue_SetString(&arg, reinterpret_cast<const char*>(data + at), static_cast<int32_t>(length));
                at += length;
                break;
            }
            default:
                if (kind & 4) {
                    arg = RValue(true);
                } else {
                    arg.kind = KIND_UNDEFINED;
                }
                break;
        }
    }
    // A number given as string_foreach's function names one of the built-ins above: any other
    // would let each character call whatever the runner registers (paths, lists and sprites made
    // by the thousand per run, which slowed every later run), which the bad-argument sweep covers.
    static const int32_t foreach = [] {
        int32_t id = -1;
        return Function_Find("string_foreach", &id) ? id : -1;
    }();
    if (index == foreach && argc >= 2 && args[1].Kind() == KIND_REAL) {
        const double n = std::isfinite(args[1].real) ? std::fabs(std::fmod(args[1].real, 1e9)) : 0.0;
        args[1] = RValue(static_cast<double>(picks[static_cast<size_t>(n) % picks.size()]));
    }
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    if (fuzz::Verbose()) std::fprintf(stderr, "%s with %d arguments\n", Function_EntryAt(index)->Name(), argc);
    RValue result;
    try {
        Builtin_CallByIndex(nullptr, nullptr, result, argc, index, pointers.data());
    } catch (const VXZSCException&) {
        // a script error: what bad arguments may give
    }
    Scratch_Reset();  // what lives until the end of a frame
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Strings)
