#include "protocols/NtpServer.h"

#include <algorithm>

#include "platform/LocalAddressTable.h"

namespace korvane::protocols {

NtpServerKind KindOfNtpServer(std::string_view server) {
    if (platform::ParseDottedQuad(server)) return NtpServerKind::Ipv4;
    if (server.empty() || server.size() > 253) return NtpServerKind::Invalid;
    std::size_t start = 0;
    bool allDigits = true;
    while (start <= server.size()) {
        const std::size_t end = std::min(server.find('.', start), server.size());
        const std::string_view label = server.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return NtpServerKind::Invalid;
        for (const char c : label) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
                return NtpServerKind::Invalid;
            allDigits = allDigits && (digit || c == '.');
        }
        start = end + 1;
    }
    // "1.2.3" or "300.1.1.1" is a mistyped address, not a name.
    return allDigits ? NtpServerKind::Invalid : NtpServerKind::DnsName;
}

}  // namespace korvane::protocols
