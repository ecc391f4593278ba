// Native library functions that scripts and extension packages call: the numbered table of
// defined functions, loading libraries from the program folder, resolving exports, the call
// with its argument marshalling, freeing, and a plain-words diagnosis of a failed load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/value.h"

struct VXObjectBase;

// The typed calls of one argument signature: convert the values and give the native result.
using DLL_RealThunk = double (*)(void* function, RValue* args);
using DLL_TextThunk = const char* (*)(void* function, RValue* args);

// One defined native function. Records stay for the life of the process; freeing the library
// only clears `module`.
struct DLL_RFunction {
    std::string libraryPath;  // the resolved absolute path
    void* module = nullptr;
    std::string name;
    void* address = nullptr;
    // 0 the plain export name; 2 the built-in signature (result, self, other, count, arguments).
    int32_t nameForm = 0;
    int32_t argumentCount = 0;
    int32_t argumentTypes[16] = {};  // 1 text, 0 number
    bool resultIsText = false;
    // Chosen from the argument signature; the one of the other result kind is null.
    DLL_RealThunk realThunk = nullptr;
    DLL_TextThunk textThunk = nullptr;
};

constexpr int32_t DLL_MAX_ARGUMENTS = 16;

// Defines (or redefines) a function; its index, or -1 with a console line. callType is ignored.
int32_t DLL_Define(const char* library, const char* function, int32_t callType, int32_t argumentCount,
                   const bool* textArguments, bool textResult);
// Calls entry `index`; the result is the real 0 whenever nothing is called. The common call, a
// loaded export of the plain name form with a real result given its own argument count, is
// inline: it reads the record and goes through its thunk. DLL_CallGeneral makes every other
// call (a text result, the built-in signature) or gives the 0.
inline void DLL_Call(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
                     RValue* result);
void DLL_CallGeneral(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
                     RValue* result);
// Drops the module of every record of that library (the name as given to DLL_Define or resolved).
void DLL_Free(const char* library);
// Loads the library (no reuse) and calls its export `function` with one text; 0 when it ran,
// -1 when the library or the export is missing.
int32_t DLL_CallNamed(const char* library, const char* function, const char* text);
const DLL_RFunction* DLL_GetFunction(int32_t index);
int32_t DLL_FunctionCount();
// Frees every record and library (process end, tests).
void DLL_Reset();

// The -ext switch: while set, plain exports are not entered (built-in-signature ones still are).
void DLL_SetCallsSuppressed(bool suppressed);

// The absolute path a library name maps to inside the program folder: ".dll" becomes ".so",
// "\" becomes "/"; "" when the name is empty or the path would leave the program folder.
std::string DLL_ResolvePath(const char* library);
// Why the file at path cannot be a loadable library here ("" when nothing is wrong with it).
std::string DLL_Diagnose(const std::string& path);
// The machine of a Windows library's header by name ("Unknown" for values not listed).
const char* DLL_MachineName(uint32_t machine);

// Export names the runner looks up for the built-in signature and the extension initialiser.
std::string DLL_BuiltinSignatureName(const char* name);

// The library's VXExtensionInitialise export (plain name, else the C++ name of
// (const VXRunnerInterface*, size_t)); null when the library or the export is missing. A found
// export keeps its library loaded as a record of the table.
void* DLL_FindInitialiser(const char* library);

// The defined functions, numbered by the index DLL_Define gave, and whether calls are switched
// off (the runner's option): read by DLL_Call's inline path, written by this module only.
extern std::vector<std::unique_ptr<DLL_RFunction>> g_DLLFunctions;
extern bool g_DLLCallsSuppressed;

// A loaded export of the plain name form, called with its own argument count.
inline bool DLL_CallableDirectly(const DLL_RFunction& r, int32_t argc) {
    return r.module && r.address && r.nameForm != 2 && argc == r.argumentCount && !g_DLLCallsSuppressed;
}

inline void DLL_Call(VXObjectBase* self, VXObjectBase* other, int32_t index, int32_t argc, RValue* args,
                     RValue* result) {
    if (static_cast<uint32_t>(index) < g_DLLFunctions.size()) [[likely]] {
        const DLL_RFunction& r = *g_DLLFunctions[static_cast<size_t>(index)];
        if (DLL_CallableDirectly(r, argc) && r.realThunk) [[likely]] {
            *result = r.realThunk(r.address, args);
            return;
        }
    }
    DLL_CallGeneral(self, other, index, argc, args, result);
}
