/*
 * Carries out what the key table decides for the popup's list. A key press goes first to the
 * pointer menu, then the popup's state is gathered into a context, the table turns event and
 * context into a command, and the switch runs it on the panel, the selection, the clip actions or
 * the inline edit. The boolean result tells the caller whether the key was used. Routing changes
 * nothing, so the same event can be routed again when the state has moved on.
 */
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
#include "app/popup/PopupSeams.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

// Two or more selected clips lead to an offer while the panel is closed and to direct deletion
// while it is open. A multi-selection of none or one takes the single-clip path. The result is
// false when the delete call yields nothing.
bool PopupListPane::handleDeleteChord() {
    const std::size_t selected = selection().multiSelectedItemIDs.get().size();
    if (selected >= 2 && !actionPanelOpen()) return panel_.get().offerBulkDelete();
    if (selected < 2) return clipActions_.get().deleteSelectedItem().has_value();
    return !clipActions_.get().deleteMultiSelection().empty();
}

bool PopupListPane::handleKeyPress(const PopupKeyEvent& event) {
    if (!isBeingObserved_.get()) {
        // An empty answer passes the key on to the table; an engaged false ends here too, as not
        // handled.
        if (const auto used = pointerMenuKey(event)) return *used;
    }
    return executeKeyRoute(event);
}

bool PopupListPane::executeKeyRoute(const PopupKeyEvent& event) {
    using Command = PopupKeyboardHandler::Command;
    PopupInlineEditing& editing = (*seams_.inlineEditing);
    PopupKeyboardHandler::Context context;
    context.actionPanelOpen = actionPanelOpen();
    context.actionPanelFilterEmpty = (!panel_.get().actionPanel() || panel_.get().actionPanel()->filter.empty());
    context.customCategoryPickerShown = customCategoryPickerShown();
    context.isBeingObserved = isBeingObserved_.get();
    context.isRenaming = edits_.get().isRenaming();
    context.isEditingInline = editing.isEditingInline();
    context.canSelectCurrent = canSelectCurrent();
    context.multiSelectionCount = selection().multiSelectedItemIDs.get().size();
    context.rowsAwaitSearch = search().rowsAwaitSearch();
    // Only an open edit asking to discard its new snippet takes Return back.
    context.newSnippetAskingToDiscard = true;
    PopupKeyboardHandler::Route route = PopupKeyboardHandler::route(event, context);
    // The first routing assumes the question is open, and this call both tests that and answers
    // it. When it declines, the second routing has the flag cleared, so Return with a highlighted
    // clip becomes a paste instead.
    if (route.command == Command::keepEditingNewSnippetDraft) {
        if (editing.keepEditingNewSnippetDraft()) return true;
        context.newSnippetAskingToDiscard = false;
        route = PopupKeyboardHandler::route(event, context);
    }

    switch (route.command) {
    case Command::notHandled: return false;
    case Command::consumed: return true;
    // The event is captured by copy because the callback may outlive this call. The later run
    // builds a fresh context and skips the pointer menu; its result is dropped, since the key was
    // already reported as used.
    case Command::awaitSettledRows:
        // A key that acts on a row acts on the rows of what the field holds, not on those of the
        // text before it: a search still waiting for its pause runs now, one under way is waited for.
        if (search().holdUntilSearchSettles([this, event] { executeKeyRoute(event); })) return true;
        // The search ran at once: its rows are the ones shown.
        return executeKeyRoute(event);
    // The panel closes only if a delete started, but the key is used either way.
    case Command::panelDelete: {
        const bool started = selection().multiSelectedItemIDs.get().size() >= 2 ? !clipActions_.get().deleteMultiSelection().empty()
                                                                                : clipActions_.get().deleteSelectedItem().has_value();
        if (started) panel_.get().closeActionPanel(true);
        return true;
    }
    case Command::panelFilterDeleteBackward:
    case Command::panelFilterAppend:
        if (route.command == Command::panelFilterAppend) {
            panel_.get().appendToFilter(route.text);
        } else {
            panel_.get().deleteFilterBackward();
        }
        return true;
    case Command::panelShortcut:
    case Command::panelShortcutWithShift:
        // Only a single character can name a shortcut. It is upper-cased, so "s" and "S" find the
        // same action; longer or empty text is swallowed.
        if (Text::characterCount(route.text) == 1) {
            panel_.get().runPanelShortcut(Text::uppercased(route.text), route.command == Command::panelShortcutWithShift);
        }
        return true;
    case Command::navigateUp: navigateUp(); return true;
    case Command::navigateDown: navigateDown(); return true;
    case Command::submit: submit(); return true;
    case Command::submitShiftReturn: (*seams_.pasteStacking).submitShiftReturn(); return true;
    case Command::customCategoryPickerKey: return panel_.get().handleCustomCategoryPickerKey(event);
    case Command::extendSelectionUp: selection().extendSelectionUp(); return true;
    case Command::extendSelectionDown: selection().extendSelectionDown(); return true;
    case Command::togglePinnedSection:
        if (!displayList().canTogglePinnedSection()) return false;
        displayList().setPinnedSectionCollapsed(!displayList().isPinnedSectionCollapsed.get());
        return true;
    case Command::toggleSnippets: return toggleSnippetsViaChord();
    case Command::pasteStackChord: return (*seams_.pasteStacking).handlePasteStackChord();
    case Command::togglePin: return clipActions_.get().togglePinForSelectedItem();
    case Command::openActionPanel: return panel_.get().openActionPanel();
    case Command::renameSelectedItem: return editing.renameSelectedItem();
    case Command::editSelectedItem: return editing.editSelectedItem();
    case Command::deleteChord: return handleDeleteChord();
    case Command::keepEditingNewSnippetDraft: return true;
    case Command::pasteHighlighted:
        // This route is chosen only if canSelectCurrent() held when the context was built. The
        // cast relies on that: an index of -1 would become a huge position.
        clipActions_.get().pasteItem(displayList().displayItems()[static_cast<std::size_t>(selection().selectedIndex())]);
        return true;
    case Command::quickPaste: return clipActions_.get().pasteUnpinnedItem(route.position);
    }
    return false;
}

bool PopupListPane::overlayHoldsKeys() const {
    return edits_.get().isRenaming() || (*seams_.inlineEditing).isEditingInline();
}

void PopupListPane::navigateUp() { navigate(-1); }

void PopupListPane::navigateDown() { navigate(1); }

// The list uses only the sign of the step. During a rename or inline edit nothing moves, though
// the key table still reports the arrow as used.
void PopupListPane::navigate(int step) {
    if (overlayHoldsKeys()) return;
    if (customCategoryPickerShown() && !isBeingObserved_.get()) {
        panel_.get().moveCustomCategorySelection(step);
    } else if (actionPanelOpen()) {
        panel_.get().moveActionSelection(step);
    } else {
        // Read before the move, so that the reported time includes the work of moving.
        const double since = highlightTiming_.now();
        if (step < 0) {
            selection().moveSelectionUp();
        } else {
            selection().moveSelectionDown();
        }
        // With fewer than two rows the highlight has nowhere else to go, so there is nothing to
        // time.
        if (displayList().displayItems().size() > 1) {
            highlightTiming_.highlightMoved(PopupHighlightTiming::Source::list, since);
        }
    }
}

// The draft question is answered before the overlay check, which would otherwise return first
// because the edit is still open. The key table sends Return here only while the panel is open;
// with it closed, Return pastes through its own command.
void PopupListPane::submit() {
    if ((*seams_.inlineEditing).keepEditingNewSnippetDraft()) return;
    if (overlayHoldsKeys()) return;
    // While the screen is watched the picker is not shown, so Return goes to the list.
    if (customCategoryPickerShown() && !isBeingObserved_.get()) {
        panel_.get().submitCustomCategorySelection();
    } else if (actionPanelOpen()) {
        panel_.get().runSelectedAction();
    } else if (canSelectCurrent()) {
        clipActions_.get().pasteItem(displayList().displayItems()[static_cast<std::size_t>(selection().selectedIndex())]);
    }
}

// Returning false leaves the chord unhandled and the filter as it was.
bool PopupListPane::toggleSnippetsViaChord() {
    if (overlayHoldsKeys() || history_.clips().snippetCount().get() < 1) return false;
    filters().toggleSnippetsFilter();
    return true;
}

} // namespace velmora
