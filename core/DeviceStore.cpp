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

DeviceStore::AddResult DeviceStore::Add(const DeviceEntry& entry, const AddressTable* table) {
    std::string key = device::IdentityKey(entry);
    std::lock_guard guard(m_lock);
    const std::string_view ip = ReadText(entry.record.ip);
    // The duplicate test by the index: the answer of a scan of every row, at a cost that does not
    // grow with the list.
    const bool listed = m_addressIndex.find(ip) != m_addressIndex.end();
    const bool full = m_rows.size() >= kMaxRows;
    const bool known = m_identityKeys.contains(key);
    const bool newRow = !listed && !full;
    const bool newIdentity = !known && m_identities.size() < kMaxIdentities;
    if ((newRow || newIdentity) && !table) return AddResult::NeedTable;
    if (!known && !newIdentity) ++m_identitiesLeftOut;
    if (!listed && full && m_leftOut.size() < kMaxLeftOutCounted) m_leftOut.insert(TextHash{}(ip));
    if (!newRow && !newIdentity) return AddResult::NotAdded;
    const auto camera = static_cast<std::uint32_t>(m_cameras.size());
    // Room for the most cameras there can be, at once: grown by doubling, the list would hold up to
    // twice its cameras' worth, and both copies while it moves. Pages not yet written cost no memory.
    if (m_cameras.capacity() == 0) m_cameras.reserve(kMaxRows + kMaxIdentities);
    m_cameras.push_back(MakeRow(entry, *table, m_mismatchText));
    if (newRow) {
        m_rows.push_back(camera);
        Index(ip);
    }
    if (newIdentity) {
        m_identityKeys.insert(std::move(key));
        m_identities.push_back(camera);
    }
    return AddResult::Added;
}

void DeviceStore::Clear() {
    // What the list held is freed after the lock is released.
    std::vector<DeviceRow> cameras;
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> identities;
    AddressIndex index;
    std::unordered_set<std::size_t> leftOut;
    std::unordered_set<std::string> keys;
    std::lock_guard guard(m_lock);
    cameras.swap(m_cameras);
    rows.swap(m_rows);
    identities.swap(m_identities);
    keys.swap(m_identityKeys);
    m_identitiesLeftOut = 0;
    index.swap(m_addressIndex);
    leftOut.swap(m_leftOut);
    ++m_generation;
}

DeviceStore::Snapshot DeviceStore::SnapshotOf(std::uint64_t generation, std::size_t first, std::size_t count,
                                              const std::function<DeviceRow(std::size_t)>& row) const {
    Snapshot snapshot;
    snapshot.generation = m_generation;
    snapshot.first = generation == m_generation ? std::min(first, count) : 0;
    snapshot.rows.reserve(count - snapshot.first);
    for (std::size_t i = snapshot.first; i < count; ++i) snapshot.rows.push_back(row(i));
    return snapshot;
}

bool DeviceStore::IsRow(std::size_t camera) const {
    return std::binary_search(m_rows.begin(), m_rows.end(), static_cast<std::uint32_t>(camera));
}

bool DeviceStore::ChangeLocked(std::size_t camera, const DeviceRecord& settings, DeviceEntry* changed) {
    DeviceEntry& entry = m_cameras[camera].entry;
    const bool row = IsRow(camera);
    if (row) Unindex(ReadText(entry.record.ip));
    // The list keeps what the camera told; the login of a change is only for its request.
    CopyAddressing(settings, entry.record);
    if (row) Index(ReadText(entry.record.ip));
    if (changed) *changed = entry;
    return true;
}

bool DeviceStore::ChangeSettings(std::size_t row, const DeviceRecord& settings, DeviceEntry* changed) {
    std::lock_guard guard(m_lock);
    if (row >= m_rows.size()) return false;
    return ChangeLocked(m_rows[row], settings, changed);
}

bool DeviceStore::ChangeCameraSettings(std::size_t camera, const DeviceRecord& settings,
                                       DeviceEntry* changed) {
    std::lock_guard guard(m_lock);
    if (camera >= m_cameras.size()) return false;
    return ChangeLocked(camera, settings, changed);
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
    return m_cameras[m_rows[index]];
}

std::vector<DeviceRow> DeviceStore::Rows() const {
    std::lock_guard guard(m_lock);
    std::vector<DeviceRow> rows;
    rows.reserve(m_rows.size());
    for (const std::uint32_t camera : m_rows) rows.push_back(m_cameras[camera]);
    return rows;
}

DeviceStore::Snapshot DeviceStore::RowsSince(std::uint64_t generation, std::size_t first) const {
    std::lock_guard guard(m_lock);
    return SnapshotOf(generation, first, m_rows.size(), [&](std::size_t i) { return m_cameras[m_rows[i]]; });
}

DeviceStore::Snapshot DeviceStore::CamerasSince(std::uint64_t generation, std::size_t first) const {
    std::lock_guard guard(m_lock);
    return SnapshotOf(generation, first, m_cameras.size(), [&](std::size_t i) { return m_cameras[i]; });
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
    std::vector<DeviceEntry> identities;
    identities.reserve(m_identities.size());
    for (const std::uint32_t camera : m_identities) identities.push_back(m_cameras[camera].entry);
    return identities;
}

std::size_t DeviceStore::IdentitiesLeftOut() const {
    std::lock_guard guard(m_lock);
    return m_identitiesLeftOut;
}

}  // namespace korvane::core
