/*
 * Runs the window of the hover card for its controller: `measure` sizes a request, `install` puts
 * its card in, `setFrame` places the window and fits the card to it, and `attachAndShow` brings it
 * up. `parentFrame` and `visibleFrame` report the popup and its screen in the same global
 * coordinates. The popup is held weakly, so its uses check that it is still there.
 */
#include "app/popup/views/PopupHoverSidePanel.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/popup/views/HoverSideCardView.hpp"

#include <QGuiApplication>
#include <QScreen>

namespace velmora {

namespace {

// Used when neither the popup's screen nor a primary screen is known.
const QRect hoverPanelFallbackFrame(0, 0, 1440, 900);

PopupRect hoverPanelRect(const QRect& rect) {
    return {{static_cast<double>(rect.x()), static_cast<double>(rect.y())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

} // namespace

PopupHoverSidePanel::PopupHoverSidePanel(QWidget* popupWindow)
    : QWidget(popupWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                               Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      popup_(popupWindow) {
    setObjectName(QStringLiteral("popup.hover-preview.panel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Clip Preview"));
    setAccessibleName(QStringLiteral("Clip Preview"));
    resize(338, 180);
}

PopupHoverSidePanel::~PopupHoverSidePanel() = default;

// A scheme set by `setColorScheme` wins over the popup's, and this window's own is the last
// resort. `measure` and `install` both read the colours here.
HoverCardColors PopupHoverSidePanel::colors() const {
    const ColorScheme scheme =
        scheme_ ? *scheme_ : DesignStyle::colorSchemeOf(popup_ != nullptr ? popup_.data() : this);
    return HoverCardColors::forScheme(scheme, DesignStyle::applicationContrast());
}

// Empty while the popup is gone or hidden, so there is no frame to place the card by.
std::optional<PopupRect> PopupHoverSidePanel::parentFrame() const {
    if (popup_ == nullptr || !popup_->isVisible()) return std::nullopt;
    const QWidget* window = popup_->window();
    return hoverPanelRect(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

PopupRect PopupHoverSidePanel::visibleFrame() const {
    if (popup_ != nullptr && popup_->screen() != nullptr) return hoverPanelRect(popup_->screen()->availableGeometry());
    if (QGuiApplication::primaryScreen() != nullptr)
        return hoverPanelRect(QGuiApplication::primaryScreen()->availableGeometry());
    return hoverPanelRect(hoverPanelFallbackFrame);
}

PopupSize PopupHoverSidePanel::measure(const PopupHoverCardRequest& request) {
    // A throwaway card, never shown.
    const PopupHoverSideCardView probe(request, cardActions, colors());
    const QSize size = probe.sizeHint();
    return {static_cast<double>(size.width()), static_cast<double>(size.height())};
}

// The new card is made first, and the old one is deleted only from the event loop, so a card whose
// own handler led here is not destroyed while it still runs. The new card gets no size from the
// panel here; the next `setFrame` fits it.
void PopupHoverSidePanel::install(const PopupHoverCardRequest& request) {
    auto* next = new PopupHoverSideCardView(request, cardActions, colors(), this);
    if (card_ != nullptr) card_->deleteLater();
    card_ = next;
    card_->move(0, 0);
    card_->show();
}

void PopupHoverSidePanel::setFrame(const PopupRect& frame) {
    // The frame is in fractions, the window in whole pixels. The card takes the rounded `size()`,
    // so it matches the window exactly.
    setGeometry(QRectF(frame.minX(), frame.minY(), frame.size.width, frame.size.height).toRect());
    if (card_ != nullptr) card_->resize(size());
    update();
}

void PopupHoverSidePanel::attachAndShow() {
    // Kept apart from visibility: a window that is already shown is only marked and raised.
    attached_ = true;
    if (!QWidget::isVisible()) show();
    raise();
}

void PopupHoverSidePanel::detachAndHide() {
    attached_ = false;
    if (QWidget::isVisible()) hide();
}

void PopupHoverSidePanel::close() {
    detachAndHide();
    // The class has its own `close`, so the name is qualified; a bare call would run this method
    // again without end.
    QWidget::close();
}

void PopupHoverSidePanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // The callback may be unset. It runs after the base class has handled the event.
    if (onPointerHoverChanged) onPointerHoverChanged(true);
}

void PopupHoverSidePanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onPointerHoverChanged) onPointerHoverChanged(false);
}

} // namespace velmora
