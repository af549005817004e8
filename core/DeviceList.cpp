#include "core/DeviceList.h"

#include <exception>
#include <utility>

#include "device/Identity.h"
#include "platform/LocalAddressTable.h"
#include "util/DottedNumbers.h"

namespace korvane::core {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;

namespace {

// The text table's slot of the note that a row lies outside every local subnet.
constexpr int kOutsideSubnetTextSlot = 8;

}  // namespace

DeviceList::DeviceList(texts::UiTextTable& texts, DeviceListOptions options)
    : m_texts(texts), m_options(std::move(options)) {
    m_store.SetMismatchText(std::string(m_texts.Slot(kOutsideSubnetTextSlot)));
    SourceSet::Options sources;
    sources.addresses = m_options.channelAddresses;
    sources.captureHelper = m_options.captureHelper;
    sources.searchInBackground = m_options.searchInBackground;
    protocols::SourceContext context;
    context.addresses = m_options.channelAddresses;
    context.onEntry = [this](const DeviceEntry& entry) { AddEntry(entry); };
    context.console = m_options.console;
    context.portBase = m_options.searchPortBase;
    context.discoveryPorts = builtin::Protocols().DiscoveryPorts();
    for (const protocols::ProtocolRow* row : m_options.protocols) {
        if (!row || !row->factory) continue;
        sources.factories.push_back([factory = row->factory, context] { return factory(context); });
    }
    m_sources = std::make_unique<SourceSet>(std::move(sources));
}

DeviceList::~DeviceList() {
    Close();
}

void DeviceList::SetRowsAddedNotifier(std::function<void()> notify) {
    auto shared = notify ? std::make_shared<const std::function<void()>>(std::move(notify)) : nullptr;
    std::lock_guard guard(m_notifierLock);
    m_notifier = std::move(shared);
}

bool DeviceList::OpenChannels() {
    m_store.SetMismatchText(std::string(m_texts.Slot(kOutsideSubnetTextSlot)));
    return m_sources->Open();
}

void DeviceList::Search() {
    m_sources->Search();
}

void DeviceList::Close() {
    m_sources->Close();
    ClearDeviceList();
}

void DeviceList::AddDevice(const DeviceRecord& record, std::int32_t socketIndex, std::int32_t protocol) {
    DeviceEntry entry;
    entry.record = record;
    entry.socketIndex = socketIndex;
    entry.sameSubnet = 0;
    entry.protocol = protocol;
    AddEntry(entry);
}

void DeviceList::AddEntry(const DeviceEntry& entry) {
    DeviceStore::AddResult added = m_store.Add(entry, nullptr);
    if (added == DeviceStore::AddResult::NeedTable) {
        // The computer's address table, read for each new row so that a change of the computer's
        // addresses takes effect with the next reply.
        const AddressTable table =
            m_options.subnetAddresses ? m_options.subnetAddresses->Fetch() : AddressTable{std::nullopt};
        added = m_store.Add(entry, &table);
    }
    if (added != DeviceStore::AddResult::Added) return;
    std::shared_ptr<const std::function<void()>> notify;
    {
        std::lock_guard guard(m_notifierLock);
        notify = m_notifier;
    }
    if (notify) (*notify)();
}

void DeviceList::ClearDeviceList() {
    m_store.Clear();
}

void DeviceList::RefreshDevices() {
    ClearDeviceList();
    m_sources->Refresh();
    Search();
}

SearchAccount DeviceList::Account() const {
    return m_sources->Account();
}

std::optional<DeviceRecord> DeviceList::PlanMove(const DeviceEntry& entry,
                                                 const device::Credentials& credentials,
                                                 const UsedHostNumbers& alsoUsed,
                                                 std::vector<platform::AddressHolder>* passedOver) const {
    UsedHostNumbers used = alsoUsed;
    for (const DeviceRow& r : m_store.Rows()) {
        if (r.entry.sameSubnet != 1) continue;
        if (const std::optional<int> n = util::FourthNumber(ReadText(r.entry.record.ip))) used.Add(*n);
    }
    return PlanMoveOn(entry, credentials, used, InterfaceOf(entry), m_options.neighbourProbe.get(),
                      passedOver);
}

protocols::SettingsRoute DeviceList::SendNetworkSettings(const DeviceEntry& entry, const DeviceRecord& record,
                                                         bool byBroadcast) {
    return m_sources->SendSettings(entry, record, byBroadcast);
}

std::optional<std::optional<platform::AddressHolder>> DeviceList::HolderOf(const DeviceEntry& entry,
                                                                           std::uint32_t address) const {
    const std::optional<transport::InterfaceAddress> local = InterfaceOf(entry);
    if (!local || !m_options.neighbourProbe) return std::nullopt;
    return platform::ProbeOne(*m_options.neighbourProbe, local->address, address);
}

std::map<std::string, std::string> DeviceList::KnownLinkAddresses(const std::vector<DeviceRow>& rows) const {
    std::map<std::string, std::string> known;
    if (!m_options.neighbourProbe) return known;
    // One read of the table per interface.
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::string>>> perInterface;
    for (const DeviceRow& row : rows) {
        if (row.entry.sameSubnet != 1) continue;
        const std::optional<std::uint32_t> address = platform::ParseDottedQuad(ReadText(row.entry.record.ip));
        const std::optional<transport::InterfaceAddress> local = InterfaceOf(row.entry);
        if (address && local)
            perInterface[local->address].emplace_back(*address, device::IdentityKey(row.entry));
    }
    for (const auto& [local, cameras] : perInterface) {
        std::vector<std::uint32_t> addresses;
        for (const auto& camera : cameras) addresses.push_back(camera.first);
        const auto table = m_options.neighbourProbe->KnownLinkAddresses(local, addresses);
        for (const auto& [address, key] : cameras) {
            if (const auto found = table.find(address); found != table.end())
                known.emplace(key, found->second);
        }
    }
    return known;
}

protocols::SettingsRoute DeviceList::SendChange(DeviceRecord& record, const std::optional<DeviceRow>& before,
                                                const std::function<bool(DeviceEntry*)>& change) {
    // The camera is reached at the address it answered from, not at the one it is given.
    DeviceEntry changed;
    const bool found = before && change(&changed);
    const protocols::SettingsRoute route =
        found ? m_sources->SendSettings(before->entry, record) : protocols::SettingsRoute::NotSent;
    device::WipePassword(record);
    if (found) RefreshDevices();
    return route;
}

protocols::SettingsRoute DeviceList::ApplyNetworkSettings(DeviceRecord record, int row) {
    const std::optional<DeviceRow> before =
        row < 0 ? std::nullopt : m_store.Row(static_cast<std::size_t>(row));
    return SendChange(record, before, [&](DeviceEntry* changed) {
        return m_store.ChangeSettings(static_cast<std::size_t>(row), record, changed);
    });
}

protocols::SettingsRoute DeviceList::ApplyCameraSettings(DeviceRecord record, int camera) {
    std::optional<DeviceRow> before;
    if (camera >= 0) {
        Snapshot one = m_store.CamerasSince(m_store.Generation(), static_cast<std::size_t>(camera));
        if (one.first == static_cast<std::size_t>(camera) && !one.rows.empty())
            before = std::move(one.rows.front());
    }
    return SendChange(record, before, [&](DeviceEntry* changed) {
        return m_store.ChangeCameraSettings(static_cast<std::size_t>(camera), record, changed);
    });
}

void DeviceList::RefillTexts(texts::LanguageIndex language) {
    texts::FillUiTexts(m_texts, language);
    m_store.SetMismatchText(std::string(m_texts.Slot(kOutsideSubnetTextSlot)));
}

std::size_t DeviceList::RowCount() const {
    return m_store.RowCount();
}

std::optional<DeviceRow> DeviceList::Row(std::size_t index) const {
    return m_store.Row(index);
}

std::vector<DeviceRow> DeviceList::Rows() const {
    return m_store.Rows();
}

DeviceList::Snapshot DeviceList::RowsSince(std::uint64_t generation, std::size_t first) const {
    return m_store.RowsSince(generation, first);
}

DeviceList::Snapshot DeviceList::CamerasSince(std::uint64_t generation, std::size_t first) const {
    return m_store.CamerasSince(generation, first);
}

std::size_t DeviceList::LeftOutCount() const {
    return m_store.LeftOutCount();
}

std::vector<DeviceRow> DeviceList::Identities() const {
    const AddressTable table = m_options.subnetAddresses ? m_options.subnetAddresses->Fetch() : std::nullopt;
    const std::string mismatch = m_store.MismatchText();
    std::vector<DeviceRow> rows;
    const std::vector<DeviceEntry> entries = m_store.Identities();
    rows.reserve(entries.size());
    for (const DeviceEntry& entry : entries) rows.push_back(MakeRow(entry, table, mismatch));
    return rows;
}

std::size_t DeviceList::IdentitiesLeftOut() const {
    return m_store.IdentitiesLeftOut();
}

std::vector<std::string> DeviceList::LocalAddresses() const {
    return m_sources->LocalAddresses();
}

std::optional<transport::InterfaceAddress> DeviceList::InterfaceOf(const DeviceEntry& entry) const {
    return m_sources->InterfaceOf(entry);
}

}  // namespace korvane::core
