/*
 * Checks what the manager does at the edges of its set-up: freshly built, short of collaborators,
 * switched off, without a cloud container, or with a container that holds no database. Most tests
 * build a manager of their own through the fixture and read its state and the captured log lines.
 * Operations a user asks for end in an error when the cloud is missing, whereas background passes
 * return normally and only write to the log.
 */
#include "tests/support/CollaborationManagerFixture.hpp"

#include <functional>

namespace velmora::testing::collaboration_manager {
namespace manager_state_tests {

class CollaborationManagerStateTest : public ManagerFixture {};

TEST_F(CollaborationManagerStateTest, AFreshManagerPublishesNothingAndSaysSoOnce) {
    // Opened before the manager is built, because the line it has to catch is written during
    // construction.
    LevelledLog log("Collaboration");
    auto fresh = make(std::nullopt);
    EXPECT_TRUE(fresh->sharedPinboards().empty());
    EXPECT_TRUE(fresh->ownedPinboards().empty());
    EXPECT_TRUE(fresh->receivedInvitations().empty());
    EXPECT_TRUE(fresh->sentInvitations().empty());
    EXPECT_TRUE(fresh->activeShares().empty());
    EXPECT_FALSE(fresh->currentUser().has_value());
    EXPECT_FALSE(fresh->isCollaborationEnabled());
    EXPECT_FALSE(fresh->isSyncing());
    EXPECT_FALSE(fresh->lastSyncDate().has_value());
    EXPECT_TRUE(fresh->syncErrors().empty());
    EXPECT_EQ(log.count(LogLevel::info,
                        "CollaborationManager initialized (CloudKit container deferred until collaboration enabled)"),
              1u);
    // Together with the count above, this rules out any further line in this log at any level.
    EXPECT_EQ(log.lines.size(), 1u);
    // Each manager schedules its sync on an actor of its own.
    EXPECT_NE(fresh->syncActor(), manager->syncActor());
}

TEST_F(CollaborationManagerStateTest, ACollaboratorLeftOutIsNamed) {
    CollaborationManager::Environment environment;
    // Just the main executor and the clock are supplied, so construction has to throw, and the
    // message must name the notification center as missing.
    environment.main = &main;
    environment.clock = &clock;
    try {
        CollaborationManager::make(environment);
        ADD_FAILURE() << "a manager without its collaborators was built";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("notification center"), std::string::npos);
    }
}

TEST_F(CollaborationManagerStateTest, TheContainerCheckReadsTheSwitchAfreshAndOnlyExactlyOne) {
    const std::string disabled = "Collaboration features disabled (ENABLE_COLLABORATION != 1)";
    const std::string missing =
        "[CollaborationManager] instantiateContainerIfNeeded — makeContainer returned nil (not provisioned)";
    struct Case {
        std::optional<std::string> value;
        bool testMode;
        bool withContainer;
        bool answer;
        std::size_t disabledLines;
        std::size_t missingLines;
    };
    // Test mode answers first and silently: with the switch unset and no container it logs neither
    // line. Next comes the switch, compared as exact text, so "true" and "1 " with its trailing
    // space count as off. The container is looked at last, and only its absence is logged as an
    // error.
    const Case cases[] = {
        {std::nullopt, false, true, false, 1, 0}, {"0", false, true, false, 1, 0},
        {"true", false, true, false, 1, 0},       {"1 ", false, true, false, 1, 0},
        {"1", false, false, false, 0, 1},         {"1", true, true, false, 0, 0},
        {std::nullopt, true, false, false, 0, 0}, {"1", false, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>") + (c.testMode ? " test mode" : "") +
                     (c.withContainer ? " container" : ""));
        variables.clear();
        if (c.value) variables["ENABLE_COLLABORATION"] = *c.value;
        testingMode = c.testMode;
        auto subject = make(c.withContainer ? std::optional(CollaborationCloudContainer{database}) : std::nullopt);
        LevelledLog log("Collaboration");
        // Asking twice shows that a negative answer is not remembered: each call checks and logs
        // again, so one expected line per call makes two in the log.
        for (int call = 0; call < 2; ++call) EXPECT_EQ(subject->instantiateContainerIfNeeded(), c.answer);
        EXPECT_EQ(log.count(LogLevel::debug, disabled), 2 * c.disabledLines);
        EXPECT_EQ(log.count(LogLevel::error, missing), 2 * c.missingLines);
    }
}

TEST_F(CollaborationManagerStateTest, WithoutAContainerEveryCloudOperationIsRefusedAndNothingChanges) {
    auto inert = make(std::nullopt);
    // With a user set and collaboration enabled, neither of those can be the reason for the
    // refusals below.
    inert->setCurrentUser(ada);
    inert->setCollaborationEnabled(true);
    SharedPinboard pinboard = pinboardBy(ada);
    PinboardMember member = memberFor(bo, PinboardRole::viewer);
    pinboard.members.push_back(member);
    // Addressed to ada, the current user, so a mismatch of addresses cannot be what stops the
    // acceptance.
    PinboardInvitation invitation = PinboardInvitation::make(pinboard.id, ada.email, PinboardRole::viewer, bo.id,
                                                             PinboardInvitation::Options{}, now());
    // Gives the delete operation a key it could lose; the item must still be there at the end.
    keychain->storeData(Bytes{1, 2, 3}, "encryption_key_" + pinboard.encryptionKeyId, KeychainWriteMode::addOrUpdate,
                        KeychainImplementation::fileBased);

    // Each entry creates its task only when called, so one operation is finished before the next
    // begins. The lambdas capture by reference, and the closures have to outlive the coroutines
    // made from them, which this vector ensures.
    const std::vector<std::pair<const char*, std::function<Task<void>()>>> operations = {
        {"update", [&] { return inert->updatePinboard(pinboard); }},
        {"delete", [&] { return inert->deletePinboard(pinboard); }},
        {"invite",
         [&]() -> Task<void> {
             // The task yields an invitation, so this wrapper waits for it and drops the result to
             // fit the Task<void> signature.
             auto invite = inert->inviteUser("cy@example.org", pinboard, PinboardRole::viewer, std::nullopt);
             co_await std::move(invite);
         }},
        {"accept", [&] { return inert->acceptInvitation(invitation); }},
        {"remove", [&] { return inert->removeMember(member, pinboard); }},
        {"change role", [&] { return inert->changeMemberRole(member, PinboardRole::editor, pinboard); }},
        {"share",
         [&]() -> Task<void> {
             auto share = inert->createShare(pinboard, {Permission::read}, now().addingTimeInterval(3600));
             co_await std::move(share);
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        auto error = failureOf(operation());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorCase(), CollaborationError::Case::cloudKitUnavailable);
        EXPECT_EQ(error->errorDescription(), "CloudKit is not available");
    }
    EXPECT_TRUE(inert->ownedPinboards().empty());
    EXPECT_TRUE(inert->sentInvitations().empty());
    EXPECT_TRUE(inert->activeShares().empty());
    EXPECT_TRUE(audit.events.empty());
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::batchSaveRecords), 0u);
    EXPECT_TRUE(keychain->dataItemExists("encryption_key_" + pinboard.encryptionKeyId,
                                         KeychainImplementation::fileBased));
}

TEST_F(CollaborationManagerStateTest, AContainerWithoutADatabaseRefusesRecordWorkAsUnavailable) {
    // The container exists but has no database inside, a different case from std::nullopt, and it
    // is reported with a different message from the one used when the container itself is absent.
    auto hollow = make(CollaborationCloudContainer{});
    hollow->setCurrentUser(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    PinboardInvitation invitation = PinboardInvitation::make(pinboard.id, bo.email, PinboardRole::viewer, ada.id,
                                                             PinboardInvitation::Options{}, now());
    for (auto error : {failureOf(hollow->savePinboardToCloudKit(pinboard)),
                       failureOf(hollow->saveInvitationToCloudKit(invitation)),
                       failureOf(hollow->loadPinboard(pinboard.id))}) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorDescription(), "Collaboration features are not available");
    }
}

TEST_F(CollaborationManagerStateTest, PassesWithoutTheSwitchOrAContainerOnlyLog) {
    {
        // The block closes this log before a second one of the same name is opened.
        LevelledLog log("Collaboration");
        run(manager->syncCollaborationData());
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::queryRecords), 0u);
    }
    auto inert = make(std::nullopt);
    inert->setCollaborationEnabled(true);
    LevelledLog log("Collaboration");
    bool changed = false;
    // Registered after the setter above, so that its change is not counted. The flag also catches
    // a state that was switched on and back off during a pass, which the checks at the end could
    // not see.
    auto token = inert->observeChanges([&] { changed = true; });
    // These three calls return normally, since an exception would come out of run and fail the
    // test; each leaves one error line naming its own purpose.
    run(inert->syncCollaborationData());
    run(inert->loadSharedPinboards());
    run(inert->loadActiveShares(pinboardBy(ada)));
    EXPECT_EQ(log.count(LogLevel::error, "Failed to instantiate CloudKit container for sync"), 1u);
    EXPECT_EQ(log.count(LogLevel::error, "Failed to instantiate CloudKit container for loading pinboards"), 1u);
    EXPECT_EQ(log.count(LogLevel::error, "Failed to instantiate CloudKit container for loading shares"), 1u);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(inert->isSyncing());
    EXPECT_FALSE(inert->lastSyncDate().has_value());
    // The missing container is not recorded as a sync error, so the log is the only place where it
    // shows.
    EXPECT_TRUE(inert->syncErrors().empty());
}

} // namespace manager_state_tests
} // namespace velmora::testing::collaboration_manager
