#include "app/intelligence/categories/CategoryStore.hpp"
#include "app/intelligence/categories/CategoryStoreDirectory.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/categories_store/CategoryStoreTestSupport.hpp"
#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace velmora {
namespace {

using State = CategoryStore::State;
using testing::makeRule;

constexpr std::int64_t stampSeconds = 1'800'000'000;

class CategoryStoreTest : public ::testing::Test {
protected:
    testing::CategoryStoreBench bench;

    void SetUp() override {
        bench.clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(stampSeconds)));
    }

    static CategoryStore::Record sampleRecord() {
        CategoryStore::Record record;
        record.categories = {"Work", "Recipes"};
        record.declinedNames = {"misc"};
        record.rules = {makeRule("Invoices", "from:Mail invoice", "Work"),
                        makeRule("Pictures", "is:image", "Photos", false)};
        record.rulesConfigured = true;
        return record;
    }

    static std::string plaintextOf(const CategoryStore::Record& record) { return JsonCoding::encode(record.toJson()); }
};

TEST_F(CategoryStoreTest, RoundTripThroughTheSealedFile) {
    auto store = bench.makeStore();
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_EQ(store->state(), State::loaded);
    // Nothing is written before the first change.
    EXPECT_FALSE(std::filesystem::exists(bench.url));

    const auto expected = sampleRecord();
    ASSERT_TRUE(store->mutate([&](CategoryStore::Record& record) { record = expected; }));
    EXPECT_EQ(store->record(), expected);

    // The file is the JSON of a version-2 envelope bound to the store's label.
    const auto envelope = EncryptedData::decode(bench.fileText());
    EXPECT_EQ(envelope.metadata.version, 2);
    EXPECT_EQ(envelope.associatedData, CategoryStore::sealedLabel());
    const Bytes plaintext = bench.encryption.decrypt(envelope);
    const std::string text(plaintext.begin(), plaintext.end());
    EXPECT_NE(text.find("Invoices"), std::string::npos);
    EXPECT_EQ(bench.fileText().find("Invoices"), std::string::npos) << "the file holds the names in clear";
    EXPECT_TRUE(text.starts_with("{\"formatVersion\":1,\"categories\":[\"Work\",\"Recipes\"],\"declinedNames\":"));

    // A second store over the same file reads it once and keeps it in memory.
    auto again = bench.makeStore();
    const int opensBefore = bench.opens;
    EXPECT_EQ(again->record(), expected);
    EXPECT_EQ(again->record(), expected);
    EXPECT_EQ(bench.opens, opensBefore + 1);
}

TEST_F(CategoryStoreTest, SealedLabelIsPinned) {
    EXPECT_EQ(CategoryStore::sealedLabelText, "velmora.categories.store.v1");
    const Bytes& label = CategoryStore::sealedLabel();
    EXPECT_EQ(std::string(label.begin(), label.end()), "velmora.categories.store.v1");

    // A file written by an earlier build under the fixed test key still opens:
    // label, envelope and plaintext format are all part of this vector.
    static const char* vector =
#include "tests/app/categories_store/SealedStoreVector.inc"
        ;
    bench.writeFile(vector);
    auto store = bench.makeStore();
    const auto record = store->record();
    EXPECT_EQ(store->state(), State::loaded);
    ASSERT_EQ(record.categories, (std::vector<std::string>{"Work"}));
    ASSERT_EQ(record.rules.size(), 1u);
    EXPECT_EQ(record.rules[0].id.uuidString(), "7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
    EXPECT_EQ(record.rules[0].query, "is:code");
    EXPECT_TRUE(record.rulesConfigured);
}

TEST_F(CategoryStoreTest, SetRulesAndTryMutate) {
    auto store = bench.makeStore();
    ASSERT_TRUE(store->setRules({}));
    EXPECT_TRUE(store->record().rules.empty());
    EXPECT_TRUE(store->record().rulesConfigured);
    ASSERT_TRUE(store->setCategories({"A", "B"}));
    EXPECT_EQ(store->record().categories, (std::vector<std::string>{"A", "B"}));

    const std::string before = bench.fileText();
    const int sealsBefore = bench.seals;
    EXPECT_FALSE(store->tryMutate([](CategoryStore::Record& record) {
        record.categories.clear();
        return false;
    }));
    EXPECT_EQ(bench.seals, sealsBefore);
    EXPECT_EQ(bench.fileText(), before);
    EXPECT_EQ(store->record().categories.size(), 2u);
}

// Files that cannot be understood are moved aside whole; the store then starts empty.
TEST_F(CategoryStoreTest, UnreadableFilesAreSetAsideWithNothingLost) {
    struct Case {
        const char* name;
        std::function<std::string(testing::CategoryStoreBench&)> contents;
    };
    const std::vector<Case> cases = {
        {"plain JSON", [](auto&) { return std::string(R"({"formatVersion":1,"categories":["Work"]})"); }},
        {"not JSON at all", [](auto&) { return std::string("\x01\x02garbage"); }},
        {"another label",
         [](auto& b) {
             return b.sealedText(
                 R"({"formatVersion":1,"categories":[],"declinedNames":[],"rules":[],"rulesConfigured":false})",
                 Bytes{'v', 'e', 'l', 'm', 'o', 'r', 'a', '.', 'x'});
         }},
        {"no label",
         [](auto& b) {
             return b.sealedText(
                 R"({"formatVersion":1,"categories":[],"declinedNames":[],"rules":[],"rulesConfigured":false})",
                 std::nullopt);
         }},
        {"envelope version 1",
         [](auto& b) {
             auto envelope = b.encryption.encrypt(Bytes{'{', '}'}, CategoryStore::sealedLabel());
             envelope.metadata.version = 1;
             return envelope.encode();
         }},
        {"damaged plaintext", [](auto& b) { return b.sealedText("{\"formatVersion\":1"); }},
        {"missing key", [](auto& b) { return b.sealedText(R"({"formatVersion":1,"categories":[]})"); }},
        {"format version 0",
         [](auto& b) {
             return b.sealedText(
                 R"({"formatVersion":0,"categories":[],"declinedNames":[],"rules":[],"rulesConfigured":false})");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::CategoryStoreBench local;
        local.clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(stampSeconds)));
        const std::string original = c.contents(local);
        local.writeFile(original);

        auto store = local.makeStore();
        EXPECT_EQ(store->record(), CategoryStore::Record{});
        EXPECT_EQ(store->state(), State::setAside);
        const auto aside = local.folder / ("category-store.unreadable-" + std::to_string(stampSeconds) + ".json");
        ASSERT_TRUE(std::filesystem::exists(aside));
        const Bytes kept = Files::readFile(aside, 1 << 20);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), original);
        EXPECT_FALSE(std::filesystem::exists(local.url));

        // Writes start a fresh file; the set-aside copy stays as it was.
        EXPECT_TRUE(store->setCategories({"New"}));
        EXPECT_EQ(store->state(), State::loaded);
        EXPECT_TRUE(std::filesystem::exists(local.url));
        EXPECT_TRUE(std::filesystem::exists(aside));
    }
}

TEST_F(CategoryStoreTest, SecondSetAsideInTheSameSecondGetsANumber) {
    for (int round = 0; round < 3; ++round) {
        bench.writeFile("not sealed " + std::to_string(round));
        auto store = bench.makeStore();
        EXPECT_EQ(store->state(), State::notLoaded);
        store->record();
        EXPECT_EQ(store->state(), State::setAside);
    }
    const std::string stamp = std::to_string(stampSeconds);
    EXPECT_EQ(bench.fileNames(), (std::vector<std::string>{"category-store.unreadable-" + stamp + "-2.json",
                                                           "category-store.unreadable-" + stamp + "-3.json",
                                                           "category-store.unreadable-" + stamp + ".json"}));
    const Bytes second = Files::readFile(bench.folder / ("category-store.unreadable-" + stamp + "-2.json"), 1024);
    EXPECT_EQ(std::string(second.begin(), second.end()), "not sealed 1");
}

TEST_F(CategoryStoreTest, WithNoFreeNameTheFileStaysAndWritesAreRefused) {
    const std::string stamp = std::to_string(stampSeconds);
    for (int n = 1; n <= CategoryStore::maximumSetAsideNumber; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        // Plain writes: nothing here needs to reach the disk.
        std::ofstream(bench.folder / ("category-store.unreadable-" + stamp + suffix + ".json")) << "old";
    }
    bench.writeFile("unreadable");
    auto store = bench.makeStore();
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_EQ(store->state(), State::leftUnread);
    EXPECT_FALSE(store->setCategories({"X"}));
    EXPECT_EQ(bench.fileText(), "unreadable");
    const Bytes first = Files::readFile(bench.folder / ("category-store.unreadable-" + stamp + ".json"), 64);
    EXPECT_EQ(std::string(first.begin(), first.end()), "old");
}

TEST_F(CategoryStoreTest, PerSuiteStoreSetsAsideUnderItsOwnName) {
    bench.url = bench.folder / "category-store-1234.json";
    bench.writeFile("{}");
    auto store = bench.makeStore();
    store->record();
    EXPECT_EQ(store->state(), State::setAside);
    EXPECT_TRUE(std::filesystem::exists(bench.folder /
                                        ("category-store-1234.unreadable-" + std::to_string(stampSeconds) + ".json")));
}

TEST_F(CategoryStoreTest, NewerFormatsAreNeverWritten) {
    auto future = [this](const std::string& which) {
        if (which == "format") {
            return bench.sealedText(
                R"({"formatVersion":2,"categories":["Kept"],"declinedNames":[],"rules":[],"rulesConfigured":false})");
        }
        auto envelope = bench.encryption.encrypt(Bytes{'{', '}'}, CategoryStore::sealedLabel());
        envelope.metadata.version = 3;
        return envelope.encode();
    };
    for (const std::string which : {"format", "envelope"}) {
        SCOPED_TRACE(which);
        const std::string original = future(which);
        bench.writeFile(original);
        auto store = bench.makeStore();
        EXPECT_EQ(store->record(), CategoryStore::Record{});
        EXPECT_EQ(store->state(), State::unsupportedFuture);
        EXPECT_FALSE(store->setCategories({"Overwrite"}));
        EXPECT_FALSE(store->removeAllRules());
        EXPECT_EQ(bench.fileText(), original);
        EXPECT_EQ(bench.fileNames(), std::vector<std::string>{"category-store.json"});
    }
}

TEST_F(CategoryStoreTest, TestingModeLeavesAnUnreadableFileInPlace) {
    bench.writeFile("unreadable");
    auto store = bench.makeStore(/*leavesInTesting=*/true, /*testingMode=*/true);
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_EQ(store->state(), State::leftUnread);
    EXPECT_FALSE(store->setCategories({"X"}));
    EXPECT_EQ(bench.fileText(), "unreadable");
    EXPECT_EQ(bench.fileNames(), std::vector<std::string>{"category-store.json"});

    // Outside testing mode the same store sets the file aside.
    auto normal = bench.makeStore(/*leavesInTesting=*/true, /*testingMode=*/false);
    normal->record();
    EXPECT_EQ(normal->state(), State::setAside);
}

TEST_F(CategoryStoreTest, TestDataDirectoryVariableDecidesForTheSharedStore) {
    auto defaults = UserDefaults::makeInMemory();
    for (const bool variableSet : {false, true}) {
        SCOPED_TRACE(variableSet);
        testing::ScopedEnvironment variable(CategoryStoreDirectory::testDataDirectoryVariable,
                                            variableSet ? std::optional<std::string>("") : std::nullopt);
        bench.writeFile("unreadable");
        CategoryStoreDirectory directory({bench.folder.path(), &bench.encryption, [] { return false; }, &bench.center,
                                          /*isTestingMode=*/true, &bench.clock},
                                         *defaults);
        directory.shared().record();
        EXPECT_EQ(directory.shared().state(), variableSet ? State::setAside : State::leftUnread);
        EXPECT_EQ(std::filesystem::exists(bench.url), !variableSet);
    }
}

TEST_F(CategoryStoreTest, DirectoryGivesEachSettingsObjectItsOwnStore) {
    auto standard = UserDefaults::makeInMemory();
    CategoryStoreDirectory directory(
        {bench.folder.path(), &bench.encryption, [] { return false; }, &bench.center, false, &bench.clock}, *standard);
    std::shared_ptr<const UserDefaults> suite = UserDefaults::makeInMemory();
    std::shared_ptr<const UserDefaults> other = UserDefaults::makeInMemory();
    const auto first = directory.store(suite);
    EXPECT_EQ(directory.store(suite), first);
    EXPECT_NE(directory.store(other), first);
    EXPECT_NE(first.get(), &directory.shared());
    EXPECT_EQ(directory.shared().fileURL(), bench.url);
    const std::string name = first->fileURL().filename().string();
    EXPECT_TRUE(name.starts_with("category-store-") && name.ends_with(".json")) << name;
    EXPECT_EQ(name.size(), std::string("category-store-").size() + 36 + 5);

    ASSERT_TRUE(first->setCategories({"Suite"}));
    EXPECT_TRUE(directory.shared().record().categories.empty());
}

TEST_F(CategoryStoreTest, MissingKeyIsWaitedFor) {
    // No file and no key.
    bench.keys.hasKey = false;
    auto store = bench.makeStore();
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_EQ(store->state(), State::awaitingKey);
    EXPECT_FALSE(store->setCategories({"X"}));
    EXPECT_FALSE(std::filesystem::exists(bench.url));
    bench.keys.hasKey = true;
    store->resetForKeyRetry();
    EXPECT_EQ(store->state(), State::notLoaded);
    EXPECT_TRUE(store->setCategories({"X"}));

    // A file that cannot be opened without the key is kept and not set aside.
    const std::string sealed = bench.fileText();
    bench.keys.hasKey = false;
    auto later = bench.makeStore();
    EXPECT_EQ(later->record(), CategoryStore::Record{});
    EXPECT_EQ(later->state(), State::awaitingKey);
    EXPECT_EQ(bench.fileText(), sealed);
    bench.keys.hasKey = true;
    bench.center.post(CategoryStore::vaultDidUnlock);
    EXPECT_EQ(later->record().categories, std::vector<std::string>{"X"});
    EXPECT_EQ(later->state(), State::loaded);

    // The key goes away between a load and a write.
    bench.keys.hasKey = false;
    EXPECT_FALSE(later->setCategories({"Y"}));
    EXPECT_EQ(later->state(), State::awaitingKey);
    EXPECT_EQ(bench.fileText(), sealed);
}

TEST_F(CategoryStoreTest, FailedWriteKeepsTheStateAndTheFile) {
    auto store = bench.makeStore();
    ASSERT_TRUE(store->setCategories({"Kept"}));
    const std::string before = bench.fileText();
    bench.beforeSeal = [] { throw EncryptionError::encryptionFailed("test"); };
    EXPECT_FALSE(store->setCategories({"Lost"}));
    EXPECT_EQ(store->state(), State::loaded);
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Kept"});
    EXPECT_EQ(bench.fileText(), before);
}

TEST_F(CategoryStoreTest, VaultLockStopsReadsAndWrites) {
    auto store = bench.makeStore();
    ASSERT_TRUE(store->setCategories({"Private"}));
    const std::string sealed = bench.fileText();

    bench.center.post(CategoryStore::vaultDidLock);
    EXPECT_EQ(store->state(), State::locked);
    const int opensBefore = bench.opens;
    EXPECT_EQ(store->record(), CategoryStore::Record{});
    EXPECT_FALSE(store->setCategories({"While locked"}));
    EXPECT_EQ(bench.opens, opensBefore);
    EXPECT_EQ(bench.fileText(), sealed);

    bench.center.post(CategoryStore::vaultDidUnlock);
    EXPECT_EQ(store->state(), State::notLoaded);
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Private"});
}

TEST_F(CategoryStoreTest, VaultLockDuringALoadOrAWriteWins) {
    auto writer = bench.makeStore();
    ASSERT_TRUE(writer->setCategories({"Private"}));

    // The lock arrives while the file is being opened: the decoded record is dropped.
    auto loading = bench.makeStore();
    bench.beforeOpen = [&] { bench.center.post(CategoryStore::vaultDidLock); };
    EXPECT_EQ(loading->record(), CategoryStore::Record{});
    EXPECT_EQ(loading->state(), State::locked);
    bench.beforeOpen = nullptr;

    // The lock arrives while a write is sealing: the file is written, the store stays locked.
    bench.center.post(CategoryStore::vaultDidUnlock);
    auto writing = bench.makeStore();
    ASSERT_EQ(writing->record().categories, std::vector<std::string>{"Private"});
    bench.beforeSeal = [&] { bench.center.post(CategoryStore::vaultDidLock); };
    EXPECT_TRUE(writing->setCategories({"Written"}));
    EXPECT_EQ(writing->state(), State::locked);
    EXPECT_EQ(writing->record(), CategoryStore::Record{});
    bench.beforeSeal = nullptr;
    EXPECT_EQ(bench.makeStore()->record().categories, std::vector<std::string>{"Written"});
}

// Readers, writers and vault notifications on several threads at once: every
// write either lands whole or not at all, and the store ends readable.
TEST_F(CategoryStoreTest, ConcurrentUseLeavesAReadableFile) {
    auto store = bench.makeStore();
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (store->setCategories({"T" + std::to_string(t) + "-" + std::to_string(i)})) ++written;
                const auto record = store->record();
                EXPECT_LE(record.categories.size(), 1u);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
            bench.center.post(i % 2 == 0 ? CategoryStore::vaultDidLock : CategoryStore::vaultDidUnlock);
            std::this_thread::yield();
        }
    });
    for (auto& thread : threads) thread.join();
    bench.center.post(CategoryStore::vaultDidUnlock);

    // A write that finished after the last unlock may have left it loaded.
    EXPECT_TRUE(store->state() == State::notLoaded || store->state() == State::loaded);
    const auto finalRecord = store->record();
    EXPECT_EQ(store->state(), State::loaded);
    if (written > 0) {
        ASSERT_EQ(finalRecord.categories.size(), 1u);
        EXPECT_EQ(bench.makeStore()->record(), finalRecord);
    }
    EXPECT_EQ(bench.fileNames().size(), written > 0 ? 1u : 0u);
}

TEST_F(CategoryStoreTest, RecordReadingIsStrict) {
    const Json complete = Json::parse(
        R"({"formatVersion":1,"categories":["A"],"declinedNames":[],"rules":[{"id":"7D444840-9DC0-11D1-B245-5FFDCE74FAD2","name":"n","query":"is:code","category":"Code","isEnabled":true,"extra":1}],"rulesConfigured":true,"later":"ignored"})");
    const auto record = CategoryStore::Record::fromJson(complete);
    EXPECT_EQ(record.rules.at(0).category, "Code");
    for (const char* key : {"formatVersion", "categories", "declinedNames", "rules", "rulesConfigured"}) {
        SCOPED_TRACE(key);
        Json missing = complete;
        missing.erase(key);
        EXPECT_THROW(CategoryStore::Record::fromJson(missing), DecodingError);
    }
    for (const char* key : {"id", "name", "query", "category", "isEnabled"}) {
        SCOPED_TRACE(key);
        Json missing = complete;
        missing["rules"][0].erase(key);
        EXPECT_THROW(CategoryStore::Record::fromJson(missing), DecodingError);
    }
    Json badID = complete;
    badID["rules"][0]["id"] = "not-a-uuid";
    EXPECT_THROW(CategoryStore::Record::fromJson(badID), DecodingError);
}

} // namespace
} // namespace velmora
