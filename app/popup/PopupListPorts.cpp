/*
 * Forwards what the popup's list asks for to the panes and edits that own the answer, holding no
 * state beyond the pointers in `parts_` and the reference `seams_`. State queries, and the few
 * calls that check their pointer first, can run before the parts are handed over. The remaining
 * forwards dereference the pointer directly, so the part they name must be set by then. Most calls
 * go straight through; `keepOnlyShown`, `screenWatchBegan` and `closeOrphanedInlineEdit` combine
 * several parts, and their steps are ordered.
 */
#include "app/popup/PopupListPorts.hpp"

#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupMultiClip.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupWritingPane.hpp"

namespace velmora {

bool PopupListPorts::actionPanelOpen() const { return parts_.actions && parts_.actions->isActionPanelPresented(); }

// True also when there is no actions pane or no panel, so true alone does not mean that a panel is
// open.
bool PopupListPorts::actionPanelFilterEmpty() const {
    return !parts_.actions || !parts_.actions->actionPanel() || parts_.actions->actionPanel()->filter.empty();
}

bool PopupListPorts::customCategoryPickerShown() const {
    return parts_.actions && parts_.actions->customCategoryPicker().get().has_value();
}

bool PopupListPorts::isRenaming() const { return parts_.edits && parts_.edits->rename().get().itemID.has_value(); }

std::optional<bool> PopupListPorts::handlePointerMenuKey(const PopupKeyEvent& event) {
    PopupActionsPane* actions = parts_.actions;
    // An empty result means no pointer menu is showing and the key was not looked at. Once one
    // shows, the menu's own answer is passed on, which may itself be false.
    if (!actions || !actions->actionPanel() || !actions->actionPanel()->showsPointerMenu()) return std::nullopt;
    return actions->handlePointerMenuKey(event);
}

void PopupListPorts::editActionPanelFilter(bool append, const std::string& text) {
    if (append) {
        parts_.actions->appendToFilter(text);
    } else {
        // `text` is ignored on this path.
        parts_.actions->deleteFilterBackward();
    }
}

void PopupListPorts::runPanelShortcut(const std::string& character, bool withShift) {
    parts_.actions->runPanelShortcut(character, withShift);
}

void PopupListPorts::moveActionSelection(int delta) { parts_.actions->moveActionSelection(delta); }

void PopupListPorts::runSelectedAction() { parts_.actions->runSelectedAction(); }

bool PopupListPorts::openActionPanel() { return parts_.actions->openActionPanel(); }

void PopupListPorts::closeActionPanel(bool animated) { parts_.actions->closeActionPanel(animated); }

// A key with Shift, Ctrl, Alt or Super held is kept and does nothing.
bool PopupListPorts::handleCustomCategoryPickerKey(const PopupKeyEvent& event) {
    const PopupKeyModifiers& held = event.modifiers;
    const bool modified = held.shift || held.ctrl || held.alt || held.super;
    switch (event.key) {
    case PopupKey::upArrow:
        if (!modified) parts_.list->navigateUp();
        return true;
    case PopupKey::downArrow:
        if (!modified) parts_.list->navigateDown();
        return true;
    case PopupKey::returnKey:
        if (!modified) parts_.list->submit();
        return true;
    // Unlike the arrows and Return, Escape does not look at `modified`: Shift+Escape closes the
    // picker too, while Shift+Return is swallowed without submitting.
    case PopupKey::escape:
        parts_.actions->closeCustomCategoryPicker();
        return true;
    // Claiming unknown keys keeps them from being handled elsewhere while the picker is open.
    default:
        return true;
    }
}

void PopupListPorts::moveCustomCategorySelection(int delta) { parts_.actions->moveCustomCategorySelection(delta); }

void PopupListPorts::submitCustomCategorySelection() { parts_.actions->submitCustomCategorySelection(); }

void PopupListPorts::closeCustomCategoryPicker() {
    if (parts_.actions) parts_.actions->closeCustomCategoryPicker();
}

void PopupListPorts::endRename() { parts_.edits->endRename(); }

void PopupListPorts::screenWatchBegan() {
    // Comes before the check on the actions pane, so a missing pane does not skip the rename.
    if (parts_.edits) parts_.edits->endRenameRefusedWhileObserved();
    PopupActionsPane* actions = parts_.actions;
    if (!actions) return;
    actions->closeCustomCategoryPicker();
    // Only a panel showing the pointer menu is closed; any other open panel stays.
    if (actions->actionPanel() && actions->actionPanel()->showsPointerMenu()) actions->closeActionPanel(false);
}

// Needs the actions, edits and item actions parts and the inline editing seam to be set. With
// `shown` holding only "b", a panel or rename on "a" is closed, while one on "b" stays. An empty
// set closes both.
void PopupListPorts::keepOnlyShown(const std::unordered_set<std::string>& shown) {
    PopupActionsPane& actions = *parts_.actions;
    if (actions.actionPanel() && !shown.contains(actions.actionPanel()->itemID)) actions.closeActionPanel(false);
    PopupDetailEdits& edits = *parts_.edits;
    if (const auto renaming = edits.rename().get().itemID; renaming && !shown.contains(*renaming)) edits.endRename();
    PopupInlineEditing& editing = *seams_.inlineEditing;
    std::optional<std::string> newSnippetID;
    if (const auto editingID = editing.inlineEditItemID()) {
        // A new snippet's edit stays open even when its id is not in `shown`. An ordinary edit is
        // cancelled once its clip is gone from the set.
        if (editing.inlineEditIsNewSnippet()) {
            newSnippetID = editingID;
        } else if (!shown.contains(*editingID)) {
            editing.cancelInlineEdit();
        }
    }
    // `newSnippetID` is filled only while a new snippet is being edited, so for an ordinary edit
    // or none this call gets no exception to `shown`.
    parts_.itemActions->hideRevealedSecretsNotShown(shown, newSnippetID);
}

bool PopupListPorts::offerBulkDelete() { return parts_.actions->offerBulkDelete(); }

// Reports whether a deletion handle came back, not whether the deletion has finished; the handle
// is dropped here.
bool PopupListPorts::deleteSelectedItem() { return parts_.itemActions->deleteSelectedItem().has_value(); }

// One returned handle is enough for true; an empty list means nothing was started.
bool PopupListPorts::deleteMultiSelection() { return !parts_.itemActions->deleteMultiSelection().empty(); }

bool PopupListPorts::togglePinForSelectedItem() { return parts_.itemActions->togglePinForSelectedItem(); }

void PopupListPorts::pasteItem(const VelmoraItem& item) { parts_.itemActions->pasteItem(item); }

bool PopupListPorts::pasteUnpinnedItem(int position) { return parts_.itemActions->pasteUnpinnedItem(position); }

void PopupListPorts::rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) {
    parts_.itemActions->rehideRevealedSecretsOnSelectionChange(previousID);
}

void PopupListPorts::clearRevealedSecrets() {
    parts_.itemActions->hideAllRevealedSecrets();
    parts_.detail->forgetDetailFileTargets();
}

void PopupListPorts::dismissConfirmation() { parts_.itemActions->dismissConfirmation(); }

void PopupListPorts::refreshRevealTimeout() { parts_.itemActions->refreshRevealTimeout(); }

void PopupListPorts::announce(const std::string& message) { seams_.announce(message); }

bool PopupListPorts::canAutoPaste() { return seams_.autoPasteAllowed(); }

void PopupListPorts::stopWritingIfStreaming() {
    if (parts_.writing) parts_.writing->stopAIWritingIfStreaming();
}

void PopupListPorts::closeOrphanedInlineEdit() {
    const auto edit = parts_.inlineEditor->openEdit.get();
    if (!edit || !parts_.edits->isInlineEditOrphaned()) return;
    // Taken before the session is finished, because the message after it still needs to know which
    // kind of edit was open.
    const bool isSnippet = edit->isSnippet;
    parts_.edits->finishInlineEditSession();
    parts_.edits->confirmEditedClipGone(isSnippet);
}

void PopupListPorts::requestSearchFocus() { parts_.edits->requestSearchFocus(); }

PopupInlineEditing& PopupListPorts::inlineEditing() { return *seams_.inlineEditing; }

PopupPasteStacking& PopupListPorts::pasteStacking() { return *seams_.pasteStacking; }

PopupAIWriting& PopupListPorts::aiWriting() { return *seams_.aiWriting; }

PopupMultiClip& PopupListPorts::multiClip() { return *parts_.multiClip; }

} // namespace velmora
