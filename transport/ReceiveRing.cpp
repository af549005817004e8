#include "transport/ReceiveRing.h"

#include <algorithm>

namespace korvane::transport {

ReceiveRing::ReceiveRing(std::size_t entries)
    : m_entries(std::max<std::size_t>(entries, 1)),
      // Left uninitialised: pages are touched only as datagrams arrive.
      m_buffers(new std::uint8_t[m_entries * kReceiveBufferSize]),
      m_lengths(new std::size_t[m_entries]) {}

std::size_t ReceiveRing::Reserve(std::size_t wanted, std::uint8_t** first, std::size_t fillLimit) {
    std::uint64_t published = 0;
    std::uint64_t released = 0;
    {
        std::lock_guard guard(m_mutex);
        published = m_published;
        released = m_released;
    }
    const std::size_t fill = static_cast<std::size_t>(published - released);
    const std::size_t free = std::min(m_entries, fillLimit) - std::min(fill, std::min(m_entries, fillLimit));
    const std::size_t start = static_cast<std::size_t>(published % m_entries);
    const std::size_t count = std::min({wanted, free, m_entries - start});
    *first = count ? m_buffers.get() + start * kReceiveBufferSize : nullptr;
    return count;
}

void ReceiveRing::Publish(const std::size_t* lengths, std::size_t count) {
    if (count == 0) return;
    {
        std::lock_guard guard(m_mutex);
        const std::size_t start = static_cast<std::size_t>(m_published % m_entries);
        std::copy(lengths, lengths + count, m_lengths.get() + start);
        m_published += count;
    }
    m_ready.notify_one();
}

bool ReceiveRing::WaitForRoom(std::size_t fillLimit) {
    const std::uint64_t limit = std::min(m_entries, std::max<std::size_t>(fillLimit, 1));
    std::unique_lock guard(m_mutex);
    m_room.wait(guard, [&] { return m_stopped || m_published - m_released < limit; });
    return !m_stopped;
}

bool ReceiveRing::Next(std::uint8_t** buffer, std::size_t* length) {
    std::unique_lock guard(m_mutex);
    m_ready.wait(guard, [&] { return m_stopped || m_published != m_released; });
    if (m_stopped) return false;
    const std::size_t at = static_cast<std::size_t>(m_released % m_entries);
    *buffer = m_buffers.get() + at * kReceiveBufferSize;
    *length = m_lengths[at];
    return true;
}

void ReceiveRing::Release() {
    {
        std::lock_guard guard(m_mutex);
        if (m_released == m_published) return;
        ++m_released;
    }
    m_room.notify_one();
}

void ReceiveRing::Stop() {
    {
        std::lock_guard guard(m_mutex);
        m_stopped = true;
    }
    m_ready.notify_all();
    m_room.notify_all();
}

void ReceiveRing::Restart() {
    std::lock_guard guard(m_mutex);
    m_stopped = false;
    m_released = m_published;
}

}  // namespace korvane::transport
