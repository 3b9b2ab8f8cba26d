#pragma once

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileReplies.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The account's profile row on the account service: read it, create it once,
// and change its columns. Every failure is an AccountProfileError, except the
// re-authentication refusal of a column write (AccountAuthError reauthRequired)
// and the executor's own failures, which pass through unchanged.
//
// A test double may implement only `fetch`: every other operation fails by
// default with AccountProfileError::server(501, "<name> not implemented").
//
// Implementations may be called from several tasks at once.
class AccountProfileStore {
public:
    virtual ~AccountProfileStore() = default;

    // The account's profile, or nothing when the account has none yet.
    virtual Task<std::optional<AccountProfile>> fetch(std::string userID, std::string accessToken) = 0;
    // Creates the row; AccountProfileError alreadyExists when it exists.
    virtual Task<void> insert(AccountProfile profile, std::string userID, std::string accessToken);
    virtual Task<void> updateRecoveryWrap(AccountCrypto::WrappedKey wrap, std::string userID, std::string accessToken);
    // Without a wrap the account turns passwordless.
    virtual Task<void> updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> vaultKeyWrap,
                                             std::optional<AccountKDFParams> kdfParams, std::uint32_t keyEpoch,
                                             std::string userID, std::string accessToken);
    // Written only while the account has no commitment (noRowMatched otherwise).
    virtual Task<void> setVaultKeyCommitment(std::string commitment, std::string userID, std::string accessToken);

    // The cloud-keychain key backup switch: record "off" on the row (writeNotConfirmed unless the
    // row comes back off), ask for a switch-on challenge, submit its signed proof (failures of the
    // proof are ICloudKeyBackupSettingError proofRefused, tryAgain or serverUnavailable).
    virtual Task<void> setICloudKeyBackupOff(std::string userID, std::string accessToken);
    virtual Task<ICloudBackupOnChallengeReply> requestICloudBackupOnChallenge(std::string accessToken);
    virtual Task<void> submitICloudBackupOnProof(std::string challengeID, Bytes signature, std::string accessToken);

    // The one-click cancel of a scheduled deletion: ask for a challenge, submit its signature.
    virtual Task<DeletionCancelChallengeReply> requestDeletionCancelChallenge(std::string accessToken);
    virtual Task<ScheduledDeletionCancelWireOutcome> submitScheduledDeletionCancel(std::string challengeID,
                                                                                   Bytes signature,
                                                                                   std::string accessToken);

    virtual Task<void> recordTermsAcceptance(std::string termsDate, std::string accessToken);
};

} // namespace velmora
