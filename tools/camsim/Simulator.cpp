#include "tools/camsim/Simulator.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <queue>
#include <random>
#include <set>
#include <sstream>

#include "platform/LocalAddressTable.h"
#include "platform/linux/PacketInfo.h"
#include "tools/camsim/Flood.h"
#include "tools/camsim/HttpServer.h"
#include "tools/camsim/InterfaceAddresses.h"
#include "tools/camsim/OnvifDevice.h"
#include "tools/camsim/WsDiscovery.h"

namespace korvane::camsim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBroadcast = 0xFFFFFFFF;
constexpr int kSocketBuffer = 4 * 1024 * 1024;
constexpr std::uint32_t kDiscoveryGroup = 0xEFFFFFFA;  // 239.255.255.250

struct Outgoing {
    Clock::time_point due;
    std::uint64_t order = 0;
    std::vector<std::uint8_t> data;
    int fd = -1;
    std::uint32_t address = 0;  // host order
    std::uint16_t port = 0;
    int interfaceIndex = 0;
    std::uint32_t source = 0;  // host order; 0: the system's choice
};

struct DueLater {
    bool operator()(const Outgoing& a, const Outgoing& b) const {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
};

using Arrival = platform::DatagramArrival;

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

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void LogDatagram(std::FILE* log, const Arrival& arrival, const std::uint8_t* data, std::size_t length) {
    const auto now = NowMs();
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
    const int error = platform::SendThrough(out.fd, out.address, out.port, out.data.data(), out.data.size(),
                                            out.source, interfaceIndex);
    if (error != 0) {
        std::fprintf(stderr, "korvane-camsim: sending %zu bytes to %s:%u failed: %s\n", out.data.size(),
                     AddressText(out.address).c_str(), static_cast<unsigned>(out.port), std::strerror(error));
    }
}

// Sends `out` in batches of kBurstBatch per system call, each with its own source address and
// (for a broadcast) the interface the search came in on; says once why a batch failed.
constexpr std::size_t kBurstBatch = 64;

std::size_t SendBurst(const std::vector<Outgoing>& out) {
    std::size_t sent = 0;
    for (std::size_t first = 0; first < out.size(); first += kBurstBatch) {
        const std::size_t count = std::min(kBurstBatch, out.size() - first);
        sockaddr_in destinations[kBurstBatch]{};
        iovec parts[kBurstBatch]{};
        alignas(cmsghdr) unsigned char control[kBurstBatch][CMSG_SPACE(sizeof(in_pktinfo))]{};
        mmsghdr messages[kBurstBatch]{};
        for (std::size_t i = 0; i < count; ++i) {
            const Outgoing& one = out[first + i];
            destinations[i].sin_family = AF_INET;
            destinations[i].sin_addr.s_addr = htonl(one.address);
            destinations[i].sin_port = htons(one.port);
            parts[i] = {const_cast<std::uint8_t*>(one.data.data()), one.data.size()};
            msghdr& message = messages[i].msg_hdr;
            message.msg_name = &destinations[i];
            message.msg_namelen = sizeof destinations[i];
            message.msg_iov = &parts[i];
            message.msg_iovlen = 1;
            message.msg_control = control[i];
            message.msg_controllen = sizeof control[i];
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = IPPROTO_IP;
            header->cmsg_type = IP_PKTINFO;
            header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_ifindex = one.address == kBroadcast && one.interfaceIndex > 0 ? one.interfaceIndex : 0;
            info.ipi_spec_dst.s_addr = htonl(one.source);
            std::memcpy(CMSG_DATA(header), &info, sizeof info);
        }
        std::size_t done = 0;
        while (done < count) {
            const int n =
                sendmmsg(out[first].fd, messages + done, static_cast<unsigned>(count - done), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "korvane-camsim: sending a burst of %zu replies failed after %zu: %s\n",
                             out.size(), sent + done, std::strerror(errno));
                return sent + done;
            }
            done += static_cast<std::size_t>(n);
        }
        sent += done;
    }
    return sent;
}

class Simulator {
public:
    explicit Simulator(SimulatorOptions options)
        : m_options(std::move(options)), m_random(m_options.seed), m_device(m_options.seed) {}

    int Run();

private:
    void Receive(int fd);
    void Handle(int fd, const Arrival& arrival, const std::uint8_t* data, std::size_t length);
    void Schedule(int fd, const Arrival& arrival, std::vector<std::uint8_t> data, ReplyMode mode,
                  int extraDelayMs = 0, std::uint32_t source = 0);
    bool SetUpOnvif();
    void SyncCameraAddresses();
    void HandleProbe(const Arrival& arrival, const std::uint8_t* data, std::size_t length);
    HttpServer::Reply Serve(const HttpServer::Peer& peer, const HttpRequest& request);
    void MoveCamera(const std::string& endpoint, const device::DeviceRecord& wanted);
    void SendDue();
    int NextTimeout() const;
    void AddBurstAddresses();

    SimulatorOptions m_options;
    std::mt19937 m_random;
    std::priority_queue<Outgoing, std::vector<Outgoing>, DueLater> m_pending;
    std::uint64_t m_order = 0;
    std::FILE* m_log = nullptr;
    std::unique_ptr<Flood> m_flood;
    int m_dhSocket = -1;
    int m_moiSocket = -1;
    int m_onvifSocket = -1;
    OnvifDevice m_device;
    std::unique_ptr<InterfaceAddresses> m_addresses;
    std::set<std::uint32_t> m_ownedAddresses;
    // Burst mode: the DH/MO_I cameras' addresses it gave to the interface, which they answer from.
    std::unique_ptr<InterfaceAddresses> m_burstInterface;
    std::set<std::uint32_t> m_burstAddresses;
    std::unique_ptr<HttpServer> m_http;
    std::uint32_t m_messageNumber = 0;
};

// A camera that ignores unicast takes a set request only when it came as a broadcast. A
// destination the system did not report counts as a broadcast.
bool TakesSetSentTo(const SimCamera& camera, std::uint32_t destination) {
    return !camera.ignoresUnicast || destination == 0 || destination == kBroadcast;
}

bool AnyOnvif(const std::vector<SimCamera>& cameras) {
    for (const auto& camera : cameras) {
        if (camera.protocol == CameraProtocol::Onvif) return true;
    }
    return false;
}

std::uint32_t AddressOf(const char (&slot)[16]) {
    return platform::ParseDottedQuad(device::ReadText(slot)).value_or(0);
}

bool Simulator::SetUpOnvif() {
    if (!AnyOnvif(m_options.cameras)) {
        SyncCameraAddresses();
        return true;
    }
    if (m_onvifSocket < 0) {
        m_onvifSocket = OpenPort(m_options.onvifPort);
        if (m_onvifSocket < 0) {
            std::fprintf(stderr, "korvane-camsim: cannot bind UDP port %u: %s\n", m_options.onvifPort,
                         std::strerror(errno));
            return false;
        }
        // Every interface but loopback joins the discovery group: probes come by multicast.
        ifaddrs* list = nullptr;
        std::set<int> joined;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
                const int index = static_cast<int>(if_nametoindex(entry->ifa_name));
                if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP) ||
                    !joined.insert(index).second)
                    continue;
                ip_mreqn group{};
                group.imr_multiaddr.s_addr = htonl(kDiscoveryGroup);
                group.imr_ifindex = index;
                if (setsockopt(m_onvifSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
                    std::fprintf(stderr, "korvane-camsim: cannot join 239.255.255.250 on %s: %s\n",
                                 entry->ifa_name, std::strerror(errno));
                }
            }
            freeifaddrs(list);
        }
        if (!m_addresses) m_addresses = std::make_unique<InterfaceAddresses>(m_options.onvifInterface);
        if (m_addresses->Index() <= 0) {
            std::fprintf(stderr, "korvane-camsim: no interface for the ONVIF cameras' addresses\n");
            return false;
        }
        m_http =
            std::make_unique<HttpServer>([this](const HttpServer::Peer& peer, const HttpRequest& request) {
                return Serve(peer, request);
            });
    }
    for (const auto& camera : m_options.cameras) {
        if (camera.protocol != CameraProtocol::Onvif) continue;
        const std::uint16_t port = device::GetHttpPort(camera.record);
        if (const int error = m_http->Listen(port)) {
            std::fprintf(stderr, "korvane-camsim: cannot listen on TCP port %u: %s\n", port,
                         std::strerror(error));
            return false;
        }
    }
    SyncCameraAddresses();
    return true;
}

void Simulator::AddBurstAddresses() {
    m_burstInterface = std::make_unique<InterfaceAddresses>(m_options.onvifInterface);
    if (m_burstInterface->Index() <= 0) {
        std::fprintf(stderr,
                     "korvane-camsim: no interface for the cameras' addresses; the burst leaves "
                     "from the simulator's own\n");
        return;
    }
    for (const auto& camera : m_options.cameras) {
        if (camera.protocol == CameraProtocol::Onvif) continue;
        const std::uint32_t address = AddressOf(camera.record.ip);
        if (address == 0 || m_ownedAddresses.count(address) || m_burstAddresses.count(address)) continue;
        if (const int error = m_burstInterface->Add(address)) {
            std::fprintf(stderr,
                         "korvane-camsim: cannot give %s to %s: %s; the rest of the burst leaves "
                         "from the simulator's own address\n",
                         AddressText(address).c_str(), m_burstInterface->Name().c_str(),
                         std::strerror(error));
            return;
        }
        m_burstAddresses.insert(address);
    }
}

void Simulator::SyncCameraAddresses() {
    if (!m_addresses) m_addresses = std::make_unique<InterfaceAddresses>(m_options.onvifInterface);
    if (m_addresses->Index() <= 0) return;
    // Addresses the namespace had before (its own on the segment) are neither taken nor given back.
    std::set<std::uint32_t> present;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET)
                present.insert(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr));
        }
        freeifaddrs(list);
    }
    std::set<std::uint32_t> wanted;
    for (const auto& camera : m_options.cameras) {
        const std::uint32_t address = AddressOf(camera.record.ip);
        if (!present.count(address) || m_ownedAddresses.count(address)) wanted.insert(address);
    }
    wanted.erase(0);
    for (const std::uint32_t address : m_ownedAddresses) {
        if (!wanted.count(address)) m_addresses->Remove(address);
    }
    for (const std::uint32_t address : wanted) {
        if (m_ownedAddresses.count(address)) continue;
        if (const int error = m_addresses->Add(address)) {
            std::fprintf(stderr, "korvane-camsim: cannot give %s to %s: %s\n", AddressText(address).c_str(),
                         m_addresses->Name().c_str(), std::strerror(error));
        }
    }
    m_ownedAddresses = wanted;
}

void Simulator::HandleProbe(const Arrival& arrival, const std::uint8_t* data, std::size_t length) {
    const auto probe = ParseProbe(std::string_view(reinterpret_cast<const char*>(data), length));
    if (!probe || !probe->wantsCameras) return;
    for (const auto& camera : m_options.cameras) {
        if (camera.protocol != CameraProtocol::Onvif || camera.onvif.silent ||
            std::chrono::steady_clock::now() < camera.onvif.restartsUntil)
            continue;
        std::vector<std::string> answers;
        if (camera.onvif.hostile == OnvifHostile::Off) {
            answers.push_back(
                BuildProbeMatch(camera, probe->messageId, ++m_messageNumber, RandomUuid(m_random)));
        } else {
            answers = BuildHostileAnswers(camera, probe->messageId, m_random);
        }
        const std::uint32_t own = AddressOf(camera.record.ip);
        for (auto& answer : answers) {
            Schedule(m_onvifSocket, arrival, std::vector<std::uint8_t>(answer.begin(), answer.end()),
                     ReplyMode::Unicast, camera.onvif.delayMs, m_ownedAddresses.count(own) ? own : 0);
        }
    }
}

HttpServer::Reply Simulator::Serve(const HttpServer::Peer& peer, const HttpRequest& request) {
    HttpServer::Reply reply;
    SimCamera* camera = nullptr;
    for (auto& candidate : m_options.cameras) {
        if (candidate.protocol == CameraProtocol::Onvif && AddressOf(candidate.record.ip) == peer.local &&
            device::GetHttpPort(candidate.record) == peer.localPort) {
            camera = &candidate;
            break;
        }
    }
    OnvifAnswer answer;
    if (!camera || request.target.rfind("/onvif/device_service", 0) != 0) {
        answer.operation = "-";
        answer.auth = "none";
        answer.response.status = 404;
    } else if (std::chrono::steady_clock::now() < camera->onvif.restartsUntil) {
        // Restarting: the connection closes without an answer.
        answer.operation = "-";
        answer.auth = "restarting";
        answer.response.status = 0;
    } else {
        answer = m_device.Handle(*camera, request, std::chrono::system_clock::now());
        reply.delayMs = camera->onvif.delayMs + answer.lateMs;
        if (answer.network) {
            reply.after = [this, endpoint = camera->onvif.endpoint, wanted = *answer.network] {
                MoveCamera(endpoint, wanted);
            };
        }
    }
    if (m_log) {
        std::fprintf(m_log, "t=%lld onvif=%s camera=%s src=%s:%u dst=%s:%u auth=%s status=%d%s%s\n", NowMs(),
                     answer.operation.c_str(), camera ? camera->onvif.endpoint.c_str() : "-",
                     AddressText(peer.remote).c_str(), static_cast<unsigned>(peer.remotePort),
                     AddressText(peer.local).c_str(), static_cast<unsigned>(peer.localPort),
                     answer.auth.c_str(), answer.response.status, answer.values.empty() ? "" : " ",
                     answer.values.c_str());
        std::fflush(m_log);
    }
    if (answer.response.status != 0) reply.bytes = answer.response.Serialize();
    return reply;
}

void Simulator::MoveCamera(const std::string& endpoint, const device::DeviceRecord& wanted) {
    for (auto& camera : m_options.cameras) {
        if (camera.protocol != CameraProtocol::Onvif || camera.onvif.endpoint != endpoint) continue;
        camera.record = wanted;
        if (const int error = m_http->Listen(device::GetHttpPort(wanted))) {
            std::fprintf(stderr, "korvane-camsim: cannot listen on TCP port %u: %s\n",
                         device::GetHttpPort(wanted), std::strerror(error));
        }
    }
    SyncCameraAddresses();
}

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
    if (!SetUpOnvif()) return 1;
    if (m_options.burst) AddBurstAddresses();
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
    int counts[3] = {0, 0, 0};
    for (const auto& camera : m_options.cameras) ++counts[static_cast<int>(camera.protocol)];
    std::printf("korvane-camsim: %d DH and %d MO_I cameras on UDP %u and %u", counts[0], counts[1],
                m_options.dhPort, m_options.moiPort);
    if (m_onvifSocket >= 0) {
        std::printf(", %d ONVIF cameras on UDP %u and TCP, addresses on %s", counts[2], m_options.onvifPort,
                    m_addresses->Name().c_str());
    }
    std::printf("\n");
    std::fflush(stdout);

    for (;;) {
        std::vector<pollfd> watched = {
            {m_dhSocket, POLLIN, 0}, {m_moiSocket, POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (m_onvifSocket >= 0) watched.push_back({m_onvifSocket, POLLIN, 0});
        const std::size_t httpFirst = watched.size();
        if (m_http) m_http->AppendPollFds(watched);
        int timeout = NextTimeout();
        if (m_http && m_http->TimeoutMs() >= 0)
            timeout = timeout < 0 ? m_http->TimeoutMs() : std::min(timeout, m_http->TimeoutMs());
        const int n = poll(watched.data(), watched.size(), timeout);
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
                        SetUpOnvif();
                    }
                }
            }
        }
        if (n > 0 && watched[0].revents) Receive(m_dhSocket);
        if (n > 0 && watched[1].revents) Receive(m_moiSocket);
        if (n > 0 && m_onvifSocket >= 0 && watched[3].revents) Receive(m_onvifSocket);
        if (m_http) m_http->Process(watched, httpFirst);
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
    if (m_onvifSocket >= 0) close(m_onvifSocket);
    m_http.reset();
    if (m_addresses) {
        for (const std::uint32_t address : m_ownedAddresses) m_addresses->Remove(address);
    }
    if (m_burstInterface) {
        for (const std::uint32_t address : m_burstAddresses) m_burstInterface->Remove(address);
    }
    close(signalFd);
    return 0;
}

void Simulator::Receive(int fd) {
    static std::uint8_t buffer[65536];
    for (;;) {
        Arrival arrival;
        const auto n = platform::ReceiveWithArrival(fd, buffer, sizeof buffer, MSG_DONTWAIT, &arrival);
        if (!n) return;
        if (m_log) LogDatagram(m_log, arrival, buffer, *n);
        Handle(fd, arrival, buffer, *n);
    }
}

void Simulator::Handle(int fd, const Arrival& arrival, const std::uint8_t* data, std::size_t length) {
    if (fd == m_onvifSocket) {
        HandleProbe(arrival, data, length);
        return;
    }
    const RequestKind kind = ClassifyRequest(data, length);
    const bool dhSocket = fd == m_dhSocket;
    if (kind == RequestKind::DhSearch || kind == RequestKind::MoiSearch) {
        const auto protocol = kind == RequestKind::DhSearch ? CameraProtocol::Dh : CameraProtocol::Moi;
        if (dhSocket != (protocol == CameraProtocol::Dh)) return;
        if (m_flood) m_flood->NoteSearch(fd, arrival.source, arrival.sourcePort, protocol);
        for (int i = 0; i < m_options.malformedPerSearch; ++i) {
            Schedule(fd, arrival, MalformedDatagram(protocol, i), ReplyMode::Unicast);
        }
        if (m_options.burst) {
            std::vector<Outgoing> burst;
            for (const auto& camera : m_options.cameras) {
                if (camera.protocol != protocol) continue;
                Outgoing out;
                out.data =
                    protocol == CameraProtocol::Dh ? BuildDhSearchReply(camera) : BuildMoiSearchReply(camera);
                out.fd = fd;
                out.address = camera.reply == ReplyMode::Broadcast ? kBroadcast : arrival.source;
                out.port = arrival.sourcePort;
                out.interfaceIndex = arrival.interfaceIndex;
                const std::uint32_t own = AddressOf(camera.record.ip);
                out.source = m_burstAddresses.count(own) || m_ownedAddresses.count(own) ? own : 0;
                burst.push_back(std::move(out));
            }
            SendBurst(burst);
            return;
        }
        const auto now = Clock::now();
        for (const auto& camera : m_options.cameras) {
            if (camera.protocol != protocol) continue;
            SimCamera answering = camera;
            answering.record = AnsweredRecord(camera, now);
            Schedule(fd, arrival,
                     protocol == CameraProtocol::Dh ? BuildDhSearchReply(answering)
                                                    : BuildMoiSearchReply(answering),
                     camera.reply);
        }
    } else if (kind == RequestKind::DhSet && dhSocket) {
        for (auto& camera : m_options.cameras) {
            const device::DeviceRecord before = camera.record;
            if (camera.protocol == CameraProtocol::Dh && TakesSetSentTo(camera, arrival.destination) &&
                ApplyDhSet(camera, data, length)) {
                StartSettling(camera, before, Clock::now());
                Schedule(fd, arrival, BuildDhSetAcknowledgement(camera), camera.reply);
            }
        }
        SyncCameraAddresses();
    } else if (kind == RequestKind::MoiSet && !dhSocket) {
        for (auto& camera : m_options.cameras) {
            const device::DeviceRecord before = camera.record;
            if (camera.protocol == CameraProtocol::Moi && TakesSetSentTo(camera, arrival.destination) &&
                ApplyMoiSet(camera, data, length))
                StartSettling(camera, before, Clock::now());
        }
        SyncCameraAddresses();
    }
}

void Simulator::Schedule(int fd, const Arrival& arrival, std::vector<std::uint8_t> data, ReplyMode mode,
                         int extraDelayMs, std::uint32_t source) {
    Outgoing out;
    int wait = m_options.delayMs + extraDelayMs;
    if (m_options.jitterMs > 0) wait += std::uniform_int_distribution<int>(0, m_options.jitterMs)(m_random);
    out.due = Clock::now() + std::chrono::milliseconds(wait);
    out.order = m_order++;
    out.data = std::move(data);
    out.fd = fd;
    out.address = mode == ReplyMode::Broadcast ? kBroadcast : arrival.source;
    out.port = arrival.sourcePort;
    out.interfaceIndex = arrival.interfaceIndex;
    out.source = source;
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
