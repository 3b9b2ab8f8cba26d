/*
 * Exercises a cache that maps device IDs to display names, keeps them in a sealed file and uses
 * them to say which computer a clip came from. Names go in through update(), which normalises IDs
 * and names before saving; name() loads the store on first use and then answers from memory. One
 * fixture runs the cache over the encrypted file with a real EncryptionManager, the other over a
 * scripted in-memory store that counts loads and saves. Vault notices and a missing key move the
 * cache between its states, and a ManualClock drives the refresh interval.
 */
#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "app/sync/SyncEnvelopeLabels.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Cache = OriginDeviceNameCache;
using Status = Cache::CacheStatus;
using Kind = Cache::LoadResult::Kind;

// The same ID as macAKey but in upper case: tests feed in this form and expect the lower-case one
// as the stored key.
const std::string macA = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
const std::string macAKey = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
const std::string macB = "11111111-2222-4333-8444-555555555555";
const std::string thisComputer = "99999999-8888-4777-8666-555555555555";

AccountDevice device(std::string id, std::string name) { return {std::move(id), std::move(name), "linux", {}}; }

// A master key the test can take away and swap.
class TestKeyProvider final : public EncryptionKeyProvider {
public:
    // A reset key shows up in two ways: this method throws keyNotAvailable, while getEncryptionKey
    // returns nullopt.
    KeyMaterial currentKeyMaterial() override {
        std::lock_guard guard(mutex);
        if (!key) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {*key, "test-v1"};
    }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override {
        std::lock_guard guard(mutex);
        return key;
    }
    std::mutex mutex;
    std::optional<SymmetricKey> key = SymmetricKey::random();
};

// The sealed file over a real encryption manager, in a private folder.
class OriginDeviceNameFileTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture, so nothing built from them may outlive it. The open
    // callback gets the envelope alone, without the label that is expected, so it cannot tell a
    // names file from other data sealed under the same key; that check has to happen outside it.
    Cache::EncryptedFilePersistence::Sealing sealing() {
        return {
            .seal = [this](std::span<const std::uint8_t> plaintext,
                           const Bytes& label) { return encryption.encrypt(plaintext, label); },
            .open = [this](const EncryptedData& envelope) { return encryption.decrypt(envelope); },
            .isKeyUnavailable = [this] { return keyUnavailable.load(); },
            .scrubLegacyDefaults = [this] { legacyDefaults->removeObject(Cache::legacyDefaultsKey); },
        };
    }
    std::unique_ptr<Cache::EncryptedFilePersistence> persistence() {
        return std::make_unique<Cache::EncryptedFilePersistence>(file, sealing());
    }
    // Each call builds a new cache with its own persistence over the same file. A second cache
    // therefore stands for a restart: it can know only what reached the disk.
    std::unique_ptr<Cache> cache() { return std::make_unique<Cache>(persistence(), center, clock); }

    // Writes the file as `sealRecord` makes it, sealed under the current key.
    void writeSealed(const Json& record, const Bytes& label, std::int64_t version = 2) {
        const std::string plaintext = JsonCoding::encode(record);
        EncryptedData envelope = encryption.encrypt(
            std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), label);
        // Set after sealing, so passing 1 yields an envelope with the right key, label and
        // contents whose version alone is wrong.
        envelope.metadata.version = version;
        Files::atomicWrite(file, envelope.encode());
    }
    Json namesRecord(const Json& names, std::int64_t formatVersion = 1) {
        return Json{{"formatVersion", formatVersion}, {"names", names}};
    }

    testing::TemporaryFolder folder;
    // Built from folder, as encryption is from keys. Members are initialised in declaration order,
    // so each source has to stay above what uses it.
    std::filesystem::path file = folder / "Data" / Cache::fileName;
    TestKeyProvider keys;
    EncryptionManager encryption{keys};
    // Separate from keys.key: this flag makes the store itself say that the key is unavailable,
    // while a reset key is found missing only when the manager needs it.
    std::atomic<bool> keyUnavailable = false;
    std::unique_ptr<UserDefaults> legacyDefaults = UserDefaults::makeInMemory();
    NotificationCenter center;
    ManualClock clock;
};

TEST(OriginDeviceNameLabelTest, LabelIsPinned) {
    EXPECT_EQ(SyncEnvelopeLabels::originDeviceNamesLabel, "velmora.sync.origin-device-names.v1");
    const Bytes expected{0x76, 0x65, 0x6c, 0x6d, 0x6f, 0x72, 0x61, 0x2e, 0x73, 0x79, 0x6e, 0x63,
                         0x2e, 0x6f, 0x72, 0x69, 0x67, 0x69, 0x6e, 0x2d, 0x64, 0x65, 0x76, 0x69,
                         0x63, 0x65, 0x2d, 0x6e, 0x61, 0x6d, 0x65, 0x73, 0x2e, 0x76, 0x31};
    // The label is part of the file format. If it changed, files sealed earlier would load as
    // empty, as the "another label" case below shows.
    EXPECT_EQ(Cache::EncryptedFilePersistence::label(), expected);
}

TEST_F(OriginDeviceNameFileTest, NamesSurviveARestartInASealedFile) {
    legacyDefaults->set(Cache::legacyDefaultsKey, DefaultsValue("old names"));
    auto first = cache();
    first->update({device(macA, "Studio"), device(macB, "Laptop")});
    EXPECT_FALSE(legacyDefaults->objectForKey(Cache::legacyDefaultsKey)); // scrubbed on access

    // On disk: a version-2 envelope bound to the label; the names are not in the clear.
    const Bytes bytes = Files::readFile(file, 1 << 20);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("Studio"), std::string::npos);
    const EncryptedData envelope = EncryptedData::decode(text);
    EXPECT_EQ(envelope.metadata.version, 2);
    EXPECT_EQ(envelope.associatedData, Cache::EncryptedFilePersistence::label());
    const Bytes plaintext = encryption.decrypt(envelope);
    const Json record = JsonCoding::parse(std::string(plaintext.begin(), plaintext.end()));
    // The whole record is compared, so an extra field would fail here too. macA went in with
    // upper-case letters and is stored in lower case.
    EXPECT_EQ(record, namesRecord({{macAKey, "Studio"}, {"11111111-2222-4333-8444-555555555555", "Laptop"}}));

    auto second = cache();
    EXPECT_EQ(second->name(macA), "Studio");
    // A lookup normalises the ID just as an update does, so surrounding spaces, a newline or the
    // letter case make no difference.
    EXPECT_EQ(second->name("  " + macAKey + "\n"), "Studio");
    EXPECT_EQ(second->name(macB), "Laptop");
    EXPECT_EQ(second->status(), Status::loaded);
}

TEST_F(OriginDeviceNameFileTest, UnusableFilesLoadAsEmptyAndAreReplacedByTheNextUpdate) {
    const Bytes foreignLabel = EnvelopeLabels::copy(EnvelopeLabels::recentlyDeletedFileLabel);
    const Json good = {{macAKey, "Studio"}};
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"not an envelope", [&] { Files::atomicWrite(file, std::string_view("{\"hello\":")); }},
        {"another label", [&] { writeSealed(namesRecord(good), foreignLabel); }},
        {"no label", [&] { writeSealed(namesRecord(good), Bytes{}); }},
        {"envelope version 1", [&] { writeSealed(namesRecord(good), Cache::EncryptedFilePersistence::label(), 1); }},
        {"format version 2", [&] { writeSealed(namesRecord(good, 2), Cache::EncryptedFilePersistence::label()); }},
        {"names not strings",
         [&] {
             writeSealed(namesRecord({{macAKey, 7}}), Cache::EncryptedFilePersistence::label());
         }},
        {"no names",
         [&] {
             writeSealed(Json{{"formatVersion", 1}}, Cache::EncryptedFilePersistence::label());
         }},
        {"sealed under another key",
         [&] {
             writeSealed(namesRecord(good), Cache::EncryptedFilePersistence::label());
             // Swapped after sealing, so the file is well formed but cannot be opened. A key is
             // available, though not the right one, and that counts as an unusable file rather
             // than as a key to wait for.
             keys.key = SymmetricKey::random();
         }},
    };
    for (const auto& c : cases) {
        // The file lives in a Data subfolder that the fixture only names, so it is made before a
        // case writes to it directly.
        std::filesystem::create_directories(file.parent_path());
        c.write();
        const auto result = persistence()->load();
        // Empty and not unavailable: this difference is what lets the next update replace the
        // file, where an unavailable key would leave it in place.
        EXPECT_EQ(result.kind, Kind::empty) << c.name;

        auto names = cache();
        EXPECT_EQ(names->name(macA), std::nullopt) << c.name;
        EXPECT_EQ(names->status(), Status::loaded) << c.name;
        names->update({device(macB, "Laptop")});
        // The file was replaced and not merged: only the Laptop entry comes back, with no trace of
        // macA, and the new file is readable under the current key.
        EXPECT_EQ(persistence()->load(),
                  Cache::LoadResult::loadedWith({{"11111111-2222-4333-8444-555555555555", "Laptop"}}))
            << c.name;
        std::filesystem::remove(file);
    }
}

TEST_F(OriginDeviceNameFileTest, AnUnavailableKeyWaitsAndRetriesOnNextUse) {
    // This temporary cache is gone at the end of the statement; the save shows that the setup
    // works while the key is there.
    cache()->update({device(macA, "Studio")});

    // No file while the key is unavailable: awaiting the key, nothing saved.
    std::filesystem::remove(file);
    keyUnavailable = true;
    auto names = cache();
    EXPECT_EQ(names->name(macA), std::nullopt);
    EXPECT_EQ(names->status(), Status::awaitingKey);
    // Without a key the names cannot be sealed, so the update must leave no file behind. It is not
    // queued either, as the lookup after the key returns shows.
    names->update({device(macA, "Studio")});
    EXPECT_FALSE(std::filesystem::exists(file));

    // Once the key is back the next use loads.
    keyUnavailable = false;
    // Still no name: the load found no file, and the update made while waiting was dropped. What
    // changes is the status, since an absent file with a key at hand counts as loaded and lets the
    // next update save.
    EXPECT_EQ(names->name(macA), std::nullopt);
    EXPECT_EQ(names->status(), Status::loaded);
    names->update({device(macA, "Studio")});
    EXPECT_EQ(cache()->name(macA), "Studio");

    // A file present but a key that cannot be had: unavailable, the file kept.
    keyUnavailable = true;
    EXPECT_EQ(persistence()->load().kind, Kind::unavailable);
    keyUnavailable = false;
    // The flag now says that the key is there, so the lack of it comes out only while the envelope
    // is being opened. That must not be taken for an unusable file, or the next update would
    // overwrite names that could be read again later.
    keys.key.reset(); // the manager reports the key missing while opening
    EXPECT_EQ(persistence()->load().kind, Kind::unavailable);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(OriginDeviceNameFileTest, ClearRemovesTheFileAndTheNames) {
    auto names = cache();
    names->update({device(macA, "Studio")});
    // The first request is granted and starts the interval. The clock is not moved in this test,
    // so the second grant below can come only from clear().
    EXPECT_TRUE(names->noteSyncPassShouldRefreshDevices(300s));
    names->clear();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(names->name(macA), std::nullopt);
    EXPECT_TRUE(names->noteSyncPassShouldRefreshDevices(300s)); // the interval starts over
    names->clear();                                             // no file: no failure
}

// --- the cache over an in-memory store -------------------------------------------------------

// An in-memory store whose load can run a step in the middle (a vault lock arriving).
class ScriptedPersistence final : public Cache::Persistence {
public:
    // The step runs after the load is counted and before the result is handed back, so it can
    // change the cache's state while the cache is still waiting for its data.
    Cache::LoadResult load() override {
        ++loads;
        if (duringLoad) duringLoad();
        return result;
    }
    // Saved names become the next load's result, as they would with a file. Tests can therefore
    // read store->result to see what was written.
    void save(const Cache::Names& names) override {
        ++saves;
        result = Cache::LoadResult::loadedWith(names);
    }
    void clear() override { result = Cache::LoadResult::empty(); }

    Cache::LoadResult result = Cache::LoadResult::empty();
    std::function<void()> duringLoad;
    int loads = 0;
    int saves = 0;
};

class OriginDeviceNameCacheTest : public ::testing::Test {
protected:
    OriginDeviceNameCacheTest() {
        auto owned = std::make_unique<ScriptedPersistence>();
        // The cache takes ownership, and this pointer only looks on: it is valid for as long as
        // the cache lives.
        store = owned.get();
        cache = std::make_unique<Cache>(std::move(owned), center, clock);
    }
    NotificationCenter center;
    ManualClock clock;
    ScriptedPersistence* store = nullptr;
    // Declared last, so it is destroyed before the center and the clock that it was given.
    std::unique_ptr<Cache> cache;
};

TEST_F(OriginDeviceNameCacheTest, SanitisesDisplayNames) {
    const std::string ninetyFive(95, 'x');
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"  Work\tLaptop\u200B\u202E", "Work Laptop"},
        {"Ann's\n\n  Mac\u00A0mini  ", "Ann's Mac mini"},
        {"\u2066Studio\u2069 \uFEFFDesk\u200F", "Studio Desk"},
        {"Caf\u00E9\u0007", "Caf\u00E9"},
        {" \t\n\u200B\u0001 ", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        // 95 bytes, a space, then a 2-byte letter: cut before the letter, the space trimmed.
        {ninetyFive + " \u00E9", ninetyFive},
        // A character of several scalars is never split.
        {ninetyFive + "e\u0301", ninetyFive},
        {std::string(96, 'y'), std::string(96, 'y')},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Cache::sanitizedDeviceName(input), expected) << input.value_or("<none>");
    }
    EXPECT_EQ(Cache::cappedUTF8String("abc", 0), std::nullopt);
    EXPECT_EQ(Cache::cappedUTF8String("abc", -1), std::nullopt);
    // The letter takes two bytes, so nothing fits into one, and the answer is nullopt rather than
    // half a character.
    EXPECT_EQ(Cache::cappedUTF8String("\u00E9", 1), std::nullopt);
    // The first four bytes are "ab" and two spaces; trimming after the cut leaves "ab".
    EXPECT_EQ(Cache::cappedUTF8String("ab  cd", 4), "ab");
}

TEST_F(OriginDeviceNameCacheTest, DeviceIDsBecomeLowerCaseUUIDKeys) {
    // Trimming and lower-casing come before the check, and the rest must be exactly a UUID: one
    // digit too many or underscores for hyphens give no key.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {macA, macAKey},
        {" \t" + macA + "\r\n", macAKey},
        {"\u0001" + macAKey, macAKey},
        {macA + "0", std::nullopt},
        {"not-a-uuid", std::nullopt},
        {"0A1B2C3D_4E5F_4A6B_8C7D_9E0F1A2B3C4D", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Cache::deviceKey(input), expected) << input.value_or("<none>");
    }

    // Of the three devices one is kept: "laptop" is not a UUID, and macB's name is empty once
    // cleaned. Bad entries are skipped without failing the whole update.
    cache->update({device(" " + macA + " ", "Studio"), device("laptop", "Laptop"), device(macB, " \u200B ")});
    EXPECT_EQ(store->result, Cache::LoadResult::loadedWith({{macAKey, "Studio"}}));
    EXPECT_EQ(cache->name(macAKey), "Studio");
}

TEST_F(OriginDeviceNameCacheTest, LoadingKeepsOnlyValidKeysAndSanitisedNames) {
    // Stored data gets the same cleaning as an update, so an upper-case key is found under its
    // lower-case form and an entry with a bad ID or a blank name is dropped.
    store->result = Cache::LoadResult::loadedWith(
        {{macA, "  Studio\u202E "}, {"nonsense", "Lost"}, {macB, "\u200B"}, {thisComputer, "Here"}});
    EXPECT_EQ(cache->name(macAKey), "Studio");
    EXPECT_EQ(cache->name(macB), std::nullopt);
    EXPECT_EQ(cache->name(thisComputer), "Here");
    EXPECT_EQ(store->loads, 1);
    EXPECT_EQ(cache->name(macA), "Studio");
    EXPECT_EQ(store->loads, 1); // read once
}

TEST_F(OriginDeviceNameCacheTest, UpdatesSaveOnlyChangesAndKeepThe256LastKeys) {
    cache->update({device(macA, "Studio")});
    cache->update({device(macA, " Studio ")}); // same name after sanitising
    EXPECT_EQ(store->saves, 1);

    std::vector<AccountDevice> many;
    // The IDs run from 0x100 to 0x22a, and with eight padded hex digits their text order is their
    // number order. All of them sort before macA's key.
    for (int i = 0; i < 299; ++i) {
        // A UUID has 36 characters, and the last byte holds the terminating null.
        char id[37];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-000000000000", i + 0x100);
        many.push_back(device(id, "Device " + std::to_string(i)));
    }
    // An update adds to the names already held, so 299 new ones and macA's make 300. The cap of
    // 256 then drops 44, and the whole batch costs one save.
    cache->update(many); // 300 entries with macA's
    EXPECT_EQ(store->saves, 2);
    ASSERT_EQ(store->result.names.size(), 256U);
    // The 44 keys that sort first are gone: 0x100 ... 0x12b; 0x12c stays, and so does macA ("0a..." sorts last).
    EXPECT_TRUE(store->result.names.contains(macAKey));
    EXPECT_FALSE(store->result.names.contains("00000100-0000-4000-8000-000000000000"));
    EXPECT_FALSE(store->result.names.contains("0000012b-0000-4000-8000-000000000000"));
    EXPECT_TRUE(store->result.names.contains("0000012c-0000-4000-8000-000000000000"));
}

TEST_F(OriginDeviceNameCacheTest, RefreshesAfterPassesAtMostOncePerInterval) {
    EXPECT_TRUE(cache->noteSyncPassShouldRefreshDevices(300s));
    clock.advance(299s);
    EXPECT_FALSE(cache->noteSyncPassShouldRefreshDevices(300s));
    // Exactly 300 seconds after the grant the next one is due. The refusal at 299 seconds did not
    // restart the interval, or this request would be refused as well.
    clock.advance(1s);
    EXPECT_TRUE(cache->noteSyncPassShouldRefreshDevices(300s));
    EXPECT_FALSE(cache->noteSyncPassShouldRefreshDevices(300s));
    cache->clear();
    EXPECT_TRUE(cache->noteSyncPassShouldRefreshDevices(300s));
}

TEST_F(OriginDeviceNameCacheTest, AVaultLockHidesNamesUntilTheNextUnlock) {
    store->result = Cache::LoadResult::loadedWith({{macAKey, "Studio"}});
    EXPECT_EQ(cache->name(macA), "Studio");

    center.post(Cache::vaultDidLock);
    EXPECT_EQ(cache->status(), Status::locked);
    EXPECT_EQ(cache->name(macA), std::nullopt);
    cache->update({device(macB, "Laptop")}); // ignored while locked
    EXPECT_EQ(store->saves, 0);
    // Clearing must not lift the lock: the status stays locked until the unlock notice arrives.
    cache->clear();
    EXPECT_EQ(cache->status(), Status::locked);

    // Filled again so that the load after the unlock has a name to find, whatever clear() did to
    // the store.
    store->result = Cache::LoadResult::loadedWith({{macAKey, "Studio"}});
    center.post(Cache::vaultDidUnlock);
    // Unlocking reads nothing by itself; the next name() call does the load.
    EXPECT_EQ(cache->status(), Status::unloaded);
    EXPECT_EQ(cache->name(macA), "Studio");
    center.post(Cache::vaultDidUnlock); // a loaded cache stays loaded
    EXPECT_EQ(cache->status(), Status::loaded);
}

TEST_F(OriginDeviceNameCacheTest, AVaultLockDuringALoadDropsWhatWasRead) {
    store->result = Cache::LoadResult::loadedWith({{macAKey, "Studio"}});
    // The lock notice is posted from inside load(), so the cache must be able to take it while its
    // own read is still running. The names read are valid, but keeping them would show them in a
    // locked vault.
    store->duringLoad = [this] { center.post(Cache::vaultDidLock); };
    EXPECT_EQ(cache->name(macA), std::nullopt);
    EXPECT_EQ(cache->status(), Status::locked);
    EXPECT_EQ(store->loads, 1);
}

TEST_F(OriginDeviceNameCacheTest, ResolvesWhereAClipCameFrom) {
    store->result = Cache::LoadResult::loadedWith({{macAKey, "Cached Studio"}});
    // The list holds an entry for the "bogus" ID on purpose: a clip with that origin must still
    // resolve to hidden, although the list has a name for it.
    const std::vector<AccountDevice> live = {device(thisComputer, "This one"), device(macB, " Laptop "),
                                             device("bogus", "Bogus")};
    struct Case {
        const char* name;
        std::optional<std::string> origin;
        std::optional<std::string> current;
        bool accountSync;
        bool authored;
        std::vector<AccountDevice> devices;
        OriginDeviceResolution expected;
    };
    // The checks run in order: sync off, an authored clip or an invalid origin hides the label,
    // then this computer is recognised, then a live name is used, then a cached one, and last a
    // general text. A live entry whose name cleans to nothing does not count, so the cached name
    // is used instead.
    const std::vector<Case> cases = {
        {"sync off", macA, thisComputer, false, false, live, OriginDeviceResolution::hidden()},
        {"authored", macA, thisComputer, true, true, live, OriginDeviceResolution::hidden()},
        {"invalid origin", "bogus", thisComputer, true, false, live, OriginDeviceResolution::hidden()},
        {"no origin", std::nullopt, thisComputer, true, false, live, OriginDeviceResolution::hidden()},
        // This computer wins even though the live list names it too.
        {"this computer", " 99999999-8888-4777-8666-555555555555", thisComputer, true, false, live,
         OriginDeviceResolution::thisMac()},
        {"live name", "11111111-2222-4333-8444-555555555555", thisComputer, true, false, live,
         OriginDeviceResolution::named("Laptop")},
        {"cached name", macA, thisComputer, true, false, live, OriginDeviceResolution::named("Cached Studio")},
        {"live device without a name",
         macA,
         std::nullopt,
         true,
         false,
         {device(macA, "\u200B")},
         OriginDeviceResolution::named("Cached Studio")},
        {"unknown", "22222222-2222-4333-8444-555555555555", thisComputer, true, false, live,
         OriginDeviceResolution::named("another computer")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cache->resolve(c.origin, c.current, c.accountSync, c.authored, c.devices), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora
