#include "platform/WatchedAddressSource.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace korvane::platform {

namespace {

int OpenAnnouncements() {
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

WatchedAddressSource::WatchedAddressSource(std::shared_ptr<const LocalAddressSource> reader)
    : m_reader(std::move(reader)), m_handle(OpenAnnouncements()) {}

WatchedAddressSource::~WatchedAddressSource() {
    if (m_handle != kNoHandle) close(static_cast<int>(m_handle));
}

std::optional<std::vector<AddressRow>> WatchedAddressSource::Fetch() const {
    if (m_handle == kNoHandle) return m_reader->Fetch();
    std::lock_guard guard(m_lock);
    // Every announcement is taken off the queue before the table is read, so one that arrives
    // during the read stays queued and causes the next read.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t n = recv(static_cast<int>(m_handle), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_stale = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // ENOBUFS: announcements were lost. Anything else: the watch cannot be trusted.
        m_stale = true;
        if (n < 0 && errno == ENOBUFS) continue;
        break;
    }
    if (m_stale) {
        m_table = m_reader->Fetch();
        m_stale = !m_table.has_value();
    }
    return m_table;
}

}  // namespace korvane::platform
