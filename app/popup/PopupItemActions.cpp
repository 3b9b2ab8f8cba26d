/*
 * Runs the popup's actions on clips: a switch sends each action either to a method here or to a
 * handler registered for its kind, and the paste, copy, pin and delete paths follow. Slow work is
 * a coroutine spawned on the main executor; it awaits the clipboard's or the history's task,
 * checks that the popup still lives, and touches members after that. The paste paths end in one
 * request to the paste requester, made once the clipboard has taken the content. Outcomes are told
 * through one shared banner, whose generation number keeps an older banner's timer from clearing a
 * newer one.
 */
#include "app/popup/PopupItemActions.hpp"

#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/ClipboardOfferSettling.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/popup/PopupTextTransformCache.hpp"

#include "app/history/HistoryChangeRoad.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "app/security/auth/RevealTimeoutPolicy.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Whether the history refused the delete (the rate limit); the rebuild after it runs either way.
Task<bool> popupDeletionRefused(Task<PopupClipChanges::DeleteResult> removal) {
    // Folds the result into a bool for runDeletion: anything but a rate-limit refusal answers
    // false and brings up no banner.
    const PopupClipChanges::DeleteResult result = co_await std::move(removal);
    co_return result == PopupClipChanges::DeleteResult::refusedByRateLimit;
}

// The preview shown in a banner about a clip: its first 60 characters.
constexpr std::size_t bannerPreviewCharacters = 60;

} // namespace

PopupItemActions::PopupItemActions(PopupListPane& list, const PopupInlineEditor& editor, const PopupSeams& seams,
                                   PopupTextTransformCache& panelTransforms, std::weak_ptr<bool> alive, Executor& main,
                                   PopupHistory& manager, NotificationCenter& center, UserDefaults* defaults)
    : list_(list), editor_(editor), seams_(seams), panelTransforms_(panelTransforms), alive_(std::move(alive)),
      main_(main), history_(manager), center_(center), defaults_(defaults) {
    // The token is kept in the member declared last, which is destroyed first, so the list's
    // connection ends while the other members still exist.
    listRole_ = list_.connect(static_cast<PopupListClipActions&>(*this));
    if (defaults_ != nullptr) {
        const auto seconds = RevealTimeoutPolicy::currentSeconds(*defaults_);
        // A setting below 1 leaves the interval empty, and a revealed secret then stays shown
        // until it is hidden again. A setting of 30 is stored as 30.0, a setting of 0 as nothing.
        if (seconds >= 1) revealTimeoutInterval_ = static_cast<double>(seconds);
    }
}

PopupItemActions::~PopupItemActions() = default;

// --- dispatch ----------------------------------------------------------------------------

void PopupItemActions::perform(const PopupItemAction& action, const VelmoraItem& item) {
    using Kind = PopupItemAction::Kind;
    // Recorded before the dispatch, so an action counts even if it is then refused or fails. The
    // test is needed because calling an empty std::function throws.
    if (recordItemAction) recordItemAction(action);
    // There is no default case: a kind added to the enum but not here falls out of the switch and
    // does nothing, though a compiler can warn about the unhandled value.
    switch (action.kind) {
    case Kind::toggleReveal: toggleSecretReveal(item); return;
    case Kind::openLink: openWebURL(action.url()); return;
    case Kind::togglePin: togglePinForItem(item); return;
    case Kind::assignCategory:
    case Kind::removeCategory:
    case Kind::renameCategory:
    case Kind::deleteCategory:
    case Kind::alwaysFileHere:
    case Kind::newCategory:
        carryOutElsewhere(action, item);
        return;
    case Kind::transform: performTransform(action.textTransform, item); return;
    case Kind::mergeSelectionWithAI:
        carryOutElsewhere(action, item);
        return;
    case Kind::rewriteWithAI:
    case Kind::cleanUpFormatting:
        carryOutElsewhere(action, item);
        return;
    case Kind::addNote:
    case Kind::edit:
    case Kind::saveAsSnippet:
    case Kind::rename:
        carryOutElsewhere(action, item);
        return;
    case Kind::pasteSelection:
    case Kind::copySelection:
    case Kind::addSelectionToPasteStack:
    case Kind::addToPasteStack:
        carryOutElsewhere(action, item);
        return;
    case Kind::deleteSelection: deleteMultiSelection(); return;
    case Kind::paste: pasteItem(item); return;
    case Kind::pasteAsPlainText: {
        // A clip whose payload file is gone holds no text: the clipboard is left as it is.
        if (history_.clips().lacksContent(item.id)) {
            tellNothingPasted(ClipboardCopyBack::payloadMissingReason);
            return;
        }
        // Missing metadata and a flag that was never set both count as not sensitive.
        const bool flagged = item.metadata && item.metadata->hasSensitiveData.value_or(false);
        // Captures the id by value because the text may arrive long after `item` has gone. The
        // captured `this` holds on the delayed path because withStoredText checks that the popup
        // lives just before it calls this.
        const auto pasteText = [this, id = item.id, flagged](const std::string& text) {
            Task<bool> copy = history_.clipboard().copyTextToClipboard(text, flagged);
            // With false for countsUse, this paste leaves the clip's access count and its place in
            // the history alone, unlike the text paste in pasteItem.
            Task<void> pasting = runTextPaste(std::move(copy), id, false, alive_);
            spawn(main_, std::move(pasting));
        };
        // A stored row carries just the start of its text, so pasting item.content would cut a
        // long clip short. The whole text is read from the payload first, and pasteText runs when
        // it arrives.
        if (!holdsWholeClip(item)) {
            spawn(main_, withStoredText(item, "paste it as plain text", pasteText, alive_));
            return;
        }
        pasteText(item.content);
        return;
    }
    case Kind::copy: {
        Task<bool> copy = history_.clipboard().copyToClipboard(item);
        Task<void> confirming = copyThenConfirm(std::move(copy), item, alive_);
        // Each copy replaces the handle of the one before, so copyTask() answers for the latest.
        copyTask_ = spawn(main_, std::move(confirming));
        return;
    }
    case Kind::saveImage: spawn(main_, saveImageToFile(item, alive_)); return;
    case Kind::share:
        // No share picker on this desktop: nothing leaves through it.
        if (!sharingRefusalLogged_) {
            // Set on the first attempt, so repeated share actions leave a single log line for the
            // life of this object.
            sharingRefusalLogged_ = true;
            logger_.notice(sharingUnavailableMessage);
        }
        return;
    case Kind::deleteItem: deleteItem(item); return;
    case Kind::showInfo:
        carryOutElsewhere(action, item);
        return;
    }
}

// All kinds of one call share one number, and a later route for a kind replaces the earlier. Say
// route 1 takes edit and rename, then route 2 takes edit: ending route 1 removes rename and leaves
// edit with route 2.
ObservationToken PopupItemActions::route(std::vector<PopupItemAction::Kind> kinds, Handler handler) {
    const std::uint64_t number = ++lastRouteNumber_;
    for (const PopupItemAction::Kind kind : kinds) (*routes_)[kind] = Route{number, handler};
    // Holds the map weakly because the token belongs to the caller and may outlive this object;
    // ending it then does nothing.
    return ObservationToken([routes = std::weak_ptr(routes_), kinds = std::move(kinds), number] {
        const auto held = routes.lock();
        if (!held) return;
        for (const PopupItemAction::Kind kind : kinds) {
            // The number tells this route from a newer one for the same kind, which must survive
            // the end of the older token.
            if (const auto found = held->find(kind); found != held->end() && found->second.number == number) {
                held->erase(found);
            }
        }
    });
}

void PopupItemActions::carryOutElsewhere(const PopupItemAction& action, const VelmoraItem& item) {
    const auto found = routes_->find(action.kind);
    if (found == routes_->end()) {
        // insert reports true just the first time a kind is added, so an unrouted kind is logged
        // once, not at each click.
        if (unroutedKindsLogged_.insert(action.kind).second) {
            logger_.error("No part of the popup carries out item actions of kind {}; the action does nothing",
                          {pub(static_cast<int>(action.kind))});
        }
        return;
    }
    // A copy: the handler may end its own route.
    const Handler handler = found->second.handler;
    handler(action, item);
}

// Takes the item by value: the coroutine goes on after the caller's reference may have ended.
Task<void> PopupItemActions::copyThenConfirm(Task<bool> copy, VelmoraItem item, std::weak_ptr<bool> alive) {
    const bool succeeded = co_await std::move(copy);
    const auto held = alive.lock();
    // The popup may close during the await. An expired pointer and a flag that reads false both
    // mean it is gone, and from then on `this` must not be touched. The other coroutines here
    // follow the same rule.
    if (!held || !*held) co_return;
    confirmCopiedToClipboard(item, succeeded);
}

// --- banners -----------------------------------------------------------------------------

void PopupItemActions::showConfirmation(std::string message, std::string preview, std::string symbolName,
                                        bool persists) {
    // The ticket of this banner. If one banner comes at 0 ms and another at 800 ms, the first
    // timer fires at 1200 ms, finds generation 2 instead of 1 and leaves the second banner up
    // until its own timer at 2000 ms.
    const std::int64_t generation = ++confirmationGeneration_;
    // Built before the next line moves both strings away. "Pinned" with the preview "abc" is
    // spoken as "Pinned: abc"; with no preview the message stands alone.
    const std::string spoken = preview.empty() ? message : message + ": " + preview;
    actionConfirmationBanner.set(ActionConfirmation{std::move(message), std::move(preview), std::move(symbolName), persists});
    seams_.announce(spoken);
    // A persistent banner starts no timer and stays until another banner or dismissConfirmation
    // replaces it. Its generation was raised all the same, so the timer of an earlier banner
    // cannot take it down.
    if (persists) return;
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(confirmationDisplayTime, [this, alive, generation] {
        const auto held = alive.lock();
        if (!held || !*held || confirmationGeneration_ != generation) return;
        actionConfirmationBanner.set(std::nullopt);
    });
}

void PopupItemActions::dismissConfirmation() {
    // A banner expiry still pending finds its ticket stale and clears nothing later.
    ++confirmationGeneration_;
    if (actionConfirmationBanner.get()) actionConfirmationBanner.set(std::nullopt);
}

// The result is both shown and spoken by showConfirmation, so a redacted clip must be replaced by
// a fixed phrase here, before its text reaches either.
std::string PopupItemActions::confirmationPreview(const VelmoraItem& item) {
    if (shouldRedactPreview(item)) return "Clipboard item";
    return Text::prefix(item.preview.text, bannerPreviewCharacters);
}

// --- paste and copy ----------------------------------------------------------------------

const ClipboardContentTypeSet& PopupItemActions::richContentTypes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ClipboardContentTypeSet types{ClipboardContentType::rtf,   ClipboardContentType::html,
                                               ClipboardContentType::richText, ClipboardContentType::image,
                                               ClipboardContentType::file,  ClipboardContentType::custom,
                                               ClipboardContentType::color, ClipboardContentType::mixed};
    return types;
}

// False just for a clip that has a stored header but is not among the loaded clips. An item known
// to neither counts as whole, since there is no stored row to read more from.
bool PopupItemActions::holdsWholeClip(const VelmoraItem& item) const {
    const auto& loaded = history_.clips().clipboardItems();
    return std::any_of(loaded.begin(), loaded.end(), [&item](const VelmoraItem& clip) { return clip.id == item.id; }) ||
           !history_.clips().historyHeaderTable().contains(item.id);
}

// The parameters are values because the coroutine's frame must own them across the read. `alive`
// is checked before the read, as the task may start after the popup has gone, and again after it.
Task<void> PopupItemActions::withStoredText(VelmoraItem item, std::string purpose,
                                            std::function<void(const std::string&)> use, std::weak_ptr<bool> alive) {
    if (const auto held = alive.lock(); !held || !*held) co_return;
    auto reading = readPayloadForAction(item.id, std::move(purpose));
    const std::optional<ClipboardData> payload = co_await std::move(reading);
    if (const auto held = alive.lock(); !held || !*held) co_return;
    // `use` is not called when the read fails, so nothing is made from the shortened text of the
    // row. The banner persists until it is replaced or dismissed.
    if (!payload) {
        showConfirmation("Couldn’t read that clip", "", "exclamationmark.triangle", true);
        co_return;
    }
    // A payload without text falls back to what the row carries. The string belongs to this
    // coroutine, so `use` must not keep a reference to it after returning.
    use(payload->text ? *payload->text : item.content);
}

// Chooses between two roads: plain text of a loaded clip is written directly, anything else is
// restored by the clipboard from the clip itself. One rich type is enough, so a clip holding both
// text and html takes the second road.
void PopupItemActions::pasteItem(const VelmoraItem& item) {
    const bool isLoaded = holdsWholeClip(item);
    bool isRich = false;
    for (ClipboardContentType type : item.contentTypes.members()) {
        if (richContentTypes().contains(type)) isRich = true;
    }
    if (!isLoaded || isRich) {
        pasteRichItem(item);
        return;
    }

    // The text that is written is what gets scanned, so an empty clip's preview is judged too.
    const std::string& text = item.content.empty() ? item.preview.text : item.content;
    // Marks the write as our own and schedules the clear of a concealed one. The scan and the
    // copy the clipboard serves are made off the main thread (a long text takes a while).
    Task<bool> copy = history_.clipboard().copyTextToClipboard(text, list_.isSecret(item));
    // With true for countsUse, the clip's use is recorded once the clipboard has taken the text.
    Task<void> pasting = runTextPaste(std::move(copy), item.id, true, alive_);
    spawn(main_, std::move(pasting));
}

Task<void> PopupItemActions::runTextPaste(Task<bool> copy, std::string id, bool countsUse,
                                          std::weak_ptr<bool> alive) {
    const bool copied = co_await std::move(copy);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    // Nothing is pasted when the clipboard did not take it.
    if (!copied) {
        showCopyBackFailure();
        co_return;
    }
    if (countsUse) {
        // The clip as it is now: the list may have changed while the text was scanned.
        const auto& loaded = history_.clips().clipboardItems();
        const auto used =
            std::find_if(loaded.begin(), loaded.end(), [&id](const VelmoraItem& clip) { return clip.id == id; });
        // A clip deleted while the text was being copied is no longer found, so it is not counted;
        // the paste still goes ahead, as its text is already on the clipboard.
        if (used != loaded.end()) history_.clipboard().updateAccessCount(*used);
        if (history_.clips().promoteRestoredItemsSetting()) history_.changes().sortClipboardItems();
        // Comes after the count and the sort so that the save is asked for with both already
        // applied.
        history_.changes().saveClipboardHistoryAsync();
        history_.historyChanges().historyDidChange({HistoryChangeReason::unstated});
    }
    requestPopupPaste();
}

void PopupItemActions::pasteRichItem(const VelmoraItem& item) {
    // The restore task is made here, outside runRichPaste, so that it does not depend on this
    // object still being there once the coroutine runs.
    Task<bool> restore = history_.clipboard().restoreToClipboard(item);
    Task<void> pasting = runRichPaste(std::move(restore), item, alive_);
    spawn(main_, std::move(pasting));
}

// Ends in one of three ways: a restored clip is pasted; an unreadable payload is explained in the
// popup and in a notice; any other failure posts the general failure notice, with a banner before
// it when the clipboard gave a refusal.
Task<void> PopupItemActions::runRichPaste(Task<bool> restore, VelmoraItem item, std::weak_ptr<bool> alive) {
    const bool restored = co_await std::move(restore);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    if (restored) {
        requestPopupPaste();
        co_return;
    }
    logger_.error("Aborting paste — failed to decrypt/restore clipboard item {}", {priv(item.id)});
    PasteFeedback& feedback = history_.clipboard().pasteFeedback();
    if (const auto& unread = history_.clipboard().lastPayloadReadFailure()) {
        tellNothingPasted(*unread);
        // A clip whose file was found gone shows as unavailable from now on: the stored rows are
        // asked for again, and the rows on screen stay until they come.
        list_.displayList().scheduleStoreBackedRefreshIfNeeded();
        co_return;
    }
    if (history_.clipboard().clipboardWriteRefusal()) showCopyBackFailure();
    feedback.postFailedConfirmation();
}

// `why` is placed in the middle of two sentences, the second of which adds its own full stop, so
// it should be a phrase without a capital or closing punctuation.
void PopupItemActions::tellNothingPasted(const std::string& why) {
    // Nothing was pasted because the clip has nothing to paste: say so, and why, in the popup
    // and, once it has closed, in a notice.
    showConfirmation(std::string(clipNotPastedTitle) + ": " + why, "", "xmark.circle.fill", false);
    history_.clipboard().pasteFeedback().postFailedConfirmation(clipNotPastedTitle,
                                                                "This clip can't be pasted: " + why + ".");
}

void PopupItemActions::requestPopupPaste() {
    // This decides the announcement alone. The paste is requested below in either case.
    if (!seams_.autoPasteAllowed() && seams_.announce) {
        // Said once the clip can be given: a picture offered before its payload was read that then
        // does not read was not copied (the user is told that nothing was pasted).
        std::weak_ptr<bool> alive = alive_;
        // The callback may run after this object has gone, so it carries its own copy of the
        // announcer and does not capture `this`.
        history_.clipboard().clipboardOffer().whenOfferSettles([alive, announce = seams_.announce](bool given) {
            const auto held = alive.lock();
            if (given && held && *held) announce(autoPasteOffAnnouncement);
        });
    }
    history_.clipboard().pasteRequester().requestPaste(PasteRoute::popupAction);
}

// Looks the clip up by id because rows may have moved since the pointer was on it, and an old
// index could then name a different clip.
std::optional<int> PopupItemActions::shownIndexOfPointedClip(const std::string& itemID) {
    const auto& shown = list_.displayList().displayItems();
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (shown[index].id == itemID) return static_cast<int>(index);
    }
    const auto& held = history_.clips().clipboardItems();
    // Searched just to pick the wording: a clip still held is reported as no longer in the list,
    // one not held as no longer in the history.
    const bool inHistory =
        std::any_of(held.begin(), held.end(), [&itemID](const VelmoraItem& item) { return item.id == itemID; });
    logger_.info("A pointer action's clip is no longer shown ({})", {pub(inHistory ? "filtered out" : "gone")});
    showConfirmation(inHistory ? clickedClipNotShownMessage : clickedClipGoneMessage, "", "exclamationmark.triangle",
                     true);
    return std::nullopt;
}

// The position counts unpinned rows, so it is first turned into an index into all shown rows.
// Returns false, with selection and clipboard unchanged, when no unpinned row has that position.
bool PopupItemActions::pasteUnpinnedItem(int position) {
    const auto unpinned = list_.rowSlots().unpinnedDisplayIndex(position);
    if (!unpinned) return false;
    const auto& shown = list_.displayList().displayItems();
    const std::string id = shown[*unpinned].id;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (shown[index].id != id) continue;
        list_.selection().setSelectedIndex(static_cast<int>(index));
        // A copy, read after the selection has changed: pasteItem takes a reference, and the rows
        // it would point into can be replaced while the paste is under way.
        const VelmoraItem target = list_.displayList().displayItems()[index];
        pasteItem(target);
        return true;
    }
    return false;
}

void PopupItemActions::confirmCopiedToClipboard(const VelmoraItem& item, bool succeeded) {
    if (!succeeded) {
        // The unreadable payload is asked about first because it is the more exact reason; the
        // clipboard's refusal is considered when there is none. With neither recorded, no banner
        // is shown.
        if (const auto& unread = history_.clipboard().lastPayloadReadFailure()) {
            showConfirmation(std::string(clipNotCopiedTitle) + ": " + *unread, "", "xmark.circle.fill", false);
            list_.displayList().scheduleStoreBackedRefreshIfNeeded();
        } else if (history_.clipboard().clipboardWriteRefusal()) {
            showCopyBackFailure();
        }
        return;
    }
    showConfirmation("Copied", confirmationPreview(item), "checkmark.circle.fill", false);
}

void PopupItemActions::showCopyBackFailure() {
    const auto& refusal = history_.clipboard().clipboardWriteRefusal();
    // Needed for runTextPaste, which calls this on a failed copy without checking that a refusal
    // was recorded; the other callers check first.
    const std::string reason = refusal ? *refusal : std::string("there is no clipboard to write to yet");
    showConfirmation(std::string(PopupHistory::clipboardWriteRefusedTitle) + ": " + reason, "", "xmark.circle.fill",
                     false);
}

// --- pins and deletes --------------------------------------------------------------------

void PopupItemActions::togglePinForItem(const VelmoraItem& item) {
    // Setting the published values below can run observers, and a toggle started from one of them
    // while this one is under way is ignored. Both ways out must reset the flag, or no clip could
    // be pinned again.
    if (isPinning.get()) return;
    isPinning.set(true);
    // Read before the toggle, since `item` may refer to the very clip whose pin state is about to
    // change.
    const bool wasPinned = item.isPinned;
    if (!history_.changes().togglePin(item)) {
        isPinning.set(false);
        // The reason is the message itself, which a banner shows whole.
        showConfirmation(std::string(wasPinned ? "Not unpinned: " : "Not pinned: ") + storedOnlyClipUnchangedReason, "",
                         "exclamationmark.triangle", false);
        return;
    }
    // Makes two toggles of the same clip distinct events: pinning and then unpinning it publishes
    // the same id with numbers 1 and 2. A refused toggle returns earlier and uses up no number.
    ++pinToggleGeneration_;
    lastPinToggle.set(PinToggleEvent{item.id, pinToggleGeneration_});
    showPinConfirmation(item, !wasPinned);
    isPinning.set(false);
}

void PopupItemActions::showPinConfirmation(const VelmoraItem& item, bool isNowPinned) {
    std::string preview = confirmationPreview(item);
    if (isNowPinned) {
        showConfirmation("Pinned", std::move(preview), "pin.fill", false);
    } else {
        showConfirmation("Unpinned", std::move(preview), "pin.slash", false);
    }
}

bool PopupItemActions::togglePinForSelectedItem() {
    const std::optional<std::string>& selectedID = list_.selection().selectedItemID();
    if (!list_.canSelectCurrent() || !selectedID) return false;
    for (const VelmoraItem& item : list_.displayList().displayItems()) {
        if (item.id != *selectedID) continue;
        // Copied because the toggle can reorder or rebuild the rows this loop walks over; the loop
        // is left right after for the same reason.
        const VelmoraItem target = item;
        togglePinForItem(target);
        return true;
    }
    return false;
}

// A single deletion asks the rate limit for itself, unlike those of a multi-selection.
JoinHandle<void> PopupItemActions::deleteItem(const VelmoraItem& item) { return startDeletion(item, false); }

JoinHandle<void> PopupItemActions::startDeletion(const VelmoraItem& item, bool admitted) {
    // The panel's cached transforms of the clip are dropped at once, before the history has
    // answered.
    panelTransforms_.forget(item.id);
    Task<PopupClipChanges::DeleteResult> asked =
        history_.changes().deleteItemAsync(item, admitted ? PopupClipChanges::DeletionAdmission::alreadyAdmitted
                                                          : PopupClipChanges::DeletionAdmission::ask);
    Task<bool> removal = popupDeletionRefused(std::move(asked));
    Task<void> deletion = runDeletion(std::move(removal), alive_);
    // The caller can wait on this handle for the removal and the list's rebuild together.
    return spawn(main_, std::move(deletion));
}

Task<void> PopupItemActions::runDeletion(Task<bool> removal, std::weak_ptr<bool> alive) {
    // Awaited before the popup is checked: the removal must finish even if the popup closes, and
    // just the rebuild and the banner are skipped then.
    const bool refused = co_await std::move(removal);
    const auto held = alive.lock();
    if (!held || !*held) co_return;
    // A refused delete still rebuilds: the clip stays because the history kept it.
    list_.updateFilteredItems();
    if (refused) {
        showConfirmation("Not deleted: too many deletions at once", "Try again in a moment",
                         "exclamationmark.triangle.fill", false);
    }
}

// Returns no handle when nothing can be selected or the selected clip is not among the shown rows,
// so a caller can tell that no deletion began.
std::optional<JoinHandle<void>> PopupItemActions::deleteSelectedItem() {
    const std::optional<std::string>& selectedID = list_.selection().selectedItemID();
    if (!list_.canSelectCurrent() || !selectedID) return std::nullopt;
    for (const VelmoraItem& item : list_.displayList().displayItems()) {
        if (item.id != *selectedID) continue;
        const VelmoraItem target = item;
        return deleteItem(target);
    }
    return std::nullopt;
}

std::vector<JoinHandle<void>> PopupItemActions::deleteMultiSelection() {
    // A copy of the chosen ids, matched below against the shown rows. With five chosen and two of
    // them filtered out of the list, three are deleted.
    const std::set<std::string> chosen = list_.selection().multiSelectedItemIDs.get();
    std::vector<VelmoraItem> doomed;
    for (const VelmoraItem& item : list_.displayList().displayItems()) {
        if (chosen.contains(item.id)) doomed.push_back(item);
    }
    std::vector<JoinHandle<void>> tasks;
    // Returns before the limit is asked, so an empty selection does not spend an admission.
    if (doomed.empty()) return tasks;
    // One request of the person's, however many clips it names: the deletion limit is asked once.
    if (!history_.changes().admitDeletionBatch()) {
        // The selection has not been cleared yet, so the same clips are still chosen for another
        // try.
        showConfirmation("Not deleted: too many deletions at once", "Try again in a moment",
                         "exclamationmark.triangle.fill", false);
        return tasks;
    }
    // The clips were copied into `doomed` above, so clearing the selection loses nothing the loop
    // below needs.
    list_.clearMultiSelection();
    tasks.reserve(doomed.size());
    // Passing true skips the limit for each clip, as the batch was admitted once: three clips make
    // one request and three tasks, in the order shown.
    for (const VelmoraItem& item : doomed) tasks.push_back(startDeletion(item, true));
    return tasks;
}

} // namespace velmora
