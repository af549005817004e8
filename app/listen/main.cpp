// korvane-listen: sees the replies to Korvane's searches before the firewall and the reverse-path
// filter can drop them, and passes them to the program that started it. The only code of Korvane
// with a privilege (cap_net_raw as a file capability); it uses it for one thing, packet sockets with
// fixed filters, and gives up every capability before it reads a single packet.
//
//   korvane-listen --sockets N --interfaces INDEX[,INDEX...]
//
// The program that starts it passes its own bound UDP sockets as descriptors 3 .. 3+N-1, and for each
// the interface index it belongs to (0: let the socket say, by its address or SO_BINDTODEVICE). The
// helper takes the ports and addresses from the sockets and the interfaces' configured addresses,
// never from its arguments, and passes on only what those sockets would receive themselves: IPv4 UDP
// datagrams with a sound checksum from source port 8600, 10000 or 3702 to the address and port of
// one of them (a wildcard-bound socket: the addresses of its interface, their broadcasts,
// 255.255.255.255), that arrive on that interface. It holds the sockets until it ends, so that
// nobody else can take their ports meanwhile, and refuses one of another network namespace. Framed
// as transport/CaptureFrame.h says; ends when the reader of its standard output goes away.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <ifaddrs.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "transport/CaptureFrame.h"

namespace {

using namespace korvane::transport;

// The discovery ports of the protocols Korvane speaks (DH, MO_I, ONVIF: their registry rows). The
// privileged helper keeps its own list, so that it links nothing of the core.
constexpr std::uint16_t kDiscoverySourcePorts[] = {8600, 10000, 3702};
constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;
// Enough for the headers and the longest payload passed on; the rest of a datagram is not copied.
constexpr std::uint32_t kSnapLength = 60 + 8 + kMaxCapturePayload;
// The receive ring of each packet socket: memory of its own, whatever net.core.rmem_max says. A
// reply takes some 420 bytes of it (ring header, IPv4 and UDP headers, a DH reply), so 1 MiB holds
// some 2400: a whole search of 1000 DH and 1000 MO_I cameras on one interface, even if the helper
// were not scheduled until it is over. The ring is unswappable kernel memory, hence the bound below.
constexpr unsigned kRingBlockSize = 1u << 16;
constexpr unsigned kRingBlocks = 16;
constexpr unsigned kRingFrameSize = 2048;
constexpr unsigned kRingBlockTimeoutMs = 5;
// Addresses taken from one interface; each also brings its broadcast.
constexpr std::size_t kMaxAddressesPerInterface = 32;
// Rings one user's helpers may hold at once in one network namespace: eight interfaces' worth, as
// many as the window and a command line searching on four interfaces each need.
constexpr unsigned kRingsPerUser = 8;

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr,
                 "korvane-listen: %s\n"
                 "usage: korvane-listen --sockets N --interfaces INDEX[,INDEX...]\n"
                 "(started by korvane and korvane-cli with their bound UDP sockets as descriptors 3.., "
                 "at most %d)\n",
                 why.c_str(), kCaptureMaxSockets);
    std::exit(kCaptureExitUsage);
}

// A descriptor or interface that it will not watch, said in one line.
[[noreturn]] void Refuse(const std::string& why) {
    std::fprintf(stderr, "korvane-listen: %s\n", why.c_str());
    std::exit(kCaptureExitUsage);
}

[[noreturn]] void Fail(const char* call, int error) {
    std::fprintf(stderr, "korvane-listen: %s: %s\n", call, std::strerror(error));
    std::exit(error == EPERM || error == EACCES ? kCaptureExitNoPermission : 1);
}

// Missing standard descriptors are filled with /dev/null, so that no socket of ours becomes one of
// them. True when standard output was among the missing.
bool FillStandardDescriptors() {
    bool outputMissing = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        outputMissing = outputMissing || fd == STDOUT_FILENO;
        // The lowest free number is `fd`, since those below it are open by now.
        if (open("/dev/null", O_RDWR) != fd) std::_Exit(kCaptureExitUsage);
    }
    return outputMissing;
}

long ParseNumber(const std::string& text, long low, long high, const char* what) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || value < low || value > high)
        Usage(std::string(what) + " needs a number from " + std::to_string(low) + " to " +
              std::to_string(high));
    return value;
}

struct Arguments {
    int sockets = 0;
    std::vector<unsigned> interfaces;
};

Arguments ParseArguments(int argc, char** argv) {
    Arguments parsed;
    bool haveInterfaces = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) Usage("every option needs a value");
        const std::string value = argv[++i];
        if (option == "--sockets" && parsed.sockets == 0) {
            parsed.sockets = static_cast<int>(ParseNumber(value, 1, kCaptureMaxSockets, "--sockets"));
        } else if (option == "--interfaces" && !haveInterfaces) {
            haveInterfaces = true;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = value.find(',', start);
                const std::string part = value.substr(start, comma - start);
                parsed.interfaces.push_back(
                    static_cast<unsigned>(ParseNumber(part, 0, 0x7FFFFFFF, "--interfaces")));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else {
            Usage("unknown or repeated option " + option);
        }
    }
    if (parsed.sockets == 0 || !haveInterfaces) Usage("give --sockets and --interfaces");
    if (parsed.interfaces.size() != static_cast<std::size_t>(parsed.sockets))
        Usage("--interfaces needs one index per socket");
    return parsed;
}

int IntOption(int fd, int level, int name) {
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, level, name, &value, &length) == 0 ? value : -1;
}

struct InterfaceAddressList {
    std::vector<std::uint32_t> addresses;  // host byte order
    std::vector<std::uint32_t> broadcasts;
};

// The IPv4 addresses the kernel has configured on interface `name` (labels such as kv0:1 included).
InterfaceAddressList AddressesOf(const std::string& name) {
    InterfaceAddressList list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0) Fail("getifaddrs", errno);
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask) continue;
        const std::string label = a->ifa_name;
        if (label.substr(0, label.find(':')) != name) continue;
        if (list.addresses.size() >= kMaxAddressesPerInterface) break;
        const std::uint32_t address =
            ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        const std::uint32_t mask =
            ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        list.addresses.push_back(address);
        if (mask < 0xFFFFFFFEu) list.broadcasts.push_back(address | ~mask);
    }
    freeifaddrs(all);
    return list;
}

// The addresses one port is received on.
struct Listened {
    std::uint16_t port = 0;
    std::vector<std::uint32_t> destinations;
};

struct Interface {
    unsigned index = 0;
    std::string name;
    std::vector<Listened> listened;
    int fd = -1;
    std::uint8_t* ring = nullptr;
    unsigned block = 0;
};

void AddUnique(std::vector<std::uint32_t>& to, std::uint32_t value) {
    if (std::find(to.begin(), to.end(), value) == to.end()) to.push_back(value);
}

// Which network namespace a socket belongs to; nullopt where the kernel cannot say (before 5.14).
std::optional<std::uint64_t> NamespaceCookie(int fd) {
    std::uint64_t cookie = 0;
    socklen_t length = sizeof cookie;
    if (getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &length) != 0 || length != sizeof cookie)
        return std::nullopt;
    return cookie;
}

// The helper's own socket and namespace: every question about an interface goes to it, since a
// passed socket would answer for the namespace it was made in.
struct Own {
    int control = -1;
    std::uint64_t cookie = 0;
};

Own OpenOwn() {
    Own own;
    own.control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (own.control < 0) Fail("socket(AF_INET)", errno);
    const std::optional<std::uint64_t> cookie = NamespaceCookie(own.control);
    if (!cookie)
        Refuse(
            "this kernel cannot tell which network namespace a socket belongs to (SO_NETNS_COOKIE, "
            "Linux 5.14), so no socket is taken");
    own.cookie = *cookie;
    return own;
}

// Checks passed socket `fd` and adds what it would receive to its interface's entry. Refuses
// anything but a bound, unconnected IPv4 UDP socket of our own network namespace; an interface that
// is no Ethernet (loopback, tunnels) is left out with a note.
void TakeSocket(int fd, unsigned claimed, const Own& own, std::vector<Interface>& interfaces) {
    const std::string which = "descriptor " + std::to_string(fd);
    if (IntOption(fd, SOL_SOCKET, SO_DOMAIN) != AF_INET || IntOption(fd, SOL_SOCKET, SO_TYPE) != SOCK_DGRAM ||
        IntOption(fd, SOL_SOCKET, SO_PROTOCOL) != IPPROTO_UDP) {
        Refuse(which + " is not an IPv4 UDP socket");
    }
    if (NamespaceCookie(fd) != own.cookie) Refuse(which + " belongs to another network namespace");
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        local.sin_port == 0) {
        Refuse(which + " is not bound to a port");
    }
    sockaddr_in peer{};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        Refuse(which + " is connected; it would receive from its peer only");

    char device[IFNAMSIZ + 1] = {};
    socklen_t deviceLength = IFNAMSIZ;
    unsigned index = claimed;
    if (getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, &deviceLength) == 0 && device[0] != '\0') {
        const unsigned bound = if_nametoindex(device);
        if (claimed != 0 && bound != claimed)
            Refuse(which + " is bound to another interface than the one given");
        index = bound;
    }
    const std::uint32_t address = ntohl(local.sin_addr.s_addr);
    char nameBuffer[IF_NAMESIZE] = {};
    if (address != INADDR_ANY && index == 0) {
        // A socket bound to one address: the interface that holds it.
        ifaddrs* all = nullptr;
        if (getifaddrs(&all) != 0) Fail("getifaddrs", errno);
        for (const ifaddrs* a = all; a && index == 0; a = a->ifa_next) {
            if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET &&
                reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == local.sin_addr.s_addr) {
                const std::string label = a->ifa_name;
                index = if_nametoindex(label.substr(0, label.find(':')).c_str());
            }
        }
        freeifaddrs(all);
    }
    if (index == 0) Refuse(which + " is bound to every address; give its interface");
    if (!if_indextoname(index, nameBuffer))
        Refuse(which + ": interface " + std::to_string(index) + " does not exist");
    const std::string name = nameBuffer;

    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(own.control, SIOCGIFFLAGS, &request) != 0) Fail("SIOCGIFFLAGS", errno);
    const bool loopback = (request.ifr_flags & IFF_LOOPBACK) != 0;
    if (ioctl(own.control, SIOCGIFHWADDR, &request) != 0) Fail("SIOCGIFHWADDR", errno);
    if (loopback || request.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
        std::fprintf(stderr, "korvane-listen: %s on %s left out: only Ethernet interfaces are watched\n",
                     which.c_str(), name.c_str());
        return;
    }

    // Only what the interface really holds counts; a claimed interface brings no address of its own.
    const InterfaceAddressList configured = AddressesOf(name);
    std::vector<std::uint32_t> destinations;
    if (address != INADDR_ANY) {
        if (std::find(configured.addresses.begin(), configured.addresses.end(), address) ==
            configured.addresses.end()) {
            Refuse(which + "'s address is not configured on " + name);
        }
        destinations.push_back(address);
    } else {
        if (configured.addresses.empty()) Refuse(which + ": " + name + " has no IPv4 address");
        destinations = configured.addresses;
        destinations.insert(destinations.end(), configured.broadcasts.begin(), configured.broadcasts.end());
        destinations.push_back(kLimitedBroadcast);
    }
    auto entry = std::find_if(interfaces.begin(), interfaces.end(),
                              [index](const Interface& i) { return i.index == index; });
    if (entry == interfaces.end()) {
        interfaces.push_back(Interface{});
        entry = interfaces.end() - 1;
        entry->index = index;
        entry->name = name;
    }
    const std::uint16_t port = ntohs(local.sin_port);
    auto listened = std::find_if(entry->listened.begin(), entry->listened.end(),
                                 [port](const Listened& l) { return l.port == port; });
    if (listened == entry->listened.end()) {
        entry->listened.push_back(Listened{port, {}});
        listened = entry->listened.end() - 1;
    }
    for (const std::uint32_t d : destinations) AddUnique(listened->destinations, d);
}

// IPv4 with a header of at least 20 bytes, UDP, not a fragment, for this host at the link layer,
// from a discovery port, to one of the (address, port) pairs of the sockets on `interface`. Each list
// ends in its own drop and each port in its own verdict, so that every jump stays short.
std::vector<sock_filter> Filter(const Interface& interface) {
    std::vector<sock_filter> p;
    const auto op = [&p](std::uint16_t code, std::uint32_t k) { p.push_back(BPF_STMT(code, k)); };
    const auto jump = [&p](std::uint16_t code, std::uint32_t k, std::uint8_t jt, std::uint8_t jf) {
        p.push_back(BPF_JUMP(code, k, jt, jf));
    };
    const auto drop = [&] { op(BPF_RET | BPF_K, 0); };
    // The accumulator holds the value; passes on when it is one of `values`.
    const auto oneOf = [&](const auto& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            jump(BPF_JMP | BPF_JEQ | BPF_K, values[i], static_cast<std::uint8_t>(values.size() - i), 0);
        }
        drop();
    };
    op(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PKTTYPE));
    jump(BPF_JMP | BPF_JEQ | BPF_K, PACKET_HOST, 2, 0);
    jump(BPF_JMP | BPF_JEQ | BPF_K, PACKET_BROADCAST, 1, 0);
    drop();
    op(BPF_LD | BPF_B | BPF_ABS, 0);
    op(BPF_ALU | BPF_AND | BPF_K, 0xF0);
    jump(BPF_JMP | BPF_JEQ | BPF_K, 0x40, 1, 0);
    drop();
    op(BPF_LD | BPF_B | BPF_ABS, 0);
    op(BPF_ALU | BPF_AND | BPF_K, 0x0F);
    jump(BPF_JMP | BPF_JGE | BPF_K, 5, 1, 0);
    drop();
    op(BPF_LD | BPF_B | BPF_ABS, 9);
    jump(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP, 1, 0);
    drop();
    op(BPF_LD | BPF_H | BPF_ABS, 6);
    jump(BPF_JMP | BPF_JSET | BPF_K, 0x3FFF, 0, 1);
    drop();
    op(BPF_LDX | BPF_B | BPF_MSH, 0);
    op(BPF_LD | BPF_H | BPF_IND, 0);
    oneOf(std::vector<std::uint16_t>(std::begin(kDiscoverySourcePorts), std::end(kDiscoverySourcePorts)));
    op(BPF_LD | BPF_H | BPF_IND, 2);
    for (const Listened& listened : interface.listened) {
        const std::size_t count = listened.destinations.size();
        // The port's test skips its destination list, its drop and its accept.
        if (count + 3 > 0xFF) Refuse("too many addresses for one port");
        jump(BPF_JMP | BPF_JEQ | BPF_K, listened.port, 0, static_cast<std::uint8_t>(count + 3));
        op(BPF_LD | BPF_W | BPF_ABS, 16);
        for (std::size_t i = 0; i < count; ++i) {
            jump(BPF_JMP | BPF_JEQ | BPF_K, listened.destinations[i], static_cast<std::uint8_t>(count - i),
                 0);
        }
        drop();
        op(BPF_RET | BPF_K, kSnapLength);
    }
    drop();
    return p;
}

// A user's rings are bounded by names that one socket at a time can hold: abstract socket names of
// this network namespace, "korvane-listen/UID/ringK". The kernel frees a name when its holder ends,
// however it ends, so nothing stale stays behind, and the user cannot free one while a helper holds
// it (as a lock file could be removed). Another user can take a name first; that only keeps this
// user's helper from starting in this namespace, and Korvane works as without it.
std::vector<int> TakeRingPlaces(std::size_t count) {
    const std::string prefix = "korvane-listen/" + std::to_string(getuid()) + "/ring";
    std::vector<int> held;
    for (unsigned k = 0; k < kRingsPerUser && held.size() < count; ++k) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) Fail("socket(AF_UNIX)", errno);
        const std::string text = prefix + std::to_string(k);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path + 1, text.data(), text.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
        if (bind(fd, reinterpret_cast<const sockaddr*>(&name), length) == 0) {
            held.push_back(fd);
            continue;
        }
        if (errno != EADDRINUSE) Fail("bind(AF_UNIX)", errno);
        close(fd);
    }
    if (held.size() < count) {
        Refuse("user " + std::to_string(getuid()) + " has " + std::to_string(kRingsPerUser - held.size()) +
               " of its " + std::to_string(kRingsPerUser) +
               " receive rings in this network namespace in use already, and this helper needs " +
               std::to_string(count));
    }
    return held;
}

// Protocol 0 receives nothing until bound, so no packet is queued before the filter is locked and
// the socket is bound to its one interface.
void OpenPacketSocket(Interface& interface) {
    interface.fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (interface.fd < 0) Fail("socket(AF_PACKET)", errno);
    std::vector<sock_filter> code = Filter(interface);
    if (code.size() > BPF_MAXINSNS) Refuse("too many addresses for one filter");
    sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    if (setsockopt(interface.fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        Fail("SO_ATTACH_FILTER", errno);
    const int one = 1;
    if (setsockopt(interface.fd, SOL_SOCKET, SO_LOCK_FILTER, &one, sizeof one) != 0)
        Fail("SO_LOCK_FILTER", errno);
    const int version = TPACKET_V3;
    if (setsockopt(interface.fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0)
        Fail("PACKET_VERSION", errno);
    tpacket_req3 ring{};
    ring.tp_block_size = kRingBlockSize;
    ring.tp_block_nr = kRingBlocks;
    ring.tp_frame_size = kRingFrameSize;
    ring.tp_frame_nr = kRingBlockSize / kRingFrameSize * kRingBlocks;
    ring.tp_retire_blk_tov = kRingBlockTimeoutMs;
    if (setsockopt(interface.fd, SOL_PACKET, PACKET_RX_RING, &ring, sizeof ring) != 0)
        Fail("PACKET_RX_RING", errno);
    void* mapped = mmap(nullptr, std::size_t{kRingBlockSize} * kRingBlocks, PROT_READ | PROT_WRITE,
                        MAP_SHARED, interface.fd, 0);
    if (mapped == MAP_FAILED) Fail("mmap(PACKET_RX_RING)", errno);
    interface.ring = static_cast<std::uint8_t*>(mapped);
    sockaddr_ll bound{};
    bound.sll_family = AF_PACKET;
    bound.sll_protocol = htons(ETH_P_IP);
    bound.sll_ifindex = static_cast<int>(interface.index);
    if (bind(interface.fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) Fail("bind", errno);
}

// True when uid 0 here is an ordinary user outside (an unprivileged user namespace): then no other
// user may be mapped to switch to, and staying gives nothing that user does not have anyway.
bool RootOnlyOfOwnUserNamespace() {
    std::ifstream map("/proc/self/uid_map");
    long inside = -1, outside = -1, count = 0;
    while (map >> inside >> outside >> count) {
        if (inside == 0 && outside == 0) return false;
    }
    return true;
}

void LeaveRoot() {
    uid_t real, effective, saved;
    if (getresuid(&real, &effective, &saved) != 0) Fail("getresuid", errno);
    if (real != 0 && effective != 0 && saved != 0) return;
    const passwd* user = getpwnam("nobody");
    if (!user) Fail("getpwnam(nobody)", ENOENT);
    const uid_t uid = user->pw_uid;
    const group* nogroup = getgrnam("nogroup");
    const gid_t gid = nogroup ? nogroup->gr_gid : user->pw_gid;
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) {
        const int error = errno;
        if (!RootOnlyOfOwnUserNamespace()) Fail("switching to the user nobody", error);
    }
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

// The UDP checksum over the pseudo-header and the whole datagram, as the host's own stack checks it.
bool ChecksumSound(const std::uint8_t* packet, std::size_t ipHeader, std::size_t udpLength) {
    const std::uint8_t* udp = packet + ipHeader;
    // None sent, which IPv4 allows.
    if (udp[6] == 0 && udp[7] == 0) return true;
    const auto word = [](const std::uint8_t* at) { return static_cast<std::uint32_t>(at[0] << 8 | at[1]); };
    std::uint32_t sum = IPPROTO_UDP + static_cast<std::uint32_t>(udpLength);
    for (std::size_t i = 12; i < 20; i += 2) sum += word(packet + i);
    for (std::size_t i = 0; i + 1 < udpLength; i += 2) sum += word(udp + i);
    if (udpLength % 2) sum += static_cast<std::uint32_t>(udp[udpLength - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum == 0xFFFF;
}

// One IPv4 packet as the filter let it through, `size` bytes of it copied, with the ring's status:
// false when the stream to our parent broke. What the host's own stack would drop is dropped here.
bool PassOn(unsigned interfaceIndex, const std::uint8_t* packet, std::size_t size, std::uint32_t status) {
    if (size < 20) return true;
    const std::size_t ipHeader = (packet[0] & 0x0Fu) * 4u;
    const std::size_t ipLength = static_cast<std::size_t>(packet[2] << 8 | packet[3]);
    if (ipHeader < 20 || ipLength < ipHeader + 8 || size < ipHeader + 8) return true;
    const std::uint8_t* udp = packet + ipHeader;
    const std::size_t udpLength = static_cast<std::size_t>(udp[4] << 8 | udp[5]);
    if (udpLength < 8 || udpLength > ipLength - ipHeader) return true;
    // The sending host left the checksum to the hardware (a veth link), or the card checked it.
    // Otherwise it is checked here, which needs the whole datagram.
    if (!(status & (TP_STATUS_CSUMNOTREADY | TP_STATUS_CSUM_VALID)) &&
        (ipHeader + udpLength > size || !ChecksumSound(packet, ipHeader, udpLength))) {
        return true;
    }
    const std::size_t payload = std::min(udpLength, size - ipHeader) - 8;
    CaptureHeader header;
    header.interfaceIndex = interfaceIndex;
    header.source = static_cast<std::uint32_t>(packet[12]) << 24 |
                    static_cast<std::uint32_t>(packet[13]) << 16 |
                    static_cast<std::uint32_t>(packet[14]) << 8 | packet[15];
    header.sourcePort = static_cast<std::uint16_t>(udp[0] << 8 | udp[1]);
    header.destinationPort = static_cast<std::uint16_t>(udp[2] << 8 | udp[3]);
    header.length = static_cast<std::uint16_t>(std::min(payload, kMaxCapturePayload));
    return WriteFrame(header, udp + 8);
}

// Every block the kernel has handed over, in ring order; each goes back once read.
bool DrainRing(Interface& interface) {
    for (;;) {
        auto* block = reinterpret_cast<tpacket_block_desc*>(interface.ring +
                                                            std::size_t{interface.block} * kRingBlockSize);
        if (!(__atomic_load_n(&block->hdr.bh1.block_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER)) return true;
        const std::uint32_t count = block->hdr.bh1.num_pkts;
        std::size_t offset = block->hdr.bh1.offset_to_first_pkt;
        bool written = true;
        for (std::uint32_t i = 0; i < count && written && offset < kRingBlockSize; ++i) {
            const auto* packet =
                reinterpret_cast<const tpacket3_hdr*>(reinterpret_cast<std::uint8_t*>(block) + offset);
            if (std::size_t{packet->tp_net} + packet->tp_snaplen <= kRingBlockSize - offset) {
                written =
                    PassOn(interface.index, reinterpret_cast<const std::uint8_t*>(packet) + packet->tp_net,
                           packet->tp_snaplen, packet->tp_status);
            }
            if (packet->tp_next_offset == 0) break;
            offset += packet->tp_next_offset;
        }
        __atomic_store_n(&block->hdr.bh1.block_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
        interface.block = (interface.block + 1) % kRingBlocks;
        if (!written) return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool outputMissing = FillStandardDescriptors();
    const pid_t parent = getppid();
    const Arguments arguments = ParseArguments(argc, argv);
    const int firstUnpassed = 3 + arguments.sockets;
    if (syscall(SYS_close_range, static_cast<unsigned>(firstUnpassed), ~0u, 0u) != 0)
        Fail("close_range", errno);
    if (outputMissing)
        Refuse("standard output was closed; it must be a pipe to the program that reads the frames");
    if (isatty(STDOUT_FILENO))
        Refuse("standard output is a terminal; the frames are for the program that starts it");
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) != 0 || !(S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode)))
        Refuse("standard output must be a pipe to the program that reads the frames");
    signal(SIGPIPE, SIG_IGN);

    // The passed sockets stay open until the helper ends: what it watches for, nobody else can bind.
    std::vector<Interface> interfaces;
    const Own own = OpenOwn();
    for (int i = 0; i < arguments.sockets; ++i)
        TakeSocket(3 + i, arguments.interfaces[static_cast<std::size_t>(i)], own, interfaces);
    close(own.control);
    if (interfaces.empty()) Refuse("no socket on an Ethernet interface, nothing to watch");

    const std::vector<int> ringPlaces = TakeRingPlaces(interfaces.size());
    for (Interface& interface : interfaces) OpenPacketSocket(interface);
    LeaveRoot();
    DropEveryCapability();
    // Cleared when a file with capabilities starts or the user changes, so it is set here; a parent
    // gone already ends us too.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || getppid() != parent) return 0;

    if (!WriteFrame(CaptureHeader{}, nullptr)) return 0;
    std::vector<pollfd> watched(interfaces.size() + 1);
    for (;;) {
        for (std::size_t i = 0; i < interfaces.size(); ++i) watched[i] = {interfaces[i].fd, POLLIN, 0};
        // Events 0 on our standard output: POLLERR once its reader has closed the pipe.
        watched.back() = {STDOUT_FILENO, 0, 0};
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            Fail("poll", errno);
        }
        if (watched.back().revents) return 0;
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            if (watched[i].revents & POLLNVAL) Fail("poll(packet socket)", EIO);
            // An interface that goes down leaves an error on the socket (ENETDOWN); reading clears it.
            if (watched[i].revents & POLLERR) IntOption(interfaces[i].fd, SOL_SOCKET, SO_ERROR);
            if (!DrainRing(interfaces[i])) return 0;
        }
    }
}
