/*
 * Drives the job manager first by hand and then with live threads. In the hand-driven tests the
 * workers' threads are never started, so calls to RunOneJob on the test's own thread decide when a
 * job runs, and queue and token counts can be checked between steps. The threaded tests call Init
 * and Start, submit work, poll through WaitFor and call Stop before plain data is read. Jobs are
 * function pointers with an untyped argument, often a stack object of the test that has to outlive
 * the run. Helper scopes swap the global consoles and error flags and restore them on exit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/job_manager.h"
#include "runtime/timing.h"
#include "runtime/services.h"
#include "runtime/shared_string.h"
#include "support/capture_console.h"

namespace {

// Collects debug-console output from any thread.
using CaptureConsole = testsupport::CaptureConsole;

// Swaps the debug console for a capture for the life of a test.
struct DebugConsoleCapture {
    // The old console is saved in the initialiser list, before the body overwrites the global. The
    // destructor body restores it before the members are destroyed, so the global does not point
    // at a dead capture.
    DebugConsoleCapture() : saved(g_DebugConsole) { g_DebugConsole = &capture; }
    ~DebugConsoleCapture() { g_DebugConsole = saved; }
    CaptureConsole capture;
    tagIConsole* saved;
};

// Waits for a worker thread to reach a condition; a hang guard, not a timing check.
template <typename Pred>
bool WaitFor(Pred pred) {
    // Sleeps add up to at least a minute before giving up. The predicate runs on the calling
    // thread while workers are active, so it should read atomics or other data that is
    // synchronised.
    for (int i = 0; i < 60000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One more look after the last sleep, so a condition met during that final millisecond still
    // counts.
    return pred();
}

// Records the order in which jobs run.
struct RunLog {
    std::mutex mutex;
    std::vector<int> order;
    // Workers call this from their own threads, hence the lock. Tests read the vector without it,
    // which is sound only when no worker can still be adding.
    void Add(int label) {
        std::lock_guard<std::mutex> hold(mutex);
        order.push_back(label);
    }
};

struct LoggedJob {
    RunLog* log;
    int label;
};

// Gets its log through the argument because a job is a bare function pointer and cannot capture.
// The LoggedJob and its RunLog must both stay alive until the job has run.
void LogJob(void* p) {
    auto* job = static_cast<LoggedJob*>(p);
    job->log->Add(job->label);
}

// Runtime errors reported inside: headless (no dialog), logged to a capture, and the error
// flags, pending room and last text put back afterwards.
struct RuntimeErrorScope {
    RuntimeErrorScope()
        : savedConsole(g_ReleaseConsole), savedText(g_LastErrorText), headless(g_Headless), abort(g_ErrorAbort),
          occurred(g_ErrorOccurred), pendingRoom(g_PendingRoom) {
        // Holds an extra reference while errors inside the scope may replace the global text. The
        // destructor gives it up only after the text has been handed back, so the pointer stays
        // valid for that call.
        if (savedText) savedText->AddRef();
        g_ReleaseConsole = &capture;
        g_Headless = true;
        g_ErrorAbort = false;
        g_ErrorOccurred = false;
    }
    ~RuntimeErrorScope() {
        g_ReleaseConsole = savedConsole;
        Error_SetLastText(savedText);
        if (savedText) savedText->Release();
        g_Headless = headless;
        g_ErrorAbort = abort;
        g_ErrorOccurred = occurred;
        g_PendingRoom = pendingRoom;
    }
    CaptureConsole capture;
    tagIConsole* savedConsole;
    SharedString* savedText;
    bool headless, abort, occurred;
    int32_t pendingRoom;
};

// What fn reported: the exception's message once the variable tables exist (errors are
// thrown), else the displayed text, which holds the message.
std::string ErrorText(const std::function<void()>& fn, bool* thrown = nullptr) {
    // Being a local, the scope is destroyed after the return value has been built. The flags and
    // last text are therefore read before they are restored. With no error reported the result is
    // an empty string.
    RuntimeErrorScope scope;
    if (thrown) *thrown = false;
    try {
        fn();
    } catch (const VXZSCException& e) {
        if (thrown) *thrown = true;
        return e.Message();
    }
    return g_ErrorOccurred ? Error_LastText() : "";
}

// The rule is processors minus two, but at least one worker: 8 gives 6, 4 gives 2, and 3, 2, 1 and
// even 0 give 1.
TEST(JobManager, WorkerCountKeepsTwoProcessorsFree) {
    const struct {
        int32_t processors, workers;
    } cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {64, 62}};
    for (const auto& c : cases) EXPECT_EQ(JobManager_WorkerCountFor(c.processors), c.workers) << c.processors;
}

TEST(JobManager, WithoutWorkersNothingIsQueuedAndWaitIsUnchanged) {
    // Init is deliberately not called, so there is no worker to take the job and the returned id
    // is -1.
    JobManager manager;
    RunLog log;
    LoggedJob job{&log, 1};
    EXPECT_EQ(manager.SubmitJob(LogJob, 0, &job, -1, nullptr, 0), -1);
    EXPECT_EQ(manager.AdjustWait(1234), 1234);
}

TEST(JobManager, InitTwiceKeepsTheFirstWorkers) {
    JobManager manager;
    manager.Init(2);
    // The pointer is compared as well as the count, so replacing the workers with the same number
    // of new ones would also be noticed.
    JobWorker* first = manager.Worker(0);
    manager.Init(5);
    EXPECT_EQ(manager.WorkerCount(), 2);
    EXPECT_EQ(manager.Worker(0), first);
}

// One worker whose thread is never started: the test drives RunOneJob itself.
class SingleWorker : public ::testing::Test {
protected:
    void SetUp() override { manager.Init(1); }
    // A token of -1 means the job holds none, and an empty list is passed as null with length 0.
    // The dependency vector belongs to this call and is gone once it returns, even if the job
    // stays queued for much longer.
    int64_t Submit(LoggedJob* job, int32_t token = -1, std::vector<int32_t> deps = {}) {
        return manager.SubmitJob(LogJob, 0, job, token, deps.empty() ? nullptr : deps.data(),
                                 static_cast<int32_t>(deps.size()));
    }
    JobWorker& worker() { return *manager.Worker(0); }
    JobManager manager;
    RunLog log;
};

// RunOneJob answers true for an empty queue as well as after running a job. It answers false when
// jobs are pending but all of them are blocked, as the completion test below shows.
TEST_F(SingleWorker, JobIdsCountUpAndEmptyQueueRunsNothing) {
    LoggedJob a{&log, 1}, b{&log, 2};
    int64_t first = Submit(&a);
    EXPECT_EQ(Submit(&b), first + 1);
    EXPECT_EQ(worker().PendingCount(), 2);
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_TRUE(worker().RunOneJob());  // nothing pending
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(worker().CurrentJobId(), -1);
}

TEST_F(SingleWorker, DependencyOnTokenThatNeverExistedRunsAtOnce) {
    LoggedJob job{&log, 7};
    // Neither number came from NewTaskToken, and a token that does not exist counts as finished,
    // so nothing blocks the job.
    Submit(&job, -1, {424242, 99});
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_EQ(log.order, std::vector<int>{7});
}

TEST_F(SingleWorker, CompletionJobQueuedFirstIsSkippedUntilEveryHolderHasRun) {
    // A new token starts at 1, the maker's own hold. Each job submitted with it adds one and each
    // finished job takes one off, so the count here goes 1, 2, 3, then 2, 1, and 0 after the
    // maker's release. Being named as a dependency does not raise it.
    int32_t token = manager.NewTaskToken();
    EXPECT_EQ(manager.TokenCount(token), 1);
    LoggedJob completion{&log, 0}, a{&log, 1}, b{&log, 2};
    Submit(&completion, -1, {token});
    Submit(&a, token);
    EXPECT_EQ(manager.TokenCount(token), 2);
    Submit(&b, token);
    EXPECT_EQ(manager.TokenCount(token), 3);

    EXPECT_TRUE(worker().RunOneJob());  // skips the completion job, runs a
    EXPECT_EQ(manager.TokenCount(token), 2);
    EXPECT_TRUE(worker().RunOneJob());  // b
    EXPECT_EQ(manager.TokenCount(token), 1);
    EXPECT_FALSE(worker().RunOneJob());  // the maker still holds the token
    EXPECT_EQ(worker().PendingCount(), 1);

    manager.ReleaseTaskToken(token);
    EXPECT_EQ(manager.TokenCount(token), 0);
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(worker().PendingCount(), 0);
}

TEST_F(SingleWorker, BlockedJobsKeepTheirOrder) {
    int32_t t1 = manager.NewTaskToken(), t2 = manager.NewTaskToken();
    EXPECT_NE(t1, t2);
    LoggedJob x1{&log, 1}, x2{&log, 2}, ready{&log, 3};
    Submit(&x1, -1, {t1});
    Submit(&x2, -1, {t2});
    Submit(&ready);
    EXPECT_TRUE(worker().RunOneJob());
    // Tokens are released in the opposite order to the submissions. The result 3, 1, 2 shows that
    // queue position decides between ready jobs, not the moment at which they became ready.
    manager.ReleaseTaskToken(t2);
    manager.ReleaseTaskToken(t1);
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_TRUE(worker().RunOneJob());
    EXPECT_EQ(log.order, (std::vector<int>{3, 1, 2}));
}

TEST_F(SingleWorker, RingGrowsAcrossTheWrapWithoutLosingOrder) {
    std::vector<LoggedJob> jobs;
    // The vector is filled completely before the first submission, because the jobs are passed by
    // address and a later push_back could move them.
    for (int i = 0; i < 40; ++i) jobs.push_back({&log, i});
    for (int i = 0; i < 6; ++i) Submit(&jobs[i]);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(worker().RunOneJob());
    // The read index is now mid-ring; the next jobs wrap and force the ring to double twice.
    for (int i = 6; i < 40; ++i) Submit(&jobs[i]);
    EXPECT_GE(worker().Capacity(), 35);
    // Six submitted and five run leaves one pending. The other 34 bring it to 35, which is also
    // the peak.
    EXPECT_EQ(worker().PeakPendingCount(), 35);
    while (worker().PendingCount() > 0) ASSERT_TRUE(worker().RunOneJob());
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(log.order, expected);
}

TEST_F(SingleWorker, UnknownTokensAreReportedAndChangeNothing) {
    int32_t token = manager.NewTaskToken();
    // This takes the count from 1 to 0 and the token ceases to exist, so the second release below
    // is the one that is reported.
    manager.ReleaseTaskToken(token);
    std::string message = "JobManager::ReleaseTaskToken() - token " + std::to_string(token) + " doesn't exist\n";
    EXPECT_NE(ErrorText([&] { manager.ReleaseTaskToken(token); }).find(message), std::string::npos);

    LoggedJob job{&log, 1};
    bool thrown = false;
    EXPECT_NE(ErrorText([&] { Submit(&job, 999); }, &thrown)
                  .find("JobManager::AcquireTaskToken() - token 999 doesn't exist\n"),
              std::string::npos);
    EXPECT_EQ(manager.TokenCount(999), 0);
    // A thrown error stops the submission; a displayed one lets the job go ahead without the token.
    EXPECT_EQ(worker().PendingCount(), thrown ? 0 : 1);

    // The failed reports left no lock held: another thread can still use the manager.
    int32_t other = -1;
    // A lock still held by the test's thread would make this join hang. Joining also makes the
    // plain variable readable without further synchronisation.
    std::thread([&] { other = manager.NewTaskToken(); }).join();
    EXPECT_EQ(manager.TokenCount(other), 1);
}

TEST_F(SingleWorker, ErrorInJobIsLoggedAndItsTokenStillReleased) {
    DebugConsoleCapture console;
    RuntimeErrorScope errors;
    int32_t token = manager.NewTaskToken();
    // The token now has two holds, the maker's and the job's. The maker's goes before the job
    // runs, so a final count of 0 proves that the failing job gave up its own.
    manager.SubmitJob([](void*) { Runtime_ReportError("broken job %d\n", 5); }, 0, nullptr, token, nullptr, 0);
    manager.ReleaseTaskToken(token);
    EXPECT_TRUE(worker().RunOneJob());
    // Thrown (and logged by the worker) once the variable tables exist, displayed before.
    std::string reported = console.capture.Text() + Error_LastText();
    EXPECT_NE(reported.find("broken job 5"), std::string::npos);
    EXPECT_EQ(manager.TokenCount(token), 0);
    EXPECT_EQ(worker().CurrentJobId(), -1);
}

int64_t g_fakeClock[2];
int g_fakeReads;
// Readings alternate between the two slots, so an even number of reads leaves the next caller at
// the first slot again.
int64_t FakeClock() { return g_fakeClock[g_fakeReads++ % 2]; }

TEST(JobManager, AdjustWaitShrinksOnlyWhileTheFirstWorkerHasPendingJobs) {
    JobManager manager;
    manager.Init(2);
    // The timer source is global to the process, so it is reset with null at the end of the test.
    Timer_SetSource(FakeClock);
    g_fakeClock[0] = 1000;
    g_fakeClock[1] = 1250;
    RunLog log;
    LoggedJob job{&log, 1};

    EXPECT_EQ(manager.AdjustWait(5000), 5000);
    EXPECT_EQ(manager.AdjustWait(-40), 0);
    // AddJob on a chosen worker bypasses SubmitJob, so the test controls which queue the job lands
    // in. No thread is running, so it stays pending.
    manager.Worker(1)->AddJob(LogJob, 0, &job, -1, nullptr, 0);
    EXPECT_EQ(manager.AdjustWait(5000), 5000);  // only the first worker counts

    manager.Worker(0)->AddJob(LogJob, 0, &job, -1, nullptr, 0);
    const struct {
        int64_t wait, adjusted;
    } cases[] = {{5000, 4750}, {250, 0}, {100, 0}, {-10, 0}};
    for (const auto& c : cases) {
        // Starts every case at the first reading. The clock then goes from 1000 to 1250, and the
        // 250 that passed comes off the wait: 5000 becomes 4750, 250 becomes 0, and 100 is clamped
        // to 0 rather than going negative.
        g_fakeReads = 0;
        EXPECT_EQ(manager.AdjustWait(c.wait), c.adjusted) << c.wait;
    }
    Timer_SetSource(nullptr);
}

// ---------------------------------------------------------------------------------------------
// With running worker threads.

struct TokenBatch {
    // Shared between the workers and the test's thread, hence the atomics. The -1 in
    // seenByCompletion tells "has not run" apart from "ran and saw no finished job".
    JobManager* manager;
    std::atomic<int> finished{0};
    std::atomic<int> seenByCompletion{-1};
    std::atomic<bool> done{false};
};

TEST(JobManagerThreads, CompletionJobRunsAfterEveryHolderAcrossWorkers) {
    JobManager manager;
    manager.Init(3);
    manager.Start();
    TokenBatch batch;
    batch.manager = &manager;
    constexpr int kJobs = 64;

    int32_t token = manager.NewTaskToken();
    // Queue the completion job first so that it sits ahead of holders on some worker.
    ASSERT_GE(manager.SubmitJob(
                  [](void* p) {
                      auto* b = static_cast<TokenBatch*>(p);
                      b->seenByCompletion = b->finished.load();
                      // Set after the count has been stored, so once the test sees done it also
                      // sees the final seenByCompletion.
                      b->done = true;
                  },
                  0, &batch, -1, &token, 1),
              0);
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_GE(manager.SubmitJob(
                      [](void* p) {
                          std::this_thread::sleep_for(std::chrono::microseconds(100));
                          static_cast<TokenBatch*>(p)->finished++;
                      },
                      0, &batch, token, nullptr, 0),
                  0);
    }
    // The maker's hold kept the count above zero during the submissions. Without it, early jobs
    // could all finish before the next was queued, and the completion job would run with fewer
    // than 64 done.
    manager.ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] { return batch.done.load(); }));
    EXPECT_EQ(batch.seenByCompletion.load(), kJobs);
    EXPECT_EQ(manager.TokenCount(token), 0);
    // The batch is declared after the manager and so is destroyed first. Stopping here ends the
    // threads while it still exists.
    manager.Stop();
}

struct Chain {
    JobManager* manager;
    std::atomic<int> remaining{10};
};

void ChainJob(void* p) {
    auto* chain = static_cast<Chain*>(p);
    // Resubmits from inside a running job, on the worker's own thread. Starting at 10, the job
    // runs ten times and submits itself nine times; the run that reaches 0 ends the chain.
    if (--chain->remaining > 0) chain->manager->SubmitJob(ChainJob, 0, chain, -1, nullptr, 0);
}

TEST(JobManagerThreads, JobsSubmitJobsAndWorkersSurviveErrors) {
    DebugConsoleCapture console;
    JobManager manager;
    manager.Init(1);
    manager.Start();
    // A standard exception rather than a runtime error. The chain queued behind it on the single
    // worker can finish only if the thread survives.
    manager.SubmitJob([](void*) { throw std::runtime_error("job failed on purpose"); }, 0, nullptr, -1, nullptr, 0);
    Chain chain;
    chain.manager = &manager;
    manager.SubmitJob(ChainJob, 0, &chain, -1, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return chain.remaining.load() == 0 && manager.Worker(0)->PendingCount() == 0; }));
    EXPECT_NE(console.capture.Text().find("job failed on purpose"), std::string::npos);
    EXPECT_EQ(manager.Worker(0)->m_thread.running.load(), 1);
    manager.Stop();
    EXPECT_EQ(manager.Worker(0)->m_thread.running.load(), 0);

    // Stopped workers keep their queue and pick it up when started again.
    RunLog log;
    LoggedJob job{&log, 9};
    manager.SubmitJob(LogJob, 0, &job, -1, nullptr, 0);
    manager.Start();
    // Both conditions are needed: a job that has left the queue may still be running, and
    // CurrentJobId returns to -1 only once it is over.
    ASSERT_TRUE(WaitFor([&] { return manager.Worker(0)->PendingCount() == 0 && manager.Worker(0)->CurrentJobId() == -1; }));
    manager.Stop();
    EXPECT_EQ(log.order, std::vector<int>{9});
}

TEST(JobManagerThreads, ProcessWideManagerIsOne) {
    EXPECT_EQ(JobManager_Get(), JobManager_Get());
    EXPECT_NE(JobManager_Get(), nullptr);
}

}  // namespace
