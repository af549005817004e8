#include "platform/BroadcastSocket.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include "platform/linux/Descriptor.h"
#include "platform/linux/PacketInfo.h"

namespace korvane::platform {

std::unique_ptr<BroadcastSocket> BroadcastSocket::Create(int* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::unique_ptr<BroadcastSocket>(new BroadcastSocket(fd));
}

BroadcastSocket::~BroadcastSocket() {
    close(Fd(m_handle));
}

int BroadcastSocket::AllowBroadcast() {
    return SetIntOption(Fd(m_handle), SOL_SOCKET, SO_BROADCAST, 1);
}

namespace {

// SO_REUSEPORT: further sockets of the same user that ask for it too may bind the same port, and
// the kernel spreads unicast datagrams over them by a hash of the sender's address and port. Set
// after the first socket's own bind, that bind still fails on a port someone else holds.
int AllowPortSharing(int fd) {
    return SetIntOption(fd, SOL_SOCKET, SO_REUSEPORT, 1);
}

// On a socket of a port-sharing group of `members` sockets, all joined: a unicast datagram goes
// to the socket picked by a hash of its sender's address alone, so that each sender's datagrams
// keep their order on one socket. Without it the kernel hashes address and port.
int SpreadBySenderAddress(int fd, int members) {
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
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &program, sizeof program) == 0 ? 0 : errno;
}

// On socket `share` of such a group of `shares`: a datagram not addressed to this host alone (a
// broadcast, which the kernel gives every socket of the group) is taken only when the same hash
// of its sender's address picks this socket, so each broadcast reply lands on one socket of the
// group as a unicast one does, and the group's buffers add up for broadcasts too.
int TakeBroadcastShare(int fd, int share, int shares) {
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
    return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0 ? 0 : errno;
}

}  // namespace

// Attached member by member, so a broadcast may meanwhile reach two sockets: the duplicate filter
// tells the group's sockets apart.
std::vector<std::unique_ptr<BroadcastSocket>> BroadcastSocket::OpenReceivers(int wanted, int receiveBuffer) {
    std::vector<std::unique_ptr<BroadcastSocket>> receivers;
    const std::uint16_t port = LocalPort();
    if (wanted < 1 || port == 0 || AllowPortSharing(Fd(m_handle)) != 0) return receivers;
    for (int member = 0; member < wanted; ++member) {
        int error = 0;
        auto socket = Create(&error);
        if (!socket || AllowPortSharing(Fd(socket->m_handle)) != 0) break;
        socket->SetReceiveBufferSize(receiveBuffer);
        if (socket->BindAnyAddress(port) != 0) break;
        receivers.push_back(std::move(socket));
    }
    // Each sender's replies stay on one socket, in order; where that fails the kernel's own hash of
    // address and port spreads them.
    const int members = static_cast<int>(receivers.size()) + 1;
    if (members == 1 || SpreadBySenderAddress(Fd(m_handle), members) != 0) return receivers;
    TakeBroadcastShare(Fd(m_handle), 0, members);
    for (int member = 1; member < members; ++member)
        TakeBroadcastShare(Fd(receivers[static_cast<std::size_t>(member - 1)]->m_handle), member, members);
    return receivers;
}

int BroadcastSocket::SetSendBufferSize(int bytes) {
    return SetIntOption(Fd(m_handle), SOL_SOCKET, SO_SNDBUF, bytes);
}

int BroadcastSocket::SetReceiveBufferSize(int bytes) {
    return SetIntOption(Fd(m_handle), SOL_SOCKET, SO_RCVBUF, bytes);
}

int BroadcastSocket::ReceiveBufferSize() const {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(Fd(m_handle), SOL_SOCKET, SO_RCVBUF, &value, &length) == 0 ? value : 0;
}

int BroadcastSocket::BindAnyAddress(std::uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    return bind(Fd(m_handle), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

std::uint16_t BroadcastSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(Fd(m_handle), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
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
    return SendThrough(Fd(m_handle), address, port, data, length, m_source,
                       static_cast<int>(m_interfaceIndex));
}

BroadcastSocket::WaitResult BroadcastSocket::Wait(const WakeSignal& wake) {
    pollfd watched[2] = {{Fd(m_handle), POLLIN, 0}, {Fd(wake.Handle()), POLLIN, 0}};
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
        const ssize_t n = recvfrom(Fd(m_handle), buffer, capacity, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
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
        const int n = recvmmsg(Fd(m_handle), messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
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
