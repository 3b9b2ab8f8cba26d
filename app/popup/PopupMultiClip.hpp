#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class Executor;
class MultiClipFeatureUse;
class NotificationCenter;
class PopupHistory;
class PopupListOverlays;
class PopupEditSession;
class PopupItemActions;
class PopupListPane;
struct PopupSeams;
struct PopupItemAction;

// Several clips at once: the multi-selection or the paste stack's entries
// turned into texts (secrets, clips without text and unreadable payloads
// refuse the whole batch; the secret checks run on the background executor),
// pasted or copied as one text, clips queued on the paste stack and the whole
// stack pasted (removing only the entries it pasted), with the banners that
// confirm or refuse each. It reads the selection from the list pane, shows
// its banners and pastes through the item actions, and asks what lies over
// the list through its overlays.
class PopupMultiClip {
public:
    // Why the multi-selection cannot be turned into texts.
    enum class MergeFailure { secret, nonText, unreadable };
    // Why the paste stack's entries cannot be turned into texts.
    enum class StackBatchFailure { missing, secret, nonText, unreadable };
    // A clip's text as read for a multi-clip operation.
    struct ResolvedTextPayload {
        std::string text;
        bool isMarkedSensitive = false;
    };
    // The texts of a paste-stack batch, one per entry in order, and the entries'
    // clips that were loaded (entries read from header rows add no clip).
    struct StackBatchTexts {
        std::vector<std::string> texts{};
        std::vector<VelmoraItem> loadedItems{};
    };
    using MultiSelectionTexts = std::variant<std::vector<std::string>, MergeFailure>;
    using StackBatchResolution = std::variant<StackBatchTexts, StackBatchFailure>;

    struct Dependencies {
        Dependencies(PopupListPane& listPane, PopupItemActions& actions, PopupListOverlays& panel,
                     const PopupEditSession& session, const PopupSeams& popupSeams, PopupActionRoutes& actionRoutes,
                     std::weak_ptr<bool> popupAlive, Executor& mainExecutor, PopupHistory& popupHistory,
                     NotificationCenter& center)
            : list(listPane), itemActions(actions), actionPanel(panel), editSession(session), seams(popupSeams),
              routes(actionRoutes), alive(std::move(popupAlive)), main(mainExecutor), history(popupHistory),
              notificationCenter(center) {}

        PopupListPane& list;
        PopupItemActions& itemActions;
        // What lies over the list and takes Shift+Return and the paste-stack chord before it: the
        // action panel and the category picker, a rename, and (through the seams' inline editing)
        // an open edit or its question whether to discard a new snippet.
        PopupListOverlays& actionPanel;
        const PopupEditSession& editSession;
        const PopupSeams& seams;
        // Where this part takes the actions on several clips and on the paste stack.
        PopupActionRoutes& routes;
        // Whether the popup that owns this object and the parts above still exists.
        std::weak_ptr<bool> alive;
        Executor& main;
        PopupHistory& history;
        NotificationCenter& notificationCenter;
        // No background executor: the checks run on main.
        Executor* background = nullptr;
        // No stack: the paste-stack operations refuse and log.
        PasteStackManager* pasteStack = nullptr;
        MultiClipFeatureUse* multiClipTip = nullptr;
    };

    explicit PopupMultiClip(Dependencies dependencies);
    PopupMultiClip(const PopupMultiClip&) = delete;
    PopupMultiClip& operator=(const PopupMultiClip&) = delete;

    // --- resolving texts
    // The clip's text: its loaded content when there is some, else read from
    // its sealed payload (text, else URL, else the content). Throws what the read throws.
    Task<ResolvedTextPayload> resolveTextPayload(VelmoraItem item);
    // One text per clip, in order; the first secret, non-text or unreadable clip fails all.
    Task<MultiSelectionTexts> resolveMultiSelectionTexts(std::vector<VelmoraItem> items);
    // One text per entry, in order; the first unusable entry fails all.
    Task<StackBatchResolution> resolveStackBatchTexts(std::vector<PasteStackSource::Entry> entries);
    // Runs a secret check on the background executor (when there is one) and comes back to main.
    Task<bool> checkOffMain(std::function<bool()> check);

    // --- pasting and copying the multi-selection
    // Shift+Enter: the multi-selection pasted as one text, or the highlighted clip.
    std::optional<JoinHandle<void>> submitShiftReturn();
    // The multi-selection pasted (or copied) as one text; none when fewer than two clips or refused.
    std::optional<JoinHandle<void>> mergeSelection(bool forPaste);
    // The latest task a multi-clip operation started; a new one replaces it, nothing cancels it.
    const std::optional<JoinHandle<void>>& latestTask() const { return latestTask_; }

    // --- the paste stack
    // The paste stack the popup queues on; none when the app gave none.
    PasteStackManager* pasteStack() const { return pasteStack_; }
    // Ctrl+Shift+S: queues the multi-selection, or the highlighted clip; true when the key was used.
    bool handlePasteStackChord();
    void queueSelectionToPasteStack();
    void addToPasteStack(const VelmoraItem& item);
    void confirmPasteStackAppend(long long depth, const std::string& preview);
    void confirmPasteStackRefusedSecret(bool atDispense);
    void confirmPasteStackEmpty();
    void confirmPasteStackEntryMissing();
    // Pastes the whole stack (the popup's own when none is given) as one text;
    // none when the stack is empty or there is no stack.
    std::optional<JoinHandle<void>> pasteAllFromStack(PasteStackManager* stack = nullptr);
    void togglePasteStackRecordingFromPopup(PasteStackManager* stack = nullptr);
    // Logs once per operation that there is no paste stack to work on.
    void refuseWithoutPasteStack(const char* operation);

private:
    // A rename or an inline edit is open.
    bool editHoldsKeys() const;
    Task<void> runMerge(std::vector<VelmoraItem> clips, bool forPaste, std::weak_ptr<bool> alive);
    Task<void> runPasteAllFromStack(PasteStackManager::Batch batch, PasteStackManager* stack,
                                    std::weak_ptr<bool> alive);
    void showSecretMergeRefusal();
    void showBinaryMergeRefusal();
    std::string pasteFromStackShortcutDisplay() const;
    void noteFeatureUsed(const PasteStackManager& stack);

    PopupListPane& list_;
    PopupItemActions& itemActions_;
    PopupListOverlays& actionPanel_;
    const PopupEditSession& editSession_;
    const PopupSeams& seams_;
    std::weak_ptr<bool> alive_;
    Executor& main_;
    PopupHistory& history_;
    NotificationCenter& center_;
    Executor* background_;
    PasteStackManager* pasteStack_;
    MultiClipFeatureUse* multiClipTip_;
    std::optional<JoinHandle<void>> latestTask_;
    std::set<std::string> pasteStackRefusalsLogged_;
    const Logger logger_{"PopupMultiClip"};
    // The actions on several clips come here for as long as this part lives.
    ObservationToken multiClipRoute_;
};

} // namespace velmora
