#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace korvane::window {

// Why a task ended without its result: it threw.
struct TaskFailure {
    enum class Kind { Exception, UnknownException };
    Kind kind = Kind::UnknownException;
    // The exception's own words (what()), for the message's detail; empty for an unknown one.
    std::string reason;
};

// The failure of the exception being handled; call only inside a catch block.
TaskFailure CurrentTaskFailure();

// What the window model hands slow work to; each face provides one. Work runs off the window
// thread; what it returns, or `failed` when it threw, runs later on the window thread, unless the
// runner was closed first, in which case both are dropped. Work must not reach the window: it
// gets what it needs by value or by shared_ptr, so that it may outlive the window.
class TaskRunner {
public:
    enum class Order {
        SideBySide,  // starts at once beside any other
        InOrder,     // waits for the in-order tasks before it: one at a time, in the order given
    };
    // Runs off the window thread; returns what is to run on the window thread (may be empty).
    using Job = std::function<std::function<void()>()>;
    using Failed = std::function<void(const TaskFailure&)>;

    virtual ~TaskRunner() = default;

    virtual void Submit(Order order, Job job, Failed failed) = 0;
    // A function any thread may call to have `call` run on the window thread; calls that arrive
    // after Close are dropped.
    virtual std::function<void(std::function<void()>)> Poster() const = 0;
    // Drops every result not yet delivered and every in-order task not yet started, then runs
    // `last` as the final in-order task. Waits for it at most `limit`; true when every in-order
    // task had ended within it. Safe to repeat.
    virtual bool Close(std::chrono::milliseconds limit, std::function<void()> last) = 0;
    // True while an in-order task is queued or running.
    virtual bool InOrderBusy() const = 0;

    // Runs `job` off the window thread for a runner: what it returns, or when it threw, `failed`
    // with its failure (nothing when there is no `failed`).
    static std::function<void()> RunCatching(Job& job, Failed& failed);

    // `work` off the window thread, then `done` with its result on it (or `failed`).
    template <class Work, class Done>
    void Run(Order order, Work work, Done done, Failed failed) {
        Submit(order, Bind(std::move(work), std::move(done)), std::move(failed));
    }

    template <class Work, class Done>
    static Job Bind(Work work, Done done) {
        return [work = std::move(work), done = std::move(done)]() mutable -> std::function<void()> {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                return [done = std::move(done)]() mutable { done(); };
            } else {
                auto result = work();
                return [done = std::move(done), result = std::move(result)]() mutable {
                    done(std::move(result));
                };
            }
        };
    }
};

}  // namespace korvane::window
