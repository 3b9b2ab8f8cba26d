/*
 * Starts snippet drafts in the popup's inline editor, blank or filled from an existing clip, and
 * brings a created snippet into view. Both starts build an edit under a fresh draft ID and hand it
 * to openNewSnippetDraft, which clears the action panel and a running rename first. If an edit is
 * already open, they return to it instead of replacing it.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"

#include "app/history/PopupClipRules.hpp"
#include "app/popup/PopupHistory.hpp"

namespace velmora {

bool ClipboardPopupViewModel::beginNewSnippetDraft() {
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return false;
    }
    PopupInlineEdit edit;
    edit.itemID = PopupInlineEditor::makeNewSnippetDraftID();
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.isSnippet = true;
    openNewSnippetDraft(std::move(edit), std::nullopt);
    writingPane_->recordDraftEvent("snippet_composer_opened");
    return true;
}

void ClipboardPopupViewModel::beginSnippetDraft(const VelmoraItem& item) {
    if (!isEditableInline(item)) return;
    if (inlineEditor().openEdit.get()) {
        returnToOpenInlineEdit();
        return;
    }
    PopupInlineEdit edit;
    edit.itemID = PopupInlineEditor::makeNewSnippetDraftID();
    // Draft and base start equal, so they differ only once the text has been changed.
    edit.draft = item.content;
    edit.base = item.content;
    edit.target = PopupInlineEdit::Target::newSnippet;
    edit.isSnippet = true;
    PopupInlineEdit::SnippetSource source;
    source.title = PopupClipRules::trimmedOrNone(item.title);
    if (item.metadata) source.category = item.metadata->category;
    source.isDetectedSecret = PopupClipRules::detectedSecretReason(item).has_value();
    edit.snippetSource = std::move(source);
    openNewSnippetDraft(std::move(edit), item);
}

void ClipboardPopupViewModel::openNewSnippetDraft(PopupInlineEdit edit, const std::optional<VelmoraItem>& source) {
    actionsPane_->closeActionPanel(true);
    if (rename.get().itemID) endRename();
    // Read before the pane is shown below; afterwards it could no longer tell whether this draft
    // opened it.
    edit.openedDetailPane = !detailPane_->isDetailPaneOpen();
    // Copied out because the edit is moved away on the next line.
    const std::string draftID = edit.itemID;
    inlineEditor_->open(std::move(edit));
    // A draft taken from a revealed secret is shown too, for as long as a reveal lasts.
    if (source) itemActions_->revealAlongside(source->id, draftID);
    reassessInlineEditSecrecy();
    detailPane_->showDetailPane();
}

void ClipboardPopupViewModel::showCreatedSnippet(const VelmoraItem& item, bool openPane) {
    if (!displayList_->searchText.get().empty()) displayList_->setSearchText("");
    const PopupFilterCategory type = displayList_->categoryFilter.get();
    const bool hiddenByType = type != PopupFilterCategory::all && type != PopupFilterCategory::snippets;
    if (const auto label = displayList_->aiCategoryFilter.get()) {
        const auto snippetLabel = PopupDetailPane::aiLabel(item);
        // With a label filter "Work", an unlabelled snippet clears that filter and switches to
        // snippets; a snippet labelled "Work" under type "all" changes neither.
        if (!snippetLabel || *snippetLabel != *label || hiddenByType) {
            displayList_->setAICategoryFilter(std::nullopt);
            displayList_->setCategoryFilter(PopupFilterCategory::snippets);
        }
    } else if (hiddenByType) {
        displayList_->setCategoryFilter(PopupFilterCategory::snippets);
    }
    updateFilteredItems();
    // Searched only after the rebuild, since the index must fit the new rows. If the snippet has
    // no row, the selection stays put.
    for (std::size_t i = 0; i < displayList_->displayItems().size(); ++i) {
        if (displayList_->displayItems()[i].id == item.id) {
            setSelectedIndex(static_cast<int>(i));
            break;
        }
    }
    if (openPane) {
        detailPane_->showDetailPane();
    }
}

} // namespace velmora
