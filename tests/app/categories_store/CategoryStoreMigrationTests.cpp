#include "app/intelligence/categories/CategoryStore.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using Outcome = CategoryStore::MigrationOutcome;
using State = CategoryStore::State;
using testing::makeRule;

constexpr std::int64_t migrationStamp = 1'800'000'000;

class CategoryStoreMigrationTest : public ::testing::Test {
public:
    testing::CategoryStoreBench bench;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::vector<std::filesystem::path> flushed;
    bool flushSucceeds = true;
    CategoryStore::Flush flush = [this](const std::filesystem::path& url) {
        flushed.push_back(url);
        return flushSucceeds;
    };
    CategoryRule legacyRule = makeRule("Invoices", "from:Mail invoice", "Work");

    void SetUp() override {
        bench.clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(migrationStamp)));
    }

    void setAllLegacyKeys() {
        defaults->set(CategoryStore::legacyCategoriesKey, DefaultsValue::Array{"Work", "Recipes"});
        defaults->set(CategoryStore::legacyDeclinedNamesKey, DefaultsValue::Array{"misc"});
        defaults->set(CategoryStore::legacyRulesKey, rulesData({legacyRule}));
        defaults->set(CategoryStore::legacyPendingProposalKey, "Travel");
    }
    static Bytes rulesData(const std::vector<CategoryRule>& rules) {
        Json array = Json::array();
        for (const auto& rule : rules) array.push_back(rule.toJson());
        const std::string text = JsonCoding::encode(array);
        return Bytes(text.begin(), text.end());
    }
    CategoryStore::Record legacyRecord() const {
        CategoryStore::Record record;
        record.categories = {"Work", "Recipes"};
        record.declinedNames = {"misc"};
        record.rules = {legacyRule};
        record.rulesConfigured = true;
        return record;
    }
    int legacyKeysLeft() const {
        int count = 0;
        for (const char* key : {CategoryStore::legacyCategoriesKey, CategoryStore::legacyDeclinedNamesKey,
                                CategoryStore::legacyRulesKey, CategoryStore::legacyPendingProposalKey}) {
            if (defaults->objectForKey(key)) ++count;
        }
        return count;
    }
    CategoryStore::Record fileRecord() {
        return CategoryStore::decode(
            bench.fileBytes(), [this](const EncryptedData& envelope) { return bench.encryption.decrypt(envelope); });
    }
};

TEST_F(CategoryStoreMigrationTest, LegacyKeysAreRemovedOnlyAfterTheFileIsVerified) {
    setAllLegacyKeys();
    auto store = bench.makeStore();
    bool checkedBeforeDelete = false;
    const auto outcome = store->migrateFromDefaults(*defaults, false, flush, [&] {
        // The sealed file is on disk and flushed while every key is still there.
        checkedBeforeDelete = true;
        EXPECT_EQ(flushed, std::vector<std::filesystem::path>{bench.url});
        EXPECT_EQ(legacyKeysLeft(), 4);
        EXPECT_EQ(fileRecord(), legacyRecord());
    });
    EXPECT_TRUE(checkedBeforeDelete);
    EXPECT_EQ(outcome, Outcome::migrated);
    EXPECT_EQ(legacyKeysLeft(), 0);
    EXPECT_EQ(store->state(), State::loaded);
    EXPECT_EQ(store->record(), legacyRecord());
    EXPECT_EQ(bench.fileText().find("Recipes"), std::string::npos);

    EXPECT_EQ(store->migrateFromDefaults(*defaults, false, flush), Outcome::nothingToMigrate);
}

TEST_F(CategoryStoreMigrationTest, AnExistingReadableFileWins) {
    {
        auto writer = bench.makeStore();
        ASSERT_TRUE(writer->setCategories({"From the file"}));
    }
    setAllLegacyKeys();
    auto store = bench.makeStore();
    EXPECT_EQ(store->migrateFromDefaults(*defaults, false, flush), Outcome::migrated);
    EXPECT_EQ(flushed, std::vector<std::filesystem::path>{bench.url});
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"From the file"});
    EXPECT_TRUE(store->record().rules.empty());
    EXPECT_EQ(legacyKeysLeft(), 0);
}

TEST_F(CategoryStoreMigrationTest, LegacyValuesAsTheyRead) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> set;
        CategoryStore::Record expected;
    };
    CategoryStore::Record configuredEmpty;
    configuredEmpty.rulesConfigured = true;
    const std::vector<Case> cases = {
        {"only the pending proposal", [](UserDefaults& d) { d.set(CategoryStore::legacyPendingProposalKey, 1); }, {}},
        {"undecodable rules",
         [](UserDefaults& d) {
             d.set(CategoryStore::legacyRulesKey, Bytes{'n', 'o', 'p', 'e'});
         },
         configuredEmpty},
        {"rules of the wrong type", [](UserDefaults& d) { d.set(CategoryStore::legacyRulesKey, "text"); },
         configuredEmpty},
        {"categories not all texts",
         [](UserDefaults& d) {
             d.set(CategoryStore::legacyCategoriesKey, DefaultsValue::Array{"A", 2});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CategoryStoreBench local;
        auto settings = UserDefaults::makeInMemory();
        c.set(*settings);
        EXPECT_TRUE(CategoryStore::hasLegacyKeys(*settings));
        EXPECT_EQ(CategoryStore::readLegacyRecord(*settings), c.expected);
        auto store = local.makeStore();
        EXPECT_EQ(store->migrateFromDefaults(*settings, false, [](const auto&) { return true; }), Outcome::migrated);
        EXPECT_EQ(store->record(), c.expected);
        EXPECT_TRUE(std::filesystem::exists(local.url));
        EXPECT_FALSE(CategoryStore::hasLegacyKeys(*settings));
    }
}

TEST_F(CategoryStoreMigrationTest, AnyFailureKeepsTheLegacyKeys) {
    struct Case {
        const char* name;
        std::function<void(CategoryStoreMigrationTest&)> arrange;
        // Runs between the write and the verification read.
        std::function<void(CategoryStoreMigrationTest&)> afterSeal;
        State state;
    };
    const std::vector<Case> cases = {
        {"flush fails", [](auto& t) { t.flushSucceeds = false; }, nullptr, State::notLoaded},
        {"sealing fails", [](auto& t) { t.bench.beforeSeal = [] { throw EncryptionError::encryptionFailed("test"); }; },
         nullptr, State::notLoaded},
        {"key missing while sealing", [](auto& t) { t.bench.keys.hasKey = false; }, nullptr, State::awaitingKey},
        {"verification reads something else", [](auto&) {},
         [](auto& t) {
             auto other = t.bench.makeStore();
             ASSERT_TRUE(other->setCategories({"Changed"}));
         },
         State::notLoaded},
        {"folder cannot be made",
         [](auto& t) {
             Files::atomicWrite(t.bench.folder / "blocked", std::string("a file where the folder should be"));
             t.bench.url = t.bench.folder / "blocked" / CategoryStore::fileName;
         },
         nullptr, State::notLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bench.beforeSeal = nullptr;
        bench.keys.hasKey = true;
        flushSucceeds = true;
        bench.url = bench.folder / CategoryStore::fileName;
        std::filesystem::remove_all(bench.url);
        setAllLegacyKeys();
        c.arrange(*this);
        auto store = bench.makeStore();
        std::function<void()> afterSeal;
        if (c.afterSeal) afterSeal = [&] { c.afterSeal(*this); };
        EXPECT_EQ(store->migrateFromDefaults(*defaults, false, flush, afterSeal), Outcome::notMigrated);
        EXPECT_EQ(legacyKeysLeft(), 4);
        EXPECT_EQ(store->state(), c.state);
    }
}

TEST_F(CategoryStoreMigrationTest, TheFileDecidesWhetherToGoOn) {
    // Key missing for an existing file.
    {
        auto writer = bench.makeStore();
        ASSERT_TRUE(writer->setCategories({"Sealed"}));
    }
    setAllLegacyKeys();
    bench.keys.hasKey = false;
    auto store = bench.makeStore();
    EXPECT_EQ(store->migrateFromDefaults(*defaults, false, flush), Outcome::notMigrated);
    EXPECT_EQ(store->state(), State::awaitingKey);
    EXPECT_EQ(legacyKeysLeft(), 4);
    bench.keys.hasKey = true;

    // A newer format stays as it is.
    const std::string future = bench.sealedText(
        R"({"formatVersion":2,"categories":[],"declinedNames":[],"rules":[],"rulesConfigured":false})");
    bench.writeFile(future);
    auto newer = bench.makeStore();
    EXPECT_EQ(newer->migrateFromDefaults(*defaults, false, flush), Outcome::notMigrated);
    EXPECT_EQ(newer->state(), State::unsupportedFuture);
    EXPECT_EQ(bench.fileText(), future);
    EXPECT_EQ(legacyKeysLeft(), 4);

    // An unreadable file is set aside and the legacy data takes its place.
    bench.writeFile("damaged");
    auto damaged = bench.makeStore();
    EXPECT_EQ(damaged->migrateFromDefaults(*defaults, false, flush), Outcome::migrated);
    EXPECT_EQ(damaged->record(), legacyRecord());
    EXPECT_EQ(legacyKeysLeft(), 0);
    const Bytes aside =
        Files::readFile(bench.folder / ("category-store.unreadable-" + std::to_string(migrationStamp) + ".json"), 64);
    EXPECT_EQ(std::string(aside.begin(), aside.end()), "damaged");
}

TEST_F(CategoryStoreMigrationTest, TestingModeNeverMigrates) {
    setAllLegacyKeys();
    auto store = bench.makeStore();
    EXPECT_EQ(store->migrateFromDefaults(*defaults, true, flush), Outcome::notMigrated);
    EXPECT_EQ(legacyKeysLeft(), 4);
    EXPECT_FALSE(std::filesystem::exists(bench.url));
    EXPECT_TRUE(flushed.empty());
}

TEST_F(CategoryStoreMigrationTest, VaultLockDuringTheMigrationStillRemovesTheKeys) {
    setAllLegacyKeys();
    auto store = bench.makeStore();
    EXPECT_EQ(
        store->migrateFromDefaults(*defaults, false, flush, [this] { bench.center.post(CategoryStore::vaultDidLock); }),
        Outcome::migrated);
    EXPECT_EQ(store->state(), State::locked);
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_EQ(legacyKeysLeft(), 0);
    bench.center.post(CategoryStore::vaultDidUnlock);
    EXPECT_EQ(store->record(), legacyRecord());
}

TEST_F(CategoryStoreMigrationTest, RemoveAllRules) {
    auto fresh = bench.makeStore();
    EXPECT_TRUE(fresh->removeAllRules());
    EXPECT_FALSE(std::filesystem::exists(bench.url));

    ASSERT_TRUE(fresh->mutate([this](CategoryStore::Record& record) { record = legacyRecord(); }));
    EXPECT_TRUE(fresh->removeAllRules());
    auto expected = legacyRecord();
    expected.rules.clear();
    expected.rulesConfigured = false;
    EXPECT_EQ(fileRecord(), expected);

    bench.center.post(CategoryStore::vaultDidLock);
    EXPECT_FALSE(fresh->removeAllRules());
}

TEST_F(CategoryStoreMigrationTest, EraseRemovesTheStoreAndItsSetAsideCopiesOnly) {
    auto store = bench.makeStore();
    ASSERT_TRUE(store->setCategories({"Work"}));
    for (const char* name : {"category-store.unreadable-1800000000.json", "category-store.unreadable-1800000000-2.json",
                             "category-store-5A1F0E52-0D7C-4B1C-9B55-0A7E3C7E0B11.json", "history.sqlite",
                             "category-store.unreadable-1.txt"}) {
        Files::atomicWrite(bench.folder / name, std::string("x"));
    }
    setAllLegacyKeys();
    EXPECT_TRUE(store->eraseAllFiles(defaults.get()));
    EXPECT_EQ(bench.fileNames(), (std::vector<std::string>{"category-store-5A1F0E52-0D7C-4B1C-9B55-0A7E3C7E0B11.json",
                                                           "category-store.unreadable-1.txt", "history.sqlite"}));
    EXPECT_EQ(legacyKeysLeft(), 0);
    EXPECT_EQ(store->state(), State::loaded);
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_TRUE(CategoryStore::removeFileIgnoringMissing(bench.folder / "never-there.json"));

    // A copy that cannot be removed: the erase reports it and the store stops writing.
    std::filesystem::create_directories(bench.folder / "category-store.unreadable-7.json" / "inside");
    EXPECT_FALSE(store->eraseAllFiles(nullptr));
    EXPECT_EQ(store->state(), State::leftUnread);
    EXPECT_FALSE(store->setCategories({"Beside an undeleted file"}));
    EXPECT_FALSE(std::filesystem::exists(bench.url));
}

TEST_F(CategoryStoreMigrationTest, EraseWhileLockedStaysLocked) {
    auto store = bench.makeStore();
    ASSERT_TRUE(store->setCategories({"Work"}));
    bench.center.post(CategoryStore::vaultDidLock);
    EXPECT_TRUE(store->eraseAllFiles(nullptr));
    EXPECT_EQ(store->state(), State::locked);
    EXPECT_FALSE(std::filesystem::exists(bench.url));
}

TEST_F(CategoryStoreMigrationTest, LeavingAFileToTheBuildThatWroteIt) {
    auto empty = bench.makeStore();
    empty->leaveToTheBuildThatWroteIt();
    EXPECT_EQ(empty->state(), State::loaded);

    bench.writeFile("written by another build");
    auto store = bench.makeStore();
    store->leaveToTheBuildThatWroteIt();
    EXPECT_EQ(store->state(), State::leftUnread);
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_FALSE(store->setCategories({"X"}));
    EXPECT_EQ(bench.fileText(), "written by another build");
    EXPECT_EQ(bench.opens, 0);
}

} // namespace
} // namespace velmora
