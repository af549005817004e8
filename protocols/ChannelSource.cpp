#include "protocols/ChannelSource.h"

#include <exception>

#include "util/SecretText.h"

namespace korvane::protocols {

ChannelSource::ChannelSource(ChannelFormat format,
                             std::shared_ptr<const platform::LocalAddressSource> addresses,
                             EntryHandler onEntry, transport::ConsoleSink console,
                             std::uint16_t fixedPortBase, std::vector<std::uint16_t> avoidedPorts)
    : m_format(std::move(format)), m_onEntry(std::move(onEntry)), m_channel(std::move(addresses)) {
    m_channel.SetReplyCallback(&ChannelSource::OnReply, this);
    m_channel.SetConsole(console);
    m_channel.SetFixedPortBase(fixedPortBase);
    m_channel.SetAvoidedPorts(std::move(avoidedPorts));
}

ChannelSource::~ChannelSource() = default;

void ChannelSource::HandReply(const ChannelFormat& format, std::uint16_t command, const std::uint8_t* payload,
                              std::int32_t socketIndex, const EntryHandler& onEntry) {
    if (!payload || !format.decode || !onEntry) return;
    try {
        const std::optional<device::DeviceRecord> record = format.decode(command, payload);
        if (!record) return;
        device::DeviceEntry entry;
        entry.record = *record;
        entry.socketIndex = socketIndex;
        entry.sameSubnet = 0;
        entry.protocol = format.id;
        onEntry(entry);
    } catch (const std::exception&) {
    }
}

std::int32_t ChannelSource::OnReply(std::uint16_t command, std::int32_t, const std::uint8_t* payload,
                                    void* context, std::int32_t socketIndex) {
    if (!context) return 0;
    const auto* self = static_cast<const ChannelSource*>(context);
    HandReply(self->m_format, command, payload, socketIndex, self->m_onEntry);
    return 0;
}

std::string_view ChannelSource::Name() const {
    return m_format.name;
}

std::int32_t ChannelSource::Protocol() const {
    return m_format.id;
}

std::uint16_t ChannelSource::DiscoveryPort() const {
    return m_format.datagram.destinationPort;
}

bool ChannelSource::Open() {
    return m_channel.Open(m_format.datagram);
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
    if (m_format.search) m_format.search(m_channel);
}

std::optional<int> ChannelSource::SlotOfSubnet(const std::vector<platform::AddressRow>& slotRows,
                                               int answeredOn, std::uint32_t address) {
    const auto holds = [address](const platform::AddressRow& row) {
        const std::uint32_t network = row.address & row.mask;
        const std::uint32_t broadcast = network | ~row.mask;
        return row.mask != 0 && row.mask != 0xFFFFFFFF && (address & row.mask) == network &&
               address != network && address != broadcast && address != row.address;
    };
    if (answeredOn >= 0 && static_cast<std::size_t>(answeredOn) < slotRows.size() &&
        holds(slotRows[static_cast<std::size_t>(answeredOn)]))
        return answeredOn;
    for (std::size_t slot = 0; slot < slotRows.size(); ++slot) {
        if (holds(slotRows[slot])) return static_cast<int>(slot);
    }
    return std::nullopt;
}

SettingsRoute ChannelSource::SendSettings(const device::DeviceEntry& entry,
                                          const device::DeviceRecord& settings, bool byBroadcast) {
    if (!m_format.setRequest) return SettingsRoute::NotSent;
    device::DeviceRecord record = entry.record;
    device::CopyNetworkSettings(settings, record);
    std::vector<std::uint8_t> request = m_format.setRequest(record);
    device::WipePassword(record);
    // The request carries the password in the clear: its buffer is wiped once it is sent.
    const auto sendAndWipe = [&request](auto send) {
        send(request.data(), request.size());
        util::WipeBytes(request.data(), request.size());
    };
    // The slots' own rows: a slot that did not open has none, so indices follow the channel's slots.
    std::vector<platform::AddressRow> rows;
    for (std::size_t slot = 0; slot < m_channel.LocalAddressList().size(); ++slot) {
        rows.push_back(m_channel.SlotAddress(static_cast<int>(slot)).value_or(platform::AddressRow{}));
    }
    const std::optional<std::uint32_t> current = platform::ParseDottedQuad(device::ReadText(entry.record.ip));
    const std::optional<int> slot =
        byBroadcast || !current ? std::nullopt : SlotOfSubnet(rows, entry.socketIndex, *current);
    if (slot) {
        sendAndWipe([&](const std::uint8_t* bytes, std::size_t length) {
            m_channel.SendToAddress(*slot, *current, bytes, length);
        });
        return SettingsRoute::ToCamera;
    }
    sendAndWipe([&](const std::uint8_t* bytes, std::size_t length) {
        m_channel.SendOnSocket(entry.socketIndex, bytes, length);
    });
    return SettingsRoute::Broadcast;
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
