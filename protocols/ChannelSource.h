#pragma once

#include <memory>

#include "protocols/Source.h"
#include "transport/SearchChannel.h"

namespace korvane::protocols {

// A broadcast protocol of the search channels (DH, MO_I): one SearchChannel, its search and set
// datagrams. Replies go to the channel's ReplyCallback with `context`.
class ChannelSource : public Source {
public:
    ChannelSource(transport::ChannelProtocol protocol,
                  std::shared_ptr<const platform::LocalAddressSource> addresses,
                  transport::ReplyCallback onReply, void* context, transport::ConsoleSink console,
                  std::uint16_t fixedPortBase = 0);
    ~ChannelSource() override;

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
    void SendSettings(const device::DeviceEntry& entry, const device::DeviceRecord& settings) override;
    void AppendAccount(std::vector<protocols::SlotAccount>& slots) const override;
    std::vector<HelperSlot> HelperSlots() const override;
    bool DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source, const std::uint8_t* bytes,
                         std::size_t length) override;

private:
    transport::ChannelProtocol m_protocol;
    transport::SearchChannel m_channel;
};

}  // namespace korvane::protocols
