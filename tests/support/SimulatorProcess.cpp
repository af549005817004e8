/*
 * Launches korvane-camsim through the lab's launcher and reads back what it writes to its files.
 * The constructor spawns it and polls for the ready file, noticing an early end on the way. From
 * then on m_pid is positive only while there is a child still to be waited for, and m_status keeps
 * the wait status that Stop decodes. Output and the log readers open their files afresh on each
 * call, so they work both during the run and after it.
 */
#include "tests/support/SimulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/WaitUntil.h"

extern char** environ;

namespace korvane::testsupport {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Takes a line only when it consists of exactly six key=value fields. Unknown keys count too, so a
// known line with an extra field is refused, as is one holding a word without '='.
bool ParseLogLine(const std::string& text, LogLine& line) {
    std::istringstream in(text);
    std::string field;
    int seen = 0;
    while (in >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = field.substr(0, eq);
        const std::string value = field.substr(eq + 1);
        if (key == "t") {
            line.t = std::stoll(value);
        } else if (key == "if") {
            line.iface = value;
        } else if (key == "src") {
            // Splits at the last colon, so "host:8000" gives src "host" and srcPort 8000.
            const auto colon = value.rfind(':');
            line.src = value.substr(0, colon);
            line.srcPort = static_cast<unsigned>(std::stoul(value.substr(colon + 1)));
        } else if (key == "dst") {
            line.dst = value;
        } else if (key == "len") {
            line.len = std::stoul(value);
        } else if (key == "hex") {
            line.hex = value;
        }
        ++seen;
    }
    return seen == 6;
}

// Several simulators may run in one test, each with files of its own.
std::atomic<int> g_started{0};

}  // namespace

SimulatorProcess::SimulatorProcess(int segment, std::vector<std::string> arguments) {
    const std::string dir = Env("KORVANE_LAB_DIR").empty() ? "/tmp" : Env("KORVANE_LAB_DIR");
    // The process id keeps test binaries running side by side apart, the counter the simulators
    // within one: process 812's second gets the stem camsim812-1.
    const std::string stem = dir + "/camsim" + std::to_string(getpid()) + "-" + std::to_string(g_started++);
    m_logPath = stem + ".log";
    m_outputPath = stem + ".out";
    const std::string readyPath = stem + ".ready";
    std::vector<std::string> command = {Env("KORVANE_LABEXEC"), std::to_string(segment),
                                        Env("KORVANE_BUILD_DIR") + "/tools/korvane-camsim"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--log", m_logPath, "--ready-file", readyPath});
    // The pointers refer to the strings inside command, which must stay unchanged until the spawn;
    // the closing null marks the end of the list.
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open above: descriptor 2 becomes a copy of what 1 is at that moment, so both
    // streams end up in the one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so KORVANE_LABEXEC has to hold a path. It returns the
    // error number instead of setting errno.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        m_failure = "cannot start " + command[0] + ": " + std::strerror(spawned);
        return;
    }
    bool ended = false;
    WaitUntil(
        [&] {
            struct stat info {};
            // The assignment is meant: it records the start and ends the wait. A process that got
            // ready and then ended still counts as started, and Stop collects its status.
            if (stat(readyPath.c_str(), &info) == 0) return m_started = true;
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                // The child is already reaped here, so its id must not be signalled or waited for
                // again; m_status keeps how it ended.
                m_pid = -1;
                ended = true;
            }
            return ended;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5));
    // After a timeout the child is still running, and Stop or the destructor ends it.
    if (!m_started)
        m_failure =
            (ended ? "korvane-camsim ended early: " : "korvane-camsim did not get ready: ") + Output();
}

SimulatorProcess::~SimulatorProcess() {
    Stop();
}

std::string SimulatorProcess::Output() const {
    std::ifstream file(m_outputPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

int SimulatorProcess::Stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, &m_status, 0);
        m_pid = -1;
    }
    if (m_status == -1) return -1;
    // An exit with status 3 gives 3; an end by SIGTERM, signal 15, gives 143.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
}

void SimulatorProcess::Signal(int signal) const {
    // The check matters because kill with -1 would signal every process this one is permitted to
    // signal.
    if (m_pid > 0) kill(m_pid, signal);
}

std::vector<LogLine> SimulatorProcess::Log() const {
    std::vector<LogLine> lines;
    std::ifstream file(m_logPath);
    std::string text;
    while (std::getline(file, text)) {
        LogLine line;
        if (ParseLogLine(text, line)) lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<LogLine> SimulatorProcess::WaitForLog(
    const std::function<bool(const std::vector<LogLine>&)>& predicate,
    std::chrono::milliseconds limit) const {
    std::vector<LogLine> lines;
    // Keeps each log it reads, so the caller gets the very lines the predicate last judged, even
    // when time ran out.
    WaitUntil([&] { return predicate(lines = Log()); }, limit);
    return lines;
}

}  // namespace korvane::testsupport
