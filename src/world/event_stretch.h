// The common stretch of an event pass over one object's instances, for event_dispatch.cpp. It
// lives in a file of its own, compiled with its loop aligned to a cache line (see the build's
// lines for event_stretch.cpp): the loop is a few bytes short of a line, and a pass runs about a
// fifth slower when the loop straddles two lines, which any change elsewhere in a shared file
// could cause.
#pragma once

#include "runtime/code.h"
#include "runtime/event_run_state.h"
#include "world/object.h"

struct RValue;
class EventPassLevel;

// Where a stretch of compiled events stopped, and whether an event changed what the pass reads.
struct EventStretchStop {
    const CObject::PassEntry* at;
    bool changed;
};

// The common stretch of a pass: gates from the array, one compiled event, nothing changed yet.
// It stops before an instance that needs more than the call (the general path, a room or code
// gate closed), at the array's end, and after an instance whose event changed the list, an
// instance's state or an event map (`at` is then the instance that ran). Out of line, so that
// what the loop carries across the calls stays in registers.
EventStretchStop EventPass_RunStretch(const CObject::PassEntry* p, EventFunction run, EventRunBits runState,
                                      EventPassLevel& level);

// A script exception that escaped an event of the pass (in event_dispatch.cpp): handled outside
// the level; the handler ends the run.
[[noreturn]] void EventPass_HandleUnhandled(EventPassLevel& level, const RValue& exception);
