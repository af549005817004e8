#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

// One row of the computer's IPv4 address table. Address and mask are in host byte order
// (a.b.c.d is a << 24 | b << 16 | c << 8 | d).
struct AddressRow {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t interfaceIndex = 0;
    std::string interfaceName;
};

struct InterfaceAddress {
    std::uint32_t address = 0;  // host byte order
    std::uint32_t mask = 0;     // host byte order
};

// Where the computer's IPv4 addresses come from. The system source reads them fresh on every
// call; tests feed a fixed table.
class LocalAddressSource {
public:
    virtual ~LocalAddressSource() = default;
    // Every IPv4 address with its mask, in the order the system lists them (loopback included);
    // nullopt when the table cannot be read.
    virtual std::optional<std::vector<AddressRow>> Fetch() const = 0;
};

// getifaddrs, in kernel order.
std::shared_ptr<const LocalAddressSource> SystemAddressSource();

class FixedAddressSource : public LocalAddressSource {
public:
    explicit FixedAddressSource(std::optional<std::vector<AddressRow>> rows) : m_rows(std::move(rows)) {}
    std::optional<std::vector<AddressRow>> Fetch() const override { return m_rows; }

private:
    std::optional<std::vector<AddressRow>> m_rows;
};

// "%d.%d.%d.%d" of a host-order address.
std::string FormatDottedQuad(std::uint32_t hostOrder);
// Strict: exactly four decimal numbers 0..255 without leading zeros joined by "." (what
// FormatDottedQuad prints); nullopt otherwise.
std::optional<std::uint32_t> ParseDottedQuad(std::string_view text);
// The classic inet_addr reading, in host order: a text that is not an address gives 0xFFFFFFFF.
std::uint32_t InetAddr(std::string_view text);

}  // namespace korvane::platform
