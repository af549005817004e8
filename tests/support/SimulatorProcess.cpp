#include "tests/support/SimulatorProcess.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/support/WaitUntil.h"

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

// Several simulators may run in one test, each with files of its own, and several tests in one lab.
std::atomic<int> g_started{0};

const std::string& ProcessToken() {
    static const std::string token = std::to_string(std::random_device{}() % 1000000000u);
    return token;
}

}  // namespace

std::string SimulatorProgram() {
    return Env("KORVANE_CAMSIM").empty() ? Env("KORVANE_BUILD_DIR") + "/tools/korvane-camsim"
                                         : Env("KORVANE_CAMSIM");
}

SimulatorProcess::SimulatorProcess(int segment, std::vector<std::string> arguments) {
    const std::string dir = Env("KORVANE_LAB_DIR").empty() ? "/tmp" : Env("KORVANE_LAB_DIR");
    const std::string stem = dir + "/camsim" + ProcessToken() + "-" + std::to_string(g_started++);
    m_logPath = stem + ".log";
    m_outputPath = stem + ".out";
    const std::string readyPath = stem + ".ready";
    std::vector<std::string> command = {Env("KORVANE_LABEXEC"), std::to_string(segment), SimulatorProgram()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--log", m_logPath, "--ready-file", readyPath});
    m_child = std::make_unique<ChildProcess>(ChildKind::LabTool, command,
                                             ChildFiles{"", m_outputPath, m_outputPath});
    if (!m_child->Started()) {
        m_failure = m_child->Failure();
        return;
    }
    bool ended = false;
    WaitUntil(
        [&] {
            std::error_code error;
            if (std::filesystem::exists(readyPath, error)) return m_started = true;
            return ended = m_child->Poll().has_value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5));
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
    if (!m_child) return -1;
    if (!m_child->Poll()) m_child->Terminate();
    return m_child->Wait();
}

void SimulatorProcess::Hangup() const {
    if (m_child) m_child->Hangup();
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
