// The store over the app's keychain front: what lands in the keyring, first
// in the memory seam and then in a real Secret Service.
#include "PeerTestSupport.hpp"

#include "app/crypto/keychain/KeychainLocalSyncSecretBackend.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmora {
namespace {

using testing::countingKey;

// Must match the service the backend writes under. With another name, every lookup here would come
// back empty, and the checks made after a forget would pass without proving anything; the positive
// lookups before them guard against that.
const std::string dataService = std::string(KeychainServiceNames::encryption) + ".data";

// The seam is shared, so a test keeps its own pointer and can look beneath the manager. Both tests
// declare the manager ahead of the stores built on it, so it is destroyed after them.
std::unique_ptr<KeychainManager> keychainOver(std::shared_ptr<KeychainSeam> seam) {
    return std::make_unique<KeychainManager>(std::make_shared<KeychainSeamItems>(std::move(seam)),
                                             SecureEnclaveBackend::system(), false, std::nullopt, false);
}

// Asks the seam directly, past the manager and the store. A read without an item gives nullopt
// whatever its status, so a refused read looks the same as a missing item.
std::optional<Bytes> keyringItem(KeychainSeam& seam, const std::string& account) {
    const auto read = seam.read(KeychainQuery{dataService, account, KeychainHome::login, false});
    return read.item ? std::optional<Bytes>(read.item->data) : std::nullopt;
}

TEST(KeychainLocalSyncSecretStoreTest, RecordsAndIndexAreLoginDataItems) {
    auto seam = std::make_shared<MemoryKeychainSeam>();
    auto keychain = keychainOver(seam);
    ManualClock clock;
    LocalSyncSecretStore store(std::make_shared<KeychainLocalSyncSecretBackend>(*keychain), clock);

    store.save(countingKey(), "Office Mac");
    const auto record = keyringItem(*seam, "velmora.multipeer.secret.Office Mac");
    ASSERT_TRUE(record);
    EXPECT_EQ(PairedPeerRecord::decode(*record).frameKey, countingKey());
    EXPECT_EQ(keyringItem(*seam, "velmora.multipeer.peers"), testing::peerBytesOf(R"(["Office Mac"])"));

    // A second store over the same keychain sees the pairing.
    LocalSyncSecretStore other(std::make_shared<KeychainLocalSyncSecretBackend>(*keychain), clock);
    EXPECT_EQ(other.secret("Office Mac"), countingKey());

    // A keyring that refuses: the error reaches the caller unchanged.
    seam->failNext(MemoryKeychainSeam::Operation::read, KeychainStatus::interactionNotAllowed);
    // The scripted refusal has to be used up here: the forget and the lookups that follow read
    // through the same seam.
    EXPECT_THROW(store.pairedPeers(), KeychainError);

    store.forget("Office Mac");
    EXPECT_FALSE(keyringItem(*seam, "velmora.multipeer.secret.Office Mac"));
    // Forgetting the last peer leaves an empty array in the keyring; the index item itself stays.
    EXPECT_EQ(keyringItem(*seam, "velmora.multipeer.peers"), testing::peerBytesOf("[]"));
}

// Needs the private, unlocked keyring of scripts/with-session.
TEST(KeychainLocalSyncSecretStoreTest, RoundTripsThroughTheSecretService) {
    const char* flag = std::getenv("VELMORA_KEYRING_AVAILABLE");
    // The null test comes first because building a std::string from a null pointer is undefined.
    if (flag == nullptr || std::string(flag) != "1") {
        GTEST_SKIP() << "run through scripts/with-session for a private, unlocked gnome-keyring";
    }
    auto seam = std::make_shared<SecretServiceKeychainSeam>();
    auto keychain = keychainOver(seam);
    ManualClock clock;
    LocalSyncSecretStore store(std::make_shared<KeychainLocalSyncSecretBackend>(*keychain), clock);
    const std::string peer = "Velmora Test Peer " + std::to_string(::testing::UnitTest::GetInstance()->random_seed());

    store.save(countingKey(), peer);
    EXPECT_EQ(store.secret(peer), countingKey());
    EXPECT_TRUE(keyringItem(*seam, LocalSyncSecretStore::recordKey(peer)));
    const auto paired = store.pairedPeers();
    // Searches for the one name instead of comparing the whole list, so other peers already in
    // that keyring do not disturb the result.
    EXPECT_NE(std::find(paired.begin(), paired.end(), peer), paired.end());

    store.forget(peer);
    EXPECT_EQ(store.secret(peer), std::nullopt);
    EXPECT_FALSE(keyringItem(*seam, LocalSyncSecretStore::recordKey(peer)));
    const auto peers = store.pairedPeers();
    EXPECT_EQ(std::find(peers.begin(), peers.end(), peer), peers.end());
}

} // namespace
} // namespace velmora
