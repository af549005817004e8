#include "protocols/ChannelSource.h"

#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"

namespace korvane::protocols {

using transport::ChannelProtocol;

ChannelSource::ChannelSource(ChannelProtocol protocol,
                             std::shared_ptr<const platform::LocalAddressSource> addresses,
                             transport::ReplyCallback onReply, void* context, transport::ConsoleSink console,
                             std::uint16_t fixedPortBase)
    : m_protocol(protocol), m_channel(std::move(addresses)) {
    m_channel.SetReplyCallback(onReply, context);
    m_channel.SetConsole(console);
    m_channel.SetFixedPortBase(fixedPortBase);
}

ChannelSource::~ChannelSource() = default;

std::string_view ChannelSource::Name() const {
    return m_protocol == ChannelProtocol::Dh ? "DH" : "MO_I";
}

std::int32_t ChannelSource::Protocol() const {
    return m_protocol == ChannelProtocol::Dh ? device::kProtocolDh : device::kProtocolMoi;
}

std::uint16_t ChannelSource::DiscoveryPort() const {
    return m_protocol == ChannelProtocol::Dh ? dh::kDhPort : moi::kMoiPort;
}

bool ChannelSource::Open() {
    return m_channel.Open(m_protocol);
}

int ChannelSource::ReopenEndedSlots() {
    return m_channel.ReopenEndedSlots();
}

bool ChannelSource::AnySlotEnded() const {
    for (std::size_t slot = 0; slot < m_channel.LocalAddressList().size(); ++slot) {
        if (m_channel.ReceiverEnded(static_cast<int>(slot))) return true;
    }
    return false;
}

std::vector<platform::AddressRow> ChannelSource::SlotRows() const {
    std::vector<platform::AddressRow> rows;
    for (std::size_t slot = 0; slot < m_channel.LocalAddressList().size(); ++slot) {
        if (const auto row = m_channel.SlotAddress(static_cast<int>(slot))) rows.push_back(*row);
    }
    return rows;
}

std::vector<std::string> ChannelSource::LocalAddresses() const {
    return m_channel.LocalAddressList();
}

std::optional<transport::InterfaceAddress> ChannelSource::InterfaceOf(std::int32_t socketIndex) const {
    return m_channel.InterfaceOfSocket(socketIndex);
}

void ChannelSource::Search() {
    if (m_protocol == ChannelProtocol::Dh) {
        dh::SendDhSearch(m_channel);
    } else {
        moi::SendMoiSearch(m_channel);
    }
}

void ChannelSource::SendSettings(const device::DeviceEntry& entry, const device::DeviceRecord& settings) {
    device::DeviceEntry target = entry;
    device::CopyNetworkSettings(settings, target.record);
    if (m_protocol == ChannelProtocol::Dh) {
        dh::SendDhSet(m_channel, target);
    } else {
        moi::SendMoiSet(m_channel, target.socketIndex, target.record);
    }
}

void ChannelSource::AppendAccount(std::vector<protocols::SlotAccount>& slots) const {
    const std::vector<std::string>& addresses = m_channel.LocalAddressList();
    for (std::size_t slot = 0; slot < addresses.size(); ++slot) {
        const int k = static_cast<int>(slot);
        protocols::SlotAccount entry;
        entry.protocol = std::string(Name());
        entry.slot = k;
        entry.address = addresses[slot];
        if (const auto row = m_channel.SlotAddress(k)) entry.interfaceName = row->interfaceName;
        entry.localPort = m_channel.LocalPort(k);
        entry.receiveBuffer = m_channel.ReceiveBufferSize(k);
        entry.receiverEnded = m_channel.ReceiverEnded(k);
        entry.counts = m_channel.Counts(k);
        entry.failure = m_channel.Failure(k);
        slots.push_back(std::move(entry));
    }
}

std::vector<HelperSlot> ChannelSource::HelperSlots() const {
    return m_channel.HelperSockets();
}

bool ChannelSource::DeliverCaptured(std::uint16_t destinationPort, std::uint32_t source,
                                    const std::uint8_t* bytes, std::size_t length) {
    return m_channel.DeliverCaptured(destinationPort, source, bytes, length);
}

}  // namespace korvane::protocols
