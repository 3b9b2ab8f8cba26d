#include "core/account/enrollment/AccountEnrollment.hpp"

#include "core/account/AccountCapability.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace velmora {

std::shared_ptr<AccountEnrollment> AccountEnrollment::make(Dependencies dependencies) {
    if (!dependencies.sessions) throw std::invalid_argument("AccountEnrollment needs a session manager");
    if (!dependencies.profiles) throw std::invalid_argument("AccountEnrollment needs a profile store");
    if (!dependencies.deviceIdentity) throw std::invalid_argument("AccountEnrollment needs a device identity");
    if (!dependencies.kdf) throw std::invalid_argument("AccountEnrollment needs a key derivation");
    if (!dependencies.secretKeys) throw std::invalid_argument("AccountEnrollment needs a Secret Key store");
    return std::shared_ptr<AccountEnrollment>(new AccountEnrollment(std::move(dependencies)));
}

AccountEnrollment::AccountEnrollment(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      ownQueue_(deps_.executor == nullptr ? SerialQueue::makeShared("velmora.account.enrollment.v1") : nullptr),
      queue_(deps_.executor != nullptr ? *deps_.executor : *ownQueue_),
      capabilityEnabled_(deps_.capabilityOverride.value_or(AccountCapability::isEnabled())),
      startsLocked_(deps_.startsLockedOverride.value_or(AccountCapability::startsLocked())),
      pendingCommitmentRecord_(std::make_shared<PendingCommitmentRecord>(backgroundExecutor(), backgroundKeepAlive())),
      pendingDeviceRegistration_(std::make_shared<PendingCommitmentRecord>(backgroundExecutor(), backgroundKeepAlive())),
      devices_(std::make_unique<AccountDevicesFlow>(*this)),
      deletion_(std::make_unique<AccountDeletionFlow>(*this)),
      keyBackup_(std::make_unique<AccountKeyBackupFlow>(*this)),
      reauth_(std::make_unique<AccountReauthFlow>(*this)),
      recovery_(std::make_unique<AccountRecoveryFlow>(*this)),
      creation_(std::make_unique<AccountCreationFlow>(*this)),
      rekey_(std::make_unique<AccountRekeyFlow>(*this)),
      signIn_(std::make_unique<AccountSignInFlow>(*this)),
      unlock_(std::make_unique<AccountUnlockFlow>(*this)) {
    if (!deps_.iCloudKeychainAvailability) {
        deps_.iCloudKeychainAvailability = []() -> Task<ICloudKeychainAvailability> {
            co_return ICloudKeychainAvailability::available();
        };
    }
    std::weak_ptr<AccountSessionManager> sessions = deps_.sessions;
    AccountSecretKeyCustody::Dependencies secretKeys;
    secretKeys.secretKeys = deps_.secretKeys;
    secretKeys.iCloudSecretKeySync = deps_.iCloudSecretKeySync;
    secretKeys.iCloudKeychainAvailability = deps_.iCloudKeychainAvailability;
    secretKeys.signedInEmail = [sessions]() -> std::optional<std::string> {
        const auto manager = sessions.lock();
        if (!manager) return std::nullopt;
        const auto session = manager->session();
        return session ? session->email : std::nullopt;
    };
    secretKeys.capabilityEnabled = capabilityEnabled_;
    secretKeyCustody_ = std::make_unique<AccountSecretKeyCustody>(std::move(secretKeys));

    AccountVaultKeyCustody::Dependencies vaultKeys;
    vaultKeys.sessions = deps_.sessions;
    vaultKeys.biometricCache = deps_.biometricCache;
    vaultKeys.setupOfferLedger = deps_.setupOfferLedger;
    vaultKeys.commitmentLedger = deps_.commitmentLedger;
    vaultKeys.secretKeys = std::shared_ptr<AccountSecretKeyCustody>(secretKeyCustody_.get(), [](auto*) {});
    vaultKeys.commitments = vaultKeyCommitments();
    // The custody is owned by this facade, so it never outlives it.
    vaultKeys.holdVaultKey = [this](SymmetricKey key, std::string userID) { return holdVaultKey(std::move(key), std::move(userID)); };
    vaultKeys.scheduleDeviceRegistration = [this](const std::string& userID) { devices_->scheduleDeviceRegistration(userID); };
    vaultKeys.clock = deps_.clock;
    vaultKeys.capabilityEnabled = capabilityEnabled_;
    vaultKeys.startsLocked = startsLocked_;
    vaultKeyCustody_ = std::make_unique<AccountVaultKeyCustody>(std::move(vaultKeys));
}

// Background work still running stops at its next check; it keeps the queue it runs on.
AccountEnrollment::~AccountEnrollment() {
    pendingCommitmentRecord_->cancel();
    pendingDeviceRegistration_->cancel();
}

void AccountEnrollment::shutDownQueue() {
    if (ownQueue_) ownQueue_->shutdown();
}

std::shared_ptr<void> AccountEnrollment::backgroundKeepAlive() const {
    return deps_.background != nullptr ? nullptr : std::shared_ptr<void>(ownQueue_);
}

NotificationCenter& AccountEnrollment::notifications() const {
    return deps_.notificationCenter ? *deps_.notificationCenter : NotificationCenter::defaultCenter();
}

Date AccountEnrollment::now() const {
    return deps_.clock ? Date::fromTimePoint(deps_.clock->wallNow()) : Date::now();
}

Executor& AccountEnrollment::backgroundExecutor() const {
    return deps_.background != nullptr ? *deps_.background : queue_;
}

Task<PersistedVaultKeyRestore> AccountEnrollment::restoreVaultKeyOnThisMac() {
    co_await resumeOn(queue_);
    auto restoring = vaultKeyCustody_->restoreVaultKeyOnThisMac();
    co_return co_await std::move(restoring);
}

Task<void> AccountEnrollment::holdVaultKey(SymmetricKey key, std::string userID) {
    co_await resumeOn(queue_);
    auto holding = deps_.sessions->holdVaultKey(std::move(key), std::move(userID));
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue_);
    if (!held) throw AccountAuthError::notSignedIn();
    if (auto action = std::exchange(afterHoldingVaultKey_, nullptr)) {
        auto running = action();
        co_await std::move(running);
    }
}

Task<void> AccountEnrollment::discardVaultKey() {
    co_await resumeOn(queue_);
    // Background writes for the key being dropped must not land after it is gone.
    pendingCommitmentRecord_->cancel();
    pendingDeviceRegistration_->cancel();
    auto dropping = deps_.sessions->dropVaultKey(false);
    const bool wasHeld = co_await std::move(dropping);
    co_await resumeOn(queue_);
    if (wasHeld) notifications().post(AccountSessionManager::vaultDidLock);
}

bool AccountEnrollment::sameKey(const SymmetricKey& a, const SymmetricKey& b) {
    return a.withUnsafeBytes([&](std::span<const std::uint8_t> left) {
        return b.withUnsafeBytes([&](std::span<const std::uint8_t> right) {
            return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
        });
    });
}

std::shared_ptr<AccountAuthTracing> AccountEnrollment::selectedTracer() const {
    return deps_.authTracer ? deps_.authTracer : AccountAuthTraceRegistry::tracer();
}

PasswordKeys AccountEnrollment::deriveMaster(const std::string& email, const std::string& password) const {
    AccountKDFParams params = AccountKDFParams::forLogin(email);
    SymmetricKey masterKey = deps_.kdf->deriveMasterKey(password, params);
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

PasswordKeys AccountEnrollment::deriveMasterV2(const std::string& email, const std::string& password,
                                               const std::string& secretKey) const {
    const std::string secret = AccountSecretKey::parse(secretKey, email);
    AccountKDFParams params = AccountKDFParams::forLoginV2(email);
    // Both parts are dropped as soon as the master key exists.
    SymmetricKey masterKey = [&] {
        const SymmetricKey passwordPart = deps_.kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart = AccountSecretKey::secretPart(secret, email);
        return AccountCrypto::masterKeyV2(passwordPart, secretPart);
    }();
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

const Logger& AccountEnrollment::reauthLogger() {
    static const Logger logger("AccountReauth");
    return logger;
}

Task<std::optional<AccountProfile>> AccountEnrollment::signedInProfile() {
    co_await resumeOn(queue_);
    if (!capabilityEnabled_) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps_.sessions->currentIdentity();
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(queue_);
    if (!session) throw AccountAuthError::notSignedIn();
    auto fetchingToken = deps_.sessions->currentAccessToken(false, session->userID);
    const std::string token = co_await std::move(fetchingToken);
    co_await resumeOn(queue_);
    auto fetching = deps_.profiles->fetch(session->userID, token);
    std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue_);
    co_return profile;
}

Task<void> AccountEnrollment::recordOpenedVaultCommitment(SymmetricKey vaultKey, std::string userID,
                                                          std::optional<std::string> over, std::string accessToken) {
    std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
    if (!commitment) {
        logger_.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        co_return;
    }
    auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), std::move(userID),
                                                                 std::move(over), std::move(accessToken),
                                                                 deps_.profiles, deps_.commitmentLedger, deps_.sessions);
    co_await std::move(recording);
    co_await resumeOn(queue_);
}

void AccountEnrollment::setAfterHoldingVaultKey(std::function<Task<void>()> action) {
    afterHoldingVaultKey_ = std::move(action);
}

} // namespace velmora
