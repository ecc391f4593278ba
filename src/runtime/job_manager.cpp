#include "runtime/job_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/cpu.h"
#include "platform/thread.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/hash_map.h"
#include "runtime/timing.h"

namespace {

constexpr int32_t kInitialRingCapacity = 8;
constexpr int32_t kInitialTokenCapacity = 128;
constexpr int32_t kMaxProbes = 8;
// A worker whose queued jobs all wait on tokens looks again this often; one with nothing queued
// sleeps on its queue count until a job arrives or a stop is asked (and wakes now and then
// regardless, to see the stop request when nothing woke it).
constexpr int64_t kIdlePollMicros = 250;
constexpr long long kEmptyWaitMicros = 100000;

static_assert(sizeof(std::atomic<int32_t>) == 4 && std::atomic<int32_t>::is_always_lock_free);  // waited on as a word

// Job ids are unique across all workers and managers.
std::atomic<int64_t> g_nextJobId{0};

// Picks workers to probe when there are more than can be probed; each submitting thread
// keeps its own sequence so that no shared generator is touched.
uint32_t ProbeRandom() {
    thread_local uint32_t state = 0;
    if (state == 0) state = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state) >> 4) | 1u;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void WriteDebugLine(const char* prefix, const char* text) {
    size_t length = std::strlen(text);
    const char* newline = length > 0 && text[length - 1] == '\n' ? "" : "\n";
    if (g_DebugConsole)
        g_DebugConsole->Output("%s%s%s", prefix, text, newline);
    else
        std::fprintf(stderr, "%s%s%s", prefix, text, newline);
}

// Runs fn, writing any error it raises to the debug console instead of passing it on:
// an error in one job must neither end the worker thread nor skip the job's clean-up.
template <typename Fn>
void RunGuarded(const char* prefix, Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        WriteDebugLine(prefix, e.what());
    } catch (...) {
        WriteDebugLine(prefix, "unknown error");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// JobWorker

JobWorker::JobWorker(JobManager* manager, int32_t index)
    : m_manager(manager), m_jobs(new Job*[kInitialRingCapacity]()), m_capacity(kInitialRingCapacity),
      m_index(index) {}

JobWorker::~JobWorker() {
    Thread_Join(&m_thread);
    for (int32_t n = 0, i = m_readIndex; n < m_pending.load(); ++n, i = (i + 1) % m_capacity) {
        delete[] m_jobs[i]->dependencies;
        delete m_jobs[i];
    }
    delete[] m_jobs;
}

int64_t JobWorker::AddJob(JobCallback callback, intptr_t /*reserved*/, void* userData, int32_t token,
                          const int32_t* dependencies, int32_t count) {
    int64_t id = g_nextJobId.fetch_add(1);
    // A token that cannot be acquired is not held: releasing it later would take a reference
    // from whoever owns that number next.
    int32_t heldToken = -1;
    if (token >= 0 && m_manager->AcquireTaskToken(token)) heldToken = token;

    Job* job = new Job{id, callback, userData, heldToken, nullptr, 0};
    if (dependencies && count > 0) {
        job->dependencies = new int32_t[count];
        std::memcpy(job->dependencies, dependencies, sizeof(int32_t) * static_cast<size_t>(count));
        job->dependencyCount = count;
    }

    CNamedMutexLock hold(m_mutex);
    int32_t pending = m_pending.load();
    if (pending >= m_capacity - 1) {
        int32_t oldCapacity = m_capacity;
        int32_t newCapacity = oldCapacity > 0 ? oldCapacity * 2 : 2;
        Job** grown = new Job*[newCapacity]();
        std::copy(m_jobs, m_jobs + oldCapacity, grown);
        // A wrapped ring continues past the old end so that its jobs stay in order.
        if (m_writeIndex < m_readIndex) {
            std::copy(grown, grown + m_writeIndex, grown + oldCapacity);
            std::fill(grown, grown + m_writeIndex, nullptr);
            m_writeIndex += oldCapacity;
        }
        delete[] m_jobs;
        m_jobs = grown;
        m_capacity = newCapacity;
    }
    m_jobs[m_writeIndex] = job;
    m_writeIndex = (m_writeIndex + 1) % m_capacity;
    pending = m_pending.fetch_add(1) + 1;
    m_peakPending = std::max(m_peakPending, pending);
    // Only a worker that found its queue empty sleeps on the count.
    if (pending == 1) Platform_WordWake(&m_pending);
    return id;
}

bool JobWorker::IsReady(const Job* job) const {
    return job->dependencyCount == 0 || !m_manager->AnyTokenExists(job->dependencies, job->dependencyCount);
}

bool JobWorker::RunOneJob() {
    Job* job = nullptr;
    {
        CNamedMutexLock hold(m_mutex);
        int32_t pending = m_pending.load();
        if (pending == 0) return true;
        int32_t slot = m_readIndex;
        int32_t n = 0;
        for (; n < pending; ++n, slot = (slot + 1) % m_capacity) {
            if (IsReady(m_jobs[slot])) break;
        }
        if (n == pending) return false;
        job = m_jobs[slot];
        // The jobs skipped over move up one slot, keeping their order.
        while (slot != m_readIndex) {
            int32_t previous = (slot + m_capacity - 1) % m_capacity;
            m_jobs[slot] = m_jobs[previous];
            slot = previous;
        }
        m_jobs[m_readIndex] = nullptr;
        m_readIndex = (m_readIndex + 1) % m_capacity;
        m_pending.fetch_sub(1);
    }

    m_currentJobId.store(job->id);
    if (job->callback) RunGuarded("Job error: ", [job] { job->callback(job->userData); });
    if (job->token >= 0) RunGuarded("Job error: ", [this, job] { m_manager->ReleaseTaskToken(job->token); });
    m_currentJobId.store(-1);
    delete[] job->dependencies;
    delete job;
    return true;
}

int64_t JobWorker::ThreadMain(ThreadRecord* record) {
    auto* worker = static_cast<JobWorker*>(record->userData);
    for (;;) {
        if (Thread_StopRequested(record)) return 0;
        if (worker->m_pending.load() > 0) {
            worker->m_state.store(JOB_WORKER_BUSY);
            bool ran = false;
            RunGuarded("Job Worker Thread: ", [worker, &ran] { ran = worker->RunOneJob(); });
            if (ran) continue;
            Timing_Sleep(kIdlePollMicros, false);
        } else {
            worker->m_state.store(JOB_WORKER_IDLE);
            Platform_WordWait(&worker->m_pending, 0, kEmptyWaitMicros);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// JobManager

JobManager::JobManager() : m_tokens(new CIdHashMap<int32_t>(kInitialTokenCapacity)) {}

JobManager::~JobManager() {
    Stop();
    for (int32_t i = 0; i < m_workerCount; ++i) delete m_workers[i];
    delete[] m_workers;
    delete m_tokens;
}

int32_t JobManager_WorkerCountFor(int32_t processors) { return std::max(processors - 2, 1); }

void JobManager::Init() { Init(JobManager_WorkerCountFor(Platform_ProcessorCount())); }

void JobManager::Init(int32_t workerCount) {
    if (m_workers) return;
    workerCount = std::max(workerCount, 1);
    JobWorker** workers = new JobWorker*[workerCount];
    for (int32_t i = 0; i < workerCount; ++i) workers[i] = new JobWorker(this, i);
    m_workers = workers;
    m_workerCount = workerCount;
}

void JobManager::Start() {
    for (int32_t i = 0; i < m_workerCount; ++i) {
        JobWorker* worker = m_workers[i];
        ThreadRecord* record = &worker->m_thread;
        if (record->running.load()) continue;
        {
            CNamedMutexLock hold(record->termMutex);
            record->stopRequest = 0;
        }
        worker->m_startFailed = !Thread_Start(record, JobWorker::ThreadMain, worker, "Job Worker Thread", 1);
        if (worker->m_startFailed) {
            char text[96];
            std::snprintf(text, sizeof text, "could not start worker %d (error %d)", i, record->lastError);
            WriteDebugLine("JobManager: ", text);
        }
    }
}

void JobManager::Stop() {
    for (int32_t i = 0; i < m_workerCount; ++i) {
        Thread_RequestStop(&m_workers[i]->m_thread);
        Platform_WordWake(&m_workers[i]->m_pending);
    }
    for (int32_t i = 0; i < m_workerCount; ++i) Thread_Join(&m_workers[i]->m_thread);
}

int64_t JobManager::SubmitJob(JobCallback callback, intptr_t reserved, void* userData, int32_t token,
                              const int32_t* dependencies, int32_t count) {
    if (m_workerCount == 0) return -1;
    // Look at no more than a few workers: the first idle one wins, else the least loaded.
    JobWorker* chosen = nullptr;
    int32_t fewest = 0;
    int32_t probes = std::min(m_workerCount, kMaxProbes);
    for (int32_t i = 0; i < probes; ++i) {
        JobWorker* worker =
            m_workerCount <= kMaxProbes ? m_workers[i] : m_workers[ProbeRandom() % static_cast<uint32_t>(m_workerCount)];
        if (worker->m_startFailed) continue;
        int32_t pending = worker->PendingCount();
        if (pending == 0) {
            chosen = worker;
            break;
        }
        if (!chosen || pending < fewest) {
            chosen = worker;
            fewest = pending;
        }
    }
    if (!chosen) {
        // Every probed worker failed to start; any other will do.
        for (int32_t i = 0; i < m_workerCount; ++i) {
            if (!m_workers[i]->m_startFailed) {
                chosen = m_workers[i];
                break;
            }
        }
        if (!chosen) return -1;
    }
    return chosen->AddJob(callback, reserved, userData, token, dependencies, count);
}

int32_t JobManager::NewTaskToken() {
    CNamedMutexLock hold(m_mutex);
    int32_t token;
    do {
        token = m_nextToken.fetch_add(1) + 1;
        if (token < 0) {
            m_nextToken.store(0);
            token = 0;
        }
        // After a wrap, skip numbers whose tokens are still alive.
    } while (m_tokens->Find(token));
    m_tokens->Insert(token, 1);
    return token;
}

bool JobManager::AcquireTaskToken(int32_t token) {
    {
        CNamedMutexLock hold(m_mutex);
        if (int32_t* count = m_tokens->Find(token)) {
            *count = static_cast<int32_t>(static_cast<uint32_t>(*count) + 1u);
            return true;
        }
    }
    Runtime_ReportError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return false;
}

void JobManager::ReleaseTaskToken(int32_t token) {
    bool missing = false;
    int32_t badCount = 0;
    bool bad = false;
    {
        CNamedMutexLock hold(m_mutex);
        int32_t* count = m_tokens->Find(token);
        if (!count) {
            missing = true;
        } else if (*count == 1) {
            m_tokens->Remove(token);
        } else if (*count <= 0) {
            bad = true;
            badCount = *count;
        } else {
            --*count;
        }
    }
    if (missing) Runtime_ReportError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    if (bad)
        Runtime_ReportError(
            "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
            static_cast<int32_t>(static_cast<uint32_t>(badCount) - 1u));
}

int64_t JobManager::AdjustWait(int64_t micros) {
    if (m_workerCount > 0 && m_workers[0]->PendingCount() > 0) {
        int64_t t1 = Timer_GetMicros();
        int64_t t2 = Timer_GetMicros();
        micros += t1 - t2;
    }
    return std::max<int64_t>(micros, 0);
}

int32_t JobManager::TokenCount(int32_t token) {
    CNamedMutexLock hold(m_mutex);
    const int32_t* count = m_tokens->Find(token);
    return count ? *count : 0;
}

bool JobManager::AnyTokenExists(const int32_t* tokens, int32_t count) {
    CNamedMutexLock hold(m_mutex);
    for (int32_t i = 0; i < count; ++i) {
        if (m_tokens->Find(tokens[i])) return true;
    }
    return false;
}

JobManager* JobManager_Get() {
    static JobManager* manager = new JobManager();
    return manager;
}
