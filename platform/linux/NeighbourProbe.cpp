#include "platform/NeighbourProbe.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/NeighbourBatches.h"
#include "platform/linux/PacketInfo.h"

namespace korvane::platform {

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

using Entry = NeighbourEntry;
using Answer = NeighbourEntry::Answer;

std::string FormatLinkAddress(const unsigned char* bytes, std::size_t length) {
    std::string text;
    char part[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i ? ":" : "", bytes[i]);
        text += part;
    }
    return text;
}

// One netlink message as the kernel sent it, however long: its size is asked first and the buffer
// grown to it, so a cut table is never taken for the whole one. False on a timeout or error.
bool ReceiveWhole(int fd, std::vector<char>& buffer, std::size_t& length) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size <= 0) return false;
    if (static_cast<std::size_t>(size) > buffer.size()) buffer.resize(static_cast<std::size_t>(size));
    iovec part{buffer.data(), buffer.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t n = ::recvmsg(fd, &message, 0);
    if (n <= 0 || (message.msg_flags & MSG_TRUNC)) return false;
    length = static_cast<std::size_t>(n);
    return true;
}

// The entry of one RTM_NEWNEIGH message of interface `ifindex`; nullopt for anything else.
std::optional<std::pair<std::uint32_t, Entry>> ParseNeighbour(const nlmsghdr* h, int ifindex) {
    if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return std::nullopt;
    const auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(h));
    if (nd->ndm_family != AF_INET || nd->ndm_ifindex != ifindex) return std::nullopt;
    std::optional<std::uint32_t> destination;
    std::string link;
    int attrLength = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto* a = reinterpret_cast<const rtattr*>(nd + 1); RTA_OK(a, attrLength);
         a = RTA_NEXT(a, attrLength)) {
        const auto* data = static_cast<const unsigned char*>(RTA_DATA(a));
        const std::size_t size = RTA_PAYLOAD(a);
        if (a->rta_type == NDA_DST && size == 4) {
            std::uint32_t network;
            std::memcpy(&network, data, 4);
            destination = ntohl(network);
        } else if (a->rta_type == NDA_LLADDR && size > 0) {
            link = FormatLinkAddress(data, size);
        }
    }
    if (!destination) return std::nullopt;
    Entry entry;
    const unsigned answered = NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
    if ((nd->ndm_state & answered) && !link.empty()) {
        entry.answer = Answer::Held;
        entry.linkAddress = link;
    } else if (nd->ndm_state & NUD_FAILED) {
        entry.answer = Answer::Free;
    }
    return std::make_pair(*destination, entry);
}

int OpenNetlink() {
    return ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
}

bool SendToKernel(int fd, const void* request, std::size_t length) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, request, length, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
           static_cast<ssize_t>(length);
}

// One dump of the IPv4 neighbour table of interface `ifindex`; nullopt when it cannot be read whole.
std::optional<std::map<std::uint32_t, Entry>> ReadNeighbours(int ifindex, bool& interrupted) {
    interrupted = false;
    const Fd fd(OpenNetlink());
    if (fd.get() < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.ndm_family = AF_INET;
    if (!SendToKernel(fd.get(), &request, sizeof request)) return std::nullopt;
    std::map<std::uint32_t, Entry> table;
    std::vector<char> buffer(16384);
    for (;;) {
        std::size_t length = 0;
        if (!ReceiveWhole(fd.get(), buffer, length)) return std::nullopt;
        int left = static_cast<int>(length);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                // A table that changed during the dump may have been sent with holes.
                if (h->nlmsg_flags & NLM_F_DUMP_INTR) {
                    interrupted = true;
                    return std::nullopt;
                }
                return table;
            }
            if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (const auto entry = ParseNeighbour(h, ifindex)) table[entry->first] = entry->second;
        }
    }
}

enum class Query { Answered, Unsupported, Failed };

// The entries of `addresses` alone, one RTM_GETNEIGH each (no dump of the whole table): an address
// the kernel has no entry for is missing from `table`. Unsupported when the kernel only dumps.
Query QueryNeighbours(int ifindex, const std::vector<std::uint32_t>& addresses,
                      std::map<std::uint32_t, Entry>& table) {
    const Fd fd(OpenNetlink());
    if (fd.get() < 0) return Query::Failed;
    struct {
        nlmsghdr header;
        ndmsg body;
        rtattr destinationHeader;
        std::uint32_t destination;
    } request{};
    static_assert(sizeof request == NLMSG_LENGTH(sizeof(ndmsg)) + RTA_LENGTH(4));
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        request = {};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = RTM_GETNEIGH;
        request.header.nlmsg_flags = NLM_F_REQUEST;
        request.header.nlmsg_seq = static_cast<std::uint32_t>(i + 1);
        request.body.ndm_family = AF_INET;
        request.body.ndm_ifindex = ifindex;
        request.destinationHeader.rta_type = NDA_DST;
        request.destinationHeader.rta_len = RTA_LENGTH(4);
        request.destination = htonl(addresses[i]);
        if (!SendToKernel(fd.get(), &request, sizeof request)) return Query::Failed;
    }
    std::vector<char> buffer(4096);
    for (std::size_t answers = 0; answers < addresses.size();) {
        std::size_t length = 0;
        if (!ReceiveWhole(fd.get(), buffer, length)) return Query::Failed;
        int left = static_cast<int>(length);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq == 0 || h->nlmsg_seq > addresses.size()) continue;
            ++answers;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                if (error->error == -ENOENT) continue;  // no entry yet
                if (error->error == -EOPNOTSUPP || error->error == -EINVAL) return Query::Unsupported;
                return Query::Failed;
            }
            if (const auto entry = ParseNeighbour(h, ifindex)) table[entry->first] = entry->second;
        }
    }
    return Query::Answered;
}

// The entries of `addresses`, by the per-address query where the kernel has it, else by a dump.
std::optional<std::map<std::uint32_t, Entry>> Neighbours(int ifindex,
                                                         const std::vector<std::uint32_t>& addresses,
                                                         NeighbourLookup lookup) {
    // Kernels before 4.20 answer a single-entry request with an error; remembered for the process.
    static std::atomic<bool> dumpOnly{false};
    if (lookup == NeighbourLookup::PerAddress && !dumpOnly.load()) {
        std::map<std::uint32_t, Entry> table;
        switch (QueryNeighbours(ifindex, addresses, table)) {
            case Query::Answered:
                return table;
            case Query::Failed:
                return std::nullopt;
            case Query::Unsupported:
                dumpOnly.store(true);
                break;
        }
    }
    // A table that changes while it is dumped is dumped again, a few times at most.
    bool interrupted = true;
    for (int attempt = 0; attempt < 3 && interrupted; ++attempt) {
        if (auto table = ReadNeighbours(ifindex, interrupted)) return table;
    }
    return std::nullopt;
}

class SystemProbe : public NeighbourProbe {
public:
    SystemProbe(std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound,
                NeighbourLookup lookup)
        : m_addresses(std::move(addresses)), m_bound(bound), m_lookup(lookup) {}

    std::map<std::uint32_t, std::string> KnownLinkAddresses(
        std::uint32_t localAddress, const std::vector<std::uint32_t>& addresses) const override {
        std::map<std::uint32_t, std::string> known;
        std::optional<std::vector<AddressRow>> rows;
        const int ifindex = InterfaceOf(localAddress, rows);
        if (ifindex == 0 || addresses.empty()) return known;
        if (const auto table = Neighbours(ifindex, addresses, m_lookup)) {
            for (const std::uint32_t address : addresses) {
                const auto found = table->find(address);
                if (found != table->end() && found->second.answer == Answer::Held)
                    known.emplace(address, found->second.linkAddress);
            }
        }
        return known;
    }

    std::optional<ProbeOutcome> FirstFree(std::uint32_t localAddress,
                                          const std::vector<std::uint32_t>& candidates) const override {
        std::optional<std::vector<AddressRow>> rows;
        const int ifindex = InterfaceOf(localAddress, rows);
        if (ifindex == 0) return std::nullopt;
        Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (udp.get() < 0 || candidates.empty()) return std::nullopt;
        if (!Neighbours(ifindex, {candidates.front()}, m_lookup)) return std::nullopt;

        return ProbeInBatches(
            *rows, candidates, m_bound,
            [&](std::uint32_t address) { Nudge(udp.get(), ifindex, localAddress, address); },
            [&](const std::vector<std::uint32_t>& batch) { return Neighbours(ifindex, batch, m_lookup); });
    }

private:
    // The index of the interface that holds `localAddress` (0: none), with the table read into `rows`.
    int InterfaceOf(std::uint32_t localAddress, std::optional<std::vector<AddressRow>>& rows) const {
        if (!m_addresses) return 0;
        rows = m_addresses->Fetch();
        if (!rows) return 0;
        int ifindex = 0;
        for (const AddressRow& row : *rows) {
            if (row.address == localAddress && row.interfaceIndex != 0)
                ifindex = static_cast<int>(row.interfaceIndex);
        }
        return ifindex;
    }

    // An empty datagram towards `address` through interface `ifindex`, which makes the kernel
    // resolve the address (or renew what it knows). A failure (no route, a full queue) leaves the
    // address unresolved, which the bound ends.
    static void Nudge(int fd, int ifindex, std::uint32_t localAddress, std::uint32_t address) {
        (void)SendThrough(fd, address, kDiscardPort, nullptr, 0, localAddress, ifindex);
    }

    std::shared_ptr<const LocalAddressSource> m_addresses;
    std::chrono::milliseconds m_bound;
    NeighbourLookup m_lookup;
};

}  // namespace

std::shared_ptr<const NeighbourProbe> SystemNeighbourProbe(
    std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound,
    NeighbourLookup lookup) {
    return std::make_shared<SystemProbe>(std::move(addresses), bound, lookup);
}

}  // namespace korvane::platform
