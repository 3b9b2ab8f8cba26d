/*
 * Builds the state that the account flows share and runs the steps they have in common. The
 * constructor settles the queue, the launch switches and the Secret Key custody, and the methods
 * then work on those members. A vault key goes through the session manager when it is held or
 * dropped, and a profile read takes identity, then token, then profile row. After awaiting the
 * session manager, the profile store or the commitment recorder, the coroutines return to `queue`
 * before touching members again, because an awaited task may finish on another executor.
 */
#include "core/account/enrollment/EnrollmentContext.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/AccountCapability.hpp"
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"
#include "core/account/identity/AccountAuthTracing.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountVaultKeyCustody.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace velmora {

// The initializers depend on the declaration order in the class: `queue` binds to the given
// executor or to `ownQueue`, and the two pending records call backgroundExecutor() and
// backgroundKeepAlive(), which read `deps`, `queue` and `ownQueue`. Moving the records above those
// members would read them before they are built. `ownQueue` stays null when an executor is passed
// in.
EnrollmentContext::EnrollmentContext(EnrollmentDependencies dependencies)
    : deps(std::move(dependencies)),
      ownQueue(deps.executor == nullptr ? SerialQueue::makeShared("velmora.account.enrollment.v1") : nullptr),
      queue(deps.executor != nullptr ? *deps.executor : *ownQueue),
      capabilityEnabled(deps.capabilityOverride.value_or(AccountCapability::isEnabled())),
      startsLocked(deps.startsLockedOverride.value_or(AccountCapability::startsLocked())),
      pendingCommitmentRecord(std::make_shared<PendingCommitmentRecord>(backgroundExecutor(), backgroundKeepAlive())),
      pendingDeviceRegistration(
          std::make_shared<PendingCommitmentRecord>(backgroundExecutor(), backgroundKeepAlive())) {
    // Must be filled in before the provider is copied into the custody's dependencies below,
    // otherwise the custody would receive an empty function.
    if (!deps.iCloudKeychainAvailability) {
        deps.iCloudKeychainAvailability = []() -> Task<ICloudKeychainAvailability> {
            co_return ICloudKeychainAvailability::available();
        };
    }
    // The email callback holds the session manager weakly, so the custody does not prolong its
    // life; once the manager is gone, the callback answers as if no email were known.
    std::weak_ptr<AccountSessionManager> sessions = deps.sessions;
    AccountSecretKeyCustody::Dependencies secretKeys;
    secretKeys.secretKeys = deps.secretKeys;
    secretKeys.iCloudSecretKeySync = deps.iCloudSecretKeySync;
    secretKeys.iCloudKeychainAvailability = deps.iCloudKeychainAvailability;
    secretKeys.signedInEmail = [sessions]() -> std::optional<std::string> {
        const auto manager = sessions.lock();
        if (!manager) return std::nullopt;
        const auto session = manager->session();
        return session ? session->email : std::nullopt;
    };
    secretKeys.capabilityEnabled = capabilityEnabled;
    secretKeyCustody = std::make_unique<AccountSecretKeyCustody>(std::move(secretKeys));
}

// Shares ownership of the queue that background work runs on. With a background executor, or with
// an executor passed in for the actor, the result is null, so whoever supplied that executor has
// to keep it alive while work is pending.
std::shared_ptr<void> EnrollmentContext::backgroundKeepAlive() const {
    return deps.background != nullptr ? nullptr : std::shared_ptr<void>(ownQueue);
}

NotificationCenter& EnrollmentContext::notifications() const {
    return deps.notificationCenter ? *deps.notificationCenter : NotificationCenter::defaultCenter();
}

Date EnrollmentContext::now() const { return deps.clock ? Date::fromTimePoint(deps.clock->wallNow()) : Date::now(); }

Executor& EnrollmentContext::backgroundExecutor() const {
    return deps.background != nullptr ? *deps.background : queue;
}

// The action is taken out of its slot before it runs, so it runs once, and one set meanwhile waits
// for the next hold. A refused key throws before that point and leaves the action in place. An
// error from the action reaches the caller although the key is already held.
Task<void> EnrollmentContext::holdVaultKey(SymmetricKey key, std::string userID) {
    co_await resumeOn(queue);
    auto holding = deps.sessions->holdVaultKey(std::move(key), std::move(userID));
    const bool held = co_await std::move(holding);
    co_await resumeOn(queue);
    if (!held) throw AccountAuthError::notSignedIn();
    if (auto action = std::exchange(afterHoldingVaultKey, nullptr)) {
        auto running = action();
        co_await std::move(running);
    }
}

Task<void> EnrollmentContext::discardVaultKey() {
    co_await resumeOn(queue);
    // Background writes for the key being dropped must not land after it is gone.
    pendingCommitmentRecord->cancel();
    pendingDeviceRegistration->cancel();
    auto dropping = deps.sessions->dropVaultKey(false);
    // The answer tells whether a key was really held, so dropping twice in a row posts one lock
    // notification, not two.
    const bool wasHeld = co_await std::move(dropping);
    co_await resumeOn(queue);
    if (wasHeld) notifications().post(AccountSessionManager::vaultDidLock);
}

// The sizes are compared first because this form of std::equal reads as many bytes from the right
// as the left has: a 32-byte key against a 16-byte one answers false without reading past the
// shorter one. Two empty keys count as the same.
bool EnrollmentContext::sameKey(const SymmetricKey& a, const SymmetricKey& b) {
    return a.withUnsafeBytes([&](std::span<const std::uint8_t> left) {
        return b.withUnsafeBytes([&](std::span<const std::uint8_t> right) {
            return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin());
        });
    });
}

std::shared_ptr<AccountAuthTracing> EnrollmentContext::selectedTracer() const {
    return deps.authTracer ? deps.authTracer : AccountAuthTraceRegistry::tracer();
}

// The parameters come from the address alone and travel with the key, so they are moved into the
// result only after the derivation has used them.
PasswordKeys EnrollmentContext::deriveMaster(const std::string& email, const std::string& password) const {
    AccountKDFParams params = AccountKDFParams::forLogin(email);
    SymmetricKey masterKey = deps.kdf->deriveMasterKey(password, params);
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

PasswordKeys EnrollmentContext::deriveMasterV2(const std::string& email, const std::string& password,
                                               const std::string& secretKey) const {
    // Parsed first, so that a text that does not fit the address throws before any key derivation
    // starts.
    const std::string secret = AccountSecretKey::parse(secretKey, email);
    AccountKDFParams params = AccountKDFParams::forLoginV2(email);
    // Both parts are dropped as soon as the master key exists.
    SymmetricKey masterKey = [&] {
        // The password part and the secret part are combined into one master key, so a change in
        // either input is meant to lead to a different key. The version-1 path above uses the
        // password part alone, with its own parameters.
        const SymmetricKey passwordPart = deps.kdf->deriveMasterKey(password, params);
        const SymmetricKey secretPart = AccountSecretKey::secretPart(secret, email);
        return AccountCrypto::masterKeyV2(passwordPart, secretPart);
    }();
    return PasswordKeys{std::move(params), std::move(masterKey)};
}

// A function-local static is built once, on first use, and its initialization is thread-safe, so
// the returned reference stays valid for later callers.
const Logger& EnrollmentContext::reauthLogger() {
    static const Logger logger("AccountReauth");
    return logger;
}

Task<std::optional<AccountProfile>> EnrollmentContext::signedInProfile() {
    co_await resumeOn(queue);
    if (!capabilityEnabled) throw AccountAuthError::accountCapabilityDisabled();
    auto reading = deps.sessions->currentIdentity();
    // A copy of the session, kept across the awaits below, so the token and the profile are
    // requested for the same user ID even if the signed-in account changes in between.
    const std::optional<AccountCustodySession> session = co_await std::move(reading);
    co_await resumeOn(queue);
    if (!session) throw AccountAuthError::notSignedIn();
    auto fetchingToken = deps.sessions->currentAccessToken(false, session->userID);
    const std::string token = co_await std::move(fetchingToken);
    co_await resumeOn(queue);
    auto fetching = deps.profiles->fetch(session->userID, token);
    std::optional<AccountProfile> profile = co_await std::move(fetching);
    co_await resumeOn(queue);
    co_return profile;
}

Task<void> EnrollmentContext::recordOpenedVaultCommitment(SymmetricKey vaultKey, std::string userID,
                                                          std::optional<std::string> over, std::string accessToken) {
    // Computed before `userID` is moved into the recorder call. Without a commitment the coroutine
    // logs and returns normally, so an already opened vault is not reported as a failure.
    std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(vaultKey, userID);
    if (!commitment) {
        logger.error("Account key commitment not recorded: the Vault Key is not 256 bits");
        co_return;
    }
    auto recording = AccountCommitmentRecorder::recordCommitment(std::move(*commitment), std::move(userID),
                                                                 std::move(over), std::move(accessToken), deps.profiles,
                                                                 deps.commitmentLedger, deps.sessions);
    co_await std::move(recording);
    co_await resumeOn(queue);
}

} // namespace velmora
