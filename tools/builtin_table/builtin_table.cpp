// Prints the built-in function table as the runner registers it, one line a name:
//
//   <name> TAB <offset> [TAB <offset> ...]
//
// each offset (hex, from the start of this executable's image, as addr2line reads it) the entry
// point of a function bound to the name: its implementation and, where it has one, the pointer
// function of its common case. The table is registered for a game of the newer format and for one
// of the older format, and the ds_grid and vertex accessors are bound both ways (checked and
// release), so a name lists every function any game can reach through it.
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "data/builtins_ds.h"
#include "host/builtin_groups.h"
#include "host/header_chunk.h"
#include "render/graphics.h"
#include "render/vertex_buffer.h"
#include "runtime/console.h"
#include "runtime/function_table.h"

namespace {

uintptr_t s_base = 0;

int FindBase(dl_phdr_info* info, size_t, void*) {
    s_base = info->dlpi_addr;  // the first object is the executable itself
    return 1;
}

std::map<std::string, std::set<uintptr_t>> s_functions;

void Collect() {
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const BuiltinFunctionEntry* entry = Function_EntryAt(i);
        std::set<uintptr_t>& bound = s_functions[entry->Name()];
        if (entry->function) bound.insert(reinterpret_cast<uintptr_t>(entry->function) - s_base);
        if (g_FunctionCalls[i].pointerFunction)
            bound.insert(reinterpret_cast<uintptr_t>(g_FunctionCalls[i].pointerFunction) - s_base);
    }
}

void Register(bool newFormat) {
    g_NewFormatGame = newFormat;
    g_GameHeader.majorVersion = newFormat ? 2 : 1;
    g_GameHeader.version2 = newFormat;
    Function_Clear();
    InitZSCFunctions();
    Collect();
    for (bool checked : {true, false}) {
        DsGrid_SelectAccessors(checked);
        VertexBuffer_SetReleaseMode(!checked);
        Collect();
    }
}

}  // namespace

int main() {
    dl_iterate_phdr(FindBase, nullptr);
    DummyConsole quiet;
    g_StartupConsole = &quiet;
    g_DebugConsole = &quiet;
    g_ReleaseConsole = &quiet;
    Register(true);
    Register(false);
    for (const auto& [name, offsets] : s_functions) {
        std::printf("%s", name.c_str());
        for (uintptr_t offset : offsets) std::printf("\t%#zx", static_cast<size_t>(offset));
        std::printf("\n");
    }
    return 0;
}
