#include "faces/qt/DeviceListModel.h"

#include <string_view>
#include <utility>

#include "util/NameDisplay.h"

namespace korvane::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent)
    : QAbstractTableModel(parent), m_ownRows(std::make_unique<window::ShownRows>()), m_rows(m_ownRows.get()) {
    Watch();
}

DeviceListModel::DeviceListModel(window::ShownRows& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(&rows) {
    Watch();
}

DeviceListModel::~DeviceListModel() = default;

void DeviceListModel::Watch() {
    m_rows->SetWatcher(
        [this](const window::ShownRows::Change& change, bool before) { OnChange(change, before); });
}

void DeviceListModel::OnChange(const window::ShownRows::Change& change, bool before) {
    if (change.kind == window::ShownRows::Change::Kind::Reset) {
        if (before) {
            beginResetModel();
        } else {
            endResetModel();
        }
        return;
    }
    if (before) {
        const int first = static_cast<int>(change.first);
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(change.count) - 1);
    } else {
        endInsertRows();
    }
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows->Count());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::ToolTipRole && m_toolTip) {
        QString tip = m_toolTip(index.row());
        if (!tip.isEmpty()) return tip;
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    return Text(index.row(), index.column());
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headers.size())
        return {};
    return m_headers.at(section);
}

void DeviceListModel::SetHeaders(const QStringList& headers) {
    m_headers = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_columns - 1);
}

void DeviceListModel::SetCells(int columns, std::function<QString(int row, int column)> text) {
    beginResetModel();
    m_columns = columns;
    m_cellText = std::move(text);
    endResetModel();
}

void DeviceListModel::SetToolTips(std::function<QString(int row)> text) {
    m_toolTip = std::move(text);
}

void DeviceListModel::CellsChanged() {
    if (rowCount() == 0) return;
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, m_columns - 1));
}

void DeviceListModel::Update(core::DeviceList::Snapshot snapshot) {
    m_rows->Update(std::move(snapshot));
}

void DeviceListModel::ClearUntilNextGeneration() {
    m_rows->ClearUntilNextGeneration();
}

void DeviceListModel::Clear() {
    m_rows->Clear();
}

const core::DeviceRow* DeviceListModel::Row(int row) const {
    return m_rows->Row(row);
}

QString DeviceListModel::Text(int row, int column) const {
    const core::DeviceRow* shown = Row(row);
    if (shown == nullptr) return {};
    if (m_cellText) return m_cellText(row, column);
    switch (column) {
        case 0:
            return FromUtf8(shown->kind);
        case 1:
            return FromUtf8(shown->name);
        case 2:
            return FromUtf8(util::ToDisplayText(shown->address));
        case 3:
            return FromUtf8(util::ToDisplayText(shown->p2pId));
        default:
            return {};
    }
}

}  // namespace korvane::ui
