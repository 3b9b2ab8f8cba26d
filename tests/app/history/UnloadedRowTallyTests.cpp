/*
 * Compares UnloadedRowTally with a plain recount of the same rows. Recount walks the list in the
 * simplest way, and expectAnswersOfTheRows holds a tally's totals and per-id answers against it,
 * so the cases need only supply rows. The tests count whole lists, extend a tally by appended rows
 * or have it refuse a list, and then copy, move and refill tallies. Many lists run to hundreds of
 * rows, so that positions beyond the start of the list are reached as well.
 */
#include "app/history/UnloadedRowTally.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using TalliedRows = std::vector<ClipboardHistoryMetadata>;

ClipboardHistoryMetadata countable(const std::string& id, std::int64_t size) {
    return testing::rowOf(testing::clip(id, 1000, size));
}
ClipboardHistoryMetadata pinned(const std::string& id, std::int64_t size) {
    VelmoraItem item = testing::clip(id, 1000, size);
    item.isPinned = true;
    return testing::rowOf(item);
}
ClipboardHistoryMetadata authored(const std::string& id) { return testing::rowOf(testing::snippet(id, 1000)); }

// Zero-padded to five digits: 7 becomes "r00007".
std::string idNumber(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "r%05d", n);
    return id;
}

// What a walk over the plain rows answers: each id's counting row is its
// first countable row, else its first row (a durable one, counting -1).
struct Recount {
    std::map<std::string, std::int64_t> counted;
    std::int64_t countableBytes = 0;
    // Counts rows, not ids: the same snippet id twice adds two.
    std::int64_t authoredCount = 0;

    explicit Recount(const TalliedRows& rows) {
        for (const auto& row : rows) {
            if (row.isAuthoredRow()) ++authoredCount;
            // A negative size becomes 0, not -1, because -1 is kept for durable rows: the id still
            // counts, with no bytes.
            const std::int64_t bytes =
                ClipboardHistoryPolicy::isDurable(row) ? -1 : std::max<std::int64_t>(row.size, 0);
            const auto [held, added] = counted.emplace(std::string(row.id), bytes);
            // Only a durable entry gives way, and only to a countable row. For a pinned 5, then
            // countable 40 and 400 under one id, the entry goes from -1 to 40 and stays there.
            if (!added && held->second < 0 && bytes >= 0) held->second = bytes;
        }
        // Summed after the walk, since an id's entry can still change while rows are being read.
        for (const auto& [id, bytes] : counted) {
            if (bytes >= 0) countableBytes += bytes;
        }
    }
};

void expectAnswersOfTheRows(const UnloadedRowTally& tally, const TalliedRows& rows, const std::string& step) {
    const Recount recount(rows);
    EXPECT_EQ(tally.idCount(), recount.counted.size()) << step;
    EXPECT_EQ(tally.countableBytes(), recount.countableBytes) << step;
    EXPECT_EQ(tally.authoredCount(), recount.authoredCount) << step;
    for (const auto& [id, bytes] : recount.counted) {
        EXPECT_TRUE(tally.contains(id)) << step << ": " << id;
        EXPECT_EQ(tally.countedBytes(id), bytes) << step << ": " << id;
    }
    // No case uses these ids: the highest number handed to idNumber for a row is 1599. An absent
    // id answers nullopt, unlike a durable one, which answers -1.
    for (const std::string& absent : {std::string("never-held"), std::string(), idNumber(99999)}) {
        EXPECT_FALSE(tally.contains(absent)) << step << ": " << absent;
        EXPECT_EQ(tally.countedBytes(absent), std::nullopt) << step << ": " << absent;
    }
}

// The index names each row by its position in the rows: the first row, rows
// past the first chunks of the list, and ids whose rows lie far apart must
// all answer as a plain walk does.
TEST(UnloadedRowTallyTest, AnswersAsAWalkOverThePlainRows) {
    struct Case {
        const char* name;
        std::function<TalliedRows()> rows;
    };
    const std::vector<Case> cases = {
        {"no rows", [] { return TalliedRows{}; }},
        {"one row, the first position", [] { return TalliedRows{countable("only", 7)}; }},
        {"one durable row", [] { return TalliedRows{pinned("pin", 7)}; }},
        {"a snippet",
         [] {
             return TalliedRows{authored("note"), countable("x", 3)};
         }},
        {"an id twice, the first counting",
         [] {
             return TalliedRows{countable("a", 5), countable("b", 6), countable("a", 50)};
         }},
        {"a pinned first row and a later countable one",
         [] {
             return TalliedRows{pinned("a", 5), countable("b", 6), countable("a", 40), countable("a", 400)};
         }},
        {"every row of an id durable",
         [] {
             return TalliedRows{pinned("a", 5), authored("a"), countable("b", 1)};
         }},
        {"a negative size counts nothing",
         [] {
             return TalliedRows{countable("neg", -20), countable("pos", 20)};
         }},
        {"rows across several chunks",
         [] {
             TalliedRows rows;
             for (int n = 0; n < 1300; ++n)
                 rows.push_back(n % 11 == 0 ? pinned(idNumber(n), n) : countable(idNumber(n), n));
             return rows;
         }},
        {"an id's rows at both ends of a long list",
         [] {
             // The id "ends" sits at positions 0 and 1201 and counts 77 from its later row. The
             // second r00005 adds nothing because its first row already counts 2, so the total is
             // 1200 * 2 + 77 = 2477.
             TalliedRows rows{pinned("ends", 1)};
             for (int n = 0; n < 1200; ++n) rows.push_back(countable(idNumber(n), 2));
             rows.push_back(countable("ends", 77));
             rows.push_back(countable(idNumber(5), 900));
             return rows;
         }},
    };
    for (const auto& c : cases) {
        const TalliedRows rows = c.rows();
        const UnloadedRowTally tally = UnloadedRowTally::of(HistoryRowList(rows));
        expectAnswersOfTheRows(tally, rows, c.name);
    }
}

// Rows added after the very rows a tally holds are counted alone, and the tally then answers
// as one counted over the whole list; any other list is refused and changes nothing.
TEST(UnloadedRowTallyTest, RowsAddedAfterItsOwnAreCountedAsAWholeCountWould) {
    struct Case {
        const char* name;
        TalliedRows before;
        TalliedRows added;
    };
    TalliedRows many;
    for (int n = 0; n < 1000; ++n) many.push_back(n % 7 == 0 ? pinned(idNumber(n), n) : countable(idNumber(n), n));
    TalliedRows longAdded;
    for (int n = 1000; n < 1600; ++n) longAdded.push_back(countable(idNumber(n), 3));
    // 7 is a multiple of 7, so its earlier row is pinned and 70 takes over; 8 is not, so it keeps
    // its 8 bytes.
    longAdded.push_back(countable(idNumber(7), 70));  // a pinned id's later countable row counts
    longAdded.push_back(countable(idNumber(8), 80));  // a counting id's later row does not
    const std::vector<Case> cases = {
        {"to no rows", {}, {countable("a", 5), authored("note")}},
        {"nothing added", {countable("a", 5)}, {}},
        {"an id again, its first row counting", {countable("a", 5), countable("b", 6)}, {countable("a", 50)}},
        {"an id again after a durable row", {pinned("a", 5)}, {countable("a", 40), countable("a", 400)}},
        {"snippets", {authored("n1")}, {authored("n2"), authored("n1")}},
        {"past several chunks", many, longAdded},
    };
    for (const auto& c : cases) {
        const HistoryRowList held(c.before);
        UnloadedRowTally tally = UnloadedRowTally::of(held);
        // Copied from the held list rather than rebuilt from the rows, because equal rows in other
        // entries are refused, as the cases further down show.
        HistoryRowList extended = held;
        for (const auto& row : c.added) extended.push_back(row);
        // Stops the test on refusal, since a tally that counted nothing new could not match the
        // whole list.
        ASSERT_TRUE(tally.countAppended(extended)) << c.name;
        TalliedRows whole = c.before;
        whole.insert(whole.end(), c.added.begin(), c.added.end());
        expectAnswersOfTheRows(tally, whole, c.name);
    }

    TalliedRows rows;
    for (int n = 0; n < 600; ++n) rows.push_back(countable(idNumber(n), n));
    const HistoryRowList held(rows);
    struct Refused {
        const char* name;
        std::function<HistoryRowList()> list;
    };
    const std::vector<Refused> refused = {
        {"the same rows in other entries", [&] {
             // Equal in value to the held rows but built afresh, so equality alone must not be
             // enough.
             HistoryRowList other(rows);
             other.push_back(countable("new", 1));
             return other;
         }},
        {"fewer rows", [&] {
             HistoryRowList fewer = held;
             fewer.eraseIf([](const ClipboardHistoryMetadata& row) { return row.id == idNumber(599); });
             return fewer;
         }},
        {"a row changed among them", [&] {
             HistoryRowList changed = held;
             // The list is one row longer than the held one and differs only at position 300, so
             // neither its length nor its ends give the change away.
             changed.replace(300, countable(idNumber(300), 9999));
             changed.push_back(countable("new", 1));
             return changed;
         }},
    };
    for (const auto& r : refused) {
        UnloadedRowTally tally = UnloadedRowTally::of(held);
        EXPECT_FALSE(tally.countAppended(r.list())) << r.name;
        // Checked against the original rows, so a tally that had counted part of the list before
        // refusing would fail here.
        expectAnswersOfTheRows(tally, rows, r.name);
    }
}

// The tally keeps the rows its positions name: however it is copied or
// moved, and whatever becomes of the list it was taken of, it answers for
// those rows.
TEST(UnloadedRowTallyTest, KeepsAnsweringForItsRowsWhenCopiedMovedOrOutlivingTheList) {
    TalliedRows first;
    for (int n = 0; n < 900; ++n) first.push_back(countable(idNumber(n), n % 13));
    // A later durable row of an id already counting 3 bytes; it must not displace them.
    first.push_back(pinned(idNumber(3), 1));
    const TalliedRows second = {countable("other", 11), authored("note")};

    auto list = std::make_unique<HistoryRowList>(first);
    UnloadedRowTally tally = UnloadedRowTally::of(*list);
    // Destroys the list before any question is asked, so the answers have to come from what the
    // tally holds itself.
    list.reset();
    expectAnswersOfTheRows(tally, first, "the list it was taken of gone");

    const UnloadedRowTally copied = tally;
    UnloadedRowTally moved = std::move(tally);
    expectAnswersOfTheRows(moved, first, "moved");
    expectAnswersOfTheRows(copied, first, "copied");
    // Against no rows, the recount expects zero totals and no ids.
    expectAnswersOfTheRows(tally, {}, "moved from"); // NOLINT(bugprone-use-after-move): left empty

    UnloadedRowTally assigned = UnloadedRowTally::of(HistoryRowList(second));
    assigned = std::move(moved);
    expectAnswersOfTheRows(assigned, first, "moved over another tally");
    expectAnswersOfTheRows(moved, {}, "moved from by assignment"); // NOLINT(bugprone-use-after-move)
    // The tally held 900 ids until now; only the two of the second list may remain.
    assigned = UnloadedRowTally::of(HistoryRowList(second));
    expectAnswersOfTheRows(assigned, second, "a new tally over the old");
    // Counted again in the room it has: the rows it held before answer nothing.
    UnloadedRowTally recounted;
    recounted.reserve(first.size());
    recounted.count(HistoryRowList(first));
    // A second count replaces the first instead of adding to it: 2 ids, 11 bytes and 1 snippet are
    // expected.
    recounted.count(HistoryRowList(second));
    expectAnswersOfTheRows(recounted, second, "counted again over other rows");
    UnloadedRowTally copyAssigned;
    copyAssigned = copied;
    expectAnswersOfTheRows(copyAssigned, first, "copy-assigned");

    std::optional<UnloadedRowTally> held;
    held = std::move(copyAssigned);
    // Moves the optional itself, so the tally inside is moved once more after the move that filled
    // it.
    const std::optional<UnloadedRowTally> carried = std::move(held);
    expectAnswersOfTheRows(*carried, first, "carried in an optional");
}

} // namespace
} // namespace velmora
