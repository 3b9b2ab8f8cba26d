#pragma once

// An account on the test account service as creating one with a master password leaves it: a
// Secret Key, the auth hash both derive, and the vault key wrapped under them on the profile.
// Nothing of it is held on any computer.

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "core/account/service/AccountService.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <string>

namespace velmora::testing {

struct SeededPasswordAccount {
    std::string accountID;
    std::string secretKey;
};

// `commitVaultKey` also puts the vault key's commitment on the profile, as a current client does.
inline SeededPasswordAccount seedPasswordAccount(TestAccountService& service, const AccountServiceStack& stack,
                                                 const std::string& address, const std::string& password,
                                                 const SymmetricKey& vaultKey, bool commitVaultKey) {
    SeededPasswordAccount account;
    account.secretKey = AccountSecretKey::generate(address);
    Argon2idKDF kdf;
    const AccountKDFParams params = AccountKDFParams::forLoginV2(address);
    const SymmetricKey master = AccountCrypto::masterKeyV2(
        kdf.deriveMasterKey(password, params),
        AccountSecretKey::secretPart(AccountSecretKey::parse(account.secretKey, address), address));
    const PasswordKeys keys{params, master};
    account.accountID = service.createUser(address, AccountCrypto::authHashStringV2(master), true);
    const auto wrapped = AccountCrypto::wrapVaultKey(vaultKey, keys.kek(), account.accountID, 1);
    const AccountProfile profile = commitVaultKey
        ? AccountProfile(params, wrapped, std::nullopt, std::nullopt, 1,
                         AccountCrypto::vaultKeyCommitment(vaultKey, account.accountID))
        : AccountProfile(params, wrapped, std::nullopt, std::nullopt, 1);
    syncWait(stack.profiles->insert(profile, account.accountID, service.signInDirectly(address).accessToken));
    return account;
}

} // namespace velmora::testing
