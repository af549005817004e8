#include "faces/qt/ArrangedRowsModel.h"

namespace korvane::ui {

ArrangedRowsModel::ArrangedRowsModel(const window::WindowModel& window, QObject* parent)
    : QSortFilterProxyModel(parent), m_window(window) {
    setDynamicSortFilter(true);
}

void ArrangedRowsModel::Rearrange() {
    invalidate();
    const auto column = m_window.SortColumn();
    sort(column ? static_cast<int>(*column) : -1,
         m_window.SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool ArrangedRowsModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return m_window.RowBefore(left.row(), right.row(), static_cast<window::ListColumn>(left.column()));
}

bool ArrangedRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return m_window.RowShown(sourceRow);
}

}  // namespace korvane::ui
