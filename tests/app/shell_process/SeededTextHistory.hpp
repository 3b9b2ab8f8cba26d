#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/StoredTextClips.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// `count` text clips (those writeStoredTextClips writes) with their payload files in the data
// folder `dataFolder`, sealed with the master key the application will find in the session's
// keyring, as capture would have kept them; the i-th clip's text is textOf(i). Returns their ids and
// texts, oldest first.
inline std::vector<std::pair<std::string, std::string>> seedTextHistory(
    const std::filesystem::path& dataFolder, std::int64_t count,
    const std::function<std::string(std::int64_t)>& textOf = storedClipText) {
    std::filesystem::create_directories(dataFolder);
    std::filesystem::permissions(dataFolder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    const std::unique_ptr<KeychainManager> keychain = KeychainManager::makeDefault();
    KeyRotationManager keys{*keychain, false, [] { return std::chrono::system_clock::now(); },
                            [](const SecurityAuditEvent&) {}};
    const KeyMaterial material = keys.currentKeyMaterial();
    const auto seal = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, aad);
    };
    auto clips =
        writeStoredTextClips(dataFolder / "history.sqlite", count, seal, std::numeric_limits<std::int64_t>::max(), textOf);
    ManualExecutor main;
    EncryptionManager encryption(keys);
    SecureStorageManager storage(dataFolder / "EncryptedData", main, main);
    writeTextPayloads(clips, storage, encryption);
    return clips;
}

} // namespace velmora::testing
