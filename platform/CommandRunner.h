#pragma once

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
    // Past this the command is killed and counts as timed out.
    std::chrono::milliseconds deadline{5000};
    // Standard output kept up to this many bytes; more is read and dropped, and reported.
    std::size_t outputCap = 1u << 20;
    // Standard error joins the output; otherwise it goes nowhere, and standard input is empty.
    bool withStandardError = false;
};

struct CommandResult {
    bool started = false;
    int startError = 0;  // the platform's error number when it did not start
    bool timedOut = false;
    bool outputCut = false;
    // The exit code when it exited; -1 when it was ended otherwise (on Linux `signal` says by which).
    int exitStatus = -1;
    int signal = 0;
    std::string output;

    bool Succeeded() const { return started && !timedOut && exitStatus == 0; }
};

// Runs the command and waits for it, at most its deadline (and the kill after it). Any thread; the
// child inherits no descriptor of ours besides its three standard ones.
CommandResult RunCommand(const CommandSpec& command);

// A regular file that this user may run.
bool IsExecutableFile(const std::string& path);

// The system tool `name` (ip, nft, setcap, sysctl…) from the system folders, whatever the caller's
// PATH: /usr/sbin, /usr/bin, /sbin, /bin. Nullopt when none holds it.
std::optional<std::string> FindSystemTool(std::string_view name);

}  // namespace korvane::platform
