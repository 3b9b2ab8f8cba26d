/*
 * Runs the move of clips and deleted rows into a HistoryStore and checks that it either completes,
 * with a sealed record of row digests, or leaves the store as it was. The fixture supplies a new
 * database in a temporary folder and one key whose sealer and opener serve both the migration and
 * the checks. Rows go in through migrateIfNeeded and are read back through the store, while the
 * last test hands made-up stored rows straight to the verification step, so that each mismatch
 * occurs alone.
 */
#include "core/history/HistoryStoreMigration.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryTestSupport.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Migration = HistoryStoreMigration;

// A Recently Deleted row stand-in: a header row and why it was removed.
struct DeletedRow {
    ClipboardHistoryMetadata metadata;
    std::string reason;
    // Not written to the JSON: fromJson takes it from the metadata again, so a row equals its
    // decoded copy only while this matches metadata.id.
    std::string id;

    nlohmann::ordered_json toJson() const { return {{"metadata", metadata.toJson()}, {"reason", reason}}; }
    static DeletedRow fromJson(const nlohmann::ordered_json& json) {
        auto metadata = ClipboardHistoryMetadata::fromJson(json.at("metadata"));
        // Copied out first, because the braces below are evaluated left to right and metadata has
        // been moved from by the time the id is filled in.
        const std::string id = metadata.id;
        return DeletedRow{std::move(metadata), json.at("reason").get<std::string>(), id};
    }
    friend bool operator==(const DeletedRow&, const DeletedRow&) = default;
};

DeletedRow deleted(const std::string& id) { return DeletedRow{makeRow(id), "user", id}; }

class HistoryStoreMigrationTests : public ::testing::Test {
protected:
    // Declared ahead of the store so that it is destroyed after it, once the database is no longer
    // in use.
    TemporaryFolder folder;
    HistoryStore store{folder / "history.sqlite"};
    TestKey key;

    Migration::Record migrate(std::vector<ClipboardHistoryMetadata> clips, std::vector<DeletedRow> rows) {
        return syncWait(Migration::migrateIfNeeded(store, std::move(clips), std::move(rows), key.sealer(), key.opener()));
    }
    // Looks at all three places a migration writes to. A record left behind alone would matter
    // too, since a later call would return it and skip the rows.
    bool untouched() {
        return syncWait(store.allClipRows()).empty() && syncWait(store.allRecentlyDeletedRows()).empty() &&
               !syncWait(store.storeInfo(Migration::storeInfoKey));
    }
};

TEST_F(HistoryStoreMigrationTests, MigratesVerifiesAndRecordsDigestsOnce) {
    // No rows at all is valid input and gives an empty digest map. The fuller run uses a second
    // store, so this call can't affect it.
    EXPECT_TRUE(migrate({}, {}).rowDigests.empty());
    TemporaryFolder other;
    HistoryStore fresh(other / "history.sqlite");
    const auto record = syncWait(Migration::migrateIfNeeded(fresh, std::vector{makeRow("a"), makeRow("b")},
                                                            std::vector{deleted("r")}, key.sealer(), key.opener()));
    // Three rows went in but two digests come out: clips get one, the deleted row "r" does not.
    ASSERT_EQ(record.rowDigests.size(), 2u);
    EXPECT_EQ(record.rowDigests.at("a"), Migration::rowDigest(makeRow("a")));
    // A SHA-256 digest is 32 bytes, written as 64 hex digits.
    EXPECT_EQ(record.rowDigests.at("a").size(), 64u);
    EXPECT_EQ(syncWait(fresh.allRecentlyDeletedRows()).size(), 1u);
    const auto sealed = syncWait(fresh.storeInfo(Migration::storeInfoKey));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(Migration::openRecord(*sealed, key.opener()), record);

    // A second call returns the first record and changes nothing.
    const auto again = syncWait(Migration::migrateIfNeeded(fresh, std::vector{makeRow("z")}, std::vector<DeletedRow>{},
                                                           key.sealer(), key.opener()));
    EXPECT_EQ(again, record);
    EXPECT_EQ(syncWait(fresh.allClipRows()).size(), 2u);
}

TEST_F(HistoryStoreMigrationTests, ADigestDoesNotDependOnKeyOrder) {
    // ordered_json keeps insertion order, so the two values would serialise differently as they
    // stand. Equal digests mean the keys are put in order before hashing.
    struct Ordered {
        nlohmann::ordered_json json;
        nlohmann::ordered_json toJson() const { return json; }
    };
    EXPECT_EQ(Migration::rowDigest(Ordered{{{"b", 1}, {"a", 2}}}), Migration::rowDigest(Ordered{{{"a", 2}, {"b", 1}}}));
    // SHA-256 of {"a":2,"b":1}
    EXPECT_EQ(Migration::rowDigest(Ordered{{{"b", 1}, {"a", 2}}}), "d3626ac30a87e6f7a6428233b3c68299976865fa5508e4267c5415c76af7a772");
}

TEST_F(HistoryStoreMigrationTests, AStoreThatAlreadyHoldsRowsIsLeftAsItWas) {
    syncWait(store.insert("existing", bytesOf("m")));
    try {
        migrate({makeRow("a")}, {});
        FAIL();
    } catch (const Migration::Failure& failure) {
        // One clip was handed in, but the table holds two once "a" sits beside "existing". The
        // count is what gets reported, although the meta of "existing" is a plain byte and no
        // sealed header.
        EXPECT_EQ(failure, Migration::Failure::rowCountMismatch(1, 2));
    }
    // The remaining row is "existing": the insert of "a" was undone with the failure.
    EXPECT_EQ(syncWait(store.allClipRows()).size(), 1u);
    EXPECT_FALSE(syncWait(store.storeInfo(Migration::storeInfoKey)));
}

// A row whose coding drops one of its fields.
struct LossyRow {
    std::string id;
    // Missing from toJson, so it decodes as 0. LossyRow{"fine"} therefore equals its copy, while
    // {"lossy", 5} comes back as {"lossy", 0} and differs.
    int value = 0;
    nlohmann::ordered_json toJson() const { return {{"id", id}}; }
    static LossyRow fromJson(const nlohmann::ordered_json& json) { return LossyRow{json.at("id").get<std::string>()}; }
    friend bool operator==(const LossyRow&, const LossyRow&) = default;
};

TEST_F(HistoryStoreMigrationTests, ARowThatDoesNotSurviveItsCodingIsNamedAndNothingIsStored) {
    try {
        // The good row comes first, so the check has to get past it and name the second one.
        syncWait(Migration::migrateIfNeeded(store, std::vector{LossyRow{"fine"}, LossyRow{"lossy", 5}},
                                            std::vector<DeletedRow>{}, key.sealer(), key.opener()));
        FAIL();
    } catch (const Migration::Failure& failure) {
        EXPECT_EQ(failure, Migration::Failure::rowContentMismatch("lossy"));
    }
    EXPECT_TRUE(untouched());
}

TEST_F(HistoryStoreMigrationTests, RepeatedIdsStoreNothing) {
    // The repeat is reported with the store's own failure type, not the migration's. Each table is
    // tried by itself, with the other list empty.
    EXPECT_THROW(migrate({}, {deleted("r"), deleted("r")}), HistoryStore::Failure);
    EXPECT_TRUE(untouched());
    EXPECT_THROW(migrate({makeRow("a"), makeRow("a")}, {}), HistoryStore::Failure);
    EXPECT_TRUE(untouched());
}

TEST_F(HistoryStoreMigrationTests, VerificationComparesEveryReadBackRow) {
    const auto row = makeRow("a");
    // Revision 0 without an overview is the form that verification accepts for a migrated row; the
    // cases below each depart from it in one respect.
    const Bytes meta = HistoryStoreEnvelope::sealMeta(row, 0, HistoryStoreEnvelope::metaLabel, key.sealer());
    const auto verify = [&](std::vector<HistoryStore::StoredRow> stored) {
        return Migration::verifyAndBuildRecord(std::vector{row}, std::vector<DeletedRow>{}, stored, {}, key.opener());
    };
    EXPECT_EQ(verify({{1, "a", meta, std::nullopt}}).rowDigests.size(), 1u);
    // The meta was sealed for "a" but is filed under "b". Any exception will do here, as the test
    // does not fix which step rejects it.
    EXPECT_THROW(verify({{1, "b", meta, std::nullopt}}), std::exception);
    try {
        // A migrated clip must have no overview, so a single byte in that column is enough to fail
        // it.
        verify({{1, "a", meta, Bytes{1}}});
        FAIL();
    } catch (const Migration::Failure& failure) {
        EXPECT_EQ(failure, Migration::Failure::rowContentMismatch("a"));
    }
    // Same content, but sealed as revision 1: an equal row is not enough, the revision has to be 0
    // as well.
    const Bytes revised = HistoryStoreEnvelope::sealMeta(row, 1, HistoryStoreEnvelope::metaLabel, key.sealer());
    try {
        verify({{1, "a", revised, std::nullopt}});
        FAIL();
    } catch (const Migration::Failure& failure) {
        EXPECT_EQ(failure, Migration::Failure::rowContentMismatch("a"));
    }
    // Same id and revision with other content, which shows that the rows themselves are compared
    // and not just their ids.
    const Bytes changed =
        HistoryStoreEnvelope::sealMeta(makeRow("a", 5), 0, HistoryStoreEnvelope::metaLabel, key.sealer());
    try {
        verify({{1, "a", changed, std::nullopt}});
        FAIL();
    } catch (const Migration::Failure& failure) {
        EXPECT_EQ(failure, Migration::Failure::rowContentMismatch("a"));
    }
}

} // namespace
} // namespace velmora::testing
