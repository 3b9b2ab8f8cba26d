/*
 * Feeds the large-items table from a vector of items that setItems swaps in whole. A view asks for
 * counts, headers and cells through Qt's model calls, and data() picks its answer by column first
 * and role second, because Retention answers more roles than the other columns. Cell texts and the
 * secondary colour are worked out again on each request.
 */
#include "app/settings/views/OversizedItemsTableModel.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/settings/OversizedItemsReviewModel.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"

namespace velmora {

namespace {

// The formatter is built on the first call and reused, since a view asks for this text whenever it
// draws the cell.
QString oversizedCopyTimeText(Date date) {
    // The abbreviated date and the shortened time of the user's locale.
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return QString::fromStdString(formatter.format(date));
}

QString oversizedCellText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

OversizedItemsTableModel::OversizedItemsTableModel(ColorSource secondaryText, QObject* parent)
    : QAbstractTableModel(parent), secondaryText_(std::move(secondaryText)) {}

void OversizedItemsTableModel::setItems(std::vector<OversizedItem> items) {
    // An equal list returns before the reset: a reset makes attached views drop their selection
    // and current row, so an unchanged refresh would lose both.
    if (items == items_) return;
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

// Scans for the first item with this id and gives -1 when it is not listed, so test the result
// before using it as a row.
int OversizedItemsTableModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// The table is flat: rows hang from the invalid root index, and a cell asked as a parent has none.
int OversizedItemsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int OversizedItemsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Column::columnTotal;
}

QVariant OversizedItemsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(items_.size())) return {};
    const OversizedItem& item = items_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (column == Column::retention) {
        // An item the user did not keep leaves this cell blank in every role, tooltip and
        // accessible text included.
        if (!item.isUserKept) return {};
        switch (role) {
        case Qt::DisplayRole: return oversizedCellText(OversizedItemsReviewModel::keptText);
        case Qt::AccessibleTextRole:
            return QString::fromStdString(OversizedItemsReviewModel::retentionAccessibleLabel(item));
        case Qt::ToolTipRole: return oversizedCellText(OversizedItemsReviewModel::keptToolTip);
        // A kept item that is not durable shows its text without an icon. Gray stands in when no
        // colour source was given.
        case Qt::DecorationRole:
            if (!item.isDurable) return {};
            return SymbolIcons::icon("lock.fill", secondaryText_ ? secondaryText_() : QColor(Qt::gray));
        case Qt::ForegroundRole: return secondaryText_ ? QVariant(secondaryText_()) : QVariant();
        case Qt::FontRole: return DesignStyle::font(VLFont::help);
        default: return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case Column::type: return QString::fromStdString(item.kindLabel);
        case Column::size: return QString::fromStdString(ByteCountFormatter::formatFileSize(item.size));
        case Column::copied: return oversizedCopyTimeText(item.timestamp);
        default: return {};
        }
    // An empty variant leaves the text in the view's own colour.
    case Qt::ForegroundRole:
        if (item.isDurable && secondaryText_) return secondaryText_();
        return {};
    default: return {};
    }
}

QVariant OversizedItemsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Column::type: return QStringLiteral("Type");
    case Column::size: return QStringLiteral("Size");
    case Column::copied: return QStringLiteral("Copied");
    case Column::retention: return QStringLiteral("Retention");
    default: return {};
    }
}

} // namespace velmora
