#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/LocalAddressTable.h"
#include "platform/NativeHandle.h"

namespace korvane::platform {

// The computer's address table for a reader that asks for it with every datagram. The table is
// kept, and read again only after the kernel has announced a change of an address or an
// interface. The kernel queues the announcement before the call that made the change returns, so
// a Fetch that starts after a change sees it, as a fresh read would; in between, a Fetch costs one
// non-blocking receive instead of a full table dump. Safe to call from several threads.
class WatchedAddressSource : public LocalAddressSource {
public:
    explicit WatchedAddressSource(std::shared_ptr<const LocalAddressSource> reader = SystemAddressSource());
    ~WatchedAddressSource() override;
    WatchedAddressSource(const WatchedAddressSource&) = delete;
    WatchedAddressSource& operator=(const WatchedAddressSource&) = delete;

    std::optional<std::vector<AddressRow>> Fetch() const override;
    // False when the announcements cannot be had; every Fetch then reads the table afresh.
    bool Watching() const { return m_handle != kNoHandle; }
    // For the platform's change notification, which may come on another thread.
    void MarkStale() const;

private:
    std::shared_ptr<const LocalAddressSource> m_reader;
    // The announcements' socket.
    NativeHandle m_handle = kNoHandle;
    mutable std::mutex m_lock;
    mutable bool m_stale = true;
    mutable std::optional<std::vector<AddressRow>> m_table;
    // Where announcements may never come, a table is read again once it is this old (Windows).
    mutable std::chrono::steady_clock::time_point m_readAt;
};

// One WatchedAddressSource over the system's table, shared by the whole process.
std::shared_ptr<const LocalAddressSource> WatchedSystemAddressSource();

}  // namespace korvane::platform
