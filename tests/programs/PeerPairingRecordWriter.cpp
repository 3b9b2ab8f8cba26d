// A small program for the two-instance tests and benchmarks: stores a pairing
// with a nearby computer in this session's keyring through the application's
// own store, as a completed pairing leaves it, so that an instance started in
// the same session afterwards counts that computer as paired. Given a count, it
// also stores that many text clips in the history of VELMORA_DATA_DIR, sealed
// with the keyring's master key, as capture would have left them (copies made
// at a person's pace would meet the copy rate limit long before a thousand).
//
//   velmora_peer_pairing_record_writer <peer name> <frame key: 64 hex digits> [<clip count>]

#include "tests/support/StoredTextClips.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainLocalSyncSecretBackend.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/sync/peer/LocalSyncSecretStore.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace {

std::optional<velmora::Bytes> frameKeyFromHex(const std::string& text) {
    if (text.size() != 64) return std::nullopt;
    velmora::Bytes key;
    for (std::size_t index = 0; index < text.size(); index += 2) {
        unsigned value = 0;
        for (const char c : text.substr(index, 2)) {
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else {
                return std::nullopt;
            }
        }
        key.push_back(static_cast<std::uint8_t>(value));
    }
    return key;
}

std::optional<std::int64_t> clipCountFrom(const std::string& text) {
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 0 || count > 1'000'000) return std::nullopt;
    return count;
}

// Stores `count` text clips, each with its payload, in the history of the data folder.
void storeClips(const std::filesystem::path& dataFolder, std::int64_t count) {
    auto keychain = velmora::KeychainManager::makeDefault();
    velmora::KeyRotationManager keys(*keychain, false, [] { return std::chrono::system_clock::now(); },
                                     [](const velmora::SecurityAuditEvent&) {});
    const auto material = keys.currentKeyMaterial();
    const auto seal = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
        return velmora::HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, aad);
    };
    std::filesystem::create_directories(dataFolder);
    std::filesystem::permissions(dataFolder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const auto clips = velmora::testing::writeStoredTextClips(dataFolder / "history.sqlite", count, seal, count);
    velmora::ManualExecutor main;
    velmora::EncryptionManager encryption(keys);
    velmora::SecureStorageManager storage(dataFolder / "EncryptedData", main, main);
    velmora::testing::writeTextPayloads(clips, storage, encryption);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <peer name> <frame key as 64 lower-case hex digits> [<clip count>]\n",
                     argv[0]);
        return 2;
    }
    const auto key = frameKeyFromHex(argv[2]);
    if (!key) {
        std::fprintf(stderr, "the frame key must be 64 lower-case hex digits\n");
        return 2;
    }
    const auto clipCount = argc == 4 ? clipCountFrom(argv[3]) : std::optional<std::int64_t>(0);
    if (!clipCount) {
        std::fprintf(stderr, "the clip count must be a whole number from 0 to 1000000\n");
        return 2;
    }
    const char* dataFolder = std::getenv("VELMORA_DATA_DIR");
    if (*clipCount > 0 && (dataFolder == nullptr || *dataFolder == '\0')) {
        std::fprintf(stderr, "storing clips needs VELMORA_DATA_DIR\n");
        return 2;
    }
    try {
        velmora::SystemClock clock;
        velmora::LocalSyncSecretStore store(
            std::make_shared<velmora::KeychainLocalSyncSecretBackend>(velmora::KeychainManager::shared()), clock);
        store.save(*key, argv[1]);
        if (!store.secret(argv[1])) {
            std::fprintf(stderr, "the pairing did not read back\n");
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot store the pairing: %s\n", error.what());
        return 1;
    }
    std::printf("stored the pairing\n");
    if (*clipCount == 0) return 0;
    try {
        storeClips(dataFolder, *clipCount);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot store the clips: %s\n", error.what());
        return 1;
    }
    std::printf("stored %lld clips\n", static_cast<long long>(*clipCount));
    return 0;
}
