/*
 * Feeds keys, hovers, drags, releases and clicks to the right-click menu that belongs to the open
 * action panel. Each input goes through updatePointerMenu, which applies a small change to the
 * menu state and hands back what the menu answered; an activation that runs an action then goes on
 * to runPanelAction. While the screen is observed, input is ignored, except that a release closes
 * the panel. A click on a drawn line is first compared with the menu as it is now, because the
 * menu may have changed since the view drew it.
 */
#include "app/popup/PopupActionsPane.hpp"

#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"

#include <chrono>

namespace velmora {

namespace {

// The desktop's usual double-click interval, used until the view reports the real one.
constexpr double pointerMenuDefaultDoubleClickInterval = 0.4;

} // namespace

double PopupActionsPane::pointerMenuNow() const {
    // Seconds as a double, the unit of the double-click interval it is passed along with: an
    // uptime of 1500 ms gives 1.5.
    return std::chrono::duration<double>(ports_.clock.uptime()).count();
}

double PopupActionsPane::pointerDoubleClickInterval() const {
    // The view's function is asked on each call, so a changed desktop setting counts from the next
    // click.
    return doubleClickInterval_ ? doubleClickInterval_() : pointerMenuDefaultDoubleClickInterval;
}

void PopupActionsPane::reportPointerActivation(
    const std::optional<PopupContextMenuState::Activation>& activation) {
    // Only a run activation has work left to do here; for no activation or another kind, nothing
    // is run.
    if (activation && activation->kind == PopupContextMenuState::Activation::Kind::run) {
        runPanelAction(activation->action);
    }
}

std::optional<bool> PopupActionsPane::handlePointerMenuKey(const PopupKeyEvent& event) {
    // An empty result means the key was not handled and the caller should go on with it; true
    // means it was used up. False is never returned.
    if (isScreenObserved() || !actionPanel_ || !actionPanel_->pointerMenu) return std::nullopt;
    switch (event.key) {
    case PopupKey::backspace:
    case PopupKey::forwardDelete:
        // Ctrl+Delete is the clip's chord and edits nothing here; Ctrl+Backspace edits text, as everywhere.
        if (!event.modifiers.ctrl || event.key == PopupKey::backspace) {
            updatePointerMenu([](PopupContextMenuState& menu) { return menu.deleteBackward(); });
        }
        return true;
    case PopupKey::upArrow:
    case PopupKey::downArrow:
    case PopupKey::returnKey:
    case PopupKey::escape:
        // These four are left to the caller even with the menu open: moveActionSelection,
        // runSelectedAction and closeActionPanelIfPresented each deal with the pointer menu
        // themselves.
        return std::nullopt;
    case PopupKey::rightArrow:
        updatePointerMenu([](PopupContextMenuState& menu) { return menu.moveRight(); });
        return true;
    case PopupKey::leftArrow:
        updatePointerMenu([](PopupContextMenuState& menu) { return menu.closeSubmenu(std::nullopt); });
        return true;
    default:
        break;
    }
    const PopupKeyModifiers& held = event.modifiers;
    // Shift is not tested because it is part of typing capitals and symbols; with Ctrl, Super or
    // Alt held the characters are a chord and must not land in the filter.
    if (event.characters && !event.characters->empty() && !held.ctrl && !held.super && !held.alt &&
        PopupContextMenuState::isFilterText(*event.characters)) {
        const std::string text = *event.characters;
        updatePointerMenu([&text](PopupContextMenuState& menu) { menu.type(text); });
    }
    // Keys that mean nothing to the menu are used up as well, so they do not act on the list
    // behind it.
    return true;
}

std::optional<bool> PopupActionsPane::hoverPointerMenuRow(int row, PopupPoint point) {
    if (isScreenObserved()) return std::nullopt;
    // Read before the update, so the measured time includes the work of moving the highlight. It
    // is reported only when the menu says something changed; an empty result means there was no
    // answer from a menu.
    const double since = highlightTiming_.now();
    const auto changed =
        updatePointerMenu([row, point](PopupContextMenuState& menu) { return menu.hover(row, point); });
    if (changed && *changed) highlightTiming_.highlightMoved(PopupHighlightTiming::Source::menuPointer, since);
    return changed;
}

std::optional<bool> PopupActionsPane::hoverPointerRootRow(int row, PopupPoint point) {
    if (isScreenObserved()) return std::nullopt;
    const double since = highlightTiming_.now();
    const auto changed =
        updatePointerMenu([row, point](PopupContextMenuState& menu) { return menu.hoverRoot(row, point); });
    if (changed && *changed) highlightTiming_.highlightMoved(PopupHighlightTiming::Source::menuPointer, since);
    return changed;
}

void PopupActionsPane::dragPointerMenu(PopupPoint point) {
    if (isScreenObserved()) return;
    const double since = highlightTiming_.now();
    // Copied before the drag changes the menu, for the comparison below: going from row 2 to row
    // 3, or from no row to row 2, is timed, while staying on row 2 is not.
    const std::optional<int> before = actionPanel_ && actionPanel_->pointerMenu ? actionPanel_->pointerMenu->highlighted
                                                                              : std::nullopt;
    updatePointerMenu([point](PopupContextMenuState& menu) { return menu.dragSpring(point); });
    // Only a move onto a row is timed; leaving every row is not.
    if (!actionPanel_ || !actionPanel_->pointerMenu) return;
    const std::optional<int> after = actionPanel_->pointerMenu->highlighted;
    if (after && after != before) highlightTiming_.highlightMoved(PopupHighlightTiming::Source::menuPointer, since);
}

void PopupActionsPane::releasePointerMenu(PopupPoint point) {
    // While the screen is watched a release runs nothing: the menu just goes away.
    if (isScreenObserved()) {
        closeActionPanel(true);
        return;
    }
    const double now = pointerMenuNow();
    const auto release =
        updatePointerMenu([point, now](PopupContextMenuState& menu) { return menu.releaseSpring(point, now); });
    if (!release) return;
    using Kind = PopupContextMenuState::SpringRelease::Kind;
    // Closing drops the panel without running anything, while selecting passes on the activation,
    // which may still run nothing. For any other kind the panel is left as it is.
    if (release->kind == Kind::close) {
        closeActionPanel(true);
    } else if (release->kind == Kind::select) {
        reportPointerActivation(release->activation);
    }
}

void PopupActionsPane::closePointerSubmenu() {
    if (isScreenObserved()) return;
    const double now = pointerMenuNow();
    // The pointer's close carries the time, unlike the left arrow and closeActionPanelIfPresented,
    // which pass none.
    updatePointerMenu([now](PopupContextMenuState& menu) { return menu.closeSubmenu(now); });
}

void PopupActionsPane::updatePointerMenuGeometry(const PopupContextMenuState::HitGeometry& geometry) {
    // Not held back while the screen is observed, as it only records where the rows lie.
    // PopupActionPanelState::withoutHighlight clears this field, so states that differ only in
    // geometry do not count as a real change.
    updatePointerMenu([&geometry](PopupContextMenuState& menu) { menu.hitGeometry = geometry; });
}

void PopupActionsPane::activatePointerMenuRow(std::optional<int> row) {
    if (isScreenObserved()) return;
    const double now = pointerMenuNow();
    const double interval = pointerDoubleClickInterval();
    // An empty row comes from runSelectedAction, where Return names no row and leaves the choice
    // to the menu.
    reportPointerActivation(updatePointerMenu(
        [row, now, interval](PopupContextMenuState& menu) { return menu.activateRow(row, now, interval); }));
}

bool PopupActionsPane::menuStillShows(int row, bool onRootPanel, const DrawnMenuLine& drawn) const {
    if (!actionPanel_ || !actionPanel_->pointerMenu || actionPanel_->itemID != drawn.itemID) return false;
    const auto shown = actionPanel_->pointerMenu->rowAt(row, onRootPanel);
    // The index alone is not enough: if row 3 was drawn as one action and now holds another, the
    // contents differ and the click counts as stale. A row that no longer exists gives no value
    // and is stale too.
    return shown && *shown == drawn.row;
}

void PopupActionsPane::activateStaleLine(const DrawnMenuLine& drawn) {
    if (drawn.row.item) {
        // The user gets the action they saw, on the clip it was drawn for, even if the panel now
        // belongs to another clip. runActionOnClip does nothing to a clip the list no longer
        // shows.
        const PopupItemAction action = drawn.row.item->action;
        runActionOnClip(action, drawn.itemID);
        return;
    }
    // A submenu of a menu that has changed: the view shows the new menu on its next turn. A clip
    // the list no longer shows is told of, and its panel closes.
    if (ports_.clipActions.shownIndexOfPointedClip(drawn.itemID)) {
        actionHoverLogger_.info("A submenu line of a menu that has since changed was chosen; nothing opens");
    } else if (actionPanel_ && actionPanel_->itemID == drawn.itemID) {
        closeActionPanel(true);
    }
}

void PopupActionsPane::activateDrawnPointerMenuRow(int row, const DrawnMenuLine& drawn) {
    if (isScreenObserved()) return;
    // A line that still matches takes the normal path by index, so double-click timing and
    // submenus work; only a changed one falls back to what was drawn.
    if (menuStillShows(row, false, drawn)) {
        activatePointerMenuRow(row);
        return;
    }
    activateStaleLine(drawn);
}

void PopupActionsPane::activateDrawnPointerRootRow(int row, const DrawnMenuLine& drawn) {
    if (isScreenObserved()) return;
    if (menuStillShows(row, true, drawn)) {
        activatePointerRootRow(row);
        return;
    }
    activateStaleLine(drawn);
}

void PopupActionsPane::activatePointerRootRow(int row) {
    if (isScreenObserved()) return;
    // Same steps as activatePointerMenuRow, but the row is looked up on the root panel, which can
    // be on screen beside an open submenu.
    const double now = pointerMenuNow();
    const double interval = pointerDoubleClickInterval();
    reportPointerActivation(updatePointerMenu(
        [row, now, interval](PopupContextMenuState& menu) { return menu.activateRoot(row, now, interval); }));
}

} // namespace velmora
