#include "transport/DuplicateFilter.h"

#include <algorithm>

namespace korvane::transport {

std::uint64_t DuplicateFilter::Digest(const std::uint8_t* data, std::size_t length) {
    // FNV-1a over the length and the bytes.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    for (int shift = 0; shift < 64; shift += 8) mix(static_cast<std::uint8_t>(length >> shift));
    for (std::size_t i = 0; i < length; ++i) mix(data[i]);
    return hash;
}

void DuplicateFilter::Forget(Clock::time_point now) {
    while (!m_order.empty() && (m_order.front().first + m_memory <= now || m_order.size() > m_capacity)) {
        const auto [at, digest] = m_order.front();
        m_order.pop_front();
        const auto found = m_seen.find(digest);
        // A digest seen again later has a newer entry in the queue; only its last one removes it.
        if (found != m_seen.end() && found->second.last == at) m_seen.erase(found);
    }
}

bool DuplicateFilter::Admit(ReplyPath path, int socket, const std::uint8_t* data, std::size_t length,
                            Clock::time_point now, bool* groupCopy) {
    const std::uint64_t digest = Digest(data, length);
    const std::size_t index =
        path == ReplyPath::Helper ? 0 : 1 + static_cast<std::size_t>(std::clamp(socket, 0, kMaxSockets - 1));
    std::lock_guard guard(m_lock);
    Forget(now);
    Seen& seen = m_seen[digest];
    const std::uint32_t mine = ++seen.copies[index];
    std::uint32_t others = 0, otherSockets = 0;
    for (std::size_t i = 0; i < seen.copies.size(); ++i) {
        if (i == index) continue;
        others = std::max(others, seen.copies[i]);
        if (i > 0) otherSockets = std::max(otherSockets, seen.copies[i]);
    }
    seen.last = now;
    m_order.emplace_back(now, digest);
    if (groupCopy) *groupCopy = index > 0 && otherSockets >= mine;
    return mine > others;
}

}  // namespace korvane::transport
