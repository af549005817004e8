#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/BroadcastSocket.h"
#include "discovery/CaptureFrame.h"

namespace korvane::discovery {

enum class HelperState {
    Disabled,      // KORVANE_LISTEN=off, or nothing asked it to start
    Missing,       // not installed beside the program
    NoCapability,  // installed, but it may not open its packet socket
    Failed,        // it started and ended with another error
    Running,
};

struct HelperStatus {
    HelperState state = HelperState::Disabled;
    std::string path;
    std::string detail;  // the helper's own message when it failed
    double startMilliseconds = 0;
};

// One datagram the helper saw; `bytes` is valid only during the call.
struct CapturedDatagram {
    CaptureHeader header;
    const std::uint8_t* bytes = nullptr;
};

// Starts korvane-listen and hands each datagram it reports to a handler on a reader thread of its
// own. Stop (and the destructor) ends the reader first, then the helper.
class CaptureHelper {
public:
    using Handler = std::function<void(const CapturedDatagram&)>;

    CaptureHelper() = default;
    ~CaptureHelper();
    CaptureHelper(const CaptureHelper&) = delete;
    CaptureHelper& operator=(const CaptureHelper&) = delete;

    // <dir of this program>/../libexec/korvane/korvane-listen; empty when KORVANE_LISTEN=off.
    static std::string DefaultPath();

    // True when the helper runs and has opened its socket. Waits for that (at most a few seconds).
    bool Start(const std::string& path, const std::vector<std::string>& interfaces,
               const std::vector<std::uint16_t>& ports, Handler handler);
    void Stop();
    const HelperStatus& Status() const { return m_status; }

private:
    void ReadLoop();

    HelperStatus m_status;
    Handler m_handler;
    pid_t m_pid = -1;
    int m_output = -1;
    std::unique_ptr<WakeSignal> m_wake;
    std::thread m_reader;
};

}  // namespace korvane::discovery
