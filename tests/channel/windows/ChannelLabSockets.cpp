#include <mswsock.h>
#include <tlhelp32.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/LocalAddressTable.h"
#include "platform/windows/Winsock.h"
#include "tests/channel/ChannelLab.h"

// The parts of ChannelLab that use the system's own sockets and thread list, on Winsock.
namespace korvane::channeltest {

namespace {

std::string AddressText(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

SOCKET UdpSocket() {
    platform::StartWinsock();
    return WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

double SteadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Windows gives a datagram no arrival stamp, so a thread reads the socket as datagrams come and
// stamps each with the steady clock; Drain takes what it has gathered.
struct Capture::State {
    SOCKET socket = INVALID_SOCKET;
    LPFN_WSARECVMSG recvMsg = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Captured> gathered;
    std::thread reader;

    void Read() {
        while (!stop) {
            WSAPOLLFD watched{socket, POLLRDNORM, 0};
            if (WSAPoll(&watched, 1, 50) <= 0) continue;
            char buffer[2048];
            sockaddr_in sender{};
            char control[256];
            WSABUF part{sizeof buffer, buffer};
            WSAMSG message{};
            message.name = reinterpret_cast<sockaddr*>(&sender);
            message.namelen = sizeof sender;
            message.lpBuffers = &part;
            message.dwBufferCount = 1;
            message.Control = {sizeof control, control};
            DWORD received = 0;
            if (recvMsg(socket, &message, &received, nullptr, nullptr) != 0) continue;
            Captured item;
            item.kernelMs = SteadyMs();
            item.src = AddressText(sender.sin_addr);
            item.srcPort = ntohs(sender.sin_port);
            for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header;
                 header = WSA_CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                    IN_PKTINFO info{};
                    std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
                    item.dst = AddressText(info.ipi_addr);
                }
            }
            item.data.assign(buffer, buffer + received);
            {
                std::lock_guard lock(mutex);
                gathered.push_back(std::move(item));
            }
            arrived.notify_all();
        }
    }
};

Capture::Capture(std::uint16_t port) : m_state(std::make_unique<State>()) {
    State& s = *m_state;
    s.socket = UdpSocket();
    if (s.socket == INVALID_SOCKET) return;
    GUID id = WSAID_WSARECVMSG;
    DWORD size = 0;
    WSAIoctl(s.socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &s.recvMsg, sizeof s.recvMsg,
             &size, nullptr, nullptr);
    platform::SetIntOption(s.socket, IPPROTO_IP, IP_PKTINFO, 1);
    platform::SetIntOption(s.socket, SOL_SOCKET, SO_RCVBUF, 4 << 20);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (!s.recvMsg || bind(s.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        closesocket(s.socket);
        s.socket = INVALID_SOCKET;
        return;
    }
    s.reader = std::thread([&s] { s.Read(); });
}

Capture::~Capture() {
    m_state->stop = true;
    if (m_state->reader.joinable()) m_state->reader.join();
    if (m_state->socket != INVALID_SOCKET) closesocket(m_state->socket);
}

bool Capture::Valid() const {
    return m_state->socket != INVALID_SOCKET;
}

std::vector<Captured> Capture::Drain(std::chrono::milliseconds quiet) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    if (s.socket == INVALID_SOCKET) return {};
    for (std::size_t seen = s.gathered.size();;) {
        s.arrived.wait_for(lock, quiet, [&] { return s.gathered.size() != seen; });
        if (s.gathered.size() == seen) break;
        seen = s.gathered.size();
    }
    return std::exchange(s.gathered, {});
}

void SendDatagram(const std::string& address, std::uint16_t port, const std::vector<std::uint8_t>& data) {
    const SOCKET socket = UdpSocket();
    if (socket == INVALID_SOCKET) return;
    platform::SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &destination.sin_addr);
    sendto(socket, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
           reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    closesocket(socket);
}

HeldPort::HeldPort(std::uint16_t port) {
    const SOCKET socket = UdpSocket();
    if (socket == INVALID_SOCKET) return;
    m_socket = static_cast<std::intptr_t>(socket);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    m_held = bind(socket, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
}

HeldPort::~HeldPort() {
    if (m_socket != -1) closesocket(static_cast<SOCKET>(m_socket));
}

StreamListener::StreamListener(const std::string& address) {
    platform::StartWinsock();
    const SOCKET socket =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return;
    m_socket = static_cast<std::intptr_t>(socket);
    u_long nonBlocking = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    int length = sizeof local;
    m_ok = ioctlsocket(socket, FIONBIO, &nonBlocking) == 0 &&
           bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
           listen(socket, 8) == 0 && getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0;
    m_port = ntohs(local.sin_port);
}

StreamListener::~StreamListener() {
    if (m_socket != -1) closesocket(static_cast<SOCKET>(m_socket));
}

int StreamListener::Connections() const {
    int count = 0;
    while (m_socket != -1) {
        const SOCKET accepted = accept(static_cast<SOCKET>(m_socket), nullptr, nullptr);
        if (accepted == INVALID_SOCKET) break;
        closesocket(accepted);
        ++count;
    }
    return count;
}

std::optional<std::string> StreamExchange(const std::string& ip, std::uint16_t port,
                                          const std::string& request, std::chrono::milliseconds limit) {
    platform::StartWinsock();
    const SOCKET socket =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    // Winsock's send bound is a DWORD of milliseconds. Each read waits with WSAPoll: under Wine a
    // blocking recv waited past SO_RCVTIMEO for a peer that never closed.
    const DWORD bound = static_cast<DWORD>(limit.count());
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound);
    if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        closesocket(socket);
        return std::nullopt;
    }
    send(socket, request.data(), static_cast<int>(request.size()), 0);
    std::string all;
    char buffer[8192];
    for (WSAPOLLFD watched{socket, POLLRDNORM, 0};
         WSAPoll(&watched, 1, static_cast<int>(limit.count())) > 0;) {
        const int n = recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        all.append(buffer, static_cast<std::size_t>(n));
    }
    closesocket(socket);
    return all;
}

int GrantedReceiveBuffer(int requested) {
    return requested;
}

// As the channel's sockets do: bound to the address, sent out of its interface (IP_UNICAST_IF takes
// the index in network order).
void BroadcastFrom(const std::string& local, const std::string& interfaceName, std::uint16_t port,
                   const std::vector<std::uint8_t>& data) {
    const SOCKET socket = UdpSocket();
    if (socket == INVALID_SOCKET) return;
    platform::SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, 1);
    if (const auto rows = platform::SystemAddressSource()->Fetch()) {
        for (const platform::AddressRow& row : *rows) {
            if (row.interfaceName == interfaceName)
                platform::SetIntOption(socket, IPPROTO_IP, IP_UNICAST_IF,
                                       static_cast<int>(htonl(row.interfaceIndex)));
        }
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, local.c_str(), &from.sin_addr);
    bind(socket, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    destination.sin_addr.s_addr = INADDR_BROADCAST;
    sendto(socket, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
           reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    closesocket(socket);
}

std::size_t ThreadCount() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    std::size_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

}  // namespace korvane::channeltest
