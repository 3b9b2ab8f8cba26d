/*
 * Decides when a secret is shown in clear and for how long. The set of revealed identifiers is the
 * shared state: toggling and the inline editor add to it through the reveal gate, previews read
 * it, and timers, selection changes and the hide functions take entries out. Each change copies
 * the set, edits the copy and stores it back through set(). An entry added here also gets an
 * expiry timer when a timeout is configured, so changes to the set and to the timers belong
 * together.
 */
#include "app/popup/PopupItemActions.hpp"

#include "app/popup/PopupListPane.hpp"

#include "app/popup/PopupHistory.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupSeams.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/auth/AuthBoundary.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/auth/RevealTimeoutPolicy.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

// An empty value means reveals do not expire. The value is read when a timer is scheduled, so
// timers already running keep their old interval.
void PopupItemActions::setRevealTimeoutInterval(std::optional<double> seconds) {
    revealTimeoutInterval_ = seconds;
}

void PopupItemActions::refreshRevealTimeout() {
    if (defaults_ == nullptr) return;
    const auto seconds = RevealTimeoutPolicy::currentSeconds(*defaults_);
    // Zero or less turns expiry off: 30 becomes 30.0 seconds, 0 becomes no interval.
    revealTimeoutInterval_ = seconds > 0 ? std::optional<double>(static_cast<double>(seconds)) : std::nullopt;
}

std::function<void(const std::string&, bool)> PopupItemActions::auditingRevealsIn(
    std::shared_ptr<SecurityAuditLogger> logger) {
    // The returned function shares ownership of the logger, so the logger lives at least as long
    // as the function does.
    return [logger = std::move(logger)](const std::string& itemID, bool success) {
        if (logger) logger->logDataAccess(itemID, "secret_reveal", "secret", success);
    };
}

// Without stored settings this is false, so secrets are masked.
bool PopupItemActions::redactionIsFlagOnly() const {
    return defaults_ != nullptr && currentSecretRedactionPolicy(*defaults_) == SecretRedactionPolicy::flagOnly;
}

bool PopupItemActions::revealNeedsDeviceOwner() const {
    return defaults_ != nullptr && defaults_->boolForKey(requireDeviceOwnerForRevealKey);
}

bool PopupItemActions::shouldRedactPreview(const VelmoraItem& item) {
    // The order matters: observation masks every preview, even one the user has already revealed.
    if (list_.isBeingObserved().get()) return true;
    if (revealedSecretItemIDs.get().contains(item.id)) return false;
    if (redactionIsFlagOnly()) return false;
    return list_.isSecret(item);
}

bool PopupItemActions::canToggleSecretReveal(const VelmoraItem& item) {
    if (list_.isBeingObserved().get() || !list_.isSecret(item)) return false;
    // A revealed secret can be toggled even under the flag-only policy, so that it can still be
    // hidden again.
    if (revealedSecretItemIDs.get().contains(item.id)) return true;
    return !redactionIsFlagOnly();
}

std::optional<JoinHandle<void>> PopupItemActions::toggleSecretReveal(const VelmoraItem& item) {
    const std::string id = item.id;
    // Hiding comes before the checks and the gate, so it needs no authentication and works even
    // while the screen is observed.
    if (revealedSecretItemIDs.get().contains(id)) {
        auto revealed = revealedSecretItemIDs.get();
        revealed.erase(id);
        revealedSecretItemIDs.set(std::move(revealed));
        cancelRevealExpiry(id);
        return std::nullopt;
    }
    // Nothing is shown in clear while the screen is observed, nor under a policy with no mask to lift.
    if (!canToggleSecretReveal(item)) return std::nullopt;
    return runRevealGate([this, id](bool granted) { finishRevealAttempt(id, granted); });
}

std::optional<std::string> PopupItemActions::openEditID() const {
    const auto edit = editor_.openEdit.get();
    if (!edit) return std::nullopt;
    return edit->itemID;
}

// An empty result means either that there was nothing to reveal or that the gate decided at once;
// only a pending authentication gives a handle.
std::optional<JoinHandle<void>> PopupItemActions::revealInlineEdit() {
    const std::optional<std::string> edited = openEditID();
    if (!edited || !editor_.isConcealed()) return std::nullopt;
    const std::string id = *edited;
    return runRevealGate([this, id](bool granted) {
        if (!granted) {
            logger_.info("Reveal gate cancelled/failed — keeping the edit's draft hidden");
            showRevealRefusal();
            return;
        }
        // The edit may have been closed or replaced while the gate was waiting, and a grant for
        // one draft must not reveal another.
        const std::optional<std::string> now = openEditID();
        if (!now || *now != id) return;
        auto revealed = revealedSecretItemIDs.get();
        revealed.insert(id);
        revealedSecretItemIDs.set(std::move(revealed));
        scheduleRevealExpiry(id);
        if (!auditSecretReveal) return;
        // The record is written only if the edited clip is in the history and counts as secret, so
        // a draft not found there leaves none.
        for (const auto& clip : history_.clips().clipboardItems()) {
            if (clip.id != id) continue;
            if (list_.isSecret(clip)) auditSecretReveal(id, true);
            break;
        }
    });
}

std::optional<JoinHandle<void>> PopupItemActions::runRevealGate(std::function<void(bool granted)> decided) {
    if (!revealNeedsDeviceOwner()) {
        // Without the device-owner requirement the callback runs before this function returns, so
        // callers must be ready for it at once.
        decided(true);
        return std::nullopt;
    }
    if (!revealGate_) {
        // Settings exist here, because the requirement above can only be true when they do. The
        // gate is created once and reused.
        revealGate_ = std::make_shared<BiometricRevealGate>(*defaults_, main_, revealAuthenticationTimeout);
    }
    std::weak_ptr<bool> alive = alive_;
    // The callbacks carry a weak flag, so an answer that arrives after the model is gone is
    // dropped before the decision can use it.
    auto settle = [alive, decided = std::move(decided)](bool granted) {
        const auto held = alive.lock();
        if (!held || !*held) return;
        decided(granted);
    };
    return revealGate_->run(AuthBoundary::revealSecret, revealAuthenticator, [settle] { settle(false); },
                            [settle] { settle(true); });
}

void PopupItemActions::finishRevealAttempt(const std::string& id, bool granted) {
    if (granted) {
        auto revealed = revealedSecretItemIDs.get();
        revealed.insert(id);
        revealedSecretItemIDs.set(std::move(revealed));
        scheduleRevealExpiry(id);
    } else {
        logger_.info("Reveal gate cancelled/failed — keeping the detected secret masked");
        showRevealRefusal();
    }
    // Refused attempts are recorded as well as granted ones.
    if (auditSecretReveal) {
        auditSecretReveal(id, granted);
    } else if (!revealAuditMissingLogged_) {
        revealAuditMissingLogged_ = true;
        logger_.notice("No audit log is available; secret reveals are not recorded");
    }
}

void PopupItemActions::showRevealRefusal() { showConfirmation(revealRefusedMessage, "", "lock.fill", true); }

void PopupItemActions::scheduleRevealExpiry(const std::string& id) {
    // At most one timer exists per identifier; revealing again starts the full interval anew.
    cancelRevealExpiry(id);
    if (!revealTimeoutInterval_) return;
    // Fractions of a second survive the conversion: 1.5 seconds becomes 1,500,000,000 nanoseconds.
    const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(*revealTimeoutInterval_));
    std::weak_ptr<bool> alive = alive_;
    // A cancelled timer never runs, so a renewed reveal is not hidden by the timer it replaced.
    revealExpiryTasks_[id] = main_.postAfter(interval, [this, alive, id] {
        const auto held = alive.lock();
        if (!held || !*held) return;
        // The timer has fired, so its own entry goes first and a later cancel finds nothing.
        revealExpiryTasks_.erase(id);
        auto revealed = revealedSecretItemIDs.get();
        revealed.erase(id);
        revealedSecretItemIDs.set(std::move(revealed));
        ++revealExpiryFiredCount_;
    });
}

void PopupItemActions::cancelRevealExpiry(const std::string& id) {
    const auto found = revealExpiryTasks_.find(id);
    if (found == revealExpiryTasks_.end()) return;
    // The handle is copied out first, because erasing the entry destroys the one stored in the
    // map.
    TimerHandle timer = found->second;
    revealExpiryTasks_.erase(found);
    timer.cancel();
}

void PopupItemActions::cancelAllRevealExpiries() {
    for (auto& [id, timer] : revealExpiryTasks_) timer.cancel();
    revealExpiryTasks_.clear();
}

void PopupItemActions::hideAllRevealedSecrets() {
    revealedSecretItemIDs.set({});
    cancelAllRevealExpiries();
}

void PopupItemActions::hideRevealedSecret(const std::string& id) {
    auto revealed = revealedSecretItemIDs.get();
    revealed.erase(id);
    revealedSecretItemIDs.set(std::move(revealed));
    cancelRevealExpiry(id);
}

void PopupItemActions::revealAlongside(const std::string& sourceID, const std::string& draftID) {
    // A draft made from a masked secret stays masked; one made from a revealed secret is revealed
    // too and gets a full interval of its own.
    if (!revealedSecretItemIDs.get().contains(sourceID)) return;
    auto revealed = revealedSecretItemIDs.get();
    revealed.insert(draftID);
    revealedSecretItemIDs.set(std::move(revealed));
    scheduleRevealExpiry(draftID);
}

void PopupItemActions::hideRevealedSecretsNotShown(const std::unordered_set<std::string>& shown,
                                                   const std::optional<std::string>& newSnippetID) {
    for (const std::string& id : revealedSecretItemIDs.get()) {
        // The new snippet's identifier is kept even when it is not among the shown ones; an empty
        // optional matches no identifier.
        if (id == newSnippetID || shown.contains(id)) continue;
        auto revealed = revealedSecretItemIDs.get();
        revealed.erase(id);
        revealedSecretItemIDs.set(std::move(revealed));
    }
}

void PopupItemActions::rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>& previousID) {
    // Called with the earlier selection once the new one is in place; equal values mean nothing
    // moved.
    if (previousID == list_.selection().selectedItemID()) return;
    if (revealedSecretItemIDs.get().empty()) return;
    std::set<std::string> kept;
    if (list_.selection().selectedItemID()) kept.insert(*list_.selection().selectedItemID());
    // While a new snippet is being edited, the identifier the editor reports stays revealed
    // although the selection is elsewhere.
    if (const PopupInlineEditing& editing = *seams_.inlineEditing; editing.inlineEditIsNewSnippet()) {
        if (const auto source = editing.inlineEditItemID()) kept.insert(*source);
    }
    // The loop walks a copy, since each pass replaces the stored set.
    const std::set<std::string> revealed = revealedSecretItemIDs.get();
    for (const std::string& id : revealed) {
        if (kept.contains(id)) continue;
        auto remaining = revealedSecretItemIDs.get();
        remaining.erase(id);
        revealedSecretItemIDs.set(std::move(remaining));
        cancelRevealExpiry(id);
    }
}

} // namespace velmora
