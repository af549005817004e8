#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace korvane::testsupport {

// One line of korvane-camsim's --log.
struct LogLine {
    long long t = 0;
    std::string iface;
    std::string src;
    unsigned srcPort = 0;
    std::string dst;
    std::size_t len = 0;
    std::string hex;
};

// The korvane-camsim to start: $KORVANE_CAMSIM (the Linux build's, for the Windows build's tests),
// else the one of $KORVANE_BUILD_DIR.
std::string SimulatorProgram();

// korvane-camsim started in segment `segment` of the lab (through $KORVANE_LABEXEC) with
// `arguments`, its --log and --ready-file in the lab's folder, standard output and error in a file
// beside them. The constructor waits until it is ready; the destructor stops it (SIGTERM). Under
// Wine it is a Linux program of the lab, started through lab_child.sh.
class SimulatorProcess {
public:
    SimulatorProcess(int segment, std::vector<std::string> arguments);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // False when it did not get ready; the reason (with its output) is in Failure().
    bool Started() const { return m_started; }
    const std::string& Failure() const { return m_failure; }
    // Its standard output and error so far.
    std::string Output() const;

    std::vector<LogLine> Log() const;
    // Its --log file, for the lines Log() does not parse (the ONVIF requests).
    const std::string& LogPath() const { return m_logPath; }
    // Waits until `predicate` holds for the log or the time is up; returns the last log read.
    std::vector<LogLine> WaitForLog(const std::function<bool(const std::vector<LogLine>&)>& predicate,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // SIGHUP: it reads its cameras again.
    void Hangup() const;
    // SIGTERM, then its exit status (128 + signal when a signal ended it); -1 when it never ran.
    // Repeated calls return the first status.
    int Stop();

private:
    std::unique_ptr<ChildProcess> m_child;
    bool m_started = false;
    std::string m_failure;
    std::string m_logPath;
    std::string m_outputPath;
};

}  // namespace korvane::testsupport
