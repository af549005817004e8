#include "platform/DefaultGateways.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>
#include <netioapi.h>

namespace korvane::platform {

std::vector<std::uint32_t> DefaultGateways() {
    std::vector<std::uint32_t> gateways;
    MIB_IPFORWARD_TABLE2* table = nullptr;
    if (GetIpForwardTable2(AF_INET, &table) != NO_ERROR || !table) return gateways;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPFORWARD_ROW2& row = table->Table[i];
        const std::uint32_t gateway = ntohl(row.NextHop.Ipv4.sin_addr.s_addr);
        if (row.DestinationPrefix.PrefixLength == 0 && gateway != 0) gateways.push_back(gateway);
    }
    FreeMibTable(table);
    return gateways;
}

}  // namespace korvane::platform
