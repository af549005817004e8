// A tiny network probe that the lab test starts on either side of the lab:
//   korvane-lab-probe addrs                       one line per IPv4 address: "IF ADDR/LEN"
//   korvane-lab-probe listen PORT READY-FILE      prints "from=IP:PORT to=IP if=NAME text=TEXT" per
//                                                 datagram; READY-FILE gets the pid once bound
//   korvane-lab-probe send IP PORT TEXT [IF]      one datagram, broadcasts allowed, out of IF if given
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/LocalAddressTable.h"
#include "platform/linux/PacketInfo.h"
#include "tools/netnsguard/NetnsGuard.h"

namespace {

// Returns 1 so a caller can end with it as the exit status. It reads errno, so nothing that may
// change errno can come between the failed call and this one.
int Fail(const char* what) {
    std::fprintf(stderr, "korvane-lab-probe: %s: %s\n", what, std::strerror(errno));
    return 1;
}

int PrefixLength(const sockaddr* mask) {
    if (!mask) return 0;
    const auto bits = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
    return __builtin_popcount(bits);
}

int Addrs() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Fail("getifaddrs");
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An entry may have no address at all, and other families share the list; the cast below
        // fits AF_INET alone.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        std::printf("%s %s/%d\n", a->ifa_name, text, PrefixLength(a->ifa_netmask));
    }
    freeifaddrs(list);
    return 0;
}

int Listen(int port, const char* readyFile) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return Fail("socket");
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Fail("bind");

    // Written under another name and renamed, so a reader never sees half a file.
    const std::string temporary = std::string(readyFile) + ".part";
    FILE* ready = std::fopen(temporary.c_str(), "w");
    if (!ready) return Fail("ready file");
    std::fprintf(ready, "%d\n", static_cast<int>(getpid()));
    std::fclose(ready);
    if (std::rename(temporary.c_str(), readyFile) != 0) return Fail("rename");

    for (;;) {
        std::uint8_t payload[2048];
        korvane::platform::DatagramArrival arrival;
        int error = 0;
        const auto n =
            korvane::platform::ReceiveWithArrival(s, payload, sizeof payload - 1, 0, &arrival, &error);
        if (!n) {
            if (error == EINTR) continue;
            return Fail("recvmsg");
        }
        payload[*n] = '\0';
        char interface[IF_NAMESIZE] = "?";
        if (!if_indextoname(static_cast<unsigned>(arrival.interfaceIndex), interface))
            std::strcpy(interface, "?");
        const std::string to = korvane::platform::FormatDottedQuad(arrival.destination);
        const std::string source = korvane::platform::FormatDottedQuad(arrival.source);
        std::printf("from=%s:%d to=%s if=%s text=%s\n", source.c_str(), arrival.sourcePort, to.c_str(),
                    interface, reinterpret_cast<const char*>(payload));
        std::fflush(stdout);
    }
}

int Send(const char* address, int port, const char* text, const char* interface) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return Fail("socket");
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const std::optional<std::uint32_t> to = korvane::platform::ParseDottedQuad(address);
    if (!to) {
        std::fprintf(stderr, "korvane-lab-probe: bad address %s\n", address);
        return 2;
    }
    int interfaceIndex = 0;
    if (interface) {
        interfaceIndex = static_cast<int>(if_nametoindex(interface));
        if (interfaceIndex == 0) return Fail(interface);
    }
    const int error = korvane::platform::SendThrough(s, *to, static_cast<std::uint16_t>(port),
                                                     reinterpret_cast<const std::uint8_t*>(text),
                                                     std::strlen(text), 0, interfaceIndex);
    if (error != 0) {
        errno = error;
        return Fail("sendmsg");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "addrs" && argc == 2) return Addrs();
    if (mode == "listen" && argc == 4) return Listen(std::atoi(argv[2]), argv[3]);
    // The argument count belongs to the choice of mode: TEXT as the last word makes 5, IF makes 6,
    // and other counts end in the usage text with status 2.
    if (mode == "send" && (argc == 5 || argc == 6)) {
        return Send(argv[2], std::atoi(argv[3]), argv[4], argc == 6 ? argv[5] : nullptr);
    }
    std::fprintf(stderr,
                 "usage: korvane-lab-probe addrs | listen PORT READY-FILE | send IP PORT TEXT [IF]\n");
    return 2;
}
