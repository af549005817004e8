#include "faces/qt/DeviceListModel.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "util/NameDisplay.h"

namespace korvane::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DeviceListModel::DeviceListModel(QObject* parent) : QAbstractTableModel(parent) {}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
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
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void DeviceListModel::Update(core::DeviceList::Snapshot snapshot) {
    if (m_waitingForNewGeneration) {
        if (snapshot.generation == m_staleGeneration) return;
        m_waitingForNewGeneration = false;
    }
    if (snapshot.generation != m_generation) {
        if (snapshot.first != 0) return;
        beginResetModel();
        m_rows = std::move(snapshot.rows);
        m_generation = snapshot.generation;
        endResetModel();
        return;
    }
    if (snapshot.first != m_rows.size() || snapshot.rows.empty()) return;
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(snapshot.rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(snapshot.rows.begin()),
                  std::make_move_iterator(snapshot.rows.end()));
    endInsertRows();
}

void DeviceListModel::ClearUntilNextGeneration() {
    beginResetModel();
    m_rows.clear();
    m_waitingForNewGeneration = true;
    m_staleGeneration = m_generation;
    endResetModel();
}

void DeviceListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_waitingForNewGeneration = false;
    endResetModel();
}

const core::DeviceRow* DeviceListModel::Row(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size()) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

QString DeviceListModel::Text(int row, int column) const {
    const core::DeviceRow* shown = Row(row);
    if (shown == nullptr) return {};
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
