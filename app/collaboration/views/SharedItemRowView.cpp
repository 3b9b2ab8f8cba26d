/*
 * Feeds and paints the clip rows of a pinboard's list. The model keeps row models and clips side
 * by side and answers the view role by role; the delegate takes a row's content from those roles,
 * so text that was masked earlier arrives masked. sizeHint and paint draw on the same fonts,
 * insets and preview style defined at the top, which ties the height a row is given to the places
 * its lines are drawn. setRows supplies the data and chooses between a full reset and a plain
 * repaint by comparing ids.
 */
#include "app/collaboration/views/SharedItemRowView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/security/views/RedactedPreviewText.hpp"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

using DesignStyle::points;

constexpr double itemRowInset = 4;    // above and below
constexpr double itemSideInset = 8;   // inside the list's highlight
constexpr double itemSpacing = 8;     // between the row's columns
constexpr double itemTypeColumn = 20; // the type symbol's frame
constexpr double itemLineSpacing = 2; // between the preview and the detail line

QString itemRowText(const std::string& text) { return QString::fromStdString(text); }

QFont itemPreviewFont() { return DesignStyle::font(FontSpec::style(TextStyle::body)); }
QFont itemCaptionFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption)); }
QFont itemCaption2Font() { return DesignStyle::font(FontSpec::style(TextStyle::caption2)); }

// Used by sizeHint and paint alike: both wrap the preview with this limit and tail truncation, so
// a change here moves the measured height and the drawn lines together.
RedactedPreviewTextStyle itemPreviewStyle() {
    return RedactedPreviewTextStyle{FontSpec::style(TextStyle::body), SharedItemRowModel::previewLineLimit,
                                    PreviewTruncation::tail};
}

// The mark is as large as a symbol set in the preview font, so it grows with the text.
// previewWidth reserves this side and paint advances by it.
int itemMarkSide() { return SymbolIcons::symbolSize(itemPreviewFont()); }

// Measured in the caption2 font that paint sets for the count; another font here would misplace
// the preview's right edge.
int itemViewsWidth(const QString& text) { return QFontMetrics(itemCaption2Font()).horizontalAdvance(text); }

// Without a widget there is no environment to ask, and the row then counts as not hidden.
bool itemHidesPrivateRows(const QWidget* widget) {
    return widget && DesignStyle::environmentValue(widget, RedactedPreviewText::privacyRedactionKey).toBool();
}

} // namespace

// --- the model -----------------------------------------------------------------------------

SharedItemListModel::SharedItemListModel(QObject* parent) : QAbstractListModel(parent) {}

// The two vectors are parallel: entry i of both stands for the same clip, because rowAt and itemAt
// are asked with the same row number. Pointers handed out by either end with this call.
void SharedItemListModel::setRows(std::vector<SharedItemRowModel> rows, std::vector<VelmoraItem> items) {
    // The sizes are compared first because std::equal walks the old rows for the length of the new
    // ones. With a, b held, an incoming a, b with new times is the same list; b, a or a, b, c is
    // not.
    const bool sameIds =
        rows.size() == rows_.size() &&
        std::equal(rows.begin(), rows.end(), rows_.begin(),
                   [](const SharedItemRowModel& a, const SharedItemRowModel& b) { return a.id == b.id; });
    // A reset makes attached views drop their selection and current row, as the row numbers now
    // stand for other clips. Both vectors have to change between the begin and end calls.
    if (!sameIds) {
        beginResetModel();
        rows_ = std::move(rows);
        items_ = std::move(items);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    items_ = std::move(items);
    // The indexes still mean the same clips, so views keep their selection and just redraw. With
    // no rows the last index would be index(-1), which is invalid, so nothing is emitted.
    if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
}

// Null for a row outside the list, including the -1 that rowOf answers. The pointer leads into the
// vector, so it must not be kept past the next setRows.
const SharedItemRowModel* SharedItemListModel::rowAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(row)];
}

const VelmoraItem* SharedItemListModel::itemAt(int row) const {
    if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
    return &items_[static_cast<std::size_t>(row)];
}

// A linear search that answers the first match, or -1 when the id is not listed.
int SharedItemListModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int SharedItemListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// An invalid index, a row past the end and an unknown role all give an empty QVariant.
QVariant SharedItemListModel::data(const QModelIndex& index, int role) const {
    const SharedItemRowModel* row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
        return itemRowText(row->preview.text);
    case RedactedPreviewTextDelegate::maskedRole:
        return row->preview.isMasked;
    // Spoken as preview, time, size. The first part is the display role's own text, so a screen
    // reader hears a masked preview as masked.
    case Qt::AccessibleTextRole:
        return itemRowText(row->preview.text) + ", " + itemRowText(row->timeText) + ", " + itemRowText(row->sizeText);
    case idRole:
        return itemRowText(row->id);
    case selectionSymbolRole:
        return itemRowText(row->selectionSymbol);
    case typeSymbolRole:
        return itemRowText(row->typeSymbol);
    case timeRole:
        return itemRowText(row->timeText);
    case sizeRole:
        return itemRowText(row->sizeText);
    case pinnedRole:
        return row->showsPin;
    case viewsRole:
        return itemRowText(row->viewsText);
    case privacySensitiveRole:
        return row->privacy == PrivacyMark::privacySensitive;
    default:
        return {};
    }
}

// --- the delegate --------------------------------------------------------------------------

SharedItemRowView::SharedItemRowView(QObject* parent) : QStyledItemDelegate(parent) {}

// What remains after both side insets, the mark, the type column, three gaps and room for "0000
// views". If points kept values as they are, with a mark of 16 and 60 for the views, fixed is 16 +
// 16 + 20 + 24 + 60 = 136: a row of 480 leaves 344, and a row of 200 would leave 64 and is raised
// to 80.
int SharedItemRowView::previewWidth(int rowWidth, const QWidget*) {
    const int fixed = points(itemSideInset) * 2 + itemMarkSide() + points(itemTypeColumn) + points(itemSpacing) * 3 +
                      itemViewsWidth(QStringLiteral("0000 views"));
    return std::max(points(80), rowWidth - fixed);
}

QSize SharedItemRowView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A view may ask before the row has a width; 480 points then stand in, so the preview can
    // still be wrapped.
    const int width = option.rect.width() > 0 ? option.rect.width() : points(480);
    RedactedPreviewPresentation presentation;
    presentation.text = index.data(Qt::DisplayRole).toString().toStdString();
    presentation.isMasked = index.data(RedactedPreviewTextDelegate::maskedRole).toBool();
    const auto style = itemPreviewStyle();
    const QFont font = itemPreviewFont();
    // An empty preview yields no lines but still takes the height of one, as it does in paint.
    const int lineCount =
        std::max<qsizetype>(1, RedactedPreviewTextLayout::lines(presentation, font, previewWidth(width, option.widget),
                                                                style.lineLimit, style.truncation)
                                   .size());
    // The same stack paint walks down. With line heights of 18 and 14 and unscaled points, a
    // two-line preview gives 8 + 36 + 2 + 14 = 60. A change to the vertical layout has to be made
    // in both methods.
    const int height = points(itemRowInset) * 2 + QFontMetrics(font).height() * lineCount + points(itemLineSpacing) +
                       QFontMetrics(itemCaptionFont()).height();
    return {width, height};
}

// Works from left to right, with x moving past the mark and the type symbol, then sets the views
// count at the right edge, because the preview and detail line get the width left between them.
void SharedItemRowView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;

    // The list's highlight: the selection in the accent, the pointer's row faintly.
    const QColor text = option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    // The Active colour group is read even in an inactive window, so the highlight does not fade
    // when focus leaves. Half a pixel off the top and bottom keeps neighbouring highlights from
    // touching.
    if (selected || (option.state & QStyle::State_MouseOver)) {
        QColor fill = selected ? option.palette.color(QPalette::Active, QPalette::Highlight) : text;
        if (!selected) fill.setAlphaF(0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(rect).adjusted(0, 0.5, 0, -0.5), points(8), points(8));
    }
    QColor secondary = text;
    secondary.setAlphaF(selected ? 0.75 : 0.55);

    const QFont font = itemPreviewFont();
    const QFontMetrics metrics(font);
    const int top = rect.top() + points(itemRowInset);
    int x = rect.left() + points(itemSideInset);

    // The selection mark, beside the first line: its colour follows the scheme when selected.
    const int mark = itemMarkSide();
    // The mark follows the model's symbol, not the view's selected state: whatever is not "circle"
    // counts as checked.
    const bool isChecked = index.data(SharedItemListModel::selectionSymbolRole).toString() != QLatin1String("circle");
    const ColorScheme scheme = DesignStyle::colorSchemeOf(widget);
    const QColor markColor =
        isChecked ? DesignStyle::toQColor(scheme == ColorScheme::dark ? SharedItemRowModel::selectedMarkDark
                                                                      : RGBAColor::whiteColor())
                  : secondary;
    const QString markSymbol = index.data(SharedItemListModel::selectionSymbolRole).toString();
    painter->drawPixmap(QRect(x, top + (metrics.height() - mark) / 2, mark, mark),
                        SymbolIcons::pixmap(markSymbol.toStdString(), QSize(mark, mark), markColor, ratio));
    x += mark + points(itemSpacing);

    // The type symbol, in blue, centred in its frame.
    const int column = points(itemTypeColumn);
    // The symbol may not outgrow its column: a mark of 24 in a column of 20 is drawn at 20, a mark
    // of 16 stays 16 and is centred with 2 on either side.
    const int side = std::min(column, mark);
    const QColor blue = DesignStyle::resolve(SystemColor::blue, widget);
    const QString typeSymbol = index.data(SharedItemListModel::typeSymbolRole).toString();
    painter->drawPixmap(
        QRect(x + (column - side) / 2, top + (metrics.height() - side) / 2, side, side),
        SymbolIcons::pixmap(typeSymbol.toStdString(), QSize(side, side), selected ? text : blue, ratio));
    x += column + points(itemSpacing);

    // The views count on the trailing side.
    const QFont smallFont = itemCaption2Font();
    const QString views = index.data(SharedItemListModel::viewsRole).toString();
    const int viewsRight = rect.right() - points(itemSideInset);
    const int viewsLeft = viewsRight - itemViewsWidth(views);
    painter->setFont(smallFont);
    painter->setPen(secondary);
    painter->drawText(QRect(viewsLeft, top, itemViewsWidth(views) + 1, metrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, views);

    // With the count starting at 400 and x at 60, a gap of 8 leaves 332. In a very narrow row the
    // result would turn negative, so it stops at 0.
    const int textWidth = std::max(0, viewsLeft - points(itemSpacing) - x);
    // Both are needed: the list has to ask for redaction and this row has to be marked sensitive.
    const bool hidden = itemHidesPrivateRows(widget) && index.data(SharedItemListModel::privacySensitiveRole).toBool();

    // The preview, masked as the model presents it.
    RedactedPreviewPresentation presentation;
    presentation.text = index.data(Qt::DisplayRole).toString().toStdString();
    presentation.isMasked = index.data(RedactedPreviewTextDelegate::maskedRole).toBool();
    const auto style = itemPreviewStyle();
    const QStringList lines =
        RedactedPreviewTextLayout::lines(presentation, font, textWidth, style.lineLimit, style.truncation);
    const int lineCount = std::max<qsizetype>(1, lines.size());
    const QRectF previewRect(x, top, textWidth, metrics.height() * lineCount);
    // The placeholder covers as many lines as the real preview would, so the detail line below
    // stays where it is.
    if (hidden) {
        RedactedPreviewTextLayout::paintPlaceholder(*painter, previewRect, font, lineCount, secondary);
    } else {
        painter->setPen(text);
        RedactedPreviewTextLayout::paint(*painter, previewRect, presentation, font, style.lineLimit, style.truncation,
                                         false);
    }

    // The detail line: time • size, and the pin.
    const QFont detailFont = itemCaptionFont();
    const QFontMetrics detailMetrics(detailFont);
    const int detailTop = top + metrics.height() * lineCount + points(itemLineSpacing);
    const QString detail = index.data(SharedItemListModel::timeRole).toString() + QStringLiteral("  ") +
                           QString::fromUtf8(SharedItemRowModel::separator.data(),
                                             static_cast<qsizetype>(SharedItemRowModel::separator.size())) +
                           QStringLiteral("  ") + index.data(SharedItemListModel::sizeRole).toString();
    painter->setFont(detailFont);
    painter->setPen(secondary);
    const QString elided = detailMetrics.elidedText(detail, Qt::ElideRight, textWidth);
    painter->drawText(QRect(x, detailTop, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, elided);
    if (index.data(SharedItemListModel::pinnedRole).toBool()) {
        const int pinSide = SymbolIcons::symbolSize(detailFont);
        // Measured on the elided string, since the full text may be wider than what was drawn and
        // would push the pin too far right.
        const int pinLeft = x + detailMetrics.horizontalAdvance(elided) + points(6);
        const QColor orange = DesignStyle::resolve(SystemColor::orange, widget);
        painter->drawPixmap(
            QRect(pinLeft, detailTop + (detailMetrics.height() - pinSide) / 2, pinSide, pinSide),
            SymbolIcons::pixmap(std::string(SharedItemRowModel::pinSymbol), QSize(pinSide, pinSide), orange, ratio));
    }
    // The view hands the same painter to the next row, so pen, brush, font and render hint must
    // not leak out.
    painter->restore();
}

} // namespace velmora
