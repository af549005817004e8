#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// One fixed command: an absolute path and its arguments, started without a shell.
struct CommandSpec {
    std::string program;
    std::vector<std::string> arguments;
    // Past this the command is killed (SIGKILL) and counts as timed out.
    std::chrono::milliseconds deadline{5000};
    // Standard output kept up to this many bytes; more is read and dropped, and reported.
    std::size_t outputCap = 1u << 20;
    // Standard error joins the output; otherwise it goes to /dev/null, as standard input comes from it.
    bool withStandardError = false;
};

struct CommandResult {
    bool started = false;
    int startError = 0;  // errno when it did not start
    bool timedOut = false;
    bool outputCut = false;
    // The exit code when it exited; -1 when a signal ended it (then `signal` says which).
    int exitStatus = -1;
    int signal = 0;
    std::string output;

    bool Succeeded() const { return started && !timedOut && exitStatus == 0; }
};

// Runs the command and waits for it, at most its deadline (and the kill after it). Any thread; the
// child inherits no descriptor of ours besides its three standard ones.
CommandResult RunCommand(const CommandSpec& command);

// A command that goes on running after the call, such as the capture helper.
struct KeptCommandSpec {
    std::string program;
    std::vector<std::string> arguments;
    // Descriptors of ours that the command gets as 3, 4, ... in this order; it gets no other.
    std::vector<int> passed;
};

struct KeptCommand {
    pid_t pid = -1;
    int output = -1;  // our end of its standard output (close-on-exec)
    int errors = -1;  // our end of its standard error (close-on-exec)
};

// Starts the command with standard input from /dev/null and pipes for its output and errors. The
// caller owns both ends and ends the command with EndKeptCommand. An errno when it did not start.
int StartKeptCommand(const KeptCommandSpec& command, KeptCommand* started);
// SIGKILL, then waits for it; its wait status. Closes neither pipe.
int EndKeptCommand(pid_t pid);

// The system tool `name` (ip, nft, setcap, sysctl…) from the system folders, whatever the caller's
// PATH: /usr/sbin, /usr/bin, /sbin, /bin. Nullopt when none holds it.
std::optional<std::string> FindSystemTool(std::string_view name);

}  // namespace korvane::platform
