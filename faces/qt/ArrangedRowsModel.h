#pragma once

#include <QSortFilterProxyModel>

#include "window/WindowModel.h"

namespace korvane::ui {

// The list's rows in the order and with the filter the window model keeps: the model decides
// which row goes first and which is shown; this only hands its answers to the view. Window
// thread only.
class ArrangedRowsModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    ArrangedRowsModel(const window::WindowModel& window, QObject* parent = nullptr);

    // The model's sort or filter changed: the rows are arranged anew.
    void Rearrange();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const window::WindowModel& m_window;
};

}  // namespace korvane::ui
