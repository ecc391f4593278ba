// Fuzz harness of the JSON readers: the text goes through json_parse (the value form) and
// json_decode (the data-structure form, whose map is destroyed after), and the value json_parse
// made is written back with json_stringify. Structs the parse made are collected now and then.
// Where json_parse's own reader of plain JSON takes the text, its value must be the value of
// json-c's tree of the text: a difference stops the run.
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/json.h"
#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"
#include "tests/support/value_trees.h"

namespace {

void CompareWithJsonC(const char* text) {
    RValue plain;
    if (!Json_ParsePlain(plain, text, std::strlen(text))) return;
    json_tokener_error error = json_tokener_success;
    json_object* json = json_tokener_parse_verbose(text, &error);
    if (error != json_tokener_success) {
        std::fprintf(stderr, "plain JSON reader took text that json-c refuses (%s)\n", json_tokener_error_desc(error));
        std::abort();
    }
    RValue library;
    Json_ToValue(library, json);
    json_object_put(json);
    const std::string difference = testsupport::TreeDifference(plain, library);
    if (!difference.empty()) {
        std::fprintf(stderr, "plain JSON reader and json-c differ at %s\n", difference.c_str());
        std::abort();
    }
}

}  // namespace

int fuzz::Json(const uint8_t* data, size_t size) {
    Builtins();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const RValue text = Text(bytes);
    CompareWithJsonC(bytes.c_str());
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
