#include "transport/CaptureHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/CommandRunner.h"

namespace korvane::transport {

namespace {

using Clock = std::chrono::steady_clock;

enum class ReadResult { Done, Woken, Ended, TimedOut };

// Reads exactly `length` bytes unless the wake signal is raised, the pipe ends or `end` passes
// (nullopt: no end).
ReadResult ReadExactly(int fd, std::uint8_t* into, std::size_t length, const platform::WakeSignal* wake,
                       std::optional<Clock::time_point> end) {
    while (length > 0) {
        int timeoutMs = -1;
        if (end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*end - Clock::now()).count();
            if (left <= 0) return ReadResult::TimedOut;
            timeoutMs = static_cast<int>(left);
        }
        pollfd watched[2] = {{fd, POLLIN, 0}, {wake ? wake->Handle() : -1, POLLIN, 0}};
        const int n = poll(watched, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadResult::Ended;
        if (n == 0) return ReadResult::TimedOut;
        if (watched[1].revents) return ReadResult::Woken;
        const ssize_t got = read(fd, into, length);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return ReadResult::Ended;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return ReadResult::Done;
}

// What the helper wrote to its standard error so far; never waits.
std::string ReadWaiting(int fd) {
    std::string text;
    if (fd < 0) return text;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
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
    if (n <= 0) return {};
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    return std::filesystem::path(dir + "/../libexec/korvane/korvane-listen").lexically_normal().string();
}

bool CaptureHelper::Start(const std::string& path, const std::vector<platform::HelperSocket>& sockets,
                          Handler handler) {
    Stop();
    HelperStatus status;
    status.path = path;
    const auto finish = [this, &status](bool running) {
        std::lock_guard guard(m_statusLock);
        m_status = status;
        return running;
    };
    if (path.empty() || sockets.empty() || sockets.size() > static_cast<std::size_t>(kCaptureMaxSockets))
        return finish(false);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) {
        status.state = HelperState::Missing;
        return finish(false);
    }
    const auto started = Clock::now();

    platform::KeptCommandSpec command;
    command.program = path;
    std::string interfaces;
    for (const platform::HelperSocket& socket : sockets) {
        command.passed.push_back(socket.fd);
        interfaces += (interfaces.empty() ? "" : ",") + std::to_string(socket.interfaceIndex);
    }
    command.arguments = {"--sockets", std::to_string(sockets.size()), "--interfaces", interfaces};
    platform::KeptCommand helper;
    if (const int error = platform::StartKeptCommand(command, &helper); error != 0) {
        status.state = error == EACCES || error == ENOENT ? HelperState::Missing : HelperState::Failed;
        status.detail = std::string("cannot start: ") + std::strerror(error);
        return finish(false);
    }

    std::uint8_t ready[kCaptureHeaderSize];
    CaptureHeader header;
    const ReadResult got =
        ReadExactly(helper.output, ready, sizeof ready, nullptr, started + kHelperStartDeadline);
    if (got != ReadResult::Done || !DecodeCaptureHeader(ready, header) || header.destinationPort != 0 ||
        header.length != 0) {
        const int waited = platform::EndKeptCommand(helper.pid);
        status.detail = ReadWaiting(helper.errors);
        close(helper.output);
        close(helper.errors);
        const bool denied = WIFEXITED(waited) && WEXITSTATUS(waited) == kCaptureExitNoPermission;
        status.state = denied ? HelperState::NoCapability : HelperState::Failed;
        if (got == ReadResult::TimedOut && status.detail.empty()) {
            status.detail = "not ready within " + std::to_string(kHelperStartDeadline.count()) + " ms";
        } else if (got == ReadResult::Done && status.detail.empty()) {
            status.detail = "its first frame was no ready frame";
        }
        return finish(false);
    }
    status.startMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    status.state = HelperState::Running;
    finish(true);
    m_pid = helper.pid;
    m_output = helper.output;
    m_errors = helper.errors;
    m_handler = std::move(handler);
    m_wake = std::make_unique<platform::WakeSignal>();
    try {
        m_reader = std::thread(&CaptureHelper::ReadLoop, this);
    } catch (const std::system_error&) {
        Stop();
        std::lock_guard guard(m_statusLock);
        m_status.state = HelperState::Failed;
        m_status.detail = "no thread for its reader";
        return false;
    }
    return true;
}

HelperStatus CaptureHelper::Status() const {
    std::lock_guard guard(m_statusLock);
    return m_status;
}

void CaptureHelper::FailWhileRunning(const std::string& why) {
    // Reaped by Stop; until then the number cannot go to another process.
    kill(m_pid, SIGKILL);
    std::string detail = why;
    const std::string own = ReadWaiting(m_errors);
    if (!own.empty()) detail += ": " + own;
    std::lock_guard guard(m_statusLock);
    m_status.state = HelperState::Failed;
    m_status.detail = detail;
}

void CaptureHelper::ReadLoop() {
    std::uint8_t header[kCaptureHeaderSize];
    std::uint8_t payload[kMaxCapturePayload];
    for (;;) {
        CaptureHeader decoded;
        ReadResult got = ReadExactly(m_output, header, sizeof header, m_wake.get(), std::nullopt);
        if (got == ReadResult::Done && !DecodeCaptureHeader(header, decoded)) {
            // A stream that is out of step cannot be trusted from here on.
            FailWhileRunning("its output broke off (a frame without its header)");
            return;
        }
        if (got == ReadResult::Done)
            got = ReadExactly(m_output, payload, decoded.length, m_wake.get(), std::nullopt);
        if (got == ReadResult::Woken) return;
        if (got != ReadResult::Done) {
            FailWhileRunning("it ended");
            return;
        }
        if (decoded.destinationPort != 0 && m_handler) m_handler(CapturedDatagram{decoded, payload});
    }
}

void CaptureHelper::Stop() {
    if (m_wake) m_wake->Raise();
    if (m_reader.joinable()) m_reader.join();
    if (m_output >= 0) {
        // The helper ends when its pipe closes; the kill only makes that certain.
        close(m_output);
        m_output = -1;
    }
    if (m_pid > 0) {
        platform::EndKeptCommand(m_pid);
        m_pid = -1;
    }
    if (m_errors >= 0) {
        close(m_errors);
        m_errors = -1;
    }
    m_wake.reset();
    m_handler = nullptr;
    std::lock_guard guard(m_statusLock);
    if (m_status.state == HelperState::Running) m_status.state = HelperState::Disabled;
}

}  // namespace korvane::transport
