#include "platform/LocalAddressTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>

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

std::string FormatDottedQuad(std::uint32_t hostOrder) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(hostOrder >> 24),
                  static_cast<int>((hostOrder >> 16) & 0xFF), static_cast<int>((hostOrder >> 8) & 0xFF),
                  static_cast<int>(hostOrder & 0xFF));
    return text;
}

std::optional<std::uint32_t> ParseDottedQuad(std::string_view text) {
    std::uint32_t result = 0;
    int octets = 0;
    std::size_t pos = 0;
    while (octets < 4) {
        std::size_t digits = 0;
        std::uint32_t value = 0;
        // inet_addr and browsers read a leading zero as octal: "010" would name another host.
        if (pos + 1 < text.size() && text[pos] == '0' && text[pos + 1] >= '0' && text[pos + 1] <= '9') {
            return std::nullopt;
        }
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        result = (result << 8) | value;
        ++octets;
        if (octets < 4) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
    }
    if (pos != text.size()) return std::nullopt;
    return result;
}

std::uint32_t InetAddr(std::string_view text) {
    const std::string copy(text);
    return ntohl(inet_addr(copy.c_str()));
}

}  // namespace korvane::platform
