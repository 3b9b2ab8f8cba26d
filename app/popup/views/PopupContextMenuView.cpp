/*
 * Draws a menu card, finds the row under the pointer, scrolls it and describes it to assistive
 * technologies. The card's setContent turns the menu state into a list of lines; painting, hit
 * testing and the accessible rows all read that list with the same heights and scroll offset, so
 * they agree on where a row is. Mouse input changes no menu state here: it goes out through the
 * callbacks, and its effect comes back with a later setContent. PopupContextMenuView hosts a card
 * inside the popup's window, over a catcher for presses beside it, and reports its geometry.
 */
#include "app/popup/views/PopupContextMenuView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/menus/PopupMenuPlacement.hpp"
#include "app/popup/views/MenuOutsideClickCatcher.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using CardLine = PopupContextMenu::Line;
using CardPresentation = PopupContextMenu::Presentation;

// No colour means the row has no special one, so the widget's palette text colour is used.
QColor contextMenuInk(const std::optional<RGBAColor>& color, const QWidget* widget) {
    if (color) return DesignStyle::toQColor(*color);
    return widget->palette().color(QPalette::WindowText);
}

QColor contextMenuSecondaryInk(const QWidget* widget) {
    return DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(DesignStyle::environmentOf(widget)), widget);
}

// The card's surface: the window's own colour under the menu tint, so that
// nothing of the popup shows through the card.
QColor contextMenuSurface(const QWidget* widget, ColorScheme scheme) {
    const QColor base = widget->palette().color(QPalette::Window);
    const QColor tint = DesignStyle::toQColor(PopupContextMenu::cardFill(scheme));
    // Ordinary blending per channel, with the result made opaque. A base of 1.0 under a tint of
    // 0.5 at alpha 0.2 gives 1.0 * 0.8 + 0.5 * 0.2 = 0.9.
    const double a = tint.alphaF();
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + tint.redF() * a),
                            static_cast<float>(base.greenF() * (1 - a) + tint.greenF() * a),
                            static_cast<float>(base.blueF() * (1 - a) + tint.blueF() * a), 1.0f);
}

// One row of a card as assistive technologies see it: its spoken title
// (", submenu" after a submenu's), selected while lit.
class ContextMenuRowAccessible final : public QAccessibleInterface {
public:
    // Keeps the row's number and not a pointer to its line, because setContent replaces the lines
    // while this object lives on. Each query looks the line up afresh.
    ContextMenuRowAccessible(PopupContextMenuCard* card, int rowNumber) : card_(card), rowNumber_(rowNumber) {}

    // Turns false when the card is gone or now has too few rows, and true again if the rows come
    // back.
    bool isValid() const override { return card_ != nullptr && line() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return card_ != nullptr ? card_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(card_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QString text(QAccessible::Text kind) const override {
        const PopupContextMenu::Line* row = line();
        // Only the name is answered; other kinds of text and a vanished row give an empty string.
        if (kind != QAccessible::Name || row == nullptr) return {};
        const PopupContextMenu::Look look = PopupContextMenu::look(*row->row);
        return QString::fromStdString(look.spokenTitle + (look.isSubmenu ? ", submenu" : ""));
    }
    QRect rect() const override {
        const auto index = lineIndex();
        if (card_ == nullptr || !index) return {};
        // lineTop counts from the top of the content, so the scroll offset is taken off before
        // mapping to the screen. A row scrolled out of view therefore gets a box outside the card.
        const double top = card_->lineTop(*index) - card_->scrollOffset();
        const QPoint origin = card_->mapToGlobal(QPoint(0, static_cast<int>(top)));
        return {origin, QSize(card_->width(), static_cast<int>(PopupContextMenu::lineHeight(*line(), card_->rowHeight())))};
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        const PopupContextMenu::Line* row = line();
        // Uses the same test as the painter, so the spoken selection matches the highlight on
        // screen.
        state.selected = row != nullptr && card_->isLit(*row);
        return state;
    }

private:
    // The line of the card's `rowNumber_`-th row.
    std::optional<std::size_t> lineIndex() const {
        if (card_ == nullptr) return std::nullopt;
        int seen = 0;
        const auto& lines = card_->lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind != CardLine::Kind::row) continue;
            if (seen++ == rowNumber_) return i;
        }
        return std::nullopt;
    }
    // The pointer goes into the card's current lines and is good only until the next setContent,
    // so callers use it at once and do not store it.
    const PopupContextMenu::Line* line() const {
        const auto index = lineIndex();
        return index ? &card_->lines()[*index] : nullptr;
    }

    QPointer<PopupContextMenuCard> card_;
    int rowNumber_;
};

// A card with its rows as children.
class ContextMenuCardAccessible final : public QAccessibleWidget {
public:
    explicit ContextMenuCardAccessible(PopupContextMenuCard* card) : QAccessibleWidget(card, QAccessible::PopupMenu) {}
    // The rows were handed to Qt's accessibility registry, which deletes them by id; deleting the
    // objects directly would leave stale ids behind.
    ~ContextMenuCardAccessible() override {
        for (const auto id : rows_) QAccessible::deleteAccessibleInterface(id);
    }

    // Counted from the current lines on each call, since the card's content changes under this
    // object.
    int childCount() const override {
        int count = 0;
        for (const auto& line : card()->lines()) count += line.kind == CardLine::Kind::row ? 1 : 0;
        return count;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Rows are made on first request and in order, so rows_[n] stands for row n. Asking first
        // for child 2 creates 0, 1 and 2. Entries are kept when the menu shrinks and serve again
        // when it grows; the check above hides the surplus meanwhile.
        while (static_cast<int>(rows_.size()) <= index) {
            auto* row = new ContextMenuRowAccessible(card(), static_cast<int>(rows_.size()));
            rows_.push_back(QAccessible::registerAccessibleInterface(row));
        }
        return QAccessible::accessibleInterface(rows_[static_cast<std::size_t>(index)]);
    }
    // Searches only rows already created by child(); for anything else the answer is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (QAccessible::accessibleInterface(rows_[i]) == child) return static_cast<int>(i);
        }
        return -1;
    }

private:
    PopupContextMenuCard* card() const { return static_cast<PopupContextMenuCard*>(widget()); }
    mutable std::vector<QAccessible::Id> rows_;
};

// The class name is checked before the cast, which is what makes the static_cast here and in
// card() valid. Null tells Qt that this factory has nothing for the object.
QAccessibleInterface* contextMenuAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("velmora::PopupContextMenuCard") && object != nullptr && object->isWidgetType()) {
        return new ContextMenuCardAccessible(static_cast<PopupContextMenuCard*>(object));
    }
    return nullptr;
}

} // namespace

// hoverSpace is the widget in whose coordinates hover points are reported. mapTo needs it to be an
// ancestor of the card.
PopupContextMenuCard::PopupContextMenuCard(QWidget* hoverSpace, QWidget* parent)
    : QWidget(parent), hoverSpace_(hoverSpace) {
    // A function-local static runs its initialiser once, so further cards do not install the
    // factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(contextMenuAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    // Without tracking, moves would arrive only while a button is held, and plain hovering would
    // highlight nothing.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The effect belongs to the card. PopupContextMenuPanel takes it off again, as its window has
    // no room around the card.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 84));
    setGraphicsEffect(shadow);
}

void PopupContextMenuCard::setContent(const PopupContextMenuState& state, PopupContextMenu::Presentation presentation,
                                      double rowHeight, PopupContextMenuCallbacks callbacks) {
    // Both comparisons need the old state and so must come before state_ is overwritten.
    const std::optional<int> previousHighlight = state_.highlighted;
    const bool pageChanged = state_.page() != state.page() || state_.filter != state.filter;
    state_ = state;
    presentation_ = presentation;
    rowHeight_ = rowHeight;
    callbacks_ = std::move(callbacks);
    // Built from the card's own copy of the state, not from the argument, because painting and hit
    // testing read the lines long after the caller's state may be gone.
    lines_ = PopupContextMenu::lines(state_, presentation_);
    setObjectName(QString::fromStdString(PopupContextMenu::accessibilityIdentifier(presentation_)));
    setAccessibleName(QString::fromStdString(PopupContextMenu::accessibilityLabel(state_, presentation_)));
    // Another page or filter starts at the top. Otherwise the offset survives, so a mere highlight
    // change does not make the card jump.
    if (pageChanged) scroll_ = 0;
    // The new content may be shorter than the old, which would leave the offset past its end.
    clampScroll();
    // Only the keyboard scrolls the card, and only as far as needed to show the row.
    if (state_.highlightCameFromKeyboard && state_.highlighted && state_.highlighted != previousHighlight) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const CardLine& line = lines_[i];
            if (line.kind == CardLine::Kind::row && line.index == *state_.highlighted) {
                scrollToLine(i);
                break;
            }
        }
    }
    update();
}

// Gives the line's top in content coordinates, before scrolling. Passing lines_.size() gives the
// bottom of the last line, which contentHeight relies on. With padding 6 and three lines of 24,
// lineTop(2) is 54 and the content height is 84.
double PopupContextMenuCard::lineTop(std::size_t line) const {
    double y = PopupContextMenu::verticalPadding;
    for (std::size_t i = 0; i < line && i < lines_.size(); ++i) y += PopupContextMenu::lineHeight(lines_[i], rowHeight_);
    return y;
}

double PopupContextMenuCard::contentHeight() const {
    return lineTop(lines_.size()) + PopupContextMenu::verticalPadding;
}

void PopupContextMenuCard::clampScroll() {
    // Content of 300 in a card of 200 allows offsets from 0 to 100. The lower bound of 0 keeps the
    // range valid when everything fits, and rounding up keeps the last fraction of a pixel
    // reachable.
    const int most = std::max(0, static_cast<int>(std::ceil(contentHeight())) - height());
    scroll_ = std::clamp(scroll_, 0, most);
}

// Moves by the least amount that shows the whole line, and not at all if it is already in view. In
// a card 200 high at offset 0, a line from 190 to 214 gives offset 14. The index must be below
// lines_.size().
void PopupContextMenuCard::scrollToLine(std::size_t line) {
    const double top = lineTop(line);
    const double bottom = top + PopupContextMenu::lineHeight(lines_[line], rowHeight_);
    if (top < scroll_) {
        // The first row comes back with the padding above it.
        scroll_ = line == 0 ? 0 : static_cast<int>(std::floor(top));
    } else if (bottom > scroll_ + height()) {
        scroll_ = static_cast<int>(std::ceil(bottom - height()));
    }
    clampScroll();
}

// Takes a point in card coordinates and returns an index into lines_. Padding, separators, headers
// and other lines that are not rows give nothing.
std::optional<std::size_t> PopupContextMenuCard::rowLineAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= width()) return std::nullopt;
    const double y = point.y() + scroll_;
    double top = PopupContextMenu::verticalPadding;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const double height = PopupContextMenu::lineHeight(lines_[i], rowHeight_);
        // The top edge belongs to a line and the bottom edge to the next, so a point on the border
        // matches exactly one of them.
        if (y >= top && y < top + height) {
            if (lines_[i].kind == CardLine::Kind::row) return i;
            return std::nullopt;
        }
        top += height;
    }
    return std::nullopt;
}

bool PopupContextMenuCard::isLit(const CardLine& line) const { return isHighlighted(line); }

bool PopupContextMenuCard::isHighlighted(const CardLine& line) const {
    // The highlighted index depends on the presentation and on whether the line is a root row, so
    // it is asked for per line and not once for the card.
    const auto index = PopupContextMenu::highlightedIndex(state_, presentation_, line.isRootRow);
    return index && *index == line.index;
}

void PopupContextMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    const ColorScheme scheme = environment.colorScheme;
    // Half a pixel inwards, the one-pixel border drawn at the end falls on whole pixels and stays
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, PopupContextMenu::cornerRadius, PopupContextMenu::cornerRadius);
    painter.fillPath(shape, contextMenuSurface(this, scheme));
    // Rows that are partly scrolled out are cut at the rounded corners.
    painter.setClipPath(shape);

    const QFont body = DesignStyle::font(FontSpec::style(TextStyle::body));
    const QFont bodyMedium = DesignStyle::font(FontSpec::style(TextStyle::body, FontWeight::medium));
    const QFont caption = DesignStyle::font(FontSpec::style(TextStyle::caption));
    const QFont captionSemibold = DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold));
    const QColor secondary = contextMenuSecondaryInk(this);
    const double w = width();
    // Built at height 0 and shifted down to each lit row.
    const QRectF highlightArea(PopupContextMenu::rowInset, 0, w - 2 * PopupContextMenu::rowInset, rowHeight_);
    const QColor accent =
        DesignStyle::toQColor(PopupContextMenu::resolvedHighlightAccent(scheme, environment.contrast, std::nullopt));

    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const CardLine& line = lines_[i];
        const double top = lineTop(i) - scroll_;
        const double h = PopupContextMenu::lineHeight(line, rowHeight_);
        // Lines wholly above or below the card are skipped; one that is partly visible is still
        // drawn and clipped.
        if (top + h < 0 || top > height()) continue;
        const double textLeft = PopupContextMenu::textPadding;
        const double textWidth = w - 2 * PopupContextMenu::textPadding;
        switch (line.kind) {
        case CardLine::Kind::separator: {
            QColor ink = palette().color(QPalette::WindowText);
            ink.setAlphaF(0.12);
            painter.setPen(QPen(ink, 1));
            // The middle of a pixel row keeps the line sharp: a top of 40 and a height of 10 give
            // 45.5.
            const double y = std::floor(top + h / 2) + 0.5;
            painter.drawLine(QPointF(PopupContextMenu::rowPadding, y), QPointF(w - PopupContextMenu::rowPadding, y));
            break;
        }
        case CardLine::Kind::scopeHeader: {
            painter.setFont(captionSemibold);
            painter.setPen(secondary);
            const QString text = QFontMetricsF(captionSemibold).elidedText(QString::fromStdString(line.text),
                                                                           Qt::ElideRight, textWidth);
            painter.drawText(QRectF(textLeft, top, textWidth, h), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case CardLine::Kind::filter: {
            const int symbol = 16;
            const QPixmap icon = SymbolIcons::pixmap("line.3.horizontal.decrease",
                                                     QSize(SymbolIcons::symbolSize(caption), SymbolIcons::symbolSize(caption)),
                                                     secondary, devicePixelRatioF());
            // The pixmap is made for the screen's pixel ratio, so its raw size may be a multiple
            // of the size it takes on the card. Centring needs the latter.
            const QSizeF iconSize = icon.deviceIndependentSize();
            painter.drawPixmap(QPointF(textLeft + (symbol - iconSize.width()) / 2, top + (h - iconSize.height()) / 2),
                               icon);
            painter.setFont(bodyMedium);
            painter.setPen(secondary);
            // The icon is centred in a slot 16 wide, and with the gap of 8 the text starts 24
            // after the padding, whatever the icon's own width.
            const double left = textLeft + symbol + 8;
            // Elided on the left, unlike the other lines, so the end of a long filter stays
            // visible.
            const QString text = QFontMetricsF(bodyMedium).elidedText(QString::fromStdString(line.text), Qt::ElideLeft,
                                                                      w - left - PopupContextMenu::textPadding);
            painter.drawText(QRectF(left, top, w - left - PopupContextMenu::textPadding, h),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case CardLine::Kind::empty: {
            painter.setFont(body);
            painter.setPen(secondary);
            const QString text =
                QFontMetricsF(body).elidedText(QString::fromStdString(line.text), Qt::ElideRight, textWidth);
            painter.drawText(QRectF(textLeft, top, textWidth, h), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        }
        case CardLine::Kind::row: {
            const PopupContextMenu::Look look = PopupContextMenu::look(*line.row);
            const bool lit = isHighlighted(line);
            if (lit) {
                QPainterPath fill;
                fill.addRoundedRect(highlightArea.translated(0, top), PopupContextMenu::rowCornerRadius,
                                    PopupContextMenu::rowCornerRadius);
                painter.fillPath(fill, accent);
            }
            // The ink depends on the highlight, as the text must stay readable on the accent fill
            // drawn just before.
            const QColor ink = contextMenuInk(
                PopupContextMenu::rowForegroundStyle(lit, look.isDestructive, scheme, environment.contrast), this);
            const double left = PopupContextMenu::rowInset + PopupContextMenu::rowPadding;
            double right = w - PopupContextMenu::rowInset - PopupContextMenu::rowPadding;
            if (look.isSubmenu) {
                const auto chevronColor = PopupContextMenu::submenuChevronStyle(lit, scheme, environment.contrast);
                const int side = SymbolIcons::symbolSize(captionSemibold);
                const QPixmap chevron = SymbolIcons::pixmap("chevron.right", QSize(side, side),
                                                            chevronColor ? DesignStyle::toQColor(*chevronColor)
                                                                         : secondary,
                                                            devicePixelRatioF());
                const QSizeF size = chevron.deviceIndependentSize();
                painter.drawPixmap(QPointF(right - size.width(), top + (h - size.height()) / 2), chevron);
                // The right limit moves in by the chevron and a gap of 8, so a long title is
                // elided before it reaches the chevron.
                right -= size.width() + 8;
            }
            painter.setFont(body);
            painter.setPen(ink);
            const QString title = QFontMetricsF(body).elidedText(QString::fromStdString(look.visibleTitle),
                                                                 Qt::ElideRight, right - left);
            painter.drawText(QRectF(left, top, right - left, h), Qt::AlignLeft | Qt::AlignVCenter, title);
            break;
        }
        }
    }
    // The border comes last, over the row fills, and without the clip, which runs along the middle
    // of the stroke and would cut away its outer half.
    painter.setClipping(false);
    painter.setPen(QPen(DesignStyle::toQColor(PopupContextMenu::cardBorder(scheme)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void PopupContextMenuCard::mouseMoveEvent(QMouseEvent* event) {
    // Accepted even where there is no row, so the move does not pass on to the parent widget.
    event->accept();
    const auto found = rowLineAt(event->position().toPoint());
    // Over a separator or padding nothing is reported, so this card leaves the last highlight as
    // it is.
    if (!found) return;
    const CardLine& line = lines_[*found];
    const QPointF inSpace = mapTo(hoverSpace_, event->position().toPoint());
    const PopupPoint point{inSpace.x(), inSpace.y()};
    // Root rows have handlers of their own only on the separate root card. On other cards, or when
    // that handler is not set, they use the general one.
    const bool rootCardRow = presentation_.kind == CardPresentation::Kind::rootCard && line.isRootRow;
    if (rootCardRow && callbacks_.onHoverRootRow) {
        callbacks_.onHoverRootRow(line.index, point);
    } else if (callbacks_.onHoverRow) {
        callbacks_.onHoverRow(line.index, point);
    }
}

void PopupContextMenuCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Pressing another button clears the remembered line, so a left press interrupted that way no
    // longer activates a row.
    pressedLine_ = event->button() == Qt::LeftButton ? rowLineAt(event->position().toPoint()) : std::nullopt;
}

void PopupContextMenuCard::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const auto pressed = pressedLine_;
    // Cleared before any callback runs, so one press can activate at most once.
    pressedLine_.reset();
    if (event->button() != Qt::LeftButton || !pressed) return;
    // The release must land on the pressed line: pressing one row and letting go over another does
    // nothing. As the hit test reads the current lines, a match also proves the index is still
    // valid if setContent ran in between.
    if (rowLineAt(event->position().toPoint()) != pressed) return;
    const CardLine& line = lines_[*pressed];
    const bool rootCardRow = presentation_.kind == CardPresentation::Kind::rootCard && line.isRootRow;
    if (rootCardRow && callbacks_.onActivateRootRow) {
        callbacks_.onActivateRootRow(line.index);
    } else if (callbacks_.onActivateRow) {
        callbacks_.onActivateRow(line.index);
    }
}

void PopupContextMenuCard::wheelEvent(QWheelEvent* event) {
    // Accepted even at the end of the scroll range; otherwise the wheel would go on to what lies
    // beneath the menu.
    event->accept();
    const int before = scroll_;
    // Exact pixel deltas are preferred. A usual wheel notch reports an angle of 120 and so scrolls
    // 30 pixels; turning the wheel up gives positive values, which lower the offset.
    scroll_ -= event->pixelDelta().isNull() ? event->angleDelta().y() / 4 : event->pixelDelta().y();
    clampScroll();
    if (scroll_ != before) update();
}

void PopupContextMenuCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A taller card allows less scrolling, so an offset that was valid before may now be too
    // large.
    clampScroll();
}

PopupContextMenuView::PopupContextMenuView(QWidget* parent)
    : QWidget(parent), catcher_(new MenuOutsideClickCatcher(this)), card_(new PopupContextMenuCard(this, this)) {
    setObjectName(QStringLiteral("popup.context-menu"));
    setAccessibleName(QStringLiteral("Actions for this clip"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The card must lie above the catcher, which covers the whole view, or presses on rows would
    // count as presses outside.
    card_->raise();
}

void PopupContextMenuView::setState(const PopupContextMenuState& state, double width, double rowHeight,
                                    PopupContextMenuCallbacks callbacks) {
    // All of this is stored first because placeCard and reportGeometry read the members, not the
    // arguments.
    state_ = state;
    width_ = width;
    rowHeight_ = rowHeight;
    callbacks_ = std::move(callbacks);
    catcher_->onClose = callbacks_.onClose;
    catcher_->onSpringDrag = callbacks_.onSpringDrag;
    catcher_->onSpringRelease = callbacks_.onSpringRelease;
    catcher_->onSecondaryPressBeneath = callbacks_.onSecondaryPressBeneath;
    PopupContextMenuCallbacks forCard = callbacks_;
    // In the window the root rows report like any other row.
    forCard.onHoverRootRow = nullptr;
    forCard.onActivateRootRow = nullptr;
    // Placed before the content is set, so that scrolling to a highlighted row uses the card's new
    // height.
    placeCard();
    // Skipped while the card is turned off, but the catcher keeps its handlers and stays in use.
    if (drawsCard_) card_->setContent(state, {CardPresentation::Kind::coordinator, true}, rowHeight, std::move(forCard));
    reportGeometry();
}

// The anchor is in window coordinates and the card in the view's, so the view's origin is
// subtracted. With the view at (0, 40) in the window, an anchor of (120, 200) becomes (120, 160).
// Before the first setState only the catcher is sized.
void PopupContextMenuView::placeCard() {
    catcher_->setGeometry(rect());
    if (!state_) return;
    const QPoint origin = window() != nullptr ? mapTo(window(), QPoint(0, 0)) : QPoint(0, 0);
    const bool onSubmenu = state_->page().kind == PopupContextMenuState::Page::Kind::submenu;
    // One card serves both levels here, so its size follows the page now open.
    const PopupSize size = onSubmenu ? PopupContextMenu::submenuSize(*state_, width_, rowHeight_)
                                     : PopupContextMenu::naturalRootSize(*state_, width_, rowHeight_);
    const PopupMenuPlacementLayout layout{{state_->anchor.x - origin.x(), state_->anchor.y - origin.y()}, size};
    const PopupRect placed = layout.place({{0, 0}, {static_cast<double>(width()), static_cast<double>(height())}});
    card_->setGeometry(QRectF(placed.minX(), placed.minY(), placed.size.width, placed.size.height).toRect());
}

void PopupContextMenuView::setDrawsCard(bool drawsCard) {
    drawsCard_ = drawsCard;
    card_->setVisible(drawsCard);
    // Forgetting the last report makes the next one go out after the card is turned on again, even
    // if nothing has moved.
    if (!drawsCard) reported_.reset();
}

// Describes the view itself: its place in the window, its size and the row measures. The placed
// boxes are not filled in here; PopupContextMenuPanels::sync adds those to the base it is given.
PopupContextMenuState::HitGeometry PopupContextMenuView::baseGeometry() const {
    const QPoint origin = window() != nullptr ? mapTo(window(), QPoint(0, 0)) : QPoint(0, 0);
    PopupContextMenuState::HitGeometry base;
    base.containerOrigin = {static_cast<double>(origin.x()), static_cast<double>(origin.y())};
    base.containerSize = {static_cast<double>(width()), static_cast<double>(height())};
    base.width = width_;
    base.rowHeight = rowHeight_;
    return base;
}

void PopupContextMenuView::reportGeometry() {
    // With the card turned off the view stays silent, so its geometry cannot overwrite the one the
    // panels report.
    if (!state_ || !callbacks_.onGeometryChange || !drawsCard_) return;
    const PopupContextMenuState::HitGeometry base = baseGeometry();
    // An unchanged geometry is still sent when the state carries none, as after a new menu opens
    // in the same place.
    if (reported_ == base && state_->hitGeometry) return;
    // Remembered before the call, so that a listener which stores the geometry and calls setState
    // again ends here instead of looping.
    reported_ = base;
    callbacks_.onGeometryChange(base);
}

void PopupContextMenuView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCard();
    reportGeometry();
}

// A move alone changes the view's origin in the window, and with it the card's place and the
// reported geometry, though the size stays the same.
void PopupContextMenuView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeCard();
    reportGeometry();
}

} // namespace velmora
