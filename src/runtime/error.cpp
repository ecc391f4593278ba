#include "runtime/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/array.h"
#include "runtime/call.h"
#include "runtime/event_names.h"
#include "runtime/console.h"
#include "runtime/frame.h"
#include "runtime/globals.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/protocol.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "runtime/text.h"
#include "runtime/variables.h"
#include "runtime/vm.h"

bool g_ErrorsCaptured = false;
bool g_ErrorOccurred = false;
bool g_ErrorAbort = false;
bool g_ErrorDisplayOn = true;
bool g_AbortOnAllErrors = false;
bool g_Headless = false;
int32_t g_ExitCode = 0;
SharedString* g_LastErrorText = nullptr;

namespace {

constexpr size_t kReportBufferSize = 1024;
constexpr size_t kWorkBufferSize = 32768;
constexpr char kDialogRule[] = "___________________________________________";
static_assert(sizeof kDialogRule - 1 == 43, "the dialog's rule is 43 underscores");
constexpr char kUnhandledRule[] =
    "############################################################################################";
static_assert(sizeof kUnhandledRule - 1 == 92, "the unhandled-exception frame is 92 '#'");

constexpr char kExceptionClass[] = "VXZSCException";
constexpr char kExceptionPrototypeClass[] = "[[VXZSCException]]";
constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;
constexpr uint32_t kToStringAttributes = ATTR_CONFIGURABLE | ATTR_WRITABLE;

// printf into a new tracked block of exactly the needed size.
__attribute__((format(printf, 1, 2))) char* FormatTracked(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) n = 0;
    auto* text = static_cast<char*>(MM_AllocNoClear(static_cast<size_t>(n) + 1));
    std::vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    return text;
}

// The number that ends a compiled name ("zsc_Object_obj_player_Step_2" gives 2); false when
// the name does not end in digits.
bool TrailingNumber(const char* name, int32_t* out) {
    size_t end = std::strlen(name);
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == end) return false;
    *out = static_cast<int32_t>(std::strtol(name + start, nullptr, 10));
    return true;
}

// The member of an object with that name, or null; never creates one.
const RValue* FindNamedMember(const VXObjectBase* object, const char* name) {
    if (!object) return nullptr;
    int32_t id = Variable_Find(name);
    if (id < 0) return nullptr;
    return object->FindMember(id);
}

bool IsExceptionStruct(const RValue& value) {
    const VXObjectBase* object = value.AsObject();
    return object && object->className && std::strcmp(object->className, kExceptionClass) == 0;
}

// A text that grows up to a fixed capacity and silently cuts what does not fit.
struct BoundedText {
    char* text;
    size_t capacity;
    size_t length = 0;

    explicit BoundedText(size_t cap) : text(static_cast<char*>(MM_Alloc(cap))), capacity(cap) {}
    void Append(const char* s, size_t n) {
        size_t room = capacity - 1 - length;
        if (n > room) n = room;
        std::memcpy(text + length, s, n);
        length += n;
        text[length] = '\0';
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
    void Clear() {
        length = 0;
        text[0] = '\0';
    }
};

void WriteUnhandledText(TErrStreamConsole& console, const RValue& value) {
    if (!IsExceptionStruct(value)) {
        RValue text;
        bool converted = false;
        try {
            converted = JS_ToString(&text, &value) == JS_DONE && text.Kind() == KIND_STRING;
        } catch (const VXZSCException&) {
            converted = false;  // a toString that fails itself: fall back to the plain text form
        }
        if (converted) {
            console.Output("%s\n", text.AsCStringOrEmpty());
        } else {
            char* plain = RValue_ToText(&value);
            console.Output("%s\n", plain ? plain : "");
            if (plain) MemFree(plain);
        }
        return;
    }
    const VXObjectBase* exception = value.AsObject();
    const RValue* longMessage = FindNamedMember(exception, "longMessage");
    console.Output("%s\n", kUnhandledRule);
    console.Output("%s", longMessage ? longMessage->AsCStringOrEmpty() : "");
    console.Output("%s\n", kUnhandledRule);
    const RValue* stack = FindNamedMember(exception, "stacktrace");
    if (!stack || stack->Kind() != KIND_ARRAY || !stack->arr) return;
    RefDynamicArrayOfRValue* lines = stack->arr;
    for (int32_t i = 0; i < lines->Length(); ++i) {
        const RValue* line = lines->At(i);
        if (line->Kind() == KIND_STRING) {
            console.Output("%s\n", line->AsCStringOrEmpty());
        } else {
            char* text = RValue_ToText(line);
            console.Output("%s\n", text ? text : "");
            if (text) MemFree(text);
        }
    }
}

[[noreturn]] void EndProcess(int code) {
    if (auto exit = Runtime_Services().exitAfterUnhandled) exit(code);
    std::exit(code);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

const char* VXZSCException::Message() const {
    const RValue* message = FindNamedMember(value.AsObject(), "message");
    return message && message->Kind() == KIND_STRING ? message->AsCStringOrEmpty() : "";
}

const char* VXZSCException::what() const noexcept {
    try {
        return Message();
    } catch (...) {
        return "";
    }
}

const char* Error_LastText() { return g_LastErrorText ? g_LastErrorText->TextOrEmpty() : ""; }

void Error_SetLastText(SharedString* record) {
    if (record) record->AddRef();
    SharedString* old = g_LastErrorText;
    g_LastErrorText = record;
    if (old) old->Release();
}

RValue* Exception_UnhandledHandler() {
    // Kept for the whole run, past static destruction: exit handlers may still report.
    static RValue* handler = [] {
        auto* value = new RValue();
        value->kind = KIND_UNDEFINED;
        return value;
    }();
    return handler;
}


// ---------------------------------------------------------------------------------------------
// Reporting

void Runtime_ReportError(const char* format, ...) {
    if (g_ErrorsCaptured) {
        g_ErrorPending = true;
        return;
    }
    char message[kReportBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Error_Report(message, true, false);
}

void Error_Report(const char* text, bool abort, bool noThrow) {
    if (!text) text = "";
    // Not cleared: every branch below writes it before it is read.
    auto* work = static_cast<char*>(MM_AllocNoClear(kWorkBufferSize));
    const char* scriptName = nullptr;
    int32_t line = 0;
    int32_t action = g_EventAction + 1;

    VMErrorLocation vm;
    const bool inVM = VM_ErrorLocation(&vm);
    if (inVM && vm.hasDebugTable) {
        line = vm.line;
        scriptName = vm.scriptName;
        int32_t number;
        if (scriptName && std::strncmp(scriptName, "zsc_Object", 10) == 0 && TrailingNumber(scriptName, &number))
            action = number;
    }

    // Stack lines, innermost frame first; the innermost frame names the script.
    int32_t lineCount = 0;
    for (StackTraceFrame* frame = g_StackTraceTop; frame; frame = frame->previous) ++lineCount;
    char** stackLines = lineCount ? static_cast<char**>(MM_Alloc(sizeof(char*) * lineCount)) : nullptr;
    int32_t n = 0;
    for (StackTraceFrame* frame = g_StackTraceTop; frame; frame = frame->previous, ++n) {
        const char* name = frame->name ? frame->name : "";
        if (n == 0) scriptName = name;
        stackLines[n] = frame->line < 0 ? MM_StrDup(name) : FormatTracked("%s (line %d)", name, frame->line);
    }

    if (g_EventType == EVENT_TYPE_ROOM_CREATION) {
        std::snprintf(work, kWorkBufferSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                      Runtime_RoomName(g_CurrentRoomIndex), text);
    } else if (g_EventType == EVENT_TYPE_TIMELINE) {
        std::snprintf(work, kWorkBufferSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      "", action, g_EventNumber, Runtime_TimelineName(g_EventObject), text);
    } else if (g_EventType == EVENT_TYPE_SHADER && g_FailedShaderName) {
        // Type -1 also means "no event"; only a shader compiler that named its shader makes
        // this a shader error.
        const char* header = g_FailedShaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                    : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(work, kWorkBufferSize, "%s%s\n\n\n%s\n", header, g_FailedShaderName, text);
    } else {
        std::snprintf(work, kWorkBufferSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                      Event_GetName(g_EventType, g_EventNumber), Runtime_ObjectName(g_EventObject), text);
    }

    char* longText;
    if (inVM && vm.hasDebugTable) {
        const char* where = scriptName ? scriptName : (vm.codeName ? vm.codeName : "");
        longText = FormatTracked("%s\n at %s (line %d) - %s\n", work, where, line, vm.sourceLine ? vm.sourceLine : "");
    } else if (inVM) {
        longText = FormatTracked("%s\nat %s\n", work, vm.codeName ? vm.codeName : "");
    } else {
        longText = FormatTracked("%s\n", work);
    }
    MM_Free(work);

    if (!noThrow && Variable_TablesExist()) {
        const char* script = scriptName ? scriptName : (inVM && vm.codeName ? vm.codeName : "unknown");
        RValue exception;
        Exception_Create(&exception, text, longText, script, line, stackLines, lineCount);
        MM_Free(stackLines);
        MM_Free(longText);
        throw VXZSCException(exception);
    }

    Error_Display(longText, abort);
    for (int32_t i = 0; i < lineCount; ++i) MM_Free(stackLines[i]);
    MM_Free(stackLines);
    MM_Free(longText);
}

void Error_Display(const char* text, bool abort) {
    if (g_ErrorAbort) return;
    if (!text) text = "";
    if (g_AbortOnAllErrors) abort = true;
    if (!g_Headless && g_ErrorDisplayOn) {
        if (abort)
            Error_ShowDialog(text, false);
        else
            abort = Error_ShowDialog(text, true);
    }
    RuntimeServices& services = Runtime_Services();
    if (services.clearInput) services.clearInput();
    SharedString* copy = SharedString::Create(text);
    Error_SetLastText(copy);
    copy->Release();
    if (!g_ErrorsCaptured && g_ReleaseConsole) g_ReleaseConsole->Output("ERROR!!! :: %s\n", text);
    g_ErrorOccurred = true;
    if (abort) {
        g_ErrorAbort = true;
        g_PendingRoom = ROOM_CODE_ERROR_END;
        Runtime_PostQuit();
    }
}

char* Error_FormatForDialog(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    size_t capacity = length * 2 + 256;
    BoundedText result(capacity);
    BoundedText line(capacity);
    result.Append("\r\n");
    result.Append(kDialogRule);
    result.Append("\r\n");
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '\t') {
            line.Append("       ", 7);
        } else if (c == '\n' || c == '\r') {
            result.Append(line.text, line.length);
            result.Append("\r\n", 2);
            line.Clear();
            if (text[i + 1] == '\r' || text[i + 1] == '\n') ++i;
        } else {
            line.Append(&c, 1);
        }
    }
    result.Append(line.text, line.length);
    MM_Free(line.text);
    return result.text;
}

bool Error_ShowDialog(const char* text, bool ignorable) {
    if (!text) text = "";
    RuntimeServices& services = Runtime_Services();
    if (VM_DebuggerConnected()) {
        if (services.debuggerShowError) services.debuggerShowError(text);
        return false;
    }
    if (!services.errorDialog) return false;  // nowhere to ask: the error was logged, carry on
    char* laidOut = Error_FormatForDialog(text);
    bool abort = services.errorDialog(laidOut, ignorable) == 1;
    MM_Free(laidOut);
    return abort;
}

// ---------------------------------------------------------------------------------------------
// Exceptions

void Exception_Create(RValue* out, const char* message, const char* longMessage, const char* script, double line,
                      char** stackLines, int32_t stackLineCount) {
    RValue prototypeValue;
    Struct_New(&prototypeValue);
    VXObjectBase* prototype = prototypeValue.obj;
    prototype->flags |= OBJFLAG_EXTENSIBLE;
    prototype->className = kExceptionPrototypeClass;
    prototype->prototype = nullptr;
    prototype->getOwnHook = JS_GetOwnProperty;
    prototype->deleteHook = nullptr;
    prototype->defineHook = nullptr;
    prototype->PutObject("toString", JS_NewNativeFunction(Struct_ToString, 0, false), kToStringAttributes);

    Struct_New(out);
    Struct_InitObject(out);
    VXObjectBase* exception = out->obj;
    exception->className = kExceptionClass;
    VXObjectBase_SetPrototype(exception, prototype);

    exception->PutString("message", message ? message : "", kMemberAttributes);
    exception->PutString("longMessage", longMessage ? longMessage : "", kMemberAttributes);
    exception->PutString("script", script ? script : "", kMemberAttributes);
    exception->PutReal("line", line, kMemberAttributes);

    // Written from the last line to the first, into an array allocated once.
    RValue stack;
    RefDynamicArrayOfRValue* array = Array_Create(&stack, stackLineCount > 0 ? stackLineCount : 0);
    for (int32_t i = stackLineCount - 1; i >= 0; --i) {
        RValue_SetString(array->At(i), stackLines[i] ? stackLines[i] : "");
        if (stackLines[i]) MM_Free(stackLines[i]);
        stackLines[i] = nullptr;
    }
    exception->PutValue("stacktrace", stack, kMemberAttributes);
}

void Exception_HandleUnhandled(const RValue& exception) {
    int32_t code = 1;
    bool handled = false;
    RValue shown(exception);
    RValue* handler = Exception_UnhandledHandler();
    if (JS_IsCallable(handler)) {
        try {
            RValue argument(exception);
            RValue* args[1] = {&argument};
            RValue result;
            result.kind = KIND_UNDEFINED;
            Method_CallValue(g_GlobalObject, g_GlobalObject, result, 1, *handler, args);
            g_ErrorsCaptured = true;
            code = RValue_ToInt32(&result);
            handled = true;
        } catch (const VXZSCException& e) {
            shown = e.value;  // the handler failed itself: its own exception is shown instead
        }
    }
    if (!handled) {
        TErrStreamConsole console;
        WriteUnhandledText(console, shown);
        Error_Display(console.Text(), true);
        code = 1;
    }
    g_ExitCode = code;
    EndProcess(code);
}
