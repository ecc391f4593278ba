// Fuzz harness of the data structures' text forms: the first byte picks the structure (stack,
// queue, list, map, priority or grid) and, for all but the map, whether the text is read in the
// legacy form; the rest is the text, read into a fresh structure with ds_*_read, written back
// with ds_*_write and destroyed.
#include <string>

#include "tests/fuzz/builtin_call.h"
#include "tests/fuzz/harnesses.h"

namespace {

struct Kind {
    const char* create;
    const char* read;
    const char* write;
    const char* destroy;
};

const Kind kKinds[] = {
    {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy"},
    {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy"},
    {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy"},
};

}  // namespace

int fuzz::DsText(const uint8_t* data, size_t size) {
    Builtins();
    if (size < 1) return 0;
    const Kind& kind = kKinds[data[0] % 6];
    const bool legacy = (data[0] / 6) & 1;
    const bool grid = &kind == &kKinds[5];
    const RValue id = grid ? Call(kind.create, {RValue(2), RValue(2)}) : Call(kind.create);
    if (Real(id) < 0) __builtin_trap();
    const RValue text = Text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (&kind == &kKinds[3])
        Call(kind.read, {id, text});
    else
        Call(kind.read, {id, text, RValue(legacy)});
    Call(kind.write, {id});
    Call(kind.destroy, {id});
    CollectNowAndThen();
    return 0;
}

ZANTHER_FUZZ_ENTRY(fuzz::DsText)
