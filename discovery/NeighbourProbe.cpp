#include "discovery/NeighbourProbe.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "discovery/PacketInfo.h"

namespace korvane::discovery {

namespace {

using Clock = std::chrono::steady_clock;

// Candidates asked about at once: enough for the usual case, few enough not to flood the segment
// with address resolutions.
constexpr std::size_t kBatch = 32;
// The port the datagrams go to (discard); only the resolution they cause matters.
constexpr std::uint16_t kDiscardPort = 9;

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

enum class Answer { Unknown, Free, Held };

struct Entry {
    Answer answer = Answer::Unknown;
    std::string linkAddress;
};

std::string FormatLinkAddress(const unsigned char* bytes, std::size_t length) {
    std::string text;
    char part[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i ? ":" : "", bytes[i]);
        text += part;
    }
    return text;
}

// One dump of the IPv4 neighbour table of interface `ifindex`; nullopt when it cannot be read.
std::optional<std::map<std::uint32_t, Entry>> ReadNeighbours(int ifindex) {
    Fd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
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
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
        0) {
        return std::nullopt;
    }
    std::map<std::uint32_t, Entry> table;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        pollfd p{fd.get(), POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return table;
            if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (h->nlmsg_type != RTM_NEWNEIGH || h->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) continue;
            const auto* nd = static_cast<const ndmsg*>(NLMSG_DATA(h));
            if (nd->ndm_family != AF_INET || nd->ndm_ifindex != ifindex) continue;
            std::optional<std::uint32_t> destination;
            std::string link;
            int attrLength = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<ndmsg*>(nd) + 1); RTA_OK(a, attrLength);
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
            if (!destination) continue;
            Entry entry;
            const unsigned answered =
                NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP;
            if ((nd->ndm_state & answered) && !link.empty()) {
                entry.answer = Answer::Held;
                entry.linkAddress = link;
            } else if (nd->ndm_state & NUD_FAILED) {
                entry.answer = Answer::Free;
            }
            table[*destination] = entry;
        }
    }
}

class SystemProbe : public NeighbourProbe {
public:
    SystemProbe(std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound)
        : m_addresses(std::move(addresses)), m_bound(bound) {}

    std::optional<ProbeOutcome> FirstFree(std::uint32_t localAddress,
                                          const std::vector<std::uint32_t>& candidates) const override {
        if (!m_addresses) return std::nullopt;
        const std::optional<std::vector<AddressRow>> rows = m_addresses->Fetch();
        if (!rows) return std::nullopt;
        int ifindex = 0;
        for (const AddressRow& row : *rows) {
            if (row.address == localAddress && row.interfaceIndex != 0)
                ifindex = static_cast<int>(row.interfaceIndex);
        }
        if (ifindex == 0) return std::nullopt;
        Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (udp.get() < 0 || !ReadNeighbours(ifindex)) return std::nullopt;

        ProbeOutcome outcome;
        const Clock::time_point deadline = Clock::now() + m_bound;
        for (std::size_t first = 0; first < candidates.size(); first += kBatch) {
            const std::size_t end = std::min(candidates.size(), first + kBatch);
            for (std::size_t i = first; i < end; ++i) Nudge(udp.get(), ifindex, localAddress, candidates[i]);
            // A batch started late still gets a second for the fast answers of the hosts present.
            const Clock::time_point batchDeadline =
                std::max(deadline, Clock::now() + std::chrono::seconds(1));
            for (;;) {
                const auto table = ReadNeighbours(ifindex);
                if (!table) return std::nullopt;
                const bool late = Clock::now() >= batchDeadline;
                bool waiting = false;
                for (std::size_t i = first; i < end && !waiting; ++i) {
                    Entry entry;
                    if (IsLocal(*rows, candidates[i])) {
                        entry = {Answer::Held, "this computer"};
                    } else if (const auto found = table->find(candidates[i]); found != table->end()) {
                        entry = found->second;
                    }
                    if (entry.answer == Answer::Held) {
                        if (outcome.held.empty() || outcome.held.back().address != candidates[i]) {
                            outcome.held.push_back({candidates[i], entry.linkAddress});
                        }
                        continue;
                    }
                    if (entry.answer == Answer::Free || late) {
                        outcome.firstFree = i;
                        return outcome;
                    }
                    waiting = true;
                }
                if (!waiting) break;  // every candidate of the batch is held: on to the next
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return outcome;
    }

private:
    static bool IsLocal(const std::vector<AddressRow>& rows, std::uint32_t address) {
        for (const AddressRow& row : rows) {
            if (row.address == address) return true;
        }
        return false;
    }

    // An empty datagram towards `address` through interface `ifindex`, which makes the kernel
    // resolve the address (or renew what it knows). A failure (no route, a full queue) leaves the
    // address unresolved, which the bound ends.
    static void Nudge(int fd, int ifindex, std::uint32_t localAddress, std::uint32_t address) {
        (void)SendThrough(fd, address, kDiscardPort, nullptr, 0, localAddress, ifindex);
    }

    std::shared_ptr<const LocalAddressSource> m_addresses;
    std::chrono::milliseconds m_bound;
};

}  // namespace

std::shared_ptr<const NeighbourProbe> SystemNeighbourProbe(
    std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound) {
    return std::make_shared<SystemProbe>(std::move(addresses), bound);
}

std::optional<ProbeOutcome> FixedNeighbourProbe::FirstFree(
    std::uint32_t, const std::vector<std::uint32_t>& candidates) const {
    if (!m_runs) return std::nullopt;
    ProbeOutcome outcome;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto held = m_held.find(candidates[i]);
        if (held == m_held.end()) {
            outcome.firstFree = i;
            break;
        }
        outcome.held.push_back({candidates[i], held->second});
    }
    return outcome;
}

std::optional<std::optional<AddressHolder>> ProbeOne(const NeighbourProbe& probe, std::uint32_t localAddress,
                                                     std::uint32_t address) {
    const std::optional<ProbeOutcome> outcome = probe.FirstFree(localAddress, {address});
    if (!outcome) return std::nullopt;
    // With one candidate, a free address gives firstFree 0 and a held one an entry in held; the
    // empty check keeps front() off an empty list.
    if (outcome->firstFree || outcome->held.empty()) return std::optional<AddressHolder>{};
    return std::optional<AddressHolder>{outcome->held.front()};
}

}  // namespace korvane::discovery
