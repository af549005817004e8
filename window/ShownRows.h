#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

private:
    void Notify(const Change& change, bool before) const;

    std::vector<core::DeviceRow> m_rows;
    std::uint64_t m_generation = 0;
    // Snapshots of this generation and older are not shown (after ClearUntilNextGeneration).
    bool m_waitingForNewGeneration = false;
    std::uint64_t m_staleGeneration = 0;
    Watcher m_watcher;
};

}  // namespace korvane::window
