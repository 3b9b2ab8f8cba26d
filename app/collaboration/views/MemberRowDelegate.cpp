/*
 * Paints the rows of the member list and turns left-button releases on them into signals. sizeHint
 * gives a row's height and paint branches on the row's kind; member and invitation rows draw their
 * own round picture and then share paintDetails for the two text lines. What to draw comes from
 * the model through the index roles, and the delegate keeps no state of its own. menuRect and
 * cancelRect tie the halves together: painting and editorEvent both compute them from the row's
 * option.rect, so a click is tested against the same place that was reserved while painting.
 */
#include "app/collaboration/views/MemberRowDelegate.hpp"

#include "app/collaboration/views/MemberBadge.hpp"
#include "app/collaboration/views/MemberListModel.hpp"
#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace velmora {

namespace {

// Measuring, painting and hit testing draw on these, so a change here can shift a drawn row and
// its clickable areas together.
constexpr int sideMargin = 12;
constexpr int avatarSide = 40;
constexpr int rowPadding = 8;

QFont memberHeadlineFont() { return DesignStyle::font(FontSpec::style(TextStyle::headline)); }
QFont memberCaptionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption)); }

// The cast is unchecked, so the model has to answer kindRole with the integer of a Kind value.
MemberListModel::Kind kindOf(const QModelIndex& index) {
    return static_cast<MemberListModel::Kind>(index.data(MemberListModel::kindRole).toInt());
}

// The model carries colours as names; resolving them against the widget happens at each paint, and
// a name that is not known comes out gray.
QColor named(const QModelIndex& index, int role, const QWidget* widget) {
    return DesignStyle::resolve(MemberSheetStyle::namedColor(index.data(role).toString().toStdString()), widget);
}

// Reads the Active group whatever the row's state, so names keep their colour when the window is
// inactive or the row is selected.
QColor labelColor(const QStyleOptionViewItem& option) {
    return option.palette.color(QPalette::Active, QPalette::WindowText);
}

// The details column of a row: the first line and, under it, the badge and the trailing text.
void paintDetails(QPainter& painter, const QRect& area, const QString& firstLine, const QColor& firstColor,
                  const QString& badge, const QColor& badgeColor, const QString& trailing, const QColor& trailingColor,
                  const QString& afterFirst = {}, const QColor& afterColor = {}) {
    const QFont headline = memberHeadlineFont();
    const QFontMetrics headlineMetrics(headline);
    const QSize badgeSize = MemberBadge::sizeFor(badge);
    // Both lines and the 4 pixel gap are centred as one block. With a headline 20 high and a badge
    // 18 high the block is 42, so in a 60 high row it starts 9 below the row's top.
    const int total = headlineMetrics.height() + 4 + badgeSize.height();
    const int top = area.top() + (area.height() - total) / 2;

    painter.setFont(headline);
    painter.setPen(firstColor);
    // The 24 pixels are held back for the symbol that may follow the name, and are held back
    // without one too, so a name is cut at the same width either way.
    const QString name = headlineMetrics.elidedText(firstLine, Qt::ElideRight, area.width() - 24);
    painter.drawText(QRect(area.left(), top, area.width(), headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     name);
    if (!afterFirst.isEmpty()) {
        const int side = SymbolIcons::symbolSize(memberCaptionFont());
        // Measured from the elided name, not the full one, so the symbol sits 4 pixels after the
        // text that is really drawn.
        const int x = area.left() + headlineMetrics.horizontalAdvance(name) + 4;
        const QPixmap crown = SymbolIcons::pixmap(afterFirst.toStdString(), QSize(side, side), afterColor,
                                                  painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPoint(x, top + (headlineMetrics.height() - side) / 2), crown);
    }

    const int secondTop = top + headlineMetrics.height() + 4;
    MemberBadge::paint(painter, QPoint(area.left(), secondTop), badge, badgeColor);
    painter.setFont(memberCaptionFont());
    painter.setPen(trailingColor);
    // The trailing text gets what the badge leaves: in an area 300 wide with a badge of 60 it
    // starts 68 in and has 232 pixels.
    const QRect trailingArea(area.left() + badgeSize.width() + 8, secondTop, area.width() - badgeSize.width() - 8,
                             badgeSize.height());
    // Elided on the left, so a text that is too long loses its beginning and keeps its end.
    painter.drawText(trailingArea, Qt::AlignRight | Qt::AlignVCenter,
                     QFontMetrics(memberCaptionFont()).elidedText(trailing, Qt::ElideLeft, trailingArea.width()));
}

} // namespace

MemberRowDelegate::MemberRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// QRect::right() is the last pixel inside the rectangle, hence the + 1. For a row from 0 to 399
// the left edge is 399 - 12 - 28 + 1 = 360, so the square covers 360 to 387 and leaves the 12
// pixel margin free.
QRect MemberRowDelegate::menuRect(const QRect& rowRect) {
    const int side = 28;
    return {rowRect.right() - sideMargin - side + 1, rowRect.center().y() - side / 2, side, side};
}

// The width follows the application font and the word "Cancel", so the caption here has to stay
// the same as the one paintInvitation puts on the button.
QRect MemberRowDelegate::cancelRect(const QRect& rowRect) {
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(QStringLiteral("Cancel")) + 24;
    const int height = metrics.height() + 10;
    return {rowRect.right() - sideMargin - width + 1, rowRect.center().y() - height / 2, width, height};
}

QSize MemberRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (kindOf(index) == MemberListModel::Kind::heading) {
        // The width of 0 asks for nothing; only the height counts. Paint sets the heading against
        // the bottom edge, so most of the 14 extra pixels become space above it.
        return {0, QFontMetrics(DesignStyle::font(VLFont::helpEmphasis)).height() + 14};
    }
    // A sample badge supplies the height, so member and invitation rows come out equally tall
    // whatever their data. With a headline of 20 and a badge of 18 the details need 42, more than
    // the avatar's 40, and the row asks for 42 + 16 + 4 = 62.
    const int details =
        QFontMetrics(memberHeadlineFont()).height() + 4 + MemberBadge::sizeFor(QStringLiteral("Owner")).height();
    return {0, std::max(avatarSide, details) + 2 * rowPadding + 4};
}

void MemberRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The view uses one painter for many rows, so the font, pen, brush and render hint set below
    // must be undone before returning.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto kind = kindOf(index);
    if (kind == MemberListModel::Kind::heading) {
        painter->setFont(DesignStyle::font(VLFont::helpEmphasis));
        painter->setPen(DesignStyle::resolve(SystemColor::secondaryLabel, option.widget));
        painter->drawText(option.rect.adjusted(sideMargin, 0, -sideMargin, -2), Qt::AlignLeft | Qt::AlignBottom,
                          index.data().toString());
    } else {
        // The tint goes down before the row's content, and at 18 percent opacity the normal text
        // colours stay in use over it. Headings never get it.
        if (option.state & QStyle::State_Selected) {
            QColor highlight = option.palette.color(QPalette::Highlight);
            highlight.setAlphaF(0.18);
            painter->fillRect(option.rect, highlight);
        }
        if (kind == MemberListModel::Kind::member) {
            paintMember(*painter, option, index);
        } else {
            paintInvitation(*painter, option, index);
        }
    }
    painter->restore();
}

void MemberRowDelegate::paintMember(QPainter& painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QRect row = option.rect;
    const QColor role = named(index, MemberListModel::roleColorRole, option.widget);
    const QRectF avatar(row.left() + sideMargin, row.center().y() - avatarSide / 2.0, avatarSide, avatarSide);
    QLinearGradient gradient(avatar.topLeft(), avatar.bottomRight());
    gradient.setColorAt(0, role.lighter(125));
    gradient.setColorAt(1, role);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(gradient);
    // The 2 pixel pen is centred on the outline, so the ellipse is drawn 1 pixel inside to keep
    // the white ring within the avatar's square.
    painter.drawEllipse(avatar.adjusted(1, 1, -1, -1));
    painter.setFont(DesignStyle::font(FontSpec::style(TextStyle::headline, FontWeight::semibold)));
    painter.setPen(Qt::white);
    painter.drawText(avatar, Qt::AlignCenter, index.data(MemberListModel::avatarTextRole).toString());

    const bool showsMenu = index.data(MemberListModel::showsMenuRole).toBool();
    // QRectF::right() is the true edge, unlike QRect's. In a row starting at 0 the avatar spans 12
    // to 52 and the text begins at 64.
    const int left = static_cast<int>(avatar.right()) + 12;
    // The text ends 8 pixels before the menu's square, or at the side margin when there is no
    // menu. In a 400 wide row that is 352 or 387.
    const int right = showsMenu ? menuRect(row).left() - 8 : row.right() - sideMargin;
    const bool crown = index.data(MemberListModel::showsCrownRole).toBool();
    paintDetails(painter, QRect(left, row.top(), right - left, row.height()), index.data().toString(),
                 labelColor(option), index.data(MemberListModel::roleTextRole).toString(), role,
                 index.data(MemberListModel::activityTextRole).toString(),
                 DesignStyle::resolve(SystemColor::secondaryLabel, option.widget),
                 crown ? QStringLiteral("crown.fill") : QString(),
                 DesignStyle::resolve(SystemColor::orange, option.widget));

    if (showsMenu) {
        const QRect menu = menuRect(row);
        const int side = SymbolIcons::symbolSize(memberHeadlineFont());
        // Rendered at the device's pixel ratio, so the symbol stays sharp on high-density screens
        // while its size is given in logical pixels.
        const QPixmap dots = SymbolIcons::pixmap("ellipsis", QSize(side, side),
                                                 DesignStyle::resolve(SystemColor::secondaryLabel, option.widget),
                                                 painter.device()->devicePixelRatioF());
        painter.drawPixmap(menu.center() - QPoint(side / 2, side / 2), dots);
    }
}

void MemberRowDelegate::paintInvitation(QPainter& painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    const QRect row = option.rect;
    const QColor orange = DesignStyle::resolve(SystemColor::orange, option.widget);
    const QRectF circle(row.left() + sideMargin, row.center().y() - avatarSide / 2.0, avatarSide, avatarSide);
    QColor fill = orange;
    fill.setAlphaF(0.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    const int side = SymbolIcons::symbolSize(memberHeadlineFont());
    painter.drawPixmap(
        circle.center().toPoint() - QPoint(side / 2, side / 2),
        SymbolIcons::pixmap("envelope", QSize(side, side), orange, painter.device()->devicePixelRatioF()));

    const bool showsCancel = index.data(MemberListModel::showsCancelRole).toBool();
    const int left = static_cast<int>(circle.right()) + 12;
    // The text column gives way to the button only when it is shown, so without it the expiry text
    // reaches the side margin.
    const int right = showsCancel ? cancelRect(row).left() - 12 : row.right() - sideMargin;
    paintDetails(painter, QRect(left, row.top(), right - left, row.height()), index.data().toString(),
                 labelColor(option), index.data(MemberListModel::roleTextRole).toString(),
                 named(index, MemberListModel::roleColorRole, option.widget),
                 index.data(MemberListModel::activityTextRole).toString(),
                 named(index, MemberListModel::expiryColorRole, option.widget));

    if (showsCancel) {
        // No button widget exists: the style paints the look of one into cancelRect, and
        // editorEvent recognises the click on it.
        QStyleOptionButton button;
        button.rect = cancelRect(row);
        button.text = QStringLiteral("Cancel");
        button.palette = option.palette;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        const QWidget* widget = option.widget;
        // Without a widget in the option the application's style draws the button.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &button, &painter, widget);
    }
}

// Acts on release, not on press; other event types keep the base class's handling. Returning true
// marks the event as handled here, false leaves it to the view.
bool MemberRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    switch (kindOf(index)) {
    case MemberListModel::Kind::member:
        // The role is checked as well as the place, because menuRect yields a square for rows that
        // draw no menu. There a click counts as a tap on the member.
        if (index.data(MemberListModel::showsMenuRole).toBool() && menuRect(option.rect).contains(at)) {
            // The global position lets the receiver open a menu at the pointer without knowing the
            // view's coordinates.
            emit menuRequested(index.row(), mouse->globalPosition().toPoint());
        } else {
            emit memberTapped(index.row());
        }
        return true;
    case MemberListModel::Kind::invitation:
        if (index.data(MemberListModel::showsCancelRole).toBool() && cancelRect(option.rect).contains(at)) {
            emit cancelRequested(index.row());
            return true;
        }
        // Outside the button an invitation row has no action of its own.
        return false;
    case MemberListModel::Kind::heading:
        return false;
    }
    // Reached only when the model's integer matches none of the three kinds.
    return false;
}

} // namespace velmora
