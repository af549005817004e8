#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NativeHandle.h"
#include "platform/WakeSignal.h"

namespace korvane::platform {

struct KeptCommandSpec {
    std::string program;
    std::vector<std::string> arguments;
    // Sockets of ours that the command gets as its first handles after the standard three, in this
    // order (3, 4, ... on Linux); it gets no other.
    std::vector<NativeHandle> passed;
};

// A command that goes on running after its start, such as the capture helper: standard input
// empty, its output and errors read through pipes. One thread reads the output; the owner kills and
// ends it. The destructor ends it when End was not called.
class KeptCommand {
public:
    // nullptr with the platform's error number in *error when it did not start.
    static std::unique_ptr<KeptCommand> Start(const KeptCommandSpec& command, int* error);
    ~KeptCommand();
    KeptCommand(const KeptCommand&) = delete;
    KeptCommand& operator=(const KeptCommand&) = delete;

    enum class ReadResult { Done, Woken, Ended, TimedOut };
    // Exactly `length` bytes of its output, unless `wake` (when given) is raised, the output ends
    // or `end` passes (nullopt: no end).
    ReadResult ReadOutput(std::uint8_t* into, std::size_t length, const WakeSignal* wake,
                          std::optional<std::chrono::steady_clock::time_point> end);
    // What it wrote to its errors so far, line ends at the end dropped; never waits.
    std::string WaitingErrors();
    // Kills it without waiting; End waits for it.
    void Kill();
    // Closes our end of its output, kills it and waits for it: its exit code when it had exited by
    // itself, nullopt when it was killed.
    std::optional<int> End();

private:
    KeptCommand() = default;
    std::intptr_t m_process = -1;
    NativeHandle m_output = kNoHandle;
    NativeHandle m_errors = kNoHandle;
    bool m_ended = false;
};

}  // namespace korvane::platform
