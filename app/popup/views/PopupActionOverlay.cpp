/*
 * Turns the action panel state into what is on screen: no state hides the whole overlay, a state
 * with a pointer menu draws the right-click menu, and one without draws the action panel. The
 * state's change signal does not redraw directly; it queues one refresh on the main executor, and
 * that refresh reads the state afresh and hands it to the views with a new set of callbacks. The
 * callbacks go back to the actions pane, whose next change starts the round again. The row
 * callbacks carry what was drawn, so a late click still means the line the user saw.
 */
#include "app/popup/views/PopupActionOverlay.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/list/PopupActionTiming.hpp"
#include "app/popup/menus/PopupContextMenu.hpp"
#include "app/popup/views/PopupActionPanelView.hpp"
#include "app/popup/views/PopupContextMenuPanel.hpp"
#include "app/popup/views/PopupContextMenuView.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <QEvent>
#include <QFontInfo>

#include <cmath>
#include <memory>
#include <string>

namespace velmora {

namespace {

// The body text's size against the one the menu's metrics were drawn for.
double actionOverlayTextScale() {
    // QFontInfo reports the font actually in use rather than the one asked for. A body of 13
    // pixels gives 1.0 and one of 26 gives 2.0; without a positive pixel size the scale stays 1.0.
    const QFontInfo body(DesignStyle::font(FontSpec::style(TextStyle::body)));
    const double pixels = body.pixelSize() > 0 ? body.pixelSize() : 13.0;
    return pixels / 13.0;
}

const Logger& actionOverlayLogger() {
    static const Logger logger("PopupActionOverlay");
    return logger;
}

} // namespace

PopupActionOverlay::PopupActionOverlay(PopupPanes panes, Executor& main,
                                       std::shared_ptr<PopupRunLoop> runLoop, QWidget* parent)
    : QWidget(parent), panes_(panes), main_(main), runLoop_(std::move(runLoop)) {
    setObjectName(QStringLiteral("velmora-popup.action-overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    if (parent != nullptr) parent->installEventFilter(this);
    // The signal comes before the change lands: read the state once it has.
    changes_ = panes_.actions.actionPanelChanges().observe([this] { scheduleRefresh(); });
    // The signal tells only of later changes, so a panel that is already open at construction is
    // picked up by this direct refresh.
    fitParent();
    refresh();
}

PopupActionOverlay::~PopupActionOverlay() = default;

double PopupActionOverlay::scaledMenuWidth() {
    return std::round(PopupContextMenu::baseWidth * actionOverlayTextScale());
}

double PopupActionOverlay::scaledMenuRowHeight() {
    return std::round(PopupContextMenu::baseRowHeight * actionOverlayTextScale());
}

void PopupActionOverlay::scheduleRefresh() {
    // Several signals in one turn lead to a single refresh. The flag is cleared before refresh()
    // runs, so a change signalled during the redraw queues another one instead of being lost.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The posted task can outlive the overlay. Its weak pointer expires with alive_, and has to be
    // tested before any member is touched.
    main_.post([this, alive] {
        if (alive.expired()) return;
        refreshQueued_ = false;
        refresh();
    });
}

void PopupActionOverlay::fitParent() {
    if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
    if (menu_ != nullptr) menu_->setGeometry(rect());
    if (panel_ != nullptr) panel_->setGeometry(rect());
}

// The menu and the panel are built the first time each is to show: many sessions open neither.
PopupContextMenuView& PopupActionOverlay::menu() {
    if (menu_ == nullptr) {
        // fitParent() skipped the view while it did not exist, so a new one takes its geometry
        // here. It stays hidden until refresh() has given it a state.
        menu_ = new PopupContextMenuView(this);
        menu_->setDrawsCard(panels_ == nullptr);
        menu_->setGeometry(rect());
        menu_->hide();
    }
    return *menu_;
}

PopupActionPanelView& PopupActionOverlay::panel() {
    if (panel_ == nullptr) {
        panel_ = new PopupActionPanelView(this);
        panel_->setGeometry(rect());
        panel_->hide();
    }
    return *panel_;
}

void PopupActionOverlay::hideViews() {
    // Goes by the pointers and not through menu() and panel(), which would build a view only to
    // hide it.
    if (menu_ != nullptr) menu_->hide();
    if (panel_ != nullptr) panel_->hide();
}

bool PopupActionOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitParent();
    return QWidget::eventFilter(watched, event);
}

void PopupActionOverlay::setMenuPanels(std::shared_ptr<PopupContextMenuPanels> panels) {
    // The old windows are hidden before the pointer to them is given up. Clearing the sync key
    // then makes refresh() fill the new ones even if the menu state is unchanged.
    if (panels_) panels_->hideImmediately();
    panels_ = std::move(panels);
    lastPanelSync_.reset();
    if (menu_ != nullptr) menu_->setDrawsCard(panels_ == nullptr);
    refresh();
}

void PopupActionOverlay::refresh() {
    const auto& state = panes_.actions.actionPanel();
    // lastPanelSync_ also records that the windows were given a menu, so they are hidden once when
    // the menu goes and not on each later refresh.
    if ((!state || !state->pointerMenu) && panels_ && lastPanelSync_) {
        panels_->hideImmediately();
        lastPanelSync_.reset();
    }
    if (!state) {
        showing_ = Showing::nothing;
        shownAnchor_.reset();
        hideViews();
        hide();
        return;
    }
    // Taken before showing_ changes, since the end of each branch uses it to tell a first
    // appearance from a redraw.
    const Showing before = showing_;
    fitParent();
    show();
    raise();
    if (state->pointerMenu) {
        showing_ = Showing::menu;
        if (panel_ != nullptr) panel_->hide();
        PopupContextMenuCallbacks callbacks;
        callbacks.onHoverRow = [this](int row, PopupPoint point) { (void)panes_.actions.hoverPointerMenuRow(row, point); };
        // A click reports the line the card drew, which the menu may no longer have: it acts on the
        // drawn line's action and the clip the drawn menu was for.
        auto drawn = std::make_shared<const PopupContextMenuState>(*state->pointerMenu);
        const std::string drawnFor = state->itemID;
        // The second argument of rowAt chooses between the root card's lines (true) and the others
        // (false). A row number without a line in the drawn menu does nothing.
        callbacks.onActivateRow = [this, drawn, drawnFor](int row) {
            if (const auto line = drawn->rowAt(row, false)) {
                panes_.actions.activateDrawnPointerMenuRow(row, {drawnFor, *line});
            }
        };
        callbacks.onHoverRootRow = [this](int row, PopupPoint point) {
            (void)panes_.actions.hoverPointerRootRow(row, point);
        };
        callbacks.onActivateRootRow = [this, drawn, drawnFor](int row) {
            if (const auto line = drawn->rowAt(row, true)) {
                panes_.actions.activateDrawnPointerRootRow(row, {drawnFor, *line});
            }
        };
        callbacks.onBack = [this] { panes_.actions.closePointerSubmenu(); };
        callbacks.onClose = [this] { panes_.actions.closeActionPanel(true); };
        callbacks.onGeometryChange = [this](const PopupContextMenuState::HitGeometry& geometry) {
            panes_.actions.updatePointerMenuGeometry(geometry);
        };
        callbacks.onSpringDrag = [this](PopupPoint point) { panes_.actions.dragPointerMenu(point); };
        callbacks.onSpringRelease = [this](PopupPoint point) { panes_.actions.releasePointerMenu(point); };
        callbacks.onSecondaryPressBeneath = [this](PopupPoint point) {
            if (onSecondaryPressBeneath) onSecondaryPressBeneath(point);
        };
        const double width = scaledMenuWidth();
        const double rowHeight = scaledMenuRowHeight();
        menu().setState(*state->pointerMenu, width, rowHeight, callbacks);
        menu_->show();
        if (panels_) {
            PanelSyncKey key{*state->pointerMenu, width, rowHeight, panes_.list.isBeingObserved().get()};
            // Hit geometry is left out of the comparison, so a refresh in which only that differs
            // does not sync the windows again. A change of the menu, its metrics or the screen
            // being observed does.
            key.stateWithoutHitGeometry.hitGeometry.reset();
            if (lastPanelSync_ != key) {
                lastPanelSync_ = key;
                panels_->sync(*state->pointerMenu, menu_->baseGeometry(), width, rowHeight, key.isScreenObscured,
                              callbacks);
            }
        }
        const PopupPoint anchor = state->pointerMenu->anchor;
        // A menu counts as appearing when it was not showing or when its anchor moved, as with a
        // second right-click elsewhere. Hovering rows at the same anchor is not timed again.
        if (before != Showing::menu || shownAnchor_ != anchor) {
            shownAnchor_ = anchor;
            if (runLoop_) PopupActionTiming::actionsAppeared(*runLoop_, uptimeNow);
        }
        return;
    }
    showing_ = Showing::panel;
    shownAnchor_.reset();
    if (menu_ != nullptr) menu_->hide();
    PopupActionPanelView::Inputs inputs;
    inputs.actions = state->actions();
    // What the panel offers now, for whoever follows the popup in the log (the end-to-end tests).
    actionOverlayLogger().debug("Action panel shows {} action(s) for {} typed character(s)",
                                {pub(inputs.actions.size()), pub(Text::characterCount(state->filter))});
    inputs.selectedIndex = state->selectedIndex;
    inputs.selectionCameFromKeyboard = state->selectionSource == PopupActionPanelState::SelectionSource::keyboard;
    inputs.filter = state->filter;
    PopupActionPanelView::Callbacks callbacks;
    callbacks.onHoverRow = [this](int row, PopupPoint point) { panes_.actions.hoverActionRow(row, point); };
    // A row runs on the clip the drawn panel was for, which the panel may no longer be.
    callbacks.onRun = [this, drawnFor = state->itemID](const PopupItemAction& action) {
        panes_.actions.runActionOnClip(action, drawnFor);
    };
    callbacks.onClose = [this] { panes_.actions.closeActionPanel(true); };
    panel().setContent(std::move(inputs), std::move(callbacks));
    panel_->show();
    // Typing in the filter or moving the selection refreshes an open panel too; the entrance and
    // its timing belong only to the change from another state.
    if (before == Showing::panel) return;
    panel_->playAppearance(panes_.list.reduceMotion());
    if (runLoop_) PopupActionTiming::actionsAppeared(*runLoop_, uptimeNow);
}

} // namespace velmora
