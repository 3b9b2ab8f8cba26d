/*
 * Draws a card with a header, a divider and a scrolling list of category rows over its parent, and
 * turns clicks into the two callbacks it was given. setState stores the new state and queues at
 * most one rebuild, which replaces the row widgets, sizes the list and the card, and scrolls to
 * the highlighted row. A row keeps only the model row it was built from, so a moved highlight or
 * check also goes through a rebuild. The card and rows pick their colours while painting; the
 * header's colour sits in its palette, and restyle() renews it.
 */
#include "app/popup/views/PopupCustomCategoryPicker.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/controls/PopupCustomCategoryPickerModel.hpp"
#include "app/popup/menus/PopupActionPanel.hpp"
#include "app/popup/views/PopupFilterMenu.hpp"
#include "app/popup/views/PopupMenuButton.hpp"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

using PickerModel = PopupCustomCategoryPickerModel;

// The first two place the card from the overlay's top and right edges; the row paddings and
// spacing serve both the size hint and the painting of a row, which must agree or titles are cut
// too early.
constexpr int pickerTopInset = 92;
constexpr int pickerTrailingInset = 16;
constexpr int pickerRowHorizontalPadding = 8;
constexpr int pickerRowVerticalPadding = 5;
constexpr int pickerRowSpacing = 6;

// The text colour of a list row: the action panel's, never destructive; the primary text
// colour where that gives none.
QColor pickerRowInk(bool highlighted, const QWidget& widget) {
    const auto ink = PopupActionPanel::rowForegroundStyle(highlighted, false, DesignStyle::colorSchemeOf(&widget));
    return ink ? DesignStyle::toQColor(*ink) : widget.palette().color(QPalette::WindowText);
}

QColor pickerSecondaryInk(const QWidget& widget) {
    return DesignStyle::foreground(VLSecondaryText::resolve(DesignStyle::environmentOf(&widget)), &widget);
}

// The card: an opaque rounded rectangle with a hairline inside its edge.
class PickerCard final : public QWidget {
public:
    explicit PickerCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = DesignStyle::colorSchemeOf(this) == ColorScheme::dark;
        const QColor fill = dark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor::fromRgbF(0.946f, 0.95f, 0.954f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.14f);
        // A 0.5 wide pen is centred on its path, so insetting the path by 0.25 puts the stroke
        // between 0 and 0.5 from the edge and none of it is clipped.
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        painter.setPen(QPen(edge, 0.5));
        painter.drawPath(inside);
    }
};

class PickerDivider final : public QWidget {
public:
    explicit PickerDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.12f);
        QPainter(this).fillRect(rect(), ink);
    }
};

// One row: the check glyph (holding its place when not shown), the title, and the accent
// highlight behind both while the keyboard is on it.
class PickerRow final : public QAbstractButton {
public:
    PickerRow(PickerModel::Row row, QWidget* parent) : QAbstractButton(parent), row_(std::move(row)) {
        // Rows never take the keyboard focus, even when clicked; the highlight comes from the
        // model row, not from Qt's focus.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setText(QString::fromStdString(row_.title));
        setAccessibleName(text());
        setCheckable(false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The painted title may be elided, so the label is offered as a tooltip. The row without a
        // label gets none.
        if (row_.label) setToolTip(QString::fromStdString(*row_.label));
    }

    const PickerModel::Row& row() const { return row_; }

    QSize sizeHint() const override {
        const QFontMetrics metrics(textFont());
        return {glyphSide() + pickerRowSpacing + metrics.horizontalAdvance(text()) + 2 * pickerRowHorizontalPadding,
                metrics.height() + 2 * pickerRowVerticalPadding};
    }
    // A minimum width of 0 lets a long title shrink to the list's width and be elided in painting.
    // The hint's full width as a minimum would push the list past the viewport, which has no
    // horizontal scroll bar.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (row_.highlighted) {
            const auto environment = DesignStyle::environmentOf(this);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, DesignStyle::toQColor(SettingsTheme::accent(environment.colorScheme,
                                                                                environment.contrast)));
        }
        const QColor ink = pickerRowInk(row_.highlighted, *this);
        const int glyph = glyphSide();
        const QRect glyphRect(pickerRowHorizontalPadding, (height() - glyph) / 2, glyph, glyph);
        if (row_.checked) {
            painter.drawPixmap(glyphRect, SymbolIcons::pixmap("checkmark", glyphRect.size(), ink, devicePixelRatioF()));
        }
        // QRect::right() is the last pixel inside the rectangle, hence the added 1. With a glyph
        // of 10 the rectangle spans 8 to 17 and the text starts at 17 + 1 + 6 = 24, the same with
        // or without a check, so titles line up.
        const int textLeft = glyphRect.right() + 1 + pickerRowSpacing;
        const QRect textRect(textLeft, 0, width() - textLeft - pickerRowHorizontalPadding, height());
        painter.setFont(textFont());
        painter.setPen(ink);
        const QString shown = QFontMetrics(textFont()).elidedText(text(), Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    static QFont textFont() { return DesignStyle::font(FontSpec::style(TextStyle::subheadline)); }
    static int glyphSide() {
        return SymbolIcons::symbolSize(DesignStyle::font(FontSpec::style(TextStyle::caption2, FontWeight::semibold)));
    }

    PickerModel::Row row_;
};

} // namespace

PopupCustomCategoryPicker::PopupCustomCategoryPicker(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("velmora-popup.custom-category-picker-backdrop");
    // The backdrop paints nothing itself, so the popup's content stays visible around the card.
    setAttribute(Qt::WA_NoSystemBackground);
    card_ = new PickerCard(this);
    card_->setObjectName(PickerModel::identifier);
    card_->setAccessibleName(PickerModel::headerTitle);
    // With the width fixed, the later adjustSize() changes only the card's height.
    card_->setFixedWidth(static_cast<int>(PickerModel::cardWidth));
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.18f));
    card_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(8, 0, 4, 0);
    header_ = new QLabel(PickerModel::headerTitle, card_);
    header_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold)));
    headerRow->addWidget(header_);
    headerRow->addStretch(1);
    close_ = new PopupMenuButton(card_);
    close_->setObjectName("velmora-popup.custom-category-picker.close");
    close_->setAccessibleName("Close");
    close_->setToolTip("Close");
    PopupMenuButton::Look closeLook;
    closeLook.symbol = "xmark";
    closeLook.symbolPointSize = 9;
    closeLook.tint = [](const QWidget& widget) { return pickerSecondaryInk(widget); };
    close_->setLook(std::move(closeLook));
    // The callback is looked up at the click and may be empty; closing this way chooses nothing.
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (actions_.dismiss) actions_.dismiss();
    });
    headerRow->addWidget(close_);
    column->addLayout(headerRow);
    column->addWidget(new PickerDivider(card_));

    scroll_ = new QScrollArea(card_);
    scroll_->setObjectName("velmora-popup.custom-category-picker.list");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    listContent_ = new QWidget(scroll_);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(4, 0, 4, 0);
    listLayout_->setSpacing(2);
    scroll_->setWidget(listContent_);
    // Given to the scroll area, the list would fill its background: the card's own fill shows instead.
    listContent_->setAutoFillBackground(false);
    column->addWidget(scroll_);

    // The overlay is in no layout of its parent, so it takes the parent's rectangle once here and
    // then follows its resizes through the event filter.
    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // Needs header_ to exist already. The picker then starts hidden, and setState() does not show
    // it, so showing it is up to its owner.
    restyle();
    hide();
}

void PopupCustomCategoryPicker::setState(const CustomCategoryPickerState& state,
                                         const std::optional<std::string>& selectedLabel) {
    // The test for existing rows lets the first call build the list even when the given state
    // equals the default one.
    const bool same = state == state_ && selectedLabel == selected_ && !rows_.empty();
    state_ = state;
    selected_ = selectedLabel;
    // A rebuild already queued reads state_ and selected_ when it runs, so three calls in one turn
    // of the event loop give one rebuild with the last values.
    if (same || rebuildQueued_) return;
    // Rows are built on the next turn of the event loop, never inside the focus or window
    // change that brought the new state: widgets made while a window closes corrupt its focus chain.
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rebuilding, so that a setState() call made from here on can queue the
            // next rebuild.
            rebuildQueued_ = false;
            rebuildRows();
        },
        Qt::QueuedConnection);
}

// Replaces every row and measures the list anew. It also positions the card, since the card's
// height follows the number of rows.
void PopupCustomCategoryPicker::rebuildRows() {
    // The old rows leave the list at once; they are deleted once their events are done.
    for (QWidget* row : rows_) {
        listLayout_->removeWidget(row);
        row->hide();
        // Deletion is deferred because a row may still have events pending, its own click among
        // them. Removing and hiding it first keeps it out of the new layout and off the screen
        // until then.
        row->deleteLater();
    }
    rows_.clear();
    const auto rows = PickerModel::rows(state_, selected_, PopupFacetFont::maxWidth(), PopupFacetFont::measure());
    QWidget* highlighted = nullptr;
    highlightedRow_.reset();
    int index = 0;
    for (const auto& model : rows) {
        auto* row = new PickerRow(model, listContent_);
        row->setObjectName(QStringLiteral("velmora-popup.custom-category-picker.row.") + QString::number(index));
        // The label is captured by value, so the handler does not depend on the local model list,
        // which is gone after this method. The choice is reported before the dismissal. A
        // setState() call made by either callback only queues a rebuild, so the clicked row
        // outlives its handler.
        connect(row, &QAbstractButton::clicked, this, [this, label = model.label] {
            if (actions_.choose) actions_.choose(label);
            if (actions_.dismiss) actions_.dismiss();
        });
        listLayout_->addWidget(row);
        rows_.push_back(row);
        if (model.highlighted) {
            highlighted = row;
            highlightedRow_ = index;
        }
        ++index;
    }
    // Rows are 30 points apart; the list grows with them up to its cap, then scrolls.
    int natural = 0;
    for (QWidget* row : rows_) natural += row->sizeHint().height();
    // There is one gap fewer than there are rows, and max() keeps the count from going negative
    // with no rows. Three rows of 26 with a spacing of 2 need 78 + 4 = 82; under a cap of 70 the
    // list would be 70 high and scroll.
    natural += listLayout_->spacing() * std::max(0, static_cast<int>(rows_.size()) - 1);
    // The cap is worked out from the number of custom labels in the state, not from the number of
    // rows built.
    const int cap = static_cast<int>(std::lround(PickerModel::maxListHeight(state_.customLabels.size())));
    scroll_->setFixedHeight(std::min(natural, cap));
    scroll_->setVerticalScrollBarPolicy(natural > cap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    card_->adjustSize();
    // Keeps the right margin constant: in an overlay 400 wide, a card 200 wide starts at 400 - 16
    // - 200 = 184.
    card_->move(width() - pickerTrailingInset - card_->width(), pickerTopInset);
    if (highlighted != nullptr) {
        // The new rows have not been laid out yet. Without this step the list content would keep
        // its old size and the scroll position would be computed from stale row positions.
        listContent_->adjustSize();
        scroll_->ensureWidgetVisible(highlighted, 0, 0);
    }
}

void PopupCustomCategoryPicker::restyle() {
    QPalette ink = header_->palette();
    ink.setColor(QPalette::WindowText, pickerSecondaryInk(*this));
    header_->setPalette(ink);
}

// Watches the parent only for resizes and passes the event on, so the parent still handles it. The
// card has to be moved too, because its place depends on the overlay's width.
bool PopupCustomCategoryPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        card_->move(width() - pickerTrailingInset - card_->width(), pickerTopInset);
    }
    return QWidget::eventFilter(watched, event);
}

// The card does not handle presses itself, so one on its bare parts, such as the header, travels
// up to here; the geometry test keeps it from closing the picker. Accepting the event stops it
// from going on to the parent.
void PopupCustomCategoryPicker::mousePressEvent(QMouseEvent* event) {
    // A press anywhere off the card closes the picker and leaves the filter as it was.
    if (!card_->geometry().contains(event->position().toPoint()) && actions_.dismiss) actions_.dismiss();
    event->accept();
}

// The event still goes to QWidget after the restyle, so its normal handling is kept.
bool PopupCustomCategoryPicker::event(QEvent* event) {
    if (DesignStyle::isRestyleEvent(event)) restyle();
    return QWidget::event(event);
}

} // namespace velmora
