#include "faces/qt/TaskRunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace korvane::ui {

namespace {

// One pool for every runner, owned by the application: its destruction waits for the tasks still
// running, so no thread outlives the program's end. More threads than cores, since its tasks mostly
// wait (a keyring, a probe, a command, a helper's start) and a waiting task must not hold up others.
QThreadPool* Pool() {
    static QPointer<QThreadPool> pool;
    if (pool.isNull()) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(16);
    }
    return pool.data();
}

}  // namespace

struct TaskRunner::State : std::enable_shared_from_this<TaskRunner::State> {
    mutable std::mutex lock;
    std::condition_variable idle;
    bool closed = false;
    // Where results are delivered; only reached under the lock while not closed.
    QObject* context = nullptr;
    struct Task {
        Job job;
        Failed failed;
    };
    std::deque<Task> inOrder;
    bool inOrderRunning = false;

    // A task that failed brings back its failure in place of its result.
    static std::function<void()> RunSafely(Task& task) { return RunCatching(task.job, task.failed); }

    void Deliver(std::function<void()> finish) {
        if (!finish) return;
        std::unique_lock guard(lock);
        if (closed) {
            guard.unlock();
            return;  // `finish` is destroyed here, outside the lock
        }
        // Queued calls whose receiver has been destroyed are dropped by Qt; a runner that is
        // closed but not yet destroyed drops them here.
        QMetaObject::invokeMethod(
            context,
            [self = shared_from_this(), finish = std::move(finish)]() mutable {
                {
                    std::lock_guard check(self->lock);
                    if (self->closed) return;
                }
                finish();
            },
            Qt::QueuedConnection);
    }

    // Runs the in-order tasks one after another until none is left; started when the first arrives.
    void DrainInOrder() {
        for (;;) {
            Task task;
            {
                std::lock_guard guard(lock);
                if (inOrder.empty()) {
                    inOrderRunning = false;
                    idle.notify_all();
                    return;
                }
                task = std::move(inOrder.front());
                inOrder.pop_front();
            }
            Deliver(RunSafely(task));
        }
    }

    // Called with the lock held.
    void StartDrainLocked() {
        if (inOrderRunning) return;
        inOrderRunning = true;
        Pool()->start([self = shared_from_this()] { self->DrainInOrder(); });
    }
};

TaskRunner::TaskRunner(QObject* parent) : QObject(parent), m_state(std::make_shared<State>()) {
    m_state->context = this;
    Pool();
}

TaskRunner::~TaskRunner() {
    Close(std::chrono::milliseconds(0));
}

void TaskRunner::Submit(Order order, Job job, Failed failed) {
    std::lock_guard guard(m_state->lock);
    if (m_state->closed) return;
    State::Task task{std::move(job), std::move(failed)};
    if (order == Order::InOrder) {
        m_state->inOrder.push_back(std::move(task));
        m_state->StartDrainLocked();
        return;
    }
    Pool()->start(
        [state = m_state, task = std::move(task)]() mutable { state->Deliver(State::RunSafely(task)); });
}

std::function<void(std::function<void()>)> TaskRunner::Poster() const {
    return [state = m_state](std::function<void()> call) { state->Deliver(std::move(call)); };
}

bool TaskRunner::Close(std::chrono::milliseconds limit, std::function<void()> last) {
    std::deque<State::Task> dropped;
    std::unique_lock guard(m_state->lock);
    const bool first = !m_state->closed;
    if (first) {
        m_state->closed = true;
        m_state->context = nullptr;
        dropped.swap(m_state->inOrder);
    }
    if (last) {
        m_state->inOrder.push_back({[last = std::move(last)]() -> std::function<void()> {
                                        last();
                                        return {};
                                    },
                                    {}});
        m_state->StartDrainLocked();
    }
    // A repeated close does not wait again: the first one already gave the tasks their time.
    const bool ended = m_state->idle.wait_for(guard, first ? limit : std::chrono::milliseconds(0),
                                              [&] { return !m_state->inOrderRunning; });
    guard.unlock();
    return ended;
}

bool TaskRunner::Closed() const {
    std::lock_guard guard(m_state->lock);
    return m_state->closed;
}

bool TaskRunner::InOrderBusy() const {
    std::lock_guard guard(m_state->lock);
    return m_state->inOrderRunning;
}

}  // namespace korvane::ui
