/*
 * Connects the detail edits to the rest of the popup and answers whether a rename or an inline
 * edit is under way. The constructor joins the editor and the list and registers for four kinds of
 * action, which a switch hands to the matching begin method. Rename state is changed by publishing
 * an altered copy, and the same state carries the requests for search focus.
 */
#include "app/popup/PopupDetailEdits.hpp"

#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"

#include <utility>

namespace velmora {

// The three tokens must be stored as members, since each stands for a connection that leads back
// to this object.
PopupDetailEdits::PopupDetailEdits(Ports ports) : ports_(std::move(ports)) {
    editorSession_ = ports_.editor.connectSession(*this);
    listRole_ = ports_.list.connect(static_cast<PopupListEdits&>(*this));
    using Kind = PopupItemAction::Kind;
    editRoute_ = ports_.routes.route(
        {Kind::addNote, Kind::edit, Kind::saveAsSnippet, Kind::rename},
        [this](const PopupItemAction& action, const VelmoraItem& item) {
            switch (action.kind) {
            case Kind::addNote: beginInlineNoteEdit(item); return;
            case Kind::edit: beginInlineEdit(item); return;
            case Kind::saveAsSnippet: beginSnippetDraft(item); return;
            case Kind::rename: beginRename(item); return;
            default: return;
            }
        });
}

bool PopupDetailEdits::isRevealed(const std::string& itemID) const {
    return ports_.itemActions.revealedSecretItemIDs.get().contains(itemID);
}

void PopupDetailEdits::pasteSaved(const VelmoraItem& item) { ports_.itemActions.pasteItem(item); }

// A new snippet's draft is never closed here, because isInlineEditOrphaned answers false for it.
// The notice follows once the session has ended.
void PopupDetailEdits::closeOrphanedInlineEdit() {
    const auto edit = ports_.editor.openEdit.get();
    if (!edit || !isInlineEditOrphaned()) return;
    const bool isSnippet = edit->isSnippet;
    finishInlineEditSession();
    confirmEditedClipGone(isSnippet);
}

void PopupDetailEdits::endRename() {
    PopupRenameState state = rename_.get();
    state.itemID.reset();
    // A counter rather than a flag, so that repeated requests stay distinct: from 4, two requests
    // give 5 and then 6. Ending the rename and asking for focus go out in a single set.
    ++state.searchFocusRequest;
    rename_.set(std::move(state));
}

void PopupDetailEdits::requestSearchFocus() {
    PopupRenameState state = rename_.get();
    ++state.searchFocusRequest;
    rename_.set(std::move(state));
}

bool PopupDetailEdits::isEditingInline() const { return (*ports_.seams.inlineEditing).isEditingInline(); }

bool PopupDetailEdits::isInlineEditOrphaned() const {
    const auto edit = inlineEditor().openEdit.get();
    if (!edit || edit->target == PopupInlineEdit::Target::newSnippet) return false;
    return !inlineEditor().item().has_value();
}

bool PopupDetailEdits::inlineEditorHoldsKeys() const {
    if (!isEditingInline() || ports_.list.isBeingObserved().get()) return false;
    const auto edit = inlineEditor().openEdit.get();
    if (edit && edit->isAskingToDiscard) return false;
    return !inlineEditor().isConcealed();
}

} // namespace velmora
