#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceRecord.h"
#include "platform/HelperSocket.h"
#include "platform/LocalAddressTable.h"
#include "transport/SearchChannel.h"

namespace korvane::protocols {

// One slot of one channel: where it listens and what it did.
struct SlotAccount {
    std::string protocol;  // the protocol's name (its registry row)
    int slot = 0;
    std::string address;
    std::string interfaceName;
    std::uint16_t localPort = 0;  // 0: the slot has no socket
    int receiveBuffer = 0;        // bytes granted
    bool receiverEnded = false;
    transport::SlotCounts counts;
    std::optional<transport::SlotFailure> failure;
};

// How a settings change left. These protocols carry the password in the clear: ToCamera, only the
// camera's own address gets it; Broadcast, every host on the segment does.
enum class SettingsRoute { NotSent, ToCamera, Broadcast };

// One socket of a source that the capture helper watches for, with the interface it belongs to;
// the helper learns port and addresses from the socket itself.
using HelperSlot = platform::HelperSocket;

// One discovery protocol: it opens on the computer's local addresses, searches with its pacing,
// turns each reply into an entry for the list (through the reply handler it was made with), sends a
// settings change to an entry, and accounts for what it did.
//
// Threads: Open, ReopenEndedSlots and the destructor change the source and are called by the
// owning SourceSet only while nothing else uses it. Every other member may be called from several
// threads at once. Replies are handed on from the source's own receiver threads.
class Source {
public:
    virtual ~Source() = default;

    // Its registry row's name: the protocol column and the account's name.
    virtual std::string_view Name() const = 0;
    // The registry id of the entries it makes (DeviceEntry::protocol).
    virtual std::int32_t Protocol() const = 0;
    // The source port of the cameras' replies, by which the capture helper's datagrams are routed.
    virtual std::uint16_t DiscoveryPort() const = 0;

    // True when every slot opened.
    virtual bool Open() = 0;
    virtual int ReopenEndedSlots() = 0;

    virtual bool AnySlotEnded() const = 0;
    // The address-table rows the slots were opened on, slot order.
    virtual std::vector<platform::AddressRow> SlotRows() const = 0;
    virtual std::vector<std::string> LocalAddresses() const = 0;
    virtual std::optional<transport::InterfaceAddress> InterfaceOf(std::int32_t socketIndex) const = 0;

    // Blocks for the search's pacing.
    virtual void Search() = 0;
    // The settings of `settings` to the camera of `entry`: to its address when that lies in a slot's
    // subnet, from that slot's socket; by broadcast on the socket its reply arrived on when it lies
    // outside all of them or `byBroadcast` asks for it.
    virtual SettingsRoute SendSettings(const device::DeviceEntry& entry, const device::DeviceRecord& settings,
                                       bool byBroadcast) = 0;

    virtual void AppendAccount(std::vector<protocols::SlotAccount>& slots) const = 0;
    virtual std::vector<HelperSlot> HelperSlots() const = 0;
    // A datagram that the capture helper saw arrive for `destinationPort`; any thread.
    virtual bool DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source,
                                 const std::uint8_t* bytes, std::size_t length) = 0;
};

}  // namespace korvane::protocols
