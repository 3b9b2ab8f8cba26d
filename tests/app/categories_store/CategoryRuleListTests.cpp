/*
 * Tests the rule list behind the editor, which shows the store's rules and writes each change back
 * to the store. Operations must run on the main executor, so the tests post them there and then
 * run it until idle. A change that takes effect is saved and posts one notification, while a
 * refused, failed or empty one leaves list, store and counter alone. The list also reloads when it
 * hears that the vault was locked or unlocked or that the categories changed, and that reload is
 * queued on the same executor.
 */
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/intelligence/categories/CategoryStore.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::makeRule;

class CategoryRuleListTest : public ::testing::Test {
protected:
    // The bench comes first because the store and the observer below are built from it and must be
    // destroyed before it.
    testing::CategoryStoreBench bench;
    ManualExecutor main;
    std::unique_ptr<CategoryStore> store = bench.makeStore();
    std::vector<CategoryRule> stored = {makeRule("a", "is:text", "A"), makeRule("b", "is:image", "B"),
                                        makeRule("c", "is:code", "C")};
    // Counts change notifications. Writing to the store directly adds none, so the count reflects
    // what the list posts and what a test posts itself.
    int changes = 0;
    ObservationToken changeObservation =
        bench.center.addObserver(CategoryStore::categoriesDidChange, [this](const Notification&) { ++changes; });

    void SetUp() override { ASSERT_TRUE(store->setRules(stored)); }

    std::unique_ptr<CategoryRuleList> makeList() {
        return std::make_unique<CategoryRuleList>(*store, bench.center, main);
    }
    // The list's operations run on the main executor.
    void onMain(const std::function<void()>& work) {
        // Running until idle also carries out reloads that the work has queued, so the list is
        // settled when this returns.
        main.post(work);
        main.runUntilIdle();
    }
    std::vector<std::string> names(const CategoryRuleList& list) const {
        std::vector<std::string> result;
        for (const auto& rule : list.rules.get()) result.push_back(rule.name);
        return result;
    }
};

TEST_F(CategoryRuleListTest, ReorderingWritesThroughAndPosts) {
    struct Case {
        const char* name;
        std::function<void(CategoryRuleList&, const std::vector<CategoryRule>&)> act;
        std::vector<std::string> expected;
    };
    // A moved rule takes the place of the one it is dropped on: a onto c gives b, c, a, and c onto
    // a gives c, a, b. Going down it lands after the target, going up before it.
    const std::vector<Case> cases = {
        {"first onto third", [](auto& l, const auto& r) { l.moveRule(r[0].id, r[2].id); }, {"b", "c", "a"}},
        {"third onto first", [](auto& l, const auto& r) { l.moveRule(r[2].id, r[0].id); }, {"c", "a", "b"}},
        {"move up", [](auto& l, const auto& r) { l.moveUp(r[1]); }, {"b", "a", "c"}},
        {"move down", [](auto& l, const auto& r) { l.moveDown(r[1]); }, {"a", "c", "b"}},
        {"remove", [](auto& l, const auto& r) { l.remove(r[1]); }, {"a", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the three rules for each case, since the case before has rewritten them.
        ASSERT_TRUE(store->setRules(stored));
        auto list = makeList();
        changes = 0;
        onMain([&] { c.act(*list, stored); });
        EXPECT_EQ(names(*list), c.expected);
        EXPECT_EQ(changes, 1);
        // Reads the record through a second store, so the check does not rest on what the first
        // one holds in memory.
        EXPECT_EQ(bench.makeStore()->record().rules, list->rules.get());
        EXPECT_TRUE(store->record().rulesConfigured);
    }
}

TEST_F(CategoryRuleListTest, ChangesThatChangeNothingWriteNothing) {
    auto list = makeList();
    const std::string before = bench.fileText();
    // The count of seals would reveal a needless rewrite even if the file's text came out the
    // same.
    const int sealsBefore = bench.seals;
    onMain([&] {
        // The calls cover the first rule moved up, the last moved down, a rule dropped on itself,
        // ids not in the list, and a flag set to the value it already has.
        list->moveUp(stored[0]);
        list->moveDown(stored[2]);
        list->moveRule(stored[0].id, stored[0].id);
        list->moveRule(stored[0].id, Uuid::random());
        list->remove(makeRule("not in the list", "is:text", "A"));
        list->setEnabled(true, stored[0].id);
        list->setEnabled(false, Uuid::random());
    });
    EXPECT_EQ(bench.seals, sealsBefore);
    EXPECT_EQ(bench.fileText(), before);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(list->canMoveUp(stored[0]));
    EXPECT_TRUE(list->canMoveDown(stored[0]));
    EXPECT_FALSE(list->canMoveDown(stored[2]));
    // A rule that is not in the list cannot be moved, and asking about one is allowed.
    EXPECT_FALSE(list->canMoveUp(makeRule("x", "is:text", "A")));
}

TEST_F(CategoryRuleListTest, EnablingStopsAt32) {
    std::vector<CategoryRule> many;
    for (int i = 0; i < 32; ++i) many.push_back(makeRule("on" + std::to_string(i), "is:text", "A"));
    many.push_back(makeRule("off", "is:text", "A", false));
    ASSERT_TRUE(store->setRules(many));
    auto list = makeList();
    EXPECT_TRUE(list->isAtEnabledCap());
    // With 32 rules enabled the request is refused without an error: the flag stays off and
    // nothing is posted.
    onMain([&] { list->setEnabled(true, many.back().id); });
    EXPECT_FALSE(list->rules.get().back().isEnabled);
    EXPECT_EQ(changes, 0);

    // Turning one off makes it 31, which frees the place the last rule takes next. Those two
    // changes are the two counted at the end.
    onMain([&] { list->setEnabled(false, many.front().id); });
    EXPECT_FALSE(list->rules.get().front().isEnabled);
    EXPECT_FALSE(list->isAtEnabledCap());
    onMain([&] { list->setEnabled(true, many.back().id); });
    EXPECT_TRUE(list->rules.get().back().isEnabled);
    EXPECT_EQ(changes, 2);
}

TEST_F(CategoryRuleListTest, FollowsTheStoreThroughLocksAndOtherWriters) {
    auto list = makeList();
    bench.center.post(CategoryStore::vaultDidLock);
    // The list reacts only once its queued reload has run, so this must come before the check.
    main.runUntilIdle();
    EXPECT_TRUE(list->rules.get().empty());

    // While locked nothing is written and the list stays empty.
    onMain([&] { list->setEnabled(false, stored[0].id); });
    EXPECT_TRUE(list->rules.get().empty());
    EXPECT_EQ(changes, 0);

    bench.center.post(CategoryStore::vaultDidUnlock);
    main.runUntilIdle();
    EXPECT_EQ(list->rules.get(), stored);

    // Another writer's change arrives with "aiCategoriesDidChange".
    ASSERT_TRUE(store->setRules({stored[2]}));
    bench.center.post(CategoryStore::categoriesDidChange);
    main.runUntilIdle();
    EXPECT_EQ(names(*list), std::vector<std::string>{"c"});
}

TEST_F(CategoryRuleListTest, AFailedWriteLeavesTheListAsItWas) {
    auto list = makeList();
    // Makes the save fail while sealing. The rule must still be in the list afterwards, so the
    // list may not drop it unless the write succeeds.
    bench.beforeSeal = [] { throw EncryptionError::encryptionFailed("test"); };
    onMain([&] { list->remove(stored[0]); });
    EXPECT_EQ(list->rules.get(), stored);
    EXPECT_EQ(changes, 0);
}

TEST_F(CategoryRuleListTest, OperationsOffTheMainExecutorAreRefused) {
    auto list = makeList();
    // Called directly and not through onMain, which is the point of the test: neither the list nor
    // the store may change.
    list->remove(stored[0]);
    EXPECT_EQ(list->rules.get(), stored);
    EXPECT_EQ(store->record().rules, stored);
}

TEST_F(CategoryRuleListTest, AListGoneBeforeItsReloadRunsIsLeftAlone) {
    auto list = makeList();
    bench.center.post(CategoryStore::categoriesDidChange);
    // The reload is already queued when the list is destroyed. When it runs it must notice that
    // the list is gone and not touch it.
    list.reset();
    EXPECT_NO_THROW(main.runUntilIdle());
}

} // namespace
} // namespace velmora
