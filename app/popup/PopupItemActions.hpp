#pragma once

#include "app/model/QuickAction.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "app/popup/PopupClipActions.hpp"
#include "app/popup/PopupImageSaving.hpp"
#include "app/popup/PopupListRoles.hpp"
#include "app/popup/PopupSecretVerdicts.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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
class PopupInlineEditor;
class PopupListPane;
class PopupTextTransformCache;
class RevealAuthenticating;
class SecurityAuditLogger;
class UserDefaults;
struct ClipboardData;
struct PopupSeams;
struct PopupItemAction;

// What the popup does to one clip: the dispatch every item action ends in,
// pasting and copying it, pins and deletes, opening its link and saving its
// image, turning its text into another form, and revealing a secret (behind
// the device owner's check when the user asks for it, hidden again after the
// reveal timeout). It owns the banner that confirms or refuses each of these,
// the last pin toggle and the revealed secrets. It reads the list and the
// selection from the list pane, and hands the kinds of action other parts of
// the popup carry out (the category actions, the edits, the writing drafts,
// several clips at once, the details) to the part that routed them here.
class PopupItemActions final : public PopupSecretVerdicts,
                               public PopupClipActions,
                               public PopupActionRoutes,
                               public PopupListClipActions {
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

    // The list and the inline editor outlive this object; `alive` says whether the popup that owns
    // them still exists (work that finishes later checks it). The seams speak the banners, say
    // whether a paste keystroke may be sent, and hold the inline editing in place (a new snippet's
    // source stays revealed). A clip deleted leaves the action panel's transforms. No defaults:
    // reveals need no check, never expire and the redaction policy is the default one.
    PopupItemActions(PopupListPane& list, const PopupInlineEditor& editor, const PopupSeams& seams,
                     PopupTextTransformCache& panelTransforms, std::weak_ptr<bool> alive, Executor& main,
                     PopupHistory& manager, NotificationCenter& center, UserDefaults* defaults);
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
    void perform(const PopupItemAction& action, const VelmoraItem& item) override;
    // The kinds another part of the popup carries out go to the part that routed them here.
    [[nodiscard]] ObservationToken route(std::vector<PopupItemAction::Kind> kinds, Handler handler) override;
    // The last copy the dispatch started.
    const std::optional<JoinHandle<void>>& copyTask() const { return copyTask_; }

    // --- banners
    // The banner on screen; none for none.
    OwnedPublished<std::optional<ActionConfirmation>, PopupItemActions> actionConfirmationBanner{std::nullopt};
    std::int64_t confirmationGeneration() const { return confirmationGeneration_; }
    void showConfirmation(std::string message, std::string preview, std::string symbolName, bool persists);
    // Whether the list holds the clip whole. A stored row alone (an older clip the search or the
    // list's later pages found) carries only the start of its text, from its overview: what is
    // made of its text is made of its payload's.
    bool holdsWholeClip(const VelmoraItem& item) const;
    // The stored row's text as its payload holds it, then `use` with it; told when it can't be read.
    Task<void> withStoredText(VelmoraItem item, std::string purpose, std::function<void(const std::string&)> use,
                              std::weak_ptr<bool> alive);
    // Takes the banner down; an expiry still pending finds its ticket stale.
    void dismissConfirmation() override;

    // --- the pointer
    // What a click's banner says when the clip it was on is gone from the history, and when the
    // history holds it but the list no longer shows it.
    static constexpr const char* clickedClipGoneMessage = "This clip is no longer in your history.";
    // Why a pin or an edit changed nothing: the clip is a stored row only (an older clip the
    // search or the list's later pages found), which the history pins and edits in no way.
    static constexpr const char* storedOnlyClipUnchangedReason =
        "this older clip is only in history.sqlite, where it can't be changed";
    static constexpr const char* clickedClipNotShownMessage = "This clip is no longer in the list.";
    // Where the clip the pointer was on stands in the list shown now. None when the list no
    // longer shows it: the banner says so, and no other clip is acted on in its place.
    std::optional<int> shownIndexOfPointedClip(const std::string& itemID) override;

    // --- paste and copy
    // Clips with any of these types are pasted from their full payload.
    static const ClipboardContentTypeSet& richContentTypes();
    // Writes the clip to the clipboard, keeps the history's books and asks for the paste.
    void pasteItem(const VelmoraItem& item) override;
    // Asks the shell to paste what is on the clipboard into the previous window.
    void requestPopupPaste() override;
    // Selects and pastes the unpinned clip at this 1-based position.
    bool pasteUnpinnedItem(int position) override;
    void confirmCopiedToClipboard(const VelmoraItem& item, bool succeeded);
    // The strip that says the clip could not be put on the clipboard, and why.
    void showCopyBackFailure();

    // --- pins and deletes
    OwnedPublished<bool, PopupItemActions> isPinning{false};
    OwnedPublished<std::optional<PinToggleEvent>, PopupItemActions> lastPinToggle{std::nullopt};
    std::int64_t pinToggleGeneration() const { return pinToggleGeneration_; }
    void togglePinForItem(const VelmoraItem& item);
    bool togglePinForSelectedItem() override;
    // Each deletion task ends once the history removed the clip and the list is rebuilt.
    JoinHandle<void> deleteItem(const VelmoraItem& item);
    std::optional<JoinHandle<void>> deleteSelectedItem() override;
    std::vector<JoinHandle<void>> deleteMultiSelection() override;

    // --- links and images
    // Opens a link found in a clip when the link policy allows it and the screen is not observed.
    void openWebURL(const std::string& url) override;
    void confirmShareRefusedSecret();

    // --- secrets
    OwnedPublished<std::set<std::string>, PopupItemActions> revealedSecretItemIDs;
    // How long a revealed secret stays shown, in seconds; none: until hidden again.
    const std::optional<double>& revealTimeoutInterval() const { return revealTimeoutInterval_; }
    void setRevealTimeoutInterval(std::optional<double> seconds);
    // Reads the reveal timeout the user chose again (no defaults: keeps what is there).
    void refreshRevealTimeout() override;
    bool shouldRedactPreview(const VelmoraItem& item) override;
    bool canToggleSecretReveal(const VelmoraItem& item) override;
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
                                     const std::optional<std::string>& newSnippetID) override;
    // Hides every revealed clip and stops every expiry.
    void hideAllRevealedSecrets() override;
    // The selection moved: only the selected clip (and a new snippet's source) stays revealed.
    void rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) override;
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
    // Pastes once the text is on the clipboard (counting the clip's use when `countsUse`), or
    // tells the clipboard's refusal.
    Task<void> runTextPaste(Task<bool> copy, std::string id, bool countsUse, std::weak_ptr<bool> alive);
    Task<void> runRichPaste(Task<bool> restore, VelmoraItem item, std::weak_ptr<bool> alive);
    // Says in the popup, and in a notice once it has closed, that nothing was pasted and why.
    void tellNothingPasted(const std::string& why);
    // The clip's sealed payload; none, logged with what it was read for, when it cannot be read.
    Task<std::optional<ClipboardData>> readPayloadForAction(std::string id, std::string purpose);
    Task<void> saveImageToFile(VelmoraItem item, std::weak_ptr<bool> alive);
    void refuseImageSave(const char* why);
    // Turns the clip's text into another form and pastes the result; the stored clip is unchanged.
    void performTransform(QuickAction::TextTransform transform, const VelmoraItem& item);
    Task<void> convertHTMLClipToMarkdown(VelmoraItem item, std::weak_ptr<bool> alive);
    void deliverTransformResult(const std::string& text, const VelmoraItem& item);
    // The clip (or draft) of the open edit; none when no edit is open.
    std::optional<std::string> openEditID() const;
    bool revealNeedsDeviceOwner() const;
    // Hands the action to the part that routed its kind here; a kind no part took is logged.
    void carryOutElsewhere(const PopupItemAction& action, const VelmoraItem& item);
    bool redactionIsFlagOnly() const;
    void finishRevealAttempt(const std::string& id, bool granted);
    // A refused, failed or timed-out check: the banner says the secret stays hidden.
    void showRevealRefusal();
    // Calls `decided` on main with the gate's answer: at once when no check
    // is asked for, else once the device owner's check answers or times out.
    std::optional<JoinHandle<void>> runRevealGate(std::function<void(bool granted)> decided);

    PopupListPane& list_;
    const PopupInlineEditor& editor_;
    const PopupSeams& seams_;
    PopupTextTransformCache& panelTransforms_;
    std::weak_ptr<bool> alive_;
    Executor& main_;
    PopupHistory& history_;
    NotificationCenter& center_;
    UserDefaults* defaults_;
    // The part that carries out each kind routed here, with the route's number (a token ends
    // only its own route).
    struct Route {
        std::uint64_t number = 0;
        Handler handler;
    };
    std::shared_ptr<std::map<PopupItemAction::Kind, Route>> routes_ =
        std::make_shared<std::map<PopupItemAction::Kind, Route>>();
    std::uint64_t lastRouteNumber_ = 0;
    std::set<PopupItemAction::Kind> unroutedKindsLogged_;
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
    const Logger logger_{"PopupItemActions"};
    // The list reaches what its keys do to clips for as long as this object lives.
    ObservationToken listRole_;
};

} // namespace velmora
