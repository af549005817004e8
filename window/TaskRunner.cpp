#include "window/TaskRunner.h"

namespace korvane::window {

TaskFailure CurrentTaskFailure() {
    TaskFailure failure;
    try {
        throw;
    } catch (const std::exception& error) {
        failure.kind = TaskFailure::Kind::Exception;
        failure.reason = error.what();
    } catch (...) {
        failure.kind = TaskFailure::Kind::UnknownException;
    }
    return failure;
}

std::function<void()> TaskRunner::RunCatching(Job& job, Failed& failed) {
    try {
        return job();
    } catch (...) {
        if (!failed) return {};
        return [failed = std::move(failed), failure = CurrentTaskFailure()] { failed(failure); };
    }
}

}  // namespace korvane::window
