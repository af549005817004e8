#include "tests/support/ChildProcess.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/windows/Process.h"
#include "platform/windows/WideText.h"
#include "tests/support/WaitUntil.h"

namespace korvane::testsupport {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

HANDLE OpenForChild(const std::string& path, bool write) {
    if (path.empty()) return nullptr;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(platform::Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::optional<int> ReadNumber(const std::string& path) {
    std::ifstream file(path);
    long long number = 0;
    if (!(file >> number)) return std::nullopt;
    return static_cast<int>(number);
}

std::atomic<int> g_children{0};

// A Linux program takes Unix paths; Wine turns a Windows path into one (a Unix path stays as it is).
std::string UnixPath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    using Convert = char*(CDECL*)(LPCWSTR);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return path;
    char* unix = convert(platform::Widen(path).c_str());
    if (!unix) return path;
    std::string converted = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return converted;
}

// Wine starts a Unix program in a process of its own and returns no handle of it.
bool StartUnix(const std::vector<std::string>& command, std::string& failure) {
    std::wstring line;
    for (const std::string& part : command) platform::AppendQuotedArgument(line, platform::Widen(part));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        failure = "cannot start " + command[0] + ": error " + std::to_string(GetLastError());
        return false;
    }
    if (info.hThread) CloseHandle(info.hThread);
    if (info.hProcess) CloseHandle(info.hProcess);
    return true;
}

}  // namespace

struct ChildProcess::State {
    ChildKind kind = ChildKind::Native;
    std::string failure;
    std::optional<int> status;
    // Native
    platform::StartedProcess started;
    // LabTool: lab_child.sh's files
    std::string stem;
    std::optional<int> pid;

    bool Running() const { return !status && failure.empty(); }

    void CloseHandles() {
        if (started.process) CloseHandle(started.process);
        if (started.job) CloseHandle(started.job);
        started = {};
    }

    // The Linux child's pid, once lab_child.sh has written it.
    std::optional<int> LabPid() {
        if (!pid) {
            WaitUntil([&] { return (pid = ReadNumber(stem + ".pid")).has_value(); },
                      std::chrono::seconds(20));
        }
        return pid;
    }

    void SignalLab(const char* name) {
        const std::optional<int> target = LabPid();
        if (!target) return;
        // Through lab_child.sh as well, so that the signal has been sent when this returns.
        ChildProcess kill(ChildKind::LabTool, {"kill", "-s", name, std::to_string(*target)}, {});
        kill.Wait();
    }
};

ChildProcess::ChildProcess(ChildKind kind, const std::vector<std::string>& command, const ChildFiles& files,
                           const std::vector<std::string>& extraEnv)
    : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.kind = kind;
    if (!extraEnv.empty()) {
        s.failure = "an extra environment for a child is not supported here";
        return;
    }
    if (kind == ChildKind::LabTool) {
        const std::string dir = Env("KORVANE_LAB_DIR").empty() ? "/tmp" : Env("KORVANE_LAB_DIR");
        s.stem = dir + "/child" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_children++);
        const auto file = [](const std::string& path) {
            return path.empty() ? std::string("-") : UnixPath(path);
        };
        std::vector<std::string> line = {
            "/bin/sh",
            Env("KORVANE_SOURCE_DIR") + "/tests/support/lab_child.sh",
            s.stem,
            file(files.input),
            file(files.output),
            !files.errors.empty() && files.errors == files.output ? "=" : file(files.errors)};
        line.insert(line.end(), command.begin(), command.end());
        StartUnix(line, s.failure);
        return;
    }
    const bool shared = !files.errors.empty() && files.errors == files.output;
    HANDLE input = OpenForChild(files.input, false);
    HANDLE output = OpenForChild(files.output, true);
    HANDLE errors = shared ? output : OpenForChild(files.errors, true);
    const auto closeFiles = [&] {
        for (HANDLE h : {input, output, shared ? nullptr : errors}) {
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        }
    };
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || errors == INVALID_HANDLE_VALUE) {
        s.failure =
            "cannot open the standard files of " + command[0] + ": error " + std::to_string(GetLastError());
        closeFiles();
        return;
    }
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const DWORD error = platform::StartProcess(command[0], arguments, input, output, errors, s.started);
    closeFiles();
    if (error != 0) {
        s.failure = "cannot start " + command[0] + ": error " + std::to_string(error);
    } else if (!s.started.process) {
        // Wine started a Unix program, which nothing here could wait for.
        s.failure = command[0] + " is not a Windows program: start it as a ChildKind::LabTool";
    }
}

ChildProcess::~ChildProcess() {
    if (m_state->Running()) {
        Terminate();
        Wait();
    }
    m_state->CloseHandles();
}

bool ChildProcess::Started() const {
    return m_state->failure.empty();
}

const std::string& ChildProcess::Failure() const {
    return m_state->failure;
}

std::optional<int> ChildProcess::Poll() {
    State& s = *m_state;
    if (!s.Running()) return s.status;
    if (s.kind == ChildKind::LabTool) {
        s.status = ReadNumber(s.stem + ".status");
    } else if (WaitForSingleObject(s.started.process, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(s.started.process, &code);
        s.status = static_cast<int>(code);
    }
    return s.status;
}

std::string ChildProcess::AsLines(std::string text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines.push_back(text[i]);
    }
    return lines;
}

int ChildProcess::Wait() {
    State& s = *m_state;
    if (!s.failure.empty()) return -1;
    if (s.kind == ChildKind::Native && !s.status) WaitForSingleObject(s.started.process, INFINITE);
    if (s.kind == ChildKind::LabTool && !s.status && !s.LabPid()) {
        s.failure = "lab_child.sh did not start " + s.stem;
        return -1;
    }
    while (!Poll()) Sleep(5);
    return *s.status;
}

void ChildProcess::Terminate() {
    State& s = *m_state;
    if (!s.Running()) return;
    if (s.kind == ChildKind::LabTool) {
        s.SignalLab("TERM");
    } else {
        // As SIGTERM's default action reports it.
        if (!s.started.job || !TerminateJobObject(s.started.job, 128 + 15))
            TerminateProcess(s.started.process, 128 + 15);
    }
}

void ChildProcess::Hangup() {
    if (m_state->Running() && m_state->kind == ChildKind::LabTool) m_state->SignalLab("HUP");
}

}  // namespace korvane::testsupport
