/*
 * Checks how a recently deleted row is sealed, opened and migrated as a row of the history
 * database. The fixture's seal and open functions share one random key, so what the envelope
 * helpers or the migration seal can be opened again in the same test. One test works on sealed
 * bytes alone; the other migrates into a store in a temporary folder and reads the table back.
 */
#include "app/history/RecentlyDeletedRow.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "core/history/HistoryStoreMigration.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Envelope = HistoryStoreEnvelope;

// Recently Deleted rows kept in the history database: sealed, opened and
// migrated as history-store rows, known there by their own id.
class RecentlyDeletedRowStoreTest : public ::testing::Test {
protected:
    SymmetricKey key = SymmetricKey::random();
    Envelope::SealFunction seal = [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
        return Envelope::seal(plaintext, key, "test-key", aad);
    };
    Envelope::OpenFunction open = [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return Envelope::open(blob, key, aad);
    };
    // The row's own id and the clip's former id differ, so binding to the wrong one shows.
    RecentlyDeletedRow row{testing::rowOf(testing::clip("row-1", 10)), "clip-1", Date(700'000'000.125),
                           RecentlyDeletedRow::Reason::cleared};
};

TEST_F(RecentlyDeletedRowStoreTest, SealsAndOpensUnderItsOwnID) {
    const Bytes sealed = Envelope::sealMeta(row, 0, Envelope::recentlyDeletedMetaLabel, seal);
    const auto opened = Envelope::openMeta<RecentlyDeletedRow>(sealed, "row-1", Envelope::recentlyDeletedMetaLabel, open);
    EXPECT_EQ(opened.row, row);
    EXPECT_EQ(opened.overviewRevision, 0);
    // Bound to the row's id, not to the id the clip had in the history, and to its kind.
    EXPECT_ANY_THROW(Envelope::openMeta<RecentlyDeletedRow>(sealed, "clip-1", Envelope::recentlyDeletedMetaLabel, open));
    // Right id and key, wrong label: this fails on the kind alone.
    EXPECT_ANY_THROW(Envelope::openMeta<RecentlyDeletedRow>(sealed, "row-1", Envelope::metaLabel, open));
}

TEST_F(RecentlyDeletedRowStoreTest, MigratesIntoTheRecentlyDeletedTable) {
    testing::TemporaryFolder folder;
    HistoryStore store(folder / "history.sqlite");
    const auto record = syncWait(HistoryStoreMigration::migrateIfNeeded(
        store, std::vector<ClipboardHistoryMetadata>{testing::rowOf(testing::clip("clip-2", 20))},
        std::vector<RecentlyDeletedRow>{row}, seal, open));
    // Two rows go in, but the record's digests cover the clip only; the recently deleted row is
    // looked for in its own table.
    EXPECT_EQ(record.rowDigests.size(), 1u);
    EXPECT_TRUE(record.rowDigests.contains("clip-2"));
    const auto kept = syncWait(store.allRecentlyDeletedRows());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, "row-1");
    EXPECT_EQ(Envelope::openMeta<RecentlyDeletedRow>(kept[0].meta, kept[0].id, Envelope::recentlyDeletedMetaLabel, open)
                  .row,
              row);
}

} // namespace
} // namespace velmora
