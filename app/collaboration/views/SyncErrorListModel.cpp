/*
 * Serves a fixed set of rows, taken over at construction, to a Qt view as ready-made strings for
 * each role.
 */
#include "app/collaboration/views/SyncErrorListModel.hpp"

namespace velmora {

SyncErrorListModel::SyncErrorListModel(std::vector<SyncErrorsModel::Row> rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {}

int SyncErrorListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant SyncErrorListModel::data(const QModelIndex& index, int role) const {
    // The range check comes before the cast, which would turn a negative row into a huge index.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const SyncErrorsModel::Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.title);
    case detailRole:
        return QString::fromStdString(row.detail);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(row.title + ", " + row.detail);
    default:
        return {};
    }
}

} // namespace velmora
