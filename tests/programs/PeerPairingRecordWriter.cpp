// A small program for the two-instance tests and benchmarks: stores a pairing
// with a nearby computer in this session's keyring through the application's
// own store, as a completed pairing leaves it, so that an instance started in
// the same session afterwards counts that computer as paired.
//
//   velmora_peer_pairing_record_writer <peer name> <frame key: 64 hex digits>

#include "app/crypto/KeychainLocalSyncSecretBackend.hpp"
#include "app/crypto/KeychainManager.hpp"
#include "app/sync/LocalSyncSecretStore.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <cstdio>
#include <exception>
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

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <peer name> <frame key as 64 lower-case hex digits>\n", argv[0]);
        return 2;
    }
    const auto key = frameKeyFromHex(argv[2]);
    if (!key) {
        std::fprintf(stderr, "the frame key must be 64 lower-case hex digits\n");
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
    return 0;
}
