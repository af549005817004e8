#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "window/TaskRunner.h"

namespace korvane::ui {

// Runs slow work off the window thread and brings each result back to it. Work runs on a pool
// thread; its `done` runs later on the thread of this object, unless the runner was closed first,
// in which case the result is dropped. Work must not reach the window: it gets what it needs by
// value or by shared_ptr, so that it may outlive the window. Nothing is detached; the pool's
// threads end with the application.
//
// Two kinds of task: Run starts at once beside any other; RunInOrder waits for the tasks given
// to RunInOrder before it, so that such tasks (the device list's channel work) run one at a time,
// in the order given. A task that throws brings back its failure instead of its result (`failed`),
// so that whoever waits for it hears of it.
class TaskRunner : public QObject, public window::TaskRunner {
    Q_OBJECT

public:
    explicit TaskRunner(QObject* parent = nullptr);
    ~TaskRunner() override;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    template <class Work, class Done>
    void Run(Work work, Done done, Failed failed = {}) {
        Submit(Order::SideBySide, Bind(std::move(work), std::move(done)), std::move(failed));
    }
    template <class Work, class Done>
    void RunInOrder(Work work, Done done, Failed failed = {}) {
        Submit(Order::InOrder, Bind(std::move(work), std::move(done)), std::move(failed));
    }

    void Submit(Order order, Job job, Failed failed) override;
    // A function any thread may call to have `call` run on this object's thread; calls that arrive
    // after Close are dropped.
    std::function<void(std::function<void()>)> Poster() const override;

    // Drops every result not yet delivered and every in-order task not yet started, then runs
    // `last` as the final in-order task (after the one under way, if any). Waits for it at most
    // `limit`; a task still running then finishes into a dropped result, and `last` runs after it
    // on the pool. True when every in-order task had ended within the limit. Safe to repeat.
    bool Close(std::chrono::milliseconds limit, std::function<void()> last = {}) override;
    bool Closed() const;

    // True while an in-order task is queued or running (tests wait on it).
    bool InOrderBusy() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace korvane::ui
