/*
 * Runs sync passes against an in-memory database and checks what the manager publishes, records as
 * errors and writes back. A pass has three steps, pinboards, invitations and the user's own
 * record, and each can fail without stopping the others. A failed step adds one entry to the error
 * list and leaves its earlier results in place, and the last sync date moves when the whole pass
 * succeeds. Tests put records straight into the database, queue failures for coming operations,
 * then run a pass. Between passes they advance the clock, because a pass that follows too soon is
 * refused.
 */
#include "tests/support/CollaborationManagerFixture.hpp"

namespace velmora::testing::collaboration_manager {
namespace sync_pass_tests {

class CollaborationSyncPassTest : public ManagerFixture {
protected:
    // Writes past the manager, so its lists don't know of the pinboard until a sync reads it.
    void put(const SharedPinboard& pinboard) { database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard)); }
    PinboardInvitation putInvitation(const std::string& email, const User& sender,
                                     InvitationStatus status = InvitationStatus::pending) {
        PinboardInvitation invitation =
            PinboardInvitation::make(Uuid::random(), email, PinboardRole::viewer, sender.id, {}, now());
        // The status is set after make(), which takes none, so that tests can store invitations
        // that are no longer pending.
        invitation.status = status;
        database->putRecord(PinboardCloudRecords::toCloudKitRecord(invitation));
        return invitation;
    }
    static std::vector<std::string> names(const std::vector<SharedPinboard>& pinboards) {
        std::vector<std::string> result;
        for (const auto& pinboard : pinboards) result.push_back(pinboard.name);
        return result;
    }
    // The user's record lies in the same zone as the invitations and is named by the user's id.
    std::optional<CKRecord> userRecord(const User& user) const {
        return database->storedRecord(CKRecordID{user.id.uuidString(), PinboardCloudRecords::invitationZoneID()});
    }
};

// Membership counts through an active entry, even when an inactive one for the same user comes
// first. So "inactive then active" is published with the level of its admin entry, restricted,
// while the pinboard with just an inactive entry and the stranger's are dropped. A creator needs
// no entry to be the owner.
TEST_F(CollaborationSyncPassTest, APassSortsPinboardsByTheUsersStandingAndPublishesTheirLevel) {
    SharedPinboard mine = pinboardBy(ada, "mine, no entry");
    SharedPinboard theirs = pinboardBy(bo, "theirs, active editor");
    theirs.members.push_back(memberFor(ada, PinboardRole::contributor));
    SharedPinboard inactive = pinboardBy(bo, "theirs, inactive");
    inactive.members.push_back(memberFor(ada, PinboardRole::admin, false));
    SharedPinboard firstInactive = pinboardBy(bo, "theirs, inactive then active");
    firstInactive.members.push_back(memberFor(ada, PinboardRole::viewer, false));
    firstInactive.members.push_back(memberFor(ada, PinboardRole::admin));
    SharedPinboard stranger = pinboardBy(bo, "not mine at all");
    for (const auto& pinboard : {mine, theirs, inactive, firstInactive, stranger}) put(pinboard);
    signIn(ada);

    run(manager->syncCollaborationData());

    ASSERT_EQ(manager->ownedPinboards().size(), 1u);
    EXPECT_EQ(manager->ownedPinboards()[0].name, "mine, no entry");
    EXPECT_EQ(manager->ownedPinboards()[0].accessLevel, AccessLevel::owner);
    std::map<std::string, AccessLevel> shared;
    // Keyed by name so that the comparison doesn't depend on the order in which the query returned
    // the records.
    for (const auto& pinboard : manager->sharedPinboards()) shared[pinboard.name] = pinboard.accessLevel;
    EXPECT_EQ(shared, (std::map<std::string, AccessLevel>{{"theirs, active editor", AccessLevel::editor},
                                                          {"theirs, inactive then active", AccessLevel::restricted}}));
    EXPECT_EQ(manager->lastSyncDate(), now());
    EXPECT_FALSE(manager->isSyncing());
    EXPECT_TRUE(manager->syncErrors().empty());
}

TEST_F(CollaborationSyncPassTest, InvitationsAreSortedByExactAddressThenSenderWhateverTheirStatus) {
    const PinboardInvitation toMe = putInvitation(ada.email, bo, InvitationStatus::declined);
    const PinboardInvitation toMyself = putInvitation(ada.email, ada);
    const PinboardInvitation otherCase = putInvitation("ADA@example.org", ada, InvitationStatus::expired);
    const PinboardInvitation unrelated = putInvitation("cy@example.org", bo);
    signIn(ada);
    run(manager->syncInvitations());

    std::set<Uuid> received;
    for (const auto& invitation : manager->receivedInvitations()) received.insert(invitation.id);
    std::set<Uuid> sent;
    for (const auto& invitation : manager->sentInvitations()) sent.insert(invitation.id);
    EXPECT_EQ(received, (std::set<Uuid>{toMe.id, toMyself.id}));
    EXPECT_EQ(sent, (std::set<Uuid>{otherCase.id}));
}

TEST_F(CollaborationSyncPassTest, APassTooSoonIsRefusedStepByStepAndKeepsTheLastGoodDate) {
    signIn(ada);
    run(manager->syncCollaborationData());
    const auto firstDate = manager->lastSyncDate();
    ASSERT_TRUE(firstDate.has_value());
    // Passes must be five seconds apart: after two seconds the refusal says to try again in three.
    // Each of the three steps is refused on its own, which gives three equal errors.
    advance(2);

    run(manager->syncCollaborationData());

    ASSERT_EQ(manager->syncErrors().size(), 3u);
    for (const auto& error : manager->syncErrors()) {
        EXPECT_EQ(error.errorDescription(), "Sync failed: Sync rate limited. Try again in 3 seconds.");
    }
    EXPECT_EQ(manager->lastSyncDate(), firstDate);
    EXPECT_FALSE(manager->isSyncing());

    // The pinboards step alone is refused the same way, and only logged.
    LevelledLog log("Collaboration");
    advance(1);
    run(manager->loadSharedPinboards());
    EXPECT_TRUE(log.contains("Failed to load shared pinboards: Sync rate limited. Try again in "));
}

TEST_F(CollaborationSyncPassTest, OneFailingQueryFailsOnlyItsOwnStep) {
    SharedPinboard mine = pinboardBy(ada);
    put(mine);
    signIn(ada);
    putInvitation(ada.email, bo);
    run(manager->syncInvitations());
    ASSERT_EQ(manager->receivedInvitations().size(), 1u);
    // Six seconds is past the rate limit, so the error seen below is the queued one and not a
    // refusal for coming too soon.
    advance(6);
    putInvitation(ada.email, bo);
    // The pass queries pinboards first, then invitations: the second query fails.
    database->failNext(InMemoryCloudKitDatabase::Operation::queryRecords, CKError(4, "Network failure"), 1);

    run(manager->syncCollaborationData());

    EXPECT_EQ(manager->ownedPinboards().size(), 1u);
    // The database now holds two invitations, but the failed step keeps the single one it
    // published earlier. The user record in the next check shows that the step after the failure
    // still ran.
    EXPECT_EQ(manager->receivedInvitations().size(), 1u);
    EXPECT_TRUE(userRecord(ada).has_value());
    ASSERT_EQ(manager->syncErrors().size(), 1u);
    EXPECT_EQ(manager->syncErrors()[0].errorDescription(), "Sync failed: Network failure");
    // The earlier syncInvitations() succeeded, yet a single step doesn't set the date, and no
    // whole pass has succeeded so far.
    EXPECT_FALSE(manager->lastSyncDate().has_value());
}

TEST_F(CollaborationSyncPassTest, AVanishedPinboardZoneFailsThePinboardsStepAndKeepsWhatWasShown) {
    put(pinboardBy(ada));
    signIn(ada);
    run(manager->syncCollaborationData());
    ASSERT_EQ(manager->ownedPinboards().size(), 1u);
    const auto firstDate = manager->lastSyncDate();
    database->deleteZone(PinboardCloudRecords::pinboardZoneName);
    // Invitations live outside the deleted zone, so this one must still arrive in the same pass in
    // which the pinboards step fails.
    putInvitation(ada.email, bo);
    advance(6);

    run(manager->syncCollaborationData());

    EXPECT_EQ(manager->ownedPinboards().size(), 1u);
    EXPECT_EQ(manager->receivedInvitations().size(), 1u);
    ASSERT_EQ(manager->syncErrors().size(), 1u);
    EXPECT_EQ(manager->syncErrors()[0].errorDescription(), "Sync failed: Zone not found");
    EXPECT_EQ(manager->lastSyncDate(), firstDate);
    // Editing a pinboard whose zone is gone fails with the cloud's error and changes nothing.
    SharedPinboard edited = manager->ownedPinboards().front();
    edited.name = "Renamed";
    EXPECT_THROW(run(manager->updatePinboard(edited)), CKError);
    // "Recipes" is the name the fixture gives when none is passed. The cloud write has to succeed
    // before the manager's copy changes, otherwise the list would show a name that was never
    // stored.
    EXPECT_EQ(manager->ownedPinboards().front().name, "Recipes");
}

TEST_F(CollaborationSyncPassTest, TheErrorListKeepsOnlyTheNewestFifty) {
    signIn(ada);
    for (int pass = 0; pass < 20; ++pass) {
        // One failure is queued for each step: two queries and the batch save that writes the
        // user's record.
        database->failNext(InMemoryCloudKitDatabase::Operation::queryRecords, CKError(4, "pass " + std::to_string(pass)));
        database->failNext(InMemoryCloudKitDatabase::Operation::queryRecords, CKError(4, "pass " + std::to_string(pass)));
        database->failNext(InMemoryCloudKitDatabase::Operation::batchSaveRecords,
                           CKError(4, "pass " + std::to_string(pass)));
        run(manager->syncCollaborationData());
        advance(6);
    }
    // Twenty passes with three errors each make 60, so the oldest ten are dropped: all nine from
    // passes 0 to 2 and the first from pass 3. The list therefore starts with "pass 3" and ends
    // with "pass 19".
    ASSERT_EQ(manager->syncErrors().size(), 50u);
    EXPECT_EQ(manager->syncErrors().back().errorDescription(), "Sync failed: pass 19");
    EXPECT_EQ(manager->syncErrors().front().errorDescription(), "Sync failed: pass 3");
}

TEST_F(CollaborationSyncPassTest, WithoutAUserThePassEmptiesTheListsWritesNothingAndCountsAsDone) {
    put(pinboardBy(ada));
    putInvitation(ada.email, bo);
    manager->setCollaborationEnabled(true);
    run(manager->syncCollaborationData());
    EXPECT_TRUE(manager->ownedPinboards().empty());
    EXPECT_TRUE(manager->sharedPinboards().empty());
    EXPECT_TRUE(manager->receivedInvitations().empty());
    EXPECT_TRUE(manager->sentInvitations().empty());
    // The one record counted here is the invitation put in above. A user record written by the
    // pass would make it two.
    EXPECT_EQ(database->recordCount(PinboardCloudRecords::defaultZoneName), 1u);
    EXPECT_TRUE(manager->lastSyncDate().has_value());
}

TEST_F(CollaborationSyncPassTest, TheUsersRecordCarriesItsFiveFieldsAndTheSyncTime) {
    User user = ada;
    user.deviceIds = {"laptop", "desk"};
    user.publicKey = Bytes{4, 5, 6};
    signIn(user);
    // Time moves between signing in and syncing, so lastSeen can match now() only if it is taken
    // at the sync.
    advance(12);
    run(manager->syncUserData());
    auto record = userRecord(user);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->recordType(), "User");
    EXPECT_EQ(*record->valueAs<std::string>("email"), user.email);
    EXPECT_EQ(*record->valueAs<std::string>("name"), "Ada");
    EXPECT_EQ(*record->valueAs<Bytes>("publicKey"), (Bytes{4, 5, 6}));
    auto devices = *record->valueAs<std::vector<std::string>>("deviceIds");
    // Sorted first because the order of the stored device ids is not part of what is promised.
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, (std::vector<std::string>{"desk", "laptop"}));
    EXPECT_EQ(*record->valueAs<Date>("lastSeen"), now());
    EXPECT_EQ(record->fields().size(), 5u);
}

// A page holds 100 records, so 30 of the 130 pinboards stay unread, and the single query shows
// that no further page is asked for.
TEST_F(CollaborationSyncPassTest, OnlyTheFirstPageOfAQueryIsRead) {
    for (int n = 0; n < 130; ++n) put(pinboardBy(ada, "pinboard " + std::to_string(n)));
    signIn(ada);
    run(manager->syncPinboards());
    EXPECT_EQ(manager->ownedPinboards().size(), 100u);
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::queryRecords), 1u);
}

TEST_F(CollaborationSyncPassTest, AnUnreadableRecordIsSkippedAndTheRestPublished) {
    SharedPinboard good = pinboardBy(ada, "good");
    SharedPinboard unreadable = pinboardBy(ada, "unreadable");
    put(good);
    put(unreadable);
    CKRecord broken(PinboardCloudRecords::pinboardRecordType,
                    CKRecordID{Uuid::random().uuidString(), PinboardCloudRecords::pinboardZoneID()});
    // Two different failures are set up: this record has a number where the name should be text
    // and can't be turned into a pinboard, while the other one can't be fetched at all. Just the
    // fetch failure is expected to log the line counted below.
    broken.set("name", std::int64_t{7});
    database->putRecord(broken);
    database->failReads(unreadable.id.uuidString(), CKError(11, "Unknown item"));
    signIn(ada);
    LevelledLog log("Collaboration");
    run(manager->syncPinboards());
    EXPECT_EQ(names(manager->ownedPinboards()), (std::vector<std::string>{"good"}));
    EXPECT_EQ(log.count(LogLevel::error, "Failed to fetch pinboard record: Unknown item"), 1u);
}

} // namespace sync_pass_tests
} // namespace velmora::testing::collaboration_manager
