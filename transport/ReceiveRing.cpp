#include "transport/ReceiveRing.h"

#include <algorithm>

namespace korvane::transport {

ReceiveRing::ReceiveRing(std::size_t entries, std::chrono::milliseconds idle)
    : m_entries(std::max<std::size_t>(entries, 1)),
      m_idle(idle),
      // Pages are touched only as datagrams arrive.
      m_buffers(m_entries * kReceiveBufferSize),
      m_lengths(new std::size_t[m_entries]) {}

std::size_t ReceiveRing::Reserve(std::size_t wanted, std::uint8_t** first, std::size_t fillLimit) {
    std::lock_guard guard(m_mutex);
    const std::size_t fill = static_cast<std::size_t>(m_published - m_released);
    const std::size_t free = std::min(m_entries, fillLimit) - std::min(fill, std::min(m_entries, fillLimit));
    const std::size_t start = static_cast<std::size_t>(m_published % m_entries);
    const std::size_t count = std::min({wanted, free, m_entries - start});
    *first = count ? m_buffers.Data() + start * kReceiveBufferSize : nullptr;
    if (count) m_reserved = m_written = true;
    return count;
}

void ReceiveRing::Publish(const std::size_t* lengths, std::size_t count) {
    {
        std::lock_guard guard(m_mutex);
        m_reserved = false;
        if (count == 0) return;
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
    const auto ready = [&] { return m_stopped || m_published != m_released; };
    while (m_written && !ready()) {
        if (m_ready.wait_for(guard, m_idle, ready)) break;
        if (!m_reserved) {
            m_buffers.Discard();
            m_written = false;
            ++m_discards;
        }
    }
    m_ready.wait(guard, ready);
    if (m_stopped) return false;
    const std::size_t at = static_cast<std::size_t>(m_released % m_entries);
    *buffer = m_buffers.Data() + at * kReceiveBufferSize;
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

std::uint64_t ReceiveRing::Discards() const {
    std::lock_guard guard(m_mutex);
    return m_discards;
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
