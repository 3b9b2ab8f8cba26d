#pragma once

#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "app/popup/PopupEditSaveSteps.hpp"
#include "app/popup/PopupEditSession.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/PopupListRoles.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRenameWatch.hpp"
#include "app/popup/PopupSeams.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

class Executor;
class PopupListOverlays;
class PopupDetailPane;
class PopupDisplayList;
class PopupListFilters;
class PopupListSearch;
class PopupHistory;
class PopupListPane;
class PopupInlineEditor;
class PopupInlineEditing;
class PopupItemActions;
class PopupWritingTask;
struct VelmoraItem;

// The edits the detail pane and the list hold: the inline edit session over the
// inline editor, the rename of a row and the new snippet. It owns the rename and
// its field watch, and reaches the rest of the popup only through its ports.
// A view that shows this part of the popup is handed it and includes nothing of the rest.
class PopupDetailEdits final : public PopupEditSession, public PopupEditSaveSteps, public PopupListEdits {
public:
    // What the edits read and ask of the rest of the popup.
    struct Ports {
        Ports(Executor& mainExecutor, std::shared_ptr<PopupHistory> popupHistory, std::weak_ptr<bool> popupAlive,
              PopupListPane& listPane, PopupInlineEditor& inlineEditor, PopupItemActions& actions,
              PopupDetailPane& pane, PopupListOverlays& panel, PopupWritingTask& task, const PopupSeams& popupSeams,
              PopupActionRoutes& actionRoutes)
            : main(mainExecutor), history(std::move(popupHistory)), alive(std::move(popupAlive)), list(listPane),
              editor(inlineEditor), itemActions(actions), detailPane(pane), actionPanel(panel), writingTask(task),
              seams(popupSeams), routes(actionRoutes) {}

        Executor& main;
        // Held by a rename's write for as long as it runs.
        std::shared_ptr<PopupHistory> history;
        // Whether the popup still exists, for the work it queues.
        std::weak_ptr<bool> alive;
        // The row an edit or a rename selects, the rows the list shows with its search and
        // filters, the list's verdict on a clip's secrecy and whether the screen is watched.
        PopupListPane& list;
        // The open inline edit and its saving.
        PopupInlineEditor& editor;
        // The clip actions an edit or a rename starts, the banners and the revealed secrets.
        PopupItemActions& itemActions;
        // An edit opens the detail pane, and closes it when it opened it.
        PopupDetailPane& detailPane;
        // An edit takes the place of the action panel.
        PopupListOverlays& actionPanel;
        // The task writing a draft over the open edit: it ends with the edit, and the first
        // Escape stops a streaming one.
        PopupWritingTask& writingTask;
        // The announcer, the edit operations the popup has in place (they may be another's), and
        // the count of a draft's events.
        const PopupSeams& seams;
        // Where the edits take the actions that open an edit, a new snippet or a rename.
        PopupActionRoutes& routes;
    };

    explicit PopupDetailEdits(Ports ports);
    PopupDetailEdits(const PopupDetailEdits&) = delete;
    PopupDetailEdits& operator=(const PopupDetailEdits&) = delete;

    // The open inline edit and its saving, and the edit operations the popup has
    // in place; neither is this part's own.
    PopupInlineEditor& inlineEditor() const { return ports_.editor; }
    PopupInlineEditing& inlineEditing() const { return *ports_.seams.inlineEditing; }

    OwnedPublished<PopupRenameState, PopupDetailEdits>& rename() { return rename_; }
    const OwnedPublished<PopupRenameState, PopupDetailEdits>& rename() const { return rename_; }
    const PopupRenameWatch& renameWatch() const { return renameWatch_; }
    bool isRenaming() const override { return rename_.get().itemID.has_value(); }
    void endRename() override;
    // Asks the search field to take the keyboard back.
    void requestSearchFocus() override;
    // Renames the selected row when it may be renamed; true when a rename started.
    bool renameSelectedItem();
    void beginRename(const VelmoraItem& item);
    // The renamed row's name field joined or left a window; one that left has the grace period to come back.
    void renameFieldInWindowChanged(bool inWindow);
    void callOffRenameIfFieldless(const std::string& itemID, int watch);
    // Ends the open edit: the draft is gone and the search field takes the keyboard back.
    void finishInlineEditSession() override;
    // Hides the edited clip's secret again.
    void endInlineEditReveal() override;
    void confirmEditRefusedTooLarge(bool isSnippet);
    void confirmEditedClipGone(bool isSnippet) override;
    // Saves `name` as the clip's title; returns at once, a failure shows a banner.
    void saveName(const std::string& name, const std::string& itemID);
    // Closes the open rename when its clip may not be renamed while the screen is watched.
    void endRenameRefusedWhileObserved() override;
    std::optional<std::string> renamedItemID() const override { return rename_.get().itemID; }
    // Closes an open content or note edit whose clip was deleted while the popup was away.
    void closeOrphanedInlineEdit() override;
    // Stops a draft still streaming into the open edit; true when one was.
    bool stopStreamingDraft() override;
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
    void returnToOpenInlineEdit() override;
    void updateInlineDraft(const std::string& text);
    void handleInlinePasteOutcome(PopupInlineEdit::PasteOutcome outcome);
    void cancelInlineEdit();
    bool keepEditingNewSnippetDraft();
    void discardNewSnippetDraft();
    void reassessInlineEditSecrecy() override;
    void resumeInlineEditOnShow();
    // Ctrl+E: back to the open edit, or an edit of the selected text clip; true when the key was used.
    bool editSelectedItem();
    // A text clip (no picture or file in it) that is not a secret shown redacted.
    bool isEditableInline(const VelmoraItem& item);
    // A blank new snippet; false when an edit was open (it is brought back instead).
    bool beginNewSnippetDraft();
    // A new snippet starting from a text clip's content, title and category.
    void beginSnippetDraft(const VelmoraItem& item);
    // Shows a snippet just saved: its row is brought into the list and selected.
    void showCreatedSnippet(const VelmoraItem& item, bool openPane) override;
    // The editor's question whether the edited clip's secret is revealed, and its paste of a saved clip.
    bool isRevealed(const std::string& itemID) const override;
    void pasteSaved(const VelmoraItem& item) override;
    // Selects the row of the edited (or drafted-from) clip when the list shows it.
    void selectInlineEditedClip(const std::string& itemID) override;
    // Puts a rename in place as it stands, without the field watch that beginRename starts
    // (a test starts from a rename in progress).
    void arrangeRename(PopupRenameState state) { rename_.set(std::move(state)); }

private:

    void showPersistentBanner(std::string message, std::string preview);
    // A clip the history holds as a stored row only is edited, retitled and annotated in no way:
    // told so (true), rather than opened and then ended as if it had been deleted.
    bool refusedAsStoredOnly(const VelmoraItem& item);
    // The new snippet's draft, its text `text` (the clip's whole text), and the source it keeps.
    void openSnippetDraftFrom(const VelmoraItem& item, const std::string& text);
    static Task<void> runRename(std::shared_ptr<PopupHistory> history, PopupDetailEdits* edits,
                                std::weak_ptr<bool> alive, std::string itemID, std::string name);
    void openInlineEdit(PopupInlineEdit edit);
    void openDetailPaneForInlineEdit();
    void openNewSnippetDraft(PopupInlineEdit edit, const std::optional<VelmoraItem>& source);

    Ports ports_;
    OwnedPublished<PopupRenameState, PopupDetailEdits> rename_;
    PopupRenameWatch renameWatch_;
    // The actions that open an edit or a rename come here for as long as the edits live.
    ObservationToken editRoute_;
    // What follows a save of the editor comes here for as long as the edits live.
    ObservationToken editorSession_;
    // The list reaches the rename and the edit session for as long as the edits live.
    ObservationToken listRole_;
};

} // namespace velmora
