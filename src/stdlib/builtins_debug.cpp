#include "stdlib/builtins_debug.h"

#include <cstring>
#include <iterator>
#include <string>

#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "stdlib/string_format.h"
#include "world/commands.h"
#include "world/instance.h"

namespace {

// Console lines are formatted into fixed buffers: longer texts go out in pieces.
constexpr size_t kWholeLineLimit = 1024;
constexpr size_t kPieceSize = 1023;

CInstance* SelfInstance(VXObjectBase* self) {
    return self && self->objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
}

// show_debug_message(value, ...): a string first argument with further arguments is a template
// for them; otherwise the first argument alone is printed. No argument prints an empty line.
void F_ShowDebugMessage(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    if (argc < 1 || !args) {
        Debug_PrintText("");
        return;
    }
    if (args[0].Kind() == KIND_STRING && argc >= 2) {
        // Held while the values are converted: a toString on the way may drop the caller's copy.
        const RValue templateValue = args[0];
        const std::string text = String_FormatPlaceholders(templateValue.AsCStringOrEmpty(), args + 1, argc - 1);
        Debug_PrintText(text.c_str());
        return;
    }
    Debug_Print(&args[0]);
}

// show_debug_message_ext(template, values): the placeholders filled from an array.
void F_ShowDebugMessageExt(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    const RValue* format = Arg_OrUndefined(args, argc, 0);
    if (format->Kind() != KIND_STRING) {
        Runtime_ReportError("string_build_ext :: argument 0 is not a string");
        return;
    }
    const RValue* values = Arg_OrUndefined(args, argc, 1);
    if (values->Kind() != KIND_ARRAY) {
        Runtime_ReportError("string_build_ext :: argument 1 is not an array");
        return;
    }
    const RValue templateValue = *format;
    const RValue arrayValue = *values;
    const std::string text = String_FormatPlaceholders(templateValue.AsCStringOrEmpty(), arrayValue.arr);
    Debug_PrintText(text.c_str());
}

// alarm_get(index): self's alarm counter; -1 outside 0..11 or when self is no instance.
void F_AlarmGet(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    const int32_t index = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const CInstance* instance = SelfInstance(self);
    result = static_cast<double>(instance ? instance->GetAlarm(index) : -1);
}

// alarm_set(index, value): other indices, and a self that is no instance, are ignored.
void F_AlarmSet(RValue& result, VXObjectBase* self, VXObjectBase*, int argc, RValue* args) {
    RValue_SetUndefined(&result);
    const int32_t index = Arg_GetInt32(Arg_OrUndefined(args, argc, 0), 0);
    const int32_t value = Arg_GetInt32(Arg_OrUndefined(args, argc, 1), 0);
    if (CInstance* instance = SelfInstance(self)) instance->SetAlarm(index, value);
}

const BuiltinDef kOutputBuiltins[] = {
    {"show_debug_message", F_ShowDebugMessage, -1},
    {"show_debug_message_ext", F_ShowDebugMessageExt, 2},
};
const BuiltinDef kAlarmBuiltins[] = {
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
};

}  // namespace

void DebugBuiltins_RegisterOutput() {
    Function_AddGroup(kOutputBuiltins, static_cast<int32_t>(std::size(kOutputBuiltins)));
}

void DebugBuiltins_RegisterAlarms() {
    Function_AddGroup(kAlarmBuiltins, static_cast<int32_t>(std::size(kAlarmBuiltins)));
}

void DebugBuiltins_Register() {
    DebugBuiltins_RegisterOutput();
    DebugBuiltins_RegisterAlarms();
}

void Debug_PrintText(const char* text) {
    if (!text) text = "";
    const char* const whole = text;
    if (g_ReleaseConsole) {
        size_t length = std::strlen(text);
        if (length > kWholeLineLimit) {
            // (length - 1) / 1023 whole pieces: the rest is never empty.
            for (size_t pieces = (length - 1) / kPieceSize; pieces > 0; --pieces) {
                g_ReleaseConsole->Output("%.*s", static_cast<int>(kPieceSize), text);
                text += kPieceSize;
                length -= kPieceSize;
            }
        }
        g_ReleaseConsole->Output("%s\n", text);
    }
    Debug_QueueForDebugger(whole);
}

void Debug_QueueForDebugger(const char* text) {
    // Version-2 games whose header allows debugging send the text to the remote debugger too.
    Command_QueueDebugMessage(text ? text : "", 1);
}

void Debug_Print(const RValue* value) {
    if (!value) {
        Debug_PrintText("");
        return;
    }
    if (value->Kind() == KIND_STRING) {
        Debug_PrintText(value->AsCStringOrEmpty());
        return;
    }
    std::string text;
    String_AppendValueText(text, value);
    Debug_PrintText(text.c_str());
}
