#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/DeviceList.h"
#include "window/ShownRows.h"

namespace korvane::ui {

// The rows the main window shows, as a Qt table: a window::ShownRows (its own, or the window
// model's) whose changes it announces to its views. Window thread only.
class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumns = 4;

    explicit DeviceListModel(QObject* parent = nullptr);
    // Shows `rows`; their owner drops the watch (SetWatcher) before either goes.
    explicit DeviceListModel(window::ShownRows& rows, QObject* parent = nullptr);
    ~DeviceListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetHeaders(const QStringList& headers);
    // The cells' texts from elsewhere (the window model's columns) in place of the four of the
    // row; `columns` of them.
    void SetCells(int columns, std::function<QString(int row, int column)> text);
    // The tooltip of every cell of a row; empty: none.
    void SetToolTips(std::function<QString(int row)> text);
    // Every cell may have changed.
    void CellsChanged();

    // Takes a snapshot of RowsSince(Generation(), Count()); one that does not continue the rows
    // held (an older snapshot arriving late) is ignored.
    void Update(core::DeviceList::Snapshot snapshot);
    // Shows no rows until the list has been emptied once more: a refresh was asked for, and the
    // rows of the current generation are about to go.
    void ClearUntilNextGeneration();
    // Shows no rows (the window closes).
    void Clear();

    std::uint64_t Generation() const { return m_rows->Generation(); }
    std::size_t Count() const { return m_rows->Count(); }
    // The row as shown; null past the end.
    const core::DeviceRow* Row(int row) const;
    // The text shown in a cell.
    QString Text(int row, int column) const;

private:
    void Watch();
    void OnChange(const window::ShownRows::Change& change, bool before);

    std::unique_ptr<window::ShownRows> m_ownRows;
    window::ShownRows* m_rows;
    QStringList m_headers;
    int m_columns = kColumns;
    std::function<QString(int row)> m_toolTip;
    std::function<QString(int, int)> m_cellText;
};

}  // namespace korvane::ui
