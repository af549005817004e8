// The window's task runner: work on the pool, results back on the window thread, in-order work one
// at a time, a close that drops what is pending without waiting for work that hangs, and a task that
// throws bringing back its failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faces/qt/TaskRunner.h"
#include "tests/support/WaitUntil.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;

// Work that waits until the test opens the gate, as a hung command or helper does.
struct Gate {
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    // Atomic because the test thread polls it without taking the lock.
    std::atomic<bool> entered{false};

    // Announces itself before it blocks, so a test that sees `entered` knows the work is under way
    // and no longer queued.
    void Wait() {
        entered = true;
        std::unique_lock guard(lock);
        // The predicate covers spurious wake-ups and a gate opened before the wait began.
        wake.wait(guard, [&] { return open; });
    }
    // The flag changes under the lock, so a waiter cannot miss it between its check and its sleep.
    // The gate then stays open for good.
    void Open() {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        wake.notify_all();
    }
};

// Results arrive through this thread's event loop, so waiting for one must turn that loop. Tests
// use the plain WaitUntil where a result has to stay undelivered.
template <class Predicate>
bool WaitTurningEvents(Predicate done, std::chrono::milliseconds limit = 10s) {
    return testsupport::WaitUntil(
        [&] {
            QApplication::processEvents();
            return done();
        },
        limit, 5ms);
}

TEST(TaskRunner, InOrderWorkRunsOneAtATimeInOrderAndResultsComeBackOnTheWindowThread) {
    TaskRunner runner;
    struct Log {
        std::mutex lock;
        std::vector<int> started;
        int running = 0;
        int mostAtOnce = 0;
    };
    // Shared with the work, which runs on other threads. `results` needs no lock because the
    // callbacks touch it on the window thread, as the test checks.
    auto log = std::make_shared<Log>();
    std::vector<int> results;
    bool onWindowThread = true;
    for (int i = 0; i < 6; ++i) {
        runner.RunInOrder(
            [log, i] {
                {
                    std::lock_guard guard(log->lock);
                    log->started.push_back(i);
                    // Counts itself in before taking the maximum, so two overlapping tasks would
                    // leave 2 here.
                    log->mostAtOnce = std::max(log->mostAtOnce, ++log->running);
                }
                // Sleeps without the lock; holding it would keep the tasks apart and hide an
                // overlap.
                std::this_thread::sleep_for(5ms);
                std::lock_guard guard(log->lock);
                --log->running;
                return i * 10;
            },
            [&](int result) {
                // &= keeps a single wrong delivery visible to the end.
                onWindowThread &= QThread::currentThread() == qApp->thread();
                results.push_back(result);
            });
    }
    ASSERT_TRUE(WaitTurningEvents([&] { return results.size() == 6; }));
    EXPECT_EQ(results, (std::vector<int>{0, 10, 20, 30, 40, 50}));
    EXPECT_EQ(log->started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(log->mostAtOnce, 1);
    EXPECT_TRUE(onWindowThread);
    // Waited for, as the busy state may clear a little after the last result.
    EXPECT_TRUE(WaitTurningEvents([&] { return !runner.InOrderBusy(); }));
}

TEST(TaskRunner, OtherWorkGoesOnBesideInOrderWorkThatHangs) {
    TaskRunner runner;
    auto gate = std::make_shared<Gate>();
    bool hungDone = false;
    runner.RunInOrder([gate] { gate->Wait(); }, [&] { hungDone = true; });
    // Makes sure that the in-order task is really hanging before other work is started beside it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gate->entered.load(); }));
    bool otherDone = false;
    runner.Run([] { return 1; }, [&](int) { otherDone = true; });
    bool posted = false;
    runner.Poster()([&] { posted = true; });
    EXPECT_TRUE(WaitTurningEvents([&] { return otherDone && posted; }));
    EXPECT_FALSE(hungDone);
    EXPECT_TRUE(runner.InOrderBusy());
    // Releases the hung work, whose result must still be delivered because the runner was not
    // closed.
    gate->Open();
    EXPECT_TRUE(WaitTurningEvents([&] { return hungDone; }));
}

TEST(TaskRunner, CloseDropsPendingResultsAndLeavesHungWorkToEndIntoNothing) {
    // The gate and both flags are shared because the hung work and the last task outlive the
    // runner and its block.
    auto gate = std::make_shared<Gate>();
    auto lastRan = std::make_shared<std::atomic<bool>>(false);
    auto queuedRan = std::make_shared<std::atomic<bool>>(false);
    int delivered = 0;
    {
        TaskRunner runner;
        runner.RunInOrder([gate] { gate->Wait(); }, [&] { ++delivered; });
        runner.RunInOrder([queuedRan] { *queuedRan = true; }, [&] { ++delivered; });
        // Without this the first task might still be queued at the close and be dropped instead of
        // hanging.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return gate->entered.load(); }));
        // A result that is ready but not yet delivered is dropped too.
        auto ready = std::make_shared<std::atomic<bool>>(false);
        runner.Run([ready] { *ready = true; }, [&] { ++delivered; });
        // This wait turns no events, so the finished work's result stays undelivered until the
        // close.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ready->load(); }));
        const auto post = runner.Poster();

        // Gives up after 50 ms and returns false; the last task stays due and runs once the gate
        // opens.
        EXPECT_FALSE(runner.Close(50ms, [lastRan] { *lastRan = true; })) << "the hung task is not waited for";
        EXPECT_TRUE(runner.Closed());
        EXPECT_FALSE(lastRan->load()) << "the last task waits for the one under way";
        // A poster obtained before the close, and new work after it, must both come to nothing.
        post([&] { ++delivered; });
        runner.Run([] {}, [&] { ++delivered; });
    }
    // The runner is gone; its hung work ends now, and the last task after it.
    gate->Open();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return lastRan->load(); }));
    // Turns the event loop so that a delivery wrongly left in the queue would show in the count.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(queuedRan->load()) << "queued in-order work is dropped at the close";
}

// The window closes its runner from more than one place (the close box, then the destructor): a
// second close neither waits again nor drops the first one's last task; its own last task runs after.
TEST(TaskRunner, ASecondCloseDoesNotWaitAgainAndKeepsTheFirstOnesLastTask) {
    auto gate = std::make_shared<Gate>();
    auto order = std::make_shared<std::vector<int>>();
    auto orderLock = std::make_shared<std::mutex>();
    const auto note = [order, orderLock](int n) {
        return [order, orderLock, n] {
            std::lock_guard guard(*orderLock);
            order->push_back(n);
        };
    };
    int delivered = 0;
    {
        TaskRunner runner;
        runner.RunInOrder([gate] { gate->Wait(); }, [&] { ++delivered; });
        ASSERT_TRUE(testsupport::WaitUntil([&] { return gate->entered.load(); }));
        EXPECT_FALSE(runner.Close(50ms, note(1)));
        // Were it to wait again, it would wait for the hung task: an hour.
        auto second = std::async(std::launch::async, [&] { return runner.Close(1h, note(2)); });
        const bool returned = second.wait_for(10s) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the second close waits again";
        gate->Open();
        EXPECT_FALSE(second.get());
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        std::lock_guard guard(*orderLock);
        return order->size() == 2;
    }));
    QApplication::processEvents();
    std::lock_guard guard(*orderLock);
    EXPECT_EQ(*order, (std::vector<int>{1, 2}));
    EXPECT_EQ(delivered, 0);
}

TEST(TaskRunner, CloseWaitsForTheLastTaskWhenNothingHangs) {
    TaskRunner runner;
    bool closed = false;
    // True means the last task has finished, so it may write to a local variable by reference,
    // unlike in the hung case above.
    EXPECT_TRUE(runner.Close(10s, [&closed] { closed = true; }));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(runner.InOrderBusy());
}

TEST(TaskRunnerFailure, AThrowingTaskDeliversItsFailureAndTheQueueGoesOn) {
    TaskRunner runner;
    std::vector<window::TaskFailure> failures;
    bool onWindowThread = true;
    bool doneAfterThrow = false;
    int later = 0;
    const auto failed = [&](const window::TaskFailure& failure) {
        onWindowThread &= QThread::currentThread() == qApp->thread();
        failures.push_back(failure);
    };
    runner.RunInOrder([]() -> int { throw std::runtime_error("probe socket closed"); },
                      [&](int) { doneAfterThrow = true; }, failed);
    runner.RunInOrder([] { throw 42; }, [&] { doneAfterThrow = true; }, failed);
    // Without a failure handler a throw still ends quietly and does not stop the queue.
    runner.RunInOrder([] { throw std::logic_error("nobody listens"); }, [&] { doneAfterThrow = true; });
    runner.RunInOrder([] { return 7; }, [&](int value) { later = value; });
    runner.Run([]() -> int { throw std::runtime_error("beside"); }, [&](int) { doneAfterThrow = true; },
               failed);

    ASSERT_TRUE(WaitTurningEvents([&] { return later == 7 && failures.size() == 3; }));
    EXPECT_FALSE(doneAfterThrow);
    EXPECT_TRUE(onWindowThread);
    std::vector<std::string> reasons;
    for (const auto& failure : failures) reasons.push_back(failure.reason);
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(reasons, (std::vector<std::string>{"", "beside", "probe socket closed"}));
    const auto unknown =
        std::find_if(failures.begin(), failures.end(), [](const auto& f) { return f.reason.empty(); });
    ASSERT_NE(unknown, failures.end());
    EXPECT_EQ(unknown->kind, window::TaskFailure::Kind::UnknownException);
}

TEST(TaskRunnerFailure, AFailureAfterCloseIsDropped) {
    TaskRunner runner;
    bool failedCalled = false;
    runner.RunInOrder(
        [] {
            std::this_thread::sleep_for(50ms);
            throw std::runtime_error("late");
        },
        [] {}, [&](const window::TaskFailure&) { failedCalled = true; });
    runner.Close(10s);
    QApplication::processEvents();
    EXPECT_FALSE(failedCalled);
}

}  // namespace
}  // namespace korvane::ui
