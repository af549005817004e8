#include "platform/LocalAddressTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace korvane::platform {

namespace {

class GetifaddrsSource : public LocalAddressSource {
public:
    std::optional<std::vector<AddressRow>> Fetch() const override {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return std::nullopt;
        std::vector<AddressRow> rows;
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            AddressRow row;
            row.address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
            if (entry->ifa_netmask) {
                row.mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
            }
            row.interfaceName = entry->ifa_name ? entry->ifa_name : "";
            // An address with a label ("eth0:1") belongs to the interface before the colon.
            row.interfaceIndex =
                if_nametoindex(row.interfaceName.substr(0, row.interfaceName.find(':')).c_str());
            rows.push_back(std::move(row));
        }
        freeifaddrs(list);
        return rows;
    }
};

}  // namespace

std::shared_ptr<const LocalAddressSource> SystemAddressSource() {
    static const auto source = std::make_shared<const GetifaddrsSource>();
    return source;
}

std::uint32_t InetAddr(std::string_view text) {
    const std::string copy(text);
    return ntohl(inet_addr(copy.c_str()));
}

}  // namespace korvane::platform
