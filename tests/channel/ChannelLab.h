#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Helpers for tests that run inside scripts/lab.sh: simulated cameras in a segment, the replies a
// channel hands on, and the datagrams that leave the computer.
namespace korvane::channeltest {

using namespace std::chrono_literals;

std::string Hex(const std::uint8_t* data, std::size_t length);
std::string LabDir();
void WriteFile(const std::string& path, const std::string& text);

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

// korvane-camsim started in a lab segment through labexec; stopped (SIGTERM) when destroyed.
class CamSim {
public:
    CamSim(int segment, std::vector<std::string> arguments);
    ~CamSim();
    CamSim(const CamSim&) = delete;
    CamSim& operator=(const CamSim&) = delete;

    // False when it did not get ready within a few seconds; the reason is in Failure().
    bool Started() const { return m_started; }
    const std::string& Failure() const { return m_failure; }
    std::vector<LogLine> Log() const;
    // Waits until `predicate` holds for the log or the time is up; returns the last log read.
    std::vector<LogLine> WaitForLog(const std::function<bool(const std::vector<LogLine>&)>& predicate,
                                    std::chrono::milliseconds limit = 5s) const;
    void Stop();
    void Signal(int signal) const;

private:
    pid_t m_pid = -1;
    bool m_started = false;
    std::string m_failure;
    std::string m_logPath;
};

struct Reply {
    std::uint16_t command = 0;
    std::int32_t length = 0;
    std::vector<std::uint8_t> payload;  // 320 bytes for DH, 65 for MO_I, as read behind the pointer
    std::int32_t socketIndex = -1;
    std::string ip;  // the record's ip (DH) or the body's address (MO_I)
    std::chrono::steady_clock::time_point at;
};

// Collects what a channel hands to its ReplyCallback; give it as the context.
class ReplyCollector {
public:
    static std::int32_t Callback(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                 void* context, std::int32_t socketIndex);
    std::vector<Reply> Snapshot() const;
    std::size_t Count() const;
    bool WaitForCount(std::size_t count, std::chrono::milliseconds limit = 5s) const;
    // Called inside the callback (on the receiver thread) after the reply is stored.
    std::function<void(const Reply&)> onReply;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Reply> m_replies;
};

struct Captured {
    std::string src;
    unsigned srcPort = 0;
    std::string dst;
    std::vector<std::uint8_t> data;
};

// A socket on 0.0.0.0:port in the computer's namespace. Broadcasts that the computer sends are also
// delivered to its own listeners, so this sees every search and set request with its source.
class Capture {
public:
    explicit Capture(std::uint16_t port);
    ~Capture();
    bool Valid() const { return m_fd >= 0; }
    // Everything that arrives until nothing more has come for `quiet`.
    std::vector<Captured> Drain(std::chrono::milliseconds quiet = 300ms);

private:
    int m_fd = -1;
};

// Sends one datagram from an ephemeral port of the computer's namespace.
void SendDatagram(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& data);

// A 324-byte DH search reply (44 48 01 08) whose record holds only the text `ip`.
std::vector<std::uint8_t> DhReplyWithIp(const std::string& ip);

}  // namespace korvane::channeltest
