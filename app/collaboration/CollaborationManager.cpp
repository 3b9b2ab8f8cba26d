/*
 * Builds the manager and holds what the other operations rest on: the container check, database
 * access, audit and activity entries, the stored invitation history and lookups in the pinboard
 * lists. Construction validates the environment, fills in optional hooks, creates the SyncActor
 * and reads back the invitation history. The setters and list edits call announce() just before
 * they change published state. Pinboard lookups go through the owned list first and the shared
 * list second.
 */
#include "app/collaboration/CollaborationManager.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "app/security/PolicyAuditEvent.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora {

// The constructor is private, which std::make_shared could not reach, hence the plain new. Shared
// ownership is required, because shared_from_this and weak_from_this are used by the cloud
// operations.
std::shared_ptr<CollaborationManager> CollaborationManager::make(Environment environment) {
    return std::shared_ptr<CollaborationManager>(new CollaborationManager(std::move(environment)));
}

CollaborationManager::CollaborationManager(Environment environment) : environment_(std::move(environment)) {
    // Checks run in the order below and stop at the first missing collaborator, before any of the
    // pointers is dereferenced.
    auto require = [](bool present, const char* name) {
        if (!present) throw std::invalid_argument(std::string("CollaborationManager needs ") + name);
    };
    require(environment_.main != nullptr, "a main executor");
    require(environment_.clock != nullptr, "a clock");
    require(environment_.notifications != nullptr, "a notification center");
    require(environment_.defaults != nullptr, "settings");
    require(environment_.audit != nullptr, "the audit log");
    require(static_cast<bool>(environment_.effectivePolicy), "the administrator policy");
    require(environment_.keychain != nullptr, "the keychain");
    // An empty std::function would throw when called, so both hooks get the real process-wide
    // source unless the caller supplied one.
    if (!environment_.isTestingMode) environment_.isTestingMode = &KeychainManager::isTestingMode;
    if (!environment_.environment) environment_.environment = &ProcessInfo::environment;
    Executor* actorExecutor = environment_.actorExecutor;
    if (actorExecutor == nullptr) {
        // The actor is given a plain reference to its executor, so the manager has to own the
        // queue. ownActorExecutor_ is declared before syncActor_ and is therefore destroyed after
        // it.
        ownActorExecutor_ = SerialQueue::makeShared("com.velmora.collaboration.sync");
        actorExecutor = ownActorExecutor_.get();
    }
    syncActor_ = SyncActor::make(*actorExecutor, *environment_.clock);

    // The history of earlier runs, so that a restart does not reset the hourly limit.
    if (auto stored = environment_.defaults->dictionaryForKey(invitationHistoryKey)) {
        for (const auto& [email, value] : *stored) {
            // Stored settings may hold other types, so anything unexpected is skipped without an
            // error: a value that is not an array is ignored, and an array of date, string, date
            // yields two dates.
            const auto* dates = value.getIf<DefaultsValue::Array>();
            if (dates == nullptr) continue;
            std::vector<Date>& kept = invitationRateLimit_[email];
            for (const DefaultsValue& date : *dates) {
                if (const auto* sent = date.getIf<Date>()) kept.push_back(*sent);
            }
        }
    }
    logger_.info("CollaborationManager initialized (CloudKit container deferred until collaboration enabled)");
}

CollaborationManager::~CollaborationManager() = default;

Date CollaborationManager::now() const { return Date::fromTimePoint(environment_.clock->wallNow()); }

ObservationToken CollaborationManager::observeChanges(std::function<void()> observer) {
    return changes_.observe(std::move(observer));
}

void CollaborationManager::setCurrentUser(std::optional<User> user) {
    announce();
    currentUser_ = std::move(user);
}

void CollaborationManager::setCollaborationEnabled(bool enabled) {
    announce();
    isCollaborationEnabled_ = enabled;
}

void CollaborationManager::cacheUser(User user) {
    // Copied out first, so that the map key does not refer into the object that is being moved.
    const Uuid id = user.id;
    userCache_.insert_or_assign(id, std::move(user));
}

void CollaborationManager::rememberEncryptionKey(std::string keyId, SymmetricKey key) {
    // A key already held under the same id is replaced.
    encryptionKeys_.insert_or_assign(std::move(keyId), std::move(key));
}

// Test mode is asked first and ends the check without a log line. The variable must be exactly
// "1"; "true" or an absent variable counts as off and logs at debug level. Only when the switch is
// on and the container is missing does it log an error.
bool CollaborationManager::instantiateContainerIfNeeded() const {
    if (environment_.isTestingMode()) return false;
    const auto variables = environment_.environment();
    auto found = variables.find("ENABLE_COLLABORATION");
    if (found == variables.end() || found->second != "1") {
        logger_.debug("Collaboration features disabled (ENABLE_COLLABORATION != 1)");
        return false;
    }
    if (environment_.container) return true;
    logger_.error("[CollaborationManager] instantiateContainerIfNeeded — makeContainer returned nil (not provisioned)");
    return false;
}

std::shared_ptr<CloudKitDatabaseProtocol> CollaborationManager::privateDatabase() const {
    return environment_.container ? environment_.container->privateDatabase : nullptr;
}

// Looks at the container alone. Test mode and the ENABLE_COLLABORATION switch are covered by
// instantiateContainerIfNeeded and have no say here.
std::shared_ptr<CloudKitDatabaseProtocol> CollaborationManager::requirePrivateDatabase() const {
    auto database = privateDatabase();
    if (!database) throw CollaborationError::collaborationUnavailable();
    return database;
}

// Only builds the entry; storing it is up to the caller. With no current user, userId is a
// default-constructed Uuid.
CollaborationActivity CollaborationManager::activity(const SharedPinboard& pinboard, ActivityAction action,
                                                     std::map<std::string, std::string> details) const {
    CollaborationActivity entry;
    entry.id = Uuid::random();
    entry.userId = currentUser_ ? currentUser_->id : Uuid();
    entry.pinboardId = pinboard.id;
    entry.action = action;
    entry.timestamp = now();
    entry.details = std::move(details);
    return entry;
}

void CollaborationManager::audit(SecurityAuditEvent::EventType type,
                                 std::map<std::string, std::string> details) const {
    environment_.audit->logSecurityEvent(makePolicyAuditEvent(type, now(), std::move(details)));
}

// Writes the whole history in the form the constructor reads back, replacing what was stored. It
// has to follow a change to invitationRateLimit_ for that change to survive a restart.
void CollaborationManager::persistInvitationHistory() const {
    DefaultsValue::Dictionary stored;
    for (const auto& [email, dates] : invitationRateLimit_) {
        // Addresses without dates are left out, so they do not pile up in the settings: with two
        // dates for one address and none for another, one entry is written.
        if (dates.empty()) continue;
        DefaultsValue::Array values;
        for (Date sent : dates) values.emplace_back(sent);
        stored.emplace(email, DefaultsValue(std::move(values)));
    }
    environment_.defaults->set(invitationHistoryKey, DefaultsValue(std::move(stored)));
}

void CollaborationManager::replaceOwned(const SharedPinboard& pinboard) {
    auto found = std::ranges::find_if(ownedPinboards_, [&](const SharedPinboard& p) { return p.id == pinboard.id; });
    // A pinboard that is not in the owned list is no error: nothing changes and nothing is
    // announced.
    if (found == ownedPinboards_.end()) return;
    announce();
    *found = pinboard;
}

// Observers are told only after a match is found, so a miss stays silent. The search stops at the
// first hit, and a second entry with the same id in the shared list would keep its old content.
bool CollaborationManager::applyLocalPinboardEdit(const SharedPinboard& pinboard) {
    for (auto* list : {&ownedPinboards_, &sharedPinboards_}) {
        auto found = std::ranges::find_if(*list, [&](const SharedPinboard& p) { return p.id == pinboard.id; });
        if (found != list->end()) {
            announce();
            *found = pinboard;
            return true;
        }
    }
    return false;
}

std::optional<SharedPinboard> CollaborationManager::getPinboard(const Uuid& id) const {
    for (const auto* list : {&ownedPinboards_, &sharedPinboards_}) {
        auto found = std::ranges::find_if(*list, [&](const SharedPinboard& p) { return p.id == id; });
        // Returns a copy, so the caller's pinboard does not follow later changes to the lists; an
        // edit has to go back through applyLocalPinboardEdit.
        if (found != list->end()) return *found;
    }
    return std::nullopt;
}

std::optional<std::string> CollaborationManager::pinboardKeyAccount(const std::string& keyId) {
    // For example "abc" gives "encryption_key_abc", while "key-7" gives nothing. The prefix counts
    // only at the start, so "my-key-7" still gets an account.
    if (keyId == "test-v1" || keyId == "current_id" || keyId.starts_with("key-")) return std::nullopt;
    return "encryption_key_" + keyId;
}

} // namespace velmora
