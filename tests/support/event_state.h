// Saves the current-event record, the pending room code and the compiled-code switch for a
// test, starts it from "no event, no room change, compiled code", and restores them after.
#pragma once

#include <cstdint>

#include "runtime/code.h"
#include "runtime/services.h"

namespace testsupport {

class EventStateScope {
public:
    EventStateScope()
        : m_type(g_EventType),
          m_number(g_EventNumber),
          m_object(g_EventObject),
          m_pendingRoom(g_PendingRoom),
          m_compiled(g_CompiledCodeMode) {
        g_EventType = g_EventNumber = g_EventObject = -1;
        g_PendingRoom = ROOM_CODE_NONE;
        g_CompiledCodeMode = true;
    }
    ~EventStateScope() {
        g_EventType = m_type;
        g_EventNumber = m_number;
        g_EventObject = m_object;
        g_PendingRoom = m_pendingRoom;
        g_CompiledCodeMode = m_compiled;
    }
    EventStateScope(const EventStateScope&) = delete;
    EventStateScope& operator=(const EventStateScope&) = delete;

private:
    int32_t m_type, m_number, m_object, m_pendingRoom;
    bool m_compiled;
};

}  // namespace testsupport
