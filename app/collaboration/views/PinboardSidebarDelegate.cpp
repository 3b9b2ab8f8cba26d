/*
 * Draws, sizes and hit-tests the sidebar's rows straight from the Row records of
 * PinboardSidebarListModel, branching on the row kind. Invitation rows get their boxes from one
 * layout function, which sizing, painting and clicking each call again with the row's rect and the
 * model's current time, so a click lands on the button that was drawn. Nothing is cached between
 * calls apart from the spinner step, which is set from outside. Relative times come through the
 * model's data roles instead of being worked out here, and a click on Accept or Decline leaves
 * through the onAnswer callback.
 */
#include "app/collaboration/views/PinboardSidebarDelegate.hpp"

#include "app/collaboration/views/PinboardSidebarListModel.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/model/color/FolderColor.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {

using RowKind = PinboardSidebarListModel::RowKind;
using AnswerArea = InvitationRowModel::AnswerArea;

// These specs are built when the program loads, and each paint or size call turns them into a
// QFont through DesignStyle::font. Sizing and painting have to use the same spec for the same
// text, or the measured height stops matching what is drawn.
const FontSpec headerFont = FontSpec::style(TextStyle::caption, FontWeight::semibold);
const FontSpec headlineFont = FontSpec::style(TextStyle::headline);
const FontSpec captionFont = FontSpec::style(TextStyle::caption);
const FontSpec caption2Font = FontSpec::style(TextStyle::caption2);
const FontSpec badgeFont = FontSpec::style(TextStyle::caption2, FontWeight::medium);
const FontSpec buttonFont = FontSpec::style(TextStyle::caption, FontWeight::medium);

// The insets here enter both the size hints and the painting. Above and below a row's content they
// add up to 4 + 3 = 7 pixels, so a change in one place needs the same change in the other.
constexpr int horizontalInset = 10;
constexpr int verticalPadding = 4;
constexpr int rowInset = 3; // between the list's rows, so a selection has air around it

// Gives null when the index belongs to another model class, a proxy included, or when its row is
// out of range. The pointer leads into the model's own row list and holds only until the next
// setSections, so it is fetched anew in each call and not kept.
const PinboardSidebarListModel::Row* rowOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const PinboardSidebarListModel*>(index.model());
    return model ? model->rowAt(index.row()) : nullptr;
}

// Takes the time from the model instead of the clock, so the layout, the painting and the model's
// texts of one pass agree on what has expired.
Date nowOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const PinboardSidebarListModel*>(index.model());
    return model ? model->now() : Date();
}

// Comes from the settings theme and not from the option's palette, so it follows the widget's
// colour scheme and its contrast setting.
QColor secondaryColor(const QStyleOptionViewItem& option) {
    const DesignEnvironment environment = DesignStyle::environmentOf(option.widget);
    return DesignStyle::toQColor(SettingsTheme::secondaryText(environment.colorScheme, environment.contrast));
}

QColor primaryColor(const QStyleOptionViewItem& option) { return option.palette.color(QPalette::Text); }

ColorScheme schemeOf(const QWidget* widget) { return DesignStyle::colorSchemeOf(widget); }

QString qtext(const std::string& value) { return QString::fromStdString(value); }

// The device's pixel ratio is passed along with the logical size so that the pixmap can be made
// for a high-density screen. A painter without a device counts as 1.0.
void drawSymbol(QPainter* painter, std::string_view name, const QRect& square, const QColor& tint) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(square, SymbolIcons::pixmap(name, square.size(), tint, ratio));
}

// The geometry of an invitation row, shared by painting, sizing and clicking.
struct InvitationLayout {
    // A rect the content has no use for stays a default QRect, which contains no point. The click
    // test relies on this for rows without buttons.
    QRect symbol;
    QRect title;
    QRect role;
    QRect expiry;
    QRect accept;
    QRect decline;
    QRect spinner;
    QRect message;
    // Measured from the top of the row rect with the insets on both sides included, so sizeHint
    // can return it as it is.
    int height = 0;
};

InvitationLayout layoutInvitation(const QRect& rect, const InvitationRowModel::Content& content) {
    InvitationLayout layout;
    const QFontMetrics headline(DesignStyle::font(headlineFont));
    const QFontMetrics caption(DesignStyle::font(captionFont));
    const QFontMetrics caption2(DesignStyle::font(caption2Font));
    const QFontMetrics button(DesignStyle::font(buttonFont));
    const int left = rect.left() + horizontalInset;
    const int right = rect.right() - horizontalInset;
    int y = rect.top() + rowInset + verticalPadding;

    // The title line, a gap of 2 and the role line. The symbol is centred on this block: with 34
    // pixels of text and a 20 pixel symbol it starts (34 - 20) / 2 = 7 below the top.
    const int headerHeight = headline.height() + 2 + caption.height();
    const int symbolSide = DesignStyle::points(20);
    layout.symbol = QRect(left, y + (headerHeight - symbolSide) / 2, symbolSide, symbolSide);
    // QRect::right() is the last pixel inside the rect, one less than left plus width, hence the +
    // 1 before the gap.
    const int textLeft = layout.symbol.right() + 1 + DesignStyle::points(8);
    // The drawn text can be longer than content.expiryText, because the model appends a relative
    // time to it. Sixteen average characters are reserved for that part.
    const int expiryWidth = caption2.horizontalAdvance(qtext(content.expiryText)) + caption2.averageCharWidth() * 16;
    layout.expiry = QRect(right - expiryWidth, y, expiryWidth, caption2.height());
    // The title gets what the expiry leaves, less a gap of 4. The clamp keeps the width from going
    // negative in a narrow sidebar.
    layout.title = QRect(textLeft, y, std::max(0, layout.expiry.left() - textLeft - 4), headline.height());
    layout.role = QRect(textLeft, y + headline.height() + 2, std::max(0, right - textLeft), caption.height());
    y += headerHeight;

    // Without an answer area neither the gap nor the button height is added, so the row is
    // shorter.
    if (content.answerArea != AnswerArea::none) {
        y += DesignStyle::points(8);
        const int buttonHeight = button.height() + DesignStyle::points(8);
        if (content.answerArea == AnswerArea::buttons) {
            const int acceptWidth = button.horizontalAdvance(QStringLiteral("Accept")) + DesignStyle::points(20);
            const int declineWidth = button.horizontalAdvance(QStringLiteral("Decline")) + DesignStyle::points(20);
            layout.accept = QRect(textLeft, y, acceptWidth, buttonHeight);
            layout.decline = QRect(layout.accept.right() + 1 + DesignStyle::points(8), y, declineWidth, buttonHeight);
        } else {
            // The spinner takes four fifths of the button height and is centred in it: for 24
            // pixels that is 19, placed 2 below the top. As y still advances by the full button
            // height, the row keeps its height when the buttons give way to the spinner.
            const int side = static_cast<int>(buttonHeight * 0.8);
            layout.spinner = QRect(textLeft, y + (buttonHeight - side) / 2, side, side);
        }
        y += buttonHeight;
    }
    if (content.message) {
        y += DesignStyle::points(8);
        layout.message = QRect(textLeft, y, std::max(0, right - textLeft), caption.height());
        y += caption.height();
    }
    // Mirrors the padding and inset added at the top, so the content sits evenly between the row's
    // edges.
    y += verticalPadding + rowInset;
    layout.height = y - rect.top();
    return layout;
}

// The prominent form is filled with the accent colour and has no outline, the other one uses the
// palette's button colours. The painter's state is restored at the end, so the caller's font and
// pen survive.
void drawButton(QPainter* painter, const QRect& rect, const QString& title, bool prominent,
                const QStyleOptionViewItem& option) {
    const DesignEnvironment environment = DesignStyle::environmentOf(option.widget);
    const QColor accent = DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme, environment.contrast));
    // Moving the edges in by half a pixel puts the one pixel outline on pixel centres. On whole
    // coordinates antialiasing would smear it over two pixels.
    const QRectF shape = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (prominent) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
    } else {
        painter->setPen(QPen(option.palette.color(QPalette::Mid), 1));
        painter->setBrush(option.palette.color(QPalette::Button));
    }
    painter->drawRoundedRect(shape, 5, 5);
    painter->setFont(DesignStyle::font(buttonFont));
    painter->setPen(prominent ? QColor(Qt::white) : option.palette.color(QPalette::ButtonText));
    painter->drawText(rect, Qt::AlignCenter, title);
    painter->restore();
}

// Draws twelve spokes 30 degrees apart, the one at index phase in full strength and those behind
// it fading. Stepping phase by one moves the bright spoke one place clockwise.
void drawSpinner(QPainter* painter, const QRect& rect, const QColor& base, int phase) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(rect.width(), rect.height());
    painter->translate(rect.center().x() + 0.5, rect.center().y() + 0.5);
    const qreal outer = side / 2.0 - 0.5;
    const qreal inner = outer * 0.48;
    const qreal thickness = std::max<qreal>(1.4, side / 9.0);
    for (int i = 0; i < 12; ++i) {
        QColor spoke = base;
        // How many steps the spoke trails the bright one. Adding 12 keeps the left side of % from
        // going negative for a phase of 0 to 11: with phase 0 and spoke 11 it is (0 - 11 + 12) %
        // 12 = 1, just behind the bright spoke.
        const int behind = (phase - i + 12) % 12;
        // One step behind gives 1 - 1/12, about 0.92, and nine steps give 0.25. Ten and eleven
        // steps would fall below 0.18 and are held there, so no spoke vanishes.
        spoke.setAlphaF(std::max(0.18, 1.0 - behind / 12.0));
        painter->setPen(QPen(spoke, thickness, Qt::SolidLine, Qt::RoundCap));
        // The angle is absolute for each spoke, so the rotation has to be undone before the next
        // one. Otherwise the angles would add up.
        painter->save();
        painter->rotate(i * 30.0);
        // The round cap reaches half the pen's thickness past the end point, so the line stops
        // that much short and the tip ends at the outer radius.
        painter->drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter->restore();
    }
    painter->restore();
}

} // namespace

PinboardSidebarDelegate::PinboardSidebarDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor PinboardSidebarDelegate::tintColor(PinboardTint tint, const QWidget* widget) {
    const ColorScheme scheme = schemeOf(widget);
    switch (tint) {
    case PinboardTint::purple:
        return DesignStyle::toQColor(SystemColor::purple.resolve(scheme));
    case PinboardTint::orange:
        return DesignStyle::toQColor(SystemColor::orange.resolve(scheme));
    case PinboardTint::blue:
        return DesignStyle::toQColor(SystemColor::blue.resolve(scheme));
    case PinboardTint::green:
        return DesignStyle::toQColor(SystemColor::green.resolve(scheme));
    case PinboardTint::gray:
        return DesignStyle::toQColor(SystemColor::gray.resolve(scheme));
    case PinboardTint::red:
        return DesignStyle::toQColor(SystemColor::red.resolve(scheme));
    case PinboardTint::secondary:
        // Secondary leaves the switch to share the label colour below, which also serves as the
        // fallback for a value outside the enum.
        break;
    }
    return DesignStyle::toQColor(SystemColor::secondaryLabel.resolve(scheme));
}

// Reports a height with a width of 0, so no row asks for horizontal room and long texts are elided
// while painting. The heights have to follow the paint methods below.
QSize PinboardSidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* row = rowOf(index);
    if (!row) return QStyledItemDelegate::sizeHint(option, index);
    switch (row->kind) {
    case RowKind::header: {
        const QFontMetrics metrics(DesignStyle::font(headerFont));
        // Of the 14 points added to the text height, paintHeader skips 8 at the top, so the title
        // sits closer to the rows it introduces than to the section above.
        return {0, metrics.height() + DesignStyle::points(14)};
    }
    case RowKind::pinboard: {
        const QFontMetrics headline(DesignStyle::font(headlineFont));
        const QFontMetrics caption(DesignStyle::font(captionFont));
        // The taller of the tile and the two text lines decides. If 32 points come to 32 pixels
        // and the lines are 18 and 14 high, the content is max(32, 18 + 2 + 14) = 34 and the row
        // 34 + 14 + 2 = 50.
        const int content = std::max(DesignStyle::points(32), headline.height() + 2 + caption.height());
        return {0, content + 2 * (verticalPadding + rowInset) + 2};
    }
    case RowKind::invitation:
        // The option may arrive without a usable rect. The 300 pixel wide replacement only affects
        // the horizontal boxes, not the height that is read here.
        return {0, layoutInvitation(option.rect.isValid() ? option.rect : QRect(0, 0, 300, 0),
                                    row->invitation->content(nowOf(index)))
                       .height};
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

void PinboardSidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const auto* row = rowOf(index);
    // An index without a row draws nothing. The base class is not called for the other rows
    // either, so selection and hover appear only where the methods below draw them, which is on
    // pinboard rows.
    if (!row) return;
    switch (row->kind) {
    case RowKind::header:
        paintHeader(painter, option, index);
        break;
    case RowKind::pinboard:
        paintPinboard(painter, option, index);
        break;
    case RowKind::invitation:
        paintInvitation(painter, option, index);
        break;
    }
}

void PinboardSidebarDelegate::paintHeader(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const auto* row = rowOf(index);
    painter->save();
    painter->setFont(DesignStyle::font(headerFont));
    painter->setPen(secondaryColor(option));
    const QRect area = option.rect.adjusted(horizontalInset + 2, DesignStyle::points(8), -horizontalInset, 0);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, qtext(row->title));
    painter->restore();
}

void PinboardSidebarDelegate::paintPinboard(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    // Dereferences without a check, because paint() gets here only for a row that exists and is of
    // the pinboard kind.
    const auto& content = *rowOf(index)->pinboard;
    const QWidget* widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The band behind the row is inset by 3 above and below, which leaves 6 pixels between the
    // bands of two neighbouring rows.
    const QRect band = option.rect.adjusted(4, rowInset, -4, -rowInset);
    if (option.state & QStyle::State_Selected) {
        QColor highlight = option.palette.color(QPalette::Highlight);
        // The highlight is translucent so the normal text colour stays readable on it, and it is
        // paler while the window is inactive. Hover is tested only after selection, so a selected
        // row does not take both fills.
        highlight.setAlphaF((option.state & QStyle::State_Active) ? 0.28 : 0.18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(QRectF(band), 6, 6);
    } else if (option.state & QStyle::State_MouseOver) {
        QColor hover = option.palette.color(QPalette::Text);
        hover.setAlphaF(0.05);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hover);
        painter->drawRoundedRect(QRectF(band), 6, 6);
    }

    // The band already took 4 pixels on each side, so 6 more bring the content to the same 10
    // pixel inset that invitation rows use.
    const QRect area = band.adjusted(horizontalInset - 4, verticalPadding, -(horizontalInset - 4), -verticalPadding);
    // The tile: the pinboard's colour, its symbol in white.
    const int tileSide = DesignStyle::points(32);
    const QRect tile(area.left(), area.center().y() - tileSide / 2, tileSide, tileSide);
    painter->setPen(Qt::NoPen);
    painter->setBrush(DesignStyle::toQColor(color(content.color)));
    painter->drawRoundedRect(QRectF(tile), DesignStyle::points(8), DesignStyle::points(8));
    const int glyph = DesignStyle::points(18);
    // A pinboard without an icon gets the folder symbol. The views point into strings the row
    // holds, which outlive this call.
    drawSymbol(painter, content.icon.empty() ? std::string_view("folder") : std::string_view(content.icon),
               QRect(tile.center().x() - glyph / 2 + 1, tile.center().y() - glyph / 2 + 1, glyph, glyph),
               QColor(Qt::white));

    // The badge at the end.
    const QFont badge = DesignStyle::font(badgeFont);
    const QFontMetrics badgeMetrics(badge);
    const QColor badgeTint = tintColor(content.badge.tint, widget);
    const QString badgeText = qtext(content.badge.name);
    const int badgeSymbol = badgeMetrics.height();
    // Padding on both sides, the text, a gap of 2 and a symbol as high as the font. With padding
    // 6, text 40 and symbol 12 that is 66: the text starts at 6, the symbol at 48, and 6 remain at
    // the end.
    const int badgeWidth = DesignStyle::points(6) * 2 + badgeMetrics.horizontalAdvance(badgeText) + 2 + badgeSymbol;
    const int badgeHeight = badgeMetrics.height() + DesignStyle::points(2) * 2;
    // The badge is placed from the right before the texts are laid out, since its left edge limits
    // how far they may run. The + 1 puts its last pixel on area.right().
    const QRect badgeRect(area.right() - badgeWidth + 1, area.center().y() - badgeHeight / 2, badgeWidth, badgeHeight);
    QColor badgeFill = badgeTint;
    badgeFill.setAlphaF(0.15);
    painter->setBrush(badgeFill);
    painter->drawRoundedRect(QRectF(badgeRect), DesignStyle::points(4), DesignStyle::points(4));
    painter->setFont(badge);
    painter->setPen(badgeTint);
    const QRect badgeTextRect(badgeRect.left() + DesignStyle::points(6), badgeRect.top(),
                              badgeMetrics.horizontalAdvance(badgeText), badgeRect.height());
    painter->drawText(badgeTextRect, Qt::AlignLeft | Qt::AlignVCenter, badgeText);
    drawSymbol(painter, content.badge.symbol,
               QRect(badgeTextRect.right() + 3, badgeRect.center().y() - badgeSymbol / 2, badgeSymbol, badgeSymbol),
               badgeTint);

    // The name and the counters between them.
    const int textLeft = tile.right() + 1 + DesignStyle::points(8);
    const int textRight = badgeRect.left() - DesignStyle::points(8);
    const QFont headline = DesignStyle::font(headlineFont);
    const QFont caption = DesignStyle::font(captionFont);
    const QFontMetrics headlineMetrics(headline);
    const QFontMetrics captionMetrics(caption);
    const int stackHeight = headlineMetrics.height() + 2 + captionMetrics.height();
    int y = area.center().y() - stackHeight / 2;
    const int sharedSide = content.sharedSymbol ? captionMetrics.height() : 0;
    // Room for the shared symbol and its gap of 4 is taken off before the name is elided. With 144
    // pixels between the edges and a 14 pixel symbol the name gets 126, and even a name that fills
    // them leaves the symbol inside.
    const int nameRoom = std::max(0, textRight - textLeft - (sharedSide ? sharedSide + 4 : 0));
    const QString name = headlineMetrics.elidedText(qtext(content.name), Qt::ElideRight, nameRoom);
    painter->setFont(headline);
    painter->setPen(primaryColor(option));
    painter->drawText(QRect(textLeft, y, nameRoom, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (content.sharedSymbol) {
        // Measured on the elided name, so the symbol follows the visible text directly instead of
        // standing at the end of the reserved room.
        const int x = textLeft + headlineMetrics.horizontalAdvance(name) + 4;
        drawSymbol(painter, *content.sharedSymbol,
                   QRect(x, y + (headlineMetrics.height() - sharedSide) / 2, sharedSide, sharedSide),
                   tintColor(PinboardTint::blue, widget));
    }
    y += headlineMetrics.height() + 2;

    const QColor secondary = secondaryColor(option);
    painter->setFont(caption);
    painter->setPen(secondary);
    int x = textLeft;
    const int symbolSide = captionMetrics.height();
    // Members come first, then items. The pairs hold pointers to the texts in the row, so no
    // string is copied, and x moves on past each counter to where the next text may start.
    for (const auto& [symbol, count] :
         {std::pair<const char*, const std::string*>{PinboardRowContent::memberSymbol, &content.memberCountText},
          std::pair<const char*, const std::string*>{PinboardRowContent::itemSymbol, &content.itemCountText}}) {
        drawSymbol(painter, symbol, QRect(x, y, symbolSide, symbolSide), secondary);
        x += symbolSide + 2;
        const QString number = qtext(*count);
        painter->drawText(QRect(x, y, captionMetrics.horizontalAdvance(number) + 1, captionMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, number);
        x += captionMetrics.horizontalAdvance(number) + DesignStyle::points(10);
    }
    const QVariant activity = index.data(PinboardSidebarListModel::lastActivityRole);
    // The model returns an invalid value when the pinboard has no last activity, and the line then
    // ends with the counters.
    if (activity.isValid()) {
        const QFont small = DesignStyle::font(caption2Font);
        const QFontMetrics smallMetrics(small);
        painter->setFont(small);
        // The activity gets what is left between the counters and the badge. It is aligned right
        // and loses its beginning first when the room is short.
        const int room = std::max(0, textRight - x);
        painter->drawText(QRect(x, y, room, captionMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                          smallMetrics.elidedText(activity.toString(), Qt::ElideLeft, room));
    }
    painter->restore();
}

void PinboardSidebarDelegate::paintInvitation(QPainter* painter, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const {
    const auto& row = *rowOf(index);
    // Built with the model's time, as in sizeHint and answerButtons, so all three lay out the same
    // content.
    const auto content = row.invitation->content(nowOf(index));
    const InvitationLayout layout = layoutInvitation(option.rect, content);
    const QWidget* widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    drawSymbol(painter, content.symbol, layout.symbol, tintColor(PinboardTint::blue, widget));
    const QFont headline = DesignStyle::font(headlineFont);
    painter->setFont(headline);
    painter->setPen(primaryColor(option));
    painter->drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(headline).elidedText(qtext(content.title), Qt::ElideRight, layout.title.width()));
    const QFont caption = DesignStyle::font(captionFont);
    const QColor secondary = secondaryColor(option);
    painter->setFont(caption);
    painter->setPen(secondary);
    painter->drawText(layout.role, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(caption).elidedText(qtext(content.roleText), Qt::ElideRight, layout.role.width()));
    painter->setFont(DesignStyle::font(caption2Font));
    painter->setPen(tintColor(content.expiryTint, widget));
    // Read through the model's role because content.expiryText alone may lack the relative time.
    // The layout has set aside room for the longer text.
    painter->drawText(layout.expiry, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(PinboardSidebarListModel::expiryTextRole).toString());

    if (content.answerArea == AnswerArea::buttons) {
        drawButton(painter, layout.accept, QStringLiteral("Accept"), true, option);
        drawButton(painter, layout.decline, QStringLiteral("Decline"), false, option);
    } else if (content.answerArea == AnswerArea::progress) {
        // The spinner step belongs to the delegate, so all rows with a running call turn together.
        drawSpinner(painter, layout.spinner, secondary, spinnerPhase_);
    }
    if (content.message) {
        QFont italic = caption;
        italic.setItalic(true);
        painter->setFont(italic);
        painter->setPen(secondary);
        painter->drawText(
            layout.message, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(italic).elidedText(qtext(*content.message), Qt::ElideRight, layout.message.width()));
    }
    painter->restore();
}

// Recomputes the layout for the given rect instead of remembering what was painted, so the option
// must carry the row's current rect. While the spinner shows, the rects stay empty and a further
// click answers nothing.
PinboardSidebarDelegate::AnswerButtons PinboardSidebarDelegate::answerButtons(const QStyleOptionViewItem& option,
                                                                              const QModelIndex& index) const {
    const auto* row = rowOf(index);
    if (!row || row->kind != RowKind::invitation) return {};
    const InvitationLayout layout = layoutInvitation(option.rect, row->invitation->content(nowOf(index)));
    return {layout.accept, layout.decline};
}

bool PinboardSidebarDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    // Only the release of the left button answers. Other events, and clicks beside the buttons, go
    // on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const AnswerButtons buttons = answerButtons(option, index);
            // The mouse position and option.rect are both in the viewport's coordinates, so they
            // compare without mapping.
            const QPoint at = mouse->position().toPoint();
            if (buttons.accept.contains(at) || buttons.decline.contains(at)) {
                if (onAnswer) onAnswer(index, buttons.accept.contains(at));
                // Reports the event as handled even when no onAnswer is set, so the base class
                // does not see a click on a button.
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora
