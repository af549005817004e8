#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/HelperSocket.h"
#include "platform/KeptCommand.h"
#include "platform/WakeSignal.h"
#include "transport/CaptureFrame.h"

namespace korvane::transport {

inline constexpr std::chrono::milliseconds kHelperStartDeadline{2000};

enum class HelperState {
    Disabled,      // KORVANE_LISTEN=off, or nothing asked it to start
    Missing,       // not installed beside the program
    NoCapability,  // installed, but it may not open its packet socket
    Failed,        // it started and ended with another error, or its output broke off
    Running,
};

struct HelperStatus {
    HelperState state = HelperState::Disabled;
    std::string path;
    std::string detail;  // why it failed: the helper's own message, or what its parent saw
    double startMilliseconds = 0;
};

// One datagram the helper saw; `bytes` is valid only during the call.
struct CapturedDatagram {
    CaptureHeader header;
    const std::uint8_t* bytes = nullptr;
};

// Starts korvane-listen with our own sockets and hands each datagram it reports to a handler on a
// reader thread of its own. Start, Stop and the destructor belong to the owner's thread; Status may
// be called on any. Stop ends the reader first, then the helper.
class CaptureHelper {
public:
    using Handler = std::function<void(const CapturedDatagram&)>;

    CaptureHelper() = default;
    ~CaptureHelper();
    CaptureHelper(const CaptureHelper&) = delete;
    CaptureHelper& operator=(const CaptureHelper&) = delete;

    // The platform's place for it (platform::CaptureHelperPath); empty when KORVANE_LISTEN=off.
    static std::string DefaultPath();

    // True when the helper runs and has opened its packet sockets. Waits for that, at most
    // kHelperStartDeadline in all; past it the helper is killed. The sockets stay the caller's; the
    // helper holds them too until it ends, so their ports stay taken while it watches for them.
    bool Start(const std::string& path, const std::vector<platform::HelperSocket>& sockets, Handler handler);
    void Stop();
    HelperStatus Status() const;

private:
    void ReadLoop();
    // On the reader: the stream cannot be trusted any more, so the helper goes.
    void FailWhileRunning(const std::string& why);

    mutable std::mutex m_statusLock;
    HelperStatus m_status;
    Handler m_handler;
    std::unique_ptr<platform::KeptCommand> m_helper;
    std::unique_ptr<platform::WakeSignal> m_wake;
    std::thread m_reader;
};

}  // namespace korvane::transport
