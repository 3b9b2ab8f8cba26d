/*
 * Checks the exact report lines of the self-test key probes, that no item of theirs stays behind,
 * and that runs with a fault ask for no prompt. Most tests use a fixture that stacks a memory
 * keyring, a lockable seam, item operations, a scripted layer and a manager; a case arranges one
 * fault in that stack, runs one check and compares the lines. The clean-up sweep is tested on a
 * prepared mix of leftovers and items that must stay. The last test runs the checks over the
 * session's keyring and compares account lists taken before and after.
 */
#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "app/selftest/SelfTestKeyProbes.hpp"
#include "core/account/keychain/KeychainServiceNames.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "tests/app/selftest_keys/SelfTestKeysSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::holdsItem;
using testing::LockableSeam;
using testing::makeFront;
using testing::putItem;
using testing::RecordingReporter;
using testing::ScriptedItems;
using Environment = SelfTestKeyProbes::Environment;

const auto login = KeychainHome::login;
const auto dp = KeychainHome::dataProtection;
// These must match the service names the probes write under; otherwise the sweep test would plant
// items the sweep does not look at.
const std::string loginData = "com.velmora.encryption.data";
const std::string dpData = "com.velmora.encryption.data-protection";

// Kept in report order, because tests pick lines by index. Index 5 is the check after the delete,
// so a run that throws at the delete still reports 0 to 4.
const std::vector<std::string> probePasses{
    "✅ SELFTEST: Keyring existence query reports a stored item as present",
    "✅ SELFTEST: Keyring write+read round-trip without a password prompt",
    "✅ SELFTEST: Keyring replacement updates the existing item in place",
    "✅ SELFTEST: Create-only keyring store refuses to replace an existing item",
    "✅ SELFTEST: A refused create-only store leaves the existing item untouched",
    "✅ SELFTEST: Keyring existence query reports a deleted item as absent",
};

const std::string movedKeyHasNoClass = "⏭️ SELFTEST: Skipped the accessibility-class check of the moved key (the "
                                       "keyring keeps no accessibility class)";

// Reversal undoes itself: bytes 1, 2, 3 are sealed as 3, 2, 1, and open reverses them back. The
// sealed form differs from the input unless the bytes are a palindrome, so skipping either step
// would show.
EncryptedData reversed(const Bytes& bytes) {
    EncryptedData sealed;
    sealed.ciphertext.assign(bytes.rbegin(), bytes.rend());
    return sealed;
}

// The layers a call passes through, from the manager down to the memory keyring. Each layer's
// initialiser uses the member declared before it, so the declaration order has to stay. Tests
// reach in at the level they need: frontItems to script one operation of the front, seam to lock
// the keyring under all managers, memory to count what is left.
struct ProbeFixture {
    std::shared_ptr<MemoryKeychainSeam> memory = std::make_shared<MemoryKeychainSeam>();
    std::shared_ptr<LockableSeam> seam = std::make_shared<LockableSeam>(memory);
    std::shared_ptr<KeychainSeamItems> seamItems = std::make_shared<KeychainSeamItems>(seam);
    std::shared_ptr<ScriptedItems> frontItems = std::make_shared<ScriptedItems>(seamItems);
    std::unique_ptr<KeychainManager> front = makeFront(frontItems);
    RecordingReporter reporter;

    // The result borrows front as a raw pointer, so it has to be used while the fixture lives and
    // built after any replacement of front.
    Environment environment() {
        Environment environment;
        environment.keychain = front.get();
        // Managers made here sit on seamItems and bypass frontItems, so scripted answers do not
        // reach them and their adds do not shift the front's count.
        environment.makeKeychain = [items = seamItems] { return makeFront(items); };
        environment.items = std::make_shared<NonInteractiveKeychainItems>(seamItems);
        environment.signedApplicationIdentifier = std::string("com.velmora.app");
        environment.seal = reversed;
        environment.open = [](const EncryptedData& sealed) {
            return Bytes(sealed.ciphertext.rbegin(), sealed.ciphertext.rend());
        };
        return environment;
    }

    // Answers the nth add the front makes (counting from 1) with what `answer` gives.
    void answerAdd(int nth, std::function<OSStatus(const KeychainDictionary&)> answer) {
        // The counter is shared because std::function may copy its callable, and the copies must
        // count together. Setting onAdd replaces an earlier script.
        auto seen = std::make_shared<int>(0);
        frontItems->onAdd = [seen, nth, answer](const KeychainDictionary& item) -> std::optional<OSStatus> {
            // With nth 3, adds 1 and 2 yield nullopt, add 3 gets the answer and add 4 yields
            // nullopt again, so exactly one add is scripted.
            if (++*seen != nth) return std::nullopt;
            return answer(item);
        };
    }
};

TEST(SelfTestKeyProbesTest, TheKeychainProbePassesAndRemovesItsItem) {
    ProbeFixture fixture;
    SelfTestKeyProbes::assertKeychainProbe(fixture.reporter, fixture.environment());
    EXPECT_EQ(fixture.reporter.lines, probePasses);
    EXPECT_EQ(fixture.memory->itemCount(), 0u);
}

TEST(SelfTestKeyProbesTest, TheKeychainProbeReportsAStoreThatDoesNotRefuseOrThrows) {
    struct Case {
        const char* name;
        std::function<void(ProbeFixture&)> arrange;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"a create-only store that replaces the item",
         [](ProbeFixture& f) {
             // The third add is the create-only store: the lines before it still pass. Removing
             // the old item first lets the add succeed, so the store neither refuses nor leaves
             // the item as it was, and two lines fail. The probe still goes on to its delete,
             // hence the final pass.
             f.answerAdd(3, [&f](const KeychainDictionary& item) {
                 (void)f.frontItems->inner().remove(item);
                 return f.frontItems->inner().add(item);
             });
         },
         {probePasses[0], probePasses[1], probePasses[2],
          "❌ SELFTEST: Create-only keyring store refuses to replace an existing item",
          "❌ SELFTEST: A refused create-only store leaves the existing item untouched", probePasses[5]}},
        {"a create-only store that fails otherwise",
         [](ProbeFixture& f) { f.answerAdd(3, [](const KeychainDictionary&) { return errSec::notAvailable; }); },
         {probePasses[0], probePasses[1], probePasses[2],
          "❌ SELFTEST: Keyring probe write/read threw: Failed to store in the keyring: -25291"}},
        {"a delete the keyring refuses",
         [](ProbeFixture& f) {
             // Just the first delete is refused. The probe throws there and skips the check for
             // absence, while its clean-up delete comes later and succeeds, which is why no item
             // is left.
             auto seen = std::make_shared<int>(0);
             f.frontItems->onRemove = [seen](const KeychainDictionary&) -> std::optional<OSStatus> {
                 return ++*seen == 1 ? std::optional<OSStatus>(errSec::notAvailable) : std::nullopt;
             };
         },
         {probePasses[0], probePasses[1], probePasses[2], probePasses[3], probePasses[4],
          "❌ SELFTEST: Keyring probe write/read threw: Failed to delete from the keyring: -25291"}},
        {"a locked keyring",
         [](ProbeFixture& f) { f.seam->setLocked(true); },
         {"❌ SELFTEST: Keyring probe write/read threw: Keyring authentication deferred (status: -25308)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because scripted counters and the lock would carry over.
        ProbeFixture fixture;
        c.arrange(fixture);
        SelfTestKeyProbes::assertKeychainProbe(fixture.reporter, fixture.environment());
        EXPECT_EQ(fixture.reporter.lines, c.lines);
        EXPECT_EQ(fixture.memory->itemCount(), 0u) << "the clean-up delete removes the probe item";
        EXPECT_EQ(fixture.seam->promptsAsked(), 0);
    }
}

TEST(SelfTestKeyProbesTest, InTestingModeOnlyTheProbeRunsAndTheOtherTwoAreSkipped) {
    ProbeFixture fixture;
    // Replaced before environment() is called: that method copies the raw pointer, which would
    // dangle if front were replaced later.
    fixture.front = makeFront(fixture.frontItems, true);
    Environment environment = fixture.environment();
    environment.testingMode = true;
    SelfTestKeyProbes::runAll(fixture.reporter, environment);
    std::vector<std::string> expected = probePasses;
    expected.push_back("⏭️ SELFTEST: Skipped the Vault Key round-trip (testing mode: keys are held in memory, not in "
                       "the keyring)");
    expected.push_back(
        "⏭️ SELFTEST: Skipped the keyring key move (testing mode: keys are held in memory, not in the keyring)");
    EXPECT_EQ(fixture.reporter.lines, expected);
    EXPECT_EQ(fixture.memory->itemCount(), 0u);
    EXPECT_EQ(SelfTestKeyProbes::sweepLeftovers(environment), 0);
}

TEST(SelfTestKeyProbesTest, TheVaultKeyRoundTripReportsBothSelfTestsThenTheMasterKey) {
    ProbeFixture fixture;
    SelfTestKeyProbes::assertVaultKeyRoundTrip(fixture.reporter, fixture.environment());
    const auto& lines = fixture.reporter.lines;
    EXPECT_EQ(fixture.reporter.failures, 0) << ::testing::PrintToString(lines);
    ASSERT_EQ(lines.size(), 21u) << "12 vault-key lines, 8 biometric lines, the master-key check";
    EXPECT_EQ(lines[0], "🧪 SELFTEST: No hardware key store on this computer — testing the keyring-only path");
    EXPECT_EQ(
        lines[9],
        "⏭️ SELFTEST: Skipped the synchronised-keyring backup steps (this computer has no synchronised keyring)");
    EXPECT_EQ(lines[12], "✅ SELFTEST: No biometric self-test item is present before the run (presence not found)");
    EXPECT_EQ(lines[16],
              "⏭️ SELFTEST: Skipped the biometric entry steps (this computer reports no usable biometric "
              "unlock; the marker's probe has no gated item to compare with in this run)");
    EXPECT_EQ(lines[20], "✅ SELFTEST: The local master key still encrypts and decrypts after the Vault Key round-trip");
    EXPECT_EQ(fixture.memory->itemCount(), 0u);
}

TEST(SelfTestKeyProbesTest, TheMasterKeyRecheckFailsWhenSealingThrowsOrOpensOtherBytes) {
    struct Case {
        const char* name;
        std::function<EncryptedData(const Bytes&)> seal;
        std::string line;
    };
    const std::vector<Case> cases{
        {"sealing throws", [](const Bytes&) -> EncryptedData { throw std::runtime_error("No encryption key"); },
         "❌ SELFTEST: Local master key round-trip after the Vault Key round-trip threw: No encryption key"},
        {"opening gives other bytes",
         [](const Bytes& bytes) {
             // Flips the lowest bit of the first sealed byte: 1, 2, 3 is sealed as 3, 2, 1,
             // changed to 2, 2, 1 and opened as 1, 2, 2. Nothing throws, so only comparing the
             // bytes can reveal it. front() needs at least one byte.
             EncryptedData sealed = reversed(bytes);
             sealed.ciphertext.front() ^= 1;
             return sealed;
         },
         "❌ SELFTEST: The local master key still encrypts and decrypts after the Vault Key round-trip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeFixture fixture;
        Environment environment = fixture.environment();
        environment.seal = c.seal;
        SelfTestKeyProbes::assertVaultKeyRoundTrip(fixture.reporter, environment);
        EXPECT_EQ(fixture.reporter.lines.back(), c.line);
        // Exactly one failure shows that the vault key steps before the recheck are unaffected by
        // the replaced seal.
        EXPECT_EQ(fixture.reporter.failures, 1);
    }
}

TEST(SelfTestKeyProbesTest, MissingCollaboratorsAreFailuresThatNameThem) {
    RecordingReporter reporter;
    // An empty environment must give failures that name what is absent instead of a null
    // dereference or an exception, and a failed check must not stop the ones after it. The vault
    // key check still reaches its master key recheck, which is why three checks give four lines.
    SelfTestKeyProbes::runAll(reporter, Environment{});
    const std::vector<std::string> expected{
        "❌ SELFTEST: Keyring probe could not run: no keyring manager was given",
        "❌ SELFTEST: Vault Key round-trip could not run: no keyring item operations were given",
        "❌ SELFTEST: Local master key round-trip after the Vault Key round-trip could not run: no encryption manager "
        "was given",
        "❌ SELFTEST: Keyring key move could not run: no keyring manager was given",
    };
    EXPECT_EQ(reporter.lines, expected);
}

TEST(SelfTestKeyProbesTest, TheKeyMoveChecksWhereTheKeyWentAndRemovesItFromBothHomes) {
    const std::vector<std::string> moved{
        "✅ SELFTEST: A key among the keyring's login entries is copied to its device-only entries, verified, then "
        "removed",
        "✅ SELFTEST: The moved key is among the keyring's device-only entries",
        "✅ SELFTEST: The moved key is gone from the keyring's login entries",
        "✅ SELFTEST: The moved key reads back from the keyring's device-only entries",
        movedKeyHasNoClass,
        "✅ SELFTEST: The moved key is not marked synchronizable",
        "✅ SELFTEST: The moved key is in the access group the app is signed with",
    };
    struct Case {
        const char* name;
        std::function<void(ProbeFixture&, Environment&)> arrange;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"a key that moves", [](ProbeFixture&, Environment&) {}, moved},
        {"a copy the data-protection home refuses",
         [](ProbeFixture& f, Environment&) {
             // The first add puts the key in the login home and the second is the copy into the
             // data-protection home. Refusing that copy must keep the original, so the line about
             // it being gone fails as well. The synchronizable line still passes, since there is
             // no moved key to carry the mark.
             f.answerAdd(2, [](const KeychainDictionary&) { return errSec::notAvailable; });
         },
         {"❌ SELFTEST: A key among the keyring's login entries is copied to its device-only entries, verified, then "
          "removed",
          "❌ SELFTEST: The moved key is among the keyring's device-only entries",
          "❌ SELFTEST: The moved key is gone from the keyring's login entries",
          "❌ SELFTEST: The moved key reads back from the keyring's device-only entries",
          "❌ SELFTEST: The keyring reports WhenUnlockedThisDeviceOnly on the moved key",
          "✅ SELFTEST: The moved key is not marked synchronizable",
          "❌ SELFTEST: The moved key is in the access group the app is signed with"}},
        {"a build without an application identifier",
         [](ProbeFixture&, Environment& e) { e.signedApplicationIdentifier.reset(); },
         {"❌ SELFTEST: The build carries an application identifier, so its key can be kept among the keyring's "
          "device-only entries"}},
        {"a locked keyring",
         [](ProbeFixture& f, Environment&) { f.seam->setLocked(true); },
         {"❌ SELFTEST: Keyring key move probe threw: Keyring authentication deferred (status: -25308)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeFixture fixture;
        Environment environment = fixture.environment();
        // Runs after environment() so that a case can also edit the environment; changes to the
        // fixture still count because both share the same layers.
        c.arrange(fixture, environment);
        SelfTestKeyProbes::assertDataProtectionKeyMove(fixture.reporter, environment);
        EXPECT_EQ(fixture.reporter.lines, c.lines);
        // Holds for the failing cases as well: a key whose copy was refused is still removed from
        // the login home.
        EXPECT_EQ(fixture.memory->itemCount(), 0u);
        EXPECT_EQ(fixture.seam->promptsAsked(), 0);
    }
}

TEST(SelfTestKeyProbesTest, TheSweepRemovesEverySelfTestLeftoverAndNothingElse) {
    ProbeFixture fixture;
    auto& memory = *fixture.memory;
    // Eight items, five of them leftovers: the two probe accounts in the login service, the one in
    // the data-protection service, the self-test vault key and the opt-in marker.
    putItem(memory, loginData, "selftest-probe-1", login);
    putItem(memory, loginData, "selftest-dp-probe-2", login);
    putItem(memory, dpData, "selftest-dp-probe-2", dp);
    putItem(memory, loginData, "master-key", login);
    // Begins with selftest- but has no probe prefix. It must stay, so in a service shared with
    // real keys the sweep cannot go by selftest- alone.
    putItem(memory, dpData, "selftest-note", dp);
    putItem(memory, KeychainServiceNames::accountVaultKeySelfTest, "selftest-3", dp);
    putItem(memory, KeychainServiceNames::accountVaultKey, "user-1", dp);
    putItem(memory, std::string(KeychainServiceNames::biometricVaultKeySelfTest) + ".opt-in", "selftest", dp);
    EXPECT_EQ(SelfTestKeyProbes::sweepLeftovers(fixture.environment()), 5);
    EXPECT_EQ(memory.itemCount(), 3u);
    EXPECT_TRUE(holdsItem(memory, loginData, "master-key", login));
    EXPECT_TRUE(holdsItem(memory, dpData, "selftest-note", dp));
    EXPECT_TRUE(holdsItem(memory, KeychainServiceNames::accountVaultKey, "user-1", dp));
    EXPECT_EQ(SelfTestKeyProbes::sweepLeftovers(fixture.environment()), 0);
}

// Every account under the services the checks touch, in both homes.
std::vector<std::string> keyringSnapshot(KeychainSeam& seam) {
    const std::string bio = KeychainServiceNames::biometricVaultKeySelfTest;
    const std::vector<std::string> services{loginData,
                                            dpData,
                                            KeychainServiceNames::accountVaultKey,
                                            KeychainServiceNames::accountVaultKeySelfTest,
                                            KeychainServiceNames::accountVaultKeyICloud,
                                            KeychainServiceNames::accountVaultKeyICloudSelfTest,
                                            bio,
                                            bio + ".pending",
                                            bio + ".opt-in"};
    std::vector<std::string> accounts;
    for (const auto& service : services) {
        for (const KeychainHome home : {login, dp}) {
            const KeychainListResult listed = seam.accounts(service, home);
            // Non-fatal because this function returns a value, which ASSERT does not allow; a
            // failed listing is reported and the other services are still read.
            EXPECT_EQ(listed.status, KeychainStatus::success) << service;
            // Only names are recorded, no secret values. An account present in both homes gives
            // two equal entries.
            for (const auto& account : listed.accounts) accounts.push_back(service + "/" + account);
        }
    }
    // Sorted so that comparing two snapshots does not depend on the order in which accounts are
    // listed.
    std::sort(accounts.begin(), accounts.end());
    return accounts;
}

TEST(SelfTestKeyProbesSecretServiceTest, TheChecksPassOverTheSessionKeyringAndLeaveNoItemBehind) {
    if (const auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    auto seam = std::make_shared<SecretServiceKeychainSeam>();
    auto seamItems = std::make_shared<KeychainSeamItems>(seam);
    auto front = makeFront(seamItems);
    Environment environment;
    environment.keychain = front.get();
    environment.makeKeychain = [seamItems] { return makeFront(seamItems); };
    environment.items = std::make_shared<NonInteractiveKeychainItems>(seamItems);
    environment.signedApplicationIdentifier = std::string("com.velmora.app");
    environment.seal = reversed;
    environment.open = [](const EncryptedData& sealed) {
        return Bytes(sealed.ciphertext.rbegin(), sealed.ciphertext.rend());
    };
    // An item of the user's that the checks must leave as it is.
    const std::string userAccount = "user-key-" + testing::uniqueTestService();
    // Stored before the first snapshot, so its loss would show as a difference. The name lacks a
    // self-test prefix, which keeps the sweep away from it.
    putItem(*seam, loginData, userAccount, login);

    const std::vector<std::string> before = keyringSnapshot(*seam);
    RecordingReporter reporter;
    SelfTestKeyProbes::runAll(reporter, environment);
    EXPECT_EQ(reporter.failures, 0) << ::testing::PrintToString(reporter.lines);
    EXPECT_THAT(reporter.lines, ::testing::Contains(movedKeyHasNoClass));
    // Compared with the earlier state rather than with an empty list, because the session keyring
    // may hold items from elsewhere.
    EXPECT_EQ(keyringSnapshot(*seam), before);
    EXPECT_EQ(SelfTestKeyProbes::sweepLeftovers(environment), 0);
    EXPECT_EQ(seam->remove({loginData, userAccount, login, false}), KeychainStatus::success);
}

} // namespace
} // namespace velmora
