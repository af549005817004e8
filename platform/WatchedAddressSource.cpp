#include "platform/WatchedAddressSource.h"

namespace korvane::platform {

void WatchedAddressSource::MarkStale() const {
    std::lock_guard guard(m_lock);
    m_stale = true;
}

}  // namespace korvane::platform
