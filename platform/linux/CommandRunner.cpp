#include "platform/CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/linux/ArgumentVector.h"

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

    std::vector<char*> argv = ArgumentVector(command.program, command.arguments);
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

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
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
