#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "core/account/unavailable/ICloudKeychainAvailability.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

class AccountEnrollment;
class LockBoundarySource;
class ScreenObservationMonitor;
class SecretKeyRevealAuthorizing;

// The Secret Key screen: whether this computer can show the account's Secret Key, the reveal
// behind a fresh device-owner check, the key on screen until it is dismissed or a boundary takes
// it away, and the switch of the key's synchronised copy (which reads the account layer's answer;
// with no synchronised keychain here it stays off and inert). Plain C++ on the main executor over
// the phase the account screens share: leaving the unlocked phase hides everything it shows.
// Built with make() and held shared; its subscriptions hold it weakly.
class AccountSecretKeyModel : public std::enable_shared_from_this<AccountSecretKeyModel> {
public:
    // The Secret Key on screen. Held only here, in memory; it has no text form that shows it.
    struct RevealedSecretKey {
        std::string id{};        // new for every reveal
        std::string email{};     // the signed-in address the key belongs to
        std::string secretKey{}; // display form
        std::string setupLink{}; // the add-account link for another computer
        friend bool operator==(const RevealedSecretKey&, const RevealedSecretKey&) = default;
        static constexpr const char* description = "RevealedSecretKey(<redacted>)";
    };

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        Executor* main = nullptr;                        // required: where the model lives
        // Where a security lockdown travels (it hides a revealed key); none: a lockdown leaves the
        // key on screen (logged).
        SecurityLockdownRoad* securityLockdown = nullptr;
        // Builds the add-account link shown with a revealed Secret Key; none: logged, and the
        // reveal shows that the key is not available.
        std::function<std::optional<std::string>(std::string_view email, std::string_view secretKey)> setupLink{};
        // The device-owner check before the Secret Key is shown; none: the reveal is refused.
        std::shared_ptr<SecretKeyRevealAuthorizing> secretKeyAuthorizer{};
        ScreenObservationMonitor* screenObservationMonitor = nullptr; // none: the reveal is refused
        // Sleep, screen lock, screen saver and session switch hide a revealed key; none: only a
        // lockdown or an observed screen does.
        LockBoundarySource* lockBoundaries = nullptr; // outlives the model
    };

    // Throws std::invalid_argument without the shared screen state, a facade or a main executor.
    static std::shared_ptr<AccountSecretKeyModel> make(Dependencies dependencies);
    ~AccountSecretKeyModel();
    AccountSecretKeyModel(const AccountSecretKeyModel&) = delete;
    AccountSecretKeyModel& operator=(const AccountSecretKeyModel&) = delete;

    // --- watched fields ---

    AccountModelState<bool> canShowSecretKey{false};
    AccountModelState<bool> secretKeyRevealBusy{false};
    AccountModelState<std::optional<RevealedSecretKey>> revealedSecretKey{};
    AccountModelState<std::optional<std::string>> secretKeyRevealError{};
    AccountModelState<bool> secretKeyICloudSyncEnabled{false};
    AccountModelState<bool> secretKeyICloudSyncBusy{false};
    AccountModelState<std::optional<ICloudKeychainAvailability>> secretKeyICloudSyncAvailability{};
    AccountModelState<std::optional<std::string>> secretKeyICloudSyncError{};

    // Goes up whenever a reveal in flight must come to nothing (a dismissal, a boundary, leaving
    // the unlocked phase).
    std::uint64_t secretKeyRevealEpoch() const { return secretKeyRevealEpoch_; }

    // --- operations ---

    // Whether the key can be shown, after an unlock, a setup or a change of the master password.
    Task<void> refreshCurrentSecretKeyState();
    Task<void> revealCurrentSecretKey(); // only after a fresh device-owner check
    void dismissSecretKey();
    Task<void> refreshSecretKeyICloudSyncState();
    Task<void> setSecretKeyICloudSync(bool enabled);            // the account layer answers "unavailable" here
    bool secretKeyICloudSyncInteractive() const;                // the copy switch takes input
    std::optional<std::string> secretKeyICloudSyncNote() const; // the text under it

private:
    explicit AccountSecretKeyModel(Dependencies dependencies);
    void installSubscriptions();
    // Leaving the unlocked phase takes the key and the copy's state off every screen.
    void phaseDidChange(const AccountPhase& next);
    // Voids a reveal in flight and hides the key; at once on the main thread, else posted there.
    static void dismissSecretKeyOnMain(const std::weak_ptr<AccountSecretKeyModel>& weak);
    // The fresh device-owner check before the Secret Key is shown; refuses without an authorizer.
    Task<bool> authorizeSecretKeyReveal();
    // Hides the action, voids a reveal and clears the synchronised copy's state.
    void resetSecretKeyState();
    void clearSecretKeyICloudSyncState();

    Dependencies deps_;
    AccountScreenState& screen_;
    Executor& main_;
    Logger logger_{"AccountSecretKeyModel"};
    std::uint64_t secretKeyRevealEpoch_ = 0;
    // A lockdown takes a revealed key off the screen.
    SecurityLockdownCallback lockdowns_{[this](const std::string&) { dismissSecretKeyOnMain(weak_from_this()); }};
    std::vector<ObservationToken> boundaryObservers_{};
    Subscription screenObservationSubscription_{};
    std::thread::id mainThread_{};
};

} // namespace velmora
