#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class ClipboardPopupViewModel;
class PopupInlineEditor;
class PopupInlineEditing;
struct PopupRenameWatch;
struct VelmoraItem;

// The edits the detail pane and the list hold: the inline edit, the rename of a
// row and the new snippet.
// The popup's model owns it (ClipboardPopupViewModel::detailEdits()); a view that shows this part
// of the popup is handed it and includes nothing of the rest.
class PopupDetailEdits {
public:
    explicit PopupDetailEdits(ClipboardPopupViewModel& owner) : owner_(owner) {}
    PopupDetailEdits(const PopupDetailEdits&) = delete;
    PopupDetailEdits& operator=(const PopupDetailEdits&) = delete;

    // The open inline edit and its saving, and the edit operations beside the
    // model, both owned by the popup's model.
    PopupInlineEditor& inlineEditor() const;
    PopupInlineEditing& inlineEditing() const;

    OwnedPublished<PopupRenameState, ClipboardPopupViewModel>& rename() const;
    const PopupRenameWatch& renameWatch() const;
    void endRename();
    // Renames the selected row when it may be renamed; true when a rename started.
    bool renameSelectedItem();
    void beginRename(const VelmoraItem& item);
    // The renamed row's name field joined or left a window; one that left has the grace period to come back.
    void renameFieldInWindowChanged(bool inWindow);
    void callOffRenameIfFieldless(const std::string& itemID, int watch);
    // Ends the open edit: the draft is gone and the search field takes the keyboard back.
    void finishInlineEditSession();
    // Hides the edited clip's secret again.
    void endInlineEditReveal();
    void confirmEditRefusedTooLarge(bool isSnippet);
    void confirmEditedClipGone(bool isSnippet);
    // Saves `name` as the clip's title; returns at once, a failure shows a banner.
    void saveName(const std::string& name, const std::string& itemID);
    // Closes the open rename when its clip may not be renamed while the screen is watched.
    void endRenameRefusedWhileObserved();
    void watchForTheRenameField(const std::string& itemID);
    // A clip that is not secret may be renamed; a secret one only when it is a
    // snippet and the screen is not being watched.
    bool canRename(const VelmoraItem& item);
    bool isEditingInline() const;
    // The open edit's clip is gone from the history; a new snippet has no clip and never is.
    bool isInlineEditOrphaned() const;
    // An open edit takes the keys: no discard question, not hidden, the screen not watched.
    bool inlineEditorHoldsKeys() const;
    // The open edit when it belongs to this clip (or draft) id.
    std::optional<PopupInlineEdit> inlineEditFor(const std::string& itemID) const;
    void beginInlineEdit(const VelmoraItem& item);
    void beginInlineNoteEdit(const VelmoraItem& item);
    void returnToOpenInlineEdit();
    void updateInlineDraft(const std::string& text);
    void handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome outcome);
    void cancelInlineEdit();
    bool keepEditingNewSnippetDraft();
    void discardNewSnippetDraft();
    void reassessInlineEditSecrecy();
    void resumeInlineEditOnShow();
    // Ctrl+E: back to the open edit, or an edit of the selected text clip; true when the key was used.
    bool editSelectedItem();
    // A text clip (no picture or file in it) that is not a secret shown redacted.
    bool isEditableInline(const VelmoraItem& item);
    // A blank new snippet; false when an edit was open (it is brought back instead).
    bool beginNewSnippetDraft();
    // A new snippet starting from a text clip's content, title and category.
    void beginSnippetDraft(const VelmoraItem& item);

private:
    ClipboardPopupViewModel& owner_;
};

} // namespace velmora
