#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/DeviceList.h"

namespace korvane::ui {

// The rows the main window shows: copies of the device list's rows, taken from its snapshots.
// Rows that the list added are inserted at the end; a list that was emptied since (a new
// generation) replaces them all. Window thread only.
class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;

    explicit DeviceListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetHeaders(const QStringList& headers);

    // Takes a snapshot of RowsSince(Generation(), Count()); one that does not continue the rows
    // held (an older snapshot arriving late) is ignored.
    void Update(core::DeviceList::Snapshot snapshot);
    // Shows no rows until the list has been emptied once more: a refresh was asked for, and the
    // rows of the current generation are about to go.
    void ClearUntilNextGeneration();
    // Shows no rows (the window closes).
    void Clear();

    std::uint64_t Generation() const { return m_generation; }
    std::size_t Count() const { return m_rows.size(); }
    // The row as shown; null past the end.
    const core::DeviceRow* Row(int row) const;
    // The text shown in a cell.
    QString Text(int row, int column) const;

private:
    std::vector<core::DeviceRow> m_rows;
    std::uint64_t m_generation = 0;
    // Snapshots of this generation and older are not shown (after ClearUntilNextGeneration).
    bool m_waitingForNewGeneration = false;
    std::uint64_t m_staleGeneration = 0;
    QStringList m_headers;
};

}  // namespace korvane::ui
