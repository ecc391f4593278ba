// The names a script file binds. A script file's top level binds each function it declares to a
// global of the function's name, in the order the file declares them. A source file defines such a
// function with INPUT_FUNCTION (INPUT_CONSTRUCTOR for a constructor, whose method is bound without
// self), which also defines the global and enters the pair in that source file's list; a function
// the script file declares but another source file defines is entered where the script file has it
// with INPUT_FUNCTION_ELSEWHERE. The top level binds the list with BindFileFunctions; a script file
// whose top level does nothing else is declared with INPUT_SCRIPT_FILE.
#pragma once

#include <vector>

#include "runtime/zsc.h"

namespace input {

struct FileFunction {
    const VariableRecord* global;
    ::ScriptFunction function;
    bool bindSelf;
};

namespace {

// This source file's functions, in the order they are entered (each source file has its own).
inline std::vector<FileFunction>& FileFunctions() {
    static std::vector<FileFunction> list;
    return list;
}

struct FileFunctionEntry {
    FileFunctionEntry(const VariableRecord& global, ::ScriptFunction function, bool bindSelf) {
        FileFunctions().push_back({&global, function, bindSelf});
    }
};

// Binds each of this source file's functions to its global, in order.
inline void BindFileFunctions(const zsc::Frame& f) {
    for (const FileFunction& entry : FileFunctions()) f.global(*entry.global) = f.method(entry.function, entry.bindSelf);
}

}  // namespace
}  // namespace input

#define INPUT_DETAIL_ENTER(name, bindSelf)                                                \
    ZSC_DEFINE_GLOBAL(g_##name, #name);                                                   \
    ZSC_DECLARE_SCRIPT(name);                                                             \
    namespace {                                                                           \
    const ::input::FileFunctionEntry name##_entry(g_##name, zsc_Script_##name, bindSelf); \
    }

#define INPUT_FUNCTION(name) INPUT_DETAIL_ENTER(name, true) ZSC_SCRIPT(name)
#define INPUT_CONSTRUCTOR(name) INPUT_DETAIL_ENTER(name, false) ZSC_CONSTRUCTOR(name)
#define INPUT_FUNCTION_ELSEWHERE(name) INPUT_DETAIL_ENTER(name, true)

#define INPUT_SCRIPT_FILE(name)                \
    ZSC_GLOBAL_SCRIPT(name) {                  \
        ::input::BindFileFunctions(*this);     \
    }
