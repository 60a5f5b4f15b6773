/*
 * Exercises the operation queue from outside: its concurrency limit, order, suspension,
 * cancellation, count reports and destruction, and the lifetime and settings of its worker
 * threads. Several tests park an operation on a Gate, poll until a flag or the thread count shows
 * it has started, and then act on the queue while its state is known. The gate has to open before
 * the queue is waited on or destroyed, since a parked operation cannot end by itself. Results
 * written by overlapping workers are atomic or guarded by a mutex.
 */
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"
#include "tests/support/MainLoop.hpp"

#include <sched.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

using namespace Platform;
using namespace std::chrono_literals;

namespace {

// Holds operations inside main() until opened.
class Gate {
public:
    // Once per gate: a second set_value on the same promise throws.
    void open() { promise_.set_value(); }
    void wait() { future_.wait(); }

private:
    std::promise<void> promise_;
    // Declared after the promise because members are initialised in declaration order. Being
    // shared, the future lets several workers wait on one gate.
    std::shared_future<void> future_ = promise_.get_future().share();
};

// Linux lists each live thread of the process in this folder, so threads foreign to the queue
// count too; compare the result with an earlier count rather than a fixed number.
std::size_t threadCount()
{
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

class RecordingOperation : public Operation {
public:
    void main() override
    {
        // Sampled during the run, because the test looks at the operation again only after it has
        // finished, when isExecuting() is expected to be false.
        executingInMain = isExecuting();
        ran = true;
    }
    std::atomic<bool> ran{false};
    std::atomic<bool> executingInMain{false};
};

} // namespace

TEST(OperationQueue, NeverRunsMoreThanTheMaximumAtOnce)
{
    for (int maximum : {1, 3}) {
        OperationQueue queue("limit");
        queue.setMaxConcurrentOperationCount(maximum);
        std::atomic<int> running{0}, peak{0}, done{0};
        for (int i = 0; i < 12; ++i) {
            queue.addOperation([&] {
                int now = ++running;
                int seen = peak;
                // Raises peak without overwriting a higher value from another worker. If now is 2
                // and seen is 1 but peak has meanwhile become 3, the exchange fails and loads 3
                // into seen, and the loop ends with peak still 3.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
                // Keeps operations alive long enough to overlap, so that a queue ignoring its
                // limit would show in peak.
                std::this_thread::sleep_for(5ms);
                --running;
                ++done;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done, 12);
        EXPECT_LE(peak, maximum);
        EXPECT_GE(peak, 1);
        EXPECT_EQ(queue.operationCount(), 0u);
    }
}

TEST(OperationQueue, SerialQueueKeepsOrderAndOperationStateIsVisible)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    // Needs no lock: with a limit of one the appends never overlap, and the test reads the vector
    // only after waiting for the queue.
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        queue.addOperation([&order, i] { order.push_back(i); });
    auto recording = std::make_shared<RecordingOperation>();
    std::atomic<bool> completed{false};
    recording->setCompletionBlock([&] { completed = recording->isFinished(); });
    queue.addOperation(recording);
    recording->waitUntilFinished();
    // The completion block must have run by the time this returns, as completed is checked below
    // without polling.
    queue.waitUntilAllOperationsAreFinished();

    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(recording->ran);
    EXPECT_TRUE(recording->executingInMain);
    EXPECT_FALSE(recording->isExecuting());
    EXPECT_TRUE(recording->isFinished());
    EXPECT_TRUE(completed);
}

TEST(OperationQueue, SuspendedQueueStartsNothingNewButLetsRunningFinish)
{
    OperationQueue queue;
    Gate gate;
    std::atomic<bool> firstStarted{false}, firstDone{false};
    std::atomic<int> later{0};
    queue.addOperation([&] {
        firstStarted = true;
        gate.wait();
        firstDone = true;
    });
    // Suspending before the first operation has started would hold it back too, and firstDone
    // would never be set.
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return firstStarted.load(); }));
    queue.setSuspended(true);
    EXPECT_TRUE(queue.isSuspended());
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&] { ++later; });
    gate.open();
    // firstDone is set inside the operation, before the queue has dropped it from its count, so
    // both are polled: four operations were added and three must remain.
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return firstDone.load() && queue.operationCount() == 3; }));
    // Gives an operation wrongly started in spite of the suspension time to show itself in later.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(queue.operations().size(), 3u);

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(later, 3);
}

TEST(OperationQueue, CancelAllFinishesQueuedOperationsWithoutRunningThem)
{
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Gate gate;
    std::atomic<bool> started{false};
    auto running = queue.addOperation([&] {
        started = true;
        gate.wait();
    });
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return started.load(); }));

    std::atomic<int> mainRuns{0}, completions{0};
    std::vector<std::shared_ptr<Operation>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(queue.addOperation([&] { ++mainRuns; }));
        // Setting the block after adding is in time only because the parked operation holds the
        // single slot, so this one cannot have run yet.
        queued.back()->setCompletionBlock([&] { ++completions; });
    }
    queue.cancelAllOperations();

    // The gate is still closed here, so these operations must have been finished by the
    // cancellation itself, completion blocks included, and not by a worker reaching them.
    for (auto &operation : queued) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_TRUE(operation->isFinished());
    }
    EXPECT_EQ(completions, 3);
    EXPECT_TRUE(running->isCancelled()); // asked to stop; it decides when
    EXPECT_EQ(queue.operationCount(), 1u);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(mainRuns, 0);
    EXPECT_TRUE(running->isFinished());
}

TEST(OperationQueue, ReportsEveryCountChangeAndEndsAtZero)
{
    OperationQueue queue;
    std::mutex mutex;
    std::vector<std::size_t> counts;
    // Reports may come from worker threads as well as from the adding thread, hence the mutex
    // around counts.
    queue.setOperationCountChangedHandler([&](std::size_t count) {
        std::lock_guard lock(mutex);
        counts.push_back(count);
    });
    // With nothing allowed to start, the additions alone change the count, which makes 1, 2, 3
    // exact; otherwise completions could mix in lower values.
    queue.setSuspended(true);
    for (int i = 0; i < 3; ++i)
        queue.addOperation([] {});
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3}));
    }
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Polls because the last report may still be on its way when the wait returns. Three additions
    // and three completions make six reports.
    ASSERT_TRUE(OrvelleTest::waitUntil([&] {
        std::lock_guard lock(mutex);
        return counts.size() == 6;
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(counts.back(), 0u);
}

TEST(OperationQueue, DestructionCancelsQueuedWorkAndWaitsForRunningWork)
{
    Gate gate;
    std::atomic<bool> started{false}, finished{false};
    std::atomic<int> neverRun{0};
    // Held outside the block so that the operation's state can still be read once the queue is
    // gone.
    std::shared_ptr<Operation> queued;
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        queue.addOperation([&] {
            started = true;
            gate.wait();
            // Keeps the operation running, and the only slot taken, while the destructor begins:
            // the queued operation cannot slip in before it is cancelled, and finished proves that
            // the destructor waited.
            std::this_thread::sleep_for(20ms);
            finished = true;
        });
        queued = queue.addOperation([&] { ++neverRun; });
        ASSERT_TRUE(OrvelleTest::waitUntil([&] { return started.load(); }));
        gate.open();
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(neverRun, 0);
    EXPECT_TRUE(queued->isCancelled());
    EXPECT_TRUE(queued->isFinished());
}

TEST(OperationQueue, WorkerThreadsEndWhenIdle)
{
    // ThreadSanitizer starts a thread of its own with the program's first: start one first so
    // that it is counted in before.
    std::thread([] {}).join();
    const std::size_t before = threadCount();
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    Gate gate;
    for (int i = 0; i < 4; ++i)
        queue.addOperation([&] { gate.wait(); });
    // Four parked operations need four threads at the same time, so this shows that the workers
    // exist before their end is tested.
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return threadCount() >= before + 4; }));
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    // Threads may outlive the last operation for a while, so their exit is polled for instead of
    // expected at once.
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return threadCount() <= before; }));
}

TEST(OperationQueue, MainQueueRunsOneAtATimeOnTheMainThreadInOrder)
{
    auto &main = OperationQueue::mainQueue();
    EXPECT_EQ(&main, &OperationQueue::mainQueue());
    std::vector<int> order;
    bool allOnMain = true;
    int active = 0, peak = 0;
    auto add = [&](int i) {
        main.addOperation([&, i] {
            allOnMain = allOnMain && MainQueue::isMainThread();
            peak = std::max(peak, ++active);
            order.push_back(i);
            --active;
        });
    };
    add(0);
    // Joined before the next add, so the order of the three additions is fixed even though one
    // comes from another thread.
    std::thread([&] { add(1); }).join();
    add(2);
    EXPECT_TRUE(order.empty()); // never inline
    // Called on the main thread with no loop turning elsewhere, so the wait must itself let the
    // queued operations run; merely blocking would never end.
    main.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(peak, 1);
}

// A crash on a queue's thread is reported like one on the main thread: the crash handlers run
// on an alternate stack, which every worker has of its own (a new thread gets none).
TEST(OperationQueue, WorkersHaveAnAlternateSignalStack)
{
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer gives every thread an alternate stack of its own.
    std::atomic<bool> plainThread{true};
    std::thread([&] { plainThread = hasAlternateSignalStack(); }).join();
    EXPECT_FALSE(plainThread);
#endif

    OperationQueue queue("stacks");
    queue.setMaxConcurrentOperationCount(3);
    std::atomic<int> withStack{0};
    for (int i = 0; i < 6; ++i)
        queue.addOperation([&] {
            if (hasAlternateSignalStack())
                ++withStack;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(withStack, 6);
}

// Workers of a queue of noninteractive work run as batch threads; others as before.
TEST(OperationQueue, BatchWorkersRunAsBatchThreads)
{
    for (const bool batch : {true, false}) {
        OperationQueue queue("batch");
        queue.setBatchWork(batch);
        queue.setMaxConcurrentOperationCount(2);
        std::atomic<int> batchRuns{0};
        for (int i = 0; i < 4; ++i)
            queue.addOperation([&] {
                // On Linux a pid of 0 means the calling thread, so each operation reports the
                // policy of the worker it runs on.
                if (::sched_getscheduler(0) == SCHED_BATCH)
                    ++batchRuns;
            });
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(batchRuns, batch ? 4 : 0) << batch;
    }
}
