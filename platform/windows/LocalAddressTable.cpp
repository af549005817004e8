#include "platform/LocalAddressTable.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>

#include <cstring>

#include "platform/windows/Adapters.h"
#include "platform/windows/WideText.h"
#include "platform/windows/Winsock.h"

namespace korvane::platform {

std::unique_ptr<unsigned char[]> ReadAdapters(ULONG flags) {
    ULONG size = 16384;
    for (int attempt = 0; attempt < 4; ++attempt) {
        auto buffer = std::make_unique<unsigned char[]>(size);
        const ULONG result = GetAdaptersAddresses(
            AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_BUFFER_OVERFLOW) return nullptr;
    }
    return nullptr;
}

namespace {

class AdapterSource : public LocalAddressSource {
public:
    std::optional<std::vector<AddressRow>> Fetch() const override {
        const auto buffer =
            ReadAdapters(GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER);
        if (!buffer) return std::nullopt;
        std::vector<AddressRow> rows;
        for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter;
             adapter = adapter->Next) {
            for (const IP_ADAPTER_UNICAST_ADDRESS* a = adapter->FirstUnicastAddress; a; a = a->Next) {
                if (!a->Address.lpSockaddr || a->Address.lpSockaddr->sa_family != AF_INET) continue;
                AddressRow row;
                row.address =
                    ntohl(reinterpret_cast<const sockaddr_in*>(a->Address.lpSockaddr)->sin_addr.s_addr);
                ULONG mask = 0;
                if (ConvertLengthToIpv4Mask(a->OnLinkPrefixLength, &mask) == NO_ERROR) row.mask = ntohl(mask);
                row.interfaceIndex = adapter->IfIndex;
                row.interfaceName =
                    adapter->FriendlyName ? Narrow(adapter->FriendlyName) : adapter->AdapterName;
                rows.push_back(std::move(row));
            }
        }
        return rows;
    }
};

}  // namespace

std::shared_ptr<const LocalAddressSource> SystemAddressSource() {
    static const auto source = std::make_shared<const AdapterSource>();
    return source;
}

std::uint32_t InetAddr(std::string_view text) {
    StartWinsock();
    const std::string copy(text);
    return ntohl(inet_addr(copy.c_str()));
}

}  // namespace korvane::platform
