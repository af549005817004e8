#include "core/DeviceStore.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/SubnetTest.h"
#include "device/Identity.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "util/NameDisplay.h"

namespace korvane::core {

using device::DeviceEntry;
using device::DeviceRecord;
using device::ReadText;
using device::WriteText;

namespace {

std::string AddressColumn(const DeviceRecord& record) {
    char port[8];
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(device::GetHttpPort(record)));
    std::string text(ReadText(record.ip));
    text += ':';
    text += port;
    return text;
}

}  // namespace

DeviceRow MakeRow(const DeviceEntry& entry, const AddressTable& table, std::string_view mismatchText) {
    const DeviceRecord& record = entry.record;
    // A camera that may not be contacted is shown as one outside every local subnet, whatever its
    // address: nothing may be sent to it.
    const bool refused = !entry.serviceRefusal.empty();
    const bool sameSubnet = !refused && InLocalSubnet(table, ReadText(record.ip), ReadText(record.mask));
    DeviceRow row;
    row.kind = std::string(builtin::Protocols().Kind(entry.protocol, ReadText(record.systemVersion)));
    row.name = util::DisplayName(ReadText(record.name));
    row.address = sameSubnet ? AddressColumn(record) : std::string(mismatchText);
    row.p2pId = std::string(device::EntryId(entry));
    row.entry = entry;
    row.entry.sameSubnet = sameSubnet ? 1 : 0;
    return row;
}

void DeviceStore::Index(std::string_view ip) {
    auto at = m_addressIndex.find(ip);
    if (at == m_addressIndex.end()) {
        m_addressIndex.emplace(std::string(ip), 1u);
    } else {
        ++at->second;
    }
}

void DeviceStore::Unindex(std::string_view ip) {
    auto at = m_addressIndex.find(ip);
    if (at != m_addressIndex.end() && --at->second == 0) m_addressIndex.erase(at);
}

void DeviceStore::RememberIdentity(const DeviceEntry& entry) {
    std::string key = device::IdentityKey(entry);
    if (m_identityKeys.contains(key)) return;
    if (m_identities.size() >= kMaxIdentities) {
        ++m_identitiesLeftOut;
        return;
    }
    m_identityKeys.insert(std::move(key));
    // Room for the limit at once: grown by doubling, the list would hold up to twice its rows'
    // worth, and both copies while it moves. Pages not yet written cost no memory.
    if (m_identities.capacity() == 0) m_identities.reserve(kMaxIdentities);
    m_identities.push_back(entry);
}

DeviceStore::AddResult DeviceStore::Add(const DeviceEntry& entry, const AddressTable* table) {
    std::lock_guard guard(m_lock);
    const std::string_view ip = ReadText(entry.record.ip);
    // The duplicate test by the index: the answer of a scan of every row, at a cost that does not
    // grow with the list.
    const bool listed = m_addressIndex.find(ip) != m_addressIndex.end();
    const bool full = m_rows.size() >= kMaxRows;
    if (!listed && !full && !table) return AddResult::NeedTable;
    RememberIdentity(entry);
    if (listed) return AddResult::NotAdded;
    if (full) {
        if (m_leftOut.size() < kMaxLeftOutCounted) m_leftOut.insert(TextHash{}(ip));
        return AddResult::NotAdded;
    }
    if (m_rows.capacity() == 0) m_rows.reserve(kMaxRows);  // as for the identities
    m_rows.push_back(MakeRow(entry, *table, m_mismatchText));
    Index(ip);
    return AddResult::Added;
}

void DeviceStore::Clear() {
    // What the list held is freed after the lock is released.
    std::vector<DeviceRow> rows;
    std::vector<DeviceEntry> identities;
    AddressIndex index;
    std::unordered_set<std::size_t> leftOut;
    std::unordered_set<std::string> keys;
    std::lock_guard guard(m_lock);
    rows.swap(m_rows);
    identities.swap(m_identities);
    keys.swap(m_identityKeys);
    m_identitiesLeftOut = 0;
    index.swap(m_addressIndex);
    leftOut.swap(m_leftOut);
    ++m_generation;
}

bool DeviceStore::ChangeSettings(std::size_t row, const DeviceRecord& settings, DeviceEntry* changed) {
    std::lock_guard guard(m_lock);
    if (row >= m_rows.size()) return false;
    DeviceEntry& entry = m_rows[row].entry;
    Unindex(ReadText(entry.record.ip));
    // The list keeps what the camera told; the login of a change is only for its request.
    CopyAddressing(settings, entry.record);
    Index(ReadText(entry.record.ip));
    if (changed) *changed = entry;
    return true;
}

void DeviceStore::SetMismatchText(std::string text) {
    std::lock_guard guard(m_lock);
    m_mismatchText = std::move(text);
}

std::string DeviceStore::MismatchText() const {
    std::lock_guard guard(m_lock);
    return m_mismatchText;
}

std::size_t DeviceStore::RowCount() const {
    std::lock_guard guard(m_lock);
    return m_rows.size();
}

std::optional<DeviceRow> DeviceStore::Row(std::size_t index) const {
    std::lock_guard guard(m_lock);
    if (index >= m_rows.size()) return std::nullopt;
    return m_rows[index];
}

std::vector<DeviceRow> DeviceStore::Rows() const {
    std::lock_guard guard(m_lock);
    return m_rows;
}

DeviceStore::Snapshot DeviceStore::RowsSince(std::uint64_t generation, std::size_t first,
                                             std::size_t most) const {
    std::lock_guard guard(m_lock);
    Snapshot snapshot;
    snapshot.generation = m_generation;
    snapshot.first = generation == m_generation ? first : 0;
    if (snapshot.first < m_rows.size()) {
        const std::size_t count = std::min(most, m_rows.size() - snapshot.first);
        const auto from = m_rows.begin() + static_cast<std::ptrdiff_t>(snapshot.first);
        snapshot.rows.assign(from, from + static_cast<std::ptrdiff_t>(count));
    } else {
        snapshot.first = m_rows.size();
    }
    return snapshot;
}

std::uint64_t DeviceStore::Generation() const {
    std::lock_guard guard(m_lock);
    return m_generation;
}

std::size_t DeviceStore::LeftOutCount() const {
    std::lock_guard guard(m_lock);
    return m_leftOut.size();
}

std::vector<DeviceEntry> DeviceStore::Identities() const {
    std::lock_guard guard(m_lock);
    return m_identities;
}

std::size_t DeviceStore::IdentitiesLeftOut() const {
    std::lock_guard guard(m_lock);
    return m_identitiesLeftOut;
}

}  // namespace korvane::core
