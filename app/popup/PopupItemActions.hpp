#pragma once

#include "app/model/QuickAction.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupImageSaving.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

class BiometricRevealGate;
class ClipboardContentTypeSet;
class PopupHistory;
class Executor;
class NotificationCenter;
class PopupListPane;
class RevealAuthenticating;
class SecurityAuditLogger;
class UserDefaults;
struct ClipboardData;
struct PopupItemAction;

// What the popup does to one clip: the dispatch every item action ends in,
// pasting and copying it, pins and deletes, opening its link and saving its
// image, turning its text into another form, and revealing a secret (behind
// the device owner's check when the user asks for it, hidden again after the
// reveal timeout). It owns the banner that confirms or refuses each of these,
// the last pin toggle and the revealed secrets. It reads the list and the
// selection from the list pane, and reaches the steps other parts of the
// popup own (the action panel, the edits, the writing drafts, the detail
// pane, several clips at once) through the hooks it is given.
class PopupItemActions {
public:
    using ActionConfirmation = PopupActionConfirmation;
    using PinToggleEvent = PopupPinToggleEvent;
    static constexpr std::chrono::milliseconds confirmationDisplayTime{1200};
    static constexpr const char* requireDeviceOwnerForRevealKey = "requireBiometricUnlock";
    // The banner of a reveal whose password check did not let the owner in.
    static constexpr const char* revealRefusedMessage = "Couldn’t confirm it’s you — the secret stays hidden";
    static constexpr std::chrono::seconds revealAuthenticationTimeout{120};
    static constexpr const char* sharingUnavailableMessage = "Sharing is not available on this desktop";
    static constexpr const char* autoPasteOffAnnouncement = "Copied. Auto-paste is off; press Ctrl+V to paste.";
    // What a paste of a clip whose content could not be read says, above the reason.
    static constexpr const char* clipNotPastedTitle = "Nothing was pasted";
    static constexpr const char* clipNotCopiedTitle = "Nothing was copied";

    // The steps other parts of the popup own that an action leads to; a hook
    // not set does nothing.
    struct Hooks {
        // Starts a writing draft for the clip (the rewrite or the clean-up action).
        std::function<void(const PopupItemAction& action, const VelmoraItem& item)> beginWriting;
        // Opens the detail pane.
        std::function<void()> openDetailPane;
        // The clip is being deleted: what the panel worked out for its text is stale.
        std::function<void(const std::string& itemID)> forgetPanelTransforms;
        // The category actions (assign, remove, rename, delete, always file here, new).
        std::function<void(const PopupItemAction& action, const VelmoraItem& item)> categoryAction;
        // Merges the multi-selection into a writing draft.
        std::function<void()> mergeSelectionWithAI;
        // Opens an edit of the clip: its note, its text, a snippet made from it, its name.
        std::function<void(const PopupItemAction& action, const VelmoraItem& item)> beginEditing;
        // The actions on several clips: paste or copy the selection, queue it or the clip on the paste stack.
        std::function<void(const PopupItemAction& action, const VelmoraItem& item)> multiClip;
        // The clip the open action panel is for; none when no panel is open.
        std::function<std::optional<std::string>()> panelClip;
        std::function<void(bool animated)> closeActionPanel;
        // Opens the action panel for the selection with its bulk delete highlighted
        // (Enter then confirms it); false when the panel did not open.
        std::function<bool()> openBulkDeletePanel;
        // Speaks a confirmation or refusal.
        std::function<void(const std::string& message)> announce;
        // Whether the paste keystroke can be sent to the previous window.
        std::function<bool()> canAutoPaste;
        // The clip (or draft) of the open edit, and whether its draft is shown concealed.
        std::function<std::optional<std::string>()> openEditID;
        std::function<bool()> openEditConcealed;
        // The clip an open new-snippet draft was made from; none when no such draft is open.
        std::function<std::optional<std::string>()> newSnippetSourceID;
    };

    // The list outlives this object; `alive` says whether the popup that owns
    // both still exists (work that finishes later checks it). No defaults:
    // reveals need no check, never expire and the redaction policy is the default one.
    PopupItemActions(PopupListPane& list, std::weak_ptr<bool> alive, Executor& main, PopupHistory& manager,
                     NotificationCenter& center, UserDefaults* defaults, Hooks hooks);
    ~PopupItemActions();
    PopupItemActions(const PopupItemActions&) = delete;
    PopupItemActions& operator=(const PopupItemActions&) = delete;

    // --- seams the desktop layer sets
    // Usage telemetry of the item actions (the service applies the user's consent); none records nothing.
    std::function<void(const PopupItemAction&)> recordItemAction;
    // Where the user saves an image, and its encoder.
    PopupImageSaving::PathChooser chooseImageSavePath;
    PopupImageSaving::Encoder encodeImageForSaving;
    // Opens a checked web link in the browser.
    std::function<void(const std::string& url)> openURLInBrowser;
    // The device-owner check before a secret is revealed (when the user asks
    // for it): the security manager; none: reveals stay masked.
    std::shared_ptr<RevealAuthenticating> revealAuthenticator;
    // Records a finished reveal attempt in the audit log.
    std::function<void(const std::string& itemID, bool success)> auditSecretReveal;
    static std::function<void(const std::string&, bool)> auditingRevealsIn(std::shared_ptr<SecurityAuditLogger> logger);

    // --- dispatch
    // Performs one action on one clip; every item action of the popup ends here.
    void perform(const PopupItemAction& action, const VelmoraItem& item);
    // Performs the action on the clip the action panel is open for, then closes the panel.
    void run(const PopupItemAction& action);
    // The last copy the dispatch started.
    const std::optional<JoinHandle<void>>& copyTask() const { return copyTask_; }

    // --- banners
    // The banner on screen; none for none.
    OwnedPublished<std::optional<ActionConfirmation>, PopupItemActions> actionConfirmationBanner{std::nullopt};
    std::int64_t confirmationGeneration() const { return confirmationGeneration_; }
    void showConfirmation(std::string message, std::string preview, std::string symbolName, bool persists);
    // Takes the banner down; an expiry still pending finds its ticket stale.
    void dismissConfirmation();

    // --- the pointer
    // What a click's banner says when the clip it was on is gone from the history, and when the
    // history holds it but the list no longer shows it.
    static constexpr const char* clickedClipGoneMessage = "This clip is no longer in your history.";
    static constexpr const char* clickedClipNotShownMessage = "This clip is no longer in the list.";
    // Where the clip the pointer was on stands in the list shown now. None when the list no
    // longer shows it: the banner says so, and no other clip is acted on in its place.
    std::optional<int> shownIndexOfPointedClip(const std::string& itemID);

    // --- paste and copy
    // Clips with any of these types are pasted from their full payload.
    static const ClipboardContentTypeSet& richContentTypes();
    // Writes the clip to the clipboard, keeps the history's books and asks for the paste.
    void pasteItem(const VelmoraItem& item);
    // Asks the shell to paste what is on the clipboard into the previous window.
    void requestPopupPaste();
    // Selects and pastes the unpinned clip at this 1-based position.
    bool pasteUnpinnedItem(int position);
    void confirmCopiedToClipboard(const VelmoraItem& item, bool succeeded);
    // The strip that says the clip could not be put on the clipboard, and why.
    void showCopyBackFailure();

    // --- pins and deletes
    OwnedPublished<bool, PopupItemActions> isPinning{false};
    OwnedPublished<std::optional<PinToggleEvent>, PopupItemActions> lastPinToggle{std::nullopt};
    std::int64_t pinToggleGeneration() const { return pinToggleGeneration_; }
    void togglePinForItem(const VelmoraItem& item);
    bool togglePinForSelectedItem();
    // Each deletion task ends once the history removed the clip and the list is rebuilt.
    JoinHandle<void> deleteItem(const VelmoraItem& item);
    std::optional<JoinHandle<void>> deleteSelectedItem();
    std::vector<JoinHandle<void>> deleteMultiSelection();
    // Opens the action panel to offer deleting the multi-selection.
    bool offerBulkDelete();

    // --- links and images
    // Opens a link found in a clip when the link policy allows it and the screen is not observed.
    void openWebURL(const std::string& url);
    void confirmShareRefusedSecret();

    // --- secrets
    OwnedPublished<std::set<std::string>, PopupItemActions> revealedSecretItemIDs;
    // How long a revealed secret stays shown, in seconds; none: until hidden again.
    const std::optional<double>& revealTimeoutInterval() const { return revealTimeoutInterval_; }
    void setRevealTimeoutInterval(std::optional<double> seconds);
    // Reads the reveal timeout the user chose again (no defaults: keeps what is there).
    void refreshRevealTimeout();
    bool shouldRedactPreview(const VelmoraItem& item);
    bool canToggleSecretReveal(const VelmoraItem& item);
    // The authentication task when one had to run.
    std::optional<JoinHandle<void>> toggleSecretReveal(const VelmoraItem& item);
    // Shows a hidden draft once the reveal gate allows it (the device owner's
    // check when the user asked for it); none when nothing is hidden or a
    // check is already asked.
    std::optional<JoinHandle<void>> revealInlineEdit();
    // A draft taken from a revealed clip is revealed too, for as long as a reveal lasts.
    void revealAlongside(const std::string& sourceID, const std::string& draftID);
    // Hides this one again and stops its expiry.
    void hideRevealedSecret(const std::string& id);
    // Hides the revealed clips the list no longer shows (their expiries keep running).
    void hideRevealedSecretsNotShown(const std::unordered_set<std::string>& shown,
                                     const std::optional<std::string>& newSnippetID);
    // Hides every revealed clip and stops every expiry.
    void hideAllRevealedSecrets();
    // The selection moved: only the selected clip (and a new snippet's source) stays revealed.
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID);
    // Starts the reveal's expiry again from now.
    void scheduleRevealExpiry(const std::string& id);
    void cancelRevealExpiry(const std::string& id);
    void cancelAllRevealExpiries();
    int revealExpiryFiredCount() const { return revealExpiryFiredCount_; }

private:
    // Tests start with secrets already revealed. Revealing without authentication must not be
    // an operation anyone may call, so only the tests' arrangement may do it.
    friend class ClipboardPopupViewModelArrangement;
    void arrangeRevealedSecrets(std::set<std::string> ids) { revealedSecretItemIDs.set(std::move(ids)); }

    // The clip's preview as a banner names it: masked while it is shown redacted.
    std::string confirmationPreview(const VelmoraItem& item);
    void showPinConfirmation(const VelmoraItem& item, bool isNowPinned);
    // The manager's own task is made before these start, so that it runs even
    // when the model is gone by then; the model is touched only while alive.
    // `removal` answers whether the history refused the delete.
    Task<void> runDeletion(Task<bool> removal, std::weak_ptr<bool> alive);
    // Deletes `item` with or without asking the deletion limit (a multi-selection asked once).
    JoinHandle<void> startDeletion(const VelmoraItem& item, bool admitted);
    Task<void> copyThenConfirm(Task<bool> copy, VelmoraItem item, std::weak_ptr<bool> alive);
    void pasteRichItem(const VelmoraItem& item);
    Task<void> runRichPaste(Task<bool> restore, VelmoraItem item, std::weak_ptr<bool> alive);
    // The clip's sealed payload; none, logged with what it was read for, when it cannot be read.
    Task<std::optional<ClipboardData>> readPayloadForAction(std::string id, std::string purpose);
    Task<void> saveImageToFile(VelmoraItem item, std::weak_ptr<bool> alive);
    void refuseImageSave(const char* why);
    // Turns the clip's text into another form and pastes the result; the stored clip is unchanged.
    void performTransform(QuickAction::TextTransform transform, const VelmoraItem& item);
    Task<void> convertHTMLClipToMarkdown(VelmoraItem item, std::weak_ptr<bool> alive);
    void deliverTransformResult(const std::string& text, const VelmoraItem& item);
    bool revealNeedsDeviceOwner() const;
    bool redactionIsFlagOnly() const;
    void finishRevealAttempt(const std::string& id, bool granted);
    // A refused, failed or timed-out check: the banner says the secret stays hidden.
    void showRevealRefusal();
    // Calls `decided` on main with the gate's answer: at once when no check
    // is asked for, else once the device owner's check answers or times out.
    std::optional<JoinHandle<void>> runRevealGate(std::function<void(bool granted)> decided);

    PopupListPane& list_;
    std::weak_ptr<bool> alive_;
    Executor& main_;
    PopupHistory& history_;
    NotificationCenter& center_;
    UserDefaults* defaults_;
    Hooks hooks_;
    std::optional<JoinHandle<void>> copyTask_;
    std::int64_t confirmationGeneration_ = 0;
    std::int64_t pinToggleGeneration_ = 0;
    std::optional<double> revealTimeoutInterval_;
    std::unordered_map<std::string, TimerHandle> revealExpiryTasks_;
    int revealExpiryFiredCount_ = 0;
    bool sharingRefusalLogged_ = false;
    bool imageSaveRefusalLogged_ = false;
    bool linkOpenerRefusalLogged_ = false;
    bool revealAuditMissingLogged_ = false;
    // Made on the first reveal that needs the device owner's check.
    std::shared_ptr<BiometricRevealGate> revealGate_;
    const Logger logger_{"ClipboardPopupViewModel"};
};

} // namespace velmora
