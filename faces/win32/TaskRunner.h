#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

#include "window/TaskRunner.h"

namespace korvane::win32 {

// The window's slow work on threads of its own, each result brought back to the window thread:
// a finished task queues its result and posts kResultsReady to the window, whose procedure calls
// RunResults. After Close every result is dropped. Nothing is detached: the destructor waits for
// the threads, a task still running included.
class TaskRunner : public window::TaskRunner {
public:
    static constexpr UINT kResultsReady = WM_APP + 1;

    TaskRunner();
    ~TaskRunner() override;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // The window whose thread runs the results; set before the first task.
    void SetWindow(HWND window);
    // On the window thread, for kResultsReady: runs the results that have arrived.
    void RunResults();

    void Submit(Order order, Job job, Failed failed) override;
    std::function<void(std::function<void()>)> Poster() const override;
    bool Close(std::chrono::milliseconds limit, std::function<void()> last) override;
    bool InOrderBusy() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace korvane::win32
