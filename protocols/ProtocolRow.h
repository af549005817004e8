#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "protocols/DeviceService.h"
#include "protocols/Source.h"
#include "transport/SearchChannel.h"

namespace korvane::protocols {

// How a protocol changes a camera's settings, and what else it can do to one.
struct Capabilities {
    // The change goes out as the source's set datagram (Source::SendSettings).
    bool settingsByDatagram = false;
    // The change goes to the camera's device service (a request and its answer), not the source.
    bool settingsByService = false;
    // The camera's information can be read (maker, model, firmware) and its settings read back.
    bool information = false;
    bool reboot = false;
    bool time = false;
    bool password = false;
    // Its replies are small datagrams of a known size, so a receive buffer's size says how many it
    // holds.
    bool fixedSizeReplies = false;
    // The DHCP switch can be set.
    bool dhcp = false;
    // A reply carries the DHCP switch, so a change of it can be seen in the next search.
    bool replyTellsDhcp = false;
    // A reply carries the address and HTTP port only (not mask, gateway, DNS).
    bool replyTellsAddressOnly = false;
};

// The longest user name and password a change may carry; nullopt: no limit of the protocol's
// own (the record's slots still hold 31 bytes).
struct CredentialLimits {
    std::optional<std::size_t> user;
    std::optional<std::size_t> password;
};

// What a source is made with.
struct SourceContext {
    std::shared_ptr<const platform::LocalAddressSource> addresses;
    // Each camera that answered, as an entry for the list; called on the source's threads and must
    // return at once.
    std::function<void(const device::DeviceEntry&)> onEntry;
    transport::ConsoleSink console = nullptr;
    // The fixed search ports' base; 0 draws them.
    std::uint16_t portBase = 0;
    // Every registered protocol's discovery port: a drawn search port is never one of them.
    std::vector<std::uint16_t> discoveryPorts;
};

// One protocol as the rest of the program knows it: one row of the registry.
struct ProtocolRow {
    // "DH": the protocol column, the account's name, the plan file's protocol cell.
    std::string name;
    // "dh": how a command line names it (korvane-cli --protocols).
    std::string shortName;
    // The flag its entries carry (DeviceEntry::protocol); unique in a registry.
    std::int32_t id = 0;
    // Column 0 of a row, from the camera's system version.
    std::function<std::string_view(std::string_view systemVersion)> kind;
    // The source port of the cameras' replies, which the capture helper routes by.
    std::uint16_t discoveryPort = 0;
    // Its place in the fixed search-port span (a multiple of transport::kMaxSlots); nullopt: the
    // protocol opens no search port of its own.
    std::optional<int> portOffset;
    CredentialLimits limits;
    Capabilities capabilities;
    std::function<std::unique_ptr<Source>(const SourceContext&)> factory;
    // Set when capabilities.settingsByService: the camera's device service (information, settings,
    // restart).
    DeviceServiceFactory deviceService;
};

}  // namespace korvane::protocols
