#include "faces/win32/TaskRunner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace korvane::win32 {

namespace {

// More threads than cores: the tasks mostly wait (a keyring, a probe, a command), and a waiting
// task must not hold up the others.
constexpr std::size_t kMaxThreads = 16;

}  // namespace

struct TaskRunner::State : std::enable_shared_from_this<TaskRunner::State> {
    struct Task {
        Job job;
        Failed failed;
    };

    mutable std::mutex lock;
    std::condition_variable work;
    std::condition_variable idle;
    bool closed = false;
    bool ending = false;
    HWND window = nullptr;
    std::deque<Task> sideBySide;
    std::deque<Task> inOrder;
    bool inOrderRunning = false;
    std::size_t idleThreads = 0;
    std::vector<std::thread> threads;
    std::thread inOrderThread;
    std::deque<std::function<void()>> results;

    static std::function<void()> RunSafely(Task& task) { return RunCatching(task.job, task.failed); }

    void Deliver(std::function<void()> finish) {
        if (!finish) return;
        std::unique_lock guard(lock);
        if (closed) {
            guard.unlock();
            return;  // `finish` goes here, outside the lock
        }
        const bool wake = results.empty();
        results.push_back(std::move(finish));
        if (wake && window != nullptr) PostMessageW(window, kResultsReady, 0, 0);
    }

    void SideBySideLoop() {
        for (;;) {
            Task task;
            {
                std::unique_lock guard(lock);
                ++idleThreads;
                work.wait(guard, [&] { return ending || !sideBySide.empty(); });
                --idleThreads;
                if (sideBySide.empty()) return;
                task = std::move(sideBySide.front());
                sideBySide.pop_front();
            }
            Deliver(RunSafely(task));
        }
    }

    void InOrderLoop() {
        for (;;) {
            Task task;
            {
                std::unique_lock guard(lock);
                if (inOrder.empty()) {
                    inOrderRunning = false;
                    idle.notify_all();
                }
                work.wait(guard, [&] { return ending || !inOrder.empty(); });
                if (inOrder.empty()) return;
                inOrderRunning = true;
                task = std::move(inOrder.front());
                inOrder.pop_front();
            }
            Deliver(RunSafely(task));
        }
    }
};

TaskRunner::TaskRunner() : m_state(std::make_shared<State>()) {
    m_state->inOrderThread = std::thread([state = m_state.get()] { state->InOrderLoop(); });
}

TaskRunner::~TaskRunner() {
    Close(std::chrono::milliseconds(0), {});
    {
        std::lock_guard guard(m_state->lock);
        m_state->ending = true;
    }
    m_state->work.notify_all();
    m_state->inOrderThread.join();
    for (std::thread& thread : m_state->threads) thread.join();
}

void TaskRunner::SetWindow(HWND window) {
    std::lock_guard guard(m_state->lock);
    m_state->window = window;
    if (!m_state->results.empty()) PostMessageW(window, kResultsReady, 0, 0);
}

void TaskRunner::RunResults() {
    for (;;) {
        std::function<void()> finish;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->closed || m_state->results.empty()) return;
            finish = std::move(m_state->results.front());
            m_state->results.pop_front();
        }
        finish();
    }
}

void TaskRunner::Submit(Order order, Job job, Failed failed) {
    std::lock_guard guard(m_state->lock);
    if (m_state->closed) return;
    State::Task task{std::move(job), std::move(failed)};
    if (order == Order::InOrder) {
        m_state->inOrder.push_back(std::move(task));
        m_state->inOrderRunning = true;
    } else {
        m_state->sideBySide.push_back(std::move(task));
        if (m_state->idleThreads < m_state->sideBySide.size() && m_state->threads.size() < kMaxThreads)
            m_state->threads.emplace_back([state = m_state.get()] { state->SideBySideLoop(); });
    }
    m_state->work.notify_all();
}

std::function<void(std::function<void()>)> TaskRunner::Poster() const {
    return [state = m_state](std::function<void()> call) { state->Deliver(std::move(call)); };
}

bool TaskRunner::Close(std::chrono::milliseconds limit, std::function<void()> last) {
    std::deque<State::Task> dropped;
    std::deque<std::function<void()>> undelivered;
    std::unique_lock guard(m_state->lock);
    const bool first = !m_state->closed;
    if (first) {
        m_state->closed = true;
        dropped.swap(m_state->inOrder);
        undelivered.swap(m_state->results);
    }
    if (last) {
        m_state->inOrder.push_back({[last = std::move(last)]() -> std::function<void()> {
                                        last();
                                        return {};
                                    },
                                    {}});
        m_state->inOrderRunning = true;
        m_state->work.notify_all();
    }
    // A repeated close does not wait again: the first one already gave the tasks their time.
    const bool ended = m_state->idle.wait_for(guard, first ? limit : std::chrono::milliseconds(0),
                                              [&] { return !m_state->inOrderRunning; });
    guard.unlock();
    return ended;
}

bool TaskRunner::InOrderBusy() const {
    std::lock_guard guard(m_state->lock);
    return m_state->inOrderRunning;
}

}  // namespace korvane::win32
