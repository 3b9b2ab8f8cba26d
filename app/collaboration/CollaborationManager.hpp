#pragma once

#include "app/collaboration/CollaborationCloudContainer.hpp"
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationInvitationRateLimiter.hpp"
#include "app/collaboration/CollaborationManagerProtocol.hpp"
#include "app/collaboration/CollaborationPinboardPolicy.hpp"
#include "app/collaboration/CollaborationShare.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/SyncActor.hpp"
#include "app/collaboration/User.hpp"
#include "app/model/SecurityAuditEvent.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"
#include "app/security/policy/AdminPolicy.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class KeychainManager;
class NotificationCenter;
class SecurityAuditSink;
class UserDefaults;

// The collaboration service: the user's shared pinboards, the invitations sent
// and received, the share links, the collaboration user and the sync status,
// read from and written to the user's private cloud database.
//
// Nothing provisions a cloud container in this program, so the running app
// holds the inert manager instead, and a manager built without a container
// answers every cloud operation with its "not available" error or a log line.
// Tests hand in a container over the in-memory database.
//
// Runs on the main executor: every member is called there and every await
// comes back there. Each operation works on a copy of the pinboard it is
// given, writes the copy to the cloud first and changes the published lists
// only after the cloud took it. Sync steps run through the manager's own
// SyncActor and hold the manager weakly.
class CollaborationManager final : public CollaborationManagerProtocol,
                                   public std::enable_shared_from_this<CollaborationManager> {
public:
    static constexpr std::int64_t maxInvitationsPerHour = 10;
    static constexpr std::int64_t maxPinboardsPerUser = 50;
    static constexpr std::int64_t maxMembersPerPinboard = 100;
    static constexpr std::int64_t maxSyncErrors = 50;
    // Where the invitation history is kept between runs, so that the hourly
    // limit cannot be reset by restarting: a dictionary from address to dates.
    static constexpr const char* invitationHistoryKey = "invitationRateLimit";
    static constexpr const char* defaultShareLinkBase = "https://velmora.app";

    struct Environment {
        Executor* main{};
        const Clock* clock{};
        NotificationCenter* notifications{};
        UserDefaults* defaults{};
        SecurityAuditSink* audit{};
        // The administrator policy in force, asked afresh at every use.
        std::function<AdminPolicy()> effectivePolicy{};
        // Deletes the keychain items of pinboard keys.
        KeychainManager* keychain{};
        // Where the sync actor keeps its books; absent: a serial queue of the manager's own.
        Executor* actorExecutor{};
        // The keychain's test mode, in which the cloud is never reached.
        std::function<bool()> isTestingMode{};
        // The process environment, read afresh at every container check.
        std::function<std::map<std::string, std::string>()> environment{};
        // Absent in the running application.
        std::optional<CollaborationCloudContainer> container{};
        // The https origin share links are made under.
        std::string shareLinkBase{defaultShareLinkBase};
    };

    // Throws std::invalid_argument naming a missing collaborator.
    static std::shared_ptr<CollaborationManager> make(Environment environment);
    ~CollaborationManager() override;
    CollaborationManager(const CollaborationManager&) = delete;
    CollaborationManager& operator=(const CollaborationManager&) = delete;

    // --- Published state ---------------------------------------------------------------
    bool isCollaborationEnabled() const override { return isCollaborationEnabled_; }
    std::optional<User> currentUser() const override { return currentUser_; }
    std::vector<SharedPinboard> sharedPinboards() const override { return sharedPinboards_; }
    const std::vector<SharedPinboard>& ownedPinboards() const { return ownedPinboards_; }
    const std::vector<PinboardInvitation>& receivedInvitations() const { return receivedInvitations_; }
    const std::vector<PinboardInvitation>& sentInvitations() const { return sentInvitations_; }
    const std::vector<CollaborationShare>& activeShares() const { return activeShares_; }
    bool isSyncing() const { return isSyncing_; }
    const std::optional<Date>& lastSyncDate() const { return lastSyncDate_; }
    const std::vector<CollaborationError>& syncErrors() const { return syncErrors_; }
    ObservationToken observeChanges(std::function<void()> observer) override;

    // Set by whoever sets collaboration up (nothing in this program does).
    void setCurrentUser(std::optional<User> user);
    void setCollaborationEnabled(bool enabled);
    // The users known by id, read to find members by address.
    void cacheUser(User user);
    const std::map<Uuid, User>& userCache() const { return userCache_; }
    const InvitationHistory& invitationRateLimit() const { return invitationRateLimit_; }
    const std::map<std::string, SymmetricKey>& encryptionKeys() const { return encryptionKeys_; }
    // A key the pinboard's owner shared; nothing in this program adds one.
    void rememberEncryptionKey(std::string keyId, SymmetricKey key);
    const std::shared_ptr<SyncActor>& syncActor() const { return syncActor_; }

    CollaborationPinboardPolicy collaborationPolicy() const { return {maxPinboardsPerUser, maxMembersPerPinboard}; }
    static CollaborationInvitationRateLimiter invitationRateLimiter() { return {}; }

    // True only with collaboration switched on (ENABLE_COLLABORATION exactly
    // "1"), outside test mode, and with a container at hand. Never cached.
    bool instantiateContainerIfNeeded() const;

    // --- Editing -------------------------------------------------------------------------
    // Needs manageSettings. Saves a copy one version up with an "updated"
    // activity entry, then replaces it in the lists and posts
    // "collaborationPinboardUpdated".
    Task<void> updatePinboard(SharedPinboard pinboard);
    // Replaces the first entry with the id, owned list first; false when neither holds one.
    bool applyLocalPinboardEdit(const SharedPinboard& pinboard);
    // Only with the stored access level owner. Deletes the record, forgets the
    // key (its keychain item too) and drops the pinboard from both lists.
    Task<void> deletePinboard(SharedPinboard pinboard);

    // --- Invitations and membership ------------------------------------------------------
    Task<PinboardInvitation> inviteUser(std::string email, SharedPinboard pinboard, PinboardRole role,
                                        std::optional<std::string> message);
    Task<void> acceptInvitation(PinboardInvitation invitation) override;
    Task<void> removeMember(PinboardMember member, SharedPinboard pinboard);
    Task<void> changeMemberRole(PinboardMember member, PinboardRole newRole, SharedPinboard pinboard);

    // --- Sync ----------------------------------------------------------------------------
    // One pass: pinboards, invitations and the user's record side by side.
    // Never throws; the outcome is in the published state.
    Task<void> syncCollaborationData();
    Task<void> syncPinboards();
    Task<void> syncInvitations();
    Task<void> syncUserData();
    // (owned, shared), each copy given the current user's access level; the
    // pinboards of others where the user has no active entry are dropped.
    std::pair<std::vector<SharedPinboard>, std::vector<SharedPinboard>>
    categorizeUserPinboards(const std::vector<SharedPinboard>& pinboards) const;

    // --- Records, keys and lookups ---------------------------------------------------------
    Task<void> savePinboardToCloudKit(SharedPinboard pinboard);
    Task<void> saveInvitationToCloudKit(PinboardInvitation invitation);
    // Nothing when the record is missing (logged) or does not read.
    Task<std::optional<SharedPinboard>> loadPinboard(Uuid id);
    // Only logs: no request leaves the process.
    Task<void> requestEncryptionKey(std::string keyId, User owner);
    // Only logs.
    Task<void> revokeEncryptionKeyAccess(std::string keyId, Uuid userId);
    // Posts "collaborationInvitationReceived" inside the process.
    Task<void> sendInvitationNotification(PinboardInvitation invitation, SharedPinboard pinboard);
    // The pinboards step alone; failures only reach the log.
    Task<void> loadSharedPinboards() override;
    std::optional<SharedPinboard> getPinboard(const Uuid& id) const override;

    // --- Share links -----------------------------------------------------------------------
    Task<CollaborationShare> createShare(SharedPinboard pinboard, std::set<Permission> permissions,
                                         Date expirationDate);
    Task<void> loadActiveShares(SharedPinboard pinboard);
    Task<void> revokeShare(CollaborationShare share);
    // "encryption_key_" + id, except for the local history's own key ids
    // ("test-v1", "current_id", and any beginning with "key-").
    static std::optional<std::string> pinboardKeyAccount(const std::string& keyId);

private:
    explicit CollaborationManager(Environment environment);

    Date now() const;
    std::shared_ptr<CloudKitDatabaseProtocol> privateDatabase() const;
    // The database of the record operations: collaborationUnavailable without one.
    std::shared_ptr<CloudKitDatabaseProtocol> requirePrivateDatabase() const;
    CollaborationActivity activity(const SharedPinboard& pinboard, ActivityAction action,
                                   std::map<std::string, std::string> details) const;
    void audit(SecurityAuditEvent::EventType type, std::map<std::string, std::string> details) const;
    void persistInvitationHistory() const;
    void replaceOwned(const SharedPinboard& pinboard);
    void announce() const { changes_.announce(); }
    // Runs one sync step's work through the actor, with the user as the step starts.
    using StepWork = Task<void> (*)(std::weak_ptr<CollaborationManager>, std::optional<User>);
    Task<void> runStep(SyncType type, StepWork work);
    // The step's work once the actor lets it run.
    static Task<void> pinboardsWork(std::weak_ptr<CollaborationManager> weak, std::optional<User> snapshot);
    static Task<void> invitationsWork(std::weak_ptr<CollaborationManager> weak, std::optional<User> snapshot);
    static Task<void> userDataWork(std::weak_ptr<CollaborationManager> weak, std::optional<User> snapshot);

    const Logger logger_{"Collaboration"};
    Environment environment_;
    std::shared_ptr<Executor> ownActorExecutor_;
    ChangeAnnouncer changes_;

    std::vector<SharedPinboard> sharedPinboards_;
    std::vector<SharedPinboard> ownedPinboards_;
    std::vector<PinboardInvitation> receivedInvitations_;
    std::vector<PinboardInvitation> sentInvitations_;
    std::vector<CollaborationShare> activeShares_;
    std::optional<User> currentUser_;
    bool isCollaborationEnabled_ = false;
    bool isSyncing_ = false;
    std::optional<Date> lastSyncDate_;
    std::vector<CollaborationError> syncErrors_;

    std::map<Uuid, User> userCache_;
    std::map<std::string, SymmetricKey> encryptionKeys_;
    std::shared_ptr<SyncActor> syncActor_;
    InvitationHistory invitationRateLimit_;
};

} // namespace velmora
