/*
 * Exercises the keyring with throw-away items, reports each result as an assertion or a skip
 * marker, and can later clear away items that an interrupted run left. The checks share nothing
 * but the Environment, so each tests for the collaborators it needs and reports a missing one as a
 * failed line. The probe and the key move catch exceptions from their keyring calls, record them
 * as failures and still delete their items. Their accounts are a fixed prefix plus a new UUID, and
 * the sweep picks out what to delete by those same prefixes.
 */
#include "app/selftest/SelfTestKeyProbes.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeychainError.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "app/selftest/SelfTestReporter.hpp"
#include "app/selftest/TouchIDStoreSelfTest.hpp"
#include "app/selftest/VaultKeySelfTest.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include <string_view>
#include <variant>

namespace velmora {

namespace {

// The two homes a data item can live in: the basic probe stays in login, while the key move starts
// there and ends in dataProtection.
constexpr auto login = KeychainImplementation::fileBased;
constexpr auto dataProtection = KeychainImplementation::dataProtection;

Bytes utf8Bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Called after a check's try block, so it runs whether the steps passed or threw, and also when
// the item is already gone.
void deleteQuietly(KeychainManager& keychain, const std::string& account, KeychainImplementation in) {
    try {
        keychain.deleteData(account, in, true);
    } catch (const std::exception&) {
        // A clean-up delete never changes the outcome.
    }
}

// Only check lines carry a verdict; notes and skips are passed on as markers, so a skipped step is
// visible in the log without being asserted.
void report(SelfTestReporter& reporter, const std::vector<VaultKeySelfTest::Line>& lines) {
    using Kind = VaultKeySelfTest::Line::Kind;
    for (const auto& line : lines) {
        switch (line.kind) {
        case Kind::check:
            reporter.assertThat(line.passed, line.message);
            break;
        case Kind::note:
            reporter.recordMarker("🧪 SELFTEST: " + line.message);
            break;
        case Kind::skip:
            reporter.recordMarker("⏭️ SELFTEST: Skipped " + line.message);
            break;
        }
    }
}

// No dictionary, no such name and a value that is not text all give nullopt, so comparing the
// result with an expected string fails instead of throwing.
std::optional<std::string> textAttribute(const std::optional<KeychainDictionary>& attributes, const char* name) {
    if (!attributes) return std::nullopt;
    const auto found = attributes->find(name);
    if (found == attributes->end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

// Whether the query answered present; a failed query counts as `onError`.
template <typename Query>
bool answer(Query&& query, bool onError) {
    try {
        return query();
    } catch (const std::exception&) {
        return onError;
    }
}

// The accounts of the data items under `service` in one home, listed through `items`.
std::vector<std::string> listedAccounts(KeychainItemOperations& items, const std::string& service,
                                        bool dataProtectionHome) {
    // The query itself forbids interaction, so the listing does not rely on `items` being the
    // non-interactive wrapper that live() installs.
    auto context = std::make_shared<AuthenticationContext>();
    context->setInteractionNotAllowed(true);
    // Asks for attributes and not for the stored data, since the account name is all the sweep
    // needs. All matches are requested because several interrupted runs may each have left an
    // item.
    KeychainDictionary query{
        {keychainAttr::itemClass, std::string(keychainAttr::classGenericPassword)},
        {keychainAttr::service, service},
        {keychainAttr::returnAttributes, true},
        {keychainAttr::matchLimit, std::string(keychainAttr::matchLimitAll)},
        {keychainAttr::useAuthenticationContext, context},
    };
    // The key is added for the data-protection home only; the login query leaves it out rather
    // than setting it to false.
    if (dataProtectionHome) query[keychainAttr::useDataProtectionKeychain] = true;
    const KeychainCopyOutcome listed = items.copyMatching(query);
    std::vector<std::string> accounts;
    // Any other status gives an empty list, whatever its cause, so the sweep deletes nothing from
    // this home.
    if (listed.status != errSec::success) return accounts;
    for (const auto& row : ProductionFingerprint::rows(listed.result)) {
        const auto found = row.find(keychainAttr::account);
        if (found == row.end()) continue;
        if (const auto* account = std::get_if<std::string>(&found->second)) accounts.push_back(*account);
    }
    return accounts;
}

// Guards every delete the sweep makes itself: the listing covers a whole service, so an account
// with neither prefix has to be left alone. Both tests are needed, as "selftest-dp-probe-" does
// not begin with "selftest-probe-".
bool isProbeAccount(const std::string& account) {
    return account.starts_with(SelfTestKeyProbes::probeAccountPrefix) ||
           account.starts_with(SelfTestKeyProbes::moveAccountPrefix);
}

} // namespace

// `keychain` is kept as a plain pointer, so it must outlive the returned Environment and its
// copies.
SelfTestKeyProbes::Environment SelfTestKeyProbes::live(KeychainManager& keychain,
                                                       std::function<EncryptionManager&()> encryption) {
    Environment environment;
    environment.keychain = &keychain;
    environment.makeKeychain = [] { return KeychainManager::makeDefault(); };
    environment.testingMode = KeychainManager::isTestingMode();
    environment.signedApplicationIdentifier = KeychainManager::signedApplicationIdentifier();
    std::shared_ptr<KeychainSeam> seam;
    // The flag that makes the checks skip also selects the seam, so in testing mode `items` works
    // in memory and no Secret Service seam is created.
    if (environment.testingMode) {
        seam = std::make_shared<MemoryKeychainSeam>();
    } else {
        seam = std::make_shared<SecretServiceKeychainSeam>();
    }
    // Layered from the inside out: the seam, the item operations over it, then the non-interactive
    // wrapper that the self tests and the sweep call. Shared ownership keeps the seam alive after
    // this function returns.
    environment.items = std::make_shared<NonInteractiveKeychainItems>(std::make_shared<KeychainSeamItems>(seam));
    // The lambdas hold a copy of `encryption` and call it only when sealing or opening, so
    // building the Environment does not ask for the manager. With none given both stay empty,
    // which the vault-key check reports as a failure outside testing mode.
    if (encryption) {
        environment.seal = [encryption](const Bytes& plaintext) { return encryption().encrypt(plaintext); };
        environment.open = [encryption](const EncryptedData& sealed) { return encryption().decrypt(sealed); };
    }
    return environment;
}

// Takes one login item through add, replace, refused add and delete. Each step builds on the state
// before it: the item holds `payload`, then `replacement`, still `replacement` after the refusal,
// and is finally absent.
void SelfTestKeyProbes::assertKeychainProbe(SelfTestReporter& reporter, const Environment& environment) {
    if (environment.keychain == nullptr) {
        reporter.assertThat(false, "Keyring probe could not run: no keyring manager was given");
        return;
    }
    KeychainManager& keychain = *environment.keychain;
    const std::string account = probeAccountPrefix + Uuid::random().uuidString();
    const Bytes payload = utf8Bytes("SELFTEST-KEYCHAIN");
    const Bytes replacement = utf8Bytes("SELFTEST-KEYCHAIN-REPLACED");
    // Called anew for each comparison, so every assertion asks for the value after the write just
    // before it.
    const auto read = [&] { return keychain.retrieveData(account, false, true, login, true); };
    try {
        keychain.storeData(payload, account, KeychainWriteMode::addOrUpdate, login);
        reporter.assertThat(keychain.dataItemExists(account, login),
                            "Keyring existence query reports a stored item as present");
        reporter.assertThat(read() == payload, "Keyring write+read round-trip without a password prompt");

        keychain.storeData(replacement, account, KeychainWriteMode::addOrUpdate, login);
        reporter.assertThat(read() == replacement, "Keyring replacement updates the existing item in place");

        bool refused = false;
        try {
            keychain.storeData(payload, account, KeychainWriteMode::addOnly, login);
        } catch (const KeychainError& error) {
            // Only a failed store with the duplicate status counts as the refusal. Any other error
            // goes on to the outer catch and is reported as a thrown probe, so an unrelated
            // failure cannot pass for a refusal. If nothing is thrown, `refused` stays false and
            // the assertion fails.
            if (error.code() != KeychainError::Code::storeFailed || error.status() != errSec::duplicateItem) throw;
            refused = true;
        }
        reporter.assertThat(refused, "Create-only keyring store refuses to replace an existing item");
        // The refused store offered `payload`, which differs from `replacement`, so an overwrite
        // would show here.
        reporter.assertThat(read() == replacement, "A refused create-only store leaves the existing item untouched");

        keychain.deleteData(account, login, true);
        reporter.assertThat(!keychain.dataItemExists(account, login),
                            "Keyring existence query reports a deleted item as absent");
    } catch (const std::exception& error) {
        reporter.assertThat(false, std::string("Keyring probe write/read threw: ") + error.what());
    }
    // A throw in any step above skips the delete inside the try block, so the item is deleted
    // again here on every path.
    deleteQuietly(keychain, account, login);
}

void SelfTestKeyProbes::assertVaultKeyRoundTrip(SelfTestReporter& reporter, const Environment& environment) {
    if (environment.testingMode) {
        reporter.recordMarker("⏭️ SELFTEST: Skipped the Vault Key round-trip (testing mode: keys are held in memory, "
                              "not in the keyring)");
        return;
    }
    // Missing item operations fail this part without returning, because the master key check below
    // needs only `seal` and `open`.
    if (environment.items) {
        report(reporter, VaultKeySelfTest::live(environment.items).run());
        report(reporter, TouchIDStoreSelfTest::live(environment.items).run());
    } else {
        reporter.assertThat(false, "Vault Key round-trip could not run: no keyring item operations were given");
    }

    if (!environment.seal || !environment.open) {
        reporter.assertThat(false, "Local master key round-trip after the Vault Key round-trip could not run: no "
                                   "encryption manager was given");
        return;
    }
    try {
        // Has to come after the vault-key tests: if they had disturbed the local master key,
        // sealing or opening here would throw or give other bytes.
        const Bytes plaintext = utf8Bytes("SELFTEST-ENC-AFTER-VAULT-KEY-" + Uuid::random().uuidString());
        const EncryptedData sealed = environment.seal(plaintext);
        const Bytes opened = environment.open(sealed);
        reporter.assertThat(opened == plaintext,
                            "The local master key still encrypts and decrypts after the Vault Key round-trip");
    } catch (const std::exception& error) {
        reporter.assertThat(false, std::string("Local master key round-trip after the Vault Key round-trip threw: ") +
                                       error.what());
    }
}

// Stores a key in login, has the keychain front move it, then examines both homes. A move that
// returns false does not end the check, so the later lines still show where the key ended up.
void SelfTestKeyProbes::assertDataProtectionKeyMove(SelfTestReporter& reporter, const Environment& environment) {
    if (environment.testingMode) {
        reporter.recordMarker("⏭️ SELFTEST: Skipped the keyring key move (testing mode: keys are held in memory, not "
                              "in the keyring)");
        return;
    }
    if (environment.keychain == nullptr) {
        reporter.assertThat(false, "Keyring key move could not run: no keyring manager was given");
        return;
    }
    // Checked before anything is stored. The access group comparison at the end is between two
    // optionals, and without this return a missing identifier would equal a missing access group
    // and pass.
    if (!environment.signedApplicationIdentifier) {
        reporter.assertThat(false, "The build carries an application identifier, so its key can be kept among the "
                                   "keyring's device-only entries");
        return;
    }
    KeychainManager& keychain = *environment.keychain;
    const std::string account = moveAccountPrefix + Uuid::random().uuidString();
    const Bytes key = utf8Bytes("SELFTEST-DP-KEY");
    try {
        keychain.storeData(key, account, KeychainWriteMode::addOnly, login);
        reporter.assertThat(
            keychain.migrateKeyToDataProtection(key, account),
            "A key among the keyring's login entries is copied to its device-only entries, verified, then removed");
        reporter.assertThat(answer([&] { return keychain.dataItemExists(account, dataProtection); }, false),
                            "The moved key is among the keyring's device-only entries");
        // The negation sits inside the query, so a query that throws counts as false and fails the
        // line. Negating the result of answer() instead would turn an error into "gone".
        reporter.assertThat(answer([&] { return !keychain.dataItemExists(account, login); }, false),
                            "The moved key is gone from the keyring's login entries");
        if (environment.makeKeychain) {
            // Reads through a second manager because the first could answer from its cache. A null
            // manager, an exception and different bytes all count as not reading back.
            const bool readsBack = answer(
                [&] {
                    const auto fresh = environment.makeKeychain();
                    return fresh && fresh->retrieveData(account, false, true, dataProtection, true) == key;
                },
                false);
            reporter.assertThat(readsBack, "The moved key reads back from the keyring's device-only entries");
        } else {
            reporter.assertThat(false, "The moved key could not be read back through a second keyring manager: none "
                                       "was given");
        }

        const std::optional<KeychainDictionary> attributes = keychain.storedAttributes(account, dataProtection);
        // Separates an item whose attributes lack the class, which is skipped, from an item with
        // no attributes at all. The latter takes the else branch and fails, since nullopt does not
        // equal the expected class.
        const bool keyringKeepsNoClass = attributes && !attributes->contains(keychainAttr::accessible);
        if (keyringKeepsNoClass) {
            // The keyring stores no accessibility class for any item, so there is nothing to compare.
            reporter.recordMarker(
                "⏭️ SELFTEST: Skipped the accessibility-class check of the moved key (the keyring "
                "keeps no accessibility class)");
        } else {
            reporter.assertThat(textAttribute(attributes, keychainAttr::accessible) ==
                                    std::string(keychainAttr::accessibleWhenUnlockedThisDeviceOnly),
                                "The keyring reports WhenUnlockedThisDeviceOnly on the moved key");
        }
        // Only a stored boolean true counts as synchronizable; a missing or differently typed
        // value leaves this false. When the attributes are missing altogether, the access group
        // assertion below still fails.
        bool synchronizable = false;
        if (attributes) {
            const auto found = attributes->find(keychainAttr::synchronizable);
            if (found != attributes->end()) {
                const bool* flag = std::get_if<bool>(&found->second);
                synchronizable = flag != nullptr && *flag;
            }
        }
        reporter.assertThat(!synchronizable, "The moved key is not marked synchronizable");
        reporter.assertThat(textAttribute(attributes, keychainAttr::accessGroup) ==
                                environment.signedApplicationIdentifier,
                            "The moved key is in the access group the app is signed with");
    } catch (const std::exception& error) {
        reporter.assertThat(false, std::string("Keyring key move probe threw: ") + error.what());
    }
    // A move that stopped half way may leave the key in either home or in both, so both are
    // cleared.
    deleteQuietly(keychain, account, dataProtection);
    deleteQuietly(keychain, account, login);
}

void SelfTestKeyProbes::runAll(SelfTestReporter& reporter, const Environment& environment) {
    assertKeychainProbe(reporter, environment);
    assertVaultKeyRoundTrip(reporter, environment);
    assertDataProtectionKeyMove(reporter, environment);
}

int SelfTestKeyProbes::sweepLeftovers(const Environment& environment) {
    // Without item operations neither the listings nor the two self-test sweeps can run; a missing
    // keychain front skips only the probe accounts.
    if (environment.testingMode || !environment.items) return 0;
    int removed = 0;
    if (environment.keychain != nullptr) {
        KeychainManager& keychain = *environment.keychain;
        const std::string base = keychain.serviceName();
        // Pairs each home with its service suffix: for a base of "x" the loop lists "x.data" in
        // login and "x.data-protection" in the data-protection home.
        for (const auto& [suffix, home] : {std::pair{".data", login}, std::pair{".data-protection", dataProtection}}) {
            for (const auto& account : listedAccounts(*environment.items, base + suffix, home == dataProtection)) {
                if (!isProbeAccount(account)) continue;
                try {
                    keychain.deleteData(account, home, false);
                    // Reached only when the delete did not throw, so an item that stays is not
                    // counted and the loop goes on to the next.
                    ++removed;
                } catch (const std::exception&) {
                    // Left for the next start.
                }
            }
        }
    }
    removed += static_cast<int>(VaultKeySelfTest::live(environment.items).sweepLeftovers());
    removed += static_cast<int>(TouchIDStoreSelfTest::live(environment.items).sweepLeftovers());
    return removed;
}

} // namespace velmora
