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

}  // namespace korvane::window
