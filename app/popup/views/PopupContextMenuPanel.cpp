/*
 * Shows the menu's cards in frameless windows of their own and keeps them in step with the menu
 * state. A call to sync works in global screen coordinates: it maps the anchor out of the popup,
 * places the root card, places the submenu card against it, then maps both boxes back into popup
 * coordinates and reports them through onGeometryChange. Hover on root rows and the pointer's
 * presence over the submenu both go to the shared submenu switch. When the popup cannot show a
 * menu, sync hides both windows and reports nothing.
 */
#include "app/popup/views/PopupContextMenuPanel.hpp"

#include "app/popup/menus/PopupContextMenu.hpp"
#include "app/popup/menus/PopupContextMenuSubmenuSwitch.hpp"

#include <QAbstractScrollArea>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

namespace velmora {

namespace {

// Used when neither the popup's screen nor a primary screen is known.
const QRect menuPanelsFallbackFrame(0, 0, 1440, 900);

QRect menuPanelsRect(const PopupRect& rect) {
    return QRectF(rect.minX(), rect.minY(), rect.size.width, rect.size.height).toRect();
}

PopupRect menuPanelsPopupRect(const QRect& rect) {
    return {{static_cast<double>(rect.x()), static_cast<double>(rect.y())},
            {static_cast<double>(rect.width()), static_cast<double>(rect.height())}};
}

} // namespace

// The card gets this panel as its hover space, so hover points arrive in panel coordinates.
PopupContextMenuPanel::PopupContextMenuPanel(QWidget* parentWindow)
    : QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      card_(new PopupContextMenuCard(this, this)) {
    // Showing the window must not activate it, or the popup would lose the keyboard; the X11
    // attribute further down asks the same of the window manager there.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Clip Actions"));
    setAccessibleName(QStringLiteral("Clip Actions"));
    // The window's own edges are the card's: no shadow to leave room for.
    card_->setGraphicsEffect(nullptr);
}

void PopupContextMenuPanel::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onPointerHoverChanged) onPointerHoverChanged(true);
}

void PopupContextMenuPanel::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onPointerHoverChanged) onPointerHoverChanged(false);
}

// The card fills the panel, and its own resize handler then pulls the scroll offset back into
// range for the new height.
void PopupContextMenuPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    card_->setGeometry(rect());
}

PopupContextMenuPanels::PopupContextMenuPanels(QWidget* parentWindow, Executor& main)
    : parent_(parentWindow), root_(new PopupContextMenuPanel(parentWindow)),
      submenu_(new PopupContextMenuPanel(parentWindow)),
      switch_(std::make_unique<PopupContextMenuSubmenuSwitch>(main)) {
    submenu_->setObjectName(QStringLiteral("popup.context-menu.submenu-panel"));
    root_->setObjectName(QStringLiteral("popup.context-menu.root-panel"));
    submenu_->onPointerHoverChanged = [this](bool inside) { switch_->setPointerInsideSubmenu(inside); };
}

// Hiding comes first, while switch_ still exists, because the submenu's hover callback uses it.
// The popup's window may already have deleted the panels; the QPointers are null then and delete
// does nothing.
PopupContextMenuPanels::~PopupContextMenuPanels() {
    hideImmediately();
    delete submenu_.data();
    delete root_.data();
}

QRect PopupContextMenuPanels::visibleFrame() const {
    if (parent_ != nullptr && parent_->screen() != nullptr) return parent_->screen()->availableGeometry();
    if (QGuiApplication::primaryScreen() != nullptr) return QGuiApplication::primaryScreen()->availableGeometry();
    return menuPanelsFallbackFrame;
}

// Undoes the mapToGlobal step of sync. Only the corner moves; the size is the same in both spaces.
PopupRect PopupContextMenuPanels::toParent(const PopupRect& screen) const {
    if (parent_ == nullptr) return screen;
    const QPoint topLeft = parent_->mapFromGlobal(QPointF(screen.minX(), screen.minY()).toPoint());
    return {{static_cast<double>(topLeft.x()), static_cast<double>(topLeft.y())}, screen.size};
}

// The geometry is set before show, so a hidden panel first appears in its new place.
void PopupContextMenuPanels::showPanel(PopupContextMenuPanel* panel, const PopupRect& frame) {
    panel->setGeometry(menuPanelsRect(frame));
    if (!panel->isVisible()) panel->show();
    panel->raise();
}

void PopupContextMenuPanels::hidePanel(PopupContextMenuPanel* panel) {
    if (panel != nullptr && panel->isVisible()) panel->hide();
}

// The pending switch is cancelled and the pointer flag cleared by hand, so neither depends on a
// leave event from a window that is going away.
void PopupContextMenuPanels::hideImmediately() {
    switch_->cancel();
    switch_->setPointerInsideSubmenu(false);
    hidePanel(submenu_);
    hidePanel(root_);
}

void PopupContextMenuPanels::closeOnScrolling(QAbstractScrollArea* area) {
    if (area == nullptr) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (parent_ == nullptr || root_ == nullptr || !root_->isVisible() || !latestOnClose_) return;
        // The callback is copied because closing may lead back into sync, which assigns
        // latestOnClose_ and would destroy the function while it runs.
        const auto close = latestOnClose_;
        close();
    });
}

void PopupContextMenuPanels::sync(const PopupContextMenuState& state,
                                  const PopupContextMenuState::HitGeometry& baseGeometry, double width,
                                  double rowHeight, bool isScreenObscured, const PopupContextMenuCallbacks& callbacks) {
    latestOnClose_ = callbacks.onClose;
    if (isScreenObscured || parent_ == nullptr || !parent_->isVisible() || root_ == nullptr || submenu_ == nullptr) {
        hideImmediately();
        return;
    }
    const PopupRect visible = menuPanelsPopupRect(visibleFrame());
    const QPoint anchor =
        parent_->mapToGlobal(QPointF(state.anchor.x, state.anchor.y).toPoint());
    const PopupSize natural = PopupContextMenu::naturalRootSize(state, width, rowHeight);
    const auto placed = PopupContextMenuPanelPlacement::root(
        visible, {static_cast<double>(anchor.x()), static_cast<double>(anchor.y())}, natural);

    PopupContextMenuCallbacks forRoot = callbacks;
    // Without a root handler the root rows fall back to the general row handler. The lambda keeps
    // its own copy of the state because it runs later, when the caller's may be gone.
    PopupContextMenuSubmenuSwitch::Forward hoverRoot =
        callbacks.onHoverRootRow ? callbacks.onHoverRootRow : callbacks.onHoverRow;
    forRoot.onHoverRootRow = [this, state, forward = std::move(hoverRoot)](int row, PopupPoint point) {
        switch_->hoverRootRow(row, point, state, forward);
    };
    std::function<void(int)> activateRoot =
        callbacks.onActivateRootRow ? callbacks.onActivateRootRow : callbacks.onActivateRow;
    forRoot.onActivateRootRow = [this, activate = std::move(activateRoot)](int row) {
        // Cancelled before activating, so a held-back hover cannot arrive after the click and
        // change the row.
        switch_->cancel();
        if (activate) activate(row);
    };
    root_->card()->setContent(state, {PopupContextMenu::Presentation::Kind::rootCard, false}, rowHeight, forRoot);
    showPanel(root_, placed.frame);

    std::optional<PopupRect> submenuFrame;
    const auto parentRow = state.parentSubmenuRowIndex();
    if (state.page().kind == PopupContextMenuState::Page::Kind::submenu && parentRow) {
        const double offset = PopupContextMenu::rootRowOffsetFromTop(*parentRow, state.menu, rowHeight);
        // An empty submenu still gets the height of one row. Five rows of 24 want 120 plus the
        // padding above and below.
        const double rows = static_cast<double>(std::max<std::size_t>(state.rows().size(), 1));
        const double wanted = rows * rowHeight + 2 * PopupContextMenu::verticalPadding;
        const PopupRect frame = PopupContextMenuPanelPlacement::submenu(visible, placed, width, wanted, offset);
        // Tested on the rounded boxes that are really shown. A root at x 100 with width 200 covers
        // pixels 100 to 299, so a submenu starting at 300 touches it without overlapping.
        const bool overlaps = menuPanelsRect(frame).intersects(menuPanelsRect(placed.frame));
        submenu_->card()->setContent(state, {PopupContextMenu::Presentation::Kind::submenuCard, overlaps}, rowHeight,
                                     callbacks);
        showPanel(submenu_, frame);
        submenuFrame = frame;
    } else {
        switch_->cancel();
        switch_->setPointerInsideSubmenu(false);
        hidePanel(submenu_);
    }

    PopupContextMenuState::HitGeometry geometry = baseGeometry;
    geometry.placedRootBoxInContent = toParent(placed.frame);
    if (submenuFrame) geometry.placedSubmenuBoxInContent = toParent(*submenuFrame);
    // Reported only when it differs from what the state holds. If the listener stores it and syncs
    // again, the second pass finds it equal and the loop ends.
    if (state.hitGeometry != geometry && callbacks.onGeometryChange) callbacks.onGeometryChange(geometry);
}

} // namespace velmora
