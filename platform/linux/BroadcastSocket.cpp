#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "platform/BroadcastSocket.h"
#include "platform/PacketInfo.h"

namespace korvane::platform {

WakeSignal::WakeSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (m_fd >= 0) close(m_fd);
}

void WakeSignal::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void WakeSignal::Reset() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
}

std::unique_ptr<BroadcastSocket> BroadcastSocket::Create(int* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::unique_ptr<BroadcastSocket>(new BroadcastSocket(fd));
}

BroadcastSocket::~BroadcastSocket() {
    close(m_fd);
}

namespace {

int SetIntOption(int fd, int level, int name, int value) {
    return setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : errno;
}

}  // namespace

int BroadcastSocket::AllowBroadcast() {
    return SetIntOption(m_fd, SOL_SOCKET, SO_BROADCAST, 1);
}

int BroadcastSocket::AllowPortSharing() {
    return SetIntOption(m_fd, SOL_SOCKET, SO_REUSEPORT, 1);
}

int BroadcastSocket::SpreadBySenderAddress(int members) {
    if (members < 1) return EINVAL;
    // A = the IPv4 source address; fold its four bytes; A % members picks the socket.
    sock_filter code[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_NET_OFF + 12)},
        {BPF_MISC | BPF_TAX, 0, 0, 0},
        {BPF_ALU | BPF_RSH | BPF_K, 0, 0, 16},
        {BPF_ALU | BPF_XOR | BPF_X, 0, 0, 0},
        {BPF_MISC | BPF_TAX, 0, 0, 0},
        {BPF_ALU | BPF_RSH | BPF_K, 0, 0, 8},
        {BPF_ALU | BPF_XOR | BPF_X, 0, 0, 0},
        {BPF_ALU | BPF_AND | BPF_K, 0, 0, 0xFF},
        {BPF_ALU | BPF_MOD | BPF_K, 0, 0, static_cast<std::uint32_t>(members)},
        {BPF_RET | BPF_A, 0, 0, 0},
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0 ? 0 : errno;
}

int BroadcastSocket::TakeBroadcastShare(int share, int shares) {
    if (shares < 1 || share < 0 || share >= shares) return EINVAL;
    constexpr std::uint32_t kTake = 0xFFFFFFFF;
    sock_filter code[] = {
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE)},
        {BPF_JMP | BPF_JEQ | BPF_K, 11, 0, PACKET_HOST},
        // The same hash as SpreadBySenderAddress.
        {BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<std::uint32_t>(SKF_NET_OFF + 12)},
        {BPF_MISC | BPF_TAX, 0, 0, 0},
        {BPF_ALU | BPF_RSH | BPF_K, 0, 0, 16},
        {BPF_ALU | BPF_XOR | BPF_X, 0, 0, 0},
        {BPF_MISC | BPF_TAX, 0, 0, 0},
        {BPF_ALU | BPF_RSH | BPF_K, 0, 0, 8},
        {BPF_ALU | BPF_XOR | BPF_X, 0, 0, 0},
        {BPF_ALU | BPF_AND | BPF_K, 0, 0, 0xFF},
        {BPF_ALU | BPF_MOD | BPF_K, 0, 0, static_cast<std::uint32_t>(shares)},
        {BPF_JMP | BPF_JEQ | BPF_K, 1, 0, static_cast<std::uint32_t>(share)},
        {BPF_RET | BPF_K, 0, 0, 0},
        {BPF_RET | BPF_K, 0, 0, kTake},
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    return setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 ? 0 : errno;
}

int BroadcastSocket::SetSendBufferSize(int bytes) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_SNDBUF, bytes);
}

int BroadcastSocket::SetReceiveBufferSize(int bytes) {
    return SetIntOption(m_fd, SOL_SOCKET, SO_RCVBUF, bytes);
}

int BroadcastSocket::ReceiveBufferSize() const {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &value, &length) == 0 ? value : 0;
}

int BroadcastSocket::BindAnyAddress(std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    return bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

std::uint16_t BroadcastSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

void BroadcastSocket::SetOutgoing(std::uint32_t sourceAddress, std::uint32_t interfaceIndex) {
    m_source = sourceAddress;
    m_interfaceIndex = interfaceIndex;
}

int BroadcastSocket::SendTo(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                            std::size_t length) {
    // The socket listens on every address, so the interface and the source address of each datagram
    // are named here; a broadcast then leaves only through that interface.
    return SendThrough(m_fd, address, port, data, length, m_source, static_cast<int>(m_interfaceIndex));
}

BroadcastSocket::WaitResult BroadcastSocket::Wait(const WakeSignal& wake) {
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {wake.Handle(), POLLIN, 0}};
    for (;;) {
        const int n = poll(watched, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return WaitResult::Failed;
        if (watched[1].revents) return WaitResult::Woken;
        if (watched[0].revents & POLLIN) return WaitResult::Readable;
        if (watched[0].revents) return WaitResult::Failed;
    }
}

std::optional<std::size_t> BroadcastSocket::Receive(std::uint8_t* buffer, std::size_t capacity, int* error) {
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    for (;;) {
        const ssize_t n = recvfrom(m_fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender),
                                   &senderLength);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return std::nullopt;
    }
}

std::size_t BroadcastSocket::ReceiveMany(std::uint8_t* buffers, std::size_t capacity, std::size_t* lengths,
                                         std::size_t count, int* error) {
    constexpr std::size_t kBatch = 64;
    iovec vectors[kBatch];
    mmsghdr messages[kBatch];
    count = count < kBatch ? count : kBatch;
    for (std::size_t i = 0; i < count; ++i) {
        vectors[i].iov_base = buffers + i * capacity;
        vectors[i].iov_len = capacity;
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_iov = &vectors[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (;;) {
        const int n = recvmmsg(m_fd, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
        if (n > 0) {
            for (int i = 0; i < n; ++i) lengths[i] = messages[i].msg_len;
            return static_cast<std::size_t>(n);
        }
        if (n < 0 && errno == EINTR) continue;
        if (error) *error = n < 0 ? errno : EAGAIN;
        return 0;
    }
}

}  // namespace korvane::platform
