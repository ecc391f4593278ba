#include "world/event_stretch.h"

#include "runtime/error.h"
#include "runtime/run_gate.h"
#include "world/event_dispatch.h"
#include "world/instance.h"

EventStretchStop EventPass_RunStretch(const CObject::PassEntry* p, EventFunction run, EventRunBits runState,
                                      EventPassLevel& level) {
    const uint64_t changeStamp = g_PassChangeStamp;
    for (;; ++p) {
        // A Run entry is the instance's address as it is.
        const uintptr_t word = p->word;
        if (word & CObject::PassEntry::kGateBits) [[unlikely]] {
            if (p->Gate() == CObject::PassGate::Skip) continue;
            return {p, false};  // the general path, or the array's end
        }
        // No room, or a room or code gate closed.
        if (!World_HasRoom() || RunGate_Word() != RUN_GATE_OPEN) [[unlikely]]
            return {p, false};
        CInstance* instance = reinterpret_cast<CInstance*>(word);
        // The event state each call starts from (type, number, owner, argument_relative and
        // error-pending cleared), set with one store.
        EventRun_Store(runState);
        try {
            run(instance, instance);
        } catch (const VXZSCException& e) {
            EventPass_HandleUnhandled(level, e.value);
        }
        if (g_PassChangeStamp != changeStamp) [[unlikely]]
            return {p, true};
    }
}
