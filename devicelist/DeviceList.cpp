#include "devicelist/DeviceList.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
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

// The eight fields a set request changes.
void CopyNetworkSettings(const DeviceRecord& from, DeviceRecord& to) {
    to.dhcp = from.dhcp;
    to.httpPort[0] = from.httpPort[0];
    to.httpPort[1] = from.httpPort[1];
    WriteText(to.ip, ReadText(from.ip));
    WriteText(to.mask, ReadText(from.mask));
    WriteText(to.gateway, ReadText(from.gateway));
    WriteText(to.dns, ReadText(from.dns));
    WriteText(to.user, ReadText(from.user));
    WriteText(to.password, ReadText(from.password));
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
    // The identity list, under the list lock too.
    std::vector<DeviceEntry> identities;
    std::unordered_set<std::string> identityKeys;
    std::size_t identitiesLeftOut = 0;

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

    // Replaced only on the owner's thread, under channelLock while a search worker may run.
    std::unique_ptr<discovery::SearchChannel> dh;
    std::unique_ptr<discovery::SearchChannel> moi;
    discovery::CaptureHelper helper;

    void StartHelper();
    void StopChannels() {
        // The helper's reader hands datagrams to the channels, so it ends first.
        helper.Stop();
        dh.reset();
        moi.reset();
    }
    // True when the slots the address table gives now are not those the channels were opened on.
    bool AddressesChanged() const;
    std::mutex channelLock;

    // The search worker (searchInBackground): one thread, woken for each requested search.
    std::mutex workerLock;
    std::condition_variable workerWake;
    bool searchPending = false;
    bool stopWorker = false;
    std::atomic<bool> stopping{false};
    std::thread worker;

    void SearchNow() {
        std::lock_guard guard(channelLock);
        if (dh) discovery::SendDhSearch(*dh);
        if (stopping.load()) return;
        if (moi) discovery::SendMoiSearch(*moi);
    }

    void RunWorker() {
        std::unique_lock guard(workerLock);
        for (;;) {
            workerWake.wait(guard, [this] { return stopWorker || searchPending; });
            if (stopWorker) return;
            searchPending = false;
            guard.unlock();
            SearchNow();
            guard.lock();
        }
    }

    void StopWorker() {
        {
            std::lock_guard guard(workerLock);
            stopWorker = true;
            stopping.store(true);
        }
        workerWake.notify_all();
        if (worker.joinable()) worker.join();
        std::lock_guard guard(workerLock);
        stopWorker = false;
        searchPending = false;
        stopping.store(false);
    }

    // The computer's address table for one subnet test, read fresh each time so that a change of
    // the computer's addresses takes effect with the next reply.
    std::optional<std::vector<discovery::AddressRow>> SubnetTable() const {
        if (!options.subnetAddresses) return std::nullopt;
        return options.subnetAddresses->Fetch();
    }

    discovery::SearchChannel* ChannelOf(const DeviceEntry& entry) const {
        return entry.protocol == device::kProtocolDh ? dh.get() : moi.get();
    }

    // A list row for a reply, by the subnet test against `table`.
    static DeviceRow MakeRow(const DeviceEntry& entry,
                             const std::optional<std::vector<discovery::AddressRow>>& table,
                             std::string_view mismatchText) {
        const DeviceRecord& record = entry.record;
        const bool sameSubnet = InLocalSubnet(table, ReadText(record.ip), ReadText(record.mask));
        DeviceRow row;
        row.kind = std::string(DeviceKind(entry.protocol, ReadText(record.systemVersion)));
        row.name = DisplayName(ReadText(record.name));
        row.address = sameSubnet ? AddressColumn(record) : std::string(mismatchText);
        row.p2pId = std::string(ReadText(record.p2pId));
        row.entry = entry;
        row.entry.sameSubnet = sameSubnet ? 1 : 0;
        return row;
    }

    // Keeps the camera in the identity list unless its identity is there already; called under
    // the list lock. Its subnet test waits for the reader, so that a repeated address costs no
    // extra test on the receiver thread.
    void RememberIdentity(const DeviceRecord& record, std::int32_t socketIndex, std::int32_t protocol) {
        const std::string_view id = ReadText(record.p2pId);
        std::string key = std::to_string(protocol);
        key += id.empty() ? "/ip/" : "/id/";
        key += id.empty() ? ReadText(record.ip) : id;
        if (identityKeys.contains(key)) return;
        if (identities.size() >= kMaxIdentities) {
            ++identitiesLeftOut;
            return;
        }
        identityKeys.insert(std::move(key));
        DeviceEntry entry;
        entry.record = record;
        entry.socketIndex = socketIndex;
        entry.protocol = protocol;
        identities.push_back(entry);
    }

    // The first free host number in IP match's order. With an interface to ask, the numbers that
    // a host on the segment holds are passed over too; `passedOver` receives those hosts.
    std::optional<int> ChooseFree(const UsedHostNumbers& used, std::uint32_t localAddress,
                                  std::uint32_t localMask, bool onKnownInterface,
                                  std::vector<discovery::AddressHolder>* passedOver) const {
        const std::vector<int> candidates = CandidateHostNumbers(used, localAddress, localMask);
        if (candidates.empty()) return std::nullopt;
        if (!onKnownInterface || !options.neighbourProbe) return candidates.front();
        std::vector<std::uint32_t> addresses;
        for (int j : candidates)
            addresses.push_back((localAddress & 0xFFFFFF00u) | static_cast<std::uint32_t>(j));
        const std::optional<discovery::ProbeOutcome> outcome =
            options.neighbourProbe->FirstFree(localAddress, addresses);
        if (!outcome) return candidates.front();
        if (passedOver) *passedOver = outcome->held;
        if (!outcome->firstFree) return std::nullopt;
        return candidates[*outcome->firstFree];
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

// The sources call back into this object, so they are closed before the store and the notifier are
// destroyed.
DeviceList::~DeviceList() {
    Close();
}

void DeviceList::SetRowsAddedNotifier(std::function<void()> notify) {
    auto shared = notify ? std::make_shared<const std::function<void()>>(std::move(notify)) : nullptr;
    std::lock_guard guard(m_impl->lock);
    m_impl->notifier = std::move(shared);
}

void DeviceList::Impl::StartHelper() {
    helper.Stop();
    if (options.captureHelper.empty() || !dh || !moi) return;
    // The helper watches for what these sockets would receive, and learns ports and addresses from them.
    std::vector<discovery::HelperSocket> sockets = dh->HelperSockets();
    for (const discovery::HelperSocket& socket : moi->HelperSockets()) sockets.push_back(socket);
    discovery::SearchChannel* dhChannel = dh.get();
    discovery::SearchChannel* moiChannel = moi.get();
    helper.Start(
        options.captureHelper, sockets, [dhChannel, moiChannel](const discovery::CapturedDatagram& d) {
            discovery::SearchChannel* channel =
                d.header.sourcePort == discovery::kDhPort ? dhChannel : moiChannel;
            channel->DeliverCaptured(d.header.destinationPort, d.header.source, d.bytes, d.header.length);
        });
}

bool DeviceList::Impl::AddressesChanged() const {
    if (!dh || !options.channelAddresses) return false;
    const auto table = options.channelAddresses->Fetch();
    const std::vector<discovery::AddressRow> now =
        table ? discovery::SearchChannel::SlotRows(*table) : std::vector<discovery::AddressRow>{};
    if (now.size() != dh->LocalAddressList().size()) return true;
    for (std::size_t slot = 0; slot < now.size(); ++slot) {
        const auto opened = dh->SlotAddress(static_cast<int>(slot));
        if (!opened || opened->address != now[slot].address ||
            opened->interfaceIndex != now[slot].interfaceIndex) {
            return true;
        }
    }
    return false;
}

bool DeviceList::OpenChannels() {
    std::lock_guard channels(m_impl->channelLock);
    m_impl->StopChannels();
    auto dh = std::make_unique<discovery::SearchChannel>(m_impl->options.channelAddresses);
    dh->SetReplyCallback(&DeviceList::OnDhReply, this);
    auto moi = std::make_unique<discovery::SearchChannel>(m_impl->options.channelAddresses);
    moi->SetReplyCallback(&DeviceList::OnMoiReply, this);
    m_impl->dh = std::move(dh);
    m_impl->moi = std::move(moi);
    const bool dhOpen = m_impl->dh->Open(discovery::ChannelProtocol::Dh);
    const bool moiOpen = m_impl->moi->Open(discovery::ChannelProtocol::Moi);
    m_impl->StartHelper();
    return dhOpen && moiOpen;
}

void DeviceList::Search() {
    if (!m_impl->options.searchInBackground) {
        m_impl->SearchNow();
        return;
    }
    {
        std::lock_guard guard(m_impl->workerLock);
        m_impl->searchPending = true;
        if (!m_impl->worker.joinable()) {
            m_impl->worker = std::thread([impl = m_impl.get()] { impl->RunWorker(); });
        }
    }
    m_impl->workerWake.notify_one();
}

void DeviceList::Close() {
    // A search under way ends after its current protocol; no channel is used after this.
    m_impl->StopWorker();
    // Destroying a channel waits for its receivers, so after these no AddDevice runs or starts.
    {
        std::lock_guard channels(m_impl->channelLock);
        m_impl->StopChannels();
    }
    ClearDeviceList();
}

std::int32_t DeviceList::OnDhReply(std::uint16_t command, std::int32_t, const std::uint8_t* payload,
                                   void* context, std::int32_t socketIndex) {
    // Other commands are ignored; only a search reply carries a record for the list.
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
        // The reply is converted to the DH record layout first, so both protocols share the path
        // from AddDevice on.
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
        m_impl->RememberIdentity(record, socketIndex, protocol);

        const std::string_view ip = ReadText(record.ip);
        // The duplicate test by the index: the answer of a scan of every row, at a cost that does
        // not grow with the list.
        if (m_impl->Listed(ip)) return;
        if (m_impl->LeftOutForLimit(ip)) return;
        DeviceEntry entry;
        entry.record = record;
        entry.socketIndex = socketIndex;
        entry.protocol = protocol;
        m_impl->rows.push_back(
            Impl::MakeRow(entry, m_impl->SubnetTable(), m_impl->texts.Slot(kMismatchSlot)));
        m_impl->Index(ip);
        notify = m_impl->notifier;
    }
    if (notify) (*notify)();
}

void DeviceList::ClearDeviceList() {
    std::vector<DeviceRow> doomed;
    std::vector<DeviceEntry> doomedIdentities;
    Impl::AddressIndex doomedIndex;
    std::unordered_set<std::size_t> doomedLeftOut;
    {
        std::lock_guard guard(m_impl->lock);
        doomed.swap(m_impl->rows);
        doomedIdentities.swap(m_impl->identities);
        m_impl->identityKeys.clear();
        m_impl->identitiesLeftOut = 0;
        doomedIndex.swap(m_impl->addressIndex);
        doomedLeftOut.swap(m_impl->leftOut);
        ++m_impl->generation;
    }
}

void DeviceList::RefreshDevices() {
    ClearDeviceList();
    if (m_impl->AddressesChanged()) {
        OpenChannels();
    } else if (m_impl->dh && m_impl->moi) {
        // A search worker may be sending on these sockets.
        std::lock_guard channels(m_impl->channelLock);
        const int reopened = m_impl->dh->ReopenEndedSlots() + m_impl->moi->ReopenEndedSlots();
        // A reopened slot listens on a new port, which the helper must be told.
        if (reopened > 0 && m_impl->helper.Status().state == discovery::HelperState::Running)
            m_impl->StartHelper();
    }
    Search();
}

SearchAccount DeviceList::Account() const {
    SearchAccount account;
    account.helper = m_impl->helper.Status();
    account.channelsOpen = m_impl->dh && m_impl->moi;
    for (const discovery::SearchChannel* channel : {m_impl->dh.get(), m_impl->moi.get()}) {
        if (!channel) continue;
        const std::string protocol = channel == m_impl->dh.get() ? "DH" : "MO_I";
        for (std::size_t slot = 0; slot < channel->LocalAddressList().size(); ++slot) {
            const int k = static_cast<int>(slot);
            SlotAccount entry;
            entry.protocol = protocol;
            entry.slot = k;
            entry.address = channel->LocalAddressList()[slot];
            if (const auto row = channel->SlotAddress(k)) entry.interfaceName = row->interfaceName;
            entry.localPort = channel->LocalPort(k);
            entry.receiveBuffer = channel->ReceiveBufferSize(k);
            entry.receiverEnded = channel->ReceiverEnded(k);
            entry.counts = channel->Counts(k);
            entry.failure = channel->Failure(k);
            account.slots.push_back(std::move(entry));
        }
    }
    return account;
}

IpMatchResult DeviceList::IpMatch(int row, const Credentials& credentials, DeviceRecord* sent) {
    if (row < 0) return IpMatchResult::NoRow;
    DeviceEntry selected;
    {
        std::lock_guard guard(m_impl->lock);
        if (static_cast<std::size_t>(row) >= m_impl->rows.size()) return IpMatchResult::NoRow;
        selected = m_impl->rows[static_cast<std::size_t>(row)].entry;
    }
    IpMatchResult result = IpMatchResult::AlreadyInSubnet;
    if (selected.sameSubnet != 1) {
        const std::optional<DeviceRecord> planned = PlanMove(selected, credentials, UsedHostNumbers{});
        if (planned) {
            SendNetworkSettings(selected, *planned);
            if (sent) *sent = *planned;
            result = IpMatchResult::Sent;
        } else {
            result = IpMatchResult::NoFreeHostNumber;
        }
    }
    RefreshDevices();
    return result;
}

std::optional<DeviceRecord> DeviceList::PlanMove(const DeviceEntry& entry, const Credentials& credentials,
                                                 const UsedHostNumbers& alsoUsed,
                                                 std::vector<discovery::AddressHolder>* passedOver) const {
    const std::optional<discovery::InterfaceAddress> local = InterfaceOf(entry);
    const std::uint32_t localAddress = local ? local->address : kFallbackLocalAddress;
    const std::uint32_t localMask = local ? local->mask : kFallbackLocalMask;

    UsedHostNumbers used = alsoUsed;
    {
        std::lock_guard guard(m_impl->lock);
        for (const DeviceRow& r : m_impl->rows) {
            if (r.entry.sameSubnet != 1) continue;
            if (const std::optional<int> n = FourthNumber(ReadText(r.entry.record.ip))) used.Add(*n);
        }
    }
    used.Add(static_cast<int>(localAddress & 0xFFu));
    // The probe takes seconds, so it runs without the list lock.
    const std::optional<int> host =
        m_impl->ChooseFree(used, localAddress, localMask, local.has_value(), passedOver);
    if (!host) return std::nullopt;

    const MatchedAddresses addresses = MatchAddresses(localAddress, localMask, *host);
    DeviceRecord record = entry.record;
    WriteText(record.ip, addresses.ip);
    WriteText(record.mask, addresses.mask);
    WriteText(record.gateway, addresses.gateway);
    WriteText(record.user, credentials.user);
    WriteText(record.password, credentials.password);
    record.dhcp = 0;
    return record;
}

void DeviceList::SendNetworkSettings(const DeviceEntry& entry, const DeviceRecord& record) {
    DeviceEntry target = entry;
    DeviceRecord& stored = target.record;
    CopyNetworkSettings(record, stored);
    m_impl->SendSet(target);
}

std::optional<std::optional<discovery::AddressHolder>> DeviceList::HolderOf(const DeviceEntry& entry,
                                                                            std::uint32_t address) const {
    const std::optional<discovery::InterfaceAddress> local = InterfaceOf(entry);
    if (!local || !m_impl->options.neighbourProbe) return std::nullopt;
    return discovery::ProbeOne(*m_impl->options.neighbourProbe, local->address, address);
}

void DeviceList::ApplyNetworkSettings(DeviceRecord record, int row) {
    {
        std::lock_guard guard(m_impl->lock);
        if (row < 0 || static_cast<std::size_t>(row) >= m_impl->rows.size()) return;
        DeviceEntry& entry = m_impl->rows[static_cast<std::size_t>(row)].entry;
        DeviceRecord& stored = entry.record;
        m_impl->Unindex(ReadText(stored.ip));
        CopyNetworkSettings(record, stored);
        m_impl->Index(ReadText(stored.ip));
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
        snapshot.rows.assign(m_impl->rows.begin() + static_cast<std::ptrdiff_t>(snapshot.first),
                             m_impl->rows.end());
    } else {
        snapshot.first = m_impl->rows.size();
    }
    return snapshot;
}

std::vector<DeviceRow> DeviceList::Identities() const {
    const auto table = m_impl->SubnetTable();
    std::vector<DeviceEntry> entries;
    std::string mismatchText;
    {
        std::lock_guard guard(m_impl->lock);
        entries = m_impl->identities;
        mismatchText = m_impl->texts.Slot(kMismatchSlot);
    }
    std::vector<DeviceRow> rows;
    rows.reserve(entries.size());
    for (const DeviceEntry& entry : entries) rows.push_back(Impl::MakeRow(entry, table, mismatchText));
    return rows;
}

std::size_t DeviceList::IdentitiesLeftOut() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->identitiesLeftOut;
}

std::vector<std::string> DeviceList::LocalAddresses() const {
    std::lock_guard channels(m_impl->channelLock);
    if (!m_impl->dh) return {};
    return m_impl->dh->LocalAddressList();
}

discovery::SearchChannel* DeviceList::DhChannel() const {
    return m_impl->dh.get();
}
discovery::SearchChannel* DeviceList::MoiChannel() const {
    return m_impl->moi.get();
}
std::size_t DeviceList::LeftOutCount() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->leftOut.size();
}

std::optional<discovery::InterfaceAddress> DeviceList::InterfaceOf(const DeviceEntry& entry) const {
    const discovery::SearchChannel* channel = m_impl->ChannelOf(entry);
    if (!channel) return std::nullopt;
    return channel->InterfaceOfSocket(entry.socketIndex);
}

}  // namespace korvane::devicelist
