/*
 * Checks how the time of the last completed pass and the copies held back are kept for each
 * account, and how far a deletion travels under the sync settings. Passes and holds are stored
 * under separate settings keys. Building a second store over the same settings stands for a
 * restart and shows what was really written. The account clock sits on top of a store, asks for
 * the current owner, and ignores records made while there is none; its tasks run on a manual
 * executor so that the test decides when they proceed.
 */
#include "app/model/json/JsonCoding.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncPassClockStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Persistence = SyncPassClockStore::UserDefaultsPersistence;

// Lets a test plant or compare a stored document as raw bytes, including text the store itself
// would not write.
Bytes passClockBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The settings must outlive the store. Calling this again on the same settings gives a store that
// knows only what was saved.
std::unique_ptr<SyncPassClockStore> storeOver(UserDefaults& defaults) {
    return std::make_unique<SyncPassClockStore>(std::make_unique<Persistence>(defaults));
}

TEST(SyncPassClockStoreTest, AccountsKeepTheirOwnPassesUnderDigestsOfTheirIds) {
    auto defaults = UserDefaults::makeInMemory();
    auto store = storeOver(*defaults);
    store->record("alice@example.com", Date(1'000));
    store->record("bob@example.com", Date(2'000));
    EXPECT_EQ(store->lastCompletedPass("alice@example.com"), Date(1'000));
    EXPECT_EQ(store->lastCompletedPass("bob@example.com"), Date(2'000));
    EXPECT_EQ(store->lastCompletedPass("carol@example.com"), std::nullopt);

    const auto data = defaults->dataForKey(Persistence::stampsKey);
    ASSERT_TRUE(data);
    const Json stored = JsonCoding::parse(std::string(data->begin(), data->end()));
    ASSERT_EQ(stored.size(), 2u);
    // A SHA-256 digest is 32 bytes, so each key has 64 lowercase hex digits, and the account id
    // itself never appears in the settings.
    for (const auto& [key, value] : stored.items()) {
        EXPECT_EQ(key.size(), 64u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(key.find('@'), std::string::npos);
    }
    EXPECT_TRUE(stored.contains(SyncPassClockStore::ownerKey("alice@example.com")));
    // "abc" as every SHA-256 implementation digests it.
    EXPECT_EQ(SyncPassClockStore::ownerKey("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // A new launch reads what was kept.
    EXPECT_EQ(storeOver(*defaults)->lastCompletedPass("bob@example.com"), Date(2'000));
}

TEST(SyncPassClockStoreTest, HeldCopiesAreWrittenOnlyWhenTheyChange) {
    auto defaults = UserDefaults::makeInMemory();
    auto store = storeOver(*defaults);
    EXPECT_EQ(store->heldBackCopies("alice"), SyncPassClock::Holds{}) << "nothing stored: none held";

    const SyncPassClock::Holds holds{{"clip-1", Date(10)}, {"clip-2", Date(20)}};
    store->recordHeldBackCopies(holds, "alice");
    EXPECT_EQ(store->heldBackCopies("alice"), holds);
    EXPECT_EQ(storeOver(*defaults)->heldBackCopies("alice"), holds);

    // The marker is planted behind the store's back. Recording the same holds must leave it alone,
    // so the store has to compare with what it keeps in memory; an extra write would replace the
    // marker.
    defaults->set(Persistence::heldKey, passClockBytes("{\"marker\":{}}"));
    store->recordHeldBackCopies(holds, "alice");
    EXPECT_EQ(defaults->dataForKey(Persistence::heldKey), passClockBytes("{\"marker\":{}}")) << "the same holds: nothing written";

    // Empty holds differ from the two kept, so this call does write. The result is `{}` without
    // the marker, because the document is made from the store's own map.
    store->recordHeldBackCopies({}, "alice");
    EXPECT_EQ(store->heldBackCopies("alice"), SyncPassClock::Holds{});
    EXPECT_EQ(defaults->dataForKey(Persistence::heldKey), passClockBytes("{}")) << "an empty map removes the entry";
}

// An unreadable record of held copies is set aside and the store starts
// afresh, instead of stopping every pass of every account for good.
TEST(SyncPassClockStoreTest, AnUnreadableHeldRecordIsSetAsideOnceAndReset) {
    // Three kinds of damage: text that is not JSON, JSON that is not an object, and an object
    // whose time for a copy is a word.
    for (const std::string damaged : {"not json", "[1,2]", "{\"x\":{\"clip\":\"soon\"}}"}) {
        SCOPED_TRACE(damaged);
        auto defaults = UserDefaults::makeInMemory();
        defaults->set(Persistence::heldKey, passClockBytes(damaged));
        auto store = storeOver(*defaults);
        EXPECT_EQ(store->heldBackCopies("alice"), SyncPassClock::Holds{});
        EXPECT_EQ(defaults->dataForKey(std::string(Persistence::heldKey) + Persistence::setAsideSuffix),
                  passClockBytes(damaged));
        EXPECT_FALSE(defaults->dataForKey(Persistence::heldKey));
        // After the reset the key is usable again, and a second store reads the new hold back.
        store->recordHeldBackCopies({{"clip", Date(5)}}, "alice");
        EXPECT_EQ(storeOver(*defaults)->heldBackCopies("alice"), (SyncPassClock::Holds{{"clip", Date(5)}}));

        // A later damaged record never replaces the first one set aside.
        defaults->set(Persistence::heldKey, passClockBytes("{broken"));
        storeOver(*defaults);
        EXPECT_EQ(defaults->dataForKey(std::string(Persistence::heldKey) + Persistence::setAsideSuffix),
                  passClockBytes(damaged));
    }
}

TEST(SyncPassClockStoreTest, TheAccountClockReadsAndWritesOnlyForTheCurrentOwner) {
    ManualExecutor executor;
    // Shared with the clock, so the test can look past it and see what was kept for a named
    // account.
    auto store = std::make_shared<SyncPassClockStore>(std::make_unique<SyncPassClockStore::InMemoryPersistence>());
    // Captured by reference below, so setting it between runs signs an account in without building
    // a new clock.
    std::optional<std::string> owner;
    AccountSyncPassClock clock([&owner]() -> Task<std::optional<std::string>> { co_return owner; }, store);
    // Runs the executor until idle before returning the handle, so the result can be read at once
    // and calls do not overlap.
    auto run = [&executor](auto task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    };

    EXPECT_EQ(run(clock.lastCompletedPassAt()).result(), std::nullopt);
    EXPECT_EQ(run(clock.heldBackCopies()).result(), SyncPassClock::Holds{}) << "no owner: empty, not nothing";
    run(clock.recordCompletedPass(Date(50)));
    run(clock.recordHeldBackCopies({{"clip", Date(1)}}));
    // Holds recorded without an owner are dropped and do not wait for the next account.
    EXPECT_EQ(store->heldBackCopies("alice"), SyncPassClock::Holds{});

    owner = "alice";
    run(clock.recordCompletedPass(Date(60)));
    run(clock.recordHeldBackCopies({{"clip", Date(1)}}));
    EXPECT_EQ(run(clock.lastCompletedPassAt()).result(), Date(60));
    EXPECT_EQ(run(clock.heldBackCopies()).result(), (SyncPassClock::Holds{{"clip", Date(1)}}));
}

TEST(SyncPassClockStoreTest, TheDeviceIdAndHowFarADeletionReaches) {
    auto defaults = UserDefaults::makeInMemory();
    const std::string id = AccountSyncSetting::deviceID(*defaults);
    EXPECT_EQ(id.size(), 36u);
    // Asking again must give the same id and not make a new one.
    EXPECT_EQ(AccountSyncSetting::deviceID(*defaults), id);

    struct Case {
        bool accountSync;
        std::optional<std::string> backend;
        SyncDeletionReach expected;
    };
    // With account sync off only "multipeer" propagates, and "account" by itself is not syncing.
    // With it on, only "iCloud" keeps a deletion local; an unknown backend name counts like none
    // at all.
    const std::vector<Case> cases{
        {false, std::nullopt, SyncDeletionReach::notSyncing},
        {false, "account", SyncDeletionReach::notSyncing},
        {false, "multipeer", SyncDeletionReach::propagates},
        {true, "iCloud", SyncDeletionReach::staysLocal},
        {true, "account", SyncDeletionReach::propagates},
        {true, std::nullopt, SyncDeletionReach::propagates},
        {true, "something else", SyncDeletionReach::propagates},
    };
    for (const Case& c : cases) {
        auto settings = UserDefaults::makeInMemory();
        settings->set(SyncChoiceKeys::accountSyncEnabled, c.accountSync);
        if (c.backend) settings->set(SyncChoiceKeys::backend, DefaultsValue(*c.backend));
        EXPECT_EQ(AccountSyncSetting::deletionReach(*settings), c.expected) << c.backend.value_or("(none)");
    }
}

} // namespace
} // namespace velmora
