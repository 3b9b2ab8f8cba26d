/*
 * Times the version-2 key path in process: the Argon2id stretch alone, a whole unlock, and the key
 * schedule with the stretch left out. The two longer benchmarks first play the enrolment side
 * outside the timed loop, generating a Secret Key and wrapping a random vault key. Their loops
 * then rebuild the master key from the same inputs and unwrap that key, so both sides must derive
 * alike. The first time over the second is Argon2id's share of an unlock.
 */
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/Argon2idKDF.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace velmora {
namespace {

// Feeds the KDF parameters as well as generating, parsing and splitting the Secret Key, so one
// constant keeps these steps in agreement.
constexpr const char* benchEmail = "alice@example.com";
constexpr const char* benchPassword = "correct horse battery staple";
constexpr const char* benchAccountID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// One Argon2id derivation with the account defaults (19 MiB, 2 passes, one
// lane): the wait a user feels at unlock.
void BM_Argon2idAccountDefaults(benchmark::State& state) {
    const Argon2idKDF kdf;
    const AccountKDFParams params = AccountKDFParams::forLoginV2(benchEmail);
    for (auto _ : state) {
        SymmetricKey key = kdf.deriveMasterKey(benchPassword, params);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_Argon2idAccountDefaults)->Unit(benchmark::kMillisecond);

// A version-2 unlock end to end: the Secret Key parsed, the password stretched,
// the master key, the account password and the KEK derived, the vault key
// unwrapped and its commitment checked.
void BM_VersionTwoUnlock(benchmark::State& state) {
    const Argon2idKDF kdf;
    const std::string secretKey = AccountSecretKey::generate(benchEmail);
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountKDFParams params = AccountKDFParams::forLoginV2(benchEmail);
    // Must combine the same inputs as the loop below; a different master key would give another
    // KEK than the one the wrap was made with.
    const SymmetricKey enrolledMaster = AccountCrypto::masterKeyV2(
        kdf.deriveMasterKey(benchPassword, params),
        AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, benchEmail), benchEmail));
    const AccountCrypto::WrappedKey wrapped =
        AccountCrypto::wrapVaultKey(vaultKey, AccountCrypto::deriveStretchedKEKV2(enrolledMaster), benchAccountID, 1);
    const std::string commitment = *AccountCrypto::vaultKeyCommitment(vaultKey, benchAccountID);

    for (auto _ : state) {
        const std::string secret = AccountSecretKey::parse(secretKey, benchEmail);
        const SymmetricKey master = AccountCrypto::masterKeyV2(kdf.deriveMasterKey(benchPassword, params),
                                                               AccountSecretKey::secretPart(secret, benchEmail));
        // The unwrap does not need this value; it is derived because an unlock pays for it too.
        std::string accountPassword = AccountCrypto::authHashStringV2(master);
        const SymmetricKey opened =
            AccountCrypto::unwrapVaultKey(wrapped, AccountCrypto::deriveStretchedKEKV2(master), benchAccountID);
        // An empty optional compares unequal to a string, so an absent commitment also counts as a
        // mismatch.
        if (AccountCrypto::vaultKeyCommitment(opened, benchAccountID) != commitment) {
            state.SkipWithError("commitment mismatch");
            // SkipWithError marks the run as failed but does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(accountPassword);
    }
}
BENCHMARK(BM_VersionTwoUnlock)->Unit(benchmark::kMillisecond);

// The same schedule without the Argon2id step: what the key schedule adds.
void BM_KeyScheduleAfterArgon2id(benchmark::State& state) {
    const std::string secretKey = AccountSecretKey::generate(benchEmail);
    // A random key takes the place of the Argon2id output; its value is irrelevant as long as the
    // wrap and the loop share it.
    const SymmetricKey passwordPart = AccountCrypto::generateVaultKey();
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountCrypto::WrappedKey wrapped = AccountCrypto::wrapVaultKey(
        vaultKey,
        AccountCrypto::deriveStretchedKEKV2(AccountCrypto::masterKeyV2(
            passwordPart, AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, benchEmail), benchEmail))),
        benchAccountID, 1);
    for (auto _ : state) {
        const SymmetricKey master = AccountCrypto::masterKeyV2(
            passwordPart, AccountSecretKey::secretPart(AccountSecretKey::parse(secretKey, benchEmail), benchEmail));
        std::string accountPassword = AccountCrypto::authHashStringV2(master);
        const SymmetricKey opened =
            AccountCrypto::unwrapVaultKey(wrapped, AccountCrypto::deriveStretchedKEKV2(master), benchAccountID);
        std::optional<std::string> commitment = AccountCrypto::vaultKeyCommitment(opened, benchAccountID);
        benchmark::DoNotOptimize(accountPassword);
        benchmark::DoNotOptimize(commitment);
    }
}
// Reported in microseconds, unlike the two above: 250 here equals 0.25 there.
BENCHMARK(BM_KeyScheduleAfterArgon2id)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
