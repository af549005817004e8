#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DeviceList.h"

namespace korvane::window {

// The rows the main window shows: copies of the device list's rows, taken from its snapshots.
// Rows that the list added are appended; a list that was emptied since (a new generation) replaces
// them all. A face's list view watches the changes. Window thread only.
class ShownRows {
public:
    struct Change {
        enum class Kind { Reset, Inserted };
        Kind kind = Kind::Reset;
        // Inserted: the rows [first, first + count).
        std::size_t first = 0;
        std::size_t count = 0;
    };
    // Called with `before` true just ahead of a change and false right after it.
    using Watcher = std::function<void(const Change& change, bool before)>;

    void SetWatcher(Watcher watcher);

    // Takes a snapshot of RowsSince(Generation(), Count()); one that does not continue the rows
    // held (an older snapshot arriving late) is ignored. True when the rows changed.
    bool Update(core::DeviceList::Snapshot snapshot);
    // Shows no rows until the list has been emptied once more: a refresh was asked for, and the
    // rows of the current generation are about to go.
    void ClearUntilNextGeneration();
    // Shows no rows (the window closes).
    void Clear();

    std::uint64_t Generation() const { return m_generation; }
    std::size_t Count() const { return m_rows.size(); }
    // The row as shown; null past the end.
    const core::DeviceRow* Row(int row) const;
    // How many shown rows carry the row's address, when more than one does; 0 otherwise.
    std::size_t SharingAddress(int row) const;
    // Whether the last Update showed a camera at an address already shown, so that rows shown
    // before it are now marked too.
    bool SharingGrew() const { return m_sharingGrew; }

private:
    void Notify(const Change& change, bool before) const;
    void CountAddresses(std::size_t first);

    std::vector<core::DeviceRow> m_rows;
    // The rows at each address (its text as the camera gave it).
    std::unordered_map<std::string, std::size_t> m_atAddress;
    bool m_sharingGrew = false;
    std::uint64_t m_generation = 0;
    // Snapshots of this generation and older are not shown (after ClearUntilNextGeneration).
    bool m_waitingForNewGeneration = false;
    std::uint64_t m_staleGeneration = 0;
    Watcher m_watcher;
};

}  // namespace korvane::window
