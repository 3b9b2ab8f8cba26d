/*
 * Measures and paints the entries of the popup's list: the pinned band, the date bands and the
 * clip rows. `sizeHint` gives each entry its height plus the shared spacing, and `contentRect` and
 * `rowRect` take the same amounts off again for painting, so the two sides must change together.
 * What to draw comes from the model's roles and from `list_`; hover state, row state and images
 * come from optional callbacks. Fonts and colours follow `view_`.
 */
#include "app/popup/views/PopupItemsListDelegate.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardPopupItemRow.hpp"
#include "app/popup/views/ClipboardPopupItemRowPainter.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {

// Added to the list's own side inset of 8, so a band's text starts 18 pixels from the entry's
// edge.
constexpr int bandSideInset = 10;
constexpr int pinnedBandBottomInset = 2;
constexpr int pinnedBandSpacing = 6;
constexpr int chevronSide = 10;
constexpr int dateBandTopInset = 6;
constexpr int dateBandBottomInset = 2;
constexpr int dateBandSpacing = 8;
// The list's own inset left and right of the rows.
constexpr int listSideInset = 8;

QFont bandTitleFont() { return DesignStyle::font(FontSpec::style(TextStyle::subheadline, FontWeight::semibold)); }
QFont bandDetailFont() { return DesignStyle::font(FontSpec::style(TextStyle::subheadline)); }
QFont bandBadgeFont() {
    QFont font = DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

ClipboardItemsListEntry::Kind entryKindOf(const QModelIndex& index) {
    // The model hands the kind over as a plain int, which is cast back here.
    return static_cast<ClipboardItemsListEntry::Kind>(index.data(PopupItemsListModel::EntryKindRole).toInt());
}

} // namespace

PopupItemsListDelegate::PopupItemsListDelegate(ClipboardItemsList& list, PopupItemsListModel& model, QWidget* view)
    : QStyledItemDelegate(view), list_(list), model_(model), view_(view) {}

// Takes off the end padding that `sizeHint` added to the first and last entry, leaving their
// content as large as that of other entries. A list with one entry loses it at both ends.
QRect PopupItemsListDelegate::contentRect(const QRect& entryRect, const QModelIndex& index) {
    QRect rect = entryRect;
    if (index.row() == 0) rect.setTop(rect.top() + listEndPadding);
    if (index.model() != nullptr && index.row() == index.model()->rowCount() - 1) {
        rect.setBottom(rect.bottom() - listEndPadding);
    }
    return rect;
}

// The two halves of the spacing add up to `entrySpacing` even when it is odd: 5 would give 2 above
// and 3 below. What is left is the height that `ClipboardPopupItemRowPainter::rowHeight` asked
// for.
QRect PopupItemsListDelegate::rowRect(const QRect& entryRect, const QModelIndex& index) {
    return contentRect(entryRect, index)
        .adjusted(listSideInset, entrySpacing / 2, -listSideInset, -(entrySpacing - entrySpacing / 2));
}

// Height of a row entry without the list's end padding, which `sizeHint` adds where it applies.
int PopupItemsListDelegate::rowEntryHeight(const QFont& base) {
    return ClipboardPopupItemRowPainter::rowHeight(base) + entrySpacing;
}

QSize PopupItemsListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The list lays out every entry: the three heights are measured once per font.
    if (!heights_ || heightsFont_ != view_->font()) {
        // The font is stored next to the heights as their key; a different view font leads to a
        // new measurement.
        heightsFont_ = view_->font();
        const int titleHeight = QFontMetrics(bandTitleFont()).height();
        // The line is as high as the taller of title and chevron. A title 16 high gives 16 + 2 =
        // 18, which is then raised to the band's minimum if that is larger.
        const int pinnedContent = std::max(titleHeight, chevronSide) + pinnedBandBottomInset;
        heights_ = Heights{std::max(pinnedContent, pinnedBandMinimumHeight) + entrySpacing,
                           titleHeight + dateBandTopInset + dateBandBottomInset + entrySpacing,
                           rowEntryHeight(heightsFont_)};
    }
    const int width = option.rect.width();
    // The list's padding above its first entry and below its last.
    int padding = index.row() == 0 ? listEndPadding : 0;
    // An entry that is both first and last gets the padding twice, as `contentRect` expects.
    if (index.model() != nullptr && index.row() == index.model()->rowCount() - 1) padding += listEndPadding;
    switch (entryKindOf(index)) {
    case ClipboardItemsListEntry::Kind::pinnedBand: return {width, heights_->pinnedBand + padding};
    case ClipboardItemsListEntry::Kind::dateBand: return {width, heights_->dateBand + padding};
    case ClipboardItemsListEntry::Kind::row: break;
    }
    return {width, heights_->row + padding};
}

void PopupItemsListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    // Each painter helper may change pen, font and brush; saving them keeps one entry's settings
    // out of the next. The cases leave with `break`, not `return`, so that `restore` is reached.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    switch (entryKindOf(index)) {
    case ClipboardItemsListEntry::Kind::pinnedBand:
        paintPinnedBand(*painter, contentRect(option.rect, index), index);
        break;
    case ClipboardItemsListEntry::Kind::dateBand: paintDateBand(*painter, contentRect(option.rect, index), index); break;
    case ClipboardItemsListEntry::Kind::row: {
        const int displayIndex = index.data(PopupItemsListModel::DisplayIndexRole).toInt();
        // The display index may no longer name an item in the list; the entry is then left blank.
        if (list_.itemAt(displayIndex) == nullptr) break;
        const ClipboardPopupItemRow row(list_.rowInputs(displayIndex));
        // Without a callback the row is painted in its default state and with no images.
        const PopupItemRowState state = rowState ? rowState(row.item().id) : PopupItemRowState{};
        const PopupRowPaintImages images = rowImages ? rowImages(row) : PopupRowPaintImages{};
        ClipboardPopupItemRowPainter::paint(*painter, rowRect(option.rect, index), row, state, images, view_->palette(),
                                            DesignStyle::colorSchemeOf(view_), view_->font());
        // Told only after a row was really painted, so blank entries and bands do not count as
        // drawn.
        model_.noteDrawn(displayIndex);
        break;
    }
    }
    painter->restore();
}

void PopupItemsListDelegate::paintPinnedBand(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const int count = index.data(PopupItemsListModel::PinnedCountRole).toInt();
    // A negative display index on the band's entry stands for the collapsed state.
    const bool collapsed = index.data(PopupItemsListModel::DisplayIndexRole).toInt() < 0;
    const auto band = ClipboardItemsList::pinnedBand(count, collapsed);
    const bool hovered = isPinnedBandHovered && isPinnedBandHovered();
    const QColor secondary =
        DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(DesignStyle::environmentOf(view_)), view_);
    // Hovering changes the ink of chevron and title; the badge's digits keep the secondary colour.
    const QColor ink = hovered ? view_->palette().color(QPalette::WindowText) : secondary;

    const QRect content = rect.adjusted(listSideInset + bandSideInset, 0, -(listSideInset + bandSideInset),
                                        -(pinnedBandBottomInset + entrySpacing / 2));
    const QFont title = bandTitleFont();
    const QFontMetrics titleMetrics(title);
    // The line is placed up from the bottom edge. QRect's `bottom()` is the last pixel inside,
    // hence the + 1: with a bottom of 99 and a height of 16 it starts at 84 and covers 84 to 99.
    const int lineHeight = std::max(titleMetrics.height(), chevronSide);
    // The content sits at the band's bottom.
    const int top = content.bottom() - lineHeight + 1;
    int x = content.left();
    // Made for the painter's device pixel ratio, so the symbol stays sharp on a scaled screen
    // while still taking 10 by 10 logical pixels.
    const QPixmap chevron = SymbolIcons::pixmap(band.chevronSymbol, QSize(chevronSide, chevronSide), ink,
                                                painter.device()->devicePixelRatioF());
    painter.drawPixmap(QRect(x, top + (lineHeight - chevronSide) / 2, chevronSide, chevronSide), chevron);
    x += chevronSide + pinnedBandSpacing;
    painter.setFont(title);
    painter.setPen(ink);
    const QString titleText = QString::fromStdString(band.title);
    const int titleWidth = titleMetrics.horizontalAdvance(titleText);
    painter.drawText(QRect(x, top, titleWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    // `x` walks along the line: past the chevron and a gap, then past the title and a gap, to
    // where the badge begins.
    x += titleWidth + pinnedBandSpacing;
    if (band.badge) {
        const QFont badgeFont = bandBadgeFont();
        const QFontMetrics badgeMetrics(badgeFont);
        const QString digits = QString::fromStdString(*band.badge);
        const QRect badge(x, top + (lineHeight - badgeMetrics.height() - 2) / 2,
                          badgeMetrics.horizontalAdvance(digits) + 12, badgeMetrics.height() + 2);
        QColor fill = view_->palette().color(QPalette::WindowText);
        fill.setAlphaF(0.09);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(badge), badge.height() / 2.0, badge.height() / 2.0);
        painter.fillPath(capsule, fill);
        painter.setFont(badgeFont);
        painter.setPen(secondary);
        painter.drawText(badge, Qt::AlignCenter, digits);
    }
}

void PopupItemsListDelegate::paintDateBand(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const ClipboardItemsListEntry* entry = model_.entryAt(index.row());
    // An entry without a date group has no title to draw, so the band stays empty.
    if (entry == nullptr || !entry->group) return;
    const auto band = ClipboardItemsListSections::dateBand(*entry->group);
    const QColor ink =
        DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(DesignStyle::environmentOf(view_)), view_);
    // The top inset includes half the entry spacing and the bottom one does not. For a title 16
    // high, the entry's 16 + 6 + 2 plus spacing leaves at least 16 for the text, which is centred
    // in it.
    const QRect content = rect.adjusted(listSideInset + bandSideInset, dateBandTopInset + entrySpacing / 2,
                                        -(listSideInset + bandSideInset), -dateBandBottomInset);
    const QFont title = bandTitleFont();
    const QString titleText = QString::fromStdString(band.title);
    const int titleWidth = QFontMetrics(title).horizontalAdvance(titleText);
    painter.setPen(ink);
    painter.setFont(title);
    painter.drawText(QRect(content.left(), content.top(), titleWidth + 1, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, titleText);
    if (band.detail) {
        const QFont detail = bandDetailFont();
        // The detail follows the title's measured width, so it starts further right after a longer
        // title.
        const int left = content.left() + titleWidth + dateBandSpacing;
        // Only the detail gives way when the band is narrow: it is cut with an ellipsis to the
        // room left, while the title keeps its full width.
        const QString detailText = QFontMetrics(detail).elidedText(QString::fromStdString(*band.detail),
                                                                    Qt::ElideRight, content.right() - left);
        painter.setFont(detail);
        painter.drawText(QRect(left, content.top(), content.right() - left, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, detailText);
    }
}

} // namespace velmora
