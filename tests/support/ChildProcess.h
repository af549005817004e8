#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::testsupport {

// Where a test's child program comes from. On Linux both start alike. A Windows test under Wine
// starts a program of its own build as Windows does, and the lab's Linux programs (korvane-camsim,
// labexec.sh) through Wine's start of a Unix program, which hands back no process: a Linux shell
// (lab_child.sh) keeps that child's pid and status in files beside its output.
enum class ChildKind { Native, LabTool };

// The child's standard files; "" is none (the null device). `errors` equal to `output` shares one file.
struct ChildFiles {
    std::string input;
    std::string output;
    std::string errors;
};

// A child process of a test, ended (SIGTERM) and waited for when it goes.
class ChildProcess {
public:
    // `command` starts with the program (looked up on PATH unless a path); `extraEnv` ("K=V") comes
    // before the environment.
    ChildProcess(ChildKind kind, const std::vector<std::string>& command, const ChildFiles& files,
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when it could not be started; why is in Failure().
    bool Started() const;
    const std::string& Failure() const;
    // Its status once it has ended (the exit code, 128 + signal when a signal ended it); none while it
    // runs. Repeated calls return the first status.
    std::optional<int> Poll();
    // Waits for the end; -1 when it never ran.
    int Wait();
    // SIGTERM, or SIGHUP (korvane-camsim reads its cameras again).
    void Terminate();
    void Hangup();

    // A child's text output with this platform's line ends made "\n" (a Windows program's C runtime
    // writes "\r\n").
    static std::string AsLines(std::string text);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace korvane::testsupport
