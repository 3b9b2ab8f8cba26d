/*
 * Carries out one paste request. What is known of the target window and the popup goes into a
 * context, PasteFocusPolicy::decide turns it into a plan, and performPaste runs that plan: paste
 * after a delay, copy only, or bring the target forward and wait for it. The wait has two timers,
 * a poll that renews itself and a single time-out, tied together by the generation number in
 * pendingPasteActivation_. Whichever reaches firePaste first clears that number, so the other
 * finds nothing to do. The timers run on main_ and check alive_ before they touch the delegate.
 */
#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPopup.hpp"

#include "app/shell/paste/PasteFocusPolicy.hpp"
#include "app/shell/paste/PasteHelper.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/runtime/Executor.hpp"

#include <type_traits>
#include <variant>

namespace velmora {

namespace {

// The window in front is the target, or another window of its process (a
// dialog the target raised).
bool isTargetInFront(const std::optional<PasteTargetWindow>& front, const PasteTargetWindow& target) {
    if (!front) return false;
    if (front->windowID == target.windowID) return true;
    // Both process ids must be known: two absent ones would otherwise count as equal and let
    // unrelated windows match.
    return front->pid && target.pid && *front->pid == *target.pid;
}

} // namespace

void AppDelegate::rememberPasteTarget(const std::optional<PasteTargetWindow>& front) {
    // Our own windows (settings, the popup itself) never become the target: the record before stays.
    pasteTarget_.note(front);
    // performPaste hands the same record to the policy as popupOpenedOverNoWindow, so what is
    // noted here shapes the later paste.
    if (const auto& noWindow = pasteTarget_.noWindow()) {
        logger_.debug("The popup was asked for over {}: its paste only copies",
                      {pub(PasteTargetRecord::describe(*noWindow))});
    }
}

void AppDelegate::performPaste(PasteRoute route) {
    // This comes before the plan is chosen, so even a request that ends up only copying stops the
    // earlier wait. It does not reach a paste queued by schedulePaste, whose timer is not kept.
    if (pendingPasteActivation_) {
        logger_.debug("A newer paste request abandons the one waiting for its window");
        cancelPendingPasteActivation();
    }

    PasteFocusPolicy::Context context;
    context.isPopupVisible = popupHost_.isPopupVisible();
    // Taken as a copy, so the whole request works on one window even if the record changes
    // meanwhile.
    const std::optional<PasteTargetWindow> target = pasteTarget_.window();
    if (target) {
        context.targetBundleID = target->bundleID;
        context.isTargetRunning = pasteTargets_ != nullptr && pasteTargets_->isAlive(*target);
        // A false isTargetRunning skips the second call, which also covers a null pasteTargets_.
        context.isTargetPutAway = context.isTargetRunning && pasteTargets_->isPutAway(*target);
    }
    context.popupActivatedForVoiceOver = popup_->popupActivatedForVoiceOver();
    const auto& origin = popup_->popupOriginBundleID();
    // With target and origin both "org.a" this is true; an origin that is our own bundle gives
    // false even when the two are equal.
    context.targetIsPopupOrigin =
        target && target->bundleID && origin && *origin != ownBundleID && *target->bundleID == *origin;
    context.popupOpenedOverNoWindow = pasteTarget_.noWindow().has_value();
    const auto plan = PasteFocusPolicy::decide(route, context);
    // Counted for every plan, also one that only copies or finds no window.
    recordTelemetry("paste_performed");

    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, PasteFocusPolicy::PasteAfter>) {
                schedulePaste(std::chrono::duration_cast<std::chrono::nanoseconds>(step.delay));
            } else if constexpr (std::is_same_v<Step, PasteFocusPolicy::CopyOnly>) {
                // Nothing is brought forward or typed into: the clip is on the clipboard, and the user is told.
                if (context.isPopupVisible) popup_->hideClipboardPopup(ShellHost::HideRoute::restorePrevious);
                // Two cases share this plan: the popup was opened over no window, or the target
                // has since been minimised. The record tells which one to report.
                if (const auto& noWindow = pasteTarget_.noWindow()) {
                    logger_.info("No window had the keyboard when the popup was asked for ({}): the clip is copied, "
                                 "not pasted",
                                 {pub(PasteTargetRecord::describe(*noWindow))});
                    services_.historyServices().pasteRoad().reportOutcome(PasteOutcome::copied());
                } else {
                    logger_.info("The window to paste into was minimised since the popup was asked for: the clip is "
                                 "copied, not pasted");
                    services_.historyServices().pasteRoad().reportOutcome(
                        PasteOutcome::copied(PasteOutcome::copiedTargetPutAwayReason));
                }
            } else if constexpr (std::is_same_v<Step, PasteFocusPolicy::HidePopupThenPaste>) {
                popup_->hideClipboardPopup(ShellHost::HideRoute::restorePrevious);
                schedulePaste(std::chrono::duration_cast<std::chrono::nanoseconds>(step.delay));
            } else {
                popup_->hideClipboardPopup(ShellHost::HideRoute::yieldToPasteTarget);
                if (!target || pasteTargets_ == nullptr) {
                    // Nothing to bring forward: the user hears that the paste did not happen.
                    logger_.error("No window to paste into — the clip stays on the clipboard");
                    services_.historyServices().pasteRoad().reportOutcome(PasteOutcome{});
                    return;
                }
                // If wait 4 is given up and wait 5 begins, a late callback still carrying 4 no
                // longer matches and pastes nothing.
                const std::uint64_t generation = ++pasteGeneration_;
                pendingPasteActivation_ = generation;
                if (!pasteTargets_->activate(*target)) {
                    logger_.error("The window manager could not be asked to bring the paste target forward");
                }
                // The wait goes on even when the activation request failed; the time-out still
                // leads to firePaste.
                pollPasteActivation(generation, *target);
                std::weak_ptr<bool> alive = alive_;
                pasteActivationTimeout_ =
                    main_.postAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(step.timeout),
                                    [this, alive, generation] {
                                        if (alive.lock()) firePaste(generation);
                                    });
            }
        },
        plan);
}

void AppDelegate::firePaste(std::uint64_t generation) {
    // An empty pendingPasteActivation_ equals no generation, so a second call for the same wait
    // returns here.
    if (pendingPasteActivation_ != generation) return;
    cancelPendingPasteActivation();
    pasteHelper_->postSyntheticCommandV();
}

void AppDelegate::schedulePaste(std::chrono::nanoseconds delay) {
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(delay, [this, alive] {
        if (alive.lock()) pasteHelper_->postSyntheticCommandV();
    });
}

// The desktop tells no one when a window becomes active unless asked to
// listen: the wait looks every few milliseconds until the time-out ends it.
void AppDelegate::pollPasteActivation(std::uint64_t generation, PasteTargetWindow target) {
    std::weak_ptr<bool> alive = alive_;
    pasteActivationPoll_ = main_.postAfter(pasteActivationPollInterval, [this, alive, generation, target] {
        // Returning without a new timer is what ends the polling.
        if (!alive.lock() || pendingPasteActivation_ != generation) return;
        if (pasteTargets_ != nullptr && isTargetInFront(pasteTargets_->activeWindow(), target)) {
            firePaste(generation);
            return;
        }
        // Each timer fires once, so a further look needs a new one; the target is passed by value
        // to outlive this callback.
        pollPasteActivation(generation, target);
    });
}

void AppDelegate::cancelPendingPasteActivation() {
    // The number goes as well as the timers, so a callback that is already queued does nothing.
    // With no wait pending this method changes nothing.
    pendingPasteActivation_.reset();
    if (pasteActivationPoll_) pasteActivationPoll_->cancel();
    if (pasteActivationTimeout_) pasteActivationTimeout_->cancel();
    pasteActivationPoll_.reset();
    pasteActivationTimeout_.reset();
}

} // namespace velmora
