/*
 * Exercises a store that keeps one JSON document for each zone in user defaults, under a key made
 * of a prefix and the zone name. Every test builds its own in-memory defaults, so no state passes
 * between tests. Two helpers write and read the raw document under that same key, which lets a
 * test plant a broken document or inspect the stored form apart from what the store reads back.
 * The tests pin the round trip, the members left out when unset, the documents that read as empty,
 * and how far a discard reaches.
 */
#include "app/cloudkit/UserDefaultsZoneReplicaStore.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr const char* replicaTestPrefix = "test.replica.";

SyncBlobMetadata entryOf(const std::string& id, double modified, std::int64_t version, const std::string& device) {
    SyncBlobMetadata meta;
    meta.id = id;
    meta.modifiedAt = Date(modified);
    meta.version = version;
    meta.deviceID = device;
    return meta;
}

// The pending ids stand out of order, as z, c, m, so that saving has something to sort. The loaded
// replica must still equal this one, so their order carries no meaning in memory.
CloudKitZoneReplica sampleReplica() {
    CloudKitZoneReplica replica;
    replica.token = CKServerChangeToken{Bytes{'1', ':', '7'}};
    replica.index = {{"b", entryOf("b", 10.5, 2, "D2")}, {"a", entryOf("a", 9.25, 1, "D1")}};
    replica.pendingRefetch = {"z", "c", "m"};
    replica.lastReconciledAt = Date(1234.5);
    replica.passesSinceReconcile = 4;
    return replica;
}

// The key has to match the one the store builds. Otherwise the store would find no document, and a
// test that expects the empty replica would pass for the wrong reason.
void putDocument(UserDefaults& defaults, const std::string& zone, const Json& document) {
    const std::string text = JsonCoding::encode(document);
    defaults.set(replicaTestPrefix + zone, Bytes(text.begin(), text.end()));
}

// The zone must already hold a document, because the result of the lookup is dereferenced
// directly.
Json storedDocument(UserDefaults& defaults, const std::string& zone) {
    auto data = defaults.dataForKey(replicaTestPrefix + zone);
    return JsonCoding::parse(std::string(data->begin(), data->end()));
}

TEST(UserDefaultsZoneReplicaStore, SaveThenLoadGivesTheSameReplicaWithSortedPendingIds) {
    auto defaults = UserDefaults::makeInMemory();
    UserDefaultsZoneReplicaStore store(*defaults, replicaTestPrefix);
    EXPECT_EQ(store.replica("zone"), CloudKitZoneReplica::empty());

    SyncBlobMetadata deletedLooking = entryOf("d", 1, 1, "D");
    deletedLooking.isDeleted = true;
    deletedLooking.deletionWitness = Bytes(32, 7);
    CloudKitZoneReplica replica = sampleReplica();
    replica.index["d"] = deletedLooking;
    store.save(replica, "zone");

    CloudKitZoneReplica loaded = store.replica("zone");
    replica.index["d"] = entryOf("d", 1, 1, "D"); // deletion state is never stored
    EXPECT_EQ(loaded, replica);

    const Json document = storedDocument(*defaults, "zone");
    // A document with another number reads as empty, as 2 does in the unreadable cases below.
    // Changing the version therefore drops what is already stored, unless the store also learns to
    // read the old form.
    EXPECT_EQ(document.at("schemaVersion"), 3);
    EXPECT_EQ(document.at("pendingRefetch"), Json::parse(R"(["c","m","z"])"));
}

TEST(UserDefaultsZoneReplicaStore, AReplicaWithoutTokenOrDateLeavesThoseMembersOut) {
    auto defaults = UserDefaults::makeInMemory();
    UserDefaultsZoneReplicaStore store(*defaults, replicaTestPrefix);
    CloudKitZoneReplica replica;
    replica.index = {{"a", entryOf("a", 1, 1, "D")}};
    store.save(replica, "zone");
    const Json document = storedDocument(*defaults, "zone");
    // A member holding null would still count as contained, so this demands that the key be
    // missing altogether.
    EXPECT_FALSE(document.contains("tokenData"));
    EXPECT_FALSE(document.contains("lastReconciledAt"));
    EXPECT_EQ(store.replica("zone"), replica);
}

// Each case makes one change to a document that otherwise reads well, so that change alone
// explains the empty result. The end of the test shows that the unchanged document does read.
TEST(UserDefaultsZoneReplicaStore, UnreadableDocumentsReadAsEmpty) {
    const std::string goodToken = JsonCoding::bytes(CKServerChangeToken{Bytes{'x'}}.archive()).get<std::string>();
    const Json good = Json::parse(R"({"schemaVersion":3,"entries":[{"id":"a","modifiedAt":5,"version":1,
        "deviceID":"D"}],"pendingRefetch":[],"passesSinceReconcile":1})");
    struct DocumentCase {
        const char* name;
        std::function<void(Json&)> change;
    };
    // The garbage token is valid Base64, so it gets through the decoding and fails as an archive.
    // One bad member or one bad entry voids the whole document; the readable rest is not kept.
    const DocumentCase cases[] = {
        {"another schema version", [](Json& d) { d["schemaVersion"] = 2; }},
        {"a token that is no archive", [](Json& d) { d["tokenData"] = Base64::encode(std::string_view("garbage")); }},
        {"no pending ids", [](Json& d) { d.erase("pendingRefetch"); }},
        {"no entries", [](Json& d) { d.erase("entries"); }},
        {"no pass count", [](Json& d) { d.erase("passesSinceReconcile"); }},
        {"an entry without its device", [](Json& d) { d["entries"][0].erase("deviceID"); }},
        {"a mistyped count", [](Json& d) { d["passesSinceReconcile"] = "1"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = UserDefaults::makeInMemory();
        UserDefaultsZoneReplicaStore store(*defaults, replicaTestPrefix);
        Json document = good;
        c.change(document);
        putDocument(*defaults, "zone", document);
        EXPECT_EQ(store.replica("zone"), CloudKitZoneReplica::empty());
        EXPECT_TRUE(defaults->dataForKey(std::string(replicaTestPrefix) + "zone")); // left as it was
    }
    auto defaults = UserDefaults::makeInMemory();
    UserDefaultsZoneReplicaStore store(*defaults, replicaTestPrefix);
    // These two bytes do not parse as JSON. The read must still give the empty replica and let no
    // exception out.
    defaults->set(std::string(replicaTestPrefix) + "zone", Bytes{'{', 'x'});
    EXPECT_EQ(store.replica("zone"), CloudKitZoneReplica::empty());

    // Without a token the rest still counts; with a good one it is kept.
    Json tokenless = good;
    putDocument(*defaults, "zone", tokenless);
    EXPECT_EQ(store.replica("zone").index.size(), 1u);
    EXPECT_FALSE(store.replica("zone").token);
    tokenless["tokenData"] = goodToken;
    // A member the store does not know is passed over, unlike a known one that is missing or
    // mistyped.
    tokenless["unknownMember"] = true;
    putDocument(*defaults, "zone", tokenless);
    EXPECT_EQ(store.replica("zone").token, CKServerChangeToken{Bytes{'x'}});
}

TEST(UserDefaultsZoneReplicaStore, TheFirstOfTwoEntriesWithOneIdWinsAndDiscardTouchesOneZone) {
    auto defaults = UserDefaults::makeInMemory();
    UserDefaultsZoneReplicaStore store(*defaults, replicaTestPrefix);
    // The second entry has both the later date and the higher version, so the result shows that
    // position decides and neither of those values does.
    putDocument(*defaults, "zone", Json::parse(R"({"schemaVersion":3,"entries":[
        {"id":"a","modifiedAt":5,"version":1,"deviceID":"FIRST"},
        {"id":"a","modifiedAt":6,"version":2,"deviceID":"SECOND"}],"pendingRefetch":[],"passesSinceReconcile":0})"));
    EXPECT_EQ(store.replica("zone").index.at("a").deviceID, "FIRST");

    store.save(sampleReplica(), "other");
    store.discardReplica("zone");
    EXPECT_EQ(store.replica("zone"), CloudKitZoneReplica::empty());
    EXPECT_EQ(store.replica("other"), sampleReplica());
}

} // namespace
} // namespace velmora
