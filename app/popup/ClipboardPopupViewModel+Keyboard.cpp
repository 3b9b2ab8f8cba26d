#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

bool ClipboardPopupViewModel::handleKeyPress(const PopupKeyEvent& event) {
    if (actionsPane_->actionPanel() && actionsPane_->actionPanel()->showsPointerMenu() && !isBeingObserved.get()) {
        if (const auto used = actionsPane_->handlePointerMenuKey(event)) return *used;
    }
    return executeKeyRoute(event);
}

bool ClipboardPopupViewModel::executeKeyRoute(const PopupKeyEvent& event) {
    using Command = PopupKeyboardHandler::Command;
    // Return acts on the rows of what the field holds, not on those of the text before it: a
    // search still waiting for its pause runs now, and one under way is waited for.
    if (event.key == PopupKey::returnKey && returnGoesToTheList() &&
        displayList_->holdUntilSearchSettles([this, event] { executeKeyRoute(event); })) {
        return true;
    }
    PopupKeyboardHandler::Context context;
    context.actionPanelOpen = actionsPane_->isActionPanelPresented();
    context.actionPanelFilterEmpty = !actionsPane_->actionPanel() || actionsPane_->actionPanel()->filter.empty();
    context.customCategoryPickerShown = actionsPane_->customCategoryPicker().get().has_value();
    context.isBeingObserved = isBeingObserved.get();
    context.isRenaming = rename.get().itemID.has_value();
    context.isEditingInline = inlineEditing_->isEditingInline();
    context.canSelectCurrent = canSelectCurrent();
    context.multiSelectionCount = selection_->multiSelectedItemIDs.get().size();
    // Only an open edit asking to discard its new snippet takes Return back.
    context.newSnippetAskingToDiscard = true;
    PopupKeyboardHandler::Route route = PopupKeyboardHandler::route(event, context);
    if (route.command == Command::keepEditingNewSnippetDraft) {
        if (inlineEditing_->keepEditingNewSnippetDraft()) return true;
        context.newSnippetAskingToDiscard = false;
        route = PopupKeyboardHandler::route(event, context);
    }

    switch (route.command) {
    case Command::notHandled: return false;
    case Command::consumed: return true;
    case Command::panelDelete: {
        const bool started = selection_->multiSelectedItemIDs.get().size() >= 2 ? !deleteMultiSelection().empty()
                                                                     : deleteSelectedItem().has_value();
        if (started) actionsPane_->closeActionPanel(true);
        return true;
    }
    case Command::panelFilterDeleteBackward:
    case Command::panelFilterAppend: {
        if (route.command == Command::panelFilterAppend) {
            actionsPane_->appendToFilter(route.text);
        } else {
            actionsPane_->deleteFilterBackward();
        }
        return true;
    }
    case Command::panelShortcut:
    case Command::panelShortcutWithShift:
        if (Text::characterCount(route.text) == 1) {
            actionsPane_->runPanelShortcut(Text::uppercased(route.text),
                                           route.command == Command::panelShortcutWithShift);
        }
        return true;
    case Command::navigateUp: navigateUp(); return true;
    case Command::navigateDown: navigateDown(); return true;
    case Command::submit: submit(); return true;
    case Command::submitShiftReturn: pasteStacking_->submitShiftReturn(); return true;
    case Command::customCategoryPickerKey: return handleCustomCategoryPickerKey(event);
    case Command::extendSelectionUp: selection_->extendSelectionUp(); return true;
    case Command::extendSelectionDown: selection_->extendSelectionDown(); return true;
    case Command::togglePinnedSection:
        if (!displayList_->canTogglePinnedSection()) return false;
        displayList_->setPinnedSectionCollapsed(!displayList_->isPinnedSectionCollapsed.get());
        return true;
    case Command::toggleSnippets: return toggleSnippetsViaChord();
    case Command::pasteStackChord: return pasteStacking_->handlePasteStackChord();
    case Command::togglePin: return togglePinForSelectedItem();
    case Command::openActionPanel: return actionsPane_->openActionPanel();
    case Command::renameSelectedItem: return inlineEditing_->renameSelectedItem();
    case Command::editSelectedItem: return inlineEditing_->editSelectedItem();
    case Command::deleteChord: return handleDeleteChord();
    case Command::keepEditingNewSnippetDraft: return true;
    case Command::pasteHighlighted:
        pasteItem(displayList_->displayItems()[static_cast<std::size_t>(selection_->selectedIndex())]);
        return true;
    case Command::quickPaste: return pasteUnpinnedItem(route.position);
    }
    return false;
}

void ClipboardPopupViewModel::navigateUp() {
    if (rename.get().itemID || inlineEditing_->isEditingInline()) return;
    if (actionsPane_->customCategoryPicker().get() && !isBeingObserved.get()) {
        actionsPane_->moveCustomCategorySelection(-1);
    } else if (actionsPane_->actionPanel()) {
        actionsPane_->moveActionSelection(-1);
    } else {
        const double since = actionsPane_->highlightTiming().now();
        selection_->moveSelectionUp();
        if (displayList_->displayItems().size() > 1) actionsPane_->highlightTiming().highlightMoved(PopupHighlightTiming::Source::list, since);
    }
}

void ClipboardPopupViewModel::navigateDown() {
    if (rename.get().itemID || inlineEditing_->isEditingInline()) return;
    if (actionsPane_->customCategoryPicker().get() && !isBeingObserved.get()) {
        actionsPane_->moveCustomCategorySelection(1);
    } else if (actionsPane_->actionPanel()) {
        actionsPane_->moveActionSelection(1);
    } else {
        const double since = actionsPane_->highlightTiming().now();
        selection_->moveSelectionDown();
        if (displayList_->displayItems().size() > 1) actionsPane_->highlightTiming().highlightMoved(PopupHighlightTiming::Source::list, since);
    }
}

void ClipboardPopupViewModel::submit() {
    if (inlineEditing_->keepEditingNewSnippetDraft()) return;
    if (rename.get().itemID || inlineEditing_->isEditingInline()) return;
    // While the screen is watched the picker is not shown, so Return goes to the list.
    if (actionsPane_->customCategoryPicker().get() && !isBeingObserved.get()) {
        actionsPane_->submitCustomCategorySelection();
    } else if (actionsPane_->actionPanel()) {
        actionsPane_->runSelectedAction();
    } else if (displayList_->holdUntilSearchSettles([this] { submit(); })) {
        // Pastes once the rows of what the field holds are in.
    } else if (canSelectCurrent()) {
        pasteItem(displayList_->displayItems()[static_cast<std::size_t>(selection_->selectedIndex())]);
    }
}

bool ClipboardPopupViewModel::returnGoesToTheList() const {
    if (actionsPane_->actionPanel() || rename.get().itemID || inlineEditing_->isEditingInline()) return false;
    return !actionsPane_->customCategoryPicker().get() || isBeingObserved.get();
}

bool ClipboardPopupViewModel::toggleSnippetsViaChord() {
    if (rename.get().itemID || inlineEditing_->isEditingInline() || history_.clips().snippetCount().get() < 1)
        return false;
    displayList_->toggleSnippetsFilter();
    return true;
}

// The open picker keeps every key but Escape; a key with Shift, Ctrl, Alt or
// Super held is kept and does nothing.
bool ClipboardPopupViewModel::handleCustomCategoryPickerKey(const PopupKeyEvent& event) {
    const PopupKeyModifiers& held = event.modifiers;
    const bool modified = held.shift || held.ctrl || held.alt || held.super;
    switch (event.key) {
    case PopupKey::upArrow:
        if (!modified) navigateUp();
        return true;
    case PopupKey::downArrow:
        if (!modified) navigateDown();
        return true;
    case PopupKey::returnKey:
        if (!modified) submit();
        return true;
    case PopupKey::escape: actionsPane_->closeCustomCategoryPicker(); return true;
    default:
        return true;
    }
}

} // namespace velmora
