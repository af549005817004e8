// korvane-listen: sees the replies to Korvane's searches before the firewall and the reverse-path
// filter can drop them, and passes them to the program that started it. The only code of Korvane
// with a privilege (cap_net_raw as a file capability); it uses it for one thing, a packet socket
// with a fixed filter, and gives up every capability before it reads a single packet.
//
//   korvane-listen --interface NAME [--interface NAME...] --port N [--port N...]
//
// Passes on IPv4 UDP datagrams from source port 8600 or 10000 to one of the given destination
// ports, destined to this host, that arrive on one of the given interfaces; framed as
// discovery/CaptureFrame.h says. Ends when the reader of its standard output goes away.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/CaptureFrame.h"

namespace {

using namespace korvane::discovery;

constexpr std::uint16_t kDhPort = 8600;
constexpr std::uint16_t kMoiPort = 10000;

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "korvane-listen: %s\n"
                 "usage: korvane-listen --interface NAME [--interface NAME...] --port N [--port N...]\n"
                 "(started by korvane and korvane-cli; at most %d interfaces and %d ports)\n",
                 why, kCaptureMaxInterfaces, kCaptureMaxPorts);
    std::exit(kCaptureExitUsage);
}

[[noreturn]] void Fail(const char* call, int error) {
    std::fprintf(stderr, "korvane-listen: %s: %s\n", call, std::strerror(error));
    std::exit(error == EPERM || error == EACCES ? kCaptureExitNoPermission : 1);
}

std::uint16_t ParsePort(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > 65535)
        Usage("--port needs 1..65535");
    return static_cast<std::uint16_t>(value);
}

// IPv4, not a fragment, UDP, from 8600 or 10000, to one of `ports`, addressed to this host.
std::vector<sock_filter> Filter(const std::vector<std::uint16_t>& ports) {
    std::vector<sock_filter> p;
    const auto op = [&p](std::uint16_t code, std::uint32_t k) { p.push_back(BPF_STMT(code, k)); };
    const auto jump = [&p](std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
        p.push_back(BPF_JUMP(code, k, jt, jf));
    };
    // Jumps to the final "drop" are patched once its place is known.
    std::vector<std::size_t> toDropTrue, toDropFalse;
    const auto jumpDropIfNot = [&](std::uint16_t code, std::uint32_t k) {
        toDropFalse.push_back(p.size());
        jump(code, k, 0, 0);
    };
    op(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE));
    jump(BPF_JMP | BPF_JEQ | BPF_K, PACKET_HOST, 1, 0);
    jumpDropIfNot(BPF_JMP | BPF_JEQ | BPF_K, PACKET_BROADCAST);
    op(BPF_LD | BPF_B | BPF_ABS, 0);
    op(BPF_ALU | BPF_AND | BPF_K, 0xF0);
    jumpDropIfNot(BPF_JMP | BPF_JEQ | BPF_K, 0x40);
    op(BPF_LD | BPF_B | BPF_ABS, 9);
    jumpDropIfNot(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP);
    op(BPF_LD | BPF_H | BPF_ABS, 6);
    toDropTrue.push_back(p.size());
    jump(BPF_JMP | BPF_JSET | BPF_K, 0x3FFF, 0, 0);
    op(BPF_LDX | BPF_B | BPF_MSH, 0);
    op(BPF_LD | BPF_H | BPF_IND, 0);
    jump(BPF_JMP | BPF_JEQ | BPF_K, kDhPort, 1, 0);
    jumpDropIfNot(BPF_JMP | BPF_JEQ | BPF_K, kMoiPort);
    op(BPF_LD | BPF_H | BPF_IND, 2);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const auto toAccept = static_cast<std::uint8_t>(ports.size() - i);  // past the remaining tests
        if (i + 1 < ports.size()) {
            jump(BPF_JMP | BPF_JEQ | BPF_K, ports[i], static_cast<std::uint8_t>(toAccept - 1 + 0), 0);
        } else {
            jumpDropIfNot(BPF_JMP | BPF_JEQ | BPF_K, ports[i]);
        }
    }
    op(BPF_RET | BPF_K, 0x40000);
    const std::size_t drop = p.size();
    op(BPF_RET | BPF_K, 0);
    for (const std::size_t at : toDropFalse) p[at].jf = static_cast<std::uint8_t>(drop - at - 1);
    for (const std::size_t at : toDropTrue) p[at].jt = static_cast<std::uint8_t>(drop - at - 1);
    return p;
}

void DropEveryCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        Fail("prctl(PR_CAP_AMBIENT_CLEAR_ALL)", errno);
    }
    if (syscall(SYS_capset, &header, data) != 0) Fail("capset", errno);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("prctl(PR_SET_NO_NEW_PRIVS)", errno);
    __user_cap_data_struct check[2] = {};
    if (syscall(SYS_capget, &header, check) != 0) Fail("capget", errno);
    for (const auto& d : check) {
        if (d.effective || d.permitted || d.inheritable) Fail("capset", EPERM);
    }
}

bool WriteAll(const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFrame(const CaptureHeader& header, const std::uint8_t* payload) {
    std::uint8_t frame[kCaptureHeaderSize + kMaxCapturePayload];
    EncodeCaptureHeader(header, frame);
    if (header.length) std::memcpy(frame + kCaptureHeaderSize, payload, header.length);
    return WriteAll(frame, kCaptureHeaderSize + header.length);
}

}  // namespace

int main(int argc, char** argv) {
    const pid_t parent = getppid();
    std::vector<std::uint16_t> ports;
    std::vector<int> interfaces;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) Usage("every option needs a value");
        const char* value = argv[++i];
        if (option == "--port") {
            const std::uint16_t port = ParsePort(value);
            bool known = false;
            for (const std::uint16_t p : ports) known = known || p == port;
            if (!known) ports.push_back(port);
        } else if (option == "--interface") {
            const unsigned index = if_nametoindex(value);
            if (index == 0) Usage("--interface names no interface here");
            interfaces.push_back(static_cast<int>(index));
        } else {
            Usage("unknown option");
        }
    }
    if (ports.empty() || interfaces.empty()) Usage("give at least one --interface and one --port");
    if (ports.size() > static_cast<std::size_t>(kCaptureMaxPorts) ||
        interfaces.size() > static_cast<std::size_t>(kCaptureMaxInterfaces)) {
        Usage("too many interfaces or ports");
    }
    signal(SIGPIPE, SIG_IGN);

    // Protocol 0 receives nothing until bound, so no packet is queued before the filter is in place.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket(AF_PACKET)", errno);
    std::vector<sock_filter> code = Filter(ports);
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        Fail("SO_ATTACH_FILTER", errno);
    const int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) != 0) Fail("SO_LOCK_FILTER", errno);
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_IP);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) Fail("bind", errno);
    DropEveryCapability();
    // Cleared when a file with capabilities starts, so it is set here; a parent gone already ends us too.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || getppid() != parent) return 0;

    if (!WriteFrame(CaptureHeader{}, nullptr)) return 0;
    std::uint8_t packet[65536];
    for (;;) {
        // Events 0 on our standard output: POLLERR once its reader has closed the pipe.
        pollfd watched[2] = {{fd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            Fail("poll", errno);
        }
        if (watched[1].revents) return 0;
        if (!(watched[0].revents & POLLIN)) {
            if (watched[0].revents) Fail("poll(packet socket)", EIO);
            continue;
        }
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            Fail("recvfrom", errno);
        }
        bool wanted = false;
        for (const int index : interfaces) wanted = wanted || index == from.sll_ifindex;
        const auto size = static_cast<std::size_t>(n);
        if (!wanted || size < 20) continue;
        const std::size_t ipHeader = (packet[0] & 0x0Fu) * 4u;
        const std::size_t total =
            std::min<std::size_t>(size, static_cast<std::size_t>(packet[2] << 8 | packet[3]));
        if (ipHeader < 20 || total < ipHeader + 8) continue;
        const std::uint8_t* udp = packet + ipHeader;
        const std::size_t udpLength = static_cast<std::size_t>(udp[4] << 8 | udp[5]);
        if (udpLength < 8) continue;
        const std::size_t payload = std::min(udpLength, total - ipHeader) - 8;

        CaptureHeader header;
        header.interfaceIndex = static_cast<std::uint32_t>(from.sll_ifindex);
        header.source = static_cast<std::uint32_t>(packet[12]) << 24 |
                        static_cast<std::uint32_t>(packet[13]) << 16 |
                        static_cast<std::uint32_t>(packet[14]) << 8 | packet[15];
        header.sourcePort = static_cast<std::uint16_t>(udp[0] << 8 | udp[1]);
        header.destinationPort = static_cast<std::uint16_t>(udp[2] << 8 | udp[3]);
        header.length = static_cast<std::uint16_t>(std::min(payload, kMaxCapturePayload));
        if (!WriteFrame(header, udp + 8)) return 0;
    }
}
