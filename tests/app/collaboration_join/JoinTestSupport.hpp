/*
 * Gives the join tests a signed-in user, stored pinboards and invitations, signed tokens and a
 * model to act on. Records written by the helpers go into the database that the invitation manager
 * reads, and tokens are signed by the object that manager is given. A test usually stores its
 * data, builds a model, and runs each action through act(), which empties the executors before it
 * returns. What the model reports back is gathered in closes and joined, and audit events can be
 * counted by action.
 */
#pragma once

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "tests/app/collaboration_invitations/InvitationTestSupport.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::join_test_support {

// A live collaboration manager and a real invitation manager over the same
// in-memory cloud database, with real signed tokens; the join window's model
// over both.
class JoinFlowFixture : public testing::collaboration_manager::ManagerFixture {
protected:
    JoinFlowFixture() {
        variables["ENABLE_CLOUDKIT"] = "1";
        signIn(ada);
    }

    // Builds the manager on first use and returns the same one afterwards, so a test can still
    // change the variables or the database before the first call. The drain lets any work queued
    // during construction finish before the caller goes on.
    InvitationManager& invitations() {
        if (!invitationManager) {
            InvitationManager::Environment environment;
            environment.main = &main;
            environment.clock = &clock;
            environment.auditLogger = &audit;
            environment.collaborationManager = manager.get();
            environment.container = CollaborationCloudContainer{database};
            environment.openEnvelope = [this](const EncryptedData& envelope) { return opener.open(envelope); };
            environment.isTestingMode = false;
            // Reads the variables when called, not when the manager is built, so later changes by
            // a test are visible through it.
            environment.environment = [this] { return variables; };
            environment.tokens = &tokens;
            invitationManager = std::make_unique<InvitationManager>(std::move(environment));
            drain();
        }
        return *invitationManager;
    }

    std::shared_ptr<JoinPinboardModel> makeModel(std::optional<std::string> prefilled = std::nullopt) {
        JoinPinboardModel::Inputs inputs;
        inputs.clock = &clock;
        inputs.invitationManager = &invitations();
        inputs.collaborationManager = manager;
        // Both callbacks capture the fixture, so a model must not call them after the fixture is
        // gone.
        inputs.onClose = [this] { ++closes; };
        inputs.onJoined = [this](Uuid id) { joined.push_back(id); };
        inputs.prefilledToken = std::move(prefilled);
        return JoinPinboardModel::make(std::move(inputs));
    }

    // Starts a model action as the widget does and runs the executors dry.
    void act(Task<void> task) {
        // The result is read only after the drain, once the task has had its chance to finish.
        auto handle = spawn(main, std::move(task));
        drain();
        handle.result();
    }

    // A pinboard the manager holds: stored in the cloud, then loaded (past the
    // manager's limit on how often it loads).
    SharedPinboard holdPinboard(SharedPinboard pinboard) {
        run(manager->savePinboardToCloudKit(pinboard));
        advance(10);
        run(manager->loadSharedPinboards());
        // This is the caller's own value, not the copy the manager loaded.
        return pinboard;
    }

    // A pending invitation for Ada, stored as the invitation manager reads it.
    PinboardInvitation storeInvitation(const SharedPinboard& pinboard, PinboardRole role = PinboardRole::editor) {
        PinboardInvitation invitation;
        invitation.id = Uuid::random();
        invitation.pinboardId = pinboard.id;
        invitation.email = ada.email;
        invitation.role = role;
        invitation.permissions = defaultPermissions(role);
        invitation.invitedBy = bo.id;
        // Invited a minute ago and valid for 7 * 86400 = 604800 seconds, so the invitation is open
        // now and expires once a test moves the clock on by a week.
        invitation.invitedAt = now().addingTimeInterval(-60);
        invitation.expiresAt = now().addingTimeInterval(7 * 86400);
        invitation.status = InvitationStatus::pending;
        invitation.token = "stored-" + invitation.id.uuidString();
        CKRecord record = PinboardCloudRecords::toCloudKitRecord(invitation);
        // The stored record must carry the token only in sealed form, which the opener handed to
        // the manager can open. The returned invitation keeps the plain token.
        record.remove("token");
        record.set("encryptedToken", invitation_test_support::TokenOpener::seal(invitation.token));
        database->putRecord(record);
        return invitation;
    }

    // The token's life is counted from the fixture's clock and is separate from the invitation's:
    // by default it ends after one day, while a stored invitation lasts seven. A negative validFor
    // gives a token that has already expired.
    std::string signedToken(const PinboardInvitation& invitation, double validFor = 86400) {
        TokenPayload payload;
        payload.invitationId = invitation.id;
        payload.pinboardId = invitation.pinboardId;
        payload.email = invitation.email;
        payload.issuedAt = now();
        payload.expiresAt = now().addingTimeInterval(validFor);
        return tokens.signToken(payload);
    }

    std::size_t auditCount(const std::string& action) const {
        std::size_t n = 0;
        // Events without an "action" detail are passed over.
        for (const auto& event : audit.events) {
            const auto found = event.details.find("action");
            n += found != event.details.end() && found->second == action ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<invitation_test_support::MemorySigningKeyStore> keys =
        std::make_shared<invitation_test_support::MemorySigningKeyStore>();
    InvitationTokens tokens{keys, clock, *defaults};
    invitation_test_support::TokenOpener opener;
    // Declared after tokens and opener, which it refers to. Members are destroyed in reverse
    // order, so the manager goes before them.
    std::unique_ptr<InvitationManager> invitationManager;
    int closes = 0;
    std::vector<Uuid> joined;
};

} // namespace velmora::join_test_support
