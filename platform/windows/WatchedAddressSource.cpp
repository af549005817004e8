#include "platform/WatchedAddressSource.h"

#include <winsock2.h>
#include <ws2tcpip.h>

// After ws2tcpip.h: the IP helper's MIB_*2 tables need its ws2ipdef.h.
#include <iphlpapi.h>
#include <netioapi.h>

namespace korvane::platform {

namespace {

void CALLBACK AddressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
    static_cast<const WatchedAddressSource*>(context)->MarkStale();
}

// Where the notification never comes (Wine), a table this old is read again.
constexpr auto kPollInterval = std::chrono::milliseconds(1000);

}  // namespace

WatchedAddressSource::WatchedAddressSource(std::shared_ptr<const LocalAddressSource> reader)
    : m_reader(std::move(reader)) {
    HANDLE notification = nullptr;
    if (NotifyUnicastIpAddressChange(AF_INET, AddressChanged, const_cast<WatchedAddressSource*>(this), FALSE,
                                     &notification) == NO_ERROR)
        m_handle = reinterpret_cast<NativeHandle>(notification);
}

WatchedAddressSource::~WatchedAddressSource() {
    // Returns only after a callback that runs has ended.
    if (m_handle != kNoHandle) CancelMibChangeNotify2(reinterpret_cast<HANDLE>(m_handle));
}

std::optional<std::vector<AddressRow>> WatchedAddressSource::Fetch() const {
    if (m_handle == kNoHandle) return m_reader->Fetch();
    std::lock_guard guard(m_lock);
    const auto now = std::chrono::steady_clock::now();
    if (m_stale || now - m_readAt >= kPollInterval) {
        m_table = m_reader->Fetch();
        m_readAt = now;
        m_stale = !m_table.has_value();
    }
    return m_table;
}

}  // namespace korvane::platform
