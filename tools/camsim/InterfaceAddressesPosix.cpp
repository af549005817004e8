/*
 * Adds and removes single IPv4 addresses on one Linux interface through a routing netlink socket.
 * The constructor picks the interface and opens the socket but reports no failure; Change returns
 * ENODEV or EBADF instead. Add and Remove both send one request through Change, wait for the
 * kernel's answer, and turn "already there" or "already gone" into 0.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/camsim/InterfaceAddresses.h"

namespace korvane::camsim {

InterfaceAddresses::InterfaceAddresses(const std::string& name) {
    if (!name.empty()) {
        m_index = static_cast<int>(if_nametoindex(name.c_str()));
        if (m_index > 0) m_name = name;
    } else if (ifaddrs* list = nullptr; getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            if ((entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK)) {
                m_index = static_cast<int>(if_nametoindex(entry->ifa_name));
                m_name = entry->ifa_name;
                break;
            }
        }
        freeifaddrs(list);
    }
    m_netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
}

// Closes the socket only; an address that was added stays on the interface until Remove is called
// for it.
InterfaceAddresses::~InterfaceAddresses() {
    if (m_netlink >= 0) close(m_netlink);
}

int InterfaceAddresses::Add(std::uint32_t address) {
    const int error = Change(address, true);
    return error == EEXIST ? 0 : error;
}

int InterfaceAddresses::Remove(std::uint32_t address) {
    const int error = Change(address, false);
    return error == EADDRNOTAVAIL ? 0 : error;
}

int InterfaceAddresses::Change(std::uint32_t address, bool add) {
    if (m_index <= 0) return ENODEV;
    if (m_netlink < 0) return EBADF;
    struct {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = add ? RTM_NEWADDR : RTM_DELADDR;
    // NLM_F_EXCL makes a duplicate come back as EEXIST, which Add relies on. NLM_F_ACK makes the
    // kernel answer a success too; without it the recv below would block.
    request.header.nlmsg_flags =
        static_cast<std::uint16_t>(NLM_F_REQUEST | NLM_F_ACK | (add ? NLM_F_CREATE | NLM_F_EXCL : 0));
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = 32;
    request.message.ifa_scope = RT_SCOPE_UNIVERSE;
    request.message.ifa_index = static_cast<unsigned>(m_index);
    const std::uint32_t network = htonl(address);
    // Each attribute goes at the aligned end of the message, and the length then grows to cover
    // it: 24 bytes for header and message, then 32, then 40.
    for (const unsigned short type : {IFA_LOCAL, IFA_ADDRESS}) {
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                    NLMSG_ALIGN(request.header.nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = RTA_LENGTH(sizeof network);
        std::memcpy(RTA_DATA(attribute), &network, sizeof network);
        request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(m_netlink, &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        return errno;
    }
    char reply[4096];
    const ssize_t n = recv(m_netlink, reply, sizeof reply, 0);
    if (n < 0) return errno;
    const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
    // The acknowledgement is also of type NLMSG_ERROR: its error field is 0 for success or a
    // negative error number, hence the minus sign.
    if (NLMSG_OK(header, static_cast<unsigned>(n)) && header->nlmsg_type == NLMSG_ERROR) {
        return -reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    }
    return 0;
}

}  // namespace korvane::camsim
