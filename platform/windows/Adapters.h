#pragma once

#include <winsock2.h>
// Before the IP helper: its MIB_*2 tables need ws2ipdef.h.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>

namespace korvane::platform {

// GetAdaptersAddresses' IPv4 list, grown until it fits; nullptr when it cannot be read.
std::unique_ptr<unsigned char[]> ReadAdapters(ULONG flags);

}  // namespace korvane::platform
