// The job manager: worker threads that run queued jobs, with reference-counted task tokens
// that let a job wait until a group of other jobs has finished.
//
// Token pattern: make a token (count 1); submit one job per piece of work holding the token
// (each raises the count, and releases it when done); release the maker's reference; submit
// a completion job that depends on the token. It runs once every holder has finished.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/named_mutex.h"
#include "runtime/thread.h"

template <typename V>
class CIdHashMap;
class JobManager;

using JobCallback = void (*)(void* userData);

struct Job {
    int64_t id;
    JobCallback callback;
    void* userData;
    int32_t token;          // the task token this job holds, -1 when none
    int32_t* dependencies;  // tokens that must all be gone before the job may run
    int32_t dependencyCount;
};

// Worker states as other threads read them.
enum : int32_t {
    JOB_WORKER_BUSY = 1,  // has pending jobs
    JOB_WORKER_IDLE = 2,  // has none
};

class JobWorker {
public:
    JobWorker(JobManager* manager, int32_t index);
    ~JobWorker();  // frees jobs that never ran; the thread must be stopped
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Queues a job and returns its id. A token of 0 or more is acquired for the job.
    int64_t AddJob(JobCallback callback, intptr_t reserved, void* userData, int32_t token,
                   const int32_t* dependencies, int32_t count);
    // Runs the earliest ready job. True when a job ran or nothing was pending, false when
    // jobs are pending but none is ready. An error raised by the job is written to the
    // debug console; the job's token is released either way.
    bool RunOneJob();

    int32_t PendingCount() const { return m_pending.load(); }
    int32_t PeakPendingCount() const { return m_peakPending; }
    int32_t State() const { return m_state.load(); }
    int64_t CurrentJobId() const { return m_currentJobId.load(); }
    int32_t Index() const { return m_index; }
    int32_t Capacity() const { return m_capacity; }

    ThreadRecord m_thread;
    std::atomic<bool> m_startFailed{false};

private:
    friend class JobManager;
    static int64_t ThreadMain(ThreadRecord* record);
    bool IsReady(const Job* job) const;

    JobManager* m_manager;
    Job** m_jobs;
    int32_t m_readIndex = 0;
    int32_t m_writeIndex = 0;
    int32_t m_capacity;
    std::atomic<int32_t> m_pending{0};
    int32_t m_peakPending = 0;
    int32_t m_index;
    std::atomic<int32_t> m_state{JOB_WORKER_IDLE};
    std::atomic<int64_t> m_currentJobId{-1};
    CNamedMutex m_mutex{"JobWorker"};
};

class JobManager {
public:
    JobManager();
    ~JobManager();  // stops and joins the workers
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Makes max(processors - 2, 1) workers. Nothing when the workers already exist.
    void Init();
    // Makes the given number of workers (at least 1). Nothing when the workers already exist.
    void Init(int32_t workerCount);
    // Starts every worker thread that is not running ("Job Worker Thread", normal priority).
    void Start();
    // Asks every worker thread to stop and joins it; queued jobs stay queued.
    void Stop();

    // Queues a job on a worker and returns its id, or -1 when no worker can take it.
    // The reserved argument is not used (callers pass 0).
    int64_t SubmitJob(JobCallback callback, intptr_t reserved, void* userData, int32_t token,
                      const int32_t* dependencies, int32_t count);

    // A new token with reference count 1.
    int32_t NewTaskToken();
    // Adds one reference and returns true; an unknown token is a runtime error (false when the
    // report returns) and changes nothing.
    bool AcquireTaskToken(int32_t token);
    // Drops one reference; the token is gone when its count drops from 1. An unknown token or
    // a bad count is a runtime error and changes nothing.
    void ReleaseTaskToken(int32_t token);
    // The frame loop's wait: while the first worker has pending jobs it shrinks by the time
    // between two readings of the runner's clock. Never negative.
    int64_t AdjustWait(int64_t micros);

    // Reference count of a token, 0 when it does not exist.
    int32_t TokenCount(int32_t token);
    // True when any of the tokens still exists.
    bool AnyTokenExists(const int32_t* tokens, int32_t count);

    int32_t WorkerCount() const { return m_workerCount; }
    JobWorker* Worker(int32_t index) const { return m_workers[index]; }

private:
    JobWorker** m_workers = nullptr;
    int32_t m_workerCount = 0;
    std::atomic<int32_t> m_nextToken{0};
    CIdHashMap<int32_t>* m_tokens;
    CNamedMutex m_mutex{"JobManager"};
};

// Number of workers for a machine with the given number of processors.
int32_t JobManager_WorkerCountFor(int32_t processors);

// The process-wide job manager (made on first use, never destroyed: its workers may still be
// running when the process ends).
JobManager* JobManager_Get();
