#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocols/Source.h"
#include "transport/SearchChannel.h"

namespace korvane::protocols {

// A broadcast protocol as its folder hands it to a ChannelSource.
struct ChannelFormat {
    std::string name;
    std::int32_t id = 0;
    transport::DatagramProtocol datagram;
    // Broadcasts the search datagram on every slot.
    bool (*search)(transport::SearchChannel& channel) = nullptr;
    // The set request that carries `record`.
    std::vector<std::uint8_t> (*setRequest)(const device::DeviceRecord& record) = nullptr;
    // The record of an accepted reply (the validator's command and payload); nullopt: not a camera.
    std::optional<device::DeviceRecord> (*decode)(std::uint16_t command,
                                                  const std::uint8_t* payload) = nullptr;
};

// A broadcast protocol over one SearchChannel: its search and set datagrams, each reply handed on
// as an entry.
class ChannelSource : public Source {
public:
    using EntryHandler = std::function<void(const device::DeviceEntry&)>;

    ChannelSource(ChannelFormat format, std::shared_ptr<const platform::LocalAddressSource> addresses,
                  EntryHandler onEntry, transport::ConsoleSink console, std::uint16_t fixedPortBase = 0,
                  std::vector<std::uint16_t> avoidedPorts = {});
    ~ChannelSource() override;

    // What the channel's receiver does with an accepted reply: decoded, then handed on as an entry
    // of `format`'s protocol. A record that cannot be stored is dropped, as a refused row is.
    static void HandReply(const ChannelFormat& format, std::uint16_t command, const std::uint8_t* payload,
                          std::int32_t socketIndex, const EntryHandler& onEntry);

    std::string_view Name() const override;
    std::int32_t Protocol() const override;
    std::uint16_t DiscoveryPort() const override;
    bool Open() override;
    int ReopenEndedSlots() override;
    bool AnySlotEnded() const override;
    std::vector<platform::AddressRow> SlotRows() const override;
    std::vector<std::string> LocalAddresses() const override;
    std::optional<transport::InterfaceAddress> InterfaceOf(std::int32_t socketIndex) const override;
    void Search() override;
    SettingsRoute SendSettings(const device::DeviceEntry& entry, const device::DeviceRecord& settings,
                               bool byBroadcast) override;
    // The slot whose subnet holds `address` (host order) as a host's address, `answeredOn` first;
    // nullopt: it lies outside every slot's subnet, where only a broadcast reaches it.
    static std::optional<int> SlotOfSubnet(const std::vector<platform::AddressRow>& slotRows, int answeredOn,
                                           std::uint32_t address);
    void AppendAccount(std::vector<protocols::SlotAccount>& slots) const override;
    std::vector<HelperSlot> HelperSlots() const override;
    bool DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source, const std::uint8_t* bytes,
                         std::size_t length) override;

private:
    static std::int32_t OnReply(std::uint16_t command, std::int32_t length, const std::uint8_t* payload,
                                void* context, std::int32_t socketIndex);

    ChannelFormat m_format;
    EntryHandler m_onEntry;
    transport::SearchChannel m_channel;
};

}  // namespace korvane::protocols
