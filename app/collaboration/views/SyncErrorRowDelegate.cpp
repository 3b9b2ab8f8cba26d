/*
 * Draws each sync error as a headline over a caption line, on top of the item background that the
 * current style paints. sizeHint() and paint() use the same fonts and spacing constants, so a
 * change to one must be matched in the other or the lines no longer fit the row.
 */
#include "app/collaboration/views/SyncErrorRowDelegate.hpp"

#include "app/collaboration/views/SyncErrorListModel.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QApplication>
#include <QPainter>

namespace velmora {

namespace {

constexpr int sideInset = 12;
constexpr int verticalInset = 8; // 4 of the row's own and 4 between list rows
constexpr int lineGap = 4;

QFont headlineFont() { return DesignStyle::font(FontSpec::style(TextStyle::headline)); }
QFont captionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption)); }

} // namespace

SyncErrorRowDelegate::SyncErrorRowDelegate(QWidget* view) : QStyledItemDelegate(view), view_(view) {}

QSize SyncErrorRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height depends on the fonts alone, not on the row's text: with line heights of 16 and 13
    // it is 16 + 4 + 13 + 2 × 8 = 49.
    const int height =
        QFontMetrics(headlineFont()).height() + lineGap + QFontMetrics(captionFont()).height() + 2 * verticalInset;
    return {option.rect.width(), height};
}

void SyncErrorRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // initStyleOption() has just filled in the display text; clearing it leaves the style to draw
    // the background and selection, without a second copy of the title under ours.
    base.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, view_);

    // The view uses one painter for many items, so the font and pen set below are undone by
    // restore().
    painter->save();
    const QRect inner = option.rect.adjusted(sideInset, verticalInset, -sideInset, -verticalInset);
    const QFont headline = headlineFont();
    const QFont caption = captionFont();
    const int headlineHeight = QFontMetrics(headline).height();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor primary =
        selected ? option.palette.color(QPalette::HighlightedText) : DesignStyle::resolve(SystemColor::label, view_);
    const QColor secondary = selected ? option.palette.color(QPalette::HighlightedText)
                                      : DesignStyle::resolve(SystemColor::secondaryLabel, view_);
    painter->setFont(headline);
    painter->setPen(primary);
    const QRect titleRect(inner.left(), inner.top(), inner.width(), headlineHeight);
    painter->drawText(
        titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(headline).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, inner.width()));
    painter->setFont(caption);
    painter->setPen(secondary);
    // QRect::bottom() is top + height - 1, hence the + 1: a title at top 8 with height 16 has
    // bottom 23, and the caption starts at 28.
    const QRect detailRect(inner.left(), titleRect.bottom() + 1 + lineGap, inner.width(),
                           QFontMetrics(caption).height());
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(SyncErrorListModel::detailRole).toString());
    painter->restore();
}

} // namespace velmora
