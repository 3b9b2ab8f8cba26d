/*
 * Drives a HistoryStore on a real SQLite file and judges each operation by what later reads
 * return, by the failure thrown, or by counters for flushes and the page cache. The calls give
 * tasks that syncWait runs to their end, so the steps of a test happen strictly one after another.
 * Metas and overviews are mostly plain bytes, because these operations store them as they are; the
 * backfill test uses sealed ones, since there the store has to open them. Several tests pass their
 * own row id generator to make collisions and read order predictable.
 */
#include "core/history/HistoryTestSupport.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

namespace velmora::testing {
namespace {

using Failure = HistoryStore::Failure;
using Envelope = HistoryStoreEnvelope;

class HistoryStoreRowTests : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Raised by the callback given to the store, so it is declared before the store and outlives
    // it. Tests compare against a value taken just beforehand, which keeps flushes made by earlier
    // steps out of the count.
    int flushes = 0;
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(
        folder / "history.sqlite", HistoryStore::defaultPragmas(), [this](std::int32_t) {
            ++flushes;
            return 0;
        });
    TestKey key;

    // Runs the task and hands back the store failure it ends with. Other exception types pass
    // through and fail the test. If nothing is thrown, ADD_FAILURE marks the test as failed and
    // the value returned after it is just a filler, which no test here expects.
    template <typename T>
    Failure failureOf(Task<T> task) {
        try {
            syncWait(std::move(task));
        } catch (const Failure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no store failure";
        return Failure::storeClosed();
    }

    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& row : syncWait(store->allClipRows())) out.push_back(row.id);
        // Row ids are random unless a test supplies them, so the read order says nothing about the
        // insertion order.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(HistoryStoreRowTests, ADuplicateIdFailsAndRollsTheWholeBatchBack) {
    syncWait(store->insert("a", bytesOf("m")));
    EXPECT_EQ(failureOf(store->insert("a", bytesOf("other"))), Failure::duplicateClipID("a"));
    // The first value is still there: an insert never overwrites.
    EXPECT_EQ(syncWait(store->row("a"))->meta, bytesOf("m"));
    // "b" is valid and comes before the duplicate, so its absence afterwards shows that the rows
    // ahead of the failing one are undone too.
    EXPECT_EQ(failureOf(store->insertClipBatch({{"b", bytesOf("m"), std::nullopt}, {"a", bytesOf("m"), std::nullopt}})),
              Failure::duplicateClipID("a"));
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});
    // An empty batch is accepted without a failure.
    syncWait(store->insertClipBatch({}));
}

TEST_F(HistoryStoreRowTests, RowIdCollisionsAreRetriedThreeTimes) {
    // The last argument supplies the row id, here fixed at 42 so that later inserts can be made to
    // collide with it.
    syncWait(store->insert("taken", bytesOf("m"), std::nullopt, [] { return 42; }));
    int calls = 0;
    EXPECT_EQ(failureOf(store->insert("x", bytesOf("m"), std::nullopt, [&] { ++calls; return 42; })),
              Failure::ridCollisionExhausted());
    // One first try and three retries, all answered with 42, before the store gives up.
    EXPECT_EQ(calls, 4);
    calls = 0;
    // Calls 1 to 3 return the taken 42 and call 4 returns 43, so the insert succeeds on the last
    // attempt it is allowed.
    const auto rid = syncWait(store->insert("y", bytesOf("m"), std::nullopt, [&] { return ++calls < 4 ? 42 : 43; }));
    EXPECT_EQ(rid, 43);
    EXPECT_EQ(calls, 4);
}

TEST_F(HistoryStoreRowTests, RandomRowIdsArePositiveAndSpread) {
    std::vector<HistoryStore::ClipInput> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({"id-" + std::to_string(i), bytesOf("m"), std::nullopt});
    syncWait(store->insertClipBatch(rows));
    // A set, so that a repeated row id would show as fewer than 50 entries.
    std::set<std::int64_t> rids;
    for (const auto& row : syncWait(store->allClipMetaRows())) {
        EXPECT_GT(row.rid, 0);
        rids.insert(row.rid);
    }
    // The bound that follows won't fail by bad luck: a draw from the positive 64-bit range lands
    // at or below 2^40 about once in 8 million times, and all 50 would have to.
    EXPECT_EQ(rids.size(), 50u);
    EXPECT_GT(*rids.rbegin(), std::int64_t{1} << 40); // drawn from the whole range, not counted up
}

// The slices of the chunked read, in order, make up the whole read.
TEST_F(HistoryStoreRowTests, TheChunkedReadHandsOverEveryRowInSlicesInRowOrder) {
    std::vector<HistoryStore::ClipInput> rows;
    for (int i = 0; i < 7; ++i) rows.push_back({"id-" + std::to_string(i), bytesOf("m" + std::to_string(i)), std::nullopt});
    // A single row with an overview, so that a flag attached to the wrong row breaks the
    // comparison.
    rows[2].overview = bytesOf("o");
    syncWait(store->insertClipBatch(rows));
    const auto whole = syncWait(store->allClipMetaRows());

    // Slices of one row, an uneven split, an exact fit and one larger than the table.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{100}}) {
        std::vector<std::size_t> sizes;
        std::vector<HistoryStore::StoredMetaRow> joined;
        const std::size_t handed = syncWait(store->allClipMetaRows(slice, [&](std::vector<HistoryStore::StoredMetaRow> part) {
            sizes.push_back(part.size());
            std::move(part.begin(), part.end(), std::back_inserter(joined));
        }));
        EXPECT_EQ(handed, 7u) << slice;
        EXPECT_EQ(joined, whole) << slice;
        // The last slice is left out because it may be shorter: slices of 3 come as 3, 3 and 1.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], slice);
        // Division rounded up: (7 + 2) / 3 is 3 calls, and (7 + 6) / 7 is 1, so an exact fit is
        // not followed by an empty slice.
        EXPECT_EQ(sizes.size(), (7 + slice - 1) / slice) << slice;
    }

    HistoryStore empty(folder / "empty.sqlite", HistoryStore::defaultPragmas(), [](std::int32_t) { return 0; });
    int calls = 0;
    EXPECT_EQ(syncWait(empty.allClipMetaRows(4, [&](std::vector<HistoryStore::StoredMetaRow>) { ++calls; })), 0u);
    // Without rows the reader is not called at all, rather than once with an empty slice.
    EXPECT_EQ(calls, 0);
    syncWait(empty.close());
}

// Slices handed back are read into again: whatever rows and buffers they
// still hold, each new slice holds exactly the next rows.
TEST_F(HistoryStoreRowTests, SlicesHandedBackAreReadIntoWithoutTheirOldRows) {
    std::vector<HistoryStore::ClipInput> rows;
    // The metas come out 1, 6, 2, 7, 3, 8 and 4 bytes long, while the ids shrink from 11
    // characters to 5.
    for (int i = 0; i < 7; ++i) {
        // Ids and metas of changing lengths, so a reused buffer is sometimes longer than the row.
        rows.push_back({"id-" + std::string(static_cast<std::size_t>(7 - i), 'x') + std::to_string(i),
                        bytesOf(std::string(static_cast<std::size_t>(1 + (i * 5) % 9), 'm')), std::nullopt});
    }
    rows[4].overview = bytesOf("o");
    syncWait(store->insertClipBatch(rows));
    const auto whole = syncWait(store->allClipMetaRows());

    // Longer in id and meta than any real row here, and with the overview flag set, so anything
    // left over from it shows in the comparison.
    const auto staleRow = [] {
        return HistoryStore::StoredMetaRow{99, std::string(40, 's'), Bytes(64, 0xEE), true};
    };
    const struct {
        const char* name;
        // Gets the slice just read and returns the vector that the store may read the next slice
        // into.
        std::function<std::vector<HistoryStore::StoredMetaRow>(std::vector<HistoryStore::StoredMetaRow>)> giveBack;
    } cases[] = {
        {"nothing back", [](std::vector<HistoryStore::StoredMetaRow>) { return std::vector<HistoryStore::StoredMetaRow>{}; }},
        {"the same slice back", [](std::vector<HistoryStore::StoredMetaRow> used) { return used; }},
        {"a fuller slice of other rows",
         [&](std::vector<HistoryStore::StoredMetaRow>) {
             // Five rows are more than a slice of 1 or 3 holds, so the surplus has to be dropped
             // and not handed over as data.
             return std::vector<HistoryStore::StoredMetaRow>(5, staleRow());
         }},
        {"a smaller slice of other rows",
         [&](std::vector<HistoryStore::StoredMetaRow>) { return std::vector<HistoryStore::StoredMetaRow>(1, staleRow()); }},
    };
    for (const auto& test : cases) {
        for (const std::size_t slice : {std::size_t{1}, std::size_t{3}, std::size_t{100}}) {
            SCOPED_TRACE(std::string(test.name) + ", slices of " + std::to_string(slice));
            std::vector<HistoryStore::StoredMetaRow> joined;
            std::vector<std::size_t> sizes;
            const std::size_t handed =
                syncWait(store->allClipMetaRowSlices(slice, [&](std::vector<HistoryStore::StoredMetaRow> part) {
                    sizes.push_back(part.size());
                    // Copied, not moved: the case that gives the same slice back needs its rows
                    // and buffers intact.
                    joined.insert(joined.end(), part.begin(), part.end());
                    return test.giveBack(std::move(part));
                }));
            EXPECT_EQ(handed, 7u);
            EXPECT_EQ(joined, whole);
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], std::min<std::size_t>(slice, 7));
        }
    }
}

// The launch reads the file's pages through a mapping made for that read
// alone: the rows are those copied reads give, and nothing stays mapped once
// the read is over, however it ends.
TEST_F(HistoryStoreRowTests, AMappedReadGivesTheSameRowsAndLeavesNothingMapped) {
    std::vector<HistoryStore::ClipInput> rows;
    // Metas of 200 to 499 bytes add up to over 100,000 bytes, so the rows span many pages and
    // slices of 64 take five calls.
    for (int i = 0; i < 300; ++i) {
        rows.push_back({"id-" + std::to_string(i),
                        Bytes(static_cast<std::size_t>(200 + i), static_cast<std::uint8_t>(i)),
                        i % 2 == 0 ? std::optional<Bytes>(bytesOf("o")) : std::nullopt});
    }
    syncWait(store->insertClipBatch(rows));
    // Brings the rows from the write-ahead log into the database file. SQLite maps just that file,
    // so pages still in the log would not be read through the mapping.
    syncWait(store->checkpointToDisk());
    const auto whole = syncWait(store->allClipMetaRows());
    ASSERT_EQ(whole.size(), 300u);
    // The kernel lists mapped files by their resolved path, so a temporary folder reached through
    // a symbolic link would otherwise never match.
    const std::string database = (std::filesystem::canonical(folder.path()) / "history.sqlite").string();
    // Looks for a mapping whose line ends in the database path. Matching at the end keeps out the
    // shared-memory file beside it, whose name goes on after ".sqlite".
    const auto databaseMapped = [&database] {
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.size() >= database.size() &&
                line.compare(line.size() - database.size(), database.size(), database) == 0)
                return true;
        }
        return false;
    };
    using PageReads = HistoryStore::PageReads;
    // The copied read is the control: it gives the rows to compare with and shows that the mapping
    // check can also answer no.
    for (const PageReads pageReads : {PageReads::copied, PageReads::mapped}) {
        SCOPED_TRACE(pageReads == PageReads::mapped ? "mapped" : "copied");
        std::vector<HistoryStore::StoredMetaRow> joined;
        bool mappedDuring = false;
        const std::size_t handed = syncWait(store->allClipMetaRowSlices(
            64,
            [&](std::vector<HistoryStore::StoredMetaRow> part) {
                // Has to be checked from inside the reader, as the mapping exists only while the
                // read runs.
                mappedDuring = mappedDuring || databaseMapped();
                joined.insert(joined.end(), part.begin(), part.end());
                return part;
            },
            pageReads));
        EXPECT_EQ(handed, 300u);
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(mappedDuring, pageReads == PageReads::mapped);
        EXPECT_FALSE(databaseMapped());
    }
    // A read that fails halfway leaves nothing mapped either, and the store works on.
    EXPECT_THROW(syncWait(store->allClipMetaRowSlices(
                     64,
                     [](std::vector<HistoryStore::StoredMetaRow>) -> std::vector<HistoryStore::StoredMetaRow> {
                         // Thrown at the first slice, with 64 of the 300 rows handed over, so the
                         // read is abandoned while it still has rows to come.
                         throw std::runtime_error("the reader gave up");
                     },
                     PageReads::mapped)),
                 std::runtime_error);
    EXPECT_FALSE(databaseMapped());
    // A write and a full read after the failure show that the abandoned read left nothing open
    // that would block them.
    syncWait(store->insert("later", bytesOf("m")));
    EXPECT_EQ(syncWait(store->allClipMetaRows()).size(), 301u);
}

TEST_F(HistoryStoreRowTests, UpdateMetaHandlesTheThreeOverviewStates) {
    syncWait(store->insert("a", bytesOf("m1"), bytesOf("o1")));
    const int base = flushes;
    // Leaving the overview argument out keeps the stored overview, and no flush follows.
    syncWait(store->updateMeta("a", bytesOf("m2")));
    EXPECT_EQ(syncWait(store->row("a"))->overview, bytesOf("o1"));
    EXPECT_EQ(flushes, base);
    // An overview that is passed replaces the old one, and this time the store flushes.
    syncWait(store->updateMeta("a", bytesOf("m3"), std::optional<Bytes>(bytesOf("o3"))));
    EXPECT_EQ(syncWait(store->row("a"))->overview, bytesOf("o3"));
    EXPECT_EQ(flushes, base + 1);
    // An empty optional is not the same as no argument: it erases the overview, and it flushes as
    // well.
    syncWait(store->updateMeta("a", bytesOf("m4"), std::optional<Bytes>()));
    const auto row = syncWait(store->row("a"));
    EXPECT_EQ(row->overview, std::nullopt);
    EXPECT_EQ(row->meta, bytesOf("m4"));
    EXPECT_EQ(flushes, base + 2);
    // An unknown id is a failure and does not turn into an insert, as the id list confirms.
    EXPECT_EQ(failureOf(store->updateMeta("missing", bytesOf("m"))), Failure::clipNotFound("missing"));
    EXPECT_EQ(ids(), std::vector<std::string>{"a"});
}

TEST_F(HistoryStoreRowTests, DeleteCountsOnlyExistingRowsAndAlwaysFlushes) {
    syncWait(store->insertClipBatch({{"a", bytesOf("m"), std::nullopt}, {"b", bytesOf("m"), std::nullopt}}));
    int base = flushes;
    // "a" is asked for twice but counted once, and "nope" adds nothing, which makes 1.
    EXPECT_EQ(syncWait(store->deleteRows({"a", "nope", "a"})), 1);
    EXPECT_EQ(flushes, base + 1);
    base = flushes;
    // Nothing to delete still costs a flush, so callers can rely on one after every delete.
    EXPECT_EQ(syncWait(store->deleteRows({})), 0);
    EXPECT_EQ(flushes, base + 1);
    syncWait(store->checkpointToDisk());
    // Still measured from before the empty delete: one flush for that delete and one for the
    // checkpoint.
    EXPECT_EQ(flushes, base + 2);
    EXPECT_EQ(ids(), std::vector<std::string>{"b"});
}

TEST_F(HistoryStoreRowTests, OverviewsByRowIdSkipDuplicatesAndRowsWithout) {
    // The row ids run against the insertion order, so a result sorted by row id can be told from
    // one in the order written.
    syncWait(store->insert("a", bytesOf("m"), bytesOf("oa"), [] { return 30; }));
    syncWait(store->insert("b", bytesOf("m"), std::nullopt, [] { return 10; }));
    syncWait(store->insert("c", bytesOf("m"), bytesOf("oc"), [] { return 20; }));
    EXPECT_TRUE(syncWait(store->overviewsByRID({})).empty());
    // 30 is asked for twice and comes back once, 10 has no overview and 99 does not exist. The
    // rest is in row id order, not in the order asked.
    EXPECT_EQ(syncWait(store->overviewsByRID({30, 10, 20, 30, 99})),
              (std::vector<HistoryStore::OverviewRow>{{20, "c", bytesOf("oc")}, {30, "a", bytesOf("oa")}}));
}

TEST_F(HistoryStoreRowTests, OverviewsInARowIdRangeAreTheRowsWithOneInItBoundsIncluded) {
    syncWait(store->insert("a", bytesOf("m"), bytesOf("oa"), [] { return 30; }));
    syncWait(store->insert("b", bytesOf("m"), std::nullopt, [] { return 10; }));
    syncWait(store->insert("c", bytesOf("m"), bytesOf("oc"), [] { return 20; }));
    // A negative row id is legal in SQLite, and has to sort and compare as a signed number.
    syncWait(store->insert("d", bytesOf("m"), bytesOf("od"), [] { return -5; }));
    using Rows = std::vector<HistoryStore::OverviewRow>;
    const HistoryStore::OverviewRow ra{30, "a", bytesOf("oa")}, rc{20, "c", bytesOf("oc")}, rd{-5, "d", bytesOf("od")};
    struct Case {
        std::int64_t first;
        std::int64_t last;
        Rows expected;
    };
    // Both bounds count, so 20 to 20 finds "c". Reversed bounds give an empty result and no
    // failure, and -5 to 19 passes over "b", which has no overview.
    const Case cases[] = {
        {INT64_MIN, INT64_MAX, {rd, rc, ra}}, {10, 30, {rc, ra}}, {20, 20, {rc}}, {21, 29, {}},
        {10, 10, {}} /* a row without an overview */, {30, 10, {}} /* no range at all */, {-5, 19, {rd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        EXPECT_EQ(syncWait(store->overviewsInRIDRange(c.first, c.last)), c.expected);
    }
    // The point look-ups answer the same for the rows asked for.
    EXPECT_EQ(syncWait(store->overviewsByRID({-5, 10, 20, 30})), (Rows{rd, rc, ra}));
}

TEST_F(HistoryStoreRowTests, BackfillWritesOnlyAMatchingOverviewForTheCurrentRevision) {
    const auto row = makeRow("a");
    // The revision sits inside the sealed meta, which is why the backfill below needs the opener
    // to compare it.
    syncWait(store->insert("a", Envelope::sealMeta(row, 2, Envelope::metaLabel, key.sealer())));
    const auto overview = Envelope::Overview::make("p", std::nullopt, std::nullopt, std::nullopt, "s", std::nullopt,
                                                   std::nullopt);
    const Bytes forRevision2 = Envelope::sealOverview(overview, "a", 2, key.sealer());
    const auto backfill = [&](const std::string& id, std::int64_t revision, const Bytes& sealed) {
        return syncWait(store->backfillOverviewIfUnchanged<ClipboardHistoryMetadata>(id, revision, sealed, key.opener()));
    };
    // False means that the row is gone or has another revision, which is a normal outcome: the
    // overview is dropped without an error.
    EXPECT_FALSE(backfill("missing", 2, forRevision2));
    // The overview is sound for revision 1, but the row is at 2, so it came too late.
    EXPECT_FALSE(backfill("a", 1, Envelope::sealOverview(overview, "a", 1, key.sealer())));
    // Here the revision asked for is the current one, but the overview was sealed for revision 3,
    // and then for id "b". That is an error and not a late arrival, so it throws.
    EXPECT_THROW(backfill("a", 2, Envelope::sealOverview(overview, "a", 3, key.sealer())), CryptoError);
    EXPECT_THROW(backfill("a", 2, Envelope::sealOverview(overview, "b", 2, key.sealer())), CryptoError);
    // None of the four refused attempts wrote anything.
    EXPECT_EQ(syncWait(store->row("a"))->overview, std::nullopt);
    EXPECT_TRUE(backfill("a", 2, forRevision2));
    // The bytes stored are exactly those handed in, not a newly sealed copy.
    EXPECT_EQ(syncWait(store->row("a"))->overview, forRevision2);
}

TEST_F(HistoryStoreRowTests, StoreInfoKeepsTheLastValue) {
    EXPECT_EQ(syncWait(store->storeInfo("k")), std::nullopt);
    syncWait(store->setStoreInfo(bytesOf("1"), "k"));
    // Setting a key again replaces its value, where inserting a clip id again fails.
    syncWait(store->setStoreInfo(bytesOf("2"), "k"));
    EXPECT_EQ(syncWait(store->storeInfo("k")), bytesOf("2"));
    // An empty value is kept as such and stays distinct from a key that was never set, which reads
    // as nullopt.
    syncWait(store->setStoreInfo(Bytes{}, "empty"));
    EXPECT_EQ(syncWait(store->storeInfo("empty")), Bytes{});
}

// A store some times the size of the connection's page cache: the launch's reads (the first page
// by id, the header scan, the overview runs) leave no more than that cache filled, a write that
// changes more pages than it holds still commits without writing any to the log ahead of the
// commit (one bigger than SQLite's default cache does), every write leaves the small cache
// behind it, committed or not, and every read answers the rows written.
TEST_F(HistoryStoreRowTests, ThePageCacheStaysSmallThroughReadsWithoutSpillingWrites) {
    // Both the row and the position shape each byte, so the meta of a neighbouring row, or one
    // read at a shifted offset, does not compare equal.
    const auto blob = [](int row, std::size_t size) {
        Bytes bytes(size);
        for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>((row * 31 + k) % 251);
        return bytes;
    };
    // Padded to five digits, so row 7 becomes "clip-00007". Rows must stay below 100,000, or the
    // padding length would wrap around.
    const auto idOf = [](int row) {
        std::string digits = std::to_string(row);
        return "clip-" + std::string(5 - digits.size(), '0') + digits;
    };
    const auto input = [&](int row) {
        // Every third row goes without an overview. The others take their bytes from row + 1, so
        // an overview can't pass for the start of its own row's meta.
        return HistoryStore::ClipInput{idOf(row), blob(row, 600),
                                       row % 3 == 0 ? std::nullopt : std::optional<Bytes>(blob(row + 1, 200))};
    };
    // Row ids in insertion order: a batch fills new pages at the table's end, about 850 bytes a row.
    std::int64_t nextRID = 0;
    // Starts at 1, so row n is stored under row id n + 1; the checks on the reads below rely on
    // that.
    const auto sequential = [&nextRID] { return ++nextRID; };
    const auto spilled = [&] { return syncWait(store->pageCacheUseForTesting()).spilledPages; };
    // The configured cache size in bytes, with 16 KiB to spare.
    const std::int64_t cacheBound = (HistoryStore::pageCacheKiB + 16) * 1024;

    struct Write {
        const char* what;
        int firstRow;
        int rows;
        bool spills;
    };
    const Write writes[] = {
        {"1,000 rows, over three times the page cache", 0, 1000, false},
        {"another 1,000", 1000, 1000, false},
        {"3,000 rows, more than SQLite's default cache", 2000, 3000, true},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        std::vector<HistoryStore::ClipInput> batch;
        for (int row = write.firstRow; row < write.firstRow + write.rows; ++row) batch.push_back(input(row));
        const std::int64_t before = spilled();
        EXPECT_EQ(syncWait(store->insertClipBatch(std::move(batch), sequential)).size(),
                  static_cast<std::size_t>(write.rows));
        // Compared both ways: the third batch must spill, which proves that the counter moves and
        // gives the zeros of the first two their meaning.
        EXPECT_EQ(spilled() > before, write.spills);
        EXPECT_LE(syncWait(store->pageCacheUseForTesting()).bytes, cacheBound);
    }
    // A write that fails is rolled back, and the pages it read go with it.
    std::vector<HistoryStore::ClipInput> failing;
    // A thousand new rows followed by the first of them again, so the duplicate shows up after the
    // batch has already changed many pages.
    for (int row = 5000; row < 6000; ++row) failing.push_back(input(row));
    failing.push_back(input(5000));
    EXPECT_THROW(syncWait(store->insertClipBatch(std::move(failing), sequential)), Failure);
    EXPECT_LE(syncWait(store->pageCacheUseForTesting()).bytes, cacheBound);
    // A delete of rows spread over the table changes a page for each.
    std::vector<std::string> deleted;
    // Rows 7, 32 and so on up to 4982, which makes 200 deletes.
    for (int row = 7; row < 5000; row += 25) deleted.push_back(idOf(row));
    const std::int64_t beforeDelete = spilled();
    EXPECT_EQ(syncWait(store->deleteRows(deleted)), static_cast<std::int64_t>(deleted.size()));
    EXPECT_EQ(spilled(), beforeDelete);
    const std::set<std::string> gone(deleted.begin(), deleted.end());

    // The first page: rows looked up by id all over the table, kept in one read transaction.
    std::vector<std::string> page;
    std::vector<int> pageRows;
    // From the newest row down in steps of 23, which meets some deleted rows, 4907 being the
    // first. Those are still asked for but not expected back.
    for (int row = 4999; row >= 0; row -= 23) {
        page.push_back(idOf(row));
        if (gone.count(idOf(row)) == 0) pageRows.push_back(row);
    }
    // Found rows come in the order of the ids asked for, here descending, and unknown ids are left
    // out without a failure.
    const auto found = syncWait(store->clipMetaRowsByID(page));
    ASSERT_EQ(found.size(), pageRows.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].rid, pageRows[i] + 1);
        EXPECT_EQ(found[i].id, idOf(pageRows[i]));
        EXPECT_EQ(found[i].meta, blob(pageRows[i], 600));
        EXPECT_EQ(found[i].hasOverview, pageRows[i] % 3 != 0);
    }
    // Read straight after the look-ups and held to a lower bound too, since a cache that had been
    // emptied would meet the upper one without proving anything.
    const std::int64_t afterPage = syncWait(store->pageCacheUseForTesting()).bytes;
    EXPECT_LE(afterPage, cacheBound);
    // The look-ups filled the cache it has, no more.
    EXPECT_GE(afterPage, HistoryStore::pageCacheKiB * 1024 / 2);

    const auto headers = syncWait(store->allClipMetaRows());
    ASSERT_EQ(headers.size(), 5000 - deleted.size());
    // Row ids 1 to 5000 take in every row the three batches wrote.
    const auto overviews = syncWait(store->overviewsInRIDRange(1, 5000));
    std::size_t overviewAt = 0;
    // Headers and overviews both come in row id order, so one index is enough to pair them: each
    // header with an overview must match the next one in the list.
    for (const auto& header : headers) {
        const int row = static_cast<int>(header.rid) - 1;
        ASSERT_EQ(header.id, idOf(row));
        EXPECT_EQ(header.meta, blob(row, 600)) << header.id;
        if (!header.hasOverview) continue;
        ASSERT_LT(overviewAt, overviews.size());
        EXPECT_EQ(overviews[overviewAt].id, header.id);
        EXPECT_EQ(overviews[overviewAt].overview, blob(row + 1, 200)) << header.id;
        ++overviewAt;
    }
    // No overview is left over, so none outlived its deleted row.
    EXPECT_EQ(overviewAt, overviews.size());
    EXPECT_LE(syncWait(store->pageCacheUseForTesting()).bytes, cacheBound);
}

TEST_F(HistoryStoreRowTests, MigrateIsAllOrNothing) {
    // Stands in for the verification step, which the store calls with the rows it has written and
    // which returns the key and value to record. Throwing here tests the rollback at the latest
    // point, after the inserts.
    const auto failing = [](const auto&, const auto&) -> std::pair<std::string, Bytes> {
        throw std::runtime_error("verification failed");
    };
    EXPECT_THROW(syncWait(store->migrate({{"a", bytesOf("m")}}, {{"r", bytesOf("m")}}, {}, failing)),
                 std::runtime_error);
    EXPECT_TRUE(syncWait(store->allClipRows()).empty());
    EXPECT_TRUE(syncWait(store->allRecentlyDeletedRows()).empty());
    EXPECT_EQ(syncWait(store->storeInfo("migration_v1")), std::nullopt);

    // Filled in by the callback, to show that it is given the rows of both tables.
    std::size_t seenClips = 0;
    std::size_t seenDeleted = 0;
    syncWait(store->migrate({{"a", bytesOf("m")}}, {{"r", bytesOf("rm")}}, {},
                            [&](const auto& clips, const auto& deleted) {
                                seenClips = clips.size();
                                seenDeleted = deleted.size();
                                // The pair is stored as a store info entry together with the rows,
                                // under the key that the failed run above left unset.
                                return std::pair<std::string, Bytes>{"migration_v1", bytesOf("record")};
                            }));
    EXPECT_EQ(seenClips, 1u);
    EXPECT_EQ(seenDeleted, 1u);
    const auto deleted = syncWait(store->allRecentlyDeletedRows());
    ASSERT_EQ(deleted.size(), 1u);
    // "rm" differs from the clip's "m", so rows landing in the wrong table would be noticed.
    EXPECT_EQ(deleted[0].meta, bytesOf("rm"));
    EXPECT_EQ(deleted[0].overview, std::nullopt);
    EXPECT_EQ(syncWait(store->storeInfo("migration_v1")), bytesOf("record"));
}

} // namespace
} // namespace velmora::testing
