#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/SimulatorProcess.h"

// Helpers for tests that run inside scripts/lab.sh: the replies a channel hands on, the datagrams
// that leave the computer, and the threads of this process.
namespace korvane::channeltest {

using namespace std::chrono_literals;

std::string Hex(const std::uint8_t* data, std::size_t length);
std::string LabDir();
void WriteFile(const std::string& path, const std::string& text);

using LogLine = testsupport::LogLine;
using CamSim = testsupport::SimulatorProcess;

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
    // The default is the pacing of a search on five slots and a simulator's delay, many times over
    // for a loaded machine; a passing wait ends as soon as the count is there.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds limit = 20s) const;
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
    // When it arrived, in milliseconds: on Linux the kernel's stamp (SO_TIMESTAMPNS), which for a
    // broadcast of this computer is the moment it was sent, whatever the test's thread was doing; on
    // Windows, which has no such stamp, the steady clock of a thread that does nothing but read.
    double kernelMs = 0;
};

// A socket on 0.0.0.0:port in the computer's namespace. Broadcasts that the computer sends are also
// delivered to its own listeners, so this sees every search and set request with its source.
class Capture {
public:
    explicit Capture(std::uint16_t port);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    bool Valid() const;
    // Everything that arrives until nothing more has come for `quiet`.
    std::vector<Captured> Drain(std::chrono::milliseconds quiet = 300ms);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// A UDP socket bound to the wildcard address at a port while it lives, so that nothing else gets it.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t port);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool Held() const { return m_held; }

private:
    std::intptr_t m_socket = -1;
    bool m_held = false;
};

// A TCP listener of the computer on `address` at a port the system draws, while it lives.
class StreamListener {
public:
    explicit StreamListener(const std::string& address);
    ~StreamListener();
    StreamListener(const StreamListener&) = delete;
    StreamListener& operator=(const StreamListener&) = delete;
    bool Ok() const { return m_ok; }
    std::uint16_t Port() const { return m_port; }
    // The connections that reached it so far (the system completes them without our accept).
    int Connections() const;

private:
    std::intptr_t m_socket = -1;
    bool m_ok = false;
    std::uint16_t m_port = 0;
};

// Sends `request` on a fresh TCP connection to ip:port and reads until the peer closes it, each
// step bounded by `limit`. None when no connection could be made.
std::optional<std::string> StreamExchange(const std::string& ip, std::uint16_t port,
                                          const std::string& request, std::chrono::milliseconds limit = 10s);

// The receive buffer that the system grants a socket that asks for `requested` bytes: on Linux
// twice the request, capped by net.core.rmem_max; on Windows the request (under Wine capped by the
// same limit, which the lab keeps above our requests).
int GrantedReceiveBuffer(int requested);

// Sends one datagram from an ephemeral port of the computer's namespace.
void SendDatagram(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& data);
// True when a UDP socket can be bound to the wildcard address at `port` now.
bool PortIsFree(std::uint16_t port);

// A 324-byte DH search reply (44 48 01 08) whose record holds only the texts `ip` and `mask`.
std::vector<std::uint8_t> DhReplyWithIp(const std::string& ip, const std::string& mask = "");
// An 88-byte MO_I search reply (opcode 1, body length 65) whose body holds only the addresses `ip`
// and `mask`.
std::vector<std::uint8_t> MoiReplyWithIp(const std::string& ip, const std::string& mask = "0.0.0.0");

// Broadcasts `data` to 255.255.255.255:port out of the interface named `interfaceName`, from its
// address `local`, as the channel's sockets do.
void BroadcastFrom(const std::string& local, const std::string& interfaceName, std::uint16_t port,
                   const std::vector<std::uint8_t>& data);

// The simulator's log up to a fence: a datagram that the test broadcasts on the segment now, which
// the simulator logs only after everything that reached it before. An absence checked in this log
// cannot pass just because the simulator was slow. None when the fence never arrived.
std::optional<std::vector<LogLine>> LogUpToFence(const CamSim& sim, const std::string& local,
                                                 const std::string& interfaceName);

// The threads of this process as the kernel lists them. A receiver thread that has ended is gone
// from the list, so a test can wait for a receiver to end instead of sleeping and hoping.
std::size_t ThreadCount();
bool WaitForThreadCount(std::size_t count, std::chrono::milliseconds limit = 10s);

}  // namespace korvane::channeltest
