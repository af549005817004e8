#include "window/ShownRows.h"

#include <iterator>
#include <utility>

namespace korvane::window {

void ShownRows::SetWatcher(Watcher watcher) {
    m_watcher = std::move(watcher);
}

void ShownRows::Notify(const Change& change, bool before) const {
    if (m_watcher) m_watcher(change, before);
}

void ShownRows::CountAddresses(std::size_t first) {
    if (first == 0) m_atAddress.clear();
    m_sharingGrew = false;
    for (std::size_t i = first; i < m_rows.size(); ++i) {
        const std::size_t count = ++m_atAddress[std::string(device::ReadText(m_rows[i].entry.record.ip))];
        if (count >= 2 && first > 0) m_sharingGrew = true;
    }
}

bool ShownRows::Update(core::DeviceList::Snapshot snapshot) {
    if (m_waitingForNewGeneration) {
        if (snapshot.generation == m_staleGeneration) return false;
        m_waitingForNewGeneration = false;
    }
    if (snapshot.generation != m_generation) {
        if (snapshot.first != 0) return false;
        const Change reset{Change::Kind::Reset, 0, 0};
        Notify(reset, true);
        m_rows = std::move(snapshot.rows);
        m_generation = snapshot.generation;
        CountAddresses(0);
        Notify(reset, false);
        return true;
    }
    if (snapshot.first != m_rows.size() || snapshot.rows.empty()) return false;
    const Change inserted{Change::Kind::Inserted, m_rows.size(), snapshot.rows.size()};
    Notify(inserted, true);
    m_rows.insert(m_rows.end(), std::make_move_iterator(snapshot.rows.begin()),
                  std::make_move_iterator(snapshot.rows.end()));
    CountAddresses(inserted.first);
    Notify(inserted, false);
    return true;
}

void ShownRows::ClearUntilNextGeneration() {
    const Change reset{Change::Kind::Reset, 0, 0};
    Notify(reset, true);
    m_rows.clear();
    CountAddresses(0);
    m_waitingForNewGeneration = true;
    m_staleGeneration = m_generation;
    Notify(reset, false);
}

void ShownRows::Clear() {
    const Change reset{Change::Kind::Reset, 0, 0};
    Notify(reset, true);
    m_rows.clear();
    m_rows.shrink_to_fit();
    CountAddresses(0);
    m_waitingForNewGeneration = false;
    Notify(reset, false);
}

std::size_t ShownRows::SharingAddress(int row) const {
    const core::DeviceRow* shown = Row(row);
    if (shown == nullptr) return 0;
    const auto at = m_atAddress.find(std::string(device::ReadText(shown->entry.record.ip)));
    return at != m_atAddress.end() && at->second > 1 ? at->second : 0;
}

const core::DeviceRow* ShownRows::Row(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

}  // namespace korvane::window
