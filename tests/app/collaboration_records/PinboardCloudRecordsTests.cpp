/*
 * Writes pinboards, invitations and users as CloudKit records, damages or drops some of their
 * fields, and checks what reading gives back. The samples come from a shared header; a test turns
 * one into a CKRecord, may send it through an in-memory database, and reads it with sharedPinboard
 * or pinboardInvitation. An empty optional from those readers means the record was rejected. A bad
 * required field rejects the whole record, while a bad optional or JSON field falls back to a
 * default and leaves its neighbours alone. Users are checked in the writing direction.
 */
#include "app/cloudkit/InMemoryCloudKitDatabase.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "support/TemporaryFolder.hpp"

#include "CollaborationRecordSamples.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace pinboard_cloud_records_tests {

using namespace testing::collaboration_samples;
namespace Records = PinboardCloudRecords;

// Fixed, so the date given to a placeholder creator can be compared exactly. It differs from the
// sample's creation date of 779000000.5, so a mix-up of the two would show.
const Date readTime(801000000.0);

// Saves the record to an in-memory cloud database and fetches it back.
CKRecord throughDatabase(CKRecord record) {
    // Declared before the database and so destroyed after it: the asset folder stays on disk as
    // long as the database may use it.
    testing::TemporaryFolder folder;
    InMemoryCloudKitDatabase database(folder / "assets");
    // Copied here because the record is moved into the save below, and the fetch still needs its
    // ID afterwards.
    const CKRecordID id = record.recordID();
    // CloudKit refuses saves into a custom zone that does not exist, so the record's zone is
    // created and waited for first.
    auto zones = database.modifyRecordZones({CKRecordZone(id.zoneID.zoneName)}, {});
    syncWait(std::move(zones));
    auto save = database.batchSaveRecords({std::move(record)}, {}, CKSavePolicy::changedKeys);
    const CKModifyRecordsResult saved = syncWait(std::move(save));
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // record. EXPECT lets execution go on, so the check for an empty list has to guard front().
    EXPECT_EQ(saved.saveResults.size(), 1u);
    if (!saved.saveResults.empty()) {
        EXPECT_TRUE(saved.saveResults.front().second.succeeded());
    }
    auto fetch = database.record(id);
    return syncWait(std::move(fetch));
}

// Copies the characters without a terminating zero, so "[{" becomes exactly two bytes. Used to
// plant raw JSON in byte fields.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(PinboardCloudRecord, APinboardRoundTripsThroughTheDatabaseWithWhatTheRecordKeeps) {
    const SharedPinboard pinboard = fullPinboard();
    const CKRecord record = Records::toCloudKitRecord(pinboard);
    EXPECT_EQ(record.recordType(), "SharedPinboard");
    EXPECT_EQ(record.recordID().recordName, pinboard.id.uuidString());
    EXPECT_EQ(record.recordID().zoneID.zoneName, "SharedPinboards");
    EXPECT_EQ(record.recordID().zoneID.ownerName, CKRecordZoneID::defaultOwnerName);
    // The server hands out the change tag on a save, so a record that was just built has none.
    EXPECT_FALSE(record.recordChangeTag().has_value());

    const auto read = Records::sharedPinboard(throughDatabase(record), User::fallback(readTime), readTime);
    ASSERT_TRUE(read.has_value());

    // Starting from a full copy means that whatever is not overwritten below must survive the trip
    // unchanged.
    SharedPinboard expected = pinboard;
    // The record keeps just the creator's id. The other details are placeholders on reading, with
    // the read time as the date.
    expected.createdBy = User{pinboard.createdBy.id,
                              Records::placeholderCreatorEmail,
                              "Unknown User",
                              std::nullopt,
                              std::nullopt,
                              {},
                              readTime,
                              std::nullopt,
                              UserPreferences{},
                              UserStatus::active};
    // Access level, feed and statistics are not restored from the record: the reader gives viewer,
    // an empty list and empty statistics, whatever the written pinboard held.
    expected.accessLevel = AccessLevel::viewer;
    expected.activityFeed.clear();
    expected.statistics = PinboardStatistics::empty();
    EXPECT_EQ(*read, expected);
}

TEST(PinboardCloudRecord, ASparsePinboardLeavesItsOptionalFieldsUnset) {
    const CKRecord record = Records::toCloudKitRecord(sparsePinboard());
    // An unset optional is left out of the record altogether, so looking up its key gives a null
    // pointer and not an empty value.
    EXPECT_EQ(record.value("description"), nullptr);
    EXPECT_EQ(record.value("lastSyncedAt"), nullptr);
    const auto read = Records::sharedPinboard(record, User::fallback(readTime), readTime);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->description, std::nullopt);
    EXPECT_EQ(read->lastSyncedAt, std::nullopt);
    EXPECT_EQ(read->shareSettings, ShareSettings{});
    EXPECT_TRUE(read->itemIds.empty());
}

// A change made to a written pinboard record, and what reading it gives.
struct RecordChange {
    std::string name;
    // Edits a freshly written record in place, so one case cannot affect the next.
    std::function<void(CKRecord&)> change;
    // Nothing: the record is rejected; otherwise a check of the pinboard read.
    std::function<void(const SharedPinboard&)> check;
};

// The first eight cases damage required fields and expect rejection, the rest expect a fallback.
// Types are strict: syncVersion as the text "4" is rejected although it looks like a number, and
// isShared accepts no 2. Settings of {"isPublic":true} are valid JSON but lack required keys, so
// the defaults replace them whole and the true is not kept.
std::vector<RecordChange> recordChanges() {
    // An empty std::function converts to false, which is how the loop recognises the cases that
    // expect a rejection.
    const auto rejected = std::function<void(const SharedPinboard&)>{};
    return {
        {"unknown colour", [](CKRecord& r) { r.set("color", std::string("teal")); }, rejected},
        {"creator that is no UUID", [](CKRecord& r) { r.set("createdBy", std::string("someone")); }, rejected},
        {"no key id", [](CKRecord& r) { r.remove("encryptionKeyId"); }, rejected},
        {"sync version as text", [](CKRecord& r) { r.set("syncVersion", std::string("4")); }, rejected},
        {"no name", [](CKRecord& r) { r.remove("name"); }, rejected},
        {"item ids as one text", [](CKRecord& r) { r.set("itemIds", std::string("clip-1")); }, rejected},
        {"sharing flag that is no Boolean", [](CKRecord& r) { r.set("isShared", std::int64_t{2}); }, rejected},
        {"creation date as a number", [](CKRecord& r) { r.set("createdAt", 779000000.5); }, rejected},
        {"members that are not JSON", [](CKRecord& r) { r.set("members", bytesOf("[{")); },
         [](const SharedPinboard& p) {
             // Unreadable members cost just the members: the two invitations and the name of the
             // same record still arrive.
             EXPECT_TRUE(p.members.empty());
             EXPECT_EQ(p.invitations.size(), 2u);
             EXPECT_EQ(p.name, "Release notes");
         }},
        {"a member that does not read", [](CKRecord& r) { r.set("members", bytesOf("[{\"id\":1}]")); },
         [](const SharedPinboard& p) { EXPECT_TRUE(p.members.empty()); }},
        {"invitations stored as text", [](CKRecord& r) { r.set("invitations", std::string("[]")); },
         [](const SharedPinboard& p) { EXPECT_TRUE(p.invitations.empty()); }},
        {"no share settings", [](CKRecord& r) { r.remove("shareSettings"); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.shareSettings, ShareSettings{}); }},
        {"share settings that do not read", [](CKRecord& r) { r.set("shareSettings", bytesOf("{\"isPublic\":true}")); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.shareSettings, ShareSettings{}); }},
        {"no policy", [](CKRecord& r) { r.remove("conflictResolutionPolicy"); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.conflictResolutionPolicy, ConflictResolution::lastWriteWins); }},
        {"policy in capitals", [](CKRecord& r) { r.set("conflictResolutionPolicy", std::string("MERGE_CHANGES")); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.conflictResolutionPolicy, ConflictResolution::lastWriteWins); }},
        {"description that is not text", [](CKRecord& r) { r.set("description", std::int64_t{3}); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.description, std::nullopt); }},
        {"last sync that is not a date", [](CKRecord& r) { r.set("lastSyncedAt", std::string("today")); },
         [](const SharedPinboard& p) { EXPECT_EQ(p.lastSyncedAt, std::nullopt); }},
        {"repeated item ids",
         [](CKRecord& r) {
             // Three stored entries become two, because the ids are read into a set.
             r.set("itemIds", std::vector<std::string>{"clip-1", "clip-1", "clip-2"});
         },
         [](const SharedPinboard& p) {
             EXPECT_EQ(p.itemIds, (std::set<std::string>{"clip-1", "clip-2"}));
         }},
    };
}

TEST(PinboardCloudRecord, ReadingRejectsBadRequiredFieldsAndFallsBackForBadStoredJson) {
    for (const RecordChange& entry : recordChanges()) {
        SCOPED_TRACE(entry.name);
        CKRecord record = Records::toCloudKitRecord(fullPinboard());
        entry.change(record);
        const auto read = Records::sharedPinboard(record, User::fallback(readTime), readTime);
        if (!entry.check) {
            EXPECT_FALSE(read.has_value());
        } else if (read) {
            entry.check(*read);
        } else {
            // Reports without leaving the test, so one wrongly rejected record does not hide the
            // cases after it.
            ADD_FAILURE() << "record rejected";
        }
    }
}

// The record name carries the pinboard's id. A name that is no UUID does not reject the record;
// the reader makes up a new id, so such a pinboard has no stable identity between reads.
TEST(PinboardCloudRecord, ARecordNameThatIsNoUuidGivesAFreshIdEachRead) {
    const CKRecord written = Records::toCloudKitRecord(fullPinboard());
    // A record's ID cannot be changed in CloudKit, so the fields are copied into a new record with
    // the bad name in the same zone.
    CKRecord renamed(written.recordType(), CKRecordID{"not-a-uuid", written.recordID().zoneID});
    for (const auto& [key, value] : written.fields()) {
        renamed.set(key, value);
    }
    const auto first = Records::sharedPinboard(renamed, User::fallback(readTime), readTime);
    const auto second = Records::sharedPinboard(renamed, User::fallback(readTime), readTime);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    // Two reads of one record must differ, which rules out a fixed placeholder id.
    EXPECT_NE(first->id, second->id);
    EXPECT_NE(first->id, fullPinboard().id);
}

TEST(InvitationCloudRecord, AnInvitationRoundTripsThroughTheDatabase) {
    for (const PinboardInvitation& invitation : {fullInvitation(), sparseInvitation()}) {
        SCOPED_TRACE(invitation.id.uuidString());
        const CKRecord record = Records::toCloudKitRecord(invitation);
        EXPECT_EQ(record.recordType(), "PinboardInvitation");
        EXPECT_EQ(record.recordID().recordName, invitation.id.uuidString());
        // Invitations go to CloudKit's default zone, unlike pinboards, which have a zone of their
        // own.
        EXPECT_EQ(record.recordID().zoneID.zoneName, "_defaultZone");
        const auto read = Records::pinboardInvitation(throughDatabase(record));
        ASSERT_TRUE(read.has_value());
        // No field is replaced here: unlike a pinboard, an invitation comes back equal as a whole.
        EXPECT_EQ(*read, invitation);
    }
}

TEST(InvitationCloudRecord, PermissionsFallBackToTheRoleAndRequiredFieldsReject) {
    PinboardInvitation contributor = fullInvitation();
    // Just the role changes; the permissions set stays the sample's. The fallbacks below must
    // therefore follow the stored role.
    contributor.role = PinboardRole::contributor;
    CKRecord withoutPermissions = Records::toCloudKitRecord(contributor);
    withoutPermissions.remove("permissions");
    // Spelled out instead of calling defaultPermissions, so a change to the contributor's default
    // set fails here.
    EXPECT_EQ(Records::pinboardInvitation(withoutPermissions)->permissions,
              (std::set<Permission>{Permission::read, Permission::write, Permission::exportData}));

    CKRecord unreadable = Records::toCloudKitRecord(contributor);
    // Valid JSON, but "owner" is no permission. The unreadable list counts as missing and the role
    // decides again.
    unreadable.set("permissions", bytesOf("[\"owner\"]"));
    EXPECT_EQ(Records::pinboardInvitation(unreadable)->permissions, defaultPermissions(PinboardRole::contributor));

    CKRecord emptySet = Records::toCloudKitRecord(contributor);
    // An empty list is readable and is kept: an invitation that grants nothing does not regain its
    // role's defaults.
    emptySet.set("permissions", bytesOf("[]"));
    EXPECT_TRUE(Records::pinboardInvitation(emptySet)->permissions.empty());

    CKRecord noMessage = Records::toCloudKitRecord(contributor);
    noMessage.remove("message");
    EXPECT_EQ(Records::pinboardInvitation(noMessage)->message, std::nullopt);

    // Each change hits a required field. Status text is case-sensitive, so "Pending" fails, and an
    // inviter id with the right characters still fails when stored as bytes instead of text.
    const std::vector<std::pair<std::string, std::function<void(CKRecord&)>>> rejecting = {
        {"no token", [](CKRecord& r) { r.remove("token"); }},
        {"unknown status", [](CKRecord& r) { r.set("status", std::string("Pending")); }},
        {"unknown role", [](CKRecord& r) { r.set("role", std::string("restricted")); }},
        {"pinboard id that is no UUID", [](CKRecord& r) { r.set("pinboardId", std::string("x")); }},
        {"inviter as bytes", [](CKRecord& r) { r.set("invitedBy", bytesOf(sampleUuid(1).uuidString())); }},
        {"no end date", [](CKRecord& r) { r.remove("expiresAt"); }},
    };
    for (const auto& [name, change] : rejecting) {
        SCOPED_TRACE(name);
        CKRecord record = Records::toCloudKitRecord(contributor);
        change(record);
        EXPECT_FALSE(Records::pinboardInvitation(record).has_value());
    }
}

TEST(PinboardCloudRecord, TheStoredJsonIsTheRecordsOwnJsonForm) {
    const SharedPinboard pinboard = fullPinboard();
    const CKRecord record = Records::toCloudKitRecord(pinboard);
    // A null pointer would mean there is no such byte field, so it is ruled out before the bytes
    // are read.
    const Bytes* settings = record.valueAs<Bytes>("shareSettings");
    ASSERT_NE(settings, nullptr);
    const Json stored =
        JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(settings->data()), settings->size()));
    EXPECT_EQ(ShareSettings::fromJson(stored), pinboard.shareSettings);
    // The flag is stored as the integer 1, not as a Boolean.
    EXPECT_EQ(*record.valueAs<std::int64_t>("isShared"), 1);
    EXPECT_EQ(*record.valueAs<std::string>("createdBy"), pinboard.createdBy.id.uuidString());
}

TEST(UserCloudRecord, CarriesTheContactFieldsAndTheTimeOfTheSync) {
    const User user = fullUser();
    // The second argument ends up in lastSeen; the user's own lastSeen is not what gets stored.
    const CKRecord record = throughDatabase(Records::toCloudKitRecord(user, Date(802000000.0)));
    EXPECT_EQ(record.recordType(), "User");
    EXPECT_EQ(record.recordID().recordName, user.id.uuidString());
    EXPECT_EQ(*record.valueAs<std::string>("email"), user.email);
    EXPECT_EQ(*record.valueAs<std::string>("name"), user.name);
    EXPECT_EQ(*record.valueAs<Bytes>("publicKey"), *user.publicKey);
    // Device ids are a sorted set in the model, so the stored list has a predictable order.
    EXPECT_EQ(*record.valueAs<std::vector<std::string>>("deviceIds"),
              (std::vector<std::string>{"device-a", "device-b"}));
    EXPECT_EQ(*record.valueAs<Date>("lastSeen"), Date(802000000.0));
    // Exactly the five fields checked above. Avatar, joining date, preferences and status stay out
    // of the cloud, and writing one more field fails here.
    EXPECT_EQ(record.fields().size(), 5u);

    const CKRecord withoutKey = Records::toCloudKitRecord(sparseUser(), Date(802000000.0));
    EXPECT_EQ(withoutKey.value("publicKey"), nullptr);
}

} // namespace pinboard_cloud_records_tests
} // namespace velmora
