/*
 * Runs the sealed names file against the key holder and encryption manager that KeyRotationTest
 * sets up, where the keyring can be made to fail. One test saves names and reads them back through
 * a second persistence; the other checks that with no key to be had a load reports unavailable and
 * a save writes nothing. The defaults passed to the persistence decide whether the legacy copy is
 * removed.
 */
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/KeyRotationTestSupport.hpp"
#include "app/sync/OriginDeviceNameCache.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using FilePersistence = OriginDeviceNameCache::EncryptedFilePersistence;
using LoadKind = OriginDeviceNameCache::LoadResult::Kind;

// The sealed file over the application's key holder and encryption manager.
class OriginDeviceNameLiveFileTest : public KeyRotationTest {
protected:
    TemporaryFolder folder;
    std::filesystem::path file = folder / OriginDeviceNameCache::fileName;
    // Seeded with a legacy value, so a test can tell whether a load removed it.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory(
        {{OriginDeviceNameCache::legacyDefaultsKey, DefaultsValue(DefaultsValue::Dictionary{{"k", "v"}})}});
};

TEST_F(OriginDeviceNameLiveFileTest, RoundTripsUnderTheLocalKeyAndScrubsTheLegacyCopy) {
    EncryptionManager encryption(*manager);
    FilePersistence persistence(file, encryption, *manager, defaults.get());
    EXPECT_EQ(persistence.load().kind, LoadKind::empty); // first use loads (creates) the key
    EXPECT_FALSE(defaults->objectForKey(OriginDeviceNameCache::legacyDefaultsKey));

    const OriginDeviceNameCache::Names names{{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "Studio"}};
    persistence.save(names);
    // A new persistence holds nothing from the first, so equal names must have come from the file.
    EXPECT_EQ(FilePersistence(file, encryption, *manager, nullptr).load(),
              OriginDeviceNameCache::LoadResult::loadedWith(names));
}

TEST_F(OriginDeviceNameLiveFileTest, AKeyringThatCannotAnswerLeavesTheNamesAwaitingTheKey) {
    items->failWith(errSec::notAvailable);
    EncryptionManager encryption(*manager);
    FilePersistence persistence(file, encryption, *manager, nullptr);
    // There is no file here either, yet the answer is not empty as in the test above: a keyring
    // failure must not pass for a first use.
    EXPECT_EQ(persistence.load().kind, LoadKind::unavailable);
    persistence.save({{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "Studio"}});
    EXPECT_FALSE(std::filesystem::exists(file)); // skipped, not written half-way
    // Without defaults to scrub, the legacy copy is left alone.
    EXPECT_TRUE(defaults->objectForKey(OriginDeviceNameCache::legacyDefaultsKey));
}

} // namespace
} // namespace velmora::testing
