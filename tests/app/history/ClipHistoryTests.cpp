#include "app/history/ClipHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

ClipboardHistoryPolicy clipListPolicy(std::int64_t cap = 0) {
    ClipboardHistoryPolicy::Configuration configuration;
    configuration.maxHistoryItems = cap;
    return ClipboardHistoryPolicy(configuration);
}

// What the history's running bookkeeping must agree with: the same figures
// worked out from scratch over both lists.
void expectBookkeepingMatchesARecount(const ClipHistory& history, const std::string& step) {
    const std::vector<RecentlyDeletedRow> noBin;
    EXPECT_EQ(history.countableBytes(),
              ClipboardHistoryPolicy::countableStorageBytes(history.items(), history.unloadedRows(), noBin, 0))
        << step;
    std::unordered_set<std::string> authored;
    std::int64_t unloadedAuthored = 0;
    for (const auto& item : history.items()) {
        if (item.isAuthored()) authored.insert(item.id);
        EXPECT_TRUE(history.holdsLoaded(item.id)) << step << ": " << item.id;
    }
    for (const auto& row : history.unloadedRows()) {
        if (row.isAuthoredRow()) ++unloadedAuthored;
        EXPECT_TRUE(history.holdsUnloaded(row.id.unpacked())) << step << ": " << row.id;
    }
    EXPECT_EQ(history.loadedAuthoredIDs(), authored) << step;
    EXPECT_EQ(history.unloadedAuthoredCount(), unloadedAuthored) << step;
}

struct ClipListStep {
    const char* name;
    std::function<void(ClipHistory&)> apply;
};

TEST(ClipHistoryTest, EveryOperationKeepsTheBookkeepingInStepWithBothLists) {
    using testing::clip;
    using testing::rowOf;
    const ClipboardHistoryPolicy policy = clipListPolicy();
    const std::vector<ClipListStep> steps = {
        {"captures", [&](ClipHistory& h) {
             h.insert(clip("a", 100, 10), policy);
             h.insert(clip("b", 200, 20), policy);
             h.insert(testing::snippet("s", 300), policy);
         }},
        {"unloaded rows, one sharing a loaded id",
         [&](ClipHistory& h) { h.setUnloadedRows({rowOf(clip("a", 100, 10)), rowOf(clip("u", 50, 40))}); }},
        {"pinning a clip stops it counting",
         [&](ClipHistory& h) { h.modify(*h.indexOf("b"), [](VelmoraItem& item) { item.isPinned = true; }); }},
        {"unpinning it counts it again",
         [&](ClipHistory& h) { h.modify(*h.indexOf("b"), [](VelmoraItem& item) { item.isPinned = false; }); }},
        {"an edit grows the clip", [&](ClipHistory& h) {
             VelmoraItem grown = h.at(static_cast<std::size_t>(*h.indexOf("a")));
             grown.size = 500;
             h.replace(static_cast<std::size_t>(*h.indexOf("a")), grown);
         }},
        {"an unloaded row replaced", [&](ClipHistory& h) {
             ClipboardHistoryMetadata row = h.unloadedRows()[*h.unloadedIndexOf("u")];
             row.size = 70;
             h.replaceUnloadedRow(*h.unloadedIndexOf("u"), row);
         }},
        {"a row taken out and put back", [&](ClipHistory& h) {
             const auto taken = h.takeUnloaded("a");
             ASSERT_EQ(taken.size(), 1u);
             EXPECT_FALSE(h.holdsUnloaded("a"));
             h.appendUnloaded(taken);
         }},
        {"a loaded clip removed", [&](ClipHistory& h) { h.remove({"a"}); }},
        {"the clear keeps the snippet", [&](ClipHistory& h) {
             ClipHistory::ClipList kept;
             for (const auto& item : h.items()) {
                 if (item.isAuthored()) kept.push_back(item);
             }
             h.keepLoaded(std::move(kept));
             h.removeUnloaded({"u"});
         }},
        {"a load's clips adopted",
         [&](ClipHistory& h) { h.adoptLoaded({clip("x", 10, 5), clip("a", 20, 15)}, policy); }},
        {"clips of unknown order", [&](ClipHistory& h) { h.replaceLoaded({clip("y", 30, 3), clip("x", 10, 5)}); }},
    };
    ClipHistory history;
    for (const auto& step : steps) {
        step.apply(history);
        expectBookkeepingMatchesARecount(history, step.name);
    }
}

TEST(ClipHistoryTest, LoadedChangesPublishAndUnloadedChangesTellTheOwner) {
    using testing::clip;
    int unloadedChanges = 0;
    ClipHistory history([&unloadedChanges] { ++unloadedChanges; });
    const ClipboardHistoryPolicy policy = clipListPolicy();
    auto expectPublished = [&history](const char* step, const std::function<void()>& change) {
        const std::uint64_t revision = history.revision.get();
        const std::uint64_t listRevision = history.listRevision();
        change();
        EXPECT_EQ(history.revision.get(), revision + 1) << step;
        EXPECT_NE(history.listRevision(), listRevision) << step;
    };
    expectPublished("insert", [&] { history.insert(clip("a", 100), policy); });
    expectPublished("modify", [&] { history.modify(0, [](VelmoraItem& item) { item.accessCount = 4; }); });
    expectPublished("sort", [&] { history.sort(policy); });
    expectPublished("removing an id no clip has", [&] { history.remove({"none"}); });
    EXPECT_EQ(unloadedChanges, 0);

    const std::uint64_t revision = history.revision.get();
    history.setUnloadedRows({testing::rowOf(clip("u", 50))});
    history.removeUnloaded({"none"});
    EXPECT_EQ(unloadedChanges, 2);
    EXPECT_EQ(history.revision.get(), revision) << "the loaded clips did not change";
    // Taking rows of an id none of them has leaves the list as it was.
    EXPECT_TRUE(history.takeUnloaded("none").empty());
    EXPECT_EQ(unloadedChanges, 2);
}

// Every field of each clip by id: what an index must read back.
std::map<std::string, std::string> encodedByID(const LoadedClipsByID& index) {
    std::map<std::string, std::string> encoded;
    index.forEach([&encoded](const VelmoraItem& item) { encoded.emplace(item.id, item.encode()); });
    return encoded;
}
std::map<std::string, std::string> encodedByID(const ClipHistory& history) {
    std::map<std::string, std::string> encoded;
    for (const VelmoraItem& item : history.items()) encoded.emplace(item.id, item.encode());
    return encoded;
}

// The index by id is one per list revision and points into the list the
// popup shares, copying no clip; a reader that still holds the index of
// before a change (a page or a search running on another thread) reads every
// clip as it was, a removed one included, while the index taken after the
// change reads the history as it is.
TEST(ClipHistoryTest, TheLoadedClipsByIDReadTheListOfTheirRevision) {
    using testing::clip;
    const ClipboardHistoryPolicy policy = clipListPolicy();
    struct Case {
        const char* change;
        std::function<void(ClipHistory&)> apply;
    };
    const std::vector<Case> cases = {
        {"a new copy", [&policy](ClipHistory& h) { h.insert(clip("new", 500), policy); }},
        {"a clip removed", [](ClipHistory& h) { h.remove({"b"}); }},
        {"a clip edited in place",
         [](ClipHistory& h) { h.modify(static_cast<std::size_t>(*h.indexOf("c")), [](VelmoraItem& i) { i.content = "edited"; }); }},
        {"a clip pinned and the list sorted",
         [&policy](ClipHistory& h) {
             h.modify(static_cast<std::size_t>(*h.indexOf("a")), [](VelmoraItem& i) {
                 i.isPinned = true;
                 i.pinnedAt = Date(600);
             });
             h.sort(policy);
         }},
        {"the list replaced whole", [](ClipHistory& h) { h.replaceLoaded({clip("x", 1), clip("b", 2)}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ClipHistory history;
        for (const auto& [id, time] : {std::pair{"a", 100.0}, {"b", 200.0}, {"c", 300.0}}) {
            history.insert(clip(id, time), policy);
        }
        const auto before = history.loadedByID();
        EXPECT_EQ(history.loadedByID(), before) << "the same revision shares its index";
        const auto list = history.sharedItems();
        ASSERT_EQ(before->find("b"), &(*list)[static_cast<std::size_t>(*history.indexOf("b"))]);
        const auto seenBefore = encodedByID(*before);

        c.apply(history);
        const auto after = history.loadedByID();
        EXPECT_NE(after, before);
        EXPECT_EQ(encodedByID(*before), seenBefore);
        EXPECT_EQ(encodedByID(*after), encodedByID(history));
        EXPECT_EQ(after->size(), history.size());
        for (const VelmoraItem& item : history.items()) {
            const VelmoraItem* found = after->find(item.id);
            ASSERT_NE(found, nullptr) << item.id;
            EXPECT_EQ(found->encode(), item.encode());
        }
        EXPECT_EQ(after->contains("b"), history.holdsLoaded("b"));
        EXPECT_EQ(after->find("absent"), nullptr);
    }
}

// An id the list holds twice is found at its first place and visited once.
TEST(ClipHistoryTest, AnIndexByIDKeepsTheFirstClipOfAnID) {
    using testing::clip;
    VelmoraItem second = clip("a", 200);
    second.content = "the second";
    const auto index = LoadedClipsByID::of({clip("a", 100), second, clip("b", 50)});
    ASSERT_NE(index->find("a"), nullptr);
    EXPECT_EQ(index->find("a")->content, "text of a");
    EXPECT_EQ(index->size(), 2u);
    int visits = 0;
    index->forEach([&visits](const VelmoraItem&) { ++visits; });
    EXPECT_EQ(visits, 2);
    EXPECT_FALSE(LoadedClipsByID().contains("a"));
}

TEST(ClipHistoryTest, AnInsertPastTheCapHandsBackWhatItEvicted) {
    using testing::clip;
    ClipHistory history;
    const ClipboardHistoryPolicy capped = clipListPolicy(2);
    history.insert(clip("a", 100, 10), capped);
    history.insert(clip("b", 200, 20), capped);
    const auto evicted = history.insert(clip("c", 300, 30), capped);
    EXPECT_EQ(testing::idsOf(evicted), (std::vector<std::string>{"a"}));
    EXPECT_EQ(testing::idsOf(history.items()), (std::vector<std::string>{"c", "b"}));
    // A capture older than every kept clip does not make the cut and is not held.
    const auto refused = history.insert(clip("old", 1, 5), capped);
    EXPECT_EQ(testing::idsOf(refused), (std::vector<std::string>{"old"}));
    EXPECT_FALSE(history.holdsLoaded("old"));
    EXPECT_FALSE(history.holdsLoaded("a"));
    expectBookkeepingMatchesARecount(history, "after the cap");
}

// The unloaded rows a launch takes from the header table share the table's
// entries and chunks. Whatever happens to the table and the history after,
// every answer about them must be the one a plain list of copied rows (what
// the history kept before) gives for the same steps.
struct TableRowsFixture {
    ClipHeaderTable table;
    ClipHistory history;
    // The plain list, changed step by step as the history's list is (the rows past the
    // window: the 300 newest are loaded).
    std::vector<ClipboardHistoryMetadata> plain;
    // A reader's copy of the unloaded rows, taken before a step, and what it read then.
    HistoryRowList held;
    std::vector<ClipboardHistoryMetadata> heldAsRead;

    static ClipboardHistoryMetadata row(int n, std::int64_t size = 10) {
        char id[16];
        std::snprintf(id, sizeof id, "c%05d", n);
        return testing::rowOf(testing::clip(id, 1000.0 + n, size));
    }

    // A launch: the table read and the rows past a window of 300 left unloaded.
    void launch(int rows) {
        std::vector<ClipHeaderTable::Entry> entries;
        for (int n = 0; n < rows; ++n) entries.emplace_back(n + 1, row(n, 10 + n % 7), 0, n % 3 == 0);
        table = ClipHeaderTable(std::move(entries));
        auto shared = ClipboardHistoryPolicy::partitionLoadWindow(HistoryRowList(table.entries()), 300, 0.0);
        auto copied = ClipboardHistoryPolicy::partitionLoadWindow(
            static_cast<std::vector<ClipboardHistoryMetadata>>(HistoryRowList(table.entries())), 300, 0.0);
        ASSERT_EQ(testing::idsOf(shared.first), testing::idsOf(copied.first));
        std::vector<VelmoraItem> window;
        for (const auto& loaded : shared.first) {
            VelmoraItem item = testing::clip(std::string(loaded.id), 0, loaded.size);
            item.timestamp = loaded.timestamp;
            window.push_back(std::move(item));
        }
        history.replaceLoaded(std::move(window));
        history.setUnloadedRows(std::move(shared.second));
        plain = std::move(copied.second);
    }
    void take(const std::string& id) {
        const auto taken = history.takeUnloaded(id);
        std::vector<ClipboardHistoryMetadata> expected;
        for (const auto& r : plain) {
            if (r.id == id) expected.push_back(r);
        }
        EXPECT_EQ(taken, expected) << id;
        std::erase_if(plain, [&id](const ClipboardHistoryMetadata& r) { return r.id == id; });
    }
    void remove(const std::unordered_set<std::string>& ids) {
        table.remove(std::set<std::string>(ids.begin(), ids.end()));
        history.removeUnloaded(ids);
        std::erase_if(plain, [&ids](const ClipboardHistoryMetadata& r) { return ids.contains(r.id); });
    }
};

void expectTheAnswersOfThePlainList(const TableRowsFixture& f, const std::string& step) {
    EXPECT_EQ(static_cast<std::vector<ClipboardHistoryMetadata>>(f.history.unloadedRows()), f.plain) << step;
    std::unordered_set<std::string> plainIDs;
    std::int64_t authored = 0;
    for (std::size_t i = 0; i < f.plain.size(); ++i) {
        const std::string id = f.plain[i].id;
        if (plainIDs.insert(id).second) {
            EXPECT_EQ(f.history.unloadedIndexOf(id), i) << step << ": " << id;
        }
        EXPECT_TRUE(f.history.holdsUnloaded(id)) << step << ": " << id;
        if (f.plain[i].isAuthoredRow()) ++authored;
    }
    EXPECT_EQ(f.history.unloadedAuthoredCount(), authored) << step;
    // The ids the table and the history no longer hold are gone from every answer.
    const std::unordered_set<std::string> live = f.history.liveIDs();
    for (int n = 0; n < 2100; n += 7) {
        const std::string id = TableRowsFixture::row(n).id;
        if (plainIDs.contains(id)) continue;
        EXPECT_FALSE(f.history.holdsUnloaded(id)) << step << ": " << id;
        EXPECT_FALSE(f.history.unloadedIndexOf(id)) << step << ": " << id;
        if (!f.history.holdsLoaded(id)) {
            EXPECT_FALSE(live.contains(id)) << step << ": " << id;
        }
    }
    const std::vector<RecentlyDeletedRow> noBin;
    const HistoryRowList plainList(f.plain);
    EXPECT_EQ(f.history.countableBytes(),
              ClipboardHistoryPolicy::countableStorageBytes(f.history.items(), plainList, noBin, 0))
        << step;
    // A reader's copy taken before the step still reads what it read.
    EXPECT_EQ(static_cast<std::vector<ClipboardHistoryMetadata>>(f.held), f.heldAsRead) << step;
}

TEST(ClipHistoryTest, UnloadedRowsSharingTheHeaderTableAnswerAsAPlainListOfRows) {
    using testing::clip;
    const ClipboardHistoryPolicy policy = clipListPolicy();
    TableRowsFixture f;
    f.launch(2000);
    ASSERT_EQ(f.plain.size(), 1700U);
    // Only the chunks that held the window's rows are the list's own.
    EXPECT_GE(f.history.unloadedRows().entries().sharedChunkCount(f.table.entries()),
              f.table.entries().chunkCount() - 2);
    expectTheAnswersOfThePlainList(f, "the launch");
    const auto extra = [&f](int n, std::int64_t size) {
        ClipHeaderTable::Entry entry(10000 + n, TableRowsFixture::row(n, size), 0, false);
        f.table.upsert(entry);
        return entry.row;
    };
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"a copy on top", [&] {
            extra(5000, 30);
            f.history.insert(clip(std::string(TableRowsFixture::row(5000).id), 9000, 30), policy);
        }},
        {"a table change after the launch", [&] { f.table.markOverviewPresent(std::string(TableRowsFixture::row(1501).id), 0); }},
        {"an unloaded clip copied again comes on top", [&] {
            const std::string id = TableRowsFixture::row(1200).id;
            f.take(id);
            f.history.insert(clip(id, 9500, 17), policy);
        }},
        {"deletions, one of a loaded clip", [&] {
            f.remove({TableRowsFixture::row(400).id, TableRowsFixture::row(1999).id, TableRowsFixture::row(20).id});
        }},
        {"the retention sweep", [&] {
            // The oldest rows, past a cutoff, go from the table and the history alike.
            std::unordered_set<std::string> expired;
            for (int n = 0; n < 1100; ++n) expired.insert(TableRowsFixture::row(n).id);
            f.remove(expired);
        }},
        {"a sync arrival of an unloaded clip", [&] {
            const std::string id = TableRowsFixture::row(1650).id;
            ClipboardHistoryMetadata arrived = extra(1650, 999);
            const auto position = f.history.unloadedIndexOf(id);
            ASSERT_TRUE(position);
            f.history.replaceUnloadedRow(*position, arrived);
            f.plain[*position] = arrived;
        }},
        {"an import", [&] {
            std::vector<ClipboardHistoryMetadata> imported = {extra(6000, 40), extra(6001, 41)};
            f.history.appendUnloaded(imported);
            f.plain.insert(f.plain.end(), imported.begin(), imported.end());
        }},
        {"the table put in another order", [&] { f.table.setPromoteRestoredItems(true); }},
        {"a vault lock", [&] {
            f.table.clear();
            f.history.setUnloadedRows({});
            f.plain.clear();
        }},
        {"the unlock's launch", [&] { f.launch(2100); }},
    };
    for (const auto& step : steps) {
        f.held = f.history.unloadedRows();
        f.heldAsRead = f.history.unloadedRows();
        step.apply();
        expectTheAnswersOfThePlainList(f, step.name);
    }
}

// Rows kept batch by batch (an import's) sit in chunks of their own; given the table they came
// from, the history takes the very same rows from the table's chunks instead, and only then.
TEST(ClipHistoryTest, UnloadedRowsOfTheirOwnAreTakenFromTheTablesChunksOnlyWhenTheyAreTheSameRowsInOrder) {
    struct Case {
        const char* name;
        // The list of their own, made from the launch's unloaded rows.
        std::function<HistoryRowList(const HistoryRowList&)> own;
        bool shared;
    };
    const std::vector<Case> cases = {
        {"the same rows, in order",
         [](const HistoryRowList& rows) {
             HistoryRowList own;
             for (std::size_t i = 0; i < rows.size(); ++i) own.push_back(rows.shared(i));
             return own;
         },
         true},
        {"the same rows, the last two swapped",
         [](const HistoryRowList& rows) {
             HistoryRowList own;
             for (std::size_t i = 0; i + 2 < rows.size(); ++i) own.push_back(rows.shared(i));
             own.push_back(rows.shared(rows.size() - 1));
             own.push_back(rows.shared(rows.size() - 2));
             return own;
         },
         false},
        {"a row the table does not hold",
         [](const HistoryRowList& rows) {
             HistoryRowList own;
             for (std::size_t i = 0; i + 1 < rows.size(); ++i) own.push_back(rows.shared(i));
             own.push_back(ClipboardHistoryMetadata(rows.back()));
             return own;
         },
         false},
        {"a row twice",
         [](const HistoryRowList& rows) {
             HistoryRowList own;
             for (std::size_t i = 0; i < rows.size(); ++i) own.push_back(rows.shared(i));
             own.push_back(rows.shared(0));
             return own;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableRowsFixture f;
        f.launch(2000);
        HistoryRowList own = c.own(f.history.unloadedRows());
        f.plain = own;
        f.history.setUnloadedRows(own);
        own.clear();
        ASSERT_EQ(f.history.unloadedRows().entries().sharedChunkCount(f.table.entries()), 0U);
        const std::uint64_t changes = f.history.unloadedRowsChanges();

        EXPECT_EQ(f.history.shareUnloadedRowsWith(f.table.entries()), c.shared);
        const std::size_t sharedChunks = f.history.unloadedRows().entries().sharedChunkCount(f.table.entries());
        if (c.shared) {
            // Only the chunks that held loaded rows as well are the list's own, as at the launch.
            EXPECT_GE(sharedChunks + 2, f.table.entries().chunkCount());
        } else {
            EXPECT_EQ(sharedChunks, 0U);
        }
        // Either way a reader sees the same rows, and no change is told.
        EXPECT_EQ(f.history.unloadedRowsChanges(), changes);
        expectTheAnswersOfThePlainList(f, c.name);
    }
}

} // namespace
} // namespace velmora
