/*
 * Checks a table of clipboard history rows against orders, counts and contents worked out
 * separately. Tables are built from entries in memory, with the order found in line or on a pool,
 * or loaded from a store of sealed rows. Tests then change a table by upserts, removals and
 * overview marks, and compare it with a freshly built table or with a plain map of rows. Others
 * hold on to entries, lists and copies across those changes to see that what was handed out stays
 * as it was.
 */
#include "core/history/HistoryHeaderTable.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryTestSupport.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace velmora::testing {
namespace {

using Table = HistoryHeaderTable<ClipboardHistoryMetadata>;
using Entry = Table::Entry;
using Envelope = HistoryStoreEnvelope;

// Puts the row first and gives the numbers defaults, while the Entry constructor takes the row id
// first. Tests that do not look at row ids let several entries share rid 1; it is the id inside
// the row that must be unique in a table.
Entry entry(const ClipboardHistoryMetadata& row, std::int64_t rid = 1, std::int64_t revision = 0,
            bool hasOverview = false) {
    return Entry(rid, row, revision, hasOverview);
}

std::vector<std::string> idsOf(const std::vector<Entry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id());
    return ids;
}

// Protects no row, so that a retention query can consider pinned rows too.
const auto never = [](const ClipboardHistoryMetadata&) { return false; };

TEST(HistoryHeaderTableTests, PinnedRowsComeFirstByPinTimeThenOthersNewestFirst) {
    // The rows are given out of order and cover each part of the rule. Pins without a time come
    // before timed ones and are settled by id, then 800 comes before 900. Among the rest, 300
    // leads, the two rows at 200 are settled by id, and 100 comes last.
    const Table table(
        {entry(makeRow("old", 100)), entry(makeRow("pin-late", 50, "c", true, Date(900))), entry(makeRow("new", 300)),
         entry(makeRow("pin-none-b", 10, "c", true)), entry(makeRow("pin-early", 20, "c", true, Date(800))),
         entry(makeRow("pin-none-a", 10, "c", true)), entry(makeRow("tie-b", 200)), entry(makeRow("tie-a", 200))});
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"pin-none-a", "pin-none-b", "pin-early", "pin-late",
                                                                "new", "tie-a", "tie-b", "old"}));
    EXPECT_EQ(table.pinnedCount(), 4U);
    EXPECT_EQ(Table({entry(makeRow("a", 1)), entry(makeRow("b", 2))}).pinnedCount(), 0U);
    EXPECT_EQ(Table().pinnedCount(), 0U);
}

TEST(HistoryHeaderTableTests, PromotingRestoredItemsSortsByLastUse) {
    // The second row was captured at 100 but last used at 500. By capture time it falls behind
    // 300; once last use counts, its key becomes 500 and it leads.
    Table table(
        {entry(makeRow("captured-new", 300)), entry(makeRow("reused", 100, "c", false, std::nullopt, Date(500)))});
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"captured-new", "reused"}));
    table.setPromoteRestoredItems(true);
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"reused", "captured-new"}));
    // Switching back must sort by capture time again, so the row has to keep both times whichever
    // rule is in force.
    table.setPromoteRestoredItems(false);
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"captured-new", "reused"}));
}

TEST(HistoryHeaderTableTests, IdsStayUniqueAndAuthoredRowsAreTracked) {
    const auto authored = ClipboardItemKind::authored;
    // The second "a" is dropped although it is newer: the first entry given for an id wins when a
    // table is built, which is why rid 1 is expected below. An upsert works the other way round
    // and replaces the held entry.
    Table table({entry(makeRow("a", 100), 1), entry(makeRow("a", 900), 2),
                 entry(makeRow("s", 50, "c", false, std::nullopt, std::nullopt, authored))});
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.entries()[0].rid, 1);
    EXPECT_TRUE(table.containsAuthored("s"));
    EXPECT_EQ(table.authoredCount(), 1u);

    // The replacement carries no kind, so the id must leave the authored set even though it stays
    // in the table. The new time of 1000 also moves it ahead of "a" at 100.
    table.upsert(entry(makeRow("s", 1000)));
    EXPECT_FALSE(table.containsAuthored("s"));
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"s", "a"}));
    table.upsert(entry(makeRow("a", 2000, "c", false, std::nullopt, std::nullopt, authored)));
    EXPECT_EQ(idsOf(table.entries()), (std::vector<std::string>{"a", "s"}));
    EXPECT_EQ(table.authoredCount(), 1u);

    const Table before = table;
    // An empty set changes nothing, and an id that is not held is passed over without disturbing
    // the removal of the others. Removing "a" must also lower the authored count, since the upsert
    // above made it authored.
    table.remove({});
    EXPECT_EQ(table, before);
    table.remove({"a", "unknown"});
    EXPECT_EQ(idsOf(table.entries()), std::vector<std::string>{"s"});
    EXPECT_EQ(table.authoredCount(), 0u);
    table.clear();
    EXPECT_TRUE(table.isEmpty());
}

// A table whose order is worked out on a pool is the table made in line: the
// same order, index, authored rows and missing overviews, with or without
// promotion; entries sharing an id fall back to keeping the first.
TEST(HistoryHeaderTableTests, OrderWorkedOutOnAPoolMakesTheSameTable) {
    const auto authored = ClipboardItemKind::authored;
    const std::vector<Entry> distinct = {
        entry(makeRow("old", 100), 1),
        entry(makeRow("pin-late", 50, "c", true, Date(900)), 2, 0, true),
        entry(makeRow("new", 300), 3, 0, true),
        entry(makeRow("pin-none", 10, "c", true), 4),
        entry(makeRow("reused", 150, "c", false, std::nullopt, Date(500)), 5),
        entry(makeRow("snippet", 50, "c", false, std::nullopt, std::nullopt, authored), 6),
        entry(makeRow("tie-b", 200), 7),
        entry(makeRow("tie-a", 200), 8, 0, true)};
    std::vector<Entry> shared = distinct;
    // A later and newer entry for an id already present. If it were kept in place of the first,
    // the row would move to the front of the unpinned rows and its rid would read 9 instead of 3.
    shared.push_back(entry(makeRow("new", 5000), 9));
    ThreadPool pool{"header-table-order", 2};
    // Makes new entries on each call, so the in-line table and the pooled one are built from
    // separate objects and can be equal only by value.
    const auto entriesOf = [](const std::vector<Entry>& entries) {
        std::vector<Table::EntryPointer> pointers;
        for (const auto& e : entries) pointers.push_back(Table::makeEntry(e));
        return Table::Entries(std::move(pointers));
    };
    for (const bool promote : {false, true}) {
        for (const std::vector<Entry>* entries : std::vector<const std::vector<Entry>*>{&distinct, &shared}) {
            const Table inLine = Table::ofShared(entriesOf(*entries), promote);
            Table pooled = syncWait(Table::ofSharedWithOrderOn(pool, entriesOf(*entries), promote));
            const std::string what =
                std::string(promote ? "promoted" : "not promoted") + (entries == &shared ? ", an id twice" : "");
            EXPECT_EQ(pooled, inLine) << what;
            EXPECT_EQ(pooled.missingOverviewCount(), inLine.missingOverviewCount()) << what;
            EXPECT_EQ(pooled.authoredCount(), 1u) << what;
            ASSERT_NE(pooled.find("new"), nullptr) << what;
            EXPECT_EQ(pooled.find("new")->rid, 3) << what;
            // The index holds every entry: a later change lands where it would in the other.
            Table changed = inLine;
            // "tie-a" is already held at time 200, so this replaces it and moves it behind the
            // other rows. A pooled table whose index lacked the id would gain a ninth row here,
            // which the count of 8 below would show.
            changed.upsert(entry(makeRow("tie-a", 1), 10));
            pooled.upsert(entry(makeRow("tie-a", 1), 10));
            EXPECT_EQ(pooled, changed) << what;
            EXPECT_EQ(pooled.count(), distinct.size()) << what;
        }
    }
}

// Many rows given in a scrambled order (so that putting them in order moves
// them along long and short cycles alike) come out in exactly the order the
// rule gives, whether the order is worked out in line or on a pool.
TEST(HistoryHeaderTableTests, AScrambledLargeTableComesOutInTheRuleOrder) {
    std::vector<ClipboardHistoryMetadata> rows;
    for (int i = 0; i < 600; ++i) {
        // 7919 shares no factor with 600, so the remainders run through 0 to 599 once each: i = 1
        // gives clip-119 and i = 2 gives clip-238. The ids are therefore unique, and no row is
        // dropped as a duplicate.
        const std::string id = "clip-" + std::to_string((i * 7919) % 600);
        const bool pinned = i % 37 == 0;
        std::optional<Date> pinnedAt;
        // Pinned rows with an odd number get no pin time, so both sorts of pin occur. The time
        // falls as i grows, which makes the timed pins come out in the reverse of the order they
        // were given: row 74 is pinned at 4926, before row 0 at 5000.
        if (pinned && i % 2 == 0) pinnedAt = Date(5000 - i);
        std::optional<Date> lastUse;
        if (i % 5 == 0) lastUse = Date(100 + (i * 31) % 900);
        // Several rows share a time, so ids settle some of the order.
        rows.push_back(makeRow(id, 10.0 * ((i * 13) % 97), "c", pinned, pinnedAt, lastUse));
    }
    ThreadPool pool{"header-table-scrambled", 2};
    for (const bool promote : {false, true}) {
        std::vector<ClipboardHistoryMetadata> expected = rows;
        // The rule is written out again here, apart from the table, to give an independent answer.
        // Ids are unique and settle every tie, so no two rows compare equal and the expected order
        // is the only one possible.
        std::stable_sort(expected.begin(), expected.end(),
                         [promote](const ClipboardHistoryMetadata& a, const ClipboardHistoryMetadata& b) {
                             if (a.isPinned != b.isPinned) return a.isPinned;
                             if (a.isPinned) {
                                 // A pin without a time gets a value far below the real ones,
                                 // which places it before the timed pins. Two such pins compare
                                 // equal here and fall through to their ids.
                                 const double pinA = a.pinnedAt ? a.pinnedAt->timeIntervalSinceReferenceDate() : -1e300;
                                 const double pinB = b.pinnedAt ? b.pinnedAt->timeIntervalSinceReferenceDate() : -1e300;
                                 if (pinA != pinB) return pinA < pinB;
                                 return a.id < b.id;
                             }
                             // Last use replaces the capture time only under promotion and only
                             // where a row has one; other rows keep their capture time as key.
                             // Pinned rows have returned above, so promotion does not touch their
                             // order.
                             const Date keyA = promote && a.lastAccessed ? *a.lastAccessed : a.timestamp;
                             const Date keyB = promote && b.lastAccessed ? *b.lastAccessed : b.timestamp;
                             // The operands are swapped, so later times come first, whereas pins
                             // above run from early to late.
                             if (keyA != keyB) return keyB < keyA;
                             return a.id < b.id;
                         });
        std::vector<std::string> expectedIDs;
        for (const auto& row : expected) expectedIDs.push_back(row.id);
        std::vector<Entry> given;
        std::vector<Table::EntryPointer> pointers;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The rid is the row's given position plus one and the flag follows from the same
            // position. After sorting, an entry can thus be traced back to its source: rid 1
            // belongs to rows[0], which has an overview, and rid 2 to rows[1], which has none.
            given.push_back(entry(rows[i], static_cast<std::int64_t>(i) + 1, 0, i % 3 == 0));
            pointers.push_back(Table::makeEntry(given.back()));
        }
        const Table inLine(given, promote);
        EXPECT_EQ(idsOf(inLine.entries()), expectedIDs) << (promote ? "promoted" : "not promoted");
        const Table pooled = syncWait(Table::ofSharedWithOrderOn(pool, Table::Entries(std::move(pointers)), promote));
        EXPECT_EQ(idsOf(pooled.entries()), expectedIDs) << (promote ? "promoted" : "not promoted");
        // Each entry kept its own numbers and flag through the move.
        for (const auto& e : pooled.entries()) {
            const auto rid = static_cast<std::size_t>(e.rid);
            // The number is unsigned by now, so a rid of 0 would wrap round in rid - 1 and index
            // far outside the rows. The assertion stops the test before that.
            ASSERT_GE(rid, 1u);
            EXPECT_EQ(e.row, rows[rid - 1]);
            EXPECT_EQ(e.hasOverview, (rid - 1) % 3 == 0) << e.id();
        }
        // Switching the rule back and forth sorts the same entries again.
        Table switched = inLine;
        switched.setPromoteRestoredItems(!promote);
        switched.setPromoteRestoredItems(promote);
        EXPECT_EQ(idsOf(switched.entries()), expectedIDs);
    }
}

// An entry found by its id is held by whoever found it: replacing or removing
// it in the table, in a copy of the table, or clearing the table frees none of
// it, and each table goes on finding exactly its own entries.
TEST(HistoryHeaderTableTests, AFoundEntryOutlivesItsTableChanges) {
    Table table({entry(makeRow("a", 100), 1), entry(makeRow("b", 200), 2), entry(makeRow("c", 300), 3)});
    // Taken before the changes, so the table and its copy hold the same entries at this point.
    // Each change below must swap an entry in the table's own list and leave the shared one alone.
    const Table copy = table;
    const Table::EntryPointer a = table.find("a");
    const Table::EntryPointer b = table.find("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    table.upsert(entry(makeRow("a", 400), 4));
    table.remove({"b"});
    // The revision matches the 0 that "c" was made with, so the mark takes effect in this table.
    // The copy still has to report the flag as unset.
    table.markOverviewPresent("c", 0);
    EXPECT_EQ(a->rid, 1);
    EXPECT_EQ(b->id(), "b");
    EXPECT_EQ(table.find("a")->rid, 4);
    EXPECT_EQ(table.find("b"), nullptr);
    EXPECT_TRUE(table.find("c")->hasOverview);
    // The copy keeps what it had: its index is its own list's.
    EXPECT_EQ(copy.find("a")->rid, 1);
    EXPECT_EQ(copy.find("b")->rid, 2);
    EXPECT_FALSE(copy.find("c")->hasOverview);
    // Compares the held pointers rather than their rows: the copy still holds the very entry that
    // was found before the changes.
    EXPECT_EQ(copy.find("a"), a);
    table.clear();
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_EQ(a->row, makeRow("a", 100));
    EXPECT_EQ(copy.count(), 3u);
}

// The flag of an entry shares room with its row: giving the entry another
// row, or copying it, leaves the flag and the numbers as they were.
TEST(HistoryHeaderTableTests, EntriesFoundByIdComeInTableOrderEachOnce) {
    // Over several chunks, pins and times that put the table in another order than the ids'.
    std::vector<Entry> rows;
    for (int i = 0; i < 1500; ++i) {
        const bool pinned = i % 97 == 0;
        // The times are a permutation of 0 to 1499, so no two rows tie on time. Rows whose number
        // divides by 97 are pinned at that number, which puts r0, r485 and r970 ahead of the
        // others asked for.
        rows.push_back(entry(makeRow("r" + std::to_string(i), (i * 7919) % 1500, "c", pinned,
                                     pinned ? std::optional<Date>(Date(i)) : std::nullopt),
                             i + 1));
    }
    Table table(std::move(rows));
    // Includes one id twice and one that is not held. The expected answer is r0, r485, r970 as
    // pins, then r3 at 1257, r1499 at 1081, r1400 at 100 and r777 at 63, whatever the order of
    // asking.
    const std::vector<std::string> asked{"r1400", "r3", "missing", "r970", "r0", "r3", "r777", "r1499", "r485"};
    const std::set<std::string> held{"r1400", "r3", "r970", "r0", "r777", "r1499", "r485"};
    std::vector<std::string> expected;
    // Walking the whole table and keeping the wanted ids gives the order to expect without using
    // the lookup under test.
    for (const auto& e : table.entries()) {
        if (held.contains(e.id())) expected.push_back(e.id());
    }
    const auto found = table.findInTableOrder(asked);
    std::vector<std::string> ids;
    for (const auto& e : found) {
        ids.push_back(e->id());
        // The table's own entries, not copies of them.
        EXPECT_EQ(e, table.find(e->id()));
    }
    EXPECT_EQ(ids, expected);
    std::vector<std::string> byID = expected;
    std::sort(byID.begin(), byID.end());
    // Guards the test itself: if table order and id order happened to agree, a lookup that
    // returned its results sorted by id would pass unnoticed.
    EXPECT_NE(expected, byID) << "the rows should not lie in the order of their ids";
    EXPECT_TRUE(table.findInTableOrder({}).empty());
    EXPECT_TRUE(table.findInTableOrder({"missing"}).empty());
}

TEST(HistoryHeaderTableTests, AnEntryKeepsItsFlagAndNumbersWhenItsRowChanges) {
    const std::string longID(40, 'x');
    for (const bool flag : {false, true}) {
        Entry held(7, makeRow("short", 10), 3, flag);
        // Assigns a row whose strings are much longer than those it replaces, and pins it as well.
        // The rid, revision and flag sit outside the assigned row and must come through unchanged
        // for either value of the flag.
        held.row = makeRow(longID, 20, std::string(64, 'a'), true, Date(1));
        EXPECT_EQ(held.hasOverview, flag);
        EXPECT_EQ(held.rid, 7);
        EXPECT_EQ(held.overviewRevision, 3);
        EXPECT_EQ(held.id(), longID);
        Entry copied = held;
        // Changing the copy's row must leave the source's long id in place, which shows that the
        // two do not share one row.
        copied.row = makeRow("short", 10);
        EXPECT_EQ(copied.hasOverview, flag);
        EXPECT_EQ(held.id(), longID);
        copied = held;
        EXPECT_EQ(copied, held);
        // The opposite direction: setting the flag must not disturb the row. Two entries with
        // equal rows but different flags count as different, so comparisons of whole tables notice
        // a lost flag.
        copied.hasOverview = !flag;
        EXPECT_EQ(copied.row, held.row);
        EXPECT_FALSE(copied == held);
        const auto shared = Table::makeEntry(std::move(copied));
        EXPECT_EQ(shared->hasOverview, !flag);
        EXPECT_EQ(shared->id(), longID);
    }
}

// A cache may know a handed-out list by its identity alone, holding it weakly:
// a later change of the table must never show through such a reference, even
// once the table is the list's only owner.
TEST(HistoryHeaderTableTests, AListHandedOutIsNeverChangedInPlace) {
    Table table({entry(makeRow("a", 100)), entry(makeRow("b", 200))});
    auto handed = table.sharedEntries();
    const std::weak_ptr<const Table::Entries> seen = handed;
    // Lets go of the only strong reference outside the table. A table that looked just at the
    // number of owners would now take the list for its own and change it in place, while the weak
    // reference can still reach it.
    handed.reset();
    table.upsert(entry(makeRow("c", 300), 3));
    const auto still = seen.lock();
    // Two outcomes are allowed: the old list is gone, or it still has its two rows. A size of 3
    // would mean that the upsert showed through.
    EXPECT_TRUE(!still || still->size() == 2u);
    EXPECT_EQ(table.count(), 3u);
    // A list nobody was given is changed where it is.
    const Table::Entries* before = &table.entries();
    table.upsert(entry(makeRow("d", 400), 4));
    EXPECT_EQ(&table.entries(), before);
}

TEST(HistoryHeaderTableTests, LookupsAndPages) {
    Table table({entry(makeRow("a", 300, "x")), entry(makeRow("b", 200, "")), entry(makeRow("c", 100, "x"))});
    // Both "a" and "c" carry "x"; the answer is the one that comes first in table order. Row "b"
    // carries an empty string, yet asking for an empty string finds nothing, so rows without a
    // value are not taken for duplicates of one another.
    EXPECT_EQ(table.duplicateItemID("x"), "a");
    EXPECT_EQ(table.duplicateItemID(""), std::nullopt);
    EXPECT_EQ(table.duplicateItemID("y"), std::nullopt);

    // The arguments are an offset and a limit. Five rows from offset 1 are cut to the two that
    // exist, while a negative offset, an offset equal to the count or a limit of zero gives an
    // empty page.
    EXPECT_EQ(idsOf(table.page(1, 5)), (std::vector<std::string>{"b", "c"}));
    EXPECT_TRUE(table.page(0, 0).empty());
    EXPECT_TRUE(table.page(-1, 2).empty());
    EXPECT_TRUE(table.page(3, 2).empty());
    // Positions are answered in the order asked, so 2 comes before 0. Those outside the table, 7
    // and -1, are left out and do not fail the call.
    EXPECT_EQ(idsOf(table.entries(std::vector<std::int64_t>{2, 7, 0, -1})), (std::vector<std::string>{"c", "a"}));
}

TEST(HistoryHeaderTableTests, OverviewMarksNeedTheCurrentRevision) {
    Table table({entry(makeRow("a"), 1, 3)});
    // The entry stands at revision 3, so news of an overview written for revision 2 is ignored and
    // the entry stays on the missing list. Otherwise an outdated overview would count as the
    // current one.
    table.markOverviewPresent("a", 2);
    EXPECT_EQ(table.entriesMissingOverview().size(), 1u);
    table.markOverviewPresent("a", 3);
    EXPECT_TRUE(table.entriesMissingOverview().empty());
}

TEST(HistoryHeaderTableTests, RetentionQueriesSkipDurableRows) {
    // The last argument is the row's size in bytes. The pinned row is both older and far larger
    // than the rest, so it would show up in the answers below if the predicate were not respected.
    const Table table({entry(makeRow("newest", 400, "c", false, std::nullopt, std::nullopt, std::nullopt, 10)),
                       entry(makeRow("durable", 50, "c", true, std::nullopt, std::nullopt, std::nullopt, 1000)),
                       entry(makeRow("mid", 300, "c", false, std::nullopt, std::nullopt, std::nullopt, 10)),
                       entry(makeRow("old", 100, "c", false, std::nullopt, std::nullopt, std::nullopt, 10))});
    const auto pinned = [](const ClipboardHistoryMetadata& row) { return row.isPinned; };
    // The cutoff is exclusive: "mid" stands at exactly 300 and stays, and "old" at 100 goes.
    // "durable" at 50 is older still but is protected.
    EXPECT_EQ(table.expiredIDs(Date(300), pinned), std::vector<std::string>{"old"});
    // Protected rows do not use up the cap: three others fit a cap of 3. With a cap of 1 the
    // newest stays and the rest are named in table order. A cap of 0 names no rows, so it acts as
    // no limit.
    EXPECT_EQ(table.overCountCapIDs(3, pinned), std::vector<std::string>{});
    EXPECT_EQ(table.overCountCapIDs(1, pinned), (std::vector<std::string>{"mid", "old"}));
    EXPECT_TRUE(table.overCountCapIDs(0, pinned).empty());
    // The unprotected rows add up to 30 bytes, which meets a budget of 30 without exceeding it.
    // With 15, dropping "old" leaves 20, still too much, and dropping "mid" leaves 10, so the ids
    // come oldest first.
    EXPECT_TRUE(table.overStorageBudgetIDs(30, pinned).empty());
    EXPECT_EQ(table.overStorageBudgetIDs(15, pinned), (std::vector<std::string>{"old", "mid"}));
    // All 1030 bytes count now. Removing the pinned row leaves 30, within the budget, so one id is
    // enough; beginning with a 10-byte row would have taken more than one.
    EXPECT_EQ(table.overStorageBudgetIDs(100, never).size(), 1u); // the 1000-byte row is then the oldest
}

class HistoryHeaderTableStoreTests : public ::testing::Test {
protected:
    // Declared before the store, whose path lies inside it. Members are destroyed in reverse
    // order, so the store is gone before the folder is.
    TemporaryFolder folder;
    HistoryStore store{folder / "history.sqlite"};
    TestKey key;
    ThreadPool pool{"header-table-test", 4};

    // Seals the row together with its revision and waits until the insert has finished, so a load
    // that follows sees the row. Without an overview argument the clip is stored with none.
    void put(const ClipboardHistoryMetadata& row, std::int64_t revision, std::optional<Bytes> overview = std::nullopt) {
        syncWait(store.insert(row.id, Envelope::sealMeta(row, revision, Envelope::metaLabel, key.sealer()),
                              std::move(overview)));
    }
};

TEST_F(HistoryHeaderTableStoreTests, LoadOpensEveryRowInParallelAndSorts) {
    EXPECT_TRUE(syncWait(Table::load(store, false, key.opener(), &pool)).isEmpty());
    std::vector<HistoryStore::ClipInput> rows;
    for (int i = 0; i < 100; ++i) {
        // Later rows get later times, so the order of insertion is the reverse of the order
        // expected: id-99 must lead.
        const auto row = makeRow("id-" + std::to_string(i), 1000 + i);
        rows.push_back({row.id, Envelope::sealMeta(row, i % 3, Envelope::metaLabel, key.sealer()), std::nullopt});
    }
    syncWait(store.insertClipBatch(rows));
    const Table parallel = syncWait(Table::load(store, false, key.opener(), &pool));
    ASSERT_EQ(parallel.count(), 100u);
    EXPECT_EQ(parallel.entries().front().id(), "id-99");
    EXPECT_EQ(parallel.entries().front().overviewRevision, 99 % 3);
    // Without an executor the rows are opened in line. The result must be equal, so the order in
    // which pool tasks finish cannot affect the table.
    EXPECT_EQ(parallel, syncWait(Table::load(store, false, key.opener())));
}

// Rows of every shape a field takes, sealed, stored and opened into entries
// (on the pool and in line) and copied: each entry gives back its row, field
// for field, and its numbers and flag, however compactly the entry keeps them.
TEST_F(HistoryHeaderTableStoreTests, EntriesOfRowsOfEveryFieldShapeGiveTheirRowsBack) {
    using enum ClipboardContentType;
    // Repeats the known types until there are 20. Lists of 0, 1, 7, 8 and 20 types can then be cut
    // from it to try short and long ones.
    std::vector<ClipboardContentType> many;
    for (std::size_t i = 0; i < 20; ++i) many.push_back(allClipboardContentTypes[i % allClipboardContentTypes.size()]);
    const auto typesOf = [&many](std::size_t count) {
        return std::vector<ClipboardContentType>(many.begin(), many.begin() + static_cast<std::ptrdiff_t>(count));
    };
    const ClipEditRecord edit{3, "device-7", Date(700000002), Date(700000003), std::nullopt};
    struct Shape {
        const char* name;
        ClipboardHistoryMetadata row;
    };
    using Row = ClipboardHistoryMetadata;
    const auto row = [](std::string id, std::vector<ClipboardContentType> types, std::string checksum) {
        return Row(std::move(id), std::move(types), Date(700000000.5), 10, 0, std::nullopt, std::move(checksum), false,
                   std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, std::nullopt);
    };
    // The shapes differ where a compact form could lose something: upper and lower case of the
    // same UUID, a digest, ids and checksums of great length, absent fields beside empty strings,
    // values repeated between rows, and numbers at both ends of their range.
    const std::vector<Shape> shapes = {
        {"bare", row("bare", {}, "")},
        {"one type", row("one-type", {text}, "c")},
        {"seven types", row("seven-types", typesOf(7), "c")},
        {"eight types", row("eight-types", typesOf(8), "c")},
        {"twenty types", row("twenty-types", many, "c")},
        {"hex digest", row("hex", {text}, "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")},
        {"upper UUID checksum", row("upper-uuid", {text}, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
        {"lower UUID checksum", row("lower-uuid", {text}, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f")},
        {"long checksum", row("long-checksum", {text}, std::string(80, 'z'))},
        {"UUID id", row("0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9", {image, text}, "c")},
        {"long id", row(std::string(200, 'i'), {text}, "c")},
        {"every field",
         Row("every-field", {text, code, url}, Date(700000000.125), 120, 3, Date(700000100), "c", true,
             Date(700000050.25), std::string("a \"quoted\"\npreview"), std::string("Work"), 4, Date(700000001),
             ClipboardItemKind::authored, edit, std::string("Editor"), std::string("org.example.editor"),
             std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"))},
        {"same interned values",
         Row("same-interned", {text}, Date(700000000.125), 1, 0, std::nullopt, "c", false, std::nullopt, std::nullopt,
             std::string("Work"), std::nullopt, std::nullopt, ClipboardItemKind::captured, std::nullopt,
             std::string("Editor"), std::string("org.example.editor"), std::string("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"))},
        {"values of their own",
         Row("own-values", {text}, Date(-1.5), -4, -2, Date(0), "c", false, std::nullopt, std::string(), std::string(""),
             std::numeric_limits<std::int64_t>::min(), Date(0.5), std::nullopt, std::nullopt, std::string("caf\xc3\xa9"),
             std::string("org.own." + std::string(60, 'b')), std::string("device-own"))},
        {"extreme numbers",
         Row("extreme", {text}, Date(1e300), std::numeric_limits<std::int64_t>::max(),
             std::numeric_limits<std::int64_t>::min(), Date(-1e300), "c", true, std::nullopt, std::nullopt, std::nullopt,
             std::numeric_limits<std::int64_t>::max(), std::nullopt, ClipboardItemKind::captured, std::nullopt,
             std::nullopt, std::nullopt, std::nullopt)},
    };
    std::vector<HistoryStore::ClipInput> inputs;
    std::map<std::string, const Shape*> byID;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Row& shaped = shapes[i].row;
        // Points into the shapes, which do not change afterwards. The pointer therefore also gives
        // back the shape's position, from which the expected revision and overview flag are
        // derived below.
        byID.emplace(shaped.id, &shapes[i]);
        inputs.push_back({shaped.id,
                          Envelope::sealMeta(shaped, static_cast<std::int64_t>(i), Envelope::metaLabel, key.sealer()),
                          i % 2 == 0 ? std::optional<Bytes>(bytesOf("overview")) : std::nullopt});
    }
    syncWait(store.insertClipBatch(inputs));
    // The null pointer selects opening in line, so the same stored rows are read back by both
    // routes.
    for (Executor* concurrent : {static_cast<Executor*>(&pool), static_cast<Executor*>(nullptr)}) {
        const Table table = syncWait(Table::load(store, false, key.opener(), concurrent));
        ASSERT_EQ(table.count(), shapes.size());
        for (const Entry& opened : table.entries()) {
            const auto found = byID.find(opened.id());
            ASSERT_NE(found, byID.end()) << opened.id();
            const Shape& shape = *found->second;
            const auto index = static_cast<std::int64_t>(found->second - shapes.data());
            const Entry copy = opened;
            for (const Entry* each : {&opened, &copy}) {
                EXPECT_EQ(each->row, shape.row) << shape.name;
                // The encoded forms are compared as well as the rows, and then single fields by
                // their own accessors, so that a failure names the shape and shows which field
                // differs.
                EXPECT_EQ(each->row.encode(), shape.row.encode()) << shape.name;
                EXPECT_EQ(each->row.contentTypes.toVector(), shape.row.contentTypes.toVector()) << shape.name;
                EXPECT_EQ(each->row.checksum.str(), shape.row.checksum.str()) << shape.name;
                EXPECT_EQ(each->row.category.get(), shape.row.category.get()) << shape.name;
                EXPECT_EQ(each->row.sourceApplication(), shape.row.sourceApplication()) << shape.name;
                EXPECT_EQ(each->row.sourceBundleIdentifier(), shape.row.sourceBundleIdentifier()) << shape.name;
                EXPECT_EQ(each->row.originDeviceID(), shape.row.originDeviceID()) << shape.name;
                EXPECT_EQ(each->row.syncRevision, shape.row.syncRevision) << shape.name;
                EXPECT_EQ(each->row.edit.has_value(), shape.row.edit.has_value()) << shape.name;
                EXPECT_EQ(each->overviewRevision, index) << shape.name;
                EXPECT_EQ(each->hasOverview, index % 2 == 0) << shape.name;
            }
            // Goes from an entry to a pointer to its row, which must read the same as the row that
            // was sealed.
            const auto shared = Table::sharedRow(table.find(opened.id()));
            ASSERT_NE(shared, nullptr) << shape.name;
            EXPECT_EQ(*shared, shape.row) << shape.name;
        }
    }
}

TEST_F(HistoryHeaderTableStoreTests, OneRowUnderAnotherKeyFailsTheWholeLoad) {
    for (int i = 0; i < 40; ++i) put(makeRow("id-" + std::to_string(i)), 0);
    const TestKey otherKey;
    const auto row = makeRow("foreign");
    // One row among 41 is sealed with a different key. The load must throw and not return the 40
    // it could open, and an error met on the pool must reach the waiting caller just as one met in
    // line does.
    syncWait(store.insert(row.id, Envelope::sealMeta(row, 0, Envelope::metaLabel, otherKey.sealer())));
    EXPECT_THROW(syncWait(Table::load(store, false, key.opener(), &pool)), CryptoError);
    EXPECT_THROW(syncWait(Table::load(store, false, key.opener())), CryptoError);
}

TEST_F(HistoryHeaderTableStoreTests, OverviewsAreReadForTheirEntriesAndCheckedAgainstThem) {
    const auto overviewOf = [](const std::string& text) {
        return Envelope::Overview::make(text, std::nullopt, std::nullopt, std::nullopt, text, std::nullopt,
                                        std::nullopt);
    };
    // The overview is sealed for the same id and revision as its row. Both are needed to open it
    // later, which the two refusals below rely on.
    put(makeRow("a", 300), 1, Envelope::sealOverview(overviewOf("A"), "a", 1, key.sealer()));
    put(makeRow("b", 200), 0);
    put(makeRow("c", 100), 2, Envelope::sealOverview(overviewOf("C"), "c", 2, key.sealer()));
    const Table table = syncWait(Table::load(store, false, key.opener()));

    const auto overviews = syncWait(Table::readOverviews(table.entries(), store, key.opener(), &pool));
    // "b" has no overview and is simply absent from the result, which is keyed by clip id and not
    // by position.
    EXPECT_EQ(overviews.size(), 2u);
    EXPECT_EQ(overviews.at("a").previewText, "A");
    EXPECT_EQ(overviews.at("c").previewText, "C");

    // An entry claiming another clip's row id is refused.
    auto wrong = table.entries()[0];
    // The entry still says "a" but now points at the stored clip "c". The mismatch is reported as
    // an envelope failure and not as a wrong overview under the id "a".
    wrong.rid = table.entries()[2].rid;
    EXPECT_THROW(syncWait(Table::readOverviews({wrong}, store, key.opener())), Envelope::Failure);
    // An entry whose revision moved on does not open the old overview.
    auto stale = table.entries()[0];
    // The stored overview was sealed for revision 1, so asking for it as revision 5 fails to open
    // it.
    stale.overviewRevision = 5;
    EXPECT_THROW(syncWait(Table::readOverviews({stale}, store, key.opener())), CryptoError);

    std::vector<std::vector<std::size_t>> batches;
    // With a limit of 0 each batch still carries one overview, so the walk moves on. The indexes
    // are positions in the table: "a" is 0 and "c" is 2, with "b" skipped because it has nothing
    // to read.
    syncWait(table.forEachOverviewBatch(0, store, key.opener(), [&](const std::vector<Table::IndexedOverview>& batch) {
        std::vector<std::size_t> indexes;
        for (const auto& item : batch) indexes.push_back(item.index);
        batches.push_back(indexes);
    }));
    EXPECT_EQ(batches, (std::vector<std::vector<std::size_t>>{{0}, {2}}));

    // When no entry has an overview the callback is not called at all, not even with an empty
    // batch.
    Table none({entry(makeRow("x"))});
    int calls = 0;
    syncWait(none.forEachOverviewBatch(10, store, key.opener(), [&](const auto&) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

// The count of rows without an overview is kept through every change, as a
// count over the rows would give it.
TEST(HistoryHeaderTableTests, RowsWithoutAnOverviewAreCountedThroughChanges) {
    // The second "b" is dropped when the table is built, so its flag must not enter the count. "b"
    // and "c" are without an overview at the start, which makes 2.
    Table table({entry(makeRow("a", 100), 1, 0, true), entry(makeRow("b", 200), 2, 0, false),
                 entry(makeRow("b", 300), 3, 0, true), entry(makeRow("c", 300), 4, 0, false)});
    const auto counted = [&table] {
        std::size_t missing = 0;
        for (const auto& e : table.entries()) missing += e.hasOverview ? 0 : 1;
        return missing;
    };
    // The steps run in turn on one table, so each starts from the last one's result. The count
    // goes 2, 3 with "d", 2 once "b" has one, 3 when "a" loses its own, 2 after "c" lands,
    // unchanged by the outdated and the repeated mark, and 1 after "d" is removed.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"built, the first of each id kept", [] {}},
        {"new row without", [&] { table.upsert(entry(makeRow("d", 400), 5, 0, false)); }},
        {"replaced: without -> with", [&] { table.upsert(entry(makeRow("b", 250), 2, 1, true)); }},
        {"replaced: with -> without", [&] { table.upsert(entry(makeRow("a", 120), 1, 1, false)); }},
        {"overview landed", [&] { table.markOverviewPresent("c", 0); }},
        {"overview of an older revision", [&] { table.markOverviewPresent("a", 0); }},
        {"overview landed twice", [&] { table.markOverviewPresent("c", 0); }},
        {"removed",
         [&] {
             table.remove({"d", "absent"});
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        EXPECT_EQ(table.missingOverviewCount(), counted()) << what;
    }
    EXPECT_EQ(table.missingOverviewCount(), 1u);
    Table moved(std::move(table));
    EXPECT_EQ(moved.missingOverviewCount(), 1u);
    // Moving must reset the source's count together with its rows; a count left at 1 would
    // disagree with the emptied table.
    EXPECT_EQ(table.missingOverviewCount(), 0u);
    moved.clear();
    EXPECT_EQ(moved.missingOverviewCount(), 0u);
}

// Every change a landing write or a removal makes, in a series, leaves the
// table exactly as a table built afresh from the same rows: the order is
// total, so there is only one right place for each row.
TEST(HistoryHeaderTableTests, ChangesInASeriesKeepTheOrderOfAFreshTable) {
    struct Step {
        std::string what;
        ClipboardHistoryMetadata row;
    };
    // Each step takes a different route to its place. For example, "b" at 200 ties with "b0" and
    // goes before it by id, and "p0", pinned without a time, goes before "a", pinned at 10. "c"
    // with its last use at 9000 leads the unpinned rows only under promotion.
    const std::vector<Step> steps = {
        {"new, newest", makeRow("n1", 500)},
        {"new, between two", makeRow("n2", 150)},
        {"same time as another, ordered by id", makeRow("b", 200)},
        {"re-upserted older", makeRow("n1", 50)},
        {"re-upserted pinned", makeRow("a", 100, "c", true, Date(10))},
        {"pinned without a time", makeRow("p0", 400, "c", true)},
        {"last use later than all", makeRow("c", 120, "c", false, std::nullopt, Date(9000))},
        {"authored", makeRow("s", 300, "c", false, std::nullopt, std::nullopt, ClipboardItemKind::authored)},
        {"unpinned again", makeRow("a", 100)},
    };
    for (const bool promote : {false, true}) {
        Table table(
            {entry(makeRow("a", 100)), entry(makeRow("b0", 200)), entry(makeRow("c", 120)), entry(makeRow("d", 300))},
            promote);
        std::map<std::string, ClipboardHistoryMetadata> rows;
        for (const auto& e : table.entries()) rows.emplace(e.id(), e.row);
        // Builds the comparison table from the map, which lists rows by id and thus in an order
        // unrelated to the table's. The authored count and the index are checked too, since a
        // change could place a row correctly and still leave those behind.
        auto expectFresh = [&](const std::string& after) {
            std::vector<Entry> all;
            for (const auto& [id, row] : rows) all.push_back(entry(row));
            const Table fresh(std::move(all), promote);
            EXPECT_EQ(idsOf(table.entries()), idsOf(fresh.entries())) << after << (promote ? " (promote)" : "");
            EXPECT_EQ(table.authoredCount(), fresh.authoredCount()) << after;
            for (const auto& [id, row] : rows) EXPECT_TRUE(table.contains(id)) << id << " after " << after;
        };
        for (const auto& step : steps) {
            table.upsert(entry(step.row));
            rows.insert_or_assign(step.row.id, step.row);
            expectFresh(step.what);
        }
        // One removal where it stands, then many in one pass.
        table.remove({"b"});
        rows.erase("b");
        expectFresh("removing one");
        // Adds m0 to m39 at times 60 to 99 and removes the 20 even ones in one call, along with an
        // id that is not held. The odd ones lie between them, so the rows that stay are scattered
        // among the gaps.
        std::set<std::string> many;
        for (int i = 0; i < 40; ++i) {
            const auto row = makeRow("m" + std::to_string(i), 60 + i);
            table.upsert(entry(row));
            rows.insert_or_assign(row.id, row);
            if (i % 2 == 0) many.insert(row.id);
        }
        many.insert("absent");
        table.remove(many);
        for (const auto& id : many) rows.erase(id);
        expectFresh("removing many");
        EXPECT_FALSE(table.contains("m0"));
        // A lookup after the bulk removal must reach the right row although its neighbours m0 and
        // m2 are gone.
        EXPECT_EQ(table.find("m1")->row, rows.at("m1"));
        EXPECT_EQ(table.find("m0"), nullptr);
    }
}

// A snapshot handed to a background search stays as it was taken, whatever
// the table does afterwards; the table itself sees each change.
TEST(HistoryHeaderTableTests, ASnapshotIsNotChangedByLaterChanges) {
    Table table({entry(makeRow("a", 100), 1, 1, false), entry(makeRow("b", 200), 2, 1, false)});
    const auto snapshot = table.sharedEntries();
    const std::vector<std::string> before = idsOf(*snapshot);
    // The changes run one after another on the same table while the snapshot is held throughout,
    // so it has to withstand their sum and not just each alone.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"upsert", [&] { table.upsert(entry(makeRow("c", 300))); }},
        {"remove", [&] { table.remove({"b"}); }},
        {"overview present", [&] { table.markOverviewPresent("a", 1); }},
        {"promote setting", [&] { table.setPromoteRestoredItems(true); }},
        {"clear", [&] { table.clear(); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(idsOf(*snapshot), before) << what;
        EXPECT_FALSE((*snapshot)[0].hasOverview) << what;
    }
    EXPECT_TRUE(table.isEmpty());
    // A copy of the table is a value of its own.
    Table original({entry(makeRow("a", 100), 1, 1, false)});
    Table copy = original;
    // Copying a table shares what it can, so a mark on the copy must not reach the original's
    // entry, and the added row must not appear in the original's list.
    copy.markOverviewPresent("a", 1);
    copy.upsert(entry(makeRow("z", 50)));
    EXPECT_FALSE(original.entries()[0].hasOverview);
    EXPECT_EQ(original.count(), 1u);
    EXPECT_TRUE(copy.find("a")->hasOverview);
    EXPECT_EQ(copy.count(), 2u);
}

// A table of thousands of rows, its list held in many chunks: a snapshot taken before
// each change keeps reading as it was taken (every id, row and flag, in order), while the
// table after the whole series reads as a fresh table of its rows does.
TEST(HistoryHeaderTableTests, SnapshotsOfALargeTableKeepTheirRowsThroughChangesEverywhere) {
    std::vector<Entry> initial;
    std::map<std::string, ClipboardHistoryMetadata> rows;
    for (int i = 0; i < 3000; ++i) {
        const auto row = makeRow("r" + std::to_string(i), 1000 + i);
        // Each fifth row starts without an overview. "r5" is one of them, so the mark made on it
        // below is a real change, and the revision of 1 is the one that mark must match.
        initial.push_back(entry(row, i + 1, 1, i % 5 != 0));
        rows.emplace(row.id, row);
    }
    Table table(std::move(initial));
    // Turns a list into plain text, one string per entry, which owns its contents. Readings taken
    // at different moments can then be compared even if the list behind them had been changed.
    const auto view = [](const Table::Entries& entries) {
        std::vector<std::string> seen;
        for (const auto& e : entries) {
            seen.push_back(e.id() + "@" + std::to_string(e.row.timestamp.timeIntervalSinceReferenceDate()) +
                           (e.row.isPinned ? " pinned" : "") + (e.hasOverview ? " overview" : ""));
        }
        return seen;
    };
    std::vector<std::pair<std::shared_ptr<const Table::Entries>, std::vector<std::string>>> snapshots;
    // Keeps the map in step with the table, so the map can serve at the end as the source of the
    // fresh table.
    const auto put = [&table, &rows](const ClipboardHistoryMetadata& row) {
        rows.insert_or_assign(row.id, row);
        table.upsert(entry(row));
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a new newest row", [&] { put(makeRow("n", 9000)); }},
        {"the oldest row made newest", [&] { put(makeRow("r0", 9500)); }},
        {"a row in the middle pinned", [&] { put(makeRow("r1500", 2500, "c", true)); }},
        {"a row made older", [&] { put(makeRow("r2999", 10)); }},
        {"the overview of a row written", [&] { table.markOverviewPresent("r5", 1); }},
        {"one row removed",
         [&] {
             table.remove({"r700"});
             rows.erase("r700");
         }},
        {"many rows removed",
         [&] {
             std::set<std::string> many;
             // Takes 400 ids, from r100 to r2893, spread over the whole range so that the removal
             // touches many parts of the list. It includes r1500, pinned by an earlier step, and
             // spares r5, whose flag is checked at the end.
             for (int i = 100; i < 2900; i += 7) many.insert("r" + std::to_string(i));
             table.remove(many);
             for (const auto& id : many) rows.erase(id);
         }},
    };
    for (const auto& [what, change] : changes) {
        // The snapshot is read at once and then kept alive with that reading. Later changes
        // therefore meet a list with other holders and must leave its contents alone.
        auto snapshot = table.sharedEntries();
        snapshots.emplace_back(snapshot, view(*snapshot));
        change();
    }
    // The snapshots are read again only after the whole series, so each has lived through its own
    // change and those that followed.
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
        EXPECT_EQ(view(*snapshots[k].first), snapshots[k].second) << "the snapshot before " << changes[k].first;
    }
    std::vector<Entry> all;
    for (const auto& [id, row] : rows) all.push_back(entry(row));
    const Table fresh(std::move(all));
    // The fresh entries carry default numbers and flags, so the order is compared by id alone and
    // the one flag that was marked is checked separately.
    EXPECT_EQ(idsOf(table.entries()), idsOf(fresh.entries()));
    EXPECT_TRUE(table.find("r5")->hasOverview);
    EXPECT_EQ(table.count(), rows.size());
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

TEST(HistoryHeaderTableReopenTests, SealedRowsOfSeveralPaddingBlocksSurviveACloseAndReopen) {
    TemporaryFolder folder;
    const TestKey key;
    // The long text is part of the row that gets sealed, so the stored bytes must exceed 5000. The
    // check before closing confirms that this row really is a large one.
    const auto big =
        makeRow("big", 20, "c", false, std::nullopt, std::nullopt, std::nullopt, 10, std::string(5000, 'w'));
    const auto small = makeRow("small", 10);
    {
        HistoryStore store(folder / "history.sqlite");
        for (const auto& row : {big, small}) {
            syncWait(store.insert(row.id, Envelope::sealMeta(row, 4, Envelope::metaLabel, key.sealer())));
        }
        EXPECT_GT(syncWait(store.row("big"))->meta.size(), 5000u);
        // Closing is waited for inside the scope, and the store object is destroyed at its end.
        // The second store therefore opens the file with nothing of the first still in use, and
        // what it reads comes from disk.
        syncWait(store.close());
    }
    HistoryStore reopened(folder / "history.sqlite");
    const Table table = syncWait(Table::load(reopened, false, key.opener()));
    ASSERT_EQ(table.count(), 2u);
    EXPECT_EQ(table.entries()[0].row, big);
    // The revision travels inside the sealed row, so it must come back as 4 along with the row
    // itself.
    EXPECT_EQ(table.entries()[0].overviewRevision, 4);
    EXPECT_EQ(table.entries()[1].row, small);
}

} // namespace
} // namespace velmora::testing
