// What running code reads of the event it runs in: the event's type, number and object, the
// argument_relative flag and the error-pending flag. They live in one record so that the
// dispatcher, which sets all five before each compiled event of a pass, does it with one store:
// five separate stores a call were the largest part of its own cost in a pass over thousands
// of instances. The names below are the ones the rest of the runner uses; each is a field.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

struct alignas(16) EventRunState {
    int32_t type;           // -1 outside any event; -2 room creation code; 100000 timeline moment; -1 shader
    int32_t number;
    int32_t object;         // object index (timeline index for moments)
    bool argumentRelative;  // 0 while any event's code runs
    bool errorPending;      // a runtime error is waiting to be shown
};

extern EventRunState g_EventRun;

// A whole record as one 16-byte value, for a caller that sets the same record before many
// calls: packed once, it is stored with one store each time (the compiler would otherwise
// split a record copy into a store for each field).
typedef int32_t EventRunBits __attribute__((vector_size(16), may_alias));
// Built in registers, lane by lane (a record written field by field on the stack and read back
// as one 16-byte value waits for the narrow stores to drain first).
inline EventRunBits EventRun_Pack(int32_t type, int32_t number, int32_t object, bool argumentRelative,
                                  bool errorPending) {
    const int32_t flags = static_cast<int32_t>(static_cast<uint32_t>(argumentRelative) |
                                               (static_cast<uint32_t>(errorPending) << 8));
    return EventRunBits{type, number, object, flags};
}
inline void EventRun_Store(EventRunBits bits) { *reinterpret_cast<EventRunBits*>(&g_EventRun) = bits; }
static_assert(sizeof(EventRunState) == sizeof(EventRunBits));
static_assert(offsetof(EventRunState, argumentRelative) == 12 && offsetof(EventRunState, errorPending) == 13);

inline constexpr int32_t& g_EventType = g_EventRun.type;
inline constexpr int32_t& g_EventNumber = g_EventRun.number;
inline constexpr int32_t& g_EventObject = g_EventRun.object;
inline constexpr bool& g_ArgumentRelative = g_EventRun.argumentRelative;
inline constexpr bool& g_ErrorPending = g_EventRun.errorPending;
