#include "devicelist/DeviceList.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "devicelist/DeviceKind.h"
#include "devicelist/DottedNumbers.h"
#include "devicelist/HostNumber.h"
#include "devicelist/NameDisplay.h"
#include "devicelist/SubnetTest.h"
#include "discovery/DhProtocol.h"
#include "discovery/MoiProtocol.h"

namespace korvane::devicelist {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;
using device::WriteText;

namespace {

constexpr int kMismatchSlot = 8;

std::string AddressColumn(const DeviceRecord& record) {
    const std::string_view ip = ReadText(record.ip);
    char port[8];
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(device::GetHttpPort(record)));
    std::string text(ip);
    text += ':';
    text += port;
    return text;
}

}  // namespace

struct DeviceList::Impl {
    Impl(texts::UiTextTable& table, DeviceListOptions opts) : texts(table), options(std::move(opts)) {}

    texts::UiTextTable& texts;
    DeviceListOptions options;

    // The list lock: rows, their entries, the generation, the notifier and the table's slot 8.
    mutable std::mutex lock;
    std::vector<DeviceRow> rows;
    std::uint64_t generation = 0;
    std::shared_ptr<const std::function<void()>> notifier;

    // The duplicate test's index, under the list lock: every row's ip text with the number of rows
    // that carry it (IP match and applying settings may make two equal until the list is rebuilt).
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using AddressIndex = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;
    AddressIndex addressIndex;
    // Addresses that came past the row limit, by hash, so that each is counted once.
    std::unordered_set<std::size_t> leftOut;

    bool Listed(std::string_view ip) const { return addressIndex.find(ip) != addressIndex.end(); }
    void Index(std::string_view ip) {
        auto at = addressIndex.find(ip);
        if (at == addressIndex.end()) {
            addressIndex.emplace(std::string(ip), 1u);
        } else {
            ++at->second;
        }
    }
    void Unindex(std::string_view ip) {
        auto at = addressIndex.find(ip);
        if (at != addressIndex.end() && --at->second == 0) addressIndex.erase(at);
    }
    // True when the list is full; the camera is then counted and not listed.
    bool LeftOutForLimit(std::string_view ip) {
        if (rows.size() < kMaxRows) return false;
        if (leftOut.size() < kMaxLeftOutCounted) leftOut.insert(TextHash{}(ip));
        return true;
    }

    // Touched only on the owner's thread.
    std::unique_ptr<discovery::SearchChannel> dh;
    std::unique_ptr<discovery::SearchChannel> moi;

    // The computer's address table for one subnet test, read fresh each time so that a change of
    // the computer's addresses takes effect with the next reply.
    std::optional<std::vector<discovery::AddressRow>> SubnetTable() const {
        if (!options.subnetAddresses) return std::nullopt;
        return options.subnetAddresses->Fetch();
    }

    discovery::SearchChannel* ChannelOf(const DeviceEntry& entry) const {
        return entry.protocol == device::kProtocolDh ? dh.get() : moi.get();
    }

    // Sends the entry's stored record in its protocol on the socket its reply arrived on.
    void SendSet(const DeviceEntry& entry) const {
        if (entry.protocol == device::kProtocolDh) {
            if (dh) discovery::SendDhSet(*dh, entry);
        } else if (moi) {
            discovery::SendMoiSet(*moi, entry.socketIndex, entry.record);
        }
    }
};

DeviceList::DeviceList(texts::UiTextTable& texts, DeviceListOptions options)
    : m_impl(std::make_unique<Impl>(texts, std::move(options))) {}

DeviceList::~DeviceList() { Close(); }

void DeviceList::SetRowsAddedNotifier(std::function<void()> notify) {
    auto shared = notify ? std::make_shared<const std::function<void()>>(std::move(notify)) : nullptr;
    std::lock_guard guard(m_impl->lock);
    m_impl->notifier = std::move(shared);
}

bool DeviceList::OpenChannels() {
    m_impl->dh.reset();
    m_impl->moi.reset();
    auto dh = std::make_unique<discovery::SearchChannel>(m_impl->options.channelAddresses);
    dh->SetReplyCallback(&DeviceList::OnDhReply, this);
    auto moi = std::make_unique<discovery::SearchChannel>(m_impl->options.channelAddresses);
    moi->SetReplyCallback(&DeviceList::OnMoiReply, this);
    m_impl->dh = std::move(dh);
    m_impl->moi = std::move(moi);
    const bool dhOpen = m_impl->dh->Open(discovery::ChannelProtocol::Dh);
    const bool moiOpen = m_impl->moi->Open(discovery::ChannelProtocol::Moi);
    return dhOpen && moiOpen;
}

void DeviceList::Search() {
    if (m_impl->dh) discovery::SendDhSearch(*m_impl->dh);
    if (m_impl->moi) discovery::SendMoiSearch(*m_impl->moi);
}

void DeviceList::Close() {
    // Destroying a channel waits for its receivers, so after these two no AddDevice runs or starts.
    m_impl->dh.reset();
    m_impl->moi.reset();
    ClearDeviceList();
}

std::int32_t DeviceList::OnDhReply(std::uint16_t command, std::int32_t, const std::uint8_t* payload, void* context,
                                   std::int32_t socketIndex) {
    if (command != discovery::kDhSearchReply || !context || !payload) return 0;
    try {
        static_cast<DeviceList*>(context)->AddDevice(device::RecordFromBytes(payload), socketIndex,
                                                     device::kProtocolDh);
    } catch (const std::exception&) {
        // A row that cannot be stored is dropped, as a refused row is.
    }
    return 0;
}

std::int32_t DeviceList::OnMoiReply(std::uint16_t, std::int32_t, const std::uint8_t* payload, void* context,
                                    std::int32_t socketIndex) {
    if (!context || !payload) return 0;
    try {
        static_cast<DeviceList*>(context)->AddDevice(discovery::MoiReplyToRecord(payload), socketIndex,
                                                     device::kProtocolMoi);
    } catch (const std::exception&) {
    }
    return 0;
}

void DeviceList::AddDevice(const DeviceRecord& record, std::int32_t socketIndex, std::int32_t protocol) {
    std::shared_ptr<const std::function<void()>> notify;
    {
        std::lock_guard guard(m_impl->lock);
        const std::string_view ip = ReadText(record.ip);
        // The duplicate test by the index: the answer of a scan of every row, at a cost that does
        // not grow with the list.
        if (m_impl->Listed(ip)) return;
        if (m_impl->LeftOutForLimit(ip)) return;
        const bool sameSubnet = InLocalSubnet(m_impl->SubnetTable(), ip, ReadText(record.mask));

        DeviceRow row;
        row.kind = std::string(DeviceKind(protocol, ReadText(record.systemVersion)));
        row.name = DisplayName(ReadText(record.name));
        row.address = sameSubnet ? AddressColumn(record) : std::string(m_impl->texts.Slot(kMismatchSlot));
        row.p2pId = std::string(ReadText(record.p2pId));
        row.entry.record = record;
        row.entry.socketIndex = socketIndex;
        row.entry.sameSubnet = sameSubnet ? 1 : 0;
        row.entry.protocol = protocol;
        m_impl->rows.push_back(std::move(row));
        m_impl->Index(ip);
        notify = m_impl->notifier;
    }
    if (notify) (*notify)();
}

void DeviceList::ClearDeviceList() {
    std::vector<DeviceRow> doomed;
    Impl::AddressIndex doomedIndex;
    std::unordered_set<std::size_t> doomedLeftOut;
    {
        std::lock_guard guard(m_impl->lock);
        doomed.swap(m_impl->rows);
        doomedIndex.swap(m_impl->addressIndex);
        doomedLeftOut.swap(m_impl->leftOut);
        ++m_impl->generation;
    }
}

void DeviceList::RefreshDevices() {
    ClearDeviceList();
    Search();
}

IpMatchResult DeviceList::IpMatch(int row, const Credentials& credentials, DeviceRecord* sent) {
    if (row < 0) return IpMatchResult::NoRow;
    DeviceEntry selected;
    {
        std::lock_guard guard(m_impl->lock);
        if (static_cast<std::size_t>(row) >= m_impl->rows.size()) return IpMatchResult::NoRow;
        selected = m_impl->rows[static_cast<std::size_t>(row)].entry;
    }
    const std::optional<discovery::InterfaceAddress> local = InterfaceOf(selected);
    const std::uint32_t localAddress = local ? local->address : kFallbackLocalAddress;
    const std::uint32_t localMask = local ? local->mask : kFallbackLocalMask;

    IpMatchResult result = IpMatchResult::NoRow;
    {
        std::lock_guard guard(m_impl->lock);
        // Only the owner's thread empties the list, so the row is still there; receivers only append.
        if (static_cast<std::size_t>(row) < m_impl->rows.size()) {
            UsedHostNumbers used;
            for (const DeviceRow& r : m_impl->rows) {
                if (r.entry.sameSubnet != 1) continue;
                if (const std::optional<int> n = FourthNumber(ReadText(r.entry.record.ip))) used.Add(*n);
            }
            used.Add(static_cast<int>(localAddress & 0xFFu));

            DeviceEntry& entry = m_impl->rows[static_cast<std::size_t>(row)].entry;
            const std::optional<int> host = entry.sameSubnet == 1 ? std::nullopt
                                                                  : ChooseHostNumber(used, localAddress, localMask);
            if (entry.sameSubnet == 1) {
                result = IpMatchResult::AlreadyInSubnet;
            } else if (!host) {
                result = IpMatchResult::NoFreeHostNumber;
            } else {
                const MatchedAddresses addresses = MatchAddresses(localAddress, localMask, *host);
                DeviceRecord& record = entry.record;
                m_impl->Unindex(ReadText(record.ip));
                WriteText(record.ip, addresses.ip);
                m_impl->Index(ReadText(record.ip));
                WriteText(record.mask, addresses.mask);
                WriteText(record.gateway, addresses.gateway);
                WriteText(record.user, credentials.user);
                WriteText(record.password, credentials.password);
                record.dhcp = 0;
                m_impl->SendSet(entry);
                if (sent) *sent = record;
                result = IpMatchResult::Sent;
            }
        }
    }
    RefreshDevices();
    return result;
}

void DeviceList::ApplyNetworkSettings(DeviceRecord record, int row) {
    {
        std::lock_guard guard(m_impl->lock);
        if (row < 0 || static_cast<std::size_t>(row) >= m_impl->rows.size()) return;
        DeviceEntry& entry = m_impl->rows[static_cast<std::size_t>(row)].entry;
        DeviceRecord& stored = entry.record;
        stored.dhcp = record.dhcp;
        stored.httpPort[0] = record.httpPort[0];
        stored.httpPort[1] = record.httpPort[1];
        m_impl->Unindex(ReadText(stored.ip));
        WriteText(stored.ip, ReadText(record.ip));
        m_impl->Index(ReadText(stored.ip));
        WriteText(stored.mask, ReadText(record.mask));
        WriteText(stored.gateway, ReadText(record.gateway));
        WriteText(stored.dns, ReadText(record.dns));
        WriteText(stored.user, ReadText(record.user));
        WriteText(stored.password, ReadText(record.password));
        m_impl->SendSet(entry);
    }
    RefreshDevices();
}

void DeviceList::RefillTexts(texts::LanguageIndex language) {
    std::lock_guard guard(m_impl->lock);
    texts::FillUiTexts(m_impl->texts, language);
}

std::size_t DeviceList::RowCount() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->rows.size();
}

std::optional<DeviceRow> DeviceList::Row(std::size_t index) const {
    std::lock_guard guard(m_impl->lock);
    if (index >= m_impl->rows.size()) return std::nullopt;
    return m_impl->rows[index];
}

std::vector<DeviceRow> DeviceList::Rows() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->rows;
}

DeviceList::Snapshot DeviceList::RowsSince(std::uint64_t generation, std::size_t first) const {
    std::lock_guard guard(m_impl->lock);
    Snapshot snapshot;
    snapshot.generation = m_impl->generation;
    snapshot.first = generation == m_impl->generation ? first : 0;
    if (snapshot.first < m_impl->rows.size()) {
        snapshot.rows.assign(m_impl->rows.begin() + static_cast<std::ptrdiff_t>(snapshot.first), m_impl->rows.end());
    } else {
        snapshot.first = m_impl->rows.size();
    }
    return snapshot;
}

std::size_t DeviceList::LeftOutCount() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->leftOut.size();
}

discovery::SearchChannel* DeviceList::DhChannel() const { return m_impl->dh.get(); }
discovery::SearchChannel* DeviceList::MoiChannel() const { return m_impl->moi.get(); }

std::optional<discovery::InterfaceAddress> DeviceList::InterfaceOf(const DeviceEntry& entry) const {
    const discovery::SearchChannel* channel = m_impl->ChannelOf(entry);
    if (!channel) return std::nullopt;
    return channel->InterfaceOfSocket(entry.socketIndex);
}

}  // namespace korvane::devicelist
