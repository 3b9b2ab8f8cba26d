/*
 * Serves the sheet model's rows to the table and translates between row numbers and clip ids.
 * Counts, cells and ids are read from the live list at each call; the one thing copied is the
 * index from id to row. That index is rebuilt inside a model reset, so reload() has to follow a
 * change of the rows, or rowOf() answers for the old order.
 */
#include "app/settings/views/RecentlyDeletedTableModel.hpp"

#include "app/security/views/RedactedPreviewText.hpp"
#include "app/settings/RecentlyDeletedList.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"

namespace velmora {

namespace {

QString recentlyDeletedTimeText(Date date) {
    // The abbreviated date and the shortened time of the user's locale.
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return QString::fromStdString(formatter.format(date));
}

} // namespace

RecentlyDeletedTableModel::RecentlyDeletedTableModel(RecentlyDeletedSheetModel& sheet, QObject* parent)
    : QAbstractTableModel(parent), sheet_(sheet) {
    reindex();
}

int RecentlyDeletedTableModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(sheet_.list().rows().size());
}

int RecentlyDeletedTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant RecentlyDeletedTableModel::data(const QModelIndex& index, int role) const {
    const auto& rows = sheet_.list().rows();
    // The list can shrink before reload() runs, so an index from the view may lie past its end;
    // such a cell is empty.
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return {};
    const auto& row = rows[static_cast<std::size_t>(index.row())];
    // Answered before the role check below, which would turn this role away.
    if (role == RedactedPreviewTextDelegate::maskedRole && index.column() == Column::preview) {
        return sheet_.previewPresentation(row.id).isMasked;
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    switch (index.column()) {
    case Column::type: return QString::fromStdString(row.kind);
    case Column::size: return QString::fromStdString(sheet_.sizeText(row));
    case Column::captured: return recentlyDeletedTimeText(row.captured);
    case Column::preview: return QString::fromStdString(sheet_.previewText(row.id));
    case Column::removed: return recentlyDeletedTimeText(row.removed);
    default: return {};
    }
}

QVariant RecentlyDeletedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Column::type: return QStringLiteral("Type");
    case Column::size: return QStringLiteral("Size");
    case Column::captured: return QStringLiteral("Captured");
    case Column::preview: return QStringLiteral("Preview");
    case Column::removed: return QStringLiteral("Removed");
    default: return {};
    }
}

void RecentlyDeletedTableModel::reload() {
    beginResetModel();
    // Done between begin and end, so views that ask again after the reset find an index that
    // matches the rows.
    reindex();
    endResetModel();
}

void RecentlyDeletedTableModel::previewChanged(const std::string& id) {
    const int row = rowOf(id);
    // A preview can change for a clip that is no longer listed. Otherwise columns 1 to 3 are
    // redrawn, and Captured, lying between the two, goes with them.
    if (row < 0) return;
    // The read brings the text's own size with its preview.
    emit dataChanged(index(row, Column::size), index(row, Column::preview));
}

std::string RecentlyDeletedTableModel::idAt(int row) const {
    const auto& rows = sheet_.list().rows();
    // An unknown row gives an empty id rather than an error.
    if (row < 0 || row >= static_cast<int>(rows.size())) return {};
    return rows[static_cast<std::size_t>(row)].id;
}

int RecentlyDeletedTableModel::rowOf(const std::string& id) const {
    const auto found = rowByID_.find(id);
    return found == rowByID_.end() ? -1 : found->second;
}

void RecentlyDeletedTableModel::reindex() {
    rowByID_.clear();
    const auto& rows = sheet_.list().rows();
    // Should an id occur twice, emplace() keeps its first row.
    for (std::size_t i = 0; i < rows.size(); ++i) rowByID_.emplace(rows[i].id, static_cast<int>(i));
}

} // namespace velmora
