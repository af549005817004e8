#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::discovery {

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
CommandResult RunCommand(const CommandSpec& spec);

// The system tool `name` (ip, nft, setcap, sysctl…) from the system folders, whatever the caller's
// PATH: /usr/sbin, /usr/bin, /sbin, /bin. Nullopt when none holds it.
std::optional<std::string> FindSystemTool(std::string_view name);

}  // namespace korvane::discovery
