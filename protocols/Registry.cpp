#include "protocols/Registry.h"

#include <algorithm>

namespace korvane::protocols {

bool Registry::Add(ProtocolRow row) {
    if (row.name.empty() || ByName(row.name) || ById(row.id) || ByShortName(row.shortName)) return false;
    if (row.portOffset) {
        const int offset = *row.portOffset;
        if (offset < 0 || offset % transport::kMaxSlots != 0 ||
            offset + transport::kMaxSlots > transport::kSearchPortSpan)
            return false;
        for (const ProtocolRow& other : m_rows) {
            if (other.portOffset == row.portOffset) return false;
        }
    }
    m_rows.push_back(std::move(row));
    return true;
}

const ProtocolRow* Registry::ByName(std::string_view name) const {
    for (const ProtocolRow& row : m_rows) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

const ProtocolRow* Registry::ByShortName(std::string_view shortName) const {
    for (const ProtocolRow& row : m_rows) {
        if (row.shortName == shortName) return &row;
    }
    return nullptr;
}

const ProtocolRow* Registry::ById(std::int32_t id) const {
    for (const ProtocolRow& row : m_rows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

ProtocolSet Registry::All() const {
    ProtocolSet all;
    for (const ProtocolRow& row : m_rows) all.push_back(&row);
    return all;
}

std::optional<ProtocolSet> Registry::Chosen(const std::vector<std::string>& shortNames) const {
    for (std::size_t i = 0; i < shortNames.size(); ++i) {
        if (!ByShortName(shortNames[i])) return std::nullopt;
        if (std::find(shortNames.begin(), shortNames.begin() + static_cast<std::ptrdiff_t>(i),
                      shortNames[i]) != shortNames.begin() + static_cast<std::ptrdiff_t>(i))
            return std::nullopt;
    }
    ProtocolSet chosen;
    for (const ProtocolRow& row : m_rows) {
        if (std::find(shortNames.begin(), shortNames.end(), row.shortName) != shortNames.end())
            chosen.push_back(&row);
    }
    return chosen;
}

std::vector<std::uint16_t> Registry::DiscoveryPorts() const {
    std::vector<std::uint16_t> ports;
    for (const ProtocolRow& row : m_rows) {
        if (row.discoveryPort != 0 && std::find(ports.begin(), ports.end(), row.discoveryPort) == ports.end())
            ports.push_back(row.discoveryPort);
    }
    return ports;
}

bool Registry::IsDiscoveryPort(std::uint16_t port) const {
    const std::vector<std::uint16_t> ports = DiscoveryPorts();
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

bool Registry::SearchPortBaseFits(long base) const {
    if (base < 1024 || base > 65535 - (transport::kSearchPortSpan - 1)) return false;
    for (long port = base; port < base + transport::kSearchPortSpan; ++port) {
        if (IsDiscoveryPort(static_cast<std::uint16_t>(port))) return false;
    }
    return true;
}

std::string_view Registry::Kind(std::int32_t id, std::string_view systemVersion) const {
    const ProtocolRow* row = ById(id);
    return row && row->kind ? row->kind(systemVersion) : std::string_view();
}

std::string_view Registry::Name(std::int32_t id) const {
    const ProtocolRow* row = ById(id);
    return row ? std::string_view(row->name) : std::string_view();
}

Capabilities Registry::CapabilitiesOf(std::int32_t id) const {
    const ProtocolRow* row = ById(id);
    return row ? row->capabilities : Capabilities{};
}

CredentialLimits Registry::LimitsOf(std::int32_t id) const {
    const ProtocolRow* row = ById(id);
    return row ? row->limits : CredentialLimits{};
}

}  // namespace korvane::protocols
