/*
 * Runs functions on platform threads, with a ThreadRecord shared between owner and thread.
 * Thread_Start fills the record and launches ThreadEntry, which runs the function, publishes its
 * result and clears the running flag. The handle stays set until Thread_Join, so even a finished
 * thread is joined before its record starts another.
 */
#include "runtime/thread.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/thread.h"
#include "runtime/console.h"

namespace {

void ReportEscapedError(const char* what) {
    size_t length = std::strlen(what);
    const char* newline = length > 0 && what[length - 1] == '\n' ? "" : "\n";
    if (g_DebugConsole)
        g_DebugConsole->Output("Thread ended by an error: %s%s", what, newline);
    else
        std::fprintf(stderr, "Thread ended by an error: %s%s", what, newline);
}

void ThreadEntry(void* arg) {
    auto* record = static_cast<ThreadRecord*>(arg);
    // Remains the exit code when an exception escapes; a function may also return -1 itself.
    int64_t result = -1;
    // An error escaping a thread function ends that thread, not the process.
    try {
        result = record->function(record);
    } catch (const std::exception& e) {
        ReportEscapedError(e.what());
    } catch (...) {
        ReportEscapedError("unknown exception");
    }
    // Stored before running is cleared, so an owner that sees the thread finish reads its final
    // result.
    record->exitCode.store(result);
    record->running.store(0);
}

}  // namespace

ThreadRecord::~ThreadRecord() { Thread_Join(this); }

bool Thread_Start(ThreadRecord* record, ThreadFunction function, void* userData, const char* name,
                  int priority) {
    if (record->handle) {
        // Reap a thread that has finished; never start a second one on a live record.
        if (record->running.load()) {
            record->lastError = THREAD_ERROR_STILL_RUNNING;
            return false;
        }
        Thread_Join(record);
    }
    record->userData = userData;
    record->function = function;
    record->lastError = 0;
    record->exitCode.store(0);
    // Set before the thread exists: a short function can finish before the create call returns,
    // and a later store would overwrite its 0.
    record->running.store(1);
    int error = Platform_ThreadCreate(&record->handle, ThreadEntry, record, name, priority);
    if (error != 0) {
        record->lastError = error;
        record->running.store(0);
        return false;
    }
    return true;
}

void Thread_Join(ThreadRecord* record) {
    PlatformThread* handle = record->handle;
    if (!handle) return;
    Platform_ThreadJoin(handle);
    // Makes a repeated join, such as the destructor's after Thread_Stop, return at once.
    record->handle = nullptr;
}

void Thread_RequestStop(ThreadRecord* record) {
    CNamedMutexLock hold(record->termMutex);
    record->stopRequest = 1;
}

bool Thread_StopRequested(ThreadRecord* record) {
    CNamedMutexLock hold(record->termMutex);
    return record->stopRequest != 0;
}

void Thread_Stop(ThreadRecord* record) {
    Thread_RequestStop(record);
    Thread_Join(record);
}
