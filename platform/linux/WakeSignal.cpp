#include "platform/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace korvane::platform {

WakeSignal::WakeSignal() : m_handle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (m_handle >= 0) close(static_cast<int>(m_handle));
}

void WakeSignal::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(static_cast<int>(m_handle), &one, sizeof one);
}

void WakeSignal::Reset() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(static_cast<int>(m_handle), &value, sizeof value);
}

}  // namespace korvane::platform
