#pragma once

#include "app/crypto/LockBoundarySource.hpp"
#include "app/model/PopupVisibilityRoad.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class Executor;
class KeyRotationManager;
class NotificationCenter;

// Turns lock boundaries and moments of use into the key manager's retry
// calls, and after a retry that brings the master key back makes the program
// reload what it could not read. Lives on the main executor; the keychain work
// of a retry runs on `retryExecutor`, so the main thread never waits on a prompt.
class EncryptionKeyRecoveryController : public std::enable_shared_from_this<EncryptionKeyRecoveryController> {
public:
    static constexpr const char* encryptionKeyAvailabilityDidChange = "encryptionKeyAvailabilityDidChange";
    static constexpr const char* retryEncryptionKeyRequested = "retryEncryptionKeyRequested";
    // Posted by the shell when the application becomes active.
    static constexpr const char* applicationDidBecomeActive = "applicationDidBecomeActive";

    // What the controller needs of the clip manager, which it holds weakly.
    class ClipboardManagerHooks {
    public:
        using RecoveryHook = std::function<Task<bool>()>;
        virtual ~ClipboardManagerHooks() = default;
        // Asked before a copy is captured while the key is unavailable.
        virtual void setAttemptAutomaticKeyRecoveryBeforeCapture(RecoveryHook hook) = 0;
        virtual Task<void> loadClipboardHistory() = 0;
    };

    struct Dependencies {
        KeyRotationManager& keyRotation;
        std::weak_ptr<ClipboardManagerHooks> clipboardManager;
        LockBoundarySource& boundaries;
        NotificationCenter& appCenter;
        Executor& main;
        Executor& retryExecutor;
        // Main thread: reload the category store, its rules and its coordinator.
        std::function<void()> onCategoriesReload;
        // Main thread: redraw the status item.
        std::function<void()> onStatusAppearanceRefresh;
        // The popup's showings, each a moment of use; none: the popup showing retries nothing (logged).
        PopupVisibilityRoad* popupVisibility = nullptr;
    };

    static std::shared_ptr<EncryptionKeyRecoveryController> create(Dependencies dependencies);
    ~EncryptionKeyRecoveryController();

    // Registers the capture hook and every observer; calling it again leaves one set.
    void start();
    // Removes every observer (the capture hook stays). Main thread.
    void stop();

    // Main thread. Whether the master key is available afterwards; at most one
    // retry runs at a time and every caller during it gets its answer.
    Task<bool> recoverOnUserActionIfEligible();
    // Main thread. Categories, history, status item, then the availability notice.
    Task<void> applyPostRecoveryReloads();

private:
    struct Flight;
    class FlightAwaiter;

    explicit EncryptionKeyRecoveryController(Dependencies dependencies);

    static Task<bool> recover(std::shared_ptr<EncryptionKeyRecoveryController> self);
    static Task<void> runRecovery(std::weak_ptr<EncryptionKeyRecoveryController> weak, std::shared_ptr<Flight> flight,
                                  KeyRotationManager& keyRotation, Executor& retryExecutor);
    static Task<bool> attemptBeforeCapture(std::weak_ptr<EncryptionKeyRecoveryController> weak);
    static Task<void> reload(std::shared_ptr<EncryptionKeyRecoveryController> self);
    void onMain(std::function<void(EncryptionKeyRecoveryController&)> action);
    void postAvailabilityChange();

    Dependencies deps_;
    // Each showing of the popup is a moment of use: a retry, the key's unlock boundary noted.
    PopupVisibilityCallbacks popupShowings_;
    std::vector<ObservationToken> observerRemovers_;
    bool saidNoPopupVisibility_ = false;
    std::shared_ptr<Flight> inFlightRecovery_; // main thread only
};

} // namespace velmora
