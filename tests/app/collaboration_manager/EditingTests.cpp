/*
 * Exercises how the manager edits and deletes pinboards, checking after each call the published
 * lists, the record in the in-memory cloud database and, where they matter, notifications, audit
 * events and the keychain. The tests sign a user in, mostly seed the lists through saves and a
 * sync pass, and then act on the copy the manager published. Failures are provoked by arming the
 * database to refuse its next batch save. That has to happen after seeding, because seeding saves
 * through the same operation.
 */
#include "app/collaboration/CollaborationNotifications.hpp"
#include "tests/support/CollaborationManagerFixture.hpp"

namespace velmora::testing::collaboration_manager {
namespace editing_tests {

class CollaborationEditingTest : public ManagerFixture {
protected:
    // Fills the owned list (and, with `alsoShared`, the shared one) through a pass.
    void seedLists(const std::vector<SharedPinboard>& pinboards) {
        // Every pinboard seeded here costs one batch save, which the call count in the local edit
        // test relies on.
        for (const auto& pinboard : pinboards) run(manager->savePinboardToCloudKit(pinboard));
        run(manager->syncPinboards());
    }
};

TEST_F(CollaborationEditingTest, AnEditIsSavedOneVersionUpWithOneActivityEntryThenPublished) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    seedLists({pinboard});
    ASSERT_EQ(manager->ownedPinboards().size(), 1u);
    // Moves the clock on from the seeding time, so a modifiedAt left over from the seeding cannot
    // pass for one stamped by the edit.
    advance(30);
    std::vector<nlohmann::json> posted;
    auto observation = notifications.addObserver(CollaborationNotifications::collaborationPinboardUpdated,
                                                 [&](const Notification& n) { posted.push_back(n.userInfo); });

    // This is a copy and the manager leaves it alone, so its version and feed length stay as the
    // baseline: a listed version 1 has to be published as 2, and a feed of n entries as n + 1.
    SharedPinboard edited = manager->ownedPinboards().front();
    edited.name = "Dinners";
    run(manager->updatePinboard(edited));

    const SharedPinboard& published = manager->ownedPinboards().front();
    EXPECT_EQ(published.name, "Dinners");
    EXPECT_EQ(published.syncVersion, edited.syncVersion + 1);
    EXPECT_EQ(published.modifiedAt, now());
    ASSERT_EQ(published.activityFeed.size(), edited.activityFeed.size() + 1);
    const CollaborationActivity& entry = published.activityFeed.back();
    EXPECT_EQ(entry.action, ActivityAction::updated);
    EXPECT_EQ(entry.userId, ada.id);
    EXPECT_EQ(entry.details, (std::map<std::string, std::string>{{"name", "Dinners"}}));
    ASSERT_EQ(posted.size(), 1u);
    // The payload carries the whole pinboard as it was published, with the raised version and the
    // new feed entry, not the copy handed in by the caller.
    EXPECT_EQ(SharedPinboard::fromJson(posted.front()["pinboard"]), published);
    auto stored = storedPinboard(pinboard.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, "Dinners");
    EXPECT_EQ(stored->syncVersion, edited.syncVersion + 1);
}

TEST_F(CollaborationEditingTest, AnEditNeedsManageSettingsUnlessTheEditorCreatedThePinboard) {
    SharedPinboard pinboard = pinboardBy(ada);
    PinboardMember admin = memberFor(bo, PinboardRole::admin);
    // Only this permission goes while the role stays admin, so the refusal shows that the
    // permission set decides and not the role.
    admin.permissions.erase(Permission::manageSettings);
    pinboard.members.push_back(admin);
    signIn(bo);
    auto refused = failureOf(manager->updatePinboard(pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::insufficientPermissions);
    EXPECT_FALSE(storedPinboard(pinboard.id).has_value());

    // The creator passes whatever the member list says of them.
    pinboard.members.push_back(memberFor(ada, PinboardRole::viewer, false));
    signIn(ada);
    EXPECT_FALSE(failureOf(manager->updatePinboard(pinboard)).has_value());
    EXPECT_TRUE(storedPinboard(pinboard.id).has_value());
}

TEST_F(CollaborationEditingTest, AnEditOfAPinboardInNeitherListIsStillSavedAndAnnounced) {
    signIn(ada);
    std::size_t posted = 0;
    auto observation = notifications.addObserver(CollaborationNotifications::collaborationPinboardUpdated,
                                                 [&](const Notification&) { ++posted; });
    SharedPinboard pinboard = pinboardBy(ada);
    run(manager->updatePinboard(pinboard));
    EXPECT_TRUE(storedPinboard(pinboard.id).has_value());
    EXPECT_EQ(posted, 1u);
    // An update replaces an entry that is already listed and adds none, so saving does not bring
    // the pinboard into the list.
    EXPECT_TRUE(manager->ownedPinboards().empty());
}

TEST_F(CollaborationEditingTest, ARefusedSaveLeavesTheListsAsTheyWere) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    seedLists({pinboard});
    const SharedPinboard before = manager->ownedPinboards().front();
    database->failNext(InMemoryCloudKitDatabase::Operation::batchSaveRecords, CKError(4, "Network failure"));
    SharedPinboard edited = before;
    edited.name = "Lost";
    try {
        run(manager->updatePinboard(edited));
        // Reached only when no exception came; without this line a save wrongly reported as done
        // would pass unnoticed.
        ADD_FAILURE() << "the refused save was reported as done";
    } catch (const CKError& error) {
        EXPECT_EQ(error.code(), 4);
    }
    // Compares the whole value, so neither name, version nor feed may have moved: the lists change
    // only after the cloud has taken the save.
    EXPECT_EQ(manager->ownedPinboards().front(), before);
}

TEST_F(CollaborationEditingTest, ALocalEditReplacesTheListedEntryWithoutCloudWork) {
    signIn(ada);
    SharedPinboard owned = pinboardBy(ada);
    SharedPinboard shared = pinboardBy(bo);
    // Created by bo with ada as a member, so the pass files this pinboard under the shared list
    // and not under the owned one.
    shared.members.push_back(memberFor(ada, PinboardRole::editor));
    seedLists({owned, shared});
    ASSERT_EQ(manager->sharedPinboards().size(), 1u);

    SharedPinboard renamed = manager->sharedPinboards().front();
    renamed.name = "Theirs, renamed";
    EXPECT_TRUE(manager->applyLocalPinboardEdit(renamed));
    EXPECT_EQ(manager->sharedPinboards().front().name, "Theirs, renamed");
    // A newly made pinboard stands in neither list, so there is nothing to replace and the answer
    // is false.
    EXPECT_FALSE(manager->applyLocalPinboardEdit(pinboardBy(ada)));
    // Both saves stem from seeding two pinboards; the local edits added none.
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::batchSaveRecords), 2u);
}

TEST_F(CollaborationEditingTest, OnlyAStoredOwnerLevelDeletesAndTheHistoryKeysAreNeverTouched) {
    signIn(ada);
    struct Case {
        std::string keyId;
        bool itemDeleted;
    };
    // The first three ids keep their keychain item and the last two lose it. key-7 is kept while
    // KEY-7 is deleted, so letter case counts when an id is recognised.
    for (const Case& c : {Case{"test-v1", false}, Case{"current_id", false}, Case{"key-7", false},
                          Case{"pinboard-42", true}, Case{"KEY-7", true}}) {
        SCOPED_TRACE(c.keyId);
        SharedPinboard pinboard = pinboardBy(ada);
        pinboard.encryptionKeyId = c.keyId;
        seedLists({pinboard});
        advance(6);
        // The key now sits in two places, the manager's own map and the keychain, where
        // pinboard-42 is filed as encryption_key_pinboard-42. Deletion treats the two differently.
        manager->rememberEncryptionKey(c.keyId, SymmetricKey::random());
        const std::string account = "encryption_key_" + c.keyId;
        keychain->storeData(Bytes{7}, account, KeychainWriteMode::addOrUpdate, KeychainImplementation::fileBased);

        run(manager->deletePinboard(manager->ownedPinboards().front()));
        EXPECT_TRUE(manager->ownedPinboards().empty());
        EXPECT_FALSE(storedPinboard(pinboard.id).has_value());
        // The key in memory is dropped for each id, even where the keychain item has to stay.
        EXPECT_FALSE(manager->encryptionKeys().contains(c.keyId));
        EXPECT_EQ(keychain->dataItemExists(account, KeychainImplementation::fileBased), !c.itemDeleted);
        ASSERT_FALSE(audit.events.empty());
        EXPECT_EQ(audit.events.back().type, SecurityAuditEvent::EventType::dataAccess);
        EXPECT_EQ(audit.events.back().details, (std::map<std::string, std::string>{
                                                   {"action", "delete_shared_pinboard"},
                                                   {"pinboard_id", pinboard.id.uuidString()}}));
        keychain->deleteData(account, KeychainImplementation::fileBased, false);
    }
}

TEST_F(CollaborationEditingTest, DeletionIsRefusedBelowOwnerAndKeepsEverythingWhenTheCloudRefuses) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    // ada created this pinboard, yet that does not help her here: deletion goes by the access
    // level, while editing lets the creator through.
    pinboard.accessLevel = AccessLevel::admin;
    auto refused = failureOf(manager->deletePinboard(pinboard));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->errorCase(), CollaborationError::Case::insufficientPermissions);

    pinboard.accessLevel = AccessLevel::owner;
    seedLists({pinboard});
    manager->rememberEncryptionKey(pinboard.encryptionKeyId, SymmetricKey::random());
    // A deletion goes through the same batch operation as a save, so this refusal reaches it.
    database->failNext(InMemoryCloudKitDatabase::Operation::batchSaveRecords, CKError(4, "Network failure"));
    try {
        run(manager->deletePinboard(manager->ownedPinboards().front()));
        ADD_FAILURE() << "the refused deletion was reported as done";
    } catch (const CKError& error) {
        EXPECT_EQ(error.code(), 4);
    }
    EXPECT_EQ(manager->ownedPinboards().size(), 1u);
    // The key may go only once the cloud has confirmed the deletion; otherwise a pinboard still
    // stored there would have lost its key.
    EXPECT_TRUE(manager->encryptionKeys().contains(pinboard.encryptionKeyId));
    EXPECT_TRUE(storedPinboard(pinboard.id).has_value());
    // The audit entry is written after success, so neither the refused permission nor the failed
    // cloud call left one.
    EXPECT_TRUE(audit.events.empty());
}

} // namespace editing_tests
} // namespace velmora::testing::collaboration_manager
