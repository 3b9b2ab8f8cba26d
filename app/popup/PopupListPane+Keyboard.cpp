#include "app/popup/PopupListPane.hpp"

#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupKeyboardHandler.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

bool PopupListPane::handleDeleteChord() {
    const std::size_t selected = selection().multiSelectedItemIDs.get().size();
    if (selected >= 2 && !ports_.actionPanelOpen()) return ports_.offerBulkDelete();
    if (selected < 2) return ports_.deleteSelectedItem();
    return ports_.deleteMultiSelection();
}

bool PopupListPane::handleKeyPress(const PopupKeyEvent& event) {
    if (!isBeingObserved_.get()) {
        if (const auto used = ports_.handlePointerMenuKey(event)) return *used;
    }
    return executeKeyRoute(event);
}

bool PopupListPane::executeKeyRoute(const PopupKeyEvent& event) {
    using Command = PopupKeyboardHandler::Command;
    PopupInlineEditing& editing = ports_.inlineEditing();
    PopupKeyboardHandler::Context context;
    context.actionPanelOpen = ports_.actionPanelOpen();
    context.actionPanelFilterEmpty = ports_.actionPanelFilterEmpty();
    context.customCategoryPickerShown = ports_.customCategoryPickerShown();
    context.isBeingObserved = isBeingObserved_.get();
    context.isRenaming = ports_.isRenaming();
    context.isEditingInline = editing.isEditingInline();
    context.canSelectCurrent = canSelectCurrent();
    context.multiSelectionCount = selection().multiSelectedItemIDs.get().size();
    context.rowsAwaitSearch = search().rowsAwaitSearch();
    // Only an open edit asking to discard its new snippet takes Return back.
    context.newSnippetAskingToDiscard = true;
    PopupKeyboardHandler::Route route = PopupKeyboardHandler::route(event, context);
    if (route.command == Command::keepEditingNewSnippetDraft) {
        if (editing.keepEditingNewSnippetDraft()) return true;
        context.newSnippetAskingToDiscard = false;
        route = PopupKeyboardHandler::route(event, context);
    }

    switch (route.command) {
    case Command::notHandled: return false;
    case Command::consumed: return true;
    case Command::awaitSettledRows:
        // A key that acts on a row acts on the rows of what the field holds, not on those of the
        // text before it: a search still waiting for its pause runs now, one under way is waited for.
        if (search().holdUntilSearchSettles([this, event] { executeKeyRoute(event); })) return true;
        // The search ran at once: its rows are the ones shown.
        return executeKeyRoute(event);
    case Command::panelDelete: {
        const bool started = selection().multiSelectedItemIDs.get().size() >= 2 ? ports_.deleteMultiSelection()
                                                                                : ports_.deleteSelectedItem();
        if (started) ports_.closeActionPanel(true);
        return true;
    }
    case Command::panelFilterDeleteBackward:
    case Command::panelFilterAppend:
        ports_.editActionPanelFilter(route.command == Command::panelFilterAppend, route.text);
        return true;
    case Command::panelShortcut:
    case Command::panelShortcutWithShift:
        if (Text::characterCount(route.text) == 1) {
            ports_.runPanelShortcut(Text::uppercased(route.text), route.command == Command::panelShortcutWithShift);
        }
        return true;
    case Command::navigateUp: navigateUp(); return true;
    case Command::navigateDown: navigateDown(); return true;
    case Command::submit: submit(); return true;
    case Command::submitShiftReturn: ports_.pasteStacking().submitShiftReturn(); return true;
    case Command::customCategoryPickerKey: return ports_.handleCustomCategoryPickerKey(event);
    case Command::extendSelectionUp:
        selection().extendSelectionUp();
        return true;
    case Command::extendSelectionDown:
        selection().extendSelectionDown();
        return true;
    case Command::togglePinnedSection:
        if (!displayList().canTogglePinnedSection()) return false;
        displayList().setPinnedSectionCollapsed(!displayList().isPinnedSectionCollapsed.get());
        return true;
    case Command::toggleSnippets: return toggleSnippetsViaChord();
    case Command::pasteStackChord: return ports_.pasteStacking().handlePasteStackChord();
    case Command::togglePin: return ports_.togglePinForSelectedItem();
    case Command::openActionPanel: return ports_.openActionPanel();
    case Command::renameSelectedItem: return editing.renameSelectedItem();
    case Command::editSelectedItem: return editing.editSelectedItem();
    case Command::deleteChord: return handleDeleteChord();
    case Command::keepEditingNewSnippetDraft: return true;
    case Command::pasteHighlighted:
        ports_.pasteItem(displayList().displayItems()[static_cast<std::size_t>(selection().selectedIndex())]);
        return true;
    case Command::quickPaste: return ports_.pasteUnpinnedItem(route.position);
    }
    return false;
}

bool PopupListPane::overlayHoldsKeys() const {
    return ports_.isRenaming() || ports_.inlineEditing().isEditingInline();
}

void PopupListPane::navigateUp() { navigate(-1); }

void PopupListPane::navigateDown() { navigate(1); }

void PopupListPane::navigate(int step) {
    if (overlayHoldsKeys()) return;
    if (ports_.customCategoryPickerShown() && !isBeingObserved_.get()) {
        ports_.moveCustomCategorySelection(step);
    } else if (ports_.actionPanelOpen()) {
        ports_.moveActionSelection(step);
    } else {
        const double since = highlightTiming_.now();
        if (step < 0) {
            selection().moveSelectionUp();
        } else {
            selection().moveSelectionDown();
        }
        if (displayList().displayItems().size() > 1) {
            highlightTiming_.highlightMoved(PopupHighlightTiming::Source::list, since);
        }
    }
}

void PopupListPane::submit() {
    if (ports_.inlineEditing().keepEditingNewSnippetDraft()) return;
    if (overlayHoldsKeys()) return;
    // While the screen is watched the picker is not shown, so Return goes to the list.
    if (ports_.customCategoryPickerShown() && !isBeingObserved_.get()) {
        ports_.submitCustomCategorySelection();
    } else if (ports_.actionPanelOpen()) {
        ports_.runSelectedAction();
    } else if (canSelectCurrent()) {
        ports_.pasteItem(displayList().displayItems()[static_cast<std::size_t>(selection().selectedIndex())]);
    }
}

bool PopupListPane::toggleSnippetsViaChord() {
    if (overlayHoldsKeys() || history_.clips().snippetCount().get() < 1) return false;
    filters().toggleSnippetsFilter();
    return true;
}

} // namespace velmora
