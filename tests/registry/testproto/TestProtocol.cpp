#include "tests/registry/testproto/TestProtocol.h"

#include <cstring>
#include <string>

#include "protocols/builtin/BuiltinProtocols.h"

namespace korvane::testproto {

void TestSegment::Add(const device::DeviceRecord& record) {
    std::lock_guard guard(m_lock);
    m_cameras.push_back(record);
}

void TestSegment::Clear() {
    std::lock_guard guard(m_lock);
    m_cameras.clear();
    m_changes = 0;
    m_ignoringChangesToCamera.clear();
    m_broadcasts.clear();
}

std::vector<device::DeviceRecord> TestSegment::Cameras() const {
    std::lock_guard guard(m_lock);
    return m_cameras;
}

void TestSegment::Change(const device::DeviceRecord& camera, const device::DeviceRecord& settings,
                         bool byBroadcast) {
    std::lock_guard guard(m_lock);
    ++m_changes;
    const std::string p2pId(device::ReadText(camera.p2pId));
    if (byBroadcast) ++m_broadcasts[p2pId];
    if (!byBroadcast && m_ignoringChangesToCamera.count(p2pId) > 0) return;
    for (device::DeviceRecord& r : m_cameras) {
        if (device::ReadText(r.p2pId) == device::ReadText(camera.p2pId))
            device::CopyNetworkSettings(settings, r);
    }
}

int TestSegment::Changes() const {
    std::lock_guard guard(m_lock);
    return m_changes;
}

void TestSegment::IgnoreChangesToCamera(const std::string& p2pId) {
    std::lock_guard guard(m_lock);
    m_ignoringChangesToCamera.insert(p2pId);
}

int TestSegment::Broadcasts(const std::string& p2pId) const {
    std::lock_guard guard(m_lock);
    const auto found = m_broadcasts.find(p2pId);
    return found == m_broadcasts.end() ? 0 : found->second;
}

namespace {

class TestSource : public protocols::Source {
public:
    TestSource(std::shared_ptr<TestSegment> segment, protocols::SourceContext context)
        : m_segment(std::move(segment)), m_context(std::move(context)) {}

    std::string_view Name() const override { return "TP"; }
    std::int32_t Protocol() const override { return kProtocolTest; }
    std::uint16_t DiscoveryPort() const override { return 0; }
    bool Open() override {
        const auto rows = m_context.addresses ? m_context.addresses->Fetch() : std::nullopt;
        m_rows = rows ? transport::SearchChannel::SlotRows(*rows) : std::vector<platform::AddressRow>{};
        return !m_rows.empty();
    }
    int ReopenEndedSlots() override { return 0; }
    bool AnySlotEnded() const override { return false; }
    std::vector<platform::AddressRow> SlotRows() const override { return m_rows; }
    std::vector<std::string> LocalAddresses() const override {
        std::vector<std::string> addresses;
        for (const platform::AddressRow& row : m_rows)
            addresses.push_back(platform::FormatDottedQuad(row.address));
        return addresses;
    }
    std::optional<transport::InterfaceAddress> InterfaceOf(std::int32_t socketIndex) const override {
        if (socketIndex < 0 || static_cast<std::size_t>(socketIndex) >= m_rows.size()) return std::nullopt;
        return transport::InterfaceAddress{m_rows[socketIndex].address, m_rows[socketIndex].mask};
    }
    void Search() override {
        for (const device::DeviceRecord& record : m_segment->Cameras()) {
            device::DeviceEntry entry{};
            entry.record = record;
            entry.socketIndex = 0;
            entry.protocol = kProtocolTest;
            m_context.onEntry(entry);
        }
    }
    protocols::SettingsRoute SendSettings(const device::DeviceEntry& entry,
                                          const device::DeviceRecord& settings, bool byBroadcast) override {
        m_segment->Change(entry.record, settings, byBroadcast);
        return byBroadcast ? protocols::SettingsRoute::Broadcast : protocols::SettingsRoute::ToCamera;
    }
    void AppendAccount(std::vector<protocols::SlotAccount>& slots) const override {
        for (std::size_t k = 0; k < m_rows.size(); ++k) {
            protocols::SlotAccount slot;
            slot.protocol = "TP";
            slot.slot = static_cast<int>(k);
            slot.address = platform::FormatDottedQuad(m_rows[k].address);
            slots.push_back(std::move(slot));
        }
    }
    std::vector<protocols::HelperSlot> HelperSlots() const override { return {}; }
    bool DeliverCaptured(std::uint16_t, std::uint32_t, const std::uint8_t*, std::size_t) override {
        return false;
    }

private:
    std::shared_ptr<TestSegment> m_segment;
    protocols::SourceContext m_context;
    std::vector<platform::AddressRow> m_rows;
};

}  // namespace

protocols::ProtocolRow TestRow(std::shared_ptr<TestSegment> segment) {
    protocols::ProtocolRow row;
    row.name = "TP";
    row.shortName = "tp";
    row.id = kProtocolTest;
    row.kind = [](std::string_view) { return std::string_view("TP"); };
    row.limits.user = kTestCredentialBytes;
    row.limits.password = kTestCredentialBytes;
    row.capabilities.settingsByDatagram = true;
    row.capabilities.dhcp = true;
    row.factory = [segment](const protocols::SourceContext& context) -> std::unique_ptr<protocols::Source> {
        return std::make_unique<TestSource>(segment, context);
    };
    return row;
}

std::shared_ptr<TestSegment> RegisteredTestSegment() {
    static const std::shared_ptr<TestSegment> segment = [] {
        auto made = std::make_shared<TestSegment>();
        builtin::Protocols().Add(TestRow(made));
        return made;
    }();
    return segment;
}

}  // namespace korvane::testproto
