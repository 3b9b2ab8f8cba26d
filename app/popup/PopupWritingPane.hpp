#pragma once

#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/popup/AIWritingDraftState.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Executor;
class PopupListOverlays;
class PopupClipActions;
class PopupDetailPane;
class PopupRowCaches;
class PopupEditSession;
class PopupHistory;
class PopupInlineEditor;
class PopupListPane;
class PopupMultiClip;
class PopupWritingTask;
struct PopupSeams;
struct VelmoraItem;

// The on-device writing drafts: starting one from a clip, the selection or the
// paste stack, their controls, and the task that writes them. A draft is the
// inline editor's open edit; the pane owns the writing task, the service and the
// drafts' counters, and reaches the rest of the popup only through its ports.
// A view that shows this part of the popup is handed it and includes nothing of the rest.
class PopupWritingPane {
public:
    // What the pane reads and asks of the rest of the popup.
    struct Ports {
        Ports(Executor& mainExecutor, PopupHistory& popupHistory, PopupInlineEditor& inlineEditor,
              PopupListPane& listPane, PopupDetailPane& pane, PopupMultiClip& clips, PopupListOverlays& panel,
              PopupEditSession& session, PopupClipActions& actions, PopupWritingTask& writingTask,
              PopupSeams& popupSeams, PopupActionRoutes& actionRoutes)
            : main(mainExecutor), history(popupHistory), editor(inlineEditor), list(listPane), detailPane(pane),
              multiClip(clips), actionPanel(panel), editSession(session), clipActions(actions), task(writingTask),
              seams(popupSeams), routes(actionRoutes) {}

        Executor& main;
        PopupHistory& history;
        // The open edit a draft is.
        PopupInlineEditor& editor;
        // The multi-selection a merge starts from, and the rows' secret verdicts.
        PopupListPane& list;
        // A draft opens the detail pane.
        PopupDetailPane& detailPane;
        // The paste stack and the texts of several clips.
        PopupMultiClip& multiClip;
        // A draft makes room for itself: the action panel closes.
        PopupListOverlays& actionPanel;
        // The open edit's session: a draft brings back an open edit instead of starting over it,
        // selects its clip's row, re-checks its secrecy, hides its clip's secret again and ends;
        // a draft ends a rename.
        PopupEditSession& editSession;
        // Pastes what was just put on the clipboard into the previous window.
        PopupClipActions& clipActions;
        // The one task that writes the open draft; the edit session ends it too.
        PopupWritingTask& task;
        // Speaks a draft's progress; counts a draft's events.
        PopupSeams& seams;
        // Where the pane takes the writing actions: a rewrite, a clean-up, a merge of the selection.
        PopupActionRoutes& routes;
    };

    PopupWritingPane(Ports ports, std::shared_ptr<OnDeviceAIWritingService> service);
    ~PopupWritingPane();
    PopupWritingPane(const PopupWritingPane&) = delete;
    PopupWritingPane& operator=(const PopupWritingPane&) = delete;

    // The writing actions are offered: the service exists, the administrator policy
    // and the user's switch allow them, and the computer can run the model (one not
    // ready yet counts: the draft then says why).
    static bool offersAIWriting(const OnDeviceAIWritingService* service);
    // Pushes the edit's draft on the draft's undo stack unless it is blank or already on top.
    static void pushCurrentDraftToAIUndoStack(const PopupInlineEdit& edit, AIWritingDraftState& ai);

    // Screens a streamed draft for secrets piece by piece. Each chunk brings the
    // whole text so far; only what was not screened yet is scanned, starting far
    // enough back (the start of the line, at most `overlapBytes` plus a word
    // back) that a secret cut by the previous chunk's end is still seen whole.
    struct StreamedDraftScreen {
        static constexpr std::size_t overlapBytes = 512;
        // Bytes of the draft screened so far.
        std::size_t screenedBytes = 0;
        // Where the next scan of `next` starts, given the text screened before.
        std::size_t windowStart(std::string_view previous, std::string_view next) const;
    };

    // A rewrite or a clean-up of one clip.
    void beginSingleClipAIWriting(AIWritingDraftState::Mode mode, const VelmoraItem& item);
    // The writing draft's controls; they refuse while the writing model is unavailable.
    void switchAIWritingTone(OnDeviceAIPromptCatalog::Tone tone);
    void retryAIWriting();
    bool stopAIWritingIfStreaming();
    bool undoAIWritingDraft();
    void useOriginalTextWithoutAI();
    void pasteAIWritingResultWithoutSaving();
    // The open edit is a draft the writing model writes.
    bool isAIWritingDraft() const;
    OnDeviceAIWritingService* aiWritingService() const { return aiWritingService_.get(); }
    // A writing task is running (it ends by itself once its outcome landed or was dropped).
    bool hasAIWritingTask() const;
    // Merges the multi-selected clips, in display order, into a writing draft.
    void beginMergeSelectionWithAI();
    // Merges the paste stack's clips (none: the popup's own stack) into a writing draft.
    void beginMergeStackWithAI(PasteStackManager* stack = nullptr);
    bool canOfferMergePasteStackWithAI(PasteStackManager* stack = nullptr);
    // Re-checks the open draft's sources against the history.
    void reconcileAIWritingSources();
    // Ends the running writing task, if any, leaving the draft as it is.
    void cancelAIWritingTask();
    // Usage events of the drafts, by their wire names ("ai_writing_started", "snippet_composer_opened", ...);
    // none records nothing.
    std::function<void(std::string_view event)>& recordDraftUsage();
    void recordDraftEvent(std::string_view event);
    const PopupDraftWorkCounters& workCounters() const { return workCounters_; }

private:
    // Makes room for a draft: the action panel closes and a rename ends.
    void clearOverlaysForDraft();
    // Logs the first refusal when there is no writing model.
    bool hasAIWritingModel();
    bool passesAIWritingGate();
    bool isItemDisallowedAsSecretForAI(const VelmoraItem& item);
    // Stores a new writing draft and shows it; a refusal opens it failed.
    std::string openAIWritingDraft(AIWritingDraftState ai, std::optional<PopupInlineEdit::SnippetSource> source);
    void refuseAIWritingStart(AIWritingDraftState::Mode mode, OnDeviceAIWritingFailure::Simple failure);
    void startAIWritingGeneration(const std::string& draftID);
    bool isCurrentAIDraft(const std::string& draftID) const;
    // The steps of the writing task; each checks `alive` after every suspension.
    Task<void> resolveSingleClipAndGenerate(VelmoraItem item, std::string draftID, AIWritingDraftState::Mode mode,
                                            CancellationToken token, std::weak_ptr<bool> alive);
    Task<void> resolveMultiSelectionAndGenerate(std::vector<VelmoraItem> items, std::string draftID,
                                                CancellationToken token, std::weak_ptr<bool> alive);
    Task<void> resolveStackAndGenerate(std::vector<PasteStackManager::Entry> orderedEntries, std::string draftID,
                                       CancellationToken token, std::weak_ptr<bool> alive);
    Task<void> executeAIWritingGeneration(std::string draftID, AIWritingDraftState::Mode mode,
                                          std::vector<std::string> inputs, bool hasSecretFlag, CancellationToken token,
                                          std::weak_ptr<bool> alive);
    void applyAIWritingStreamChunk(const std::string& text, const std::string& draftID);
    void applyAIWritingOutcome(OnDeviceAIStreamOutcome outcome, const std::string& draftID);
    void finishAIWritingWithFailure(OnDeviceAIWritingFailure failure, const std::string& draftID,
                                    std::optional<std::string> fallbackOriginalText);

    Ports ports_;
    std::shared_ptr<OnDeviceAIWritingService> aiWritingService_;
    StreamedDraftScreen streamScreen_;
    bool aiWritingServiceMissingLogged_ = false;
    PopupDraftWorkCounters workCounters_;
    const Logger logger_{"PopupWritingPane"};
    // Lets the writing task find out whether the pane still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The writing actions come here for as long as the pane lives.
    ObservationToken writingRoute_;
};

} // namespace velmora
