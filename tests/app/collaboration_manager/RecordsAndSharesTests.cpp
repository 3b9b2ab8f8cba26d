/*
 * Checks how the manager writes and reads single records, what it logs, and how share links are
 * made, listed and revoked, against an in-memory database and a clock the tests move by hand.
 * Calls return work that run() drives to its end, while failureOf() turns a refusal into a value
 * whose case or text can be compared. The record tests look at the stored record or the log as
 * well as the manager's own lists. The share tests depend on order: a user signs in, links are
 * created, and time moves on before the list is loaded again.
 */
#include "tests/support/CollaborationManagerFixture.hpp"


namespace velmora::testing::collaboration_manager {
namespace records_and_shares_tests {

class CollaborationRecordsTest : public ManagerFixture {};

TEST_F(CollaborationRecordsTest, AnInvitationRecordCarriesItsFieldsByTheirStoredNames) {
    signIn(ada);
    PinboardInvitation invitation = PinboardInvitation::make(Uuid::random(), "bo@example.org",
                                                             PinboardRole::contributor, ada.id, {}, now());
    // Emptying the permissions fixes the expected bytes below: an empty list is stored as the text
    // "[]", not left out of the record.
    invitation.permissions.clear();
    invitation.status = InvitationStatus::cancelled;
    run(manager->saveInvitationToCloudKit(invitation));
    auto record = storedInvitation(invitation.id);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record->valueAs<std::string>("role"), "contributor");
    EXPECT_EQ(*record->valueAs<std::string>("status"), "cancelled");
    // An absent message has no value under its name, so a reader gets a null pointer here and not
    // an empty string.
    EXPECT_EQ(record->value("message"), nullptr);
    const Bytes permissions = *record->valueAs<Bytes>("permissions");
    EXPECT_EQ(std::string(permissions.begin(), permissions.end()), "[]");

    // Saving the same invitation again replaces the record rather than being refused.
    invitation.status = InvitationStatus::accepted;
    run(manager->saveInvitationToCloudKit(invitation));
    EXPECT_EQ(*storedInvitation(invitation.id)->valueAs<std::string>("status"), "accepted");
}

// Nobody signs in. A missing record comes back as an empty optional plus a log line, not as an
// exception, and a record that is found goes to the caller without entering the owned list.
TEST_F(CollaborationRecordsTest, LoadingAPinboardGivesNothingForAMissingRecordAndReadsWithoutAUser) {
    LevelledLog log("Collaboration");
    const Uuid missing = Uuid::random();
    EXPECT_FALSE(run(manager->loadPinboard(missing)).has_value());
    EXPECT_TRUE(log.contains("Failed to load pinboard " + missing.uuidString() + ": "));

    SharedPinboard pinboard = pinboardBy(bo);
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard));
    auto loaded = run(manager->loadPinboard(pinboard.id));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->createdBy.id, bo.id);
    EXPECT_EQ(loaded->name, pinboard.name);
    EXPECT_TRUE(manager->ownedPinboards().empty());
}

// Both calls finish after one info line each: no key is added to the manager's list, and the
// database sees neither a batch save nor a single-record fetch.
TEST_F(CollaborationRecordsTest, AKeyRequestOnlyLogs) {
    LevelledLog log("Collaboration");
    run(manager->requestEncryptionKey("pin-1", bo));
    run(manager->revokeEncryptionKeyAccess("pin-1", bo.id));
    EXPECT_TRUE(manager->encryptionKeys().empty());
    EXPECT_EQ(log.count(LogLevel::info, "Requesting encryption key pin-1 from owner"), 1u);
    EXPECT_EQ(log.count(LogLevel::info, "Revoking encryption key access for user " + bo.id.uuidString()), 1u);
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::batchSaveRecords), 0u);
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::record), 0u);
}

TEST_F(CollaborationRecordsTest, TheAnnouncementNeverWritesTheAddressToTheLog) {
    LevelledLog log("Collaboration");
    PinboardInvitation invitation =
        PinboardInvitation::make(Uuid::random(), "bo@example.org", PinboardRole::viewer, ada.id, {}, now());
    run(manager->sendInvitationNotification(invitation, pinboardBy(ada)));
    EXPECT_EQ(log.count(LogLevel::info, "Sending invitation notification to <private>"), 1u);
    EXPECT_FALSE(log.contains("bo@example.org"));
}

TEST_F(CollaborationRecordsTest, ALookupFindsTheOwnedEntryBeforeTheSharedOne) {
    SharedPinboard mine = pinboardBy(ada);
    SharedPinboard theirs = pinboardBy(bo);
    theirs.members.push_back(memberFor(ada, PinboardRole::viewer));
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(mine));
    database->putRecord(PinboardCloudRecords::toCloudKitRecord(theirs));
    signIn(ada);
    // The lookups below depend on this load, which sorts the two stored pinboards by ada's
    // standing: creator of one, viewer on the other. Each lookup then has to carry the matching
    // access level.
    run(manager->loadSharedPinboards());
    EXPECT_EQ(manager->getPinboard(mine.id)->accessLevel, AccessLevel::owner);
    EXPECT_EQ(manager->getPinboard(theirs.id)->accessLevel, AccessLevel::viewer);
    EXPECT_FALSE(manager->getPinboard(Uuid::random()).has_value());
}

class CollaborationSharesTest : public ManagerFixture {
protected:
    // The lifetime is in seconds and is added to the test clock's time at creation, so a later
    // advance() by the same amount lands exactly on the expiry.
    CollaborationShare share(const SharedPinboard& pinboard, double lifetime = 3600) {
        auto call = manager->createShare(pinboard, {Permission::read}, now().addingTimeInterval(lifetime));
        return run(std::move(call));
    }
};

TEST_F(CollaborationSharesTest, APolicyWithoutSharingRefusesTheLinkBeforeAnythingElse) {
    policy.isEnabled = true;
    policy.allowSharing = false;
    // This manager has neither a cloud container nor a user. Getting the policy message all the
    // same shows that the policy is checked ahead of both.
    auto inert = make(std::nullopt);
    SharedPinboard pinboard = pinboardBy(ada);
    auto refused = failureOf(inert->createShare(pinboard, {Permission::read}, now()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorDescription(), "Sharing is disabled by admin policy");
    ASSERT_EQ(audit.events.size(), 1u);
    EXPECT_EQ(audit.events[0].type, SecurityAuditEvent::EventType::authorization);
    EXPECT_EQ(audit.events[0].details.at("action"), "create_pinboard_share");
    EXPECT_EQ(audit.events[0].details.at("reason"), "sharing_disabled_by_policy");
    EXPECT_EQ(audit.events[0].details.at("pinboard_id"), pinboard.id.uuidString());

    // With the policy open, the next obstacle is the missing user. The refused call must leave no
    // half-made link in the list.
    policy.allowSharing = true;
    refused = failureOf(manager->createShare(pinboard, {Permission::read}, now()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::userNotInitialized);
    EXPECT_TRUE(manager->activeShares().empty());
}

TEST_F(CollaborationSharesTest, ANewLinkIsActiveUnusedAndNamedByItsOwnShareId) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    CollaborationShare created = share(pinboard);
    // A link has two identifiers: the record's id and a separate shareID, itself a valid UUID. The
    // address is built from the second, so the two must not be swapped.
    EXPECT_NE(created.shareID, created.id.uuidString());
    EXPECT_TRUE(Uuid::parse(created.shareID).has_value());
    EXPECT_EQ(created.url, "https://velmora.app/share/" + created.shareID);
    EXPECT_EQ(created.usageCount, 0);
    EXPECT_TRUE(created.isActive);
    EXPECT_FALSE(created.shareToken.has_value());
    EXPECT_EQ(created.createdBy, ada.id);
    EXPECT_EQ(manager->activeShares(), (std::vector<CollaborationShare>{created}));
    EXPECT_TRUE(audit.events.empty());
}

TEST_F(CollaborationSharesTest, ListingKeepsOnlyThePinboardsLiveLinksAndRevokingTwiceIsRefused) {
    signIn(ada);
    SharedPinboard first = pinboardBy(ada);
    SharedPinboard second = pinboardBy(ada);
    CollaborationShare kept = share(first);
    share(first, 10);
    CollaborationShare revoked = share(first);
    share(second);
    run(manager->revokeShare(revoked));
    // Of the four links, one is revoked, one belongs to the second pinboard, and the 10-second one
    // is now exactly at its expiry, which already counts as expired. That leaves the one-hour link
    // on the first pinboard.
    advance(10);

    run(manager->loadActiveShares(first));
    ASSERT_EQ(manager->activeShares().size(), 1u);
    EXPECT_EQ(manager->activeShares()[0].id, kept.id);

    // A link that has already been revoked is reported with the pinboardNotFound case, the same
    // one the error type uses for a pinboard.
    auto refused = failureOf(manager->revokeShare(revoked));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::pinboardNotFound);
    run(manager->revokeShare(kept));
    EXPECT_TRUE(manager->activeShares().empty());
}

// Ids such as "test-v1", "current_id" and those starting with "key-" give no account; the others
// get "encryption_key_" put in front. Matching respects case and starts at the beginning of the
// id, so "KEY-2024" and "old-test-v1" do get accounts.
TEST(CollaborationPinboardKeyAccount, OnlyTheHistorysOwnKeyIdsHaveNoAccount) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"test-v1", std::nullopt},
        {"current_id", std::nullopt},
        {"key-", std::nullopt},
        {"key-2024", std::nullopt},
        {"KEY-2024", "encryption_key_KEY-2024"},
        {"old-test-v1", "encryption_key_old-test-v1"},
        {"pinboard-7", "encryption_key_pinboard-7"},
    };
    for (const auto& [keyId, account] : cases) {
        EXPECT_EQ(CollaborationManager::pinboardKeyAccount(keyId), account) << keyId;
    }
}

} // namespace records_and_shares_tests
} // namespace velmora::testing::collaboration_manager
