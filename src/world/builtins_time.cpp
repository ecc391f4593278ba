// The time-source built-ins. Problems with an id are console messages that leave
// everything as it was (getters then give undefined); argument-count and configuration
// errors are runtime errors.
#include "world/builtins_time.h"

#include <cstring>
#include <limits>

#include "runtime/array.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "world/time_source.h"

namespace {

// A call with fewer arguments than a built-in reads sees the missing ones as undefined, so
// it gets a type error instead of a read past the caller's array.
class ArgsAtLeast {
public:
    // Hands the caller's array through untouched when it holds at least wanted values. Otherwise
    // it builds a padded copy: argc 1 with wanted 3 gives args[0] followed by six undefined
    // values. A null args gives all undefined, whatever argc says.
    ArgsAtLeast(RValue* args, int argc, int wanted) {
        if (argc >= wanted && args) {
            m_args = args;
            return;
        }
        for (RValue& v : m_pad) RValue_SetUndefined(&v);
        for (int i = 0; args && i < argc && i < kMax; ++i) {
            // Goes around RValue's own assignment, so no reference is taken; the caller's values
            // must stay alive as long as this object.
            std::memcpy(static_cast<void*>(&m_pad[i]), &args[i], sizeof(RValue));
        }
        m_args = m_pad;
    }
    // The copies are bitwise and own nothing.
    ~ArgsAtLeast() {
        // Runs before the elements of m_pad are destroyed, so their destructors see undefined
        // rather than a value that still belongs to the caller.
        for (RValue& v : m_pad) v.kind = KIND_UNDEFINED;
    }
    // m_args may point into this object's own m_pad, so a copied object would read another
    // object's storage.
    ArgsAtLeast(const ArgsAtLeast&) = delete;
    ArgsAtLeast& operator=(const ArgsAtLeast&) = delete;
    // The pointer may lead into m_pad, so it must not be used after this object goes out of scope.
    RValue* Get() const { return m_args; }

private:
    // Limits how many values can be padded. An index read through Get() after padding must stay
    // below it.
    static constexpr int kMax = 7;
    RValue m_pad[kMax];
    RValue* m_args = nullptr;
};

// Without a console the message is dropped. Passing the text through "%s" prints a percent sign in
// it as it stands.
void Say(const char* text) {
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

// Returns null for an unknown id with or without a console, so callers test the result and need no
// message of their own.
CTimeSource* FindOrSay(int32_t id) {
    CTimeSource* source = TimeSource_Find(id);
    if (!source && g_DebugConsole) {
        g_DebugConsole->Output("Error: Index %d does not correspond to an existing time source\n", id);
    }
    return source;
}

// -1 stands for "no answer" and reads as undefined.
void SetReading(RValue& result, double value) {
    // The exact comparison is enough because the marker is the literal -1.0. A reading that
    // happens to equal -1 also comes out as undefined.
    if (value == -1.0) {
        RValue_SetUndefined(&result);
    } else {
        result = value;
    }
}

// The common shape of the getters: find the source, read it when it is configurable.
template <typename Read>
void ReadConfigurable(RValue& result, int argc, RValue* args, Read read) {
    ArgsAtLeast a(args, argc, 1);
    // Set before the lookup, so both early ways out leave undefined: an unknown id, which is
    // reported, and an existing source that is not configurable, which is not.
    RValue_SetUndefined(&result);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return;
    if (CConfigurableTimeSource* c = source->AsConfigurable()) SetReading(result, read(c));
}

// ---- Creation and configuration ---------------------------------------------------------------

struct ConfigArgs {
    double period;
    int32_t units;
    // This pointer and the next lead into the caller's args and hold only for the duration of the
    // built-in call.
    const RValue* callback;
    // Null when the call passed no fifth argument.
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiry;
};

// Arguments 1 to 6 of create and reconfigure (argc already checked to be 4 to 7).
ConfigArgs ReadConfigArgs(int argc, RValue* args) {
    ConfigArgs c;
    c.period = Arg_GetReal(args, 1);
    c.units = Arg_GetInt32(args, 2);
    c.callback = &args[3];
    // The thresholds are one above the index because args[0] is the id: argc 5 means args[4]
    // exists. A call with four arguments gets null arguments, one repetition and
    // TIMESOURCE_EXPIRY_AFTER.
    c.arguments = argc >= 5 ? &args[4] : nullptr;
    c.repetitions = argc >= 6 ? Arg_GetInt64(args, 5) : 1;
    c.expiry = argc >= 7 ? Arg_GetInt32(args, 6) : TIMESOURCE_EXPIRY_AFTER;
    return c;
}

// Converts all arguments before it looks up the parent, so a badly typed argument is noticed even
// when the parent does not exist.
void F_TimeSourceCreate(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 4 || argc > 7 || !args) {
        Runtime_ReportError("time_source_create: 4-7 arguments are required");
        // Needed in case the error report returns: the reads below rely on args holding at least
        // four values.
        return;
    }
    const int32_t parentId = Arg_GetInt32(args, 0);
    const ConfigArgs c = ReadConfigArgs(argc, args);
    // The answer for a missing parent and for a failed creation; only a created source replaces it
    // with its id.
    result = -1.0;
    CTimeSource* parent = FindOrSay(parentId);
    if (!parent) return;
    CConfigurableTimeSource* source =
        TimeSource_CreateChild(parent, c.period, c.units, *c.callback, c.arguments, c.repetitions, c.expiry);
    if (!source) {
        Say("Error: Failed to create the time source\n");
        return;
    }
    result = static_cast<double>(source->id);
}

// Takes the same argument layout as create, except that argument 0 names the source to change
// instead of a parent. The result is not written.
void F_TimeSourceReconfigure(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 4 || argc > 7 || !args) {
        Runtime_ReportError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    const ConfigArgs c = ReadConfigArgs(argc, args);
    CTimeSource* source = FindOrSay(id);
    if (!source) return;
    CConfigurableTimeSource* configurable = source->AsConfigurable();
    if (!configurable) {
        Say("Error: Cannot reset a built-in time source\n");
        return;
    }
    configurable->Configure(c.period, c.units, *c.callback, c.arguments, c.repetitions, c.expiry);
}

// ---- Destruction ------------------------------------------------------------------------------

void F_TimeSourceDestroy(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    const int32_t id = Arg_GetInt32(a.Get(), 0);
    // Read only when it was passed. With argc 1 the wrapper hands back the caller's own array, and
    // index 1 would lie past its end.
    const bool tree = argc >= 2 ? Arg_GetBool(a.Get(), 1) : false;
    CTimeSource* source = FindOrSay(id);
    if (!source) return;

    // Tree mode skips the checks further down, so it accepts built-in sources and sources with
    // children.
    if (tree) {
        // A running callback anywhere in the subtree defers the deletion to the update pass.
        if (source->FindExecuting()) {
            source->MarkForDestruction(true);
        } else {
            // A root is its own parent: its children go and the root stays.
            source->GetParent()->RemoveChild(source);
        }
        return;
    }
    // From here on a single source is to go, so it has to be configurable and childless.
    CConfigurableTimeSource* configurable = source->AsConfigurable();
    if (!configurable) {
        Say("Error: Cannot destroy a built-in time source\n");
        return;
    }
    // Tested before executing, so a source with children is refused even while its callback is
    // running.
    if (!configurable->children.empty()) {
        if (g_DebugConsole) {
            g_DebugConsole->Output(
                "Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        }
        return;
    }
    // The call may come from the source's own callback, and the object must still exist when that
    // callback returns. The false marks this source alone, where the tree path passes true.
    if (configurable->executing) {
        configurable->MarkForDestruction(false);
        return;
    }
    configurable->GetParent()->RemoveChild(configurable);
}

// Searches below the call_later root instead of using TimeSource_Find, so an id that exists only
// elsewhere is reported as unknown. Like destroy, it defers the removal while the callback runs.
void F_CallCancel(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    const int32_t id = Arg_GetInt32(a.Get(), 0);
    CTimeSource* source = TimeSource_CallLaterRoot()->FindById(id);
    if (!source) {
        if (g_DebugConsole)
            g_DebugConsole->Output("Error: Index %d does not correspond to an existing time source\n", id);
        return;
    }
    CConfigurableTimeSource* configurable = source->AsConfigurable();
    if (!configurable) {
        Say("Error: Cannot destroy a built-in time source\n");
        return;
    }
    if (configurable->executing) {
        configurable->MarkForDestruction(false);
        return;
    }
    configurable->GetParent()->RemoveChild(configurable);
}

// ---- State changes ----------------------------------------------------------------------------

// Start, pause and resume: the game root and script sources; the global root has no state.
CTimeSource* FindStateful(int argc, RValue* args) {
    // The wrapper ends with this function, which is fine because the returned source does not
    // refer to the arguments.
    ArgsAtLeast a(args, argc, 1);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return nullptr;
    if (!source->IsStateful()) {
        Say("Error: Cannot change the state of a stateless built-in time source\n");
        return nullptr;
    }
    return source;
}

void F_TimeSourceStart(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // AsStateful is used without a test because FindStateful lets through only sources whose
    // IsStateful holds.
    if (CTimeSource* source = FindStateful(argc, args)) source->AsStateful()->Start();
}

void F_TimeSourcePause(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (CTimeSource* source = FindStateful(argc, args)) source->Pause();
}

void F_TimeSourceResume(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (CTimeSource* source = FindStateful(argc, args)) source->Resume();
}

void F_TimeSourceStop(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return;
    // Stricter than pause: the game root is stateful and can be paused, but it is not configurable
    // and so cannot be stopped. Reset follows the same rule.
    if (!source->IsConfigurable()) {
        Say("Error: Cannot stop a built-in time source\n");
        return;
    }
    source->Stop();
}

void F_TimeSourceReset(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return;
    if (!source->IsConfigurable()) {
        Say("Error: Cannot reset a built-in time source\n");
        return;
    }
    source->Reset();
}

// ---- Queries ----------------------------------------------------------------------------------

void F_TimeSourceExists(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    // Uses TimeSource_Find directly, since here a missing id is a normal answer and must not print
    // a message.
    result = TimeSource_Find(Arg_GetInt32(a.Get(), 0)) != nullptr;
}

void F_TimeSourceGetChildren(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    RValue_SetUndefined(&result);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return;
    // Only direct children are listed, in the order they are stored: children with ids 5 and 9
    // give [5, 9]. A source without children gives an empty array, while an unknown id gives
    // undefined.
    const int32_t n = static_cast<int32_t>(source->children.size());
    RefDynamicArrayOfRValue* array = Array_Create(&result, n);
    for (int32_t i = 0; i < n; ++i) *array->At(i) = static_cast<double>(source->children[static_cast<size_t>(i)]->id);
}

void F_TimeSourceGetParent(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // A source without a parent yields -1, which SetReading turns into undefined.
    ReadConfigurable(result, argc, args,
                     [](CConfigurableTimeSource* c) { return c->parent ? static_cast<double>(c->parent->id) : -1.0; });
}

void F_TimeSourceGetPeriod(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ReadConfigurable(result, argc, args, [](CConfigurableTimeSource* c) { return c->PeriodInUnits(); });
}

void F_TimeSourceGetTimeRemaining(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ReadConfigurable(result, argc, args, [](CConfigurableTimeSource* c) { return c->TimeRemainingInUnits(); });
}

void F_TimeSourceGetUnits(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ReadConfigurable(result, argc, args, [](CConfigurableTimeSource* c) { return static_cast<double>(c->units); });
}

void F_TimeSourceGetRepsCompleted(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ReadConfigurable(result, argc, args,
                     [](CConfigurableTimeSource* c) { return static_cast<double>(c->repetitionsCompleted); });
}

void F_TimeSourceGetRepsRemaining(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ReadConfigurable(result, argc, args,
                     [](CConfigurableTimeSource* c) { return static_cast<double>(c->repetitionsRemaining); });
}

// Asks for a stateful source rather than a configurable one, so the game root answers as well. The
// global root gives undefined without a message.
void F_TimeSourceGetState(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    RValue_SetUndefined(&result);
    CTimeSource* source = FindOrSay(Arg_GetInt32(a.Get(), 0));
    if (!source) return;
    if (CStatefulTimeSource* s = source->AsStateful()) SetReading(result, static_cast<double>(s->state));
}

// ---- call_later and tempo ---------------------------------------------------------------------

void F_CallLater(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    // Period, units and callback are read unconditionally, so three values must be there; a
    // missing callback arrives as undefined.
    ArgsAtLeast a(args, argc, 3);
    const double period = Arg_GetReal(a.Get(), 0);
    const int32_t units = Arg_GetInt32(a.Get(), 1);
    // The fourth argument is not covered by the padding of three, so it is read only when argc
    // says it exists.
    const bool loop = argc >= 4 ? Arg_GetBool(a.Get(), 3) : false;
    result = -1.0;
    CSelfDestructingTimeSource* source = TimeSource_CreateCallLater(period, units, a.Get()[2], loop);
    if (!source) {
        Say("Error: Failed to create the time source\n");
        return;
    }
    result = static_cast<double>(source->id);
}

// Serves both tempo conversions, since beats per minute times seconds per beat is 60: 120 gives
// 0.5 and 0.5 gives 120. Zero, negative and NaN input fail the comparison and give infinity, so
// there is no division by zero.
double SixtyOver(double value) {
    return value > 0.0 ? 60.0 / value : std::numeric_limits<double>::infinity();
}

void F_TimeBpmToSeconds(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    result = SixtyOver(Arg_GetReal(a.Get(), 0));
}

void F_TimeSecondsToBpm(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    ArgsAtLeast a(args, argc, 1);
    result = SixtyOver(Arg_GetReal(a.Get(), 0));
}

// The last field is the argument count of built-ins that take a fixed number. It is -1 for those
// that inspect argc themselves, where optional arguments are allowed.
const BuiltinDef kTimeBuiltins[] = {
    {"time_source_create", F_TimeSourceCreate, -1},
    {"time_source_reconfigure", F_TimeSourceReconfigure, -1},
    {"time_source_destroy", F_TimeSourceDestroy, -1},
    {"time_source_start", F_TimeSourceStart, 1},
    {"time_source_pause", F_TimeSourcePause, 1},
    {"time_source_resume", F_TimeSourceResume, 1},
    {"time_source_stop", F_TimeSourceStop, 1},
    {"time_source_reset", F_TimeSourceReset, 1},
    {"time_source_exists", F_TimeSourceExists, 1},
    {"time_source_get_children", F_TimeSourceGetChildren, 1},
    {"time_source_get_parent", F_TimeSourceGetParent, 1},
    {"time_source_get_period", F_TimeSourceGetPeriod, 1},
    {"time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1},
    {"time_source_get_units", F_TimeSourceGetUnits, 1},
    {"time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1},
    {"time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1},
    {"time_source_get_state", F_TimeSourceGetState, 1},
    {"call_later", F_CallLater, -1},
    {"call_cancel", F_CallCancel, 1},
    {"time_bpm_to_seconds", F_TimeBpmToSeconds, 1},
    {"time_seconds_to_bpm", F_TimeSecondsToBpm, 1},
};

}  // namespace

void TimeSource_Register() {
    // The count comes from the array itself, so a new row in the table is registered without a
    // change here.
    Function_AddGroup(kTimeBuiltins, static_cast<int32_t>(sizeof(kTimeBuiltins) / sizeof(kTimeBuiltins[0])));
}
