// Reading invitation records, writing their status back and filling the sent
// and received lists from the two queries.
#include "InvitationTestSupport.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/model/json/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::invitation_record_tests {

using invitation_test_support::InvitationFixture;
using invitation_test_support::invitationErrorOf;
using Case = InvitationError::Case;

// Stores invitation records, whole or damaged, in the fixture's in-memory database and checks what
// the manager reads from them and writes back. A read takes the required fields first, falls back
// to the role's defaults for permissions, and has the opener unseal the token; the opener keeps
// each envelope it was given, so tests can see whether and with what it was called. Later tests
// set failures on the same database and check which errors reach the caller and which are only
// logged. Text turned into bytes here lets a field hold the right characters under the wrong type.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

using InvitationRecordTest = InvitationFixture;

TEST_F(InvitationRecordTest, ACompleteRecordReadsBackAsTheInvitation) {
    auto manager = make();
    const PinboardInvitation expected = invitation();
    store(expected);
    EXPECT_EQ(run(manager->loadInvitation(expected.id)), expected);

    // The message is the optional field: a record without it must read back as an invitation
    // without one, not fail. The separate id keeps the first record in place.
    PinboardInvitation withoutMessage = invitation("33333333-3333-4333-8333-333333333333");
    withoutMessage.message.reset();
    store(withoutMessage);
    EXPECT_EQ(run(manager->loadInvitation(withoutMessage.id)), withoutMessage);
}

TEST_F(InvitationRecordTest, AMissingOrUnreadableRequiredFieldFailsTheWholeRead) {
    struct FieldCase {
        const char* name;
        // Gets a complete record and spoils one field, so a failure can be put down to that field
        // alone.
        std::function<void(CKRecord&)> damage;
    };
    const std::vector<FieldCase> cases{
        {"no pinboardId", [](CKRecord& r) { r.remove("pinboardId"); }},
        {"pinboardId not UUID text", [](CKRecord& r) { r.set("pinboardId", std::string("board-7")); }},
        {"pinboardId as bytes", [](CKRecord& r) { r.set("pinboardId", bytesOf("B0B0B0B0-0000-4000-8000-0000000000B0")); }},
        {"no email", [](CKRecord& r) { r.remove("email"); }},
        {"email as a number", [](CKRecord& r) { r.set("email", std::int64_t{7}); }},
        {"no role", [](CKRecord& r) { r.remove("role"); }},
        {"role with a capital", [](CKRecord& r) { r.set("role", std::string("Editor")); }},
        {"no invitedBy", [](CKRecord& r) { r.remove("invitedBy"); }},
        {"invitedBy not UUID text", [](CKRecord& r) { r.set("invitedBy", std::string("bob")); }},
        {"no invitedAt", [](CKRecord& r) { r.remove("invitedAt"); }},
        {"invitedAt as text", [](CKRecord& r) { r.set("invitedAt", std::string("yesterday")); }},
        {"no expiresAt", [](CKRecord& r) { r.remove("expiresAt"); }},
        {"expiresAt as a number", [](CKRecord& r) { r.set("expiresAt", 800000000.0); }},
        {"no status", [](CKRecord& r) { r.remove("status"); }},
        {"status with a capital", [](CKRecord& r) { r.set("status", std::string("Pending")); }},
    };
    auto manager = make();
    const PinboardInvitation base = invitation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the undamaged invitation in each round; otherwise the damage of
        // earlier rows would add up and hide a field that is not checked.
        CKRecord record = recordOf(base);
        c.damage(record);
        database->putRecord(record);
        // The opener's list outlives the round, so it is emptied for the check below to speak of
        // this read only.
        opener.envelopes.clear();
        // A missing field, a wrong type and an unknown raw value all give the same case. Raw
        // values are matched exactly, so "Editor" is refused where "editor" would be read.
        EXPECT_EQ(invitationErrorOf([&] { run(manager->loadInvitation(base.id)); }), Case::invalidInvitationData);
        EXPECT_TRUE(opener.envelopes.empty()) << "the token is opened only after every required field";
    }
}

TEST_F(InvitationRecordTest, UnreadablePermissionsFallBackToTheRolesDefaults) {
    struct PermissionCase {
        const char* name;
        std::optional<CKRecordValue> stored;
        std::set<Permission> expected;
    };
    const std::set<Permission> editorDefaults = defaultPermissions(PinboardRole::editor);
    // The stored set is taken whole or not at all. The first row yields just its two permissions,
    // with no defaults mixed in; in the row with "fly" the valid "read" is discarded too. An empty
    // array also gives the defaults, so it cannot stand for an invitation without permissions.
    const std::vector<PermissionCase> cases{
        {"a set of its own", CKRecordValue(bytesOf(R"(["write","export_data"])")),
         {Permission::write, Permission::exportData}},
        {"missing", std::nullopt, editorDefaults},
        {"not JSON", CKRecordValue(bytesOf("read,write")), editorDefaults},
        {"a JSON object", CKRecordValue(bytesOf(R"({"read":true})")), editorDefaults},
        {"an unknown permission", CKRecordValue(bytesOf(R"(["read","fly"])")), editorDefaults},
        {"an empty array", CKRecordValue(bytesOf("[]")), editorDefaults},
        {"text, not bytes", CKRecordValue(std::string(R"(["write"])")), editorDefaults},
    };
    auto manager = make();
    const PinboardInvitation base = invitation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKRecord record = recordOf(base);
        // Removed first, so that the row without a stored value really has no field instead of the
        // one recordOf wrote.
        record.remove("permissions");
        if (c.stored) record.set("permissions", *c.stored);
        database->putRecord(record);
        EXPECT_EQ(run(manager->loadInvitation(base.id)).permissions, c.expected);
    }
}

TEST_F(InvitationRecordTest, TheTokenIsOpenedFromEncryptedTokenAndNeverReadInTheClear) {
    auto manager = make();
    const PinboardInvitation base = invitation();
    store(base);
    (void)run(manager->loadInvitation(base.id));
    ASSERT_EQ(opener.envelopes.size(), 1u);
    const EncryptedData& envelope = opener.envelopes.front();
    EXPECT_EQ(envelope.ciphertext, invitation_test_support::TokenOpener::seal(base.token));
    // Nonce, tag and salt are empty, here and in the metadata, so the opener has to work from the
    // ciphertext and the fixed labels alone.
    EXPECT_TRUE(envelope.nonce.empty());
    EXPECT_TRUE(envelope.tag.empty());
    EXPECT_TRUE(envelope.salt.empty());
    EXPECT_FALSE(envelope.associatedData.has_value());
    EXPECT_EQ(envelope.timestamp, now());
    EXPECT_EQ(envelope.metadata.algorithm, EncryptionAlgorithm::aes256GCM);
    EXPECT_EQ(envelope.metadata.keyId, "invitation");
    EXPECT_TRUE(envelope.metadata.nonce.empty());
    EXPECT_TRUE(envelope.metadata.authTag.empty());
    EXPECT_EQ(envelope.metadata.version, 1);
    EXPECT_EQ(envelope.metadata.creationDate, now());

    // Without "encryptedToken" the opener gets empty bytes, and its refusal
    // ends the read even though a clear "token" is there.
    CKRecord record = recordOf(base);
    // The record now has a clear "token" but no sealed one, which shows that the clear field is no
    // fallback.
    record.remove("encryptedToken");
    record.set("token", base.token);
    database->putRecord(record);
    opener.envelopes.clear();
    EXPECT_THROW(run(manager->loadInvitation(base.id)), EncryptionError);
    // One envelope was recorded, so the error comes from the opener itself and not from an earlier
    // field check.
    ASSERT_EQ(opener.envelopes.size(), 1u);
    EXPECT_TRUE(opener.envelopes.front().ciphertext.empty());

    // Bytes that open to something other than UTF-8 text give an empty token.
    record.set("encryptedToken", bytesOf("sealed:\xff\xfe"));
    database->putRecord(record);
    EXPECT_EQ(run(manager->loadInvitation(base.id)).token, "");
}

TEST_F(InvitationRecordTest, TheDatabasesErrorsPassThrough) {
    auto manager = make();
    const PinboardInvitation base = invitation();
    try {
        (void)run(manager->loadInvitation(base.id));
        ADD_FAILURE() << "a record that does not exist was read";
    } catch (const CKError& error) {
        // An absent record arrives as the database's own CKError and is not turned into an
        // InvitationError.
        EXPECT_EQ(error.code(), 11);
    }
    store(base);
    database->failReads(base.id.uuidString(), CKError(4, "The network is down"));
    EXPECT_THROW(run(manager->loadInvitation(base.id)), CKError);
    // The status write fails on a read failure because it fetches the stored record before it
    // changes and saves it.
    EXPECT_THROW(run(manager->updateInvitationStatus(base)), CKError);
}

TEST_F(InvitationRecordTest, AStatusWriteChangesOnlyTheStatusField) {
    auto manager = make();
    const PinboardInvitation base = invitation();
    store(base);
    // A copy taken before the first write; each later state is measured against it.
    const CKRecord before = *storedRecord(base.id);
    for (const InvitationStatus status : allInvitationStatuses) {
        PinboardInvitation changed = base;
        changed.status = status;
        // Other fields of the value given are not written.
        changed.email = "someone@else.example";
        run(manager->updateInvitationStatus(changed));
        CKRecord after = *storedRecord(base.id);
        EXPECT_EQ(storedStatus(base.id), std::string(rawValue(status)));
        // Puts the old status back into the copy just read. If the field maps are then equal, the
        // status was the only difference, and the changed email was not written.
        after.set("status", *before.valueAs<std::string>("status"));
        EXPECT_EQ(after.fields(), before.fields());
    }
    // Only the save fails here; the fetch before it still works, so the error must come through
    // from the second step as well.
    database->failSave(base.id.uuidString(), CKError(4, "The network is down"));
    PinboardInvitation declined = base;
    declined.status = InvitationStatus::declined;
    EXPECT_THROW(run(manager->updateInvitationStatus(declined)), CKError);
    // The loop ended on cancelled. Declined was chosen for the failing write because it differs,
    // so a save that slipped through would show.
    EXPECT_EQ(storedStatus(base.id), "cancelled") << "the last status written stays";
}

TEST_F(InvitationRecordTest, LoadingFillsTheSentAndReceivedListsFromTheTwoQueries) {
    collaboration.user = ada();
    PinboardInvitation sentByAda = invitation("44444444-4444-4444-8444-444444444444");
    sentByAda.invitedBy = ada().id;
    // Addressed to Bob so that Ada's own invitation fits the sent query alone and does not turn up
    // among the received ones too.
    sentByAda.email = "bob@example.org";
    const PinboardInvitation toAda = invitation("55555555-5555-4555-8555-555555555555");
    PinboardInvitation toAdaCapitalised = invitation("66666666-6666-4666-8666-666666666666");
    // Addresses are compared exactly: this one differs by a capital A and is missing from the
    // received list below.
    toAdaCapitalised.email = "Ada@example.org";
    PinboardInvitation unrelated = invitation("77777777-7777-4777-8777-777777777777");
    unrelated.email = "carol@example.org";
    for (const auto& value : {sentByAda, toAda, toAdaCapitalised, unrelated}) store(value);
    // A record to Ada that does not read is left out.
    CKRecord broken = recordOf(invitation("88888888-8888-4888-8888-888888888888"));
    // One unreadable record must not spoil the load; the readable invitation to Ada is still
    // delivered.
    broken.remove("status");
    database->putRecord(broken);

    auto manager = make();
    int announcements = 0;
    const auto token = manager->observeChanges([&] { ++announcements; });
    run(manager->loadInvitations());
    EXPECT_EQ(manager->sentInvitations(), std::vector<PinboardInvitation>{sentByAda});
    EXPECT_EQ(manager->receivedInvitations(), std::vector<PinboardInvitation>{toAda});
    EXPECT_GT(announcements, 0);
    // Loading fills the sent and received lists only; the active list is kept apart from both.
    EXPECT_TRUE(manager->activeInvitations().empty());
}

TEST_F(InvitationRecordTest, AFailedQueryIsLoggedAndLeavesTheListsAlone) {
    collaboration.user = ada();
    store(invitation());
    auto manager = make();
    const PinboardInvitation earlier = invitation("99999999-9999-4999-8999-999999999999");
    manager->setSentInvitations({earlier});
    manager->setReceivedInvitations({earlier});

    // The number is how many queries pass before one fails. With 1 the first query succeeds, yet
    // neither list may change, so results must be held back until both queries are done.
    for (const std::size_t skipping : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(skipping == 0 ? "the first query fails" : "the second query fails");
        database->failNext(InMemoryCloudKitDatabase::Operation::queryRecords, CKError(4, "The network is down"),
                           skipping);
        testing::LogCapture log("Invitations");
        run(manager->loadInvitations());
        // The error ends in the log and does not reach the caller, unlike in loadInvitation. A new
        // capture in each round keeps this to one line.
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to load invitations: The network is down"});
        EXPECT_EQ(idsOf(manager->sentInvitations()), std::vector<Uuid>{earlier.id});
        EXPECT_EQ(idsOf(manager->receivedInvitations()), std::vector<Uuid>{earlier.id});
    }

    // Signed out, nothing is asked at all.
    collaboration.user.reset();
    // The count already includes the failed rounds above, so it is compared with itself instead of
    // with zero.
    const auto queries = database->callCount(InMemoryCloudKitDatabase::Operation::queryRecords);
    run(manager->loadInvitations());
    EXPECT_EQ(database->callCount(InMemoryCloudKitDatabase::Operation::queryRecords), queries);
}

TEST_F(InvitationRecordTest, MembershipNeedsAnActiveEntryOfTheSignedInUser) {
    auto manager = make();
    SharedPinboard board = pinboard(invitation());
    EXPECT_FALSE(manager->isCurrentUserMember(board)) << "no one is signed in";
    collaboration.user = ada();
    EXPECT_FALSE(manager->isCurrentUserMember(board)) << "only Bob is a member";
    board.members.push_back(PinboardMember::make(ada().id, PinboardRole::viewer, {}, std::nullopt, now()));
    // Being listed is not enough: the entry must also be active. The same entry is switched on
    // below, so nothing else can explain the change of answer.
    board.members.back().isActive = false;
    EXPECT_FALSE(manager->isCurrentUserMember(board)) << "Ada's entry is inactive";
    board.members.back().isActive = true;
    EXPECT_TRUE(manager->isCurrentUserMember(board));
}

} // namespace velmora::invitation_record_tests
