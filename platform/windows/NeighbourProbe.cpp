#include "platform/NeighbourProbe.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/NeighbourBatches.h"
#include "platform/windows/Winsock.h"

namespace korvane::platform {

namespace {

using Entry = NeighbourEntry;
using Answer = NeighbourEntry::Answer;

std::string FormatLinkAddress(const UCHAR* bytes, ULONG length) {
    std::string text;
    char part[4];
    for (ULONG i = 0; i < length; ++i) {
        std::snprintf(part, sizeof part, "%s%02x", i ? ":" : "", bytes[i]);
        text += part;
    }
    return text;
}

// The IP helper's neighbour table of one interface. Only reading: ResolveIpNetEntry2 and
// FlushIpNetTable2 would answer more directly, but Wine aborts the process on both, and SendARP
// fails there; a datagram makes the system resolve the address instead.
std::optional<std::map<std::uint32_t, Entry>> Neighbours(std::uint32_t ifindex) {
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || !table) return std::nullopt;
    std::map<std::uint32_t, Entry> entries;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = table->Table[i];
        if (row.InterfaceIndex != ifindex || row.Address.si_family != AF_INET) continue;
        Entry entry;
        switch (row.State) {
            case NlnsUnreachable:
                entry.answer = Answer::Free;
                break;
            case NlnsReachable:
            case NlnsStale:
            case NlnsDelay:
            case NlnsProbe:
            case NlnsPermanent:
                // An entry still being resolved may carry a link address of zeros (Wine lists them so).
                if (std::any_of(row.PhysicalAddress, row.PhysicalAddress + row.PhysicalAddressLength,
                                [](UCHAR b) { return b != 0; })) {
                    entry.answer = Answer::Held;
                    entry.linkAddress = FormatLinkAddress(row.PhysicalAddress, row.PhysicalAddressLength);
                }
                break;
            default:
                break;
        }
        entries[ntohl(row.Address.Ipv4.sin_addr.s_addr)] = entry;
    }
    FreeMibTable(table);
    return entries;
}

class SystemProbe : public NeighbourProbe {
public:
    SystemProbe(std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound)
        : m_addresses(std::move(addresses)), m_bound(bound) {}

    std::optional<ProbeOutcome> FirstFree(std::uint32_t localAddress,
                                          const std::vector<std::uint32_t>& candidates) const override {
        if (!m_addresses || candidates.empty()) return std::nullopt;
        const std::optional<std::vector<AddressRow>> rows = m_addresses->Fetch();
        if (!rows) return std::nullopt;
        std::uint32_t ifindex = 0;
        for (const AddressRow& row : *rows) {
            if (row.address == localAddress && row.interfaceIndex != 0) ifindex = row.interfaceIndex;
        }
        if (ifindex == 0 || !Neighbours(ifindex)) return std::nullopt;
        int error = 0;
        const SOCKET udp = OpenUdpSocket(&error);
        if (udp == INVALID_SOCKET) return std::nullopt;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(localAddress);
        bind(udp, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        const std::optional<ProbeOutcome> outcome = ProbeInBatches(
            *rows, candidates, m_bound,
            // A failure leaves the address unresolved, which the bound ends.
            [udp](std::uint32_t address) { (void)SendDatagram(udp, address, kDiscardPort, nullptr, 0); },
            [ifindex](const std::vector<std::uint32_t>&) { return Neighbours(ifindex); });
        closesocket(udp);
        return outcome;
    }

private:
    std::shared_ptr<const LocalAddressSource> m_addresses;
    std::chrono::milliseconds m_bound;
};

}  // namespace

// Windows' table is read whole each time; NeighbourLookup does not apply.
std::shared_ptr<const NeighbourProbe> SystemNeighbourProbe(
    std::shared_ptr<const LocalAddressSource> addresses, std::chrono::milliseconds bound, NeighbourLookup) {
    return std::make_shared<SystemProbe>(std::move(addresses), bound);
}

}  // namespace korvane::platform
