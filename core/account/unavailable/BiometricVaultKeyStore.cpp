/*
 * Stores a user's vault key envelope and opt-in marker as keychain items, and offers a second
 * store with the same calls that holds them in memory. On the keychain path an envelope becomes
 * JSON bytes, then an attribute dictionary handed to the item operations; reading reverses this
 * and turns each failing status into a BiometricUnlockError. Neither store nor retrieve calls
 * verifyBiometry, so a caller that wants the match first has to await it itself. Entries and
 * marker are cleared separately, and confirmRemoved succeeds only once both are gone.
 */
#include "core/account/unavailable/BiometricVaultKeyStore.hpp"

#include "platform/crypto/SecureZero.hpp"

#include <utility>

namespace velmora {

namespace {

// The bytes are overwritten before clear(), which alone would only reset the size and leave the
// contents in the buffer.
void wipeBiometric(Bytes& bytes) {
    secureZero(bytes.data(), bytes.size());
    bytes.clear();
}

void wipeBiometric(std::string& text) {
    secureZero(text.data(), text.size());
    text.clear();
}

// Written but not read back here: hasOptIn asks only whether the item is present.
constexpr std::string_view optInValue = "on";

} // namespace

// --- keychain seam ---------------------------------------------------------------

bool BiometricKeychainSeam::exists(const std::string& service, const std::string& account) {
    // Every other status counts as absent, failures included, so false does not prove that the
    // item is gone; confirmRemoved therefore looks at presence itself.
    const OSStatus status = presence(service, account);
    return status == errSec::success || status == errSec::interactionNotAllowed;
}

// Shared by add, presence, copy and remove so that all four address the same item; changing an
// attribute here changes what each of them finds.
KeychainDictionary SystemBiometricKeychain::baseQuery(const std::string& service, const std::string& account) const {
    return {
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::account, account},
        {keychainAttr::synchronizable, false},
        {keychainAttr::useDataProtectionKeychain, true},
    };
}

OSStatus SystemBiometricKeychain::add(const std::string& service, const std::string& account, const Bytes& data,
                                      const BiometricItemAccess& access) {
    // The item operations carry no biometric binding: an item that asks for one
    // is refused rather than stored without it.
    if (access.biometryCurrentSet) return errSec::param;
    KeychainDictionary item = baseQuery(service, account);
    item[keychainAttr::valueData] = data;
    item[keychainAttr::accessible] = access.accessible;
    const OSStatus status = items_->add(item);
    // The dictionary holds its own copy of the data. It is wiped whether or not the add succeeded,
    // while the caller remains responsible for the bytes it passed in.
    wipeBiometric(std::get<Bytes>(item[keychainAttr::valueData]));
    return status;
}

OSStatus SystemBiometricKeychain::presence(const std::string& service, const std::string& account) {
    KeychainDictionary query = baseQuery(service, account);
    // Interaction is forbidden twice, by this attribute and by the context below. No data is
    // requested, as the status alone is the answer.
    query[keychainAttr::useAuthenticationUI] = std::string(keychainAttr::authenticationUIFail);
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    query[keychainAttr::useAuthenticationContext] = context;
    return items_->copyMatching(query).status;
}

BiometricKeychainSeam::Copied SystemBiometricKeychain::copy(const std::string& service, const std::string& account,
                                                            const std::string& prompt) {
    KeychainDictionary query = baseQuery(service, account);
    query[keychainAttr::returnData] = true;
    query[keychainAttr::matchLimit] = std::string(keychainAttr::matchLimitOne);
    query[keychainAttr::useOperationPrompt] = prompt;
    KeychainCopyOutcome outcome = items_->copyMatching(query);
    Copied copied{outcome.status, std::nullopt};
    // A result that is missing or not bytes leaves data empty even when the status is success;
    // copyEnvelope handles that case separately.
    if (outcome.result) {
        if (auto* data = std::get_if<Bytes>(&*outcome.result)) copied.data = std::move(*data);
    }
    return copied;
}

OSStatus SystemBiometricKeychain::remove(const std::string& service, const std::string& account) {
    return items_->remove(baseQuery(service, account));
}

// --- system store ----------------------------------------------------------------

namespace {

// The status mapping of the biometric copy's reads and writes.
BiometricUnlockError biometricErrorFor(OSStatus status) {
    // The choice steers retrieve: unavailable makes it try the pending entry, while canceled and
    // unexpected end the read. Statuses not listed here keep their number inside the unexpected
    // error.
    if (status == errSec::userCanceled) return BiometricUnlockError::canceled();
    if (status == errSec::itemNotFound || status == errSec::authFailed) return BiometricUnlockError::unavailable();
    return BiometricUnlockError::unexpected(status);
}

// With this default, store throws unexpected(errSec::param) before it touches the keychain, so
// existing entries stay as they were.
std::optional<BiometricItemAccess> noBiometricAccessHere(std::int32_t& errorCode) {
    errorCode = errSec::param;
    return std::nullopt;
}

} // namespace

// An empty function selects the default for that step. The keychain must not be null, since the
// entry and marker methods dereference it unchecked.
SystemBiometricVaultKeyStore::SystemBiometricVaultKeyStore(std::string service,
                                                           std::shared_ptr<BiometricKeychainSeam> keychain,
                                                           EvaluateBiometry evaluateBiometry,
                                                           MakeBiometricAccess makeBiometricAccess)
    : service_(std::move(service)), keychain_(std::move(keychain)),
      evaluateBiometry_(evaluateBiometry ? std::move(evaluateBiometry) : EvaluateBiometry(&evaluateDeviceBiometry)),
      makeBiometricAccess_(makeBiometricAccess ? std::move(makeBiometricAccess)
                                               : MakeBiometricAccess(&noBiometricAccessHere)) {}

Task<bool> SystemBiometricVaultKeyStore::evaluateDeviceBiometry(std::string) { co_return false; }

Task<void> SystemBiometricVaultKeyStore::verifyBiometry(std::string prompt) {
    bool matched = false;
    try {
        auto evaluation = evaluateBiometry_(std::move(prompt));
        matched = co_await std::move(evaluation);
    } catch (const BiometricEvaluationError& error) {
        // These three codes are the cancellations; another code, such as -1, becomes unavailable,
        // as do other standard exceptions and a plain "no match". This handler has to precede the
        // std::exception one, which would also catch this type.
        if (error.code() == -2 || error.code() == -4 || error.code() == -9) throw BiometricUnlockError::canceled();
        throw BiometricUnlockError::unavailable();
    } catch (const std::exception&) {
        throw BiometricUnlockError::unavailable();
    }
    if (!matched) throw BiometricUnlockError::unavailable();
}

// A pending entry counts because retrieve can read it: a store that stopped after removing the
// main entry leaves only that one.
bool SystemBiometricVaultKeyStore::hasEntry(const std::string& userID) {
    return keychain_->exists(service_, userID) || keychain_->exists(pendingService(), userID);
}

void SystemBiometricVaultKeyStore::store(const BiometricVaultKeyEnvelope& envelope, const std::string& userID) {
    std::string json = envelope.encodedJSON();
    Bytes data(json.begin(), json.end());
    wipeBiometric(json);
    // Preset to a failure, so a creation that returns nothing and sets no code is still reported
    // as an error.
    std::int32_t errorCode = errSec::param;
    const std::optional<BiometricItemAccess> access = makeBiometricAccess_(errorCode);
    OSStatus failure = errSec::success;
    if (!access) {
        failure = errorCode;
    } else {
        (void)keychain_->remove(pendingService(), userID);
        // The order matters. If this add fails, the main entry is untouched; if the removal after
        // it fails, both items may exist and retrieve reads the main one first; if the last add
        // fails, the pending item holds the new envelope. The closing removal of the pending item
        // may fail unnoticed, because that item is read only when the main entry is unavailable.
        if (OSStatus added = keychain_->add(pendingService(), userID, data, *access); added != errSec::success) {
            failure = added;
        } else if (OSStatus removed = keychain_->remove(service_, userID);
                   removed != errSec::success && removed != errSec::itemNotFound) {
            failure = removed;
        } else if (OSStatus entry = keychain_->add(service_, userID, data, *access); entry != errSec::success) {
            failure = entry;
        } else {
            (void)keychain_->remove(pendingService(), userID);
        }
    }
    // Failures are collected in a variable rather than thrown on the spot, so that each of those
    // branches passes this wipe.
    wipeBiometric(data);
    if (failure != errSec::success) throw BiometricUnlockError::unexpected(failure);
}

BiometricVaultKeyEnvelope SystemBiometricVaultKeyStore::copyEnvelope(const std::string& service,
                                                                     const std::string& userID,
                                                                     const std::string& prompt) {
    BiometricKeychainSeam::Copied copied = keychain_->copy(service, userID, prompt);
    if (copied.status != errSec::success) throw biometricErrorFor(copied.status);
    if (!copied.data) throw BiometricUnlockError::unavailable();
    std::optional<BiometricVaultKeyEnvelope> envelope = BiometricVaultKeyEnvelope::decodeJSON(*copied.data);
    // Wiped before the decoding result is checked, so bytes that do not decode are cleared too.
    wipeBiometric(*copied.data);
    if (!envelope) throw BiometricUnlockError::unavailable();
    // The explicit move is needed: returning *envelope would copy the key material out of the
    // optional.
    return std::move(*envelope);
}

// A cancelled prompt is rethrown at once, so the user is not asked again for the pending entry.
BiometricVaultKeyEnvelope SystemBiometricVaultKeyStore::retrieve(const std::string& userID, const std::string& prompt) {
    try {
        return copyEnvelope(service_, userID, prompt);
    } catch (const BiometricUnlockError& error) {
        // Only a missing or unusable entry falls back to the pending one.
        if (error.code() != BiometricUnlockError::Code::unavailable) throw;
    }
    // Outside the try block, so this second error is the one the caller sees; with both entries
    // missing it is unavailable.
    return copyEnvelope(pendingService(), userID, prompt);
}

// Both removals run before either status is examined, so a failure on the main entry does not skip
// the pending one. If both fail, the main entry's status is reported. Missing items count as
// removed, which makes repeated calls harmless; the opt-in marker is left alone.
void SystemBiometricVaultKeyStore::clear(const std::string& userID) {
    const OSStatus entry = keychain_->remove(service_, userID);
    const OSStatus pending = keychain_->remove(pendingService(), userID);
    const auto failed = [](OSStatus status) { return status != errSec::success && status != errSec::itemNotFound; };
    if (failed(entry)) throw BiometricUnlockError::unexpected(entry);
    if (failed(pending)) throw BiometricUnlockError::unexpected(pending);
}

bool SystemBiometricVaultKeyStore::hasOptIn(const std::string& userID) {
    return keychain_->exists(optInService(), userID);
}

void SystemBiometricVaultKeyStore::storeOptIn(const std::string& userID) {
    // No biometric binding is requested, which SystemBiometricKeychain::add would refuse with
    // errSec::param.
    const BiometricItemAccess access{keychainAttr::accessibleWhenUnlockedThisDeviceOnly, false};
    const OSStatus status = keychain_->add(optInService(), userID, Bytes(optInValue.begin(), optInValue.end()), access);
    // A duplicate means the marker is already there, so opting in twice succeeds.
    if (status != errSec::success && status != errSec::duplicateItem) throw BiometricUnlockError::unexpected(status);
}

void SystemBiometricVaultKeyStore::clearOptIn(const std::string& userID) {
    const OSStatus status = keychain_->remove(optInService(), userID);
    if (status != errSec::success && status != errSec::itemNotFound) throw BiometricUnlockError::unexpected(status);
}

// Demands exactly itemNotFound for all three items. A status such as authFailed, which exists()
// would read as absent, throws here because it leaves the removal unproven.
void SystemBiometricVaultKeyStore::confirmRemoved(const std::string& userID) {
    for (const std::string& service : {service_, pendingService(), optInService()}) {
        if (keychain_->presence(service, userID) != errSec::itemNotFound) {
            throw BiometricUnlockError::removalUnconfirmed();
        }
    }
}

// --- in memory -------------------------------------------------------------------

bool InMemoryBiometricVaultKeyStore::biometryAvailable() const {
    const MutexLock guard(lock_);
    return available_;
}

// Takes everything it needs under the lock and releases it before awaiting, so the hook can call
// back into this store. Availability is therefore the value from before the hook; a change made by
// the hook counts from the next verification. The prompt is recorded even if the verification then
// fails.
Task<void> InMemoryBiometricVaultKeyStore::verifyBiometry(std::string prompt) {
    std::function<Task<void>()> hook;
    std::optional<BiometricUnlockError> error;
    bool available = false;
    {
        const MutexLock guard(lock_);
        recordedVerifyPrompts_.push_back(std::move(prompt));
        hook = std::exchange(verifyHook_, nullptr);
        error = std::exchange(nextVerifyError_, std::nullopt);
        available = available_;
    }
    // The hook stays in this coroutine's frame until its task ends, which a lambda coroutine needs
    // in order to reach its captures. If it throws, the queued error is already used up and is not
    // raised later.
    if (hook) {
        auto running = hook();
        co_await std::move(running);
    }
    // A queued error takes precedence over missing biometry.
    if (error) throw *error;
    if (!available) throw BiometricUnlockError::unavailable();
}

bool InMemoryBiometricVaultKeyStore::hasEntry(const std::string& userID) {
    const MutexLock guard(lock_);
    return entries_.contains(userID);
}

void InMemoryBiometricVaultKeyStore::store(const BiometricVaultKeyEnvelope& envelope, const std::string& userID) {
    const MutexLock guard(lock_);
    // The queued error is consumed by this one call and thrown before the insertion, so an earlier
    // envelope survives.
    if (auto error = std::exchange(nextStoreError_, std::nullopt)) throw *error;
    entries_.insert_or_assign(userID, envelope);
}

// The prompt is ignored. A queued error comes first, even for a user without an entry; otherwise a
// missing entry gives unavailable, as in the keychain store.
BiometricVaultKeyEnvelope InMemoryBiometricVaultKeyStore::retrieve(const std::string& userID, const std::string&) {
    const MutexLock guard(lock_);
    if (auto error = std::exchange(nextRetrieveError_, std::nullopt)) throw *error;
    const auto found = entries_.find(userID);
    if (found == entries_.end()) throw BiometricUnlockError::unavailable();
    return found->second;
}

void InMemoryBiometricVaultKeyStore::clear(const std::string& userID) {
    const MutexLock guard(lock_);
    entries_.erase(userID);
}

bool InMemoryBiometricVaultKeyStore::hasOptIn(const std::string& userID) {
    const MutexLock guard(lock_);
    return optIns_.contains(userID);
}

void InMemoryBiometricVaultKeyStore::storeOptIn(const std::string& userID) {
    const MutexLock guard(lock_);
    optIns_.insert(userID);
}

void InMemoryBiometricVaultKeyStore::clearOptIn(const std::string& userID) {
    const MutexLock guard(lock_);
    optIns_.erase(userID);
}

// Needs both clear and clearOptIn to have run for a user who had an entry and a marker.
void InMemoryBiometricVaultKeyStore::confirmRemoved(const std::string& userID) {
    const MutexLock guard(lock_);
    if (entries_.contains(userID) || optIns_.contains(userID)) throw BiometricUnlockError::removalUnconfirmed();
}

void InMemoryBiometricVaultKeyStore::setBiometryAvailable(bool available) {
    const MutexLock guard(lock_);
    available_ = available;
}

std::vector<std::string> InMemoryBiometricVaultKeyStore::verifyPrompts() const {
    const MutexLock guard(lock_);
    return recordedVerifyPrompts_;
}

// Holds one error at a time: a second call before the next verification replaces the first.
void InMemoryBiometricVaultKeyStore::failNextVerify(BiometricUnlockError error) {
    const MutexLock guard(lock_);
    nextVerifyError_ = std::move(error);
}

void InMemoryBiometricVaultKeyStore::failNextRetrieve(BiometricUnlockError error) {
    const MutexLock guard(lock_);
    nextRetrieveError_ = std::move(error);
}

void InMemoryBiometricVaultKeyStore::failNextStore(BiometricUnlockError error) {
    const MutexLock guard(lock_);
    nextStoreError_ = std::move(error);
}

// An empty function withdraws a waiting hook. One set from inside a running hook waits for the
// following verification, since the running one has already been taken out.
void InMemoryBiometricVaultKeyStore::setOnVerify(std::function<Task<void>()> hook) {
    const MutexLock guard(lock_);
    verifyHook_ = std::move(hook);
}

} // namespace velmora
