/*
 * Carries out a paste request: perform describes the popup and the target window to
 * PasteFocusPolicy, then follows the plan it returns. A plan pastes after a delay, reports a copy
 * without pasting, or brings the target forward and waits for it. That wait is one generation
 * number in pendingActivation_, shared by a repeating poll and a time-out, and whichever reaches
 * fire first ends it. Posted callbacks hold a weak pointer to alive_, so they do nothing once the
 * object is gone.
 */
#include "app/shell/ShellPaste.hpp"

#include "app/history/ClipboardOfferSettling.hpp"
#include "app/shell/ShellDiagnosticsServices.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/paste/AccessibilityManager.hpp"
#include "app/shell/paste/PasteFocusPolicy.hpp"
#include "app/shell/paste/PasteHelper.hpp"
#include "app/shell/paste/PasteRoad.hpp"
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
    // Two windows with no known process must not count as a match, so both pids have to be
    // present: windows 7 and 9 match if both have pid 400, but not if either pid is missing.
    return front->pid && target.pid && *front->pid == *target.pid;
}

} // namespace

// The first lambda captures the accessibility manager itself, not the dependencies parameter,
// which is gone after construction; the manager must therefore outlive the helper, which can ask
// it again later.
ShellPaste::ShellPaste(Dependencies dependencies)
    : services_(dependencies.services), popupHost_(dependencies.popupHost), popup_(dependencies.popup),
      main_(dependencies.main), logger_(std::move(dependencies.logger)), pasteTargets_(dependencies.pasteTargets),
      pasteHelper_(std::make_unique<PasteHelper>(PasteHelper::Dependencies{
          [&accessibility = dependencies.accessibility] { return accessibility.canAutoPaste(); },
          dependencies.pasteKeystrokes, dependencies.pasteTargets, dependencies.services.settings(),
          dependencies.services.notificationCenter(), dependencies.services.historyServices().pasteRoad()})) {}

ShellPaste::~ShellPaste() {
    *alive_ = false;
    cancelPendingActivation();
}

void ShellPaste::perform(PasteRoute route) {
    // A newer request replaces the waiting one; otherwise the old wait could still fire and send a
    // second keystroke.
    if (pendingActivation_) {
        logger_.debug("A newer paste request abandons the one waiting for its window");
        cancelPendingActivation();
    }

    PasteFocusPolicy::Context context;
    context.isPopupVisible = popupHost_.isPopupVisible();
    const std::optional<PasteTargetWindow> target = popup_.pasteTarget().window();
    if (target) {
        context.targetBundleID = target->bundleID;
        context.isTargetRunning = pasteTargets_ != nullptr && pasteTargets_->isAlive(*target);
        // Asked only of a window that is alive, which also means pasteTargets_ is not null here.
        context.isTargetPutAway = context.isTargetRunning && pasteTargets_->isPutAway(*target);
    }
    context.popupActivatedForVoiceOver = popup_.popupActivatedForVoiceOver();
    const auto& origin = popup_.popupOriginBundleID();
    // A popup opened from this application itself does not count as having an origin, and a
    // missing id on either side gives false rather than a match of two empties.
    context.targetIsPopupOrigin =
        target && target->bundleID && origin && *origin != ownApplicationBundleID && *target->bundleID == *origin;
    context.popupOpenedOverNoWindow = popup_.pasteTarget().noWindow().has_value();
    const auto plan = PasteFocusPolicy::decide(route, context);
    services_.diagnosticsServices().recordTelemetry("paste_performed");

    std::visit(
        [&](const auto& step) {
            using Step = std::decay_t<decltype(step)>;
            if constexpr (std::is_same_v<Step, PasteFocusPolicy::PasteAfter>) {
                pasteAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(step.delay));
            } else if constexpr (std::is_same_v<Step, PasteFocusPolicy::CopyOnly>) {
                // Nothing is brought forward or typed into: the clip is on the clipboard, and the user is told.
                if (context.isPopupVisible) popup_.hideClipboardPopup(PopupPanelHost::HideRoute::restorePrevious);
                PasteOutcome copied = PasteOutcome::copied();
                if (const auto& noWindow = popup_.pasteTarget().noWindow()) {
                    logger_.info("No window had the keyboard when the popup was asked for ({}): the clip is copied, "
                                 "not pasted",
                                 {pub(PasteTargetRecord::describe(*noWindow))});
                } else {
                    logger_.info("The window to paste into was minimised since the popup was asked for: the clip is "
                                 "copied, not pasted");
                    copied = PasteOutcome::copied(PasteOutcome::copiedTargetPutAwayReason);
                }
                tellCopiedOnceGiven(std::move(copied));
            } else if constexpr (std::is_same_v<Step, PasteFocusPolicy::HidePopupThenPaste>) {
                // The popup is hidden before the delay starts, which gives the previous window
                // time to take the keyboard back before the keystroke.
                popup_.hideClipboardPopup(PopupPanelHost::HideRoute::restorePrevious);
                pasteAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(step.delay));
            } else {
                popup_.hideClipboardPopup(PopupPanelHost::HideRoute::yieldToPasteTarget);
                if (!target || pasteTargets_ == nullptr) {
                    // Nothing to bring forward: the user hears that the paste did not happen.
                    logger_.error("No window to paste into — the clip stays on the clipboard");
                    services_.historyServices().pasteRoad().reportOutcome(PasteOutcome{});
                    return;
                }
                // Each wait gets a new number, so late callbacks can tell they are stale: if
                // request 4 is replaced by request 5, a callback carrying 4 no longer equals
                // pendingActivation_ and returns.
                const std::uint64_t generation = ++generation_;
                pendingActivation_ = generation;
                // A failed request is logged but does not end the wait; the poll and the time-out
                // are still set up.
                if (!pasteTargets_->activate(*target)) {
                    logger_.error("The window manager could not be asked to bring the paste target forward");
                }
                pollActivation(generation, *target);
                std::weak_ptr<bool> alive = alive_;
                // Limits the wait: if the poll has not seen the target in front by then, this
                // timer calls fire with the same generation.
                activationTimeout_ =
                    main_.postAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(step.timeout),
                                    [this, alive, generation] {
                                        if (alive.lock()) fire(generation);
                                    });
            }
        },
        plan);
}

void ShellPaste::tellCopiedOnceGiven(PasteOutcome copied) {
    std::weak_ptr<bool> alive = alive_;
    PasteRoad& road = services_.historyServices().pasteRoad();
    // A picture offered before its payload was read is copied only once that read has ended: one
    // that could not be read was told as not pasted already, and is told as no copy.
    services_.historyServices().clipboardOffer().whenOfferSettles([alive, &road, copied](bool given) {
        if (!alive.lock()) return;
        road.reportOutcome(given ? copied : PasteOutcome{});
    });
}

void ShellPaste::fire(std::uint64_t generation) {
    // An empty optional is unequal to any number, so a wait that was cancelled or has already
    // fired stops here too.
    if (pendingActivation_ != generation) return;
    // Clears the wait before pasting, so the other timer cannot paste a second time.
    cancelPendingActivation();
    pasteHelper_->postSyntheticCommandV();
}

void ShellPaste::pasteAfter(std::chrono::nanoseconds delay) {
    // This timer's handle is not kept, so the weak pointer is what stops the callback after
    // destruction.
    std::weak_ptr<bool> alive = alive_;
    main_.postAfter(delay, [this, alive] {
        if (alive.lock()) pasteHelper_->postSyntheticCommandV();
    });
}

// The desktop tells no one when a window becomes active unless asked to
// listen: the wait looks every few milliseconds until the time-out ends it.
void ShellPaste::pollActivation(std::uint64_t generation, PasteTargetWindow target) {
    std::weak_ptr<bool> alive = alive_;
    // Each look arms the next one, replacing the handle in activationPoll_ so that
    // cancelPendingActivation reaches the newest timer. The target is copied because the caller's
    // window is gone by the time the timer runs.
    activationPoll_ = main_.postAfter(activationPollInterval, [this, alive, generation, target] {
        if (!alive.lock() || pendingActivation_ != generation) return;
        if (pasteTargets_ != nullptr && isTargetInFront(pasteTargets_->activeWindow(), target)) {
            fire(generation);
            return;
        }
        pollActivation(generation, target);
    });
}

void ShellPaste::cancelPendingActivation() {
    // With the number gone, a callback that still runs after its timer was cancelled finds no
    // match and does nothing. Calling this with no wait pending is harmless, as the destructor
    // does.
    pendingActivation_.reset();
    if (activationPoll_) activationPoll_->cancel();
    if (activationTimeout_) activationTimeout_->cancel();
    activationPoll_.reset();
    activationTimeout_.reset();
}

} // namespace velmora
