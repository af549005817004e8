#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocols/ProtocolRow.h"

namespace korvane::protocols {

// The protocols chosen for a list, in the order they are opened and searched.
using ProtocolSet = std::vector<const ProtocolRow*>;

// One row per protocol. Rows are added before any list is made and never removed, so a row's
// address stays valid for the registry's life; readers may then run on any thread.
class Registry {
public:
    // False (and nothing added) when the name or id is taken, or the port offset leaves the span
    // or overlaps another's.
    bool Add(ProtocolRow row);

    const ProtocolRow* ByName(std::string_view name) const;
    const ProtocolRow* ByShortName(std::string_view shortName) const;
    const ProtocolRow* ById(std::int32_t id) const;
    // Every row in registration order.
    ProtocolSet All() const;
    // The rows whose short names are `shortNames`, in registration order; nullopt for a name
    // that is unknown or given twice.
    std::optional<ProtocolSet> Chosen(const std::vector<std::string>& shortNames) const;

    std::vector<std::uint16_t> DiscoveryPorts() const;
    bool IsDiscoveryPort(std::uint16_t port) const;
    // 1024..65535 - (span - 1), and no discovery port among base..base+span-1.
    bool SearchPortBaseFits(long base) const;

    // Column 0 for an entry of protocol `id`; "" for an unknown one.
    std::string_view Kind(std::int32_t id, std::string_view systemVersion) const;
    // The protocol's name; "" for an unknown one.
    std::string_view Name(std::int32_t id) const;
    // Capabilities of protocol `id`; none for an unknown one.
    Capabilities CapabilitiesOf(std::int32_t id) const;
    CredentialLimits LimitsOf(std::int32_t id) const;

private:
    std::deque<ProtocolRow> m_rows;
};

}  // namespace korvane::protocols
