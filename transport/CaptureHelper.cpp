#include "transport/CaptureHelper.h"

#include <optional>
#include <system_error>

#include "platform/CaptureHelperPath.h"
#include "platform/CommandRunner.h"
#include "platform/SystemError.h"

namespace korvane::transport {

using Clock = std::chrono::steady_clock;
using ReadResult = platform::KeptCommand::ReadResult;

CaptureHelper::~CaptureHelper() {
    Stop();
}

std::string CaptureHelper::DefaultPath() {
    return platform::CaptureHelperPath();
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
    if (!platform::IsExecutableFile(path)) {
        status.state = HelperState::Missing;
        return finish(false);
    }
    const auto started = Clock::now();

    platform::KeptCommandSpec command;
    command.program = path;
    std::string interfaces;
    for (const platform::HelperSocket& socket : sockets) {
        command.passed.push_back(socket.socket);
        interfaces += (interfaces.empty() ? "" : ",") + std::to_string(socket.interfaceIndex);
    }
    command.arguments = {"--sockets", std::to_string(sockets.size()), "--interfaces", interfaces};
    int error = 0;
    std::unique_ptr<platform::KeptCommand> helper = platform::KeptCommand::Start(command, &error);
    if (!helper) {
        const platform::SystemError why = platform::ErrorFromNumber(error);
        const bool missing =
            why.kind == platform::ErrorKind::AccessDenied || why.kind == platform::ErrorKind::NotFound;
        status.state = missing ? HelperState::Missing : HelperState::Failed;
        status.detail = "cannot start: " + why.text;
        return finish(false);
    }

    std::uint8_t ready[kCaptureHeaderSize];
    CaptureHeader header;
    const ReadResult got = helper->ReadOutput(ready, sizeof ready, nullptr, started + kHelperStartDeadline);
    if (got != ReadResult::Done || !DecodeCaptureHeader(ready, header) || header.destinationPort != 0 ||
        header.length != 0) {
        const std::optional<int> exitCode = helper->End();
        status.detail = helper->WaitingErrors();
        const bool denied = exitCode == kCaptureExitNoPermission;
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
    m_helper = std::move(helper);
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
    m_helper->Kill();
    std::string detail = why;
    const std::string own = m_helper->WaitingErrors();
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
        ReadResult got = m_helper->ReadOutput(header, sizeof header, m_wake.get(), std::nullopt);
        if (got == ReadResult::Done && !DecodeCaptureHeader(header, decoded)) {
            // A stream that is out of step cannot be trusted from here on.
            FailWhileRunning("its output broke off (a frame without its header)");
            return;
        }
        if (got == ReadResult::Done)
            got = m_helper->ReadOutput(payload, decoded.length, m_wake.get(), std::nullopt);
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
    m_helper.reset();
    m_wake.reset();
    m_handler = nullptr;
    std::lock_guard guard(m_statusLock);
    if (m_status.state == HelperState::Running) m_status.state = HelperState::Disabled;
}

}  // namespace korvane::transport
