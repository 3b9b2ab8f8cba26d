/*
 * Feeds activity entries to a list view and paints each one as a symbol with two lines of text.
 * The model replaces its rows as a whole and picks the lightest notification that fits; the
 * delegate reads text, symbol and time through the model's roles. Row height and painting share
 * the fonts and constants below, so they have to change together.
 */
#include "app/collaboration/views/ActivityRowView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

using DesignStyle::points;

constexpr double activityRowInset = 4;
constexpr double activitySymbolColumn = 20;
constexpr double activitySpacing = 8;
constexpr double activityLineSpacing = 2;

QFont activityActionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::medium)); }
QFont activityTimeFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption2)); }

} // namespace

ActivityListModel::ActivityListModel(QObject* parent) : QAbstractListModel(parent) {}

void ActivityListModel::setRows(std::vector<ActivityRowModel> rows) {
    // Equal rows cause no signal, so the view is not redrawn for nothing. This also catches two
    // empty lists, which keeps the last index below from becoming -1.
    if (rows == rows_) return;
    // A reset makes a view drop its selection and current item, so it is kept for changed ids,
    // order or count. Ids a, b followed by a, b with newer times only update rows 0 to 1; c, a, b
    // resets.
    const bool sameIds = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const ActivityRowModel& a, const ActivityRowModel& b) { return a.id == b.id; });
    if (!sameIds) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

int ActivityListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has children only under the invisible root.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
    const ActivityRowModel& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(row.text);
    case Qt::AccessibleTextRole:
        return QString::fromStdString(row.text + ", " + row.timeText);
    case symbolRole:
        return QString::fromStdString(row.symbol);
    case timeRole:
        return QString::fromStdString(row.timeText);
    default:
        return {};
    }
}

ActivityRowView::ActivityRowView(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ActivityRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int height = points(activityRowInset) * 2 + QFontMetrics(activityActionFont()).height() +
                       points(activityLineSpacing) + QFontMetrics(activityTimeFont()).height();
    // Before the view has a width, 260 points stand in for it.
    return {option.rect.width() > 0 ? option.rect.width() : points(260), height};
}

void ActivityRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    // The view paints its rows with one painter, so font, pen and hint changes must not leak into
    // the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const QColor text = option.palette.color(QPalette::Active, QPalette::Text);
    QColor secondary = text;
    secondary.setAlphaF(0.55);
    const QFont action = activityActionFont();
    const QFont time = activityTimeFont();
    const QFontMetrics actionMetrics(action);
    const QFontMetrics timeMetrics(time);
    const int contentHeight = actionMetrics.height() + points(activityLineSpacing) + timeMetrics.height();
    const int top = rect.top() + (rect.height() - contentHeight) / 2;

    const int column = points(activitySymbolColumn);
    // The symbol follows the font's size but never outgrows its column, and the spare width is
    // split: a side of 16 in a column of 20 starts 2 in.
    const int side = std::min(column, SymbolIcons::symbolSize(action) + points(2));
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    const QString symbol = index.data(ActivityListModel::symbolRole).toString();
    painter->drawPixmap(QRect(rect.left() + (column - side) / 2, rect.top() + (rect.height() - side) / 2, side, side),
                        SymbolIcons::pixmap(symbol.toStdString(), QSize(side, side),
                                            DesignStyle::resolve(SystemColor::blue, widget), ratio));

    const int x = rect.left() + column + points(activitySpacing);
    // QRect's right() is left plus width minus 1. With unscaled points, a row 260 wide from 0 puts
    // the text at 28 and leaves 231; a row too narrow for any text is clamped to 0.
    const int width = std::max(0, rect.right() - x);
    painter->setFont(action);
    painter->setPen(text);
    painter->drawText(QRect(x, top, width, actionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      actionMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    painter->setFont(time);
    painter->setPen(secondary);
    painter->drawText(
        QRect(x, top + actionMetrics.height() + points(activityLineSpacing), width, timeMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        timeMetrics.elidedText(index.data(ActivityListModel::timeRole).toString(), Qt::ElideRight, width));
    painter->restore();
}

} // namespace velmora
