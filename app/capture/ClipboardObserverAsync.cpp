/*
 * Watches the pasteboard by polling its change count from a coroutine on the main executor, and
 * awaits a handler for each change that counts as new. Each look compares the count, then, unless
 * the count alone is trusted, the types and plain text remembered from the last capture. Unchanged
 * looks lengthen the pause between polls; a reported change or the app's own write shortens it
 * again. Where the pasteboard can announce changes, the announcement cuts the current pause short
 * through a shared wake object, and the same check runs.
 */
#include "app/capture/ClipboardObserverAsync.hpp"

#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

bool hasPlainText(const std::vector<std::string>& types) {
    return std::find(types.begin(), types.end(), PasteboardTypes::plainTextUTF8) != types.end();
}

} // namespace

ClipboardObserverAsync::ClipboardObserverAsync(const Pasteboard& pasteboard, Executor& main, const Clock& clock,
                                               std::function<bool()> trustChangeCountOnly)
    : pasteboard_(pasteboard), main_(main), clock_(clock), trustChangeCountOnly_(std::move(trustChangeCountOnly)) {}

ClipboardObserverAsync::~ClipboardObserverAsync() {
    stopListening();
    cancelLoop();
}

void ClipboardObserverAsync::startObserving(ChangeHandler onChange) {
    changeHandler_ = std::move(onChange);
    // Takes what is already on the clipboard as the baseline, so only later changes reach the
    // handler.
    lastChangeCount_ = pasteboard_.changeCount();
    inactivityCount_ = 0;
    currentPollingInterval_ = fastPollingInterval;
    captureCurrentClipboardState();
    // Ends the loop of an earlier start, so that starting twice does not leave two loops polling.
    cancelLoop();
    listenForChanges();
    startLoop();
    logger_.info("Started async clipboard observation (interval: {}ms{})",
                 {pub(static_cast<long>(currentPollingInterval_ * 1000 + 0.5)),
                  pub(hearsChanges_ ? ", and at once on each change the desktop announces" : "")});
}

void ClipboardObserverAsync::stopObserving() {
    stopListening();
    cancelLoop();
    changeHandler_ = nullptr;
    logger_.info("Stopped clipboard observation");
}

// Keeps the handler, the listener and the last seen count, so a change that arrived during the
// stall is still found by the new loop's first look.
void ClipboardObserverAsync::restartObserving() {
    if (!changeHandler_) return;
    cancelLoop();
    inactivityCount_ = 0;
    currentPollingInterval_ = fastPollingInterval;
    startLoop();
    logger_.info("Restarted async clipboard observation after a capture stall");
}

void ClipboardObserverAsync::adoptSelfWrite(std::int64_t changeCount) {
    selfWriteChangeCount_ = changeCount;
    // If another change has already followed the write, the clipboard no longer holds what was
    // written. The snapshot is then emptied, so the next comparison reports a change instead of
    // matching outdated content.
    if (pasteboard_.changeCount() == changeCount) {
        captureCurrentClipboardState();
    } else {
        lastKnownTypes_.clear();
        lastKnownContent_.reset();
    }
}

void ClipboardObserverAsync::listenForChanges() {
    if (hearsChanges_) return;
    std::weak_ptr<Wake> wake = wake_;
    Executor* main = &main_;
    // The callback holds the executor and a weak reference to the wake, not the observer, so a
    // posted task that runs after the observer is gone finds nothing to wake.
    hearsChanges_ = pasteboard_.setChangeListener([main, wake] {
        main->post([wake] {
            if (auto alive = wake.lock()) wakeUp(alive);
        });
    });
}

void ClipboardObserverAsync::stopListening() {
    if (!hearsChanges_) return;
    pasteboard_.setChangeListener({});
    hearsChanges_ = false;
}

void ClipboardObserverAsync::wakeUp(const std::shared_ptr<Wake>& wake) {
    // A loop between its looks (running a handler, or not yet asleep) looks again at once.
    wake->pending = true;
    // The pointer is null unless the loop is napping; otherwise the pending flag alone makes it
    // look again.
    if (wake->nap != nullptr) wake->nap->cancel();
}

void ClipboardObserverAsync::startLoop() {
    observation_.emplace();
    spawn(main_, pollLoop(observation_->token()));
}

void ClipboardObserverAsync::cancelLoop() {
    // Cancelling only signals the coroutine, which ends at its next token check; a handler already
    // running is not cut off here.
    if (observation_) observation_->cancel();
    observation_.reset();
}

Task<void> ClipboardObserverAsync::pollLoop(CancellationToken token) {
    // The wake this loop answers to; a restarted observer's next loop shares it.
    const auto wake = wake_;
    for (;;) {
        if (token.isCancelled()) co_return;
        // Cleared before the look, not after it: an announcement that arrives while the handler
        // runs sets it again, and the loop then skips the nap.
        wake->pending = false;
        co_await checkForChanges();
        if (token.isCancelled()) co_return;
        if (wake->pending) continue;
        // The nap ends early when the loop is cancelled or a change is announced.
        CancellationSource nap;
        wake->nap = &nap;
        // Links the loop's own token to this nap, so cancelling the loop does not have to wait out
        // the polling interval.
        const auto stopNap = token.onCancel([&nap] { nap.cancel(); });
        try {
            auto sleep = sleepFor(main_, seconds(currentPollingInterval_), nap.token());
            co_await std::move(sleep);
        } catch (const CancelledError&) {
            // Woken: by the loop's end (checked at the top) or by an announced change.
        }
        // A restarted observer's next loop may be napping on the shared wake by now.
        if (wake->nap == &nap) wake->nap = nullptr;
    }
}

Task<void> ClipboardObserverAsync::checkForChanges() {
    lastTickAt_ = Date::fromTimePoint(clock_.wallNow());
    const auto count = pasteboard_.changeCount();
    if (count == lastChangeCount_) {
        ++inactivityCount_;
        // The longer threshold is tested first, since a count beyond it also passes the shorter
        // one. Comparing the intervals makes each switch happen, and be logged, only once.
        if (inactivityCount_ > deepInactivityThreshold && currentPollingInterval_ < idlePollingInterval) {
            currentPollingInterval_ = idlePollingInterval;
            logger_.debug("Switched to idle polling after extended inactivity");
        } else if (inactivityCount_ > inactivityThreshold && currentPollingInterval_ < slowPollingInterval) {
            currentPollingInterval_ = slowPollingInterval;
            logger_.debug("Switched to slow polling due to inactivity");
        }
        co_return;
    }
    logger_.debug("Clipboard changed (count: {})", {pub(count)});
    // Only an exact match is skipped. If the app wrote change 7 and another program made change 8
    // before this look, 8 does not match and goes on to be checked as a normal change.
    if (selfWriteChangeCount_ && *selfWriteChangeCount_ == count) {
        lastChangeCount_ = count;
        selfWriteChangeCount_.reset();
        inactivityCount_ = 0;
        currentPollingInterval_ = fastPollingInterval;
        logger_.debug("Skipped the app's own pasteboard write (count: {})", {pub(count)});
        co_return;
    }
    selfWriteChangeCount_.reset();
    if (!hasContentActuallyChanged()) {
        logger_.debug("False positive: Content hasn't actually changed");
        // The count is still recorded, or the same unchanged content would be compared again at
        // every poll.
        lastChangeCount_ = count;
        co_return;
    }
    // Count and snapshot are updated before the handler is awaited, so a loop restarted while it
    // is stuck does not report the same change twice.
    lastChangeCount_ = count;
    captureCurrentClipboardState();
    inactivityCount_ = 0;
    currentPollingInterval_ = fastPollingInterval;
    // A copy of the handler lives in this frame while it runs.
    if (auto handler = changeHandler_) co_await handler();
}

bool ClipboardObserverAsync::hasContentActuallyChanged() const {
    if (trustChangeCountOnly_ && trustChangeCountOnly_()) return true;
    const auto types = pasteboard_.types();
    // Compared as sets, so a program offering the same types in another order does not count as a
    // change.
    if (std::set<std::string>(types.begin(), types.end()) !=
        std::set<std::string>(lastKnownTypes_.begin(), lastKnownTypes_.end())) {
        return true;
    }
    // Only plain text is compared by content. A second picture with the same types as the first is
    // therefore always reported.
    if (!hasPlainText(types)) return true;
    const auto text = pasteboard_.string(PasteboardTypes::plainTextUTF8);
    if (!text) return lastKnownContent_.has_value();
    return !lastKnownContent_ || *lastKnownContent_ != *text;
}

void ClipboardObserverAsync::captureCurrentClipboardState() {
    // The comparison is skipped in this mode, so the clipboard's contents are not read for a
    // snapshot either.
    if (trustChangeCountOnly_ && trustChangeCountOnly_()) return;
    lastKnownTypes_ = pasteboard_.types();
    if (hasPlainText(lastKnownTypes_)) lastKnownContent_ = pasteboard_.string(PasteboardTypes::plainTextUTF8);
}

} // namespace velmora
