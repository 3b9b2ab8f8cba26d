// The collaboration switch, test mode, the container seam and start-up: what
// the manager does with and without a cloud database.
#include "InvitationTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::invitation_switch_tests {

using invitation_test_support::InvitationFixture;
using invitation_test_support::invitationErrorOf;
using Case = InvitationError::Case;
using Cloud = InvitationFixture::Cloud;

// Builds managers under different switch values, cloud set-ups and test mode, and checks what
// start-up leaves behind and what each operation answers. Start-up consults the variables, then
// takes the container and its private database, and only then starts the hourly timer and saves
// the subscription; stopping at one step leaves the later ones undone. The variables therefore
// have to be set before the manager is made. Timer and start-up tasks go through the fixture's
// main queue, whose pending count shows whether anything was left running. Log lines are compared
// whole, so this text must match the message exactly.
constexpr const char* containerMessage =
    "[InvitationManager] instantiateContainerIfNeeded — makeContainer returned nil (not provisioned)";

// Looks for one complete line among others, so a test need not list everything start-up logs.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using InvitationSwitchTest = InvitationFixture;

TEST_F(InvitationSwitchTest, BothVariablesMustBeExactlyOne) {
    struct SwitchCase {
        const char* name;
        std::optional<std::string> cloudKit;
        std::optional<std::string> collaboration;
        bool enabled;
    };
    // Just the text "1" counts: "true" does not, and "1 " fails because nothing is trimmed. A
    // missing variable is the same as off.
    const std::vector<SwitchCase> cases{
        {"both 1", "1", "1", true},
        {"collaboration the word true", "1", "true", false},
        {"cloud kit 0", "0", "1", false},
        {"collaboration missing", "1", std::nullopt, false},
        {"cloud kit missing", std::nullopt, "1", false},
        {"a trailing space", "1 ", "1", false},
        {"empty", "", "1", false},
    };
    auto manager = make(Cloud::none, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a missing variable would keep the value of the row before, and the rows for
        // missing ones would test nothing.
        variables.clear();
        if (c.cloudKit) variables["ENABLE_CLOUDKIT"] = *c.cloudKit;
        if (c.collaboration) variables["ENABLE_COLLABORATION"] = *c.collaboration;
        // Read at every call: the same manager follows each change.
        EXPECT_EQ(manager->featureFlagsEnabled(), c.enabled);
    }
}

TEST_F(InvitationSwitchTest, WithTheSwitchOffEveryOperationIsRefusedAndNothingStarts) {
    // Set but not "1", which turns the whole switch off. It has to come before make(), since
    // start-up already asks.
    variables["ENABLE_COLLABORATION"] = "true";
    collaboration.user = ada();
    const PinboardInvitation sent = [&] {
        PinboardInvitation value = invitation();
        value.invitedBy = ada().id;
        return value;
    }();
    store(sent);

    // Lowered so that the line about gated start-up gets into the capture, and put back right
    // after construction because the level is global to the logger.
    Logger::setMinimumLevel(LogLevel::debug);
    testing::LogCapture log("Invitations");
    auto manager = make(Cloud::database);
    Logger::setMinimumLevel(LogLevel::info);
    EXPECT_TRUE(contains(log.lines(), "[InvitationManager] Initialization gated by feature flags"));
    EXPECT_FALSE(manager->runsCleanupTimer());
    EXPECT_FALSE(manager->subscriptionsSetUp());
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::saveSubscription), 0u);

    manager->setSentInvitations({sent});
    EXPECT_EQ(invitationErrorOf([&] { run(manager->processInvitationToken(signedToken(sent))); }),
              Case::featureDisabled);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(sent, std::nullopt)); }), Case::featureDisabled);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->declineInvitation(sent, std::nullopt)); }), Case::featureDisabled);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->cancelInvitation(sent)); }), Case::featureDisabled);
    // The seam takes no container while the switch is off.
    EXPECT_EQ(invitationErrorOf([&] { run(manager->loadInvitation(sent.id)); }), Case::featureDisabled);
    EXPECT_EQ(invitationErrorOf([&] { run(manager->updateInvitationStatus(sent)); }), Case::featureDisabled);
    // The one operation here that does not throw: it returns quietly, and the counts below show
    // that it asked nothing.
    run(manager->loadInvitations());

    // A database was on offer, but the switch kept the manager from taking it.
    EXPECT_FALSE(manager->hasPrivateDatabase());
    EXPECT_EQ(idsOf(manager->sentInvitations()), std::vector<Uuid>{sent.id});
    EXPECT_EQ(storedStatus(sent.id), "pending");
    EXPECT_TRUE(collaboration.accepted.empty());
    EXPECT_TRUE(audit.events.empty());
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::record), 0u);
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::queryRecords), 0u);
}

TEST_F(InvitationSwitchTest, WithoutADatabaseStartUpStopsAtTheSeamAndEveryAnswerFailsBeforeChangingAnything) {
    for (const Cloud cloud : {Cloud::none, Cloud::containerWithoutDatabase}) {
        SCOPED_TRACE(cloud == Cloud::none ? "no container" : "a container without a private database");
        collaboration.user = ada();
        // The fixture lives through both rounds. Without this the second round would find two
        // acceptances where one is expected.
        collaboration.accepted.clear();
        PinboardInvitation received = invitation();
        PinboardInvitation sent = invitation("22222222-2222-4222-8222-222222222222");
        sent.invitedBy = ada().id;
        collaboration.pinboards = {pinboard(received)};

        testing::LogCapture log("Invitations");
        auto manager = make(cloud);
        if (cloud == Cloud::none) {
            // Checked for the first set-up only, as the message reports a missing container; in
            // the other round there is one, just without a database.
            EXPECT_TRUE(contains(log.lines(), containerMessage));
        }
        EXPECT_FALSE(manager->hasPrivateDatabase());
        EXPECT_FALSE(manager->runsCleanupTimer());
        EXPECT_FALSE(manager->subscriptionsSetUp());
        // Neither a start-up task nor a timer may be left waiting on the queue.
        EXPECT_EQ(main.pendingCount(), 0u);

        manager->setSentInvitations({sent});
        manager->setReceivedInvitations({received});
        EXPECT_EQ(invitationErrorOf([&] { run(manager->cancelInvitation(sent)); }), Case::featureDisabled);
        EXPECT_EQ(invitationErrorOf([&] { run(manager->declineInvitation(received, std::nullopt)); }),
                  Case::featureDisabled);
        // Acceptance gets as far as the collaboration manager, then the status write refuses.
        EXPECT_EQ(invitationErrorOf([&] { run(manager->acceptInvitation(received, std::nullopt)); }),
                  Case::featureDisabled);
        // Shows the order inside acceptInvitation: the collaboration manager is told first and the
        // status is written after, so its call stays recorded although the whole operation fails.
        EXPECT_EQ(collaboration.accepted.size(), 1u);
        // A token that passes every check of its own fails where its record would be read.
        EXPECT_EQ(invitationErrorOf([&] { run(manager->processInvitationToken(signedToken(received))); }),
                  Case::featureDisabled);
        EXPECT_EQ(invitationErrorOf([&] { run(manager->loadInvitation(received.id)); }), Case::featureDisabled);
        run(manager->loadInvitations());

        EXPECT_EQ(idsOf(manager->sentInvitations()), std::vector<Uuid>{sent.id});
        EXPECT_EQ(idsOf(manager->receivedInvitations()), std::vector<Uuid>{received.id});
        EXPECT_TRUE(audit.events.empty());
        // A validation time is kept only when the record could be read too; passing the token's
        // own checks is not enough.
        EXPECT_TRUE(manager->tokenValidationCache().empty());
    }
}

TEST_F(InvitationSwitchTest, ACollaboratorLeftOutIsNamed) {
    // Built in test mode, so the check for missing collaborators has to come without regard to
    // that mode.
    auto withoutTokens = environment(Cloud::database, true);
    withoutTokens.tokens = nullptr;
    try {
        InvitationManager manager(std::move(withoutTokens));
        ADD_FAILURE() << "a manager without its tokens was built";
    } catch (const std::invalid_argument& error) {
        // Looks only for the part's name, leaving the rest of the wording free.
        EXPECT_NE(std::string(error.what()).find("invitation tokens"), std::string::npos);
    }
}

TEST_F(InvitationSwitchTest, TestModeSkipsEverySideEffect) {
    // With the record in place, the refusal further down cannot come from a missing record.
    store(invitation());
    testing::LogCapture log("Invitations");
    // Constructed directly, not through make(), which lets start-up run; this way the queue is
    // seen as the constructor left it.
    auto manager = std::make_unique<InvitationManager>(environment(Cloud::database, true));
    EXPECT_EQ(main.pendingCount(), 0u) << "no start-up task is posted";
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"[InvitationManager] Skipping init side effects in test mode (Tier 3 guard)"});

    // Calling the set-up by hand must not get round test mode either.
    run(manager->setupInvitationSystem());
    EXPECT_TRUE(contains(log.lines(), "[InvitationManager] setupInvitationSystem suppressed in test mode"));
    EXPECT_FALSE(manager->runsCleanupTimer());
    // Nor does the seam take the container.
    EXPECT_EQ(invitationErrorOf([&] { run(manager->loadInvitation(invitation().id)); }), Case::featureDisabled);
    EXPECT_FALSE(manager->hasPrivateDatabase());
}

TEST_F(InvitationSwitchTest, StartUpWithADatabaseSavesTheQuerySubscriptionOnce) {
    testing::LogCapture log("Invitations");
    auto manager = make(Cloud::database);
    EXPECT_TRUE(manager->hasPrivateDatabase());
    EXPECT_TRUE(manager->runsCleanupTimer());
    EXPECT_TRUE(manager->subscriptionsSetUp());
    EXPECT_TRUE(contains(log.lines(), "Set up CloudKit invitation subscriptions"));

    CKDatabaseSubscription expected;
    expected.subscriptionID = "invitation-updates";
    expected.shouldSendContentAvailable = true;
    expected.queryRecordType = "PinboardInvitation";
    expected.firesOnRecordCreation = true;
    expected.firesOnRecordUpdate = true;
    expected.firesOnRecordDeletion = true;
    EXPECT_EQ(database->subscriptions(), std::vector<CKDatabaseSubscription>{expected});

    // The manager remembers that the subscription is saved, so a second call returns without
    // reaching the database and the count stays at 1.
    run(manager->setupCloudKitSubscriptions());
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::saveSubscription), 1u);
}

TEST_F(InvitationSwitchTest, AFailedSubscriptionSaveIsLoggedAndTriedAgainLater) {
    // Applies to the next save only, which is why the later call can succeed.
    database->failNext(InMemoryCloudKitDatabase::Operation::saveSubscription, CKError(4, "The network is down"));
    testing::LogCapture log("Invitations");
    auto manager = make(Cloud::database);
    EXPECT_FALSE(manager->subscriptionsSetUp());
    EXPECT_TRUE(contains(log.lines(), "Failed to set up CloudKit subscriptions: The network is down"));
    EXPECT_TRUE(database->subscriptions().empty());
    EXPECT_TRUE(manager->runsCleanupTimer()) << "the timer does not wait for the subscription";

    // After a failure the flag stays false, so this call tries the save again instead of returning
    // early.
    run(manager->setupCloudKitSubscriptions());
    EXPECT_TRUE(manager->subscriptionsSetUp());
    EXPECT_EQ(database->subscriptions().size(), 1u);
}

TEST_F(InvitationSwitchTest, TheCleanUpRunsEveryHourUntilTheManagerGoes) {
    testing::LogCapture log("Invitations");
    auto manager = make(Cloud::database);
    PinboardInvitation accepted = invitation();
    // Accepted entries move whatever their end time, so the first run is sure to have something to
    // do.
    accepted.status = InvitationStatus::accepted;
    manager->setActiveInvitations({accepted});

    // One second short of the hour nothing has run; the second added below completes the 3600.
    main.advance(std::chrono::seconds(3599));
    EXPECT_EQ(manager->activeInvitations().size(), 1u);
    main.advance(std::chrono::seconds(1));
    EXPECT_TRUE(manager->activeInvitations().empty());
    EXPECT_EQ(idsOf(manager->expiredInvitations()), std::vector<Uuid>{accepted.id});

    main.advance(std::chrono::seconds(3600));
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cleaned up 1 expired invitations"), 1);
    // The timer repeats: the second hour finds nothing to move and still logs, with the number 0.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Cleaned up 0 expired invitations"), 1);

    manager.reset();
    // Destroying the manager must take its timer off the queue. The two further hours below would
    // otherwise call into an object that no longer exists.
    EXPECT_EQ(main.pendingCount(), 0u);
    main.advance(std::chrono::seconds(7200));
}

} // namespace velmora::invitation_switch_tests
