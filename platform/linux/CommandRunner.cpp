#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/CommandRunner.h"

extern char** environ;

namespace korvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

void Reap(pid_t pid, Clock::time_point end, CommandResult& result) {
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return;
        if (done == 0 && RemainingMs(end) == 0 && !result.timedOut) {
            result.timedOut = true;
            kill(pid, SIGKILL);
        }
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

}  // namespace

CommandResult RunCommand(const CommandSpec& command) {
    CommandResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.startError = errno;
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (command.withStandardError) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Whatever the caller's threads opened without close-on-exec stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    const Clock::time_point end = Clock::now() + command.deadline;
    const int spawned = posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        result.startError = spawned;
        return result;
    }
    result.started = true;

    char buffer[16384];
    for (;;) {
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        const int ready = poll(&waitFor, 1, RemainingMs(end));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const std::size_t room = command.outputCap - std::min(command.outputCap, result.output.size());
        const std::size_t got = static_cast<std::size_t>(n);
        result.output.append(buffer, std::min(room, got));
        if (got > room) result.outputCut = true;
    }
    close(pipeFds[0]);
    Reap(pid, end, result);
    return result;
}

int StartKeptCommand(const KeptCommandSpec& command, KeptCommand* started) {
    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) return errno;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        close(output[0]);
        close(output[1]);
        return error;
    }
    // Copies above the numbers they go to, so that no dup2 overwrites a descriptor still to be passed.
    const int firstFree = 3 + static_cast<int>(command.passed.size());
    std::vector<int> copies;
    int error = 0;
    for (const int fd : command.passed) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
        if (copy < 0) {
            error = errno;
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

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (error == 0)
        error = posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const int copy : copies) close(copy);
    close(output[1]);
    close(errors[1]);
    if (error != 0) {
        close(output[0]);
        close(errors[0]);
        return error;
    }
    *started = KeptCommand{pid, output[0], errors[0]};
    return 0;
}

int EndKeptCommand(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::optional<std::string> FindSystemTool(std::string_view name) {
    for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/"}) {
        std::string path = folder;
        path += name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return std::nullopt;
}

}  // namespace korvane::platform
