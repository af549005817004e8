#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "faces/win32/TaskRunner.h"

namespace korvane::win32 {
namespace {

using namespace std::chrono_literals;

// A message-only window whose procedure runs the runner's results, as the main window's does.
class ResultWindow {
public:
    explicit ResultWindow(TaskRunner& runner) {
        WNDCLASSW kind{};
        kind.lpfnWndProc = &ResultWindow::Procedure;
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"KorvaneTaskRunnerTest";
        RegisterClassW(&kind);
        m_window = CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   kind.hInstance, nullptr);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&runner));
        runner.SetWindow(m_window);
    }
    ~ResultWindow() { DestroyWindow(m_window); }

    // Runs what has been posted until `done` holds or `limit` has passed.
    template <class Done>
    bool PumpUntil(Done done, std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        MSG message;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return done();
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == TaskRunner::kResultsReady) {
            reinterpret_cast<TaskRunner*>(GetWindowLongPtrW(window, GWLP_USERDATA))->RunResults();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
};

TEST(Win32TaskRunner, RunsInOrderWorkOffTheWindowThreadAndItsResultsOnIt) {
    TaskRunner runner;
    ResultWindow window(runner);
    const std::thread::id windowThread = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> workOnWindowThread{false};
    bool resultsOnWindowThread = true;
    for (int i = 1; i <= 3; ++i) {
        runner.Run(
            window::TaskRunner::Order::InOrder,
            [&, i] {
                if (std::this_thread::get_id() == windowThread) workOnWindowThread = true;
                return i;
            },
            [&](int done) {
                resultsOnWindowThread = resultsOnWindowThread && std::this_thread::get_id() == windowThread;
                order.push_back(done);
            },
            {});
    }
    ASSERT_TRUE(window.PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(workOnWindowThread);
    EXPECT_TRUE(resultsOnWindowThread);
    EXPECT_FALSE(runner.InOrderBusy());
}

TEST(Win32TaskRunner, ATaskThatThrowsBringsBackItsFailure) {
    TaskRunner runner;
    ResultWindow window(runner);
    std::optional<window::TaskFailure> failure;
    runner.Run(
        window::TaskRunner::Order::SideBySide, []() -> int { throw std::runtime_error("no route"); },
        [](int) {}, [&](const window::TaskFailure& failed) { failure = failed; });
    ASSERT_TRUE(window.PumpUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(failure->kind, window::TaskFailure::Kind::Exception);
    EXPECT_EQ(failure->reason, "no route");
}

TEST(Win32TaskRunner, WhatFinishesAfterCloseIsDropped) {
    auto runner = std::make_unique<TaskRunner>();
    ResultWindow window(*runner);
    std::latch release(1);
    bool delivered = false;
    bool posted = false;
    bool lastRan = false;
    runner->Run(
        window::TaskRunner::Order::SideBySide, [&] { release.wait(); }, [&] { delivered = true; }, {});
    const auto post = runner->Poster();
    EXPECT_TRUE(runner->Close(1s, [&] { lastRan = true; }));
    EXPECT_TRUE(lastRan);
    post([&] { posted = true; });
    release.count_down();
    // Its destruction waits for the task's thread: whatever it would deliver has been handed over.
    runner.reset();
    window.PumpUntil([] { return false; }, 100ms);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(posted);
}

}  // namespace
}  // namespace korvane::win32
