// The Qt task runner's failures: a task that throws brings its failure back to the window thread,
// and the in-order tasks after it still run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "faces/qt/TaskRunner.h"
#include "tests/support/WaitUntil.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;

template <class Predicate>
bool WaitTurningEvents(Predicate done, std::chrono::milliseconds limit = 10s) {
    return testsupport::WaitUntil(
        [&] {
            QApplication::processEvents();
            return done();
        },
        limit, 5ms);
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
