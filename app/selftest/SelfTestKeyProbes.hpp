#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "core/account/keychain/KeychainItemOperations.hpp"
#include "platform/foundation/Bytes.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class EncryptionManager;
class KeychainManager;
class SelfTestReporter;

// The self test's three keychain checks, run one after another after its
// encryption round trip: the keychain probe (a data item through the keychain
// front), the vault-key round trip (both vault-key self tests, then a re-check
// of the local master key) and the data-protection key move. Each works with
// throw-away items under self-test names and removes them before it returns;
// each reports only through the reporter and never throws.
class SelfTestKeyProbes {
public:
    SelfTestKeyProbes() = delete;

    // Accounts of the probe items, each followed by a new UUID.
    static constexpr const char* probeAccountPrefix = "selftest-probe-";
    static constexpr const char* moveAccountPrefix = "selftest-dp-probe-";

    // What the checks run over. A collaborator left empty makes the check that
    // needs it fail with a line naming it.
    struct Environment {
        // The process's keychain front.
        KeychainManager* keychain = nullptr;
        // A second front over the same keyring, without the first one's cache.
        std::function<std::unique_ptr<KeychainManager>()> makeKeychain{};
        // The item operations the vault-key self tests (and the sweep's listings) run over.
        std::shared_ptr<KeychainItemOperations> items{};
        // The explicit testing argument: the front then keeps items in memory.
        bool testingMode = false;
        std::optional<std::string> signedApplicationIdentifier{};
        // Seal and open under the local master key, with no associated data.
        std::function<EncryptedData(const Bytes&)> seal{};
        std::function<Bytes(const EncryptedData&)> open{};
    };

    // The environment of the running application: `keychain` (the shared
    // front), a second front made like it, the Secret Service behind item
    // operations that never prompt (in memory in testing mode), the process's
    // testing flag and application identifier, and the encryption manager
    // that `encryption` gives (asked for on first use).
    static Environment live(KeychainManager& keychain, std::function<EncryptionManager&()> encryption);

    static void assertKeychainProbe(SelfTestReporter& reporter, const Environment& environment);
    static void assertVaultKeyRoundTrip(SelfTestReporter& reporter, const Environment& environment);
    static void assertDataProtectionKeyMove(SelfTestReporter& reporter, const Environment& environment);
    // The three, in that order.
    static void runAll(SelfTestReporter& reporter, const Environment& environment);

    // Removes whatever a run killed half way may have left: probe and move
    // items (any account under the two prefixes, in both homes), the vault-key
    // self test's items and the biometric self-test slots. Returns how many
    // items it removed. Nothing is touched in testing mode, where the front
    // keeps its items in memory and the vault-key tests do not run.
    static int sweepLeftovers(const Environment& environment);
};

} // namespace velmora
