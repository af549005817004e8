#include "tools/camsim/Simulator.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <queue>
#include <random>
#include <sstream>

#include "discovery/PacketInfo.h"
#include "tools/camsim/Flood.h"

namespace korvane::camsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;
constexpr int kSocketBuffer = 4 * 1024 * 1024;

struct Outgoing {
    Clock::time_point due;
    std::uint64_t order = 0;
    std::vector<std::uint8_t> data;
    int fd = -1;
    std::uint32_t address = 0;  // host order
    std::uint16_t port = 0;
    int interfaceIndex = 0;
};

struct DueLater {
    bool operator()(const Outgoing& a, const Outgoing& b) const {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
};

using Arrival = discovery::DatagramArrival;

int OpenPort(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::string AddressText(std::uint32_t hostOrder) {
    in_addr address{htonl(hostOrder)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void LogDatagram(std::FILE* log, const Arrival& arrival, const std::uint8_t* data, std::size_t length) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[IF_NAMESIZE] = "?";
    if (arrival.interfaceIndex > 0) if_indextoname(static_cast<unsigned>(arrival.interfaceIndex), name);
    std::string hex;
    hex.reserve(length * 2);
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0xF]);
    }
    std::fprintf(log, "t=%lld if=%s src=%s:%u dst=%s len=%zu hex=%s\n", static_cast<long long>(now), name,
                 AddressText(arrival.source).c_str(), static_cast<unsigned>(arrival.sourcePort),
                 AddressText(arrival.destination).c_str(), length, hex.c_str());
    std::fflush(log);
}

void Send(const Outgoing& out) {
    // A broadcast answer leaves through the interface that the request came in on.
    const int interfaceIndex = out.address == kBroadcast && out.interfaceIndex > 0 ? out.interfaceIndex : 0;
    const int error = discovery::SendThrough(out.fd, out.address, out.port, out.data.data(), out.data.size(),
                                             0, interfaceIndex);
    if (error != 0) {
        std::fprintf(stderr, "korvane-camsim: sending %zu bytes to %s:%u failed: %s\n", out.data.size(),
                     AddressText(out.address).c_str(), static_cast<unsigned>(out.port), std::strerror(error));
    }
}

class Simulator {
public:
    explicit Simulator(SimulatorOptions options) : m_options(std::move(options)), m_random(m_options.seed) {}

    int Run();

private:
    void Receive(int fd);
    void Handle(int fd, const Arrival& arrival, const std::uint8_t* data, std::size_t length);
    void Schedule(int fd, const Arrival& arrival, std::vector<std::uint8_t> data, ReplyMode mode);
    void SendDue();
    int NextTimeout() const;

    SimulatorOptions m_options;
    std::mt19937 m_random;
    std::priority_queue<Outgoing, std::vector<Outgoing>, DueLater> m_pending;
    std::uint64_t m_order = 0;
    std::FILE* m_log = nullptr;
    std::unique_ptr<Flood> m_flood;
    int m_dhSocket = -1;
    int m_moiSocket = -1;
};

int Simulator::Run() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("korvane-camsim: signalfd");
        return 1;
    }

    m_dhSocket = OpenPort(m_options.dhPort);
    if (m_dhSocket < 0) {
        std::fprintf(stderr, "korvane-camsim: cannot bind UDP port %u: %s\n", m_options.dhPort,
                     std::strerror(errno));
        return 1;
    }
    m_moiSocket = OpenPort(m_options.moiPort);
    if (m_moiSocket < 0) {
        std::fprintf(stderr, "korvane-camsim: cannot bind UDP port %u: %s\n", m_options.moiPort,
                     std::strerror(errno));
        return 1;
    }
    if (!m_options.logFile.empty()) {
        m_log = std::fopen(m_options.logFile.c_str(), "w");
        if (!m_log) {
            std::fprintf(stderr, "korvane-camsim: cannot write %s: %s\n", m_options.logFile.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    if (!m_options.readyFile.empty()) {
        const std::string temporary = m_options.readyFile + ".tmp";
        std::FILE* ready = std::fopen(temporary.c_str(), "w");
        if (!ready) {
            std::fprintf(stderr, "korvane-camsim: cannot write %s\n", temporary.c_str());
            return 1;
        }
        std::fprintf(ready, "%ld\n", static_cast<long>(getpid()));
        std::fclose(ready);
        std::rename(temporary.c_str(), m_options.readyFile.c_str());
    }
    if (m_options.floodPerSecond > 0) {
        m_flood = std::make_unique<Flood>(m_options.floodPerSecond, m_options.floodMalformedPercent,
                                          m_options.floodHoldMs, m_options.seed);
    }
    int dh = 0;
    for (const auto& camera : m_options.cameras) dh += camera.protocol == CameraProtocol::Dh ? 1 : 0;
    std::printf("korvane-camsim: %d DH and %d MO_I cameras on UDP %u and %u\n", dh,
                static_cast<int>(m_options.cameras.size()) - dh, m_options.dhPort, m_options.moiPort);
    std::fflush(stdout);

    for (;;) {
        pollfd watched[3] = {{m_dhSocket, POLLIN, 0}, {m_moiSocket, POLLIN, 0}, {signalFd, POLLIN, 0}};
        const int n = poll(watched, 3, NextTimeout());
        if (n < 0 && errno != EINTR) {
            std::perror("korvane-camsim: poll");
            return 1;
        }
        if (n > 0 && watched[2].revents) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo != SIGHUP) break;
                if (!m_options.camerasFile.empty()) {
                    if (auto cameras = LoadCameraFile(m_options.camerasFile, m_options.defaults)) {
                        m_options.cameras = std::move(*cameras);
                    }
                }
            }
        }
        if (n > 0 && watched[0].revents) Receive(m_dhSocket);
        if (n > 0 && watched[1].revents) Receive(m_moiSocket);
        SendDue();
        if (m_flood) m_flood->Pump(m_options.cameras);
    }
    if (m_flood) {
        std::printf("korvane-camsim: flooded %llu datagrams\n",
                    static_cast<unsigned long long>(m_flood->Sent()));
    }
    if (m_log) std::fclose(m_log);
    close(m_dhSocket);
    close(m_moiSocket);
    close(signalFd);
    return 0;
}

void Simulator::Receive(int fd) {
    static std::uint8_t buffer[65536];
    for (;;) {
        Arrival arrival;
        const auto n = discovery::ReceiveWithArrival(fd, buffer, sizeof buffer, MSG_DONTWAIT, &arrival);
        if (!n) return;
        if (m_log) LogDatagram(m_log, arrival, buffer, *n);
        Handle(fd, arrival, buffer, *n);
    }
}

void Simulator::Handle(int fd, const Arrival& arrival, const std::uint8_t* data, std::size_t length) {
    const RequestKind kind = ClassifyRequest(data, length);
    const bool dhSocket = fd == m_dhSocket;
    if (kind == RequestKind::DhSearch || kind == RequestKind::MoiSearch) {
        const auto protocol = kind == RequestKind::DhSearch ? CameraProtocol::Dh : CameraProtocol::Moi;
        if (dhSocket != (protocol == CameraProtocol::Dh)) return;
        if (m_flood) m_flood->NoteSearch(fd, arrival.source, arrival.sourcePort, protocol);
        for (int i = 0; i < m_options.malformedPerSearch; ++i) {
            Schedule(fd, arrival, MalformedDatagram(protocol, i), ReplyMode::Unicast);
        }
        for (const auto& camera : m_options.cameras) {
            if (camera.protocol != protocol) continue;
            Schedule(
                fd, arrival,
                protocol == CameraProtocol::Dh ? BuildDhSearchReply(camera) : BuildMoiSearchReply(camera),
                camera.reply);
        }
    } else if (kind == RequestKind::DhSet && dhSocket) {
        for (auto& camera : m_options.cameras) {
            if (camera.protocol == CameraProtocol::Dh && ApplyDhSet(camera, data, length)) {
                Schedule(fd, arrival, BuildDhSetAcknowledgement(camera), camera.reply);
            }
        }
    } else if (kind == RequestKind::MoiSet && !dhSocket) {
        for (auto& camera : m_options.cameras) {
            if (camera.protocol == CameraProtocol::Moi) ApplyMoiSet(camera, data, length);
        }
    }
}

void Simulator::Schedule(int fd, const Arrival& arrival, std::vector<std::uint8_t> data, ReplyMode mode) {
    Outgoing out;
    int wait = m_options.delayMs;
    if (m_options.jitterMs > 0) wait += std::uniform_int_distribution<int>(0, m_options.jitterMs)(m_random);
    out.due = Clock::now() + std::chrono::milliseconds(wait);
    out.order = m_order++;
    out.data = std::move(data);
    out.fd = fd;
    out.address = mode == ReplyMode::Broadcast ? kBroadcast : arrival.source;
    out.port = arrival.sourcePort;
    out.interfaceIndex = arrival.interfaceIndex;
    if (wait == 0 && m_pending.empty()) {
        Send(out);
        return;
    }
    m_pending.push(std::move(out));
}

void Simulator::SendDue() {
    const auto now = Clock::now();
    while (!m_pending.empty() && m_pending.top().due <= now) {
        Send(m_pending.top());
        m_pending.pop();
    }
}

int Simulator::NextTimeout() const {
    const int flood = m_flood ? m_flood->TimeoutMs() : -1;
    if (m_pending.empty()) return flood;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_pending.top().due - Clock::now()).count();
    const int reply = left < 0 ? 0 : static_cast<int>(left);
    return flood < 0 ? reply : std::min(reply, flood);
}

}  // namespace

std::optional<std::vector<SimCamera>> LoadCameraFile(const std::string& path,
                                                     const CameraDefaults& defaults) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "korvane-camsim: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    auto cameras = CamerasFromJson(text.str(), defaults, &error);
    if (!cameras) std::fprintf(stderr, "korvane-camsim: %s: %s\n", path.c_str(), error.c_str());
    return cameras;
}

int RunSimulator(SimulatorOptions options) {
    Simulator simulator(std::move(options));
    return simulator.Run();
}

}  // namespace korvane::camsim
