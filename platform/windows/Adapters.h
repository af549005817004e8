#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>

#include <memory>

namespace korvane::platform {

// GetAdaptersAddresses' IPv4 list, grown until it fits; nullptr when it cannot be read.
std::unique_ptr<unsigned char[]> ReadAdapters(ULONG flags);

}  // namespace korvane::platform
