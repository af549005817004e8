#pragma once

#include <string_view>

namespace korvane::protocols {

enum class NtpServerKind { Invalid, Ipv4, DnsName };
// An IPv4 address in dotted form, or a host name of letters, digits, "-" and "." (at most 253
// bytes, labels of 1..63 not starting or ending with "-").
NtpServerKind KindOfNtpServer(std::string_view server);

}  // namespace korvane::protocols
