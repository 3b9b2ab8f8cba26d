#pragma once

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmora::testing::collaboration_members {

using collaboration_manager::ManagerFixture;

class MemorySigningKeys final : public InvitationSigningKeyStore {
public:
    std::optional<Bytes> readKey() override { return key; }
    void storeKey(const Bytes& value) override { key = value; }
    std::optional<Bytes> key;
};

// The live collaboration manager with a real invitation manager beside it,
// both over the one in-memory cloud database, the cloud switches on.
class MembersFixture : public ManagerFixture {
protected:
    MembersFixture() {
        variables["ENABLE_CLOUDKIT"] = "1";
        InvitationManager::Environment environment;
        environment.main = &main;
        environment.clock = &clock;
        environment.auditLogger = &audit;
        environment.collaborationManager = manager.get();
        environment.container = CollaborationCloudContainer{database};
        // Records written by the collaboration manager carry no sealed token.
        environment.openEnvelope = [](const EncryptedData& envelope) { return envelope.ciphertext; };
        environment.isTestingMode = false;
        environment.environment = [this] { return variables; };
        environment.tokens = &tokens;
        invitations = std::make_unique<InvitationManager>(std::move(environment));
        drain();
    }

    // The pinboard stored in the cloud and read into the manager's lists.
    void hold(const SharedPinboard& pinboard) {
        database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
        run(manager->syncPinboards());
    }

    // A pending invitation from `sender` stored in the cloud.
    PinboardInvitation storedInvitation(const SharedPinboard& pinboard, const User& sender, std::string email,
                                        double sentSecondsAgo = 60) {
        PinboardInvitation::Options options;
        options.invitedAt = now().addingTimeInterval(-sentSecondsAgo);
        PinboardInvitation invitation =
            PinboardInvitation::make(pinboard.id, std::move(email), PinboardRole::editor, sender.id, options, now());
        database->putRecord(PinboardCloudRecords::toCloudKitRecord(invitation));
        return invitation;
    }

    std::shared_ptr<MemorySigningKeys> keys = std::make_shared<MemorySigningKeys>();
    InvitationTokens tokens{keys, clock, *defaults};
    std::unique_ptr<InvitationManager> invitations;
};

// Catches what the model announces, so a test can tell it was told.
struct Announcements {
    template <typename Model>
    explicit Announcements(Model& model) : token(model.observeChanges([this] { ++count; })) {}
    int count = 0;
    ObservationToken token;
};

} // namespace velmora::testing::collaboration_members
