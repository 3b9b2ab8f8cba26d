/*
 * Checks how a pairing record is encoded, decoded and judged usable, and then how the store keeps
 * such records in step with its index of peer names. The store tests share a fixture whose
 * scripted backend can refuse chosen operations, while put and peek reach its contents behind the
 * store's back. A save writes the record first and the index second, and a forget removes the
 * record before it touches the index. Many tests therefore break one of those steps and check what
 * the other has left behind.
 */
#include "PeerTestSupport.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "app/sync/peer/PairedPeerRecord.hpp"
#include "support/LogCapture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::countingKey;
using testing::peerBytesOf;
using testing::ScriptedSecretBackend;
using Op = ScriptedSecretBackend::Op;

// The text countingKey() takes inside a stored record. It is pasted into hand-written JSON below,
// so the two have to change together.
constexpr const char* countingKeyBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Fills the fields without checking them, so tests can also build records the store would reject.
// With a 32-byte key the defaults give a usable record. The date ends in .25, which a double holds
// exactly, so it can be compared for equality after a trip through JSON.
PairedPeerRecord recordWith(Bytes key, std::int64_t schema = 1, std::int64_t protocolVersion = 2) {
    PairedPeerRecord record;
    record.schema = schema;
    record.frameKey = std::move(key);
    record.protocolVersion = protocolVersion;
    record.pairedAt = Date(787'000'000.25);
    return record;
}

// --- The stored record --------------------------------------------------------------------------

TEST(PairedPeerRecordTest, StoredFormIsFixed) {
    const PairedPeerRecord record = recordWith(countingKey());
    const auto json = nlohmann::json::parse(testing::peerTextOf(record.encoded()));
    // Parsed objects are compared, so the order of keys is free, but an additional key would fail.
    // A record with no device identity must therefore leave that key out and not write it as null.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"schema":1,"frameKey":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
                                               "protocolVersion":2,"pairedAt":787000000.25})"));

    // A record as an earlier run wrote it, keys in another order, still reads.
    const std::string stored = std::string(R"({"pairedAt":787000000.25,"protocolVersion":2,"frameKey":")") +
                               countingKeyBase64 + R"(","schema":1})";
    EXPECT_EQ(PairedPeerRecord::decode(peerBytesOf(stored)), record);
    EXPECT_TRUE(record.isUsable());
}

// The identity the peer paired with is kept beside the four keys when it is known; a record without
// it (from an earlier run) names none, and so does one with something else there.
TEST(PairedPeerRecordTest, ThePeersIdentityIsKeptWhenKnown) {
    PairedPeerRecord record = recordWith(countingKey());
    record.deviceID = "5E2C8A1F-peer";
    const auto json = nlohmann::json::parse(testing::peerTextOf(record.encoded()));
    EXPECT_EQ(json.at("deviceID"), "5E2C8A1F-peer");
    EXPECT_EQ(PairedPeerRecord::decode(record.encoded()), record);

    const std::string base = std::string(R"({"pairedAt":787000000.25,"protocolVersion":2,"frameKey":")") +
                             countingKeyBase64 + R"(","schema":1)";
    // The base text lacks its closing brace so that each variant can finish it: one ends there,
    // the other adds a number where text belongs. A wrong type in this optional field is dropped,
    // whereas in the four required ones it makes decoding throw.
    for (const std::string& stored : {base + "}", base + R"(,"deviceID":7})"}) {
        const auto decoded = PairedPeerRecord::decode(peerBytesOf(stored));
        EXPECT_EQ(decoded.deviceID, std::nullopt) << stored;
        EXPECT_TRUE(decoded.isUsable());
    }
}

TEST(PairedPeerRecordTest, DamagedStoredFormsAreRefused) {
    const std::string key = countingKeyBase64;
    // Each object below has a single defect, so a refusal can be traced to it. Numbers must not be
    // coerced: 1.5 cut down to 1, or the text "1" read as a number, would turn a damaged record
    // into a usable one.
    const std::vector<std::string> damaged{
        "not json",
        "[]",
        R"({"frameKey":")" + key + R"(","protocolVersion":2,"pairedAt":1})",                // no schema
        R"({"schema":1,"protocolVersion":2,"pairedAt":1})",                                 // no key
        R"({"schema":1,"frameKey":")" + key + R"(","pairedAt":1})",                         // no protocol
        R"({"schema":1,"frameKey":")" + key + R"(","protocolVersion":2})",                  // no date
        R"({"schema":"1","frameKey":")" + key + R"(","protocolVersion":2,"pairedAt":1})",   // text schema
        R"({"schema":1,"frameKey":"not base64!","protocolVersion":2,"pairedAt":1})",        // key not base64
        R"({"schema":1,"frameKey":")" + key + R"(","protocolVersion":2,"pairedAt":"now"})", // text date
        R"({"schema":1.5,"frameKey":")" + key + R"(","protocolVersion":2,"pairedAt":1})",   // fraction
    };
    for (const std::string& text : damaged) {
        // Text that does not parse at all has to surface as the same error type as a missing or
        // mistyped field, so callers have one type to catch.
        EXPECT_THROW(PairedPeerRecord::decode(peerBytesOf(text)), DecodingError) << text;
    }
}

TEST(PairedPeerRecordTest, UsableOnlyWithSchemaOneProtocolTwoOrLaterAndA32ByteKey) {
    struct Case {
        PairedPeerRecord record;
        bool usable;
    };
    // Schema is matched exactly and protocol is a minimum: schema 1 with protocol 3 passes, while
    // schema 2 with protocol 2 fails. Key lengths of 16 and 33 fall on either side of the required
    // 32.
    const std::vector<Case> cases{
        {recordWith(countingKey()), true},        {recordWith(countingKey(), 1, 3), true},
        {recordWith(countingKey(), 2, 2), false}, {recordWith(countingKey(), 0, 2), false},
        {recordWith(countingKey(), 1, 1), false}, {recordWith(Bytes(16, 1)), false},
        {recordWith(Bytes(33, 1)), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.record.isUsable(), c.usable)
            << c.record.schema << "/" << c.record.protocolVersion << "/" << c.record.frameKey.size();
    }
}

// --- The store ----------------------------------------------------------------------------------

class LocalSyncSecretStoreTest : public ::testing::Test {
protected:
    // The index as raw text, read past the store. It tells an index that was never written
    // (nullopt) from an empty one ("[]"), and can still be read when the store would call it
    // corrupt.
    std::optional<std::string> storedIndex() {
        auto bytes = backend->peek(LocalSyncSecretStore::peerIndexKey);
        return bytes ? std::optional<std::string>(testing::peerTextOf(*bytes)) : std::nullopt;
    }
    // Gives nullopt when the body does not throw, so a comparison with an expected error then
    // fails. Exceptions of other types pass through and fail the test.
    template <typename Body>
    std::optional<LocalSyncSecretStoreError> storeErrorOf(Body&& body) {
        try {
            body();
        } catch (const LocalSyncSecretStoreError& error) {
            return error;
        }
        return std::nullopt;
    }

    // Members are initialised in the order they are declared, so the clock and the backend must
    // stay above the store that is built from them.
    ManualClock clock;
    std::shared_ptr<ScriptedSecretBackend> backend = std::make_shared<ScriptedSecretBackend>();
    LocalSyncSecretStore store{backend, clock};
};

TEST_F(LocalSyncSecretStoreTest, SavesARecordAndIndexesThePeerOnce) {
    EXPECT_TRUE(store.pairedPeers().empty());
    EXPECT_FALSE(store.hasPairedPeers());
    EXPECT_TRUE(store.peersNeedingRepair().empty());

    store.save(countingKey(), "Office Mac");
    store.save(recordWith(Bytes(32, 9)), "Laptop");
    PairedPeerRecord replacement = recordWith(Bytes(32, 4), 1, 3);
    store.save(replacement, "Office Mac");

    // Saving "Office Mac" again replaces its record but neither adds a second entry nor moves the
    // name behind "Laptop".
    EXPECT_EQ(store.pairedPeers(), (std::vector<std::string>{"Office Mac", "Laptop"}));
    EXPECT_EQ(storedIndex(), R"(["Office Mac","Laptop"])");
    EXPECT_TRUE(store.hasPairedPeers());
    EXPECT_EQ(store.record("Office Mac"), replacement);
    EXPECT_EQ(store.secret("Laptop"), Bytes(32, 9));
    EXPECT_TRUE(backend->peek("velmora.multipeer.secret.Office Mac"));
    EXPECT_TRUE(store.peersNeedingRepair().empty());
}

TEST_F(LocalSyncSecretStoreTest, SavingASecretMakesACurrentRecordDatedNow) {
    // Set ahead of the save, because the record takes its date from the clock at that moment.
    clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'765'000'000)));
    store.save(countingKey(), "peer");
    const auto record = store.record("peer");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->schema, 1);
    EXPECT_EQ(record->protocolVersion, 2);
    EXPECT_EQ(record->frameKey, countingKey());
    EXPECT_DOUBLE_EQ(record->pairedAt.timeIntervalSince1970(), 1'765'000'000.0);
}

TEST_F(LocalSyncSecretStoreTest, AKeyOfAnotherLengthIsRefusedBeforeAnythingIsWritten) {
    store.save(Bytes(32, 1), "peer");
    // One byte short of 32, one byte over, and empty. Each is tried on a peer that has a record
    // and on one that does not, to show that neither an overwrite nor a new entry gets through.
    for (const std::size_t length : {31u, 33u, 0u}) {
        EXPECT_EQ(storeErrorOf([&] { store.save(Bytes(length, 2), "peer"); }),
                  LocalSyncSecretStoreError::invalidSecretLength(length));
        EXPECT_EQ(storeErrorOf([&] { store.save(Bytes(length, 2), "other"); }),
                  LocalSyncSecretStoreError::invalidSecretLength(length));
    }
    EXPECT_EQ(store.secret("peer"), Bytes(32, 1));
    EXPECT_FALSE(backend->peek(LocalSyncSecretStore::recordKey("other")));
    EXPECT_EQ(store.pairedPeers(), std::vector<std::string>{"peer"});
    // The length takes part in equality. Without that, the comparisons in the loop would accept an
    // error carrying the wrong length.
    EXPECT_FALSE(LocalSyncSecretStoreError::invalidSecretLength(31) ==
                 LocalSyncSecretStoreError::invalidSecretLength(33));
}

TEST_F(LocalSyncSecretStoreTest, UnusableOrUnreadableRecordsCountAsAbsentAndNeedRepair) {
    const std::vector<std::pair<std::string, std::string>> stored{
        {"schema two", testing::peerTextOf(recordWith(countingKey(), 2, 2).encoded())},
        {"protocol one", testing::peerTextOf(recordWith(countingKey(), 1, 1).encoded())},
        {"short key", testing::peerTextOf(recordWith(Bytes(16, 3)).encoded())},
        {"not json", "garbage"},
    };
    store.save(countingKey(), "good");
    for (const auto& [peer, value] : stored) {
        // The valid save puts the peer in the index; the bad bytes then replace its record
        // underneath. The store itself would refuse the short key.
        store.save(countingKey(), peer);
        backend->put(LocalSyncSecretStore::recordKey(peer), peerBytesOf(value));
        EXPECT_EQ(store.record(peer), std::nullopt) << peer;
        EXPECT_EQ(store.secret(peer), std::nullopt) << peer;
    }
    // Listed but with no record at all.
    store.save(countingKey(), "gone");
    // Goes straight to the backend, since forget() would also drop the name from the index.
    backend->remove(LocalSyncSecretStore::recordKey("gone"));

    // The list follows index order, which here is the order of saving, and "good" is left out.
    EXPECT_EQ(store.peersNeedingRepair(),
              (std::vector<std::string>{"schema two", "protocol one", "short key", "not json", "gone"}));

    // A record the backend cannot give back is thrown by record(), and needs repair.
    backend->fail(Op::retrieve, LocalSyncSecretStore::recordKey("good"));
    // Bytes that cannot be used count as no record, but a backend that refuses the read is an
    // error the caller gets to see.
    EXPECT_THROW(store.record("good"), std::runtime_error);
    EXPECT_THROW(store.secret("good"), std::runtime_error);
    // The same refusal does not stop the repair listing: the peer is reported instead, and comes
    // first because it was saved first.
    EXPECT_EQ(store.peersNeedingRepair().front(), "good");
}

TEST_F(LocalSyncSecretStoreTest, ARecordTheIndexDoesNotListIsFoundButNotListed) {
    backend->put(LocalSyncSecretStore::recordKey("stray"), recordWith(countingKey()).encoded());
    EXPECT_TRUE(store.record("stray"));
    EXPECT_TRUE(store.pairedPeers().empty());
    EXPECT_FALSE(store.hasPairedPeers());
    // Repair candidates are drawn from the index, so a record outside it is not examined.
    EXPECT_TRUE(store.peersNeedingRepair().empty());
}

TEST_F(LocalSyncSecretStoreTest, ADamagedIndexIsReportedByEveryReaderButHasPairedPeers) {
    // An object, an array holding something other than text, text that is not JSON, and a bare
    // string: the index must be an array of strings throughout.
    for (const char* index : {"{}", R"(["a",1])", "not json", "\"a\""}) {
        backend->put(LocalSyncSecretStore::peerIndexKey, peerBytesOf(index));
        // Each round starts without a record, so the one found after the save must come from that
        // same round.
        backend->remove(LocalSyncSecretStore::recordKey("peer"));
        const auto corrupt = LocalSyncSecretStoreError::corruptPeerIndex();
        EXPECT_EQ(storeErrorOf([&] { store.pairedPeers(); }), corrupt) << index;
        EXPECT_EQ(storeErrorOf([&] { store.peersNeedingRepair(); }), corrupt) << index;
        EXPECT_FALSE(store.hasPairedPeers()) << index;

        // Saving keeps the record it stored and leaves the index as it was.
        EXPECT_EQ(storeErrorOf([&] { store.save(countingKey(), "peer"); }), corrupt) << index;
        // Unlike a refused index write, which takes the new record back, a damaged index leaves it
        // in place.
        EXPECT_TRUE(store.record("peer")) << index;
        EXPECT_EQ(storedIndex(), index);

        // Forgetting has removed the record by the time it finds the index damaged.
        EXPECT_EQ(storeErrorOf([&] { store.forget("peer"); }), corrupt) << index;
        EXPECT_FALSE(backend->peek(LocalSyncSecretStore::recordKey("peer"))) << index;
    }
}

TEST_F(LocalSyncSecretStoreTest, ForgettingRemovesTheRecordAndEveryIndexEntry) {
    store.save(countingKey(), "a");
    store.save(countingKey(), "b");
    // Written by hand because save() does not list a name twice. Forgetting "a" has to turn
    // ["a","b","a"] into ["b"]; dropping just the first match would leave the peer listed.
    backend->put(LocalSyncSecretStore::peerIndexKey, peerBytesOf(R"(["a","b","a"])"));
    store.forget("a");
    EXPECT_EQ(store.secret("a"), std::nullopt);
    EXPECT_EQ(store.pairedPeers(), std::vector<std::string>{"b"});

    // A peer that is not listed: its record key is still removed and the index rewritten as it is.
    backend->put(LocalSyncSecretStore::recordKey("stray"), recordWith(countingKey()).encoded());
    // The spaces make the rewrite visible: the same list comes back in compact form.
    backend->put(LocalSyncSecretStore::peerIndexKey, peerBytesOf(R"([ "b" ])"));
    store.forget("stray");
    EXPECT_FALSE(backend->peek(LocalSyncSecretStore::recordKey("stray")));
    EXPECT_EQ(storedIndex(), R"(["b"])");

    // A failed removal throws and leaves the index untouched.
    backend->fail(Op::remove);
    EXPECT_THROW(store.forget("b"), std::runtime_error);
    // The record goes first, so when its removal fails the peer is still listed and can be
    // forgotten again later.
    EXPECT_EQ(store.pairedPeers(), std::vector<std::string>{"b"});
}

TEST_F(LocalSyncSecretStoreTest, AFailedIndexWriteTakesTheNewRecordBack) {
    // Limited to the index key, so the record itself is stored and the save fails at its second
    // step.
    backend->fail(Op::store, LocalSyncSecretStore::peerIndexKey);
    EXPECT_THROW(store.save(countingKey(), "peer"), std::runtime_error);
    EXPECT_FALSE(backend->peek(LocalSyncSecretStore::recordKey("peer")));

    // Even when taking it back fails too, the index write's error is the one thrown; the record
    // left behind, which no index lists, is reported in the log (without the peer's name).
    backend->fail(Op::remove);
    // Both refusals are in force from here on: the index write set up at the top and now every
    // removal. They last until heal() is called.
    testing::LogCapture log("LocalSyncSecretStore");
    try {
        store.save(countingKey(), "peer");
        // Without this, a save that did not throw would skip the handler and its check unnoticed.
        ADD_FAILURE() << "the save succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "keychain refused");
    }
    EXPECT_TRUE(backend->peek(LocalSyncSecretStore::recordKey("peer")));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines().front().find("Taking back a pairing record the index could not list failed"),
              std::string::npos);
    // Searches the whole line for the name, so it holds as long as the fixed wording of the
    // message does not itself contain "peer".
    EXPECT_EQ(log.lines().front().find("peer"), std::string::npos);

    // A failure to store the record itself leaves everything as it was.
    backend->heal();
    // Clears the record left over from the step above. This has to follow heal(), because remove()
    // obeys the script, unlike put and peek.
    backend->remove(LocalSyncSecretStore::recordKey("peer"));
    backend->fail(Op::store, LocalSyncSecretStore::recordKey("peer"));
    EXPECT_THROW(store.save(countingKey(), "peer"), std::runtime_error);
    // No save in this test got as far as writing the index, so it is absent and not an empty
    // array.
    EXPECT_FALSE(storedIndex());
}

TEST_F(LocalSyncSecretStoreTest, PeerNamesAreUsedInKeysUnchanged) {
    for (const std::string peer : {"Jane's Mac.local", "a b.c", "ünïcode"}) {
        store.save(countingKey(), peer);
        // The prefix is spelled out instead of calling recordKey(), so a change to the key format
        // fails here; records already stored under the old keys would no longer be found.
        EXPECT_TRUE(backend->peek("velmora.multipeer.secret." + peer)) << peer;
        EXPECT_EQ(store.secret(peer), countingKey()) << peer;
    }
}

} // namespace
} // namespace velmora
