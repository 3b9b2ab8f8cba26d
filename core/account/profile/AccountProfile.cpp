/*
 * Builds a profile from its parts in one step, taking them by value and moving them in without
 * checking that they agree.
 */
#include "core/account/profile/AccountProfile.hpp"

namespace velmora {

// The three wraps share one type and stand side by side, so swapped arguments still compile. The
// PRF wrap is the fourth parameter but the last member; the initialisers follow member order.
AccountProfile::AccountProfile(std::optional<AccountKDFParams> kdfParams,
                               std::optional<AccountCrypto::WrappedKey> protectedVaultKey,
                               std::optional<AccountCrypto::WrappedKey> protectedVaultKeyRecovery,
                               std::optional<AccountCrypto::WrappedKey> protectedVaultKeyPRF, std::uint32_t keyEpoch,
                               std::optional<std::string> vaultKeyCommitment, std::optional<bool> iCloudKeyBackupOff,
                               std::optional<std::string> vaultKeyCommitmentOrigin, bool neverHadPassword)
    : kdfParams(std::move(kdfParams)),
      protectedVaultKey(std::move(protectedVaultKey)),
      protectedVaultKeyRecovery(std::move(protectedVaultKeyRecovery)),
      keyEpoch(keyEpoch),
      vaultKeyCommitment(std::move(vaultKeyCommitment)),
      iCloudKeyBackupOff(iCloudKeyBackupOff),
      vaultKeyCommitmentOrigin(std::move(vaultKeyCommitmentOrigin)),
      neverHadPassword(neverHadPassword),
      protectedVaultKeyPRF(std::move(protectedVaultKeyPRF)) {}

} // namespace velmora
