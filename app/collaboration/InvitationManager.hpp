#pragma once

#include "app/cloudkit/CloudKitDatabaseProtocol.hpp"
#include "app/collaboration/CollaborationCloudContainer.hpp"
#include "app/collaboration/CollaborationManagerProtocol.hpp"
#include "app/collaboration/InvitationDetails.hpp"
#include "app/collaboration/InvitationError.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class SecurityAuditSink;

// Answers pinboard invitations: reads invitation records from the user's
// private cloud database and writes their status back, turns a carried token
// into the details the join sheet shows, accepts, declines and cancels, and
// keeps four published lists of invitations for the pinboard views.
//
// It works only while the collaboration switch is on (ENABLE_CLOUDKIT and
// ENABLE_COLLABORATION both "1", read at every call) and a private database
// is present. The program provisions no cloud container, so in the running
// application every cloud step stops with featureDisabled or does nothing;
// tests hand a container in.
//
// Every answer writes one dataAccess audit event, and only after all of its
// checks have passed and its cloud write has succeeded: a refusal or a failed
// write leaves the lists, the record and the audit log as they were.
//
// Runs on the main executor: every member is called there and every await
// comes back there. Other work may run at each await; list removals read the
// list afresh when they run.
class InvitationManager {
public:
    static constexpr const char* subscriptionID = "invitation-updates";
    static constexpr const char* inviterPlaceholderName = "Unknown User";
    // The key identifier stored tokens are sealed under.
    static constexpr const char* tokenKeyIdentifier = "invitation";
    // The executor fires on time: there is no tolerance to give.
    static constexpr std::chrono::seconds cleanupInterval{3600};
    // How long a lapsed invitation stays listed after its end.
    static constexpr double expiredRetentionSeconds = 2592000;
    static constexpr int invitationQueryLimit = 100;

    using EnvironmentReader = std::function<std::map<std::string, std::string>()>;
    // Opens a sealed envelope; the application passes its encryption manager's.
    using EnvelopeOpener = std::function<Bytes(const EncryptedData&)>;

    struct Environment {
        Executor* main{};
        const Clock* clock{};
        SecurityAuditSink* auditLogger{};
        CollaborationManagerProtocol* collaborationManager{};
        // The cloud container the seam provisions from: absent in the application.
        std::optional<CollaborationCloudContainer> container{};
        // Required to read a record's token; without it every read fails.
        EnvelopeOpener openEnvelope{};
        // Test mode switches off every side effect of construction and
        // start-up. Absent: the keychain front's test mode.
        std::optional<bool> isTestingMode{};
        // Absent: the process environment.
        EnvironmentReader environment{};
        InvitationTokens* tokens{};
    };

    // Builds the manager and, outside test mode with the switch on, starts
    // its start-up work on the main executor.
    explicit InvitationManager(Environment environment);
    ~InvitationManager();
    InvitationManager(const InvitationManager&) = delete;
    InvitationManager& operator=(const InvitationManager&) = delete;

    // --- Published state ---------------------------------------------------------
    // Invitations in play; the clean-up keeps only pending ones before their end.
    const std::vector<PinboardInvitation>& activeInvitations() const { return activeInvitations_; }
    // Invitations the signed-in user sent.
    const std::vector<PinboardInvitation>& sentInvitations() const { return sentInvitations_; }
    // Invitations addressed to the signed-in user.
    const std::vector<PinboardInvitation>& receivedInvitations() const { return receivedInvitations_; }
    // What the clean-up moved out of the active list, until 30 days after its end.
    const std::vector<PinboardInvitation>& expiredInvitations() const { return expiredInvitations_; }
    // The views bind to the lists; each setter announces the change first.
    void setActiveInvitations(std::vector<PinboardInvitation> invitations);
    void setSentInvitations(std::vector<PinboardInvitation> invitations);
    void setReceivedInvitations(std::vector<PinboardInvitation> invitations);
    void setExpiredInvitations(std::vector<PinboardInvitation> invitations);
    // Calls `observer` before each change of the lists, until the token goes.
    [[nodiscard]] ObservationToken observeChanges(std::function<void()> observer) {
        return changes_.observe(std::move(observer));
    }

    bool subscriptionsSetUp() const { return subscriptionsSetUp_; }
    bool hasPrivateDatabase() const { return privateDatabase_ != nullptr; }
    bool runsCleanupTimer() const { return cleanupFire_ != nullptr; }

    // --- Switch, container, start-up ------------------------------------------------
    // ENABLE_CLOUDKIT and ENABLE_COLLABORATION both exactly "1"; read afresh.
    bool featureFlagsEnabled() const;
    // Takes the container and its private database when none is held yet,
    // outside test mode and with the switch on; logs when there is none.
    void instantiateContainerIfNeeded();
    // With a database: the hourly clean-up timer and the record subscription.
    Task<void> setupInvitationSystem();
    // Saves the "invitation-updates" subscription once; a failure is logged
    // and tried again at the next call.
    Task<void> setupCloudKitSubscriptions();

    // --- Answers -----------------------------------------------------------------------
    // The join sheet's details for a carried token: switch, format, attempt
    // limit, signature and end, the record, its state, its pinboard.
    Task<InvitationDetails> processInvitationToken(std::string token);
    // `password` is needed when the pinboard is password-protected; a missing
    // or wrong one fails with userNotAuthenticated before anything changes.
    Task<void> acceptInvitation(PinboardInvitation invitation, std::optional<std::string> password);
    // Allowed whatever the invitation's state and end.
    Task<void> declineInvitation(PinboardInvitation invitation, std::optional<std::string> reason);
    // Only by the invitation's sender.
    Task<void> cancelInvitation(PinboardInvitation invitation);
    // Checks `password` against the share password of the invitation's
    // pinboard: userNotAuthenticated when it does not match (or the pinboard
    // keeps no verifier). The invitation is looked up in the lists, else read
    // from its record; a pinboard the collaboration manager does not hold
    // fails with pinboardNotFound.
    Task<void> validateInvitationPassword(Uuid invitationId, std::string password);
    // Logs the decline; sends nothing and never fails.
    Task<void> notifyInvitationDeclined(PinboardInvitation invitation, std::optional<std::string> reason);

    // --- Token checks ---------------------------------------------------------------------
    // The carried-token format; invalidTokenFormat.
    void validateTokenFormat(std::string_view token) const;
    // Counts one attempt; rateLimitExceeded.
    void checkTokenValidationRateLimit(std::string_view token);
    // The signature and end of a signed token, then the record it names; the
    // token's validation time goes into the cache.
    Task<PinboardInvitation> validateAndDecodeToken(std::string token);
    SecureBytes getTokenSigningKey();
    std::map<std::string, Date> tokenValidationCache() const;

    // --- Records -------------------------------------------------------------------------------
    // The invitation of the record named by `id` in the default zone:
    // featureDisabled without a database, invalidInvitationData for a
    // missing or unreadable required field; the database's and the token
    // opener's errors pass through.
    Task<PinboardInvitation> loadInvitation(Uuid id);
    // Writes the invitation's status into its record's "status" field.
    Task<void> updateInvitationStatus(PinboardInvitation invitation);
    // Opens a stored token; bytes that open to no UTF-8 text give "".
    std::string decryptToken(const Bytes& sealed) const;
    // Fills sentInvitations and receivedInvitations from the invitations the
    // signed-in user sent and those addressed to the user's address (at most
    // 100 each). A failed query is logged and changes nothing; a record that
    // does not read is left out.
    Task<void> loadInvitations();

    // --- Upkeep ------------------------------------------------------------------------------------
    // Moves every entry of activeInvitations that is no longer pending or
    // whose end has come to expiredInvitations, drops those ended more than
    // 30 days ago, and forgets cached validations older than 300 seconds.
    Task<void> cleanupExpiredInvitations();
    // Whether the signed-in user is an active member of `pinboard`.
    bool isCurrentUserMember(const SharedPinboard& pinboard) const;

private:
    Date now() const;
    bool isTestingMode() const { return *environment_.isTestingMode; }
    void startCleanupTimer();
    void scheduleNextCleanup();
    // The invitation of a fetched record named by `id`.
    PinboardInvitation readInvitationRecord(const Uuid& id, const CKRecord& record) const;
    std::vector<PinboardInvitation> readInvitationRecords(const CKQueryPage& page) const;
    // The check both password paths share; logs first.
    void checkSharePassword(const Uuid& invitationId, const SharedPinboard& pinboard,
                            const std::string& password) const;
    void removeInvitation(std::vector<PinboardInvitation>& list, const Uuid& id);
    void writeAuditEvent(std::map<std::string, std::string> details);
    static CKRecordID recordIDFor(const Uuid& id);

    const Logger logger_{"Invitations"};
    Environment environment_;
    ChangeAnnouncer changes_;
    std::vector<PinboardInvitation> activeInvitations_;
    std::vector<PinboardInvitation> sentInvitations_;
    std::vector<PinboardInvitation> receivedInvitations_;
    std::vector<PinboardInvitation> expiredInvitations_;
    std::optional<CollaborationCloudContainer> invitationContainer_;
    std::shared_ptr<CloudKitDatabaseProtocol> privateDatabase_;
    bool subscriptionsSetUp_{};
    // The repeating clean-up: each firing schedules the next. The timer holds
    // the function weakly, so nothing fires once the manager is gone.
    std::shared_ptr<std::function<void()>> cleanupFire_;
    TimerHandle cleanupTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
