#include "app/collaboration/InvitationManager.hpp"

#include "app/cloudkit/CloudKitRecordOperations.hpp"
#include "app/collaboration/CollaborationCoding.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/security/PolicyAuditEvent.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora {

namespace {

InvitationError invitationRecordError(InvitationError::Case errorCase) { return InvitationError(errorCase); }

const std::string* invitationRecordText(const CKRecord& record, const std::string& key) {
    return record.valueAs<std::string>(key);
}

const std::string& invitationRequiredText(const CKRecord& record, const std::string& key) {
    const std::string* value = invitationRecordText(record, key);
    if (value == nullptr) throw invitationRecordError(InvitationError::Case::invalidInvitationData);
    return *value;
}

Uuid invitationRequiredUuid(const CKRecord& record, const std::string& key) {
    const auto value = Uuid::parse(invitationRequiredText(record, key));
    if (!value) throw invitationRecordError(InvitationError::Case::invalidInvitationData);
    return *value;
}

template <typename Enumeration>
Enumeration invitationRequiredRawValue(const CKRecord& record, const std::string& key) {
    const auto value = fromRawValue<Enumeration>(invitationRequiredText(record, key));
    if (!value) throw invitationRecordError(InvitationError::Case::invalidInvitationData);
    return *value;
}

Date invitationRequiredDate(const CKRecord& record, const std::string& key) {
    const Date* value = record.valueAs<Date>(key);
    if (value == nullptr) throw invitationRecordError(InvitationError::Case::invalidInvitationData);
    return *value;
}

// The stored permission set; the role's defaults when the bytes are missing,
// are not a JSON array of permissions, or hold none.
std::set<Permission> invitationStoredPermissions(const CKRecord& record, PinboardRole role) {
    const Bytes* bytes = record.valueAs<Bytes>("permissions");
    if (bytes == nullptr) return defaultPermissions(role);
    try {
        const Json json =
            JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        std::set<Permission> permissions = CollaborationCoding::readPermissionSet(json, "permissions");
        if (permissions.empty()) return defaultPermissions(role);
        return permissions;
    } catch (const DecodingError&) {
        return defaultPermissions(role);
    }
}

} // namespace

InvitationManager::InvitationManager(Environment environment) : environment_(std::move(environment)) {
    auto require = [](bool present, const char* name) {
        if (!present) throw std::invalid_argument(std::string("InvitationManager needs ") + name);
    };
    require(environment_.main != nullptr, "a main executor");
    require(environment_.clock != nullptr, "a clock");
    require(environment_.auditLogger != nullptr, "the audit log");
    require(environment_.collaborationManager != nullptr, "a collaboration manager");
    require(environment_.tokens != nullptr, "the invitation tokens");
    if (!environment_.isTestingMode) environment_.isTestingMode = KeychainManager::isTestingMode();
    if (!environment_.environment) environment_.environment = &ProcessInfo::environment;

    if (isTestingMode()) {
        logger_.info("[InvitationManager] Skipping init side effects in test mode (Tier 3 guard)");
        return;
    }
    if (featureFlagsEnabled()) {
        // The start-up task begins once the construction is over; a manager
        // gone by then starts nothing.
        std::weak_ptr<bool> alive = alive_;
        environment_.main->post([this, alive] {
            if (alive.expired()) return;
            spawn(*environment_.main, setupInvitationSystem());
        });
        return;
    }
    logger_.debug("[InvitationManager] Initialization gated by feature flags");
}

InvitationManager::~InvitationManager() {
    alive_.reset();
    cleanupTimer_.cancel();
    cleanupFire_.reset();
}

Date InvitationManager::now() const { return Date::fromTimePoint(environment_.clock->wallNow()); }

// --- Published state -----------------------------------------------------------

void InvitationManager::setActiveInvitations(std::vector<PinboardInvitation> invitations) {
    changes_.announce();
    activeInvitations_ = std::move(invitations);
}

void InvitationManager::setSentInvitations(std::vector<PinboardInvitation> invitations) {
    changes_.announce();
    sentInvitations_ = std::move(invitations);
}

void InvitationManager::setReceivedInvitations(std::vector<PinboardInvitation> invitations) {
    changes_.announce();
    receivedInvitations_ = std::move(invitations);
}

void InvitationManager::setExpiredInvitations(std::vector<PinboardInvitation> invitations) {
    changes_.announce();
    expiredInvitations_ = std::move(invitations);
}

void InvitationManager::removeInvitation(std::vector<PinboardInvitation>& list, const Uuid& id) {
    const bool present =
        std::any_of(list.begin(), list.end(), [&](const PinboardInvitation& entry) { return entry.id == id; });
    if (!present) return;
    changes_.announce();
    std::erase_if(list, [&](const PinboardInvitation& entry) { return entry.id == id; });
}

// --- Switch, container, start-up ---------------------------------------------------

bool InvitationManager::featureFlagsEnabled() const {
    const auto variables = environment_.environment();
    const auto isOne = [&](const char* name) {
        const auto found = variables.find(name);
        return found != variables.end() && found->second == "1";
    };
    return isOne("ENABLE_CLOUDKIT") && isOne("ENABLE_COLLABORATION");
}

void InvitationManager::instantiateContainerIfNeeded() {
    if (invitationContainer_) return;
    if (isTestingMode() || !featureFlagsEnabled()) return;
    if (!environment_.container) {
        logger_.error("[InvitationManager] instantiateContainerIfNeeded — makeContainer returned nil (not provisioned)");
        return;
    }
    invitationContainer_ = environment_.container;
    privateDatabase_ = invitationContainer_->privateDatabase;
}

Task<void> InvitationManager::setupInvitationSystem() {
    if (isTestingMode()) {
        logger_.info("[InvitationManager] setupInvitationSystem suppressed in test mode");
        co_return;
    }
    instantiateContainerIfNeeded();
    if (!privateDatabase_) co_return;
    startCleanupTimer();
    auto subscribing = setupCloudKitSubscriptions();
    co_await std::move(subscribing);
    co_await resumeOn(*environment_.main);
}

void InvitationManager::startCleanupTimer() {
    cleanupTimer_.cancel();
    auto fire = std::make_shared<std::function<void()>>();
    std::weak_ptr<bool> alive = alive_;
    *fire = [this, alive] {
        if (alive.expired()) return;
        scheduleNextCleanup();
        spawn(*environment_.main, cleanupExpiredInvitations());
    };
    cleanupFire_ = std::move(fire);
    scheduleNextCleanup();
}

void InvitationManager::scheduleNextCleanup() {
    std::weak_ptr<std::function<void()>> weakFire = cleanupFire_;
    cleanupTimer_ = environment_.main->postAfter(cleanupInterval, [weakFire] {
        if (auto fire = weakFire.lock()) (*fire)();
    });
}

Task<void> InvitationManager::setupCloudKitSubscriptions() {
    if (subscriptionsSetUp_) co_return;
    instantiateContainerIfNeeded();
    if (!privateDatabase_) co_return;

    CKDatabaseSubscription subscription;
    subscription.subscriptionID = subscriptionID;
    subscription.shouldSendContentAvailable = true;
    subscription.queryRecordType = PinboardCloudRecords::invitationRecordType;
    subscription.firesOnRecordCreation = true;
    subscription.firesOnRecordUpdate = true;
    subscription.firesOnRecordDeletion = true;

    std::exception_ptr failure;
    try {
        auto saving = privateDatabase_->save(std::move(subscription));
        co_await std::move(saving);
        co_await resumeOn(*environment_.main);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger_.error("Failed to set up CloudKit subscriptions: {}", {pub(exceptionDescription(failure))});
        co_return;
    }
    subscriptionsSetUp_ = true;
    logger_.info("Set up CloudKit invitation subscriptions");
}

// --- Records -------------------------------------------------------------------------

CKRecordID InvitationManager::recordIDFor(const Uuid& id) {
    return CKRecordID{id.uuidString(), PinboardCloudRecords::invitationZoneID()};
}

PinboardInvitation InvitationManager::readInvitationRecord(const Uuid& id, const CKRecord& record) const {
    PinboardInvitation invitation;
    invitation.id = id;
    invitation.pinboardId = invitationRequiredUuid(record, "pinboardId");
    invitation.email = invitationRequiredText(record, "email");
    invitation.role = invitationRequiredRawValue<PinboardRole>(record, "role");
    invitation.invitedBy = invitationRequiredUuid(record, "invitedBy");
    invitation.invitedAt = invitationRequiredDate(record, "invitedAt");
    invitation.expiresAt = invitationRequiredDate(record, "expiresAt");
    invitation.status = invitationRequiredRawValue<InvitationStatus>(record, "status");
    invitation.permissions = invitationStoredPermissions(record, invitation.role);
    const Bytes* sealed = record.valueAs<Bytes>("encryptedToken");
    invitation.token = decryptToken(sealed != nullptr ? *sealed : Bytes{});
    if (const std::string* message = invitationRecordText(record, "message")) invitation.message = *message;
    return invitation;
}

Task<PinboardInvitation> InvitationManager::loadInvitation(Uuid id) {
    instantiateContainerIfNeeded();
    if (!privateDatabase_) throw invitationRecordError(InvitationError::Case::featureDisabled);
    auto fetching = privateDatabase_->record(recordIDFor(id));
    const CKRecord record = co_await std::move(fetching);
    co_await resumeOn(*environment_.main);
    co_return readInvitationRecord(id, record);
}

Task<void> InvitationManager::updateInvitationStatus(PinboardInvitation invitation) {
    instantiateContainerIfNeeded();
    if (!privateDatabase_) throw invitationRecordError(InvitationError::Case::featureDisabled);
    const std::shared_ptr<CloudKitDatabaseProtocol> database = privateDatabase_;
    auto fetching = database->record(recordIDFor(invitation.id));
    CKRecord record = co_await std::move(fetching);
    co_await resumeOn(*environment_.main);
    record.set("status", std::string(rawValue(invitation.status)));
    auto saving = saveRecord(database, std::move(record));
    co_await std::move(saving);
    co_await resumeOn(*environment_.main);
}

std::string InvitationManager::decryptToken(const Bytes& sealed) const {
    if (!environment_.openEnvelope) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
    const Date current = now();
    EncryptedData envelope;
    envelope.ciphertext = sealed;
    envelope.timestamp = current;
    envelope.metadata.algorithm = EncryptionAlgorithm::aes256GCM;
    envelope.metadata.keyId = tokenKeyIdentifier;
    envelope.metadata.version = 1;
    envelope.metadata.creationDate = current;
    const Bytes opened = environment_.openEnvelope(envelope);
    std::string text(opened.begin(), opened.end());
    if (!Text::isValidUtf8(text)) return {};
    return text;
}

std::vector<PinboardInvitation> InvitationManager::readInvitationRecords(const CKQueryPage& page) const {
    std::vector<PinboardInvitation> invitations;
    for (const auto& [recordID, result] : page.matchResults) {
        if (!result.succeeded() || !result.record) continue;
        const auto id = Uuid::parse(recordID.recordName);
        if (!id) continue;
        // A record that loadInvitation would refuse is left out of the list.
        try {
            invitations.push_back(readInvitationRecord(*id, *result.record));
        } catch (const std::exception&) {
            continue;
        }
    }
    return invitations;
}

Task<void> InvitationManager::loadInvitations() {
    if (!featureFlagsEnabled()) co_return;
    const auto user = environment_.collaborationManager->currentUser();
    if (!user) co_return;
    instantiateContainerIfNeeded();
    if (!privateDatabase_) co_return;
    const std::shared_ptr<CloudKitDatabaseProtocol> database = privateDatabase_;

    const auto query = [](const char* key, std::string value) {
        CKQuery result;
        result.recordType = PinboardCloudRecords::invitationRecordType;
        result.predicate = CKEqualsPredicate{key, std::move(value)};
        return result;
    };
    std::exception_ptr failure;
    CKQueryPage sentPage;
    CKQueryPage receivedPage;
    try {
        auto sentQuery = database->queryRecords(query("invitedBy", user->id.uuidString()),
                                                PinboardCloudRecords::invitationZoneID(), std::nullopt,
                                                invitationQueryLimit);
        sentPage = co_await std::move(sentQuery);
        co_await resumeOn(*environment_.main);
        auto receivedQuery = database->queryRecords(query("email", user->email), PinboardCloudRecords::invitationZoneID(),
                                                    std::nullopt, invitationQueryLimit);
        receivedPage = co_await std::move(receivedQuery);
        co_await resumeOn(*environment_.main);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logger_.error("Failed to load invitations: {}", {pub(exceptionDescription(failure))});
        co_return;
    }
    setSentInvitations(readInvitationRecords(sentPage));
    setReceivedInvitations(readInvitationRecords(receivedPage));
}

// --- Upkeep ------------------------------------------------------------------------------

Task<void> InvitationManager::cleanupExpiredInvitations() {
    const Date current = now();
    const auto lapsed = [&](const PinboardInvitation& entry) {
        return entry.status != InvitationStatus::pending || !(entry.expiresAt > current);
    };
    std::vector<PinboardInvitation> moved;
    std::copy_if(activeInvitations_.begin(), activeInvitations_.end(), std::back_inserter(moved), lapsed);

    const Date oldestKept = current.addingTimeInterval(-expiredRetentionSeconds);
    const auto tooOld = [&](const PinboardInvitation& entry) { return entry.expiresAt < oldestKept; };
    std::vector<PinboardInvitation> expired = expiredInvitations_;
    expired.insert(expired.end(), moved.begin(), moved.end());
    std::erase_if(expired, tooOld);

    if (!moved.empty() || expired.size() != expiredInvitations_.size()) {
        changes_.announce();
        std::erase_if(activeInvitations_, lapsed);
        expiredInvitations_ = std::move(expired);
    }
    environment_.tokens->removeExpiredCacheEntries();
    logger_.info("Cleaned up {} expired invitations", {pub(static_cast<long>(moved.size()))});
    co_return;
}

bool InvitationManager::isCurrentUserMember(const SharedPinboard& pinboard) const {
    const auto user = environment_.collaborationManager->currentUser();
    if (!user) return false;
    return std::any_of(pinboard.members.begin(), pinboard.members.end(), [&](const PinboardMember& member) {
        return member.userId == user->id && member.isActive;
    });
}

void InvitationManager::writeAuditEvent(std::map<std::string, std::string> details) {
    environment_.auditLogger->logSecurityEvent(
        makePolicyAuditEvent(SecurityAuditEvent::EventType::dataAccess, now(), std::move(details)));
}

} // namespace velmora
