/*
 * Holds a list of share rows that is replaced as a whole and answers the view's questions from it.
 * Texts come ready-made from the rows; only their conversion to QString happens here.
 */
#include "app/collaboration/views/ShareListModel.hpp"

#include "app/collaboration/views/MemberSheetStyle.hpp"

namespace velmora {

ShareListModel::ShareListModel(QObject* parent) : QAbstractListModel(parent) {}

// A full reset: indexes taken from the model before this call are no longer valid.
void ShareListModel::setRows(std::vector<SharePinboardModel::ShareRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ShareListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ShareListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& shown = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(shown.shareID);
    case Qt::AccessibleTextRole:
        // Joins id, badge and expiry into one phrase, since the row is painted and has no labels
        // of its own to read out.
        return QString::fromStdString(shown.shareID) + QStringLiteral(", ") + MemberSheetStyle::text(shown.badgeText) +
               QStringLiteral(", ") + QString::fromStdString(shown.expiresText);
    case expiresRole:
        return QString::fromStdString(shown.expiresText);
    case badgeTextRole:
        return MemberSheetStyle::text(shown.badgeText);
    case badgeColorRole:
        return MemberSheetStyle::text(shown.badgeColor);
    default:
        return {};
    }
}

} // namespace velmora
