/*
 * Implements the getters and setters behind built-in variables for script arguments, constants,
 * the running event, errors and system values. Four registration functions at the end attach them
 * to their names through Variable_BuiltIn_Add, passing a null setter where a variable has none
 * here. A getter fills `out` and returns true; false comes back when an argument access fails. The
 * values live in globals, some defined here and others, such as the current arguments, kept
 * elsewhere.
 */
#include "runtime/context_vars.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/element.h"
#include "runtime/error.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"

// The sense is inverted: debug_mode reads 1 while this is false.
bool g_DebugModeDisabled = false;
// The getters hand these numbers out unchanged, so async_load, event_data and application_surface
// read -1 until something sets them.
int32_t g_AsyncLoadMap = -1;
int32_t g_EventDataMap = -1;
int32_t g_ApplicationSurface = -1;
int32_t g_FontTexturePageSize = 1024;
int32_t g_DisplayAA = 0;
int64_t g_DeltaTime = 0;
VXObjectBase* g_AudioBusMain = nullptr;

namespace {

// ---- arguments --------------------------------------------------------------------------------

// Argument n of the running script, or null when no script runs or it was not passed.
RValue* ArgumentCell(int32_t n) {
    // With two arguments passed, n = 0 and n = 1 give a cell, while -1 and 2 give null.
    if (!g_CurrentArguments || n < 0 || n >= g_CurrentArgumentCount) return nullptr;
    return &g_CurrentArguments[n];
}

// Reads argument n, or one element of it when it holds an array. An argument that was not passed
// counts as success here, while GV_Argument reports an error for it: with two arguments, argument5
// reads as undefined but argument[5] fails.
bool ReadArgument(int32_t n, int32_t arrayIndex, RValue* out) {
    // Set first, so that `out` already holds the right answer when the early return below is
    // taken.
    RValue_SetUndefined(out);
    RValue* cell = ArgumentCell(n);
    if (!cell) return true;  // not passed: undefined
    return RValue_GetIndexed(out, cell, nullptr, arrayIndex, false, false);
}

// A write never reaches past the arguments the script was given.
bool WriteArgument(int32_t n, int32_t arrayIndex, const RValue* value) {
    RValue* cell = ArgumentCell(n);
    if (!cell) {
        Runtime_ReportError("illegal write of argument, argument is not provided to script");
        return false;
    }
    RValue_SetIndexed(cell, value, nullptr, arrayIndex);
    return true;
}

bool GV_ArgumentRelative(VXObjectBase*, int32_t, RValue* out) {
    *out = g_ArgumentRelative ? 1.0 : 0.0;
    return true;
}

// Here the index picks the argument itself. In the numbered getters below it picks an element
// inside a fixed argument.
bool GV_Argument(VXObjectBase*, int32_t index, RValue* out) {
    const RValue* cell = ArgumentCell(index);
    if (!cell) {
        Runtime_ReportError("illegal access of argument, argument is not provided to script");
        return false;
    }
    *out = *cell;
    return true;
}

// Without an index the whole of argument 0 is written.
bool SV_Argument(VXObjectBase*, int32_t index, RValue* value) {
    // The index goes in as the argument number and WHOLE_VALUE_INDEX as the array index, so
    // argument[3] = v replaces argument 3 entirely and not one element of it.
    return WriteArgument(index == ARRAY_INDEX_NONE ? 0 : index, WHOLE_VALUE_INDEX, value);
}

// Makes the getter and setter for one numbered argument, with N fixed by the name. Reading
// argument3[2] becomes ReadArgument(3, 2, out), and writing it becomes WriteArgument(3, 2, value).
#define ZANTHER_ARGUMENT_N(N)                                          \
    bool GV_Argument##N(VXObjectBase*, int32_t index, RValue* out) {   \
        return ReadArgument(N, index, out);                            \
    }                                                                  \
    bool SV_Argument##N(VXObjectBase*, int32_t index, RValue* value) { \
        return WriteArgument(N, index, value);                         \
    }
// Each expansion needs its row in kEntries below, or the variable has functions but no name.
ZANTHER_ARGUMENT_N(0)
ZANTHER_ARGUMENT_N(1)
ZANTHER_ARGUMENT_N(2)
ZANTHER_ARGUMENT_N(3)
ZANTHER_ARGUMENT_N(4)
ZANTHER_ARGUMENT_N(5)
ZANTHER_ARGUMENT_N(6)
ZANTHER_ARGUMENT_N(7)
ZANTHER_ARGUMENT_N(8)
ZANTHER_ARGUMENT_N(9)
ZANTHER_ARGUMENT_N(10)
ZANTHER_ARGUMENT_N(11)
ZANTHER_ARGUMENT_N(12)
ZANTHER_ARGUMENT_N(13)
ZANTHER_ARGUMENT_N(14)
ZANTHER_ARGUMENT_N(15)
#undef ZANTHER_ARGUMENT_N

bool GV_ArgumentCount(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_CurrentArguments ? g_CurrentArgumentCount : 0);
    return true;
}

// ---- constants --------------------------------------------------------------------------------

bool GV_DebugMode(VXObjectBase*, int32_t, RValue* out) {
    *out = g_DebugModeDisabled ? 0.0 : 1.0;
    return true;
}

bool GV_PointerInvalid(VXObjectBase*, int32_t, RValue* out) {
    // Widened to pointer size before the cast, so every bit of the pointer is set and it differs
    // from pointer_null.
    RValue_SetPointer(out, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    return true;
}

bool GV_PointerNull(VXObjectBase*, int32_t, RValue* out) {
    RValue_SetPointer(out, nullptr);
    return true;
}

bool GV_Undefined(VXObjectBase*, int32_t, RValue* out) {
    RValue_SetUndefined(out);
    return true;
}

// The constant is a quiet NaN: sign bit clear, all exponent bits set and the top fraction bit set.
// Writing out the bits fixes the sign and payload too, which a computed NaN would leave open.
bool GV_NaN(VXObjectBase*, int32_t, RValue* out) {
    *out = std::bit_cast<double>(uint64_t{0x7FF8000000000000});
    return true;
}

bool GV_Infinity(VXObjectBase*, int32_t, RValue* out) {
    *out = std::numeric_limits<double>::infinity();
    return true;
}

// ---- the running event, errors and system values ---------------------------------------------

bool GV_EventType(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_EventType);
    return true;
}

bool GV_EventNumber(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_EventNumber);
    return true;
}

bool GV_EventObject(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_EventObject);
    return true;
}

bool GV_EventAction(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_EventAction);
    return true;
}

bool GV_ErrorOccurred(VXObjectBase*, int32_t, RValue* out) {
    *out = g_ErrorOccurred ? 1.0 : 0.0;
    return true;
}

bool SV_ErrorOccurred(VXObjectBase*, int32_t, RValue* value) {
    // A real is read straight from the value; other kinds go through the conversion.
    const double v = value->Kind() == KIND_REAL ? value->real : RValue_ToReal(value);
    // Numbers become a flag at the 0.5 threshold: 0.5 and 1 set it, 0.4 and -1 clear it. NaN
    // clears it too, since the comparison is false.
    g_ErrorOccurred = v >= 0.5;
    return true;
}

// The last error text; "" before any error.
bool GV_ErrorLast(VXObjectBase*, int32_t, RValue* out) {
    SharedString* text = g_LastErrorText;
    if (!text) {
        RValue_SetString(out, "");
        return true;
    }
    RValue_SetUndefined(out);
    // `out` becomes one more holder of the shared text. Without this reference, releasing `out`
    // later would take away the one that g_LastErrorText relies on.
    text->AddRef();
    out->str = text;
    out->kind = KIND_STRING;
    return true;
}

// A string is kept as it is; any other value is kept as its text form.
bool SV_ErrorLast(VXObjectBase*, int32_t, RValue* value) {
    // A string value with a null record fails this test and takes the text conversion below.
    if (value->Kind() == KIND_STRING && value->str) {
        Error_SetLastText(value->str);
        return true;
    }
    char* text = RValue_ToText(value);
    SharedString* record = SharedString::Create(text);
    // The converted text belongs to this function, and can be freed only after Create has read it.
    MemFree(text);
    Error_SetLastText(record);
    // Gives up the reference that came from Create. From here the record lives on what
    // Error_SetLastText holds, so this must come after that call.
    record->Release();
    return true;
}

bool GV_ApplicationSurface(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_ApplicationSurface);
    return true;
}

// Handed out as a 64-bit integer, while the other numeric values here are converted to double.
bool GV_FontTexturePageSize(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<int64_t>(g_FontTexturePageSize);
    return true;
}

bool SV_FontTexturePageSize(VXObjectBase*, int32_t, RValue* value) {
    // The single value is treated as an argument list of length one, hence position 0.
    g_FontTexturePageSize = Arg_GetInt32(value, 0);
    return true;
}

bool GV_AudioBusMain(VXObjectBase*, int32_t, RValue* out) {
    // Without a bus object the variable reads as undefined, so scripts never receive an object
    // value wrapping null.
    if (g_AudioBusMain)
        RValue_SetObject(out, g_AudioBusMain);
    else
        RValue_SetUndefined(out);
    return true;
}

bool GV_AsyncLoad(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_AsyncLoadMap);
    return true;
}

bool GV_EventData(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_EventDataMap);
    return true;
}

bool GV_DisplayAA(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_DisplayAA);
    return true;
}

// The 64-bit count becomes a double, which is exact for whole numbers up to 2^53.
bool GV_DeltaTime(VXObjectBase*, int32_t, RValue* out) {
    *out = static_cast<double>(g_DeltaTime);
    return true;
}

// A fixed answer with no state behind it.
bool GV_WebglEnabled(VXObjectBase*, int32_t, RValue* out) {
    *out = 1.0;
    return true;
}

}  // namespace

void ContextVars_RegisterInstanceContext() {
    Variable_BuiltIn_Add("async_load", GV_AsyncLoad, nullptr);
    Variable_BuiltIn_Add("event_data", GV_EventData, nullptr);
}

void ContextVars_RegisterInstanceMisc() {
    Variable_BuiltIn_Add("display_aa", GV_DisplayAA, nullptr);
    Variable_BuiltIn_Add("delta_time", GV_DeltaTime, nullptr);
    Variable_BuiltIn_Add("webgl_enabled", GV_WebglEnabled, nullptr);
}

void ContextVars_RegisterScriptContext() {
    struct Entry {
        const char* name;
        BuiltinVarGetter getter;
        BuiltinVarSetter setter;
    };
    // Name, getter and setter are paired by position in each row, so argumentN must sit beside the
    // functions made for the same N. A wrong pairing of numbers would still compile, as the
    // signatures are alike.
    static const Entry kEntries[] = {
        {"argument_relative", GV_ArgumentRelative, nullptr},
        {"argument", GV_Argument, SV_Argument},
        {"argument0", GV_Argument0, SV_Argument0},
        {"argument1", GV_Argument1, SV_Argument1},
        {"argument2", GV_Argument2, SV_Argument2},
        {"argument3", GV_Argument3, SV_Argument3},
        {"argument4", GV_Argument4, SV_Argument4},
        {"argument5", GV_Argument5, SV_Argument5},
        {"argument6", GV_Argument6, SV_Argument6},
        {"argument7", GV_Argument7, SV_Argument7},
        {"argument8", GV_Argument8, SV_Argument8},
        {"argument9", GV_Argument9, SV_Argument9},
        {"argument10", GV_Argument10, SV_Argument10},
        {"argument11", GV_Argument11, SV_Argument11},
        {"argument12", GV_Argument12, SV_Argument12},
        {"argument13", GV_Argument13, SV_Argument13},
        {"argument14", GV_Argument14, SV_Argument14},
        {"argument15", GV_Argument15, SV_Argument15},
        {"argument_count", GV_ArgumentCount, nullptr},
        {"debug_mode", GV_DebugMode, nullptr},
        {"pointer_invalid", GV_PointerInvalid, nullptr},
        {"pointer_null", GV_PointerNull, nullptr},
        {"undefined", GV_Undefined, nullptr},
        {"NaN", GV_NaN, nullptr},
        {"infinity", GV_Infinity, nullptr},
    };
    for (const Entry& e : kEntries) Variable_BuiltIn_Add(e.name, e.getter, e.setter);
}

// Of this group only error_occurred, error_last and font_texture_page_size get a setter.
void ContextVars_RegisterEventAndSystem() {
    Variable_BuiltIn_Add("event_type", GV_EventType, nullptr);
    Variable_BuiltIn_Add("event_number", GV_EventNumber, nullptr);
    Variable_BuiltIn_Add("event_object", GV_EventObject, nullptr);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr);
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast);
    Variable_BuiltIn_Add("application_surface", GV_ApplicationSurface, nullptr);
    Variable_BuiltIn_Add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
    Variable_BuiltIn_Add("audio_bus_main", GV_AudioBusMain, nullptr);
}
