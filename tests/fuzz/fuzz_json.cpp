// Fuzz harness of the JSON readers: the text goes through json_parse (the value form) and
// json_decode (the data-structure form, whose map is destroyed after), and the value json_parse
// made is written back with json_stringify. Structs the parse made are collected now and then.
#include <string>

#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

int fuzz::Json(const uint8_t* data, size_t size) {
    Builtins();
    const RValue text = Text(std::string(reinterpret_cast<const char*>(data), size));
    {
        RValue parsed = Call("json_parse", {text});
        if (parsed.Kind() != KIND_UNDEFINED) Call("json_stringify", {parsed});
    }
    const RValue map = Call("json_decode", {text});
    if (Real(map) >= 0) {
        Call("json_encode", {map});
        Call("ds_map_destroy", {map});
    }
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::Json)
