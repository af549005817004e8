#include "platform/KeptCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/ArgumentVector.h"
#include "platform/linux/Descriptor.h"

extern char** environ;

namespace korvane::platform {

namespace {

void CloseHandle(NativeHandle& handle) {
    if (handle != kNoHandle) close(Fd(handle));
    handle = kNoHandle;
}

}  // namespace

std::unique_ptr<KeptCommand> KeptCommand::Start(const KeptCommandSpec& command, int* error) {
    const auto fail = [error](int number) -> std::unique_ptr<KeptCommand> {
        if (error) *error = number;
        return nullptr;
    };
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) return fail(errno);
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int number = errno;
        close(output[0]);
        close(output[1]);
        return fail(number);
    }
    // Copies above the numbers they go to, so that no dup2 overwrites a descriptor still to be passed.
    const int firstFree = 3 + static_cast<int>(command.passed.size());
    std::vector<int> copies;
    int failure = 0;
    for (const NativeHandle passed : command.passed) {
        const int copy = fcntl(Fd(passed), F_DUPFD_CLOEXEC, firstFree);
        if (copy < 0) {
            failure = errno;
            break;
        }
        copies.push_back(copy);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, copies[i], 3 + static_cast<int>(i));
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);

    std::vector<char*> argv = ArgumentVector(command.program, command.arguments);
    pid_t pid = -1;
    if (failure == 0)
        failure = posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const int copy : copies) close(copy);
    close(output[1]);
    close(errors[1]);
    if (failure != 0) {
        close(output[0]);
        close(errors[0]);
        return fail(failure);
    }
    std::unique_ptr<KeptCommand> started(new KeptCommand);
    started->m_process = pid;
    started->m_output = output[0];
    started->m_errors = errors[0];
    return started;
}

KeptCommand::~KeptCommand() {
    End();
    CloseHandle(m_errors);
}

KeptCommand::ReadResult KeptCommand::ReadOutput(std::uint8_t* into, std::size_t length,
                                                const WakeSignal* wake,
                                                std::optional<std::chrono::steady_clock::time_point> end) {
    while (length > 0) {
        int timeoutMs = -1;
        if (end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return ReadResult::TimedOut;
            timeoutMs = static_cast<int>(left);
        }
        pollfd watched[2] = {{Fd(m_output), POLLIN, 0}, {wake ? Fd(wake->Handle()) : -1, POLLIN, 0}};
        const int n = poll(watched, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Ended;
        if (n == 0) return ReadResult::TimedOut;
        if (watched[1].revents) return ReadResult::Woken;
        const ssize_t got = read(Fd(m_output), into, length);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return ReadResult::Ended;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return ReadResult::Done;
}

std::string KeptCommand::WaitingErrors() {
    std::string text;
    if (m_errors == kNoHandle) return text;
    const int fd = Fd(m_errors);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() > 4096) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

void KeptCommand::Kill() {
    // Reaped by End; until then the number cannot go to another process.
    if (!m_ended) kill(static_cast<pid_t>(m_process), SIGKILL);
}

std::optional<int> KeptCommand::End() {
    // The command ends when its pipe closes; the kill only makes that certain.
    CloseHandle(m_output);
    if (m_ended) return std::nullopt;
    m_ended = true;
    const auto pid = static_cast<pid_t>(m_process);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

}  // namespace korvane::platform
