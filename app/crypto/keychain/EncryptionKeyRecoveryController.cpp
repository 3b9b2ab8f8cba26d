/*
 * Lock events, application activation and popup showings are posted to the main executor and noted
 * there in the key manager. A popup showing, a capture or a user action also enters recover(),
 * which joins the running Flight or starts a new one. runRecovery() does the keychain work on the
 * retry executor, then reloads or refreshes, and completes the flight last. The registered
 * callbacks hold the controller weakly, so none of them keeps it alive.
 */
#include "app/crypto/keychain/EncryptionKeyRecoveryController.hpp"

#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <coroutine>
#include <utility>

namespace velmora {

// One recovery attempt and the coroutines waiting for its answer. Touched on
// the main executor only.
struct EncryptionKeyRecoveryController::Flight {
    // Keeps the executor that was current at suspension, so that the coroutine can continue there.
    struct Waiter {
        std::coroutine_handle<> handle;
        detail::TaskRoot* root;
        ExecutorRef target;
    };

    void complete(bool answer) {
        // Both fields are set before a waiter is resumed, because await_resume() reads result, and
        // a later await on this flight must see done and not suspend.
        done = true;
        result = answer;
        // The list is emptied first, so a waiter resumed inline cannot change the vector while the
        // loop walks it.
        for (const auto& waiter : std::exchange(waiters, {})) {
            if (waiter.target) {
                waiter.target.post(detail::ResumeJob(waiter.handle, waiter.root, waiter.target));
            } else {
                // With no executor recorded, the waiter runs right here, inside complete().
                waiter.handle.resume();
            }
        }
    }

    bool done = false;
    bool result = false;
    std::vector<Waiter> waiters;
};

class EncryptionKeyRecoveryController::FlightAwaiter {
public:
    explicit FlightAwaiter(std::shared_ptr<Flight> flight) : flight_(std::move(flight)) {}

    // A finished flight must not suspend its caller: complete() has already walked the list and
    // would not resume a late entry.
    bool await_ready() const noexcept { return flight_->done; }
    template <detail::OurPromise P>
    void await_suspend(std::coroutine_handle<P> handle) {
        flight_->waiters.push_back({handle, handle.promise().root, Executor::currentRef()});
    }
    bool await_resume() const noexcept { return flight_->result; }

private:
    std::shared_ptr<Flight> flight_;
};

namespace {

// Wraps the blocking call in a coroutine, so that it runs on the executor the task is spawned on.
// The key manager is held by reference and must outlive the task.
Task<bool> retryAfterUnlock(KeyRotationManager& keyRotation) {
    co_return keyRotation.retryActiveKeyAfterUnlockIfNeeded();
}

} // namespace

// The constructor is private, which rules out make_shared. Shared ownership is required, since
// weak_from_this() and shared_from_this() are used throughout.
std::shared_ptr<EncryptionKeyRecoveryController> EncryptionKeyRecoveryController::create(Dependencies dependencies) {
    return std::shared_ptr<EncryptionKeyRecoveryController>(
        new EncryptionKeyRecoveryController(std::move(dependencies)));
}

EncryptionKeyRecoveryController::EncryptionKeyRecoveryController(Dependencies dependencies)
    : deps_(std::move(dependencies)), popupShowings_([this](const PopupShowing&) {
          if (auto self = weak_from_this().lock()) {
              self->onMain([](EncryptionKeyRecoveryController& controller) {
                  // The unlock is noted before the attempt, since it may grant the automatic retry
                  // that the attempt then spends.
                  controller.deps_.keyRotation.noteUnlockBoundary();
                  // The answer is not needed here; the attempt runs on its own.
                  (void)spawn(controller.deps_.main, recover(controller.shared_from_this()));
              });
          }
      }) {}

EncryptionKeyRecoveryController::~EncryptionKeyRecoveryController() = default;

void EncryptionKeyRecoveryController::start() {
    // Drops the observers of an earlier start(), so that one event is not handled twice.
    stop();
    std::weak_ptr<EncryptionKeyRecoveryController> weak = weak_from_this();
    if (auto clipboard = deps_.clipboardManager.lock()) {
        clipboard->setAttemptAutomaticKeyRecoveryBeforeCapture([weak] { return attemptBeforeCapture(weak); });
    }

    observerRemovers_.push_back(deps_.boundaries.observe([weak](LockBoundaryEvent event) {
        if (auto self = weak.lock()) {
            self->onMain([event](EncryptionKeyRecoveryController& controller) {
                // Only the boundary is noted here. A retry granted by an unlock waits for the next
                // call that reaches recover().
                if (isLockBoundary(event)) {
                    controller.deps_.keyRotation.noteLockBoundary();
                } else {
                    controller.deps_.keyRotation.noteUnlockBoundary();
                }
            });
        }
    }));
    observerRemovers_.push_back(deps_.appCenter.addObserver(applicationDidBecomeActive, [weak](const Notification&) {
        if (auto self = weak.lock()) {
            self->onMain([](EncryptionKeyRecoveryController& controller) {
                controller.deps_.keyRotation.noteUnlockBoundary();
            });
        }
    }));
    if (deps_.popupVisibility != nullptr) {
        observerRemovers_.push_back(deps_.popupVisibility->connect(popupShowings_));
    } else if (!saidNoPopupVisibility_) {
        // Remembered, so that repeated calls of start() log the error once.
        saidNoPopupVisibility_ = true;
        Logger("Keychain").error("Key recovery hears nothing of the popup: its showings retry no unavailable key");
    }
}

void EncryptionKeyRecoveryController::stop() { observerRemovers_.clear(); }

void EncryptionKeyRecoveryController::onMain(std::function<void(EncryptionKeyRecoveryController&)> action) {
    // The action is posted even when the caller is already on the main executor, so it runs later,
    // and it is dropped if the controller is gone by then.
    deps_.main.post([weak = weak_from_this(), action = std::move(action)] {
        if (auto self = weak.lock()) action(*self);
    });
}

Task<bool> EncryptionKeyRecoveryController::attemptBeforeCapture(std::weak_ptr<EncryptionKeyRecoveryController> weak) {
    auto self = weak.lock();
    if (!self) co_return false;
    co_return co_await recover(std::move(self));
}

Task<bool> EncryptionKeyRecoveryController::recoverOnUserActionIfEligible() { return recover(shared_from_this()); }

// Takes the shared pointer by value, so the coroutine frame keeps the controller alive across its
// suspensions.
Task<bool> EncryptionKeyRecoveryController::recover(std::shared_ptr<EncryptionKeyRecoveryController> self) {
    co_await resumeOn(self->deps_.main);
    // Checked before availability: after a successful retry the key is already back while the
    // reload still runs, and a caller arriving then waits for the reload too.
    if (auto running = self->inFlightRecovery_) co_return co_await FlightAwaiter(std::move(running));
    if (!self->deps_.keyRotation.isActiveKeyUnavailable()) co_return true;

    auto flight = std::make_shared<Flight>();
    // Set before the attempt is spawned, so that the next caller joins this flight and does not
    // start a second one.
    self->inFlightRecovery_ = flight;
    (void)spawn(self->deps_.main,
                runRecovery(self, flight, self->deps_.keyRotation, self->deps_.retryExecutor));
    co_return co_await FlightAwaiter(std::move(flight));
}

// Holds the controller weakly, and gets the key manager and executor as separate references
// because the retry needs them even if the controller goes away.
Task<void> EncryptionKeyRecoveryController::runRecovery(std::weak_ptr<EncryptionKeyRecoveryController> weak,
                                                        std::shared_ptr<Flight> flight,
                                                        KeyRotationManager& keyRotation, Executor& retryExecutor) {
    const bool recovered = co_await spawn(retryExecutor, retryAfterUnlock(keyRotation));
    if (auto self = weak.lock()) {
        if (recovered) {
            co_await reload(self);
        } else {
            // After a failed retry there is nothing new to read, so categories and history are
            // left as they are.
            if (self->deps_.onStatusAppearanceRefresh) self->deps_.onStatusAppearanceRefresh();
            self->postAvailabilityChange();
        }
        // Cleared before the waiters are resumed, so a waiter that asks again starts a new attempt
        // and does not join a finished one.
        if (self->inFlightRecovery_ == flight) self->inFlightRecovery_.reset();
    }
    // Stands outside the check for the controller, so the waiters get their answer even when it is
    // gone; otherwise they would stay suspended.
    flight->complete(recovered);
}

Task<void> EncryptionKeyRecoveryController::applyPostRecoveryReloads() { return reload(shared_from_this()); }

Task<void> EncryptionKeyRecoveryController::reload(std::shared_ptr<EncryptionKeyRecoveryController> self) {
    co_await resumeOn(self->deps_.main);
    if (self->deps_.onCategoriesReload) self->deps_.onCategoriesReload();
    // The history load is awaited, so the status item and the notice follow only once it has
    // ended.
    if (auto clipboard = self->deps_.clipboardManager.lock()) co_await clipboard->loadClipboardHistory();
    if (self->deps_.onStatusAppearanceRefresh) self->deps_.onStatusAppearanceRefresh();
    self->postAvailabilityChange();
}

void EncryptionKeyRecoveryController::postAvailabilityChange() {
    deps_.appCenter.post(encryptionKeyAvailabilityDidChange);
}

} // namespace velmora
