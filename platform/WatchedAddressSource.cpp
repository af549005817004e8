#include "platform/WatchedAddressSource.h"

namespace korvane::platform {

void WatchedAddressSource::MarkStale() const {
    std::lock_guard guard(m_lock);
    m_stale = true;
}

std::shared_ptr<const LocalAddressSource> WatchedSystemAddressSource() {
    static const auto source = std::make_shared<const WatchedAddressSource>();
    return source;
}

}  // namespace korvane::platform
