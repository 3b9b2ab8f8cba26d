/*
 * These helpers build and read the account data the service tests exchange: the claims inside a
 * token, a signature made with a key derived from the vault key, and a profile row ready to
 * insert.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Hex.hpp"

namespace velmora::testing::account_service_tests {

Json tokenClaims(const std::string& token) {
    const std::size_t first = token.find('.');
    const std::size_t second = token.find('.', first + 1);
    // If there is no first dot, first + 1 wraps to 0 and the second search also finds nothing, so
    // testing afterwards is enough.
    if (first == std::string::npos || second == std::string::npos) return Json();
    const std::optional<Bytes> payload = Base64::decodeURLSafe(token.substr(first + 1, second - first - 1));
    if (!payload) return Json();
    // With exceptions off, bad JSON gives a discarded value, while the failures above give null;
    // neither is an object.
    return Json::parse(payload->begin(), payload->end(), nullptr, false);
}

std::string VaultKeyFixture::sign(const std::string& accountID, const Bytes& message) const {
    return lowerHex(AccountCrypto::possessionSigningKey(vaultKey, accountID).value().signature(message));
}

Json profileInsertRow(const std::string& accountID, const std::optional<std::string>& commitment,
                      bool withPassword) {
    // The wrapping key is dropped on return, so the row's wraps have the proper form but can't be
    // opened later.
    const SymmetricKey kek = AccountCrypto::generateVaultKey();
    const AccountCrypto::WrappedKey wrap =
        AccountCrypto::wrapVaultKey(AccountCrypto::generateVaultKey(), kek, accountID, 1);
    Json row = {{"id", accountID},
                {"kdf", withPassword ? "argon2id" : "none"},
                {"kdf_params", withPassword ? Json{{"version", 1}} : Json()},
                {"protected_vault_key", withPassword ? Json(wrap.profileText()) : Json()},
                {"protected_vault_key_recovery", wrap.profileText()},
                {"key_epoch", 1}};
    // Without a commitment the key is left out, not set to null.
    if (commitment) row["vault_key_commitment"] = *commitment;
    return row;
}

} // namespace velmora::testing::account_service_tests
