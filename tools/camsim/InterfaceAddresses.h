#pragma once

#include <cstdint>
#include <string>

namespace korvane::camsim {

// The simulator's own namespace holds the ONVIF cameras' addresses (as /32 on the segment's
// interface) so that their device services answer TCP at them.
class InterfaceAddresses {
public:
    // `name` empty: the first interface that is up and not loopback.
    explicit InterfaceAddresses(const std::string& name);
    ~InterfaceAddresses();
    InterfaceAddresses(const InterfaceAddresses&) = delete;
    InterfaceAddresses& operator=(const InterfaceAddresses&) = delete;

    int Index() const { return m_index; }
    const std::string& Name() const { return m_name; }
    // 0 (also when it is there already) or the error number. Address in host order.
    int Add(std::uint32_t address);
    int Remove(std::uint32_t address);

private:
    int Change(std::uint32_t address, bool add);

    int m_index = 0;
    std::string m_name;
    int m_netlink = -1;
};

}  // namespace korvane::camsim
