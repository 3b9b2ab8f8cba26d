/*
 * Adds an invitation manager to the collaboration manager's fixture and gives both the same clock,
 * audit log and database, so that what one stores the other can meet. A test seeds pinboards,
 * builds the invitation manager with or without a cloud container, and makes invitations from Bo
 * to a chosen user. The environment variables and the signing key live in the fixture, where a
 * test can change them.
 */
#pragma once

#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/InvitationTokens.hpp"
#include "app/crypto/EncryptionError.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_browser {

class MemoryKeys final : public InvitationSigningKeyStore {
public:
    std::optional<Bytes> readKey() override { return key; }
    void storeKey(const Bytes& value) override { key = value; }
    // Public so that a test can inspect, replace or clear the key directly. It is empty until a
    // key is stored.
    std::optional<Bytes> key;
};

// The live collaboration manager with an invitation manager beside it. The
// invitation manager's switch is off until `switchInvitationsOn()`.
class BrowserFixture : public collaboration_manager::ManagerFixture {
protected:
    std::unique_ptr<InvitationManager> makeInvitations(bool withCloud) {
        InvitationManager::Environment environment;
        environment.main = &main;
        environment.clock = &clock;
        environment.auditLogger = &audit;
        environment.collaborationManager = manager.get();
        if (withCloud) environment.container = CollaborationCloudContainer{database};
        // Opening always throws, so whatever depends on an envelope's content takes its failure
        // path.
        environment.openEnvelope = [](const EncryptedData&) -> Bytes {
            throw EncryptionError::decryptionFailed("no key opens it");
        };
        environment.isTestingMode = false;
        // The callback reads the map anew on each call, so later changes reach a manager that asks
        // again. It captures the fixture, which must outlive the manager.
        environment.environment = [this] { return invitationVariables; };
        environment.tokens = &tokens;
        auto made = std::make_unique<InvitationManager>(std::move(environment));
        drain();
        return made;
    }

    void switchInvitationsOn() {
        // Replaces the whole map, so variables a test has set before are lost.
        invitationVariables = {{"ENABLE_CLOUDKIT", "1"}, {"ENABLE_COLLABORATION", "1"}};
    }

    // Saves the pinboards and lets the manager sort them into its lists.
    void seed(const std::vector<SharedPinboard>& pinboards) {
        for (const auto& pinboard : pinboards) run(manager->savePinboardToCloudKit(pinboard));
        run(manager->syncPinboards());
    }

    // A pinboard of Bo's where Ada is an editor.
    SharedPinboard sharedWithAda(const std::string& name) const {
        // Builds a value and stores nothing; it reaches the database once it is passed to seed().
        auto pinboard = pinboardBy(bo, name);
        pinboard.members.push_back(memberFor(ada, PinboardRole::editor));
        return pinboard;
    }

    // The default end is one day ahead. A negative endsIn gives an invitation that has already run
    // out: with -1 it ended a second ago.
    PinboardInvitation invitationFor(const User& user, const SharedPinboard& pinboard, double endsIn = 86400) const {
        PinboardInvitation::Options options;
        options.invitedAt = now();
        options.expiresAt = now().addingTimeInterval(endsIn);
        return PinboardInvitation::make(pinboard.id, user.email, PinboardRole::editor, bo.id, options, now());
    }

    // Must stay above the tokens, which are built from it: members are initialised in the order of
    // their declaration.
    std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
    InvitationTokens tokens{keys, clock, *defaults};
    std::map<std::string, std::string> invitationVariables;
};

} // namespace velmora::testing::collaboration_browser
