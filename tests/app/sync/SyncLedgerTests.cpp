/*
 * Exercises three ledgers by themselves: a sorted set of tombstones, dated user deletions that
 * expire, and a bounded list of evicted ids. Most tests put a counting persistence between the
 * ledger and in-memory settings, so they see both what was stored and how often it was saved. A
 * ledger loads what the settings hold, is changed, and is then compared with the raw value or with
 * a second ledger built over the same key. The counts matter because tombstones and evictions save
 * only on a change, while a user deletion record saves even when given nothing.
 */
#include "app/model/json/JsonCoding.hpp"
#include "app/sync/SyncEvictionLedger.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "app/sync/SyncUserDeletionLedger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Counts the writes a persistence receives while passing them to the defaults.
template <typename Ledger, typename Stored>
class CountingPersistence final : public Ledger::Persistence {
public:
    // The counter is held by reference and must outlive the ledger that owns this persistence, so
    // tests declare it before the ledger.
    CountingPersistence(UserDefaults& defaults, std::string key, int& saves)
        : inner_(defaults, std::move(key)), saves_(saves) {}
    Stored load() override { return inner_.load(); }
    void save(const Stored& value) override {
        // Counted before the inner save, so the number tells how often the ledger asked for a
        // write, whatever the write does.
        ++saves_;
        inner_.save(value);
    }

private:
    // Loading and saving go through the ledger's own settings persistence, so the tests see the
    // stored format it really uses.
    typename Ledger::UserDefaultsPersistence inner_;
    int& saves_;
};

using CountingTombstones = CountingPersistence<SyncTombstoneLedger, std::vector<std::string>>;
using CountingEvictions = CountingPersistence<SyncEvictionLedger, std::vector<std::string>>;
using CountingDeletions = CountingPersistence<SyncUserDeletionLedger, SyncUserDeletionLedger::Entries>;

// The placeholder keeps an absent list apart from a stored empty one, which would otherwise
// compare equal.
std::vector<std::string> storedArray(const UserDefaults& defaults, const std::string& key) {
    return defaults.stringArrayForKey(key).value_or(std::vector<std::string>{"<missing>"});
}

// --- tombstones ---------------------------------------------------------------------

TEST(SyncTombstoneLedgerTest, KeepsTheSetSortedAndWritesOnlyOnChange) {
    auto defaults = UserDefaults::makeInMemory();
    // Stored out of order on purpose: "m", "b" must come back as "b", "m" before anything is
    // recorded.
    defaults->set("sync.tombstones", DefaultsValue::Array{"m", "b"});
    int saves = 0;
    SyncTombstoneLedger ledger(std::make_unique<CountingTombstones>(*defaults, "sync.tombstones", saves));
    EXPECT_EQ(ledger.sortedIDs(), (std::vector<std::string>{"b", "m"}));

    // Steps share one ledger and build on each other, so they must run in order; `savesAfter` is
    // the running total and not the writes of one step.
    struct Step {
        std::function<void()> action;
        int savesAfter;
        std::vector<std::string> stored;
    };
    const std::vector<Step> steps = {
        {[&] { ledger.record("z"); }, 1, {"b", "m", "z"}},
        {[&] { ledger.record("a"); }, 2, {"a", "b", "m", "z"}},
        {[&] { ledger.record("m"); }, 2, {"a", "b", "m", "z"}}, // present: no write
        {[&] {
             ledger.record(std::vector<std::string>{"b", "z"});
         },
         2,
         {"a", "b", "m", "z"}}, // none new
        {[&] {
             // Two new ids, one of them given twice, make one write for the whole batch: the total
             // goes from 2 to 3 and "q" is stored once.
             ledger.record(std::vector<std::string>{"q", "c", "q"});
         },
         3,
         {"a", "b", "c", "m", "q", "z"}},
        {[&] {
             ledger.clear({"nope", "gone"});
         },
         3,
         {"a", "b", "c", "m", "q", "z"}}, // absent: no write
        {[&] {
             // Only "c" and "z" are present. The unknown id is passed over, and both removals
             // share one write.
             ledger.clear({"c", "nope", "z"});
         },
         4,
         {"a", "b", "m", "q"}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].action();
        EXPECT_EQ(saves, steps[i].savesAfter) << "step " << i;
        EXPECT_EQ(storedArray(*defaults, "sync.tombstones"), steps[i].stored) << "step " << i;
    }
    EXPECT_EQ(ledger.sortedIDs(), (std::vector<std::string>{"a", "b", "m", "q"}));
}

TEST(SyncTombstoneLedgerTest, MissingOrMistypedValuesLoadAsEmpty) {
    // Covers no value, a lone string, and a list with a number in it. One wrong element empties
    // the whole list: the "a" beside the 3 is not kept.
    for (const auto& stored : std::vector<std::optional<DefaultsValue>>{std::nullopt, DefaultsValue("a"),
                                                                        DefaultsValue(DefaultsValue::Array{"a", 3})}) {
        auto defaults = UserDefaults::makeInMemory();
        if (stored) defaults->set("sync.tombstones", *stored);
        SyncTombstoneLedger ledger(
            std::make_unique<SyncTombstoneLedger::UserDefaultsPersistence>(*defaults, "sync.tombstones"));
        EXPECT_TRUE(ledger.sortedIDs().empty());
    }
}

// --- user deletions -----------------------------------------------------------------------

class SyncUserDeletionLedgerTest : public ::testing::Test {
protected:
    // Each call makes a new ledger over the current `defaults` and the shared counter, so a second
    // call acts like a restart. A test may replace `defaults` first, but must not go on using a
    // ledger built over the old one.
    std::unique_ptr<SyncUserDeletionLedger> makeLedger() {
        return std::make_unique<SyncUserDeletionLedger>(
            std::make_unique<CountingDeletions>(*defaults, "sync.userDeletions", saves), clock);
    }
    // With no bytes under the key a default Json is returned and nothing is parsed.
    Json storedDocument() const {
        const auto bytes = defaults->dataForKey("sync.userDeletions");
        if (!bytes) return Json();
        return JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    // Follows the manual clock and gives the same scale as the stored `deletedAt`.
    double nowSeconds() const { return Date::fromTimePoint(clock.wallNow()).timeIntervalSinceReferenceDate(); }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ManualClock clock;
    int saves = 0;
};

TEST_F(SyncUserDeletionLedgerTest, RecordsKeepTheHigherVersionTakeTheNewTimeAndStayHonoured) {
    auto ledger = makeLedger();
    // Taken before the clock moves, so a record made after the ten-second step must carry t0 + 10.
    const double t0 = nowSeconds();
    ledger->record("plain", 5);
    ledger->record({{"remote", 2}}, true);
    clock.advance(10s);
    ledger->record("plain", 3);                                   // lower version: the higher one stays
    ledger->record({{"remote", 4}}, false);                       // un-honoured over honoured: stays honoured
    ledger->record(std::map<std::string, std::int64_t>{}, false); // still saves

    // Five record calls make five saves; the lower version and the empty map count like the
    // others.
    EXPECT_EQ(saves, 5);
    // "plain" went 5 then 3 and keeps 5; "remote" went 2 then 4 and takes 4.
    EXPECT_EQ(ledger->versions(), (std::map<std::string, std::int64_t>{{"plain", 5}, {"remote", 4}}));
    EXPECT_EQ(ledger->honouredIDs(), std::set<std::string>{"remote"});

    const Json stored = storedDocument();
    EXPECT_EQ(stored["plain"]["version"], 5);
    // Version and time are merged separately: the call with version 3 loses on the version but
    // still moves the time forward.
    EXPECT_DOUBLE_EQ(stored["plain"]["deletedAt"].get<double>(), t0 + 10);
    EXPECT_FALSE(stored["plain"].contains("honoured")); // absent, never written as false
    EXPECT_EQ(stored["remote"]["honoured"], true);

    // A fresh ledger reads back what was written.
    auto reloaded = makeLedger();
    EXPECT_EQ(reloaded->versions(), ledger->versions());
    EXPECT_EQ(reloaded->honouredIDs(), ledger->honouredIDs());
}

TEST_F(SyncUserDeletionLedgerTest, EntriesExpireAfter456Days) {
    struct Case {
        const char* name;
        std::function<void(SyncUserDeletionLedger&)> trigger;
    };
    // Each way into the ledger must prune by itself. The "creation" trigger is empty because the
    // ledger is rebuilt in the loop just before it runs.
    const std::vector<Case> cases = {
        {"versions", [](SyncUserDeletionLedger& l) { l.versions(); }},
        {"honouredIDs", [](SyncUserDeletionLedger& l) { l.honouredIDs(); }},
        {"record", [](SyncUserDeletionLedger& l) { l.record("fresh", 1); }},
        {"creation", [](SyncUserDeletionLedger&) {}},
    };
    for (const auto& c : cases) {
        // The settings start afresh for each case but the clock runs on; only the time since each
        // record matters.
        defaults = UserDefaults::makeInMemory();
        auto ledger = makeLedger();
        ledger->record("old", 1);
        clock.advance(1s);
        ledger->record({{"newer", 2}}, true);
        clock.advance(456 * 24h - 1s); // "old" is exactly 456 days old
        // Drops the two saves made by the records above, so what follows counts only writes from
        // pruning and the trigger.
        saves = 0;
        EXPECT_EQ(ledger->versions().count("old"), 1U) << c.name;
        EXPECT_EQ(saves, 0) << c.name; // nothing pruned, nothing written

        // "old" is now 456 days and one second old and must go, while "newer", recorded a second
        // later, is exactly 456 days old and must stay. The limit itself is still inside the kept
        // range.
        clock.advance(1s); // one second older
        if (std::string(c.name) == "creation") ledger = makeLedger();
        c.trigger(*ledger);
        // A lower bound, since the "record" trigger has an entry of its own to save as well.
        EXPECT_GE(saves, 1) << c.name;
        // Read from the stored document, so dropping the entry only in memory would not pass.
        EXPECT_FALSE(storedDocument().contains("old")) << c.name;
        EXPECT_TRUE(storedDocument().contains("newer")) << c.name;
        EXPECT_EQ(ledger->honouredIDs(), std::set<std::string>{"newer"}) << c.name;
    }
}

TEST_F(SyncUserDeletionLedgerTest, ADamagedDocumentKeepsWhatDecodesAndIsSetAsideOnce) {
    // Five entries, two of which decode. "bad" has text for a version, "missing" has no time and
    // "notObject" is a number, while a null `honoured` does not spoil its entry. The good ones
    // carry the current time so that they cannot be lost to expiry instead.
    const std::string firstText = R"({"good":{"version":3,"deletedAt":)" + std::to_string(nowSeconds()) +
                                  R"(},"bad":{"version":"x","deletedAt":1},"missing":{"version":1},)"
                                  R"("notObject":7,"honouredNull":{"version":2,"deletedAt":)" +
                                  std::to_string(nowSeconds()) + R"(,"honoured":null}})";
    const Bytes firstBytes(firstText.begin(), firstText.end());
    defaults->set("sync.userDeletions", firstBytes);

    auto ledger = makeLedger();
    EXPECT_EQ(ledger->versions(), (std::map<std::string, std::int64_t>{{"good", 3}, {"honouredNull", 2}}));
    // The whole document is set aside byte for byte, with the entries that did decode still in it.
    EXPECT_EQ(defaults->dataForKey("sync.userDeletions.unreadable"), firstBytes);

    // The next save replaces the document; a second damaged load keeps the first copy aside.
    ledger->record("later", 1);
    EXPECT_TRUE(storedDocument().contains("later"));
    const std::string secondText = "not json at all";
    // Written straight to the settings, past the first ledger, so that only the ledger built next
    // meets the damage.
    defaults->set("sync.userDeletions", Bytes(secondText.begin(), secondText.end()));
    auto second = makeLedger();
    EXPECT_TRUE(second->versions().empty());
    EXPECT_EQ(defaults->dataForKey("sync.userDeletions.unreadable"), firstBytes);
}

TEST_F(SyncUserDeletionLedgerTest, WholeDocumentsThatAreNotEntryMapsLoadEmpty) {
    struct Case {
        std::optional<DefaultsValue> stored;
        bool setAside;
    };
    // Only bytes that do not decode to an object are set aside, here `[1]` and `{`. A value that
    // is not bytes loads empty without a copy, and `{}` is a valid empty map.
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {DefaultsValue("a string, not bytes"), false},
        {DefaultsValue(Bytes{'[', '1', ']'}), true},
        {DefaultsValue(Bytes{'{'}), true},
        {DefaultsValue(Bytes{'{', '}'}), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        defaults = UserDefaults::makeInMemory();
        if (cases[i].stored) defaults->set("sync.userDeletions", *cases[i].stored);
        auto ledger = makeLedger();
        EXPECT_TRUE(ledger->versions().empty()) << "case " << i;
        EXPECT_EQ(defaults->dataForKey("sync.userDeletions.unreadable").has_value(), cases[i].setAside) << "case " << i;
    }
}

TEST(SyncUserDeletionLedgerInMemoryTest, KeepsEntriesAcrossLedgers) {
    ManualClock clock;
    auto persistence = std::make_unique<SyncUserDeletionLedger::InMemoryPersistence>();
    // The ledger takes ownership below, so this pointer is good only while the ledger lives, which
    // is to the end of the test.
    auto* stored = persistence.get();
    SyncUserDeletionLedger ledger(std::move(persistence), clock);
    ledger.record("a", 7);
    EXPECT_EQ(stored->load().at("a").version, 7);
}

// --- evictions -------------------------------------------------------------------------------

std::vector<std::string> numberedIDs(int from, int to) {
    // Both ends are included: 1 to 5000 gives 5000 ids, just enough to fill the ledger in the next
    // test.
    std::vector<std::string> ids;
    for (int i = from; i <= to; ++i) ids.push_back("id-" + std::to_string(i));
    return ids;
}

TEST(SyncEvictionLedgerTest, DropsTheOldestBeyondCapacityAndWritesOnlyOnChange) {
    auto defaults = UserDefaults::makeInMemory();
    int saves = 0;
    SyncEvictionLedger ledger(std::make_unique<CountingEvictions>(*defaults, "sync.locallyEvicted", saves), 5000);
    EXPECT_EQ(saves, 0); // nothing written at creation

    ledger.record(numberedIDs(1, 5000));
    EXPECT_EQ(saves, 1);
    // Recording a present id does not make it newer: "id-1" is named again here and is still the
    // first to be dropped below.
    ledger.record({"id-1", "id-2500", "id-5000"}); // all present
    EXPECT_EQ(saves, 1);

    // The repeated id counts once, making 5001 in all. The oldest, "id-1", goes, which leaves
    // "id-2" to "id-5001".
    ledger.record({"id-5001", "id-5001"}); // the 5001st new id, given twice
    EXPECT_EQ(saves, 2);
    const auto stored = storedArray(*defaults, "sync.locallyEvicted");
    ASSERT_EQ(stored.size(), 5000U);
    EXPECT_EQ(stored.front(), "id-2");
    EXPECT_EQ(stored.back(), "id-5001");
    EXPECT_EQ(ledger.order(), stored);

    // The dropped id is new again.
    ledger.record({"id-1"});
    // "id-1" comes back at the end and pushes out "id-2", so the list now starts at "id-3".
    EXPECT_EQ(ledger.order().back(), "id-1");
    EXPECT_EQ(ledger.order().front(), "id-3");
}

TEST(SyncEvictionLedgerTest, LoadingKeepsFirstOccurrencesAndTheNewestIDs) {
    struct Case {
        DefaultsValue::Array stored;
        std::size_t capacity;
        std::vector<std::string> expected;
    };
    // The first place of a repeated id counts: a, b, a, c, b gives a, b, c and not a, c, b. Beyond
    // capacity the front is cut, so five ids with room for three leave c, d, e.
    const std::vector<Case> cases = {
        {{"a", "b", "a", "c", "b"}, 10, {"a", "b", "c"}},
        {{"a", "b", "c", "d", "e"}, 3, {"c", "d", "e"}},
        {{"a", "b", "a", "c", "d"}, 2, {"c", "d"}},
        {{"a", "b"}, 0, {"b"}}, // capacity at least 1
        {{}, 5, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto defaults = UserDefaults::makeInMemory();
        defaults->set("sync.locallyEvicted", cases[i].stored);
        int saves = 0;
        SyncEvictionLedger ledger(std::make_unique<CountingEvictions>(*defaults, "sync.locallyEvicted", saves),
                                  cases[i].capacity);
        EXPECT_EQ(ledger.order(), cases[i].expected) << "case " << i;
        // Trimming and removing duplicates at load is not written back; the stored list stays as
        // it was until something is recorded.
        EXPECT_EQ(saves, 0) << "case " << i;
    }
}

TEST(SyncEvictionLedgerTest, AMistypedListLoadsEmpty) {
    auto defaults = UserDefaults::makeInMemory();
    defaults->set("sync.locallyEvicted", DefaultsValue("not a list"));
    SyncEvictionLedger ledger(
        std::make_unique<SyncEvictionLedger::UserDefaultsPersistence>(*defaults, "sync.locallyEvicted"));
    EXPECT_TRUE(ledger.order().empty());
    // The first record replaces the mistyped value with a proper list, so the ledger recovers
    // without a separate repair.
    ledger.record({"x"});
    EXPECT_EQ(storedArray(*defaults, "sync.locallyEvicted"), std::vector<std::string>{"x"});
}

} // namespace
} // namespace velmora
