/*
 * Opens the composer for a new snippet, blank or filled from a clip, and later brings a saved
 * snippet into view in the list. Both ways in build a PopupInlineEdit with the newSnippet target
 * and a fresh draft id, then meet in openNewSnippetDraft, which hands it to the editor and shows
 * the detail pane. The editor holds one open edit at a time, so an edit that is already open is
 * brought back rather than replaced.
 */
#include "app/popup/PopupDetailEdits.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupListOverlays.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

bool PopupDetailEdits::beginNewSnippetDraft() {
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return false;
    }
    PopupInlineEdit edit;
    edit.itemID = PopupInlineEditor::makeNewSnippetDraftID();
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.isSnippet = true;
    openNewSnippetDraft(std::move(edit), std::nullopt);
    ports_.seams.recordDraftEvent("snippet_composer_opened");
    return true;
}

void PopupDetailEdits::beginSnippetDraft(const VelmoraItem& item) {
    if (!isEditableInline(item)) return;
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    if (!ports_.itemActions.holdsWholeClip(item)) {
        // Its row holds only the start of its text: the draft takes its payload's whole text.
        const auto open = [this, item](const std::string& text) { openSnippetDraftFrom(item, text); };
        // The callback carries its own copy of the clip, because the text may arrive after the
        // caller's reference has ended.
        spawn(ports_.main, ports_.itemActions.withStoredText(item, "save it as a snippet", open, ports_.alive));
        return;
    }
    openSnippetDraftFrom(item, item.content);
}

// Looks for an open edit again although beginSnippetDraft already did: when the text had to be
// loaded first, another edit may have been opened in the meantime.
void PopupDetailEdits::openSnippetDraftFrom(const VelmoraItem& item, const std::string& text) {
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    PopupInlineEdit edit;
    edit.itemID = PopupInlineEditor::makeNewSnippetDraftID();
    edit.draft = text;
    edit.base = text;
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.isSnippet = true;
    PopupInlineEdit::SnippetSource source;
    source.title = PopupClipRules::trimmedOrNone(item.title);
    if (item.metadata) source.category = item.metadata->category;
    source.isDetectedSecret = PopupClipRules::detectedSecretReason(item).has_value();
    edit.snippetSource = std::move(source);
    openNewSnippetDraft(std::move(edit), item);
}

// Does not look for an open edit itself; callers must have done so.
void PopupDetailEdits::openNewSnippetDraft(PopupInlineEdit edit, const std::optional<VelmoraItem>& source) {
    ports_.actionPanel.closeActionPanel(true);
    if (rename_.get().itemID) endRename();
    // Has to be read before showDetailPane below, or the pane would count as open already and the
    // edit would not know that it opened it.
    edit.openedDetailPane = !ports_.detailPane.isDetailPaneOpen();
    // Copied now because the edit is moved into the editor on the next line, and the reveal still
    // needs the id.
    const std::string draftID = edit.itemID;
    ports_.editor.open(std::move(edit));
    // A draft taken from a revealed secret is shown too, for as long as a reveal lasts.
    if (source) ports_.itemActions.revealAlongside(source->id, draftID);
    reassessInlineEditSecrecy();
    ports_.detailPane.showDetailPane();
}

// Lifts whatever would hide the new row, rebuilds the list, then selects the row by id.
void PopupDetailEdits::showCreatedSnippet(const VelmoraItem& item, bool openPane) {
    if (!ports_.list.search().searchText.get().empty()) ports_.list.search().setSearchText("");
    const PopupFilterCategory type = ports_.list.filters().categoryFilter.get();
    const bool hiddenByType = type != PopupFilterCategory::all && type != PopupFilterCategory::snippets;
    if (const auto label = ports_.list.filters().aiCategoryFilter.get()) {
        const auto snippetLabel = PopupDetailPane::aiLabel(item);
        // With a label filter on, both filters stay only if the snippet carries that label and the
        // type filter lets snippets through. A snippet labelled A under label A and type all
        // changes nothing; under label B, the label is cleared and the type becomes snippets.
        if (!snippetLabel || *snippetLabel != *label || hiddenByType) {
            ports_.list.filters().setAICategoryFilter(std::nullopt);
            ports_.list.filters().setCategoryFilter(PopupFilterCategory::snippets);
        }
    } else if (hiddenByType) {
        ports_.list.filters().setCategoryFilter(PopupFilterCategory::snippets);
    }
    // Must come before the search for the row, so that the index found belongs to the rows now
    // shown. If the row is still absent, the selection stays as it was.
    ports_.list.displayList().updateFilteredItems();
    for (std::size_t i = 0; i < ports_.list.displayList().displayItems().size(); ++i) {
        if (ports_.list.displayList().displayItems()[i].id == item.id) {
            ports_.list.selection().setSelectedIndex(static_cast<int>(i));
            break;
        }
    }
    if (openPane) {
        ports_.detailPane.showDetailPane();
    }
}

} // namespace velmora
