/*
 * Owns the state of the popup's action panel: works out which actions a clip offers, opens and
 * closes the panel, moves its highlight, filters it and runs the chosen action. Opening gathers
 * the offer from the category services, the selection and the clip, then presentActionPanel builds
 * a new state. Most changes copy that state, edit the copy and pass it to assignActionPanel, which
 * announces the change and tells highlight moves from real ones. Running goes from the highlighted
 * row, a shortcut or the menu through runPanelAction to runActionOnClip, which performs the action
 * and closes the panel.
 */
#include "app/popup/PopupActionsPane.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupActionPanelServices.hpp"
#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupContextMenuLayout.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRunLoop.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupSecretVerdicts.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupTextTransformCache.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

// The label a panel shortcut is shown with: "Ctrl+" (and "Shift+") and the
// character upper-cased; none unless the characters are one character.
std::optional<std::string> actionPanelShortcutLabel(const std::optional<std::string>& characters,
                                                    const char* modifiers) {
    if (!characters || Text::characterCount(*characters) != 1) return std::nullopt;
    return std::string(modifiers) + Text::uppercased(*characters);
}

bool actionPanelHasLabel(const PopupItemAction& action, const std::string& label) {
    // Matching is on the exact text the catalogue shows, so the "Ctrl+" and "Ctrl+Shift+" prefixes
    // built above must keep its spelling and order. An action without a key equivalent never
    // matches.
    const auto shown = PopupItemActionCatalogue::keyEquivalent(action);
    return shown && *shown == label;
}

} // namespace

bool PopupActionsPane::isScreenObserved() const { return ports_.list.isBeingObserved().get(); }

PopupActionsPane::PopupActionsPane(Ports ports)
    : ports_(std::move(ports)),
      actionPanelServices_(makeUnavailablePopupActionPanelServices()),
      highlightTiming_(ports_.highlightTiming) {
    using Kind = PopupItemAction::Kind;
    // The handler captures this, so the token is kept in a member: the route then ends with the
    // pane and cannot call into a destroyed one.
    categoryRoute_ = ports_.routes.route(
        {Kind::assignCategory, Kind::removeCategory, Kind::renameCategory, Kind::deleteCategory, Kind::alwaysFileHere,
         Kind::newCategory},
        [this](const PopupItemAction& action, const VelmoraItem& item) { handleCategoryAction(action, item); });
    listRole_ = ports_.list.connect(static_cast<PopupListPanel&>(*this));
}

void PopupActionsPane::installActionPanelServices(std::shared_ptr<PopupActionPanelServices> services) {
    // A null is ignored, which keeps actionPanelServices_ always set; the other methods call it
    // without checking.
    if (services) actionPanelServices_ = std::move(services);
}

void PopupActionsPane::assignActionPanel(std::optional<PopupActionPanelState> next) {
    // Announced before the state is replaced; code that changes actionPanel_ in place has to do
    // the same.
    actionPanelChanges_.announce();
    // True only when a panel stays open and differs in nothing but its highlight. Opening, closing
    // and even assigning an equal state raise the revision below, so its observers skip plain
    // highlight moves but miss no real change.
    const bool onlyHighlight =
        actionPanel_ && next && *actionPanel_ != *next && actionPanel_->withoutHighlight() == next->withoutHighlight();
    actionPanel_ = std::move(next);
    if (!onlyHighlight) actionPanelNonHighlightRevision_.set(actionPanelNonHighlightRevision_.get() + 1);
}

std::vector<QuickAction::TextTransform> PopupActionsPane::applicableTransforms(const VelmoraItem& item) {
    // The cache is keyed by the clip's id alone, so this method cannot notice that a clip's
    // content changed under the same id. An empty list is kept as well, which saves asking again
    // for clips that offer no transform.
    if (const auto* cached = ports_.transforms.find(item.id)) return *cached;
    std::vector<QuickAction::TextTransform> transforms = actionPanelServices_->applicableTransforms(item);
    ports_.transforms.keep(item.id, transforms);
    return transforms;
}

std::vector<PopupItemAction> PopupActionsPane::actions(const VelmoraItem& item, bool isRedacted,
                                                              int selectionCount) {
    const PopupActionPanelServices::CategoryAffordances affordances = actionPanelServices_->categoryAffordances();
    PopupItemActionCatalogue::Offer offer;
    // Both the count handed in and the live selection must reach 2. A right-click outside the
    // selection comes in with 0 and so gets no capabilities for several clips.
    if (selectionCount >= 2 && ports_.list.selection().multiSelectedItemIDs.get().size() >= 2) {
        offer.multiSelectionCapabilities = ports_.list.multiSelectionCapabilities();
    }
    offer.isSecret = ports_.list.rowCaches().isSecret(item);
    offer.isRedacted = isRedacted;
    offer.canEdit = PopupClipRules::isEditable(item.contentTypes);
    offer.transforms = applicableTransforms(item);
    offer.selectionCount = selectionCount;
    offer.assignableCategories = affordances.assignableLabels;
    offer.canCreateCategory = affordances.canCreateCategory;
    // Managed categories are matched on the clip's label as stored.
    std::optional<std::string> current = item.contentRuleCategory;
    // A label from a content rule comes before the one in the metadata. It is lower-cased for the
    // lookup because managedCategories holds lower-cased names: "Work" finds "work". A clip with
    // no label can manage none.
    if (!current && item.metadata) current = item.metadata->category;
    offer.canManageCurrentCategory = current && affordances.managedCategories.contains(Text::lowercased(*current));
    offer.isScreenObserved = isScreenObserved();
    offer.isAIWritingOffered = actionPanelServices_->isAIWritingOffered();
    return PopupItemActionCatalogue::actions(item, offer);
}

int PopupActionsPane::resolveContextMenuSelectionCount(const std::string& itemID) {
    const std::set<std::string> ids = ports_.list.selection().multiSelectedItemIDs.get();
    // A right-click inside a selection of 3 acts on all 3. One outside it, or with a single clip
    // selected, clears the selection and returns 0, so the menu is about the clicked clip alone.
    if (ids.size() >= 2 && ids.contains(itemID)) return static_cast<int>(ids.size());
    if (!ids.empty()) ports_.list.selection().clearMultiSelection();
    return 0;
}

bool PopupActionsPane::openActionPanel() {
    if (ports_.seams.inlineEditing->isEditingInline()) return false;
    const VelmoraItem* shown = ports_.list.selection().selectedShownItem();
    if (shown == nullptr) return false;
    // Copied, because shown points into the list's items and the calls below should not depend on
    // it staying valid.
    const VelmoraItem item = *shown;
    const std::vector<PopupItemAction> offered =
        actions(item, ports_.secrets.shouldRedactPreview(item), static_cast<int>(ports_.list.selection().multiSelectedItemIDs.get().size()));
    if (offered.empty()) return false;
    presentActionPanel(item.id, offered, std::nullopt);
    return true;
}

bool PopupActionsPane::openActionPanel(const VelmoraItem& item, std::optional<PopupPoint> point) {
    if (ports_.seams.inlineEditing->isEditingInline()) return false;
    const auto found = std::find_if(ports_.list.displayList().displayItems().begin(), ports_.list.displayList().displayItems().end(),
                                    [&item](const VelmoraItem& shown) { return shown.id == item.id; });
    // The list's highlight follows the clicked clip, so the panel and the selected row agree. A
    // clip that is not in the list leaves the highlight where it was.
    if (found != ports_.list.displayList().displayItems().end()) ports_.list.selection().setSelectedIndex(static_cast<int>(found - ports_.list.displayList().displayItems().begin()));
    // The arguments are evaluated before actions() runs, so a selection that
    // resolveContextMenuSelectionCount clears is already gone when actions() reads it.
    const std::vector<PopupItemAction> offered =
        actions(item, ports_.secrets.shouldRedactPreview(item), resolveContextMenuSelectionCount(item.id));
    if (offered.empty()) return false;
    std::optional<PopupContextMenuState> menu;
    // Only opening at a point adds the pointer menu; without one the same actions appear as the
    // plain panel.
    if (point) menu = PopupContextMenuState(offered, *point);
    presentActionPanel(item.id, offered, std::move(menu));
    return true;
}

void PopupActionsPane::presentActionPanel(const std::string& itemID, const std::vector<PopupItemAction>& actions,
                                                 std::optional<PopupContextMenuState> pointerMenu) {
    if (customCategoryPicker_.get()) customCategoryPicker_.set(std::nullopt);
    PopupActionPanelState state;
    state.itemID = itemID;
    // Shortcut lookup and offerBulkDelete search allActions in this order, so it also decides
    // which of two matches wins. The new state starts with an empty filter and the first row
    // highlighted.
    state.allActions = PopupContextMenuLayout::paletteOrder(actions);
    state.pointerMenu = std::move(pointerMenu);
    assignActionPanel(std::move(state));
}

void PopupActionsPane::closeActionPanel(bool) {
    // The panel's closing animation belongs to its view; the model only
    // drops the state.
    if (!actionPanel_) return;
    assignActionPanel(std::nullopt);
    highlightTiming_.actionsClosed();
}

bool PopupActionsPane::closeActionPanelIfPresented() {
    if (!actionPanel_) return false;
    // Closing goes one level at a time: an open submenu closes first and the panel stays, and the
    // next call closes the panel. Both return true, since something was there to close.
    const auto closed = updatePointerMenu([](PopupContextMenuState& menu) { return menu.closeSubmenu(std::nullopt); });
    if (closed && *closed) return true;
    closeActionPanel(true);
    return true;
}

void PopupActionsPane::moveActionSelection(int delta) {
    // Panel and menu are checked for again through the result of updatePointerMenu: with a pointer
    // menu open the keys move its highlight, otherwise they move the panel's own.
    if (!isActionPanelPresented()) return;
    const double since = highlightTiming_.now();
    const std::optional<int> menuHighlight =
        actionPanel_->pointerMenu ? actionPanel_->pointerMenu->highlighted : std::nullopt;
    const auto moved = updatePointerMenu([delta](PopupContextMenuState& menu) {
        if (delta <= 0) {
            menu.step(-1);
            return;
        }
        const int count = static_cast<int>(menu.rows().size());
        if (count == 0) return;
        const bool valid = menu.highlighted && *menu.highlighted >= 0 && *menu.highlighted < count;
        // Down goes one row whatever the size of delta and wraps at the end: with 5 rows, row 4
        // leads to (4 + 1) % 5 = 0. With no highlight, or one beyond the rows, it starts at row 0.
        menu.highlighted = valid ? (*menu.highlighted + 1) % count : 0;
        menu.highlightCameFromKeyboard = true;
        menu.hoverPolicy = {};
    });
    if (moved) {
        if (actionPanel_->pointerMenu->highlighted != menuHighlight) {
            highlightTiming_.highlightMoved(PopupHighlightTiming::Source::menuKeys, since);
        }
        return;
    }
    const int count = static_cast<int>(actionPanel_->actions().size());
    if (count == 0) return;
    PopupActionPanelState next = *actionPanel_;
    // Wraps both ways over the filtered rows: with 5 of them, -1 from row 0 gives -1, then 4.
    next.selectedIndex = ((actionPanel_->selectedIndex + delta) % count + count) % count;
    next.selectionSource = PopupActionPanelState::SelectionSource::keyboard;
    next.hoverPolicy = {};
    // With a single action already highlighted from the keyboard nothing differs, so nothing is
    // announced. If only the source changes from pointer to keyboard, the state is assigned but no
    // move is timed.
    if (next == *actionPanel_) return;
    if (next.selectedIndex != actionPanel_->selectedIndex) {
        highlightTiming_.highlightMoved(PopupHighlightTiming::Source::keys, since);
    }
    assignActionPanel(std::move(next));
}

void PopupActionsPane::hoverActionRow(int row, PopupPoint point) {
    if (!actionPanel_) return;
    const int count = static_cast<int>(actionPanel_->actions().size());
    if (row < 0 || row >= count) return;
    PopupActionPanelState next = *actionPanel_;
    // Asked of the copy, so anything the policy records about the point is stored with next, even
    // when the pointer is not allowed to take the highlight yet.
    const bool takes = next.hoverPolicy.admits(point);
    if (takes) {
        next.selectedIndex = row;
        next.selectionSource = PopupActionPanelState::SelectionSource::pointer;
        next.pointerHasTakenHighlight = true;
    }
    if (next == *actionPanel_) return;
    if (next.selectedIndex != actionPanel_->selectedIndex) {
        highlightTiming_.highlightMoved(PopupHighlightTiming::Source::pointer, highlightTiming_.now());
    }
    // Worked out before the assignment, which overwrites the old flag; the notice is therefore
    // logged once per opened panel and not on each hover.
    const bool firstTake = takes && !actionPanel_->pointerHasTakenHighlight;
    assignActionPanel(std::move(next));
    if (firstTake) {
        actionHoverLogger_.notice("Pointer took the action panel highlight: row {} of {}", {pub(row), pub(count)});
    }
}

void PopupActionsPane::runPanelAction(const PopupItemAction& action) {
    if (!actionPanel_) return;
    // Copied because running the action closes the panel, and the string inside the panel goes
    // with it.
    const std::string itemID = actionPanel_->itemID;
    runActionOnClip(action, itemID);
}

void PopupActionsPane::runActionOnClip(const PopupItemAction& action, const std::string& itemID) {
    // Settled before the action runs, as performing it may change the panel. A panel open for
    // another clip, which a stale menu line can meet, is left open.
    const bool panelIsTheClips = actionPanel_ && actionPanel_->itemID == itemID;
    if (const auto index = ports_.clipActions.shownIndexOfPointedClip(itemID)) {
        // A copy, so the action keeps a whole clip even if it changes the list, for example by
        // deleting that clip. If the clip is no longer shown nothing is performed, but its panel
        // still closes.
        const VelmoraItem target = ports_.list.displayList().displayItems()[static_cast<std::size_t>(*index)];
        ports_.clipActions.perform(action, target);
    }
    if (panelIsTheClips) closeActionPanel(action.kind != PopupItemAction::Kind::showInfo);
}

bool PopupActionsPane::offerBulkDelete() {
    if (!openActionPanel() || !actionPanel_) return false;
    const auto& offered = actionPanel_->allActions;
    const auto bulk = std::find_if(offered.begin(), offered.end(), [](const PopupItemAction& action) {
        return action.kind == PopupItemAction::Kind::deleteSelection;
    });
    // The panel did open, so the answer is true although no bulk delete is offered; the highlight
    // stays on the first action.
    if (bulk == offered.end()) return true;
    PopupActionPanelState highlighted = *actionPanel_;
    // An index into allActions is valid here only because the panel was just opened and its filter
    // is empty. The action is highlighted, not run, so the user still has to confirm it.
    highlighted.selectedIndex = static_cast<int>(bulk - offered.begin());
    assignActionPanel(std::move(highlighted));
    return true;
}

void PopupActionsPane::appendToFilter(const std::string& text) {
    if (!actionPanel_) return;
    // The state is edited in place instead of going through assignActionPanel, so the announcement
    // before and the revision after are made by hand. The highlight returns to the top because its
    // index refers to the filtered rows: row 6 means nothing once the filter leaves 2.
    actionPanelChanges_.announce();
    actionPanel_->filter += text;
    actionPanel_->highlightFirstFromKeyboard();
    actionPanelNonHighlightRevision_.set(actionPanelNonHighlightRevision_.get() + 1);
}

void PopupActionsPane::deleteFilterBackward() {
    if (!actionPanel_) return;
    actionPanelChanges_.announce();
    const auto characters = Text::characters(actionPanel_->filter);
    actionPanel_->filter = Text::prefix(actionPanel_->filter, characters.size() - 1);
    actionPanel_->highlightFirstFromKeyboard();
    actionPanelNonHighlightRevision_.set(actionPanelNonHighlightRevision_.get() + 1);
}

void PopupActionsPane::runSelectedAction() {
    if (!actionPanel_) return;
    if (actionPanel_->pointerMenu) {
        if (isScreenObserved()) return;
        // No row is named, so the menu decides which one Return activates.
        activatePointerMenuRow(std::nullopt);
        return;
    }
    const std::vector<PopupItemAction> listed = actionPanel_->actions();
    const int index = actionPanel_->selectedIndex;
    // A filter that matches nothing leaves an empty list with index 0, and 0 >= 0 stops here, so
    // Return does nothing.
    if (index < 0 || index >= static_cast<int>(listed.size())) return;
    runPanelAction(listed[static_cast<std::size_t>(index)]);
}

std::optional<PopupItemAction> PopupActionsPane::panelActionPrintingCommand(
    const std::optional<std::string>& characters) const {
    const auto label = actionPanelShortcutLabel(characters, "Ctrl+");
    if (!label || !actionPanel_) return std::nullopt;
    // Searches allActions and not the filtered rows, so a shortcut works even when the typed
    // filter hides its action.
    for (const PopupItemAction& action : actionPanel_->allActions) {
        if (actionPanelHasLabel(action, *label)) return action;
    }
    return std::nullopt;
}

std::optional<PopupItemAction> PopupActionsPane::panelActionPrintingCommandShift(
    const std::optional<std::string>& characters) const {
    const auto label = actionPanelShortcutLabel(characters, "Ctrl+Shift+");
    if (!label || !actionPanel_) return std::nullopt;
    const auto& all = actionPanel_->allActions;
    const auto matches = [&label](const PopupItemAction& action) { return actionPanelHasLabel(action, *label); };
    // Two actions may show the same label. With fewer than two clips selected the first in palette
    // order wins; with two or more the search runs from the end, so the last one does.
    if (ports_.list.selection().multiSelectedItemIDs.get().size() < 2) {
        const auto found = std::find_if(all.begin(), all.end(), matches);
        if (found != all.end()) return *found;
        return std::nullopt;
    }
    const auto found = std::find_if(all.rbegin(), all.rend(), matches);
    if (found != all.rend()) return *found;
    return std::nullopt;
}

void PopupActionsPane::runPanelShortcut(const std::string& character, bool withShift) {
    // Lookup returns a copy of the action, so it stays valid while runPanelAction closes the panel
    // it came from. A character that matches no label does nothing.
    const auto action = withShift ? panelActionPrintingCommandShift(character) : panelActionPrintingCommand(character);
    if (action) runPanelAction(*action);
}

} // namespace velmora
