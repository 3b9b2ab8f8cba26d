/*
 * Draws a compact button from a `Look` and, when it has a builder, opens a menu below itself.
 * `contentSize` is the shared measure: `sizeHint` widens it to the hit area and `paintEvent`
 * centres the same box in whatever size the widget got, so the two must keep agreeing. Menus with
 * trailing checks draw through a proxy style that enlarges items in `sizeFromContents` and uses
 * that extra room in `drawControl`.
 */
#include "app/popup/views/PopupMenuButton.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace velmora {

namespace {

// The check's size and its gap to the edge; `sizeFromContents` and `drawControl` both use them and
// have to change together.
constexpr int trailingCheckSide = 14;
constexpr int trailingCheckInset = 8;
// The room above and below a section's heading: the style gives it only its text's height.
constexpr int sectionHeadingTop = 6;
constexpr int sectionHeadingBottom = 3;

// A separator that carries text is a section's heading; one without text is a plain line and keeps
// the style's own look.
bool isSectionHeading(const QStyleOptionMenuItem* item) {
    return item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator && !item->text.isEmpty();
}

// Draws a menu's choices without the style's own check (a sunken symbol, or a bullet in the
// symbol's column) and puts a check mark at the trailing edge of the chosen one. A section's
// heading stands clear of the menu's top edge and of the item above it.
class TrailingCheckMenuStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && isSectionHeading(item)) {
            QStyleOptionMenuItem heading(*item);
            // Takes back exactly what `sizeFromContents` added. A heading of 16 becomes 25 tall,
            // and its text is drawn in the 16 that start 6 below the top.
            heading.rect.adjust(0, sectionHeadingTop, 0, -sectionHeadingBottom);
            QProxyStyle::drawControl(element, &heading, painter, widget);
            return;
        }
        if (element != CE_MenuItem || item == nullptr || item->checkType == QStyleOptionMenuItem::NotCheckable) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The base style gets a copy that is not checkable, so it draws symbol, text and highlight
        // but no check. `item` keeps the real state for the mark below.
        QStyleOptionMenuItem plain(*item);
        plain.checkType = QStyleOptionMenuItem::NotCheckable;
        plain.checked = false;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        if (!item->checked) return;
        // A disabled item keeps the plain text colour even under the pointer.
        const bool selected = (item->state & State_Selected) != 0 && (item->state & State_Enabled) != 0;
        const QColor ink = item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // `right()` is the last pixel inside the rectangle: for an item 200 wide starting at 0 it
        // is 199, so the mark covers 177 to 190.
        const QRect glyph(item->rect.right() - trailingCheckInset - trailingCheckSide,
                          item->rect.center().y() - trailingCheckSide / 2, trailingCheckSide, trailingCheckSide);
        const qreal ratio = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
        painter->drawPixmap(glyph, SymbolIcons::pixmap("checkmark", glyph.size(), ink, ratio));
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && isSectionHeading(item)) {
            result.rheight() += sectionHeadingTop + sectionHeadingBottom;
            return result;
        }
        // Reserves 22 more for each checkable item, checked or not, so the mark has room beside
        // the text and the width stays the same when the choice changes.
        if (type == CT_MenuItem && item != nullptr && item->checkType != QStyleOptionMenuItem::NotCheckable) {
            result.rwidth() += trailingCheckSide + trailingCheckInset;
        }
        return result;
    }
};

} // namespace

PopupMenuButton::PopupMenuButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a builder a click opens nothing here, and the control acts as an ordinary button for
    // whoever connects to `clicked`.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (builder_) openMenu();
    });
}

PopupMenuButton::~PopupMenuButton() = default;

// The size hint depends on the look, so the layout has to ask again before the repaint is enough.
void PopupMenuButton::setLook(Look look) {
    look_ = std::move(look);
    updateGeometry();
    update();
}

void PopupMenuButton::setMenuBuilder(std::function<void(QMenu&)> builder) { builder_ = std::move(builder); }

QMenu* PopupMenuButton::openedMenu() const { return menu_; }

bool PopupMenuButton::isMenuOpen() const { return menu_ && menu_->isVisible(); }

// Font and style are set before the builder runs, and `popup` comes last because it sizes the menu
// from its items. It returns at once, so true means the menu was opened, not that a choice was
// made.
bool PopupMenuButton::openMenu() {
    if (!builder_ || !isEnabled() || !isVisible()) return false;
    if (menu_) {
        menu_->close();
        // Deleted later, not here, since this call may come from within an event the old menu is
        // still handling.
        menu_->deleteLater();
    }
    // A fresh menu each time: its items are the state of this moment.
    menu_ = new QMenu(this);
    // The menu stays after it closes, so `openedMenu` can still return it; it goes at the next
    // opening or with this button, its parent.
    menu_->setAttribute(Qt::WA_DeleteOnClose, false);
    menu_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    if (trailingChecks_) {
        // One style for every such menu, kept as long as the application: a widget never
        // outlives the style it draws with.
        static QPointer<TrailingCheckMenuStyle> shared;
        if (!shared) {
            shared = new TrailingCheckMenuStyle();
            shared->setParent(qApp);
        }
        // `setStyle` takes no ownership, so deleting a menu leaves the shared style in place for
        // the others.
        menu_->setStyle(shared);
    }
    builder_(*menu_);
    menu_->popup(mapToGlobal(QPoint(0, height() + 2)));
    return true;
}

// Zero means no symbol; `contentSize` and `paintEvent` then leave out the spacing as well.
int PopupMenuButton::glyphSide() const {
    if (look_.symbol.empty()) return 0;
    FontSpec sized;
    sized.fixedPointSize = look_.symbolPointSize;
    return SymbolIcons::symbolSize(DesignStyle::font(sized), 1.0);
}

// With a glyph of 12, spacing 4, text 40 wide and 15 high, and paddings of 8 and 3, the result is
// 12 + 4 + 40 + 16 = 72 by 15 + 6 = 21.
QSize PopupMenuButton::contentSize() const {
    const int glyph = glyphSide();
    int width = glyph;
    int height = glyph;
    if (!look_.text.isEmpty()) {
        const QFontMetrics metrics(DesignStyle::font(look_.textFont));
        width += (glyph > 0 ? look_.spacing : 0) + metrics.horizontalAdvance(look_.text);
        height = std::max(height, metrics.height());
    }
    return {width + 2 * look_.horizontalPadding, height + 2 * look_.verticalPadding};
}

QSize PopupMenuButton::sizeHint() const {
    const QSize content = contentSize();
    // The hit area is never smaller than the popup's minimum, and leaves room for the focus ring.
    return {std::max(PopupStyles::hitTargetMinimum, content.width() + 8),
            std::max(PopupStyles::hitTargetMinimum, content.height() + 4)};
}

void PopupMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize content = contentSize();
    // The widget is usually larger than its content because of the hit area, so capsule, symbol
    // and text are placed by this centred box; only the focus ring follows the whole widget.
    const QRect box((width() - content.width()) / 2, (height() - content.height()) / 2, content.width(),
                    content.height());
    if (look_.capsule) {
        // The callback may return no colour, which leaves the capsule out for this paint.
        if (const auto fill = look_.capsule(*this)) {
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
            painter.fillPath(capsule, *fill);
        }
    }
    QColor tint = look_.tint ? look_.tint(*this) : palette().color(QPalette::WindowText);
    // Fades whatever alpha the tint already has; symbol and text both use the result.
    if (!isEnabled()) tint.setAlphaF(tint.alphaF() * 0.4);
    const QRect inner = box.adjusted(look_.horizontalPadding, look_.verticalPadding, -look_.horizontalPadding,
                                     -look_.verticalPadding);
    int x = inner.left();
    const int glyph = glyphSide();
    if (glyph > 0) {
        const QRect glyphRect(x, inner.top() + (inner.height() - glyph) / 2, glyph, glyph);
        painter.drawPixmap(glyphRect, SymbolIcons::pixmap(look_.symbol, glyphRect.size(), tint, devicePixelRatioF()));
        x += glyph + look_.spacing;
    }
    if (!look_.text.isEmpty()) {
        painter.setFont(DesignStyle::font(look_.textFont));
        painter.setPen(tint);
        // The + 1 makes up for `right()` being inclusive. With `inner` from 8 to 63, a glyph of 12
        // and spacing 4, x is 24 and the width 63 - 24 + 1 = 40, just the text's advance.
        painter.drawText(QRect(x, inner.top(), inner.right() - x + 1, inner.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, look_.text);
    }
    if (hasFocus()) {
        PopupStylesPainting::paintFocusRing(painter, QRectF(rect()), DesignStyle::colorSchemeOf(this));
    }
}

// Repaints to show the focus ring, then tells the listener once the base class has handled the
// event.
void PopupMenuButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    update();
    if (onFocused) onFocused();
}

void PopupMenuButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

bool PopupMenuButton::event(QEvent* event) {
    // A restyle can change the fonts and so the measured size, not just the colours. The event
    // still goes on to the base class.
    if (DesignStyle::isRestyleEvent(event)) {
        updateGeometry();
        update();
    }
    return QAbstractButton::event(event);
}

} // namespace velmora
