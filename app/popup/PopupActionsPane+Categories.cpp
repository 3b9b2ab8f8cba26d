/*
 * Carries out the category actions routed to the pane and runs the picker that filters the list by
 * one of the user's custom categories. Assigning, removing and always-filing go straight to the
 * category services, and a refused write is announced. Renaming, deleting and creating are handed
 * to the shell as a composer request. The picker lives in customCategoryPicker_: each change reads
 * a copy, edits it and sets it back, and submitting turns the highlighted row into the list's
 * filter.
 */
#include "app/popup/PopupActionsPane.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupActionPanelServices.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupFilterMenuRules.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

namespace {

// What the user hears when a category change could not be made.
constexpr const char* categoryChangeRefused = "The category change was not made";

} // namespace

void PopupActionsPane::handleCategoryAction(const PopupItemAction& action, const VelmoraItem& item) {
    using Kind = PopupItemAction::Kind;
    switch (action.kind) {
    case Kind::assignCategory:
        // A blank label skips the write without an announcement, since the && stops before
        // writeCategory. The two true arguments are persist and supersedesRuleLabel: the user's
        // choice replaces a label a rule gave.
        if (!Text::trimmingSpacesAndNewlines(action.category()).empty() &&
            !actionPanelServices_->writeCategory(action.category(), item.id, true, true)) {
            ports_.seams.announce(categoryChangeRefused);
        }
        ports_.list.displayList().updateFilteredItems();
        return;
    case Kind::removeCategory:
        if (!actionPanelServices_->writeCategory(std::nullopt, item.id, true, true)) ports_.seams.announce(categoryChangeRefused);
        ports_.list.displayList().updateFilteredItems();
        return;
    case Kind::renameCategory:
    case Kind::deleteCategory:
    case Kind::newCategory:
        postCategoryRequest(action, item.id);
        return;
    case Kind::alwaysFileHere:
        if (!actionPanelServices_->createSourceAppRule(action.app, action.category())) ports_.seams.announce(categoryChangeRefused);
        return;
    default:
        return;
    }
}

void PopupActionsPane::postCategoryRequest(const PopupItemAction& action, const std::string& itemID) {
    using Action = CategoryComposerRequest::Action;
    CategoryComposerRequest request;
    // Deleting and renaming name the category and carry no clip; creating names no category and
    // carries the clip's id. Any other kind falls into the create branch, so handleCategoryAction
    // passes only these three.
    switch (action.kind) {
    case PopupItemAction::Kind::deleteCategory:
        request = {Action::remove, action.category(), std::nullopt};
        break;
    case PopupItemAction::Kind::renameCategory:
        request = {Action::rename, action.category(), std::nullopt};
        break;
    default:
        request = {Action::create, std::nullopt, itemID};
        break;
    }
    ports_.shellRequests.categoryComposerRequested(request);
}

void PopupActionsPane::presentCustomCategoryPicker() {
    if (isScreenObserved()) return;
    const std::optional<std::string> active = ports_.list.filters().aiCategoryFilter.get();
    std::vector<std::string> custom = PopupFilterMenuRules::customLabels(ports_.list.filters().availableAICategories(), active);
    // With no custom label to choose, the picker stays shut and an open action panel is left
    // alone.
    if (custom.empty()) return;
    showCustomCategoryPicker(CustomCategoryPickerState(std::move(custom), active));
}

void PopupActionsPane::showCustomCategoryPicker(CustomCategoryPickerState picker) {
    // The panel and the picker exclude each other: this closes the panel, and presentActionPanel
    // clears the picker.
    closeActionPanel(false);
    customCategoryPicker_.set(std::move(picker));
}

void PopupActionsPane::moveCustomCategorySelection(int delta) {
    auto picker = customCategoryPicker_.get();
    if (!picker) return;
    const int rows = picker->rowCount();
    // Adding rows before the second % keeps the index from going negative: with 4 rows, moving -1
    // from row 0 gives -1, then 3, the last row.
    picker->highlightedIndex = ((picker->highlightedIndex + delta) % rows + rows) % rows;
    customCategoryPicker_.set(std::move(picker));
}

void PopupActionsPane::submitCustomCategorySelection() {
    const auto picker = customCategoryPicker_.get();
    if (!picker) return;
    const int index = picker->highlightedIndex;
    std::optional<std::string> label;
    // Row 0 stands for no category and leaves the label empty, so labels start at row 1: row 2
    // picks customLabels[1]. An index past the labels also leaves it empty.
    if (index >= 1 && index <= static_cast<int>(picker->customLabels.size())) {
        label = picker->customLabels[static_cast<std::size_t>(index - 1)];
    }
    ports_.list.filters().setAICategoryFilter(std::move(label));
    customCategoryPicker_.set(std::nullopt);
}

void PopupActionsPane::closeCustomCategoryPicker() {
    if (customCategoryPicker_.get()) customCategoryPicker_.set(std::nullopt);
}

// A key with Shift, Ctrl, Alt or Super held is kept and does nothing.
bool PopupActionsPane::handleCustomCategoryPickerKey(const PopupKeyEvent& event) {
    const PopupKeyModifiers& held = event.modifiers;
    const bool modified = held.shift || held.ctrl || held.alt || held.super;
    switch (event.key) {
    case PopupKey::upArrow:
        // The arrows and Return go through the list pane's own navigation instead of changing the
        // picker here. Escape below closes the picker whatever modifiers are held, and the
        // remaining keys are swallowed so they do not reach anything behind it.
        if (!modified) ports_.list.navigateUp();
        return true;
    case PopupKey::downArrow:
        if (!modified) ports_.list.navigateDown();
        return true;
    case PopupKey::returnKey:
        if (!modified) ports_.list.submit();
        return true;
    case PopupKey::escape:
        closeCustomCategoryPicker();
        return true;
    default:
        return true;
    }
}

} // namespace velmora
