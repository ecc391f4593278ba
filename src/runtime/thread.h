// Thread records: the runner's worker threads with their stop protocol.
//
// The owner allocates a record, starts it with Thread_Start and stops it by requesting a
// stop under the record's "TermMutex" and joining. Thread functions poll the stop request.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/named_mutex.h"

struct PlatformThread;
struct ThreadRecord;

using ThreadFunction = int64_t (*)(ThreadRecord* record);

// Last error stored when the record still has a thread running.
constexpr int32_t THREAD_ERROR_STILL_RUNNING = -1;

struct ThreadRecord {
    PlatformThread* handle = nullptr;
    int32_t lastError = 0;               // set when creating the thread failed
    uint8_t stopRequest = 0;             // read and written under termMutex
    std::atomic<uint8_t> running{0};     // 1 from the start request until the function returned
    void* userData = nullptr;
    ThreadFunction function = nullptr;
    CNamedMutex termMutex{"TermMutex"};
    std::atomic<int64_t> exitCode{0};    // the function's result

    ThreadRecord() = default;
    ThreadRecord(const ThreadRecord&) = delete;
    ThreadRecord& operator=(const ThreadRecord&) = delete;
    ~ThreadRecord();  // joins a thread that was never joined
};

// Priority: 0 below normal, 1 normal, 2 time-critical, any other value the default; a level
// the system refuses leaves the default. The name labels the thread for debuggers.
// On failure the error is stored in the record, running is cleared and the result is false.
bool Thread_Start(ThreadRecord* record, ThreadFunction function, void* userData, const char* name,
                  int priority);
// Waits without a time limit until the record's thread has ended (nothing when none runs).
void Thread_Join(ThreadRecord* record);

// The stop protocol: the owner requests, the thread function polls.
void Thread_RequestStop(ThreadRecord* record);
bool Thread_StopRequested(ThreadRecord* record);
// Requests a stop and joins.
void Thread_Stop(ThreadRecord* record);
