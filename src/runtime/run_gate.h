// What decides whether event code runs at all: the pending room code and the code-execution
// switch. They share one 8-byte record so that an event pass over thousands of compiled events
// tests both with one compare before each call. The names below are the ones the rest of the
// runner uses; each is a field.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

struct alignas(8) RunGateState {
    int32_t pendingRoom;  // -1 none, room index, -100 end, -200 restart, -300 load, -400 error end
    bool codeExecutionEnabled;
    uint8_t spare[3];  // never written: the record reads as one word
};

extern RunGateState g_RunGate;

inline constexpr int32_t& g_PendingRoom = g_RunGate.pendingRoom;
inline constexpr bool& g_CodeExecutionEnabled = g_RunGate.codeExecutionEnabled;

// The record as one word, and the word while no room change is pending and code runs.
inline uint64_t RunGate_Word() {
    uint64_t word;
    std::memcpy(&word, &g_RunGate, sizeof word);
    return word;
}
inline constexpr uint64_t RUN_GATE_OPEN = std::bit_cast<uint64_t>(RunGateState{-1, true, {}});
static_assert(sizeof(RunGateState) == sizeof(uint64_t));
