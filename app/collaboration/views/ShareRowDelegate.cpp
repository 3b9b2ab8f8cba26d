/*
 * Paints a share row straight from the list model's roles and turns a click on its trash symbol
 * into a signal. The layout runs from right to left: trash first, then the badge sized by its
 * text, and the id and expiry get what is left. trashRect serves both painting and hit testing, so
 * the symbol and its click area cannot drift apart.
 */
#include "app/collaboration/views/ShareRowDelegate.hpp"

#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/collaboration/views/ShareListModel.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

// Free pixels kept at the left and right edge of a row.
constexpr int sideMargin = 2;

QFont idFont() { return DesignStyle::font(VLFont::helpMonospaced); }
QFont expiryFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption2)); }
QFont shareBadgeFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption)); }

} // namespace

ShareRowDelegate::ShareRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from x = 0 with
// width 400, right() is 399 and the square starts at 399 - 2 - 26 + 1 = 372, covering 372 to 397
// and leaving two pixels free.
QRect ShareRowDelegate::trashRect(const QRect& rowRect) {
    const int side = 26;
    return {rowRect.right() - sideMargin - side + 1, rowRect.center().y() - side / 2, side, side};
}

QSize ShareRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Two text lines with 4 pixels between them, plus 16 that paint leaves as 8 above and 8 below.
    // The line heights and the gap have to match those used in paint. The width is left at 0, as
    // the row is painted into the rectangle the view gives it.
    return {0, QFontMetrics(idFont()).height() + 4 + QFontMetrics(expiryFont()).height() + 16};
}

void ShareRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRect trash = trashRect(row);

    const QString badge = index.data(ShareListModel::badgeTextRole).toString();
    const QFontMetrics badgeMetrics(shareBadgeFont());
    const QSize badgeSize(badgeMetrics.horizontalAdvance(badge) + 16, badgeMetrics.height() + 4);
    // Placed against the trash square: with that at 372 and a badge 50 wide, the left edge is 372
    // - 8 - 50 = 314.
    const QRect badgeRect(trash.left() - 8 - badgeSize.width(), row.center().y() - badgeSize.height() / 2,
                          badgeSize.width(), badgeSize.height());
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(badgeRect), 4, 4);
    painter->fillPath(
        capsule, DesignStyle::resolve(
                     MemberSheetStyle::namedColor(index.data(ShareListModel::badgeColorRole).toString().toStdString()),
                     option.widget));
    painter->setFont(shareBadgeFont());
    painter->setPen(Qt::white);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);

    const int side = 16;
    // The symbol is 16 pixels in a square of 26, so the area that takes the click reaches beyond
    // the drawing on each side.
    painter->drawPixmap(trash.center() - QPoint(side / 2, side / 2),
                        SymbolIcons::pixmap("trash", QSize(side, side),
                                            DesignStyle::resolve(SystemColor::red, option.widget),
                                            painter->device()->devicePixelRatioF()));

    // Continuing the example, 314 - 12 - (0 + 2) leaves 300 pixels for the texts.
    const int textWidth = badgeRect.left() - 12 - (row.left() + sideMargin);
    const QFontMetrics idMetrics(idFont());
    const QFontMetrics expiryMetrics(expiryFont());
    const int top = row.center().y() - (idMetrics.height() + 4 + expiryMetrics.height()) / 2;
    painter->setFont(idFont());
    // The active colour group is named explicitly, so the text does not change its colour when the
    // window loses focus.
    painter->setPen(option.palette.color(QPalette::Active, QPalette::WindowText));
    // Cutting in the middle keeps both the start and the end of a long id readable.
    painter->drawText(QRect(row.left() + sideMargin, top, textWidth, idMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      idMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, textWidth));
    painter->setFont(expiryFont());
    QColor secondary = option.palette.color(QPalette::Active, QPalette::WindowText);
    secondary.setAlphaF(0.6);
    painter->setPen(secondary);
    painter->drawText(QRect(row.left() + sideMargin, top + idMetrics.height() + 4, textWidth, expiryMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(ShareListModel::expiresRole).toString());
    // The view uses the same painter for the other rows, so fonts, pens and hints must not leak
    // out.
    painter->restore();
}

bool ShareRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && trashRect(option.rect).contains(mouse->position().toPoint())) {
            // The row number holds only until the model's rows are replaced, so a receiver should
            // turn it into an id at once.
            emit revokeRequested(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora
