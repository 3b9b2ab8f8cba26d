/*
 * Stores, reads and deletes data items in the keyring, or in process memory when test arguments
 * ask for it. Store, retrieve and delete run as jobs on one serial queue, which also orders access
 * to the session cache and the time of the last authentication failure. A recent failure makes
 * further calls fail early until a cooldown has passed, and a successful read from the keyring
 * clears it. Each item belongs to one of two homes, told apart by service name, query attributes
 * and cache key. The keyring probes run on the calling thread and use a context that cannot
 * prompt.
 */
#include "app/crypto/keychain/KeychainManager.hpp"

#include "app/crypto/keychain/KeychainManagerState.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <algorithm>
#include <string_view>

namespace velmora {

// The collaborators and the clock are passed in, so keyring, enclave and time can be substituted.
// The authentication context is created here once and reused, and with in-memory storage it is
// barred from interaction.
KeychainManager::KeychainManager(std::shared_ptr<KeychainItemOperations> items, SecureEnclaveBackend enclave,
                                 bool usesInMemoryStore, std::optional<std::string> dataProtectionAccessGroup,
                                 bool movesKeysToDataProtection, NowFunction now)
    : serviceName_(KeychainServiceNames::encryption), items_(std::move(items)), enclave_(std::move(enclave)),
      usesInMemoryStore_(usesInMemoryStore), dataProtectionAccessGroup_(std::move(dataProtectionAccessGroup)),
      movesKeysToDataProtection_(movesKeysToDataProtection), now_(std::move(now)), state_(std::make_unique<KeychainManagerState>()),
      queue_(std::make_unique<SerialQueue>("com.velmora.keychain")) {
    state_->authenticationContext = std::make_shared<AuthenticationContext>();
    if (usesInMemoryStore_) {
        state_->authenticationContext->setInteractionNotAllowed(true);
    }
}

KeychainManager::~KeychainManager() {
    // The queue goes first, so no queued work runs against released state.
    queue_.reset();
}

// Command line and environment decide the mode here: test arguments select in-memory keys, and a
// self-test run turns off moving keys between homes, so settlePlaintextKey then changes nothing.
std::unique_ptr<KeychainManager> KeychainManager::makeDefault() {
    return std::make_unique<KeychainManager>(
        std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>()),
        SecureEnclaveBackend::system(), usesInMemoryKeys(), signedApplicationIdentifier(), !isSelfTestRun());
}

KeychainManager& KeychainManager::shared() {
    // A function-local static is initialised once even when several threads arrive together, so
    // they share one manager and one queue.
    static const std::unique_ptr<KeychainManager> instance = makeDefault();
    return *instance;
}

bool KeychainManager::isTestingMode() {
    // Evaluated on the first call and kept. It ignores --testing-account-keyring, so it can be
    // true while usesInMemoryKeys is false.
    static const bool testing = [] {
        const auto arguments = ProcessInfo::arguments();
        return std::ranges::any_of(arguments, [](const std::string& argument) {
            return argument == "--testing" || argument == "--testing-library";
        });
    }();
    return testing;
}

// In-memory keys need a testing argument without the keyring override. For example, --testing
// alone gives true, --testing with --testing-account-keyring gives false, and
// --testing-account-keyring alone also gives false.
bool KeychainManager::usesInMemoryKeys(const std::vector<std::string>& arguments) {
    const auto has = [&](std::string_view wanted) {
        return std::ranges::any_of(arguments, [&](const std::string& argument) { return argument == wanted; });
    };
    if (!has("--testing") && !has("--testing-library")) return false;
    return !has("--testing-account-keyring");
}

bool KeychainManager::usesInMemoryKeys() {
    static const bool inMemory = usesInMemoryKeys(ProcessInfo::arguments());
    return inMemory;
}

bool KeychainManager::isSelfTestRequested(const std::map<std::string, std::string>& environment,
                                          const std::vector<std::string>& arguments) {
    const auto variable = environment.find("VELMORA_SELFTEST");
    // The variable counts only when it is exactly "1"; a value such as "true" is ignored and the
    // arguments decide.
    if (variable != environment.end() && variable->second == "1") {
        return true;
    }
    // The same request the self-test harness answers (SelfTestHarness::isRequested), which this
    // layer cannot include: the two are kept in step and tested side by side.
    return std::ranges::any_of(arguments, [](const std::string& argument) {
        return argument == "--selftest" || argument == "--self-test";
    });
}

bool KeychainManager::isSelfTestRun() {
    static const bool selfTest = isSelfTestRequested(ProcessInfo::environment(), ProcessInfo::arguments());
    return selfTest;
}

std::optional<std::string> KeychainManager::signedApplicationIdentifier() {
    // There is no code signing here: the application's own identifier is the
    // access group, so the data-protection home is always in use.
    return std::string("com.velmora.app");
}

// --- Item layout -------------------------------------------------------------------

std::string KeychainManager::dataService(KeychainImplementation in) const {
    // The two homes get different service names, so the same account can exist in both as separate
    // items. Changing either suffix would make items already stored under it impossible to find.
    return serviceName_ + (in == KeychainImplementation::dataProtection ? ".data-protection" : ".data");
}

// Points a query at one home. File-based queries pass through unchanged; data-protection ones need
// an access group, and false means there is none. Callers must check the result and turn it into a
// missingEntitlement error, because the unaimed query would lack the attributes that select that
// home.
bool KeychainManager::aim(KeychainDictionary& query, KeychainImplementation at) const {
    if (at == KeychainImplementation::fileBased) {
        return true;
    }
    if (!dataProtectionAccessGroup_) {
        return false;
    }
    query[keychainAttr::useDataProtectionKeychain] = true;
    query[keychainAttr::accessGroup] = *dataProtectionAccessGroup_;
    return true;
}

std::string KeychainManager::cacheKey(const std::string& identifier, KeychainImplementation in) const {
    if (in == KeychainImplementation::fileBased) {
        return identifier;
    }
    // The explicit length 3 keeps the zero byte, which a plain C string conversion would cut off.
    // For identifier "k" the file-based key is "k" and the data-protection key is the four bytes
    // d, p, 0, k, so the two homes do not share a cache entry.
    return std::string("dp\0", 3) + identifier;
}

// Forgets only the session copy for one home. The keyring item stays, and the next retrieveData
// for it goes to the keyring.
void KeychainManager::dropCachedValue(const std::string& identifier, KeychainImplementation in) {
    onKeychainQueue(*queue_, [&] { state_->sessionDataCache.erase(cacheKey(identifier, in)); });
}

// Throws without contacting the keyring while the last failure is more recent than the cooldown;
// once exactly that time has passed, calls go through again. It reads shared state without a lock,
// so it is called from inside queue jobs.
void KeychainManager::checkCooldown() const {
    const auto& lastFailure = state_->lastAuthFailure;
    if (lastFailure && now_() - *lastFailure < authFailureCooldown) {
        throw KeychainError::authenticationFailed(errSec::authFailed);
    }
}

OSStatus KeychainManager::writeItem(KeychainDictionary item, KeychainWriteMode mode) {
    const OSStatus status = items_->add(item);
    // A duplicate is turned into an update only in addOrUpdate mode. In addOnly mode the caller
    // receives duplicateItem and the existing item keeps its value.
    if (status != errSec::duplicateItem || mode != KeychainWriteMode::addOrUpdate) {
        return status;
    }
    const auto value = item.find(keychainAttr::valueData);
    if (value == item.end()) {
        return errSec::duplicateItem;
    }
    const KeychainDictionary attributesToUpdate{{keychainAttr::valueData, value->second}};
    // What remains of the item becomes the search query for the update, so the new value and the
    // attributes that do not identify the item are taken out. The value must be copied into
    // attributesToUpdate before it is erased here.
    item.erase(keychainAttr::valueData);
    item.erase(keychainAttr::accessible);
    item.erase(keychainAttr::useAuthenticationUI);
    return items_->update(item, attributesToUpdate);
}

// --- Data items ------------------------------------------------------------------------

void KeychainManager::storeData(const Bytes& data, const std::string& identifier, KeychainWriteMode mode,
                                KeychainImplementation in) {
    onKeychainQueue(*queue_, [&] {
        KeychainManagerState& state = *state_;
        if (usesInMemoryStore_) {
            // Mirrors the keyring path, where an addOnly store over an existing item also ends in
            // an error.
            if (mode == KeychainWriteMode::addOnly && state.inMemoryDataStore.contains(identifier)) {
                throw KeychainError::storeFailed(errSec::duplicateItem);
            }
            state.inMemoryDataStore[identifier] = data;
            keychainLog().debug("Test mode: stored data in memory for identifier: {}", {priv(identifier)});
            return;
        }
        // Writes and deletes respect the cooldown in every case, unlike retrieveData, which skips
        // it when user interaction is allowed.
        checkCooldown();
        KeychainDictionary item{
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, dataService(in)},
            {keychainAttr::account, identifier},
            {keychainAttr::valueData, data},
            {keychainAttr::accessible, std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly)},
            {keychainAttr::synchronizable, false},
        };
        if (!aim(item, in)) {
            throw KeychainError::storeFailed(errSec::missingEntitlement);
        }
        configureAuthenticationContext(item);
        const OSStatus status = writeItem(std::move(item), mode);
        const char* keychainName = keychainDisplayName(in);
        if (status == errSec::success) {
            // The entry is dropped, not refreshed, so the next read returns what the keyring
            // really stored. migrateKeyToDataProtection depends on this for its verification.
            state.sessionDataCache.erase(cacheKey(identifier, in));
            keychainLog().info("Successfully stored data for identifier: {} in the keyring's {} entries",
                               {priv(identifier), pub(keychainName)});
            return;
        }
        // Checked ahead of the authentication failures, so a write that merely could not prompt is
        // reported as deferred and does not start the cooldown.
        if (status == errSec::interactionNotAllowed) {
            keychainLog().notice(
                "Keyring interaction deferred while storing data for {} in the keyring's {} entries: {}",
                {priv(identifier), pub(keychainName), pub(status)});
            throw KeychainError::authenticationDeferred(status);
        }
        if (isAuthFailureStatus(status)) {
            markAuthFailure();
            keychainLog().error("Authentication failed while storing data for {}: {}", {priv(identifier), pub(status)});
            throw KeychainError::authenticationFailed(status);
        }
        keychainLog().error("Failed to store data for {}: {}", {priv(identifier), pub(status)});
        throw KeychainError::storeFailed(status);
    });
}

// Returns nullopt only when the item does not exist; every other unsuccessful outcome throws.
// Callers can therefore treat an empty result as proof of absence and an exception as an unknown
// state.
std::optional<Bytes> KeychainManager::retrieveData(const std::string& identifier, bool allowingUserInteraction,
                                                   bool forcingNonInteractiveContext, KeychainImplementation in,
                                                   bool recordsAuthFailure) {
    return onKeychainQueue(*queue_, [&]() -> std::optional<Bytes> {
        KeychainManagerState& state = *state_;
        if (usesInMemoryStore_) {
            const auto found = state.inMemoryDataStore.find(identifier);
            if (found == state.inMemoryDataStore.end()) {
                return std::nullopt;
            }
            return found->second;
        }
        const std::string cached = cacheKey(identifier, in);
        // The cache is consulted before the cooldown check, so a value already read this session
        // stays available after an authentication failure. A hit also ignores the interaction
        // flags, since nothing is asked of the keyring.
        if (const auto hit = state.sessionDataCache.find(cached); hit != state.sessionDataCache.end()) {
            return hit->second;
        }
        // A read that may prompt is let through during the cooldown, which gives the user a way to
        // authenticate and end it early.
        if (!allowingUserInteraction) {
            checkCooldown();
        }
        KeychainDictionary query{
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, dataService(in)},
            {keychainAttr::account, identifier},
            {keychainAttr::returnData, true},
            {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitOne)},
            {keychainAttr::synchronizable, false},
        };
        if (!aim(query, in)) {
            throw KeychainError::retrieveFailed(errSec::missingEntitlement);
        }
        if (allowingUserInteraction) {
            // No context: the keyring may ask the user.
        } else if (forcingNonInteractiveContext) {
            // A new context is used for this read, leaving the shared one from
            // configureAuthenticationContext out of it.
            query[keychainAttr::useAuthenticationContext] = makeNonInteractiveContext();
        } else {
            configureAuthenticationContext(query);
        }
        auto outcome = items_->copyMatching(query);
        const OSStatus status = outcome.status;
        if (status == errSec::success) {
            if (outcome.result && std::holds_alternative<Bytes>(*outcome.result)) {
                Bytes& bytes = std::get<Bytes>(*outcome.result);
                state.lastAuthFailure.reset();
                // The cache takes its copy before the bytes are moved into the return value;
                // reversing the two would cache a moved-from buffer.
                state.sessionDataCache[cached] = bytes;
                keychainLog().info("Successfully retrieved data for identifier: {} (cached for session)",
                                   {priv(identifier)});
                return std::move(bytes);
            }
            keychainLog().error("Retrieved item is not Data for identifier: {}", {priv(identifier)});
            throw KeychainError::invalidData();
        }
        if (status == errSec::itemNotFound) {
            keychainLog().debug("No data found for identifier: {}", {priv(identifier)});
            return std::nullopt;
        }
        if (status == errSec::interactionNotAllowed) {
            keychainLog().notice("Keychain interaction deferred while retrieving data for {}: {}",
                                 {priv(identifier), pub(status)});
            throw KeychainError::authenticationDeferred(status);
        }
        if (isAuthFailureStatus(status)) {
            const bool forcedDataProtectionRead =
                in == KeychainImplementation::dataProtection && forcingNonInteractiveContext;
            // The cooldown starts only if the caller asked for failures to be recorded and this
            // was not a forced non-interactive read of the data-protection home. A refusal there
            // still throws but does not block the calls that follow.
            if (recordsAuthFailure && !forcedDataProtectionRead) {
                markAuthFailure();
            }
            keychainLog().error("Authentication failed while retrieving data for {}: {}",
                                {priv(identifier), pub(status)});
            throw KeychainError::authenticationFailed(status);
        }
        keychainLog().error("Failed to retrieve data for {}: {}", {priv(identifier), pub(status)});
        throw KeychainError::retrieveFailed(status);
    });
}

void KeychainManager::deleteData(const std::string& identifier, KeychainImplementation in, bool recordsAuthFailure) {
    onKeychainQueue(*queue_, [&] {
        KeychainManagerState& state = *state_;
        if (usesInMemoryStore_) {
            state.inMemoryDataStore.erase(identifier);
            {
                // The metadata map is also used by callers outside the queue, so running in a
                // queue job is not enough and its own lock is needed.
                MutexLock lock(state.metadataLock);
                state.inMemoryMetadataStore.erase(identifier);
            }
            keychainLog().debug("Test mode: deleted in-memory data for identifier: {}", {priv(identifier)});
            return;
        }
        checkCooldown();
        KeychainDictionary query{
            {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
            {keychainAttr::service, dataService(in)},
            {keychainAttr::account, identifier},
            {keychainAttr::synchronizable, false},
        };
        if (!aim(query, in)) {
            throw KeychainError::deleteFailed(errSec::missingEntitlement);
        }
        configureAuthenticationContext(query);
        const OSStatus status = items_->remove(query);
        // An item that is already gone counts as deleted, so repeating a delete is harmless. The
        // cache entry is erased in both cases, otherwise a later read could return the deleted
        // value.
        if (status == errSec::success || status == errSec::itemNotFound) {
            state.sessionDataCache.erase(cacheKey(identifier, in));
            keychainLog().info("Successfully deleted data for identifier: {}", {priv(identifier)});
            return;
        }
        if (status == errSec::interactionNotAllowed) {
            keychainLog().notice("Keychain interaction deferred while deleting data for {}: {}",
                                 {priv(identifier), pub(status)});
            throw KeychainError::authenticationDeferred(status);
        }
        if (isAuthFailureStatus(status)) {
            // Callers doing optional cleanup pass false, so a refused delete throws without
            // starting the cooldown for everyone else.
            if (recordsAuthFailure) {
                markAuthFailure();
            }
            keychainLog().error("Authentication failed while deleting data for {}: {}", {priv(identifier), pub(status)});
            throw KeychainError::authenticationFailed(status);
        }
        keychainLog().error("Failed to delete data for {}: {}", {priv(identifier), pub(status)});
        throw KeychainError::deleteFailed(status);
    });
}

// --- Probes (on the calling thread) ---------------------------------------------------------

OSStatus KeychainManager::keyItemStatus(const std::string& service, const std::string& account,
                                        KeychainImplementation in) {
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::account, account},
        {keychainAttr::returnAttributes, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitOne)},
        {keychainAttr::useAuthenticationContext, makeNonInteractiveContext()},
    };
    if (!aim(query, in)) {
        throw KeychainError::retrieveFailed(errSec::missingEntitlement);
    }
    return items_->copyMatching(query).status;
}

bool KeychainManager::dataItemExists(const std::string& identifier, KeychainImplementation in) {
    if (usesInMemoryStore_) {
        return onKeychainQueue(*queue_, [&] { return state_->inMemoryDataStore.contains(identifier); });
    }
    const OSStatus status = keyItemStatus(dataService(in), identifier, in);
    // interactionNotAllowed counts as present: the keyring has something at this account but will
    // not open it without the user. Reporting it as absent could lead a caller to discard or
    // replace a key that is still there.
    if (status == errSec::success || status == errSec::interactionNotAllowed) {
        return true;
    }
    if (status == errSec::itemNotFound) {
        return false;
    }
    // Other statuses prove neither presence nor absence, so they throw. migrateKeyToDataProtection
    // relies on this to tell an unconfirmed login key from a confirmed one.
    throw KeychainError::retrieveFailed(status);
}

std::optional<KeychainDictionary> KeychainManager::storedAttributes(const std::string& identifier,
                                                                    KeychainImplementation in) {
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, dataService(in)},
        {keychainAttr::account, identifier},
        {keychainAttr::returnAttributes, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitOne)},
        {keychainAttr::useAuthenticationContext, makeNonInteractiveContext()},
        {keychainAttr::synchronizable, std::string(keychainAttr::synchronizableAny)},
    };
    if (!aim(query, in)) {
        throw KeychainError::retrieveFailed(errSec::missingEntitlement);
    }
    auto outcome = items_->copyMatching(query);
    if (outcome.status == errSec::itemNotFound) {
        return std::nullopt;
    }
    if (outcome.status != errSec::success) {
        throw KeychainError::retrieveFailed(outcome.status);
    }
    if (outcome.result && std::holds_alternative<KeychainDictionary>(*outcome.result)) {
        return std::get<KeychainDictionary>(std::move(*outcome.result));
    }
    // A successful status without an attribute dictionary gives the same empty result as a missing
    // item, so nullopt alone does not prove that the item is absent.
    return std::nullopt;
}

// --- Key conflicts ----------------------------------------------------------------------------

void KeychainManager::setKeyConflictHandler(KeyConflictHandler handler) {
    onKeychainQueue(*queue_, [&] {
        // An empty handler clears the stored one instead of being saved, so notifyConflict only
        // has to test whether a handler is present before calling it.
        if (handler) {
            state_->keyConflictHandler = std::move(handler);
        } else {
            state_->keyConflictHandler.reset();
        }
    });
}

// The handler is copied out, so replacing it during the call does not affect the one running. It
// runs on the thread that found the conflict, and that operation waits until it returns. With no
// handler set, the conflict is only logged by the caller.
void KeychainManager::notifyConflict(const std::string& account, KeyConflict conflict) {
    // Read under the queue, called outside it: the handler may call the front.
    const auto handler = onKeychainQueue(*queue_, [&] { return state_->keyConflictHandler; });
    if (handler) {
        (*handler)(account, conflict);
    }
}

} // namespace velmora
