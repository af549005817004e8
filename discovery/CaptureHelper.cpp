#include "discovery/CaptureHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace korvane::discovery {

namespace {

constexpr int kReadyTimeoutMs = 5000;

// Reads exactly `length` bytes unless the wake signal is raised or the pipe ends.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t length, const WakeSignal* wake, int timeoutMs) {
    while (length > 0) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {wake ? wake->Handle() : -1, POLLIN, 0}};
        const int n = poll(watched, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || watched[1].revents) return false;
        const ssize_t got = read(fd, into, length);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() > 4096) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

CaptureHelper::~CaptureHelper() {
    Stop();
}

std::string CaptureHelper::DefaultPath() {
    if (const char* setting = std::getenv("KORVANE_LISTEN"); setting && std::strcmp(setting, "off") == 0)
        return {};
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminating zero, so the string below is built from the returned length.
    if (n <= 0) return {};
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    // For a program at /usr/bin/app this gives /usr/libexec/korvane/korvane-listen.
    return std::filesystem::path(dir + "/../libexec/korvane/korvane-listen").lexically_normal().string();
}

bool CaptureHelper::Start(const std::string& path, const std::vector<std::string>& interfaces,
                          const std::vector<std::uint16_t>& ports, Handler handler) {
    Stop();
    m_status = HelperStatus{};
    m_status.path = path;
    if (path.empty() || interfaces.empty() || ports.empty()) return false;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        m_status.state = HelperState::Missing;
        return false;
    }
    const auto started = std::chrono::steady_clock::now();

    int output[2], errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        m_status.state = HelperState::Failed;
        m_status.detail = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        m_status.state = HelperState::Failed;
        m_status.detail = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> arguments{path};
    for (const std::string& name : interfaces) {
        arguments.push_back("--interface");
        arguments.push_back(name);
    }
    for (const std::uint16_t port : ports) {
        arguments.push_back("--port");
        arguments.push_back(std::to_string(port));
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    close(errors[1]);
    if (spawned != 0) {
        close(output[0]);
        close(errors[0]);
        m_status.state = spawned == EACCES || spawned == ENOENT ? HelperState::Missing : HelperState::Failed;
        m_status.detail = std::string("cannot start: ") + std::strerror(spawned);
        return false;
    }

    std::uint8_t ready[kCaptureHeaderSize];
    CaptureHeader header;
    if (!ReadExactly(output[0], ready, sizeof ready, nullptr, kReadyTimeoutMs) ||
        !DecodeCaptureHeader(ready, header) || header.destinationPort != 0 || header.length != 0) {
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status.detail = ReadAll(errors[0]);
        close(output[0]);
        close(errors[0]);
        const bool denied = WIFEXITED(status) && WEXITSTATUS(status) == kCaptureExitNoPermission;
        m_status.state = denied ? HelperState::NoCapability : HelperState::Failed;
        return false;
    }
    close(errors[0]);
    m_status.startMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    m_status.state = HelperState::Running;
    m_pid = pid;
    m_output = output[0];
    m_handler = std::move(handler);
    m_wake = std::make_unique<WakeSignal>();
    try {
        m_reader = std::thread(&CaptureHelper::ReadLoop, this);
    } catch (const std::system_error&) {
        Stop();
        m_status.state = HelperState::Failed;
        m_status.detail = "no thread for its reader";
        return false;
    }
    return true;
}

void CaptureHelper::ReadLoop() {
    std::uint8_t header[kCaptureHeaderSize];
    std::uint8_t payload[kMaxCapturePayload];
    for (;;) {
        CaptureHeader decoded;
        if (!ReadExactly(m_output, header, sizeof header, m_wake.get(), -1)) break;
        // A stream that is out of step cannot be trusted from here on.
        if (!DecodeCaptureHeader(header, decoded)) break;
        if (!ReadExactly(m_output, payload, decoded.length, m_wake.get(), -1)) break;
        if (decoded.destinationPort != 0 && m_handler) m_handler(CapturedDatagram{decoded, payload});
    }
}

void CaptureHelper::Stop() {
    if (m_wake) m_wake->Raise();
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) {
        // The helper ends when its pipe closes; the signal only makes that quicker.
        close(m_output);
        m_output = -1;
    }
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_wake.reset();
    m_handler = nullptr;
    if (m_status.state == HelperState::Running) m_status.state = HelperState::Disabled;
}

}  // namespace korvane::discovery
