/*
 * Settles whether a vault key's commitment agrees with the one in the account's profile.
 * recordCommitment compares it with the value the caller already read, or writes it when there was
 * none, and reads the profile back when the write's failure may mean that a value was there.
 * Agreement goes to the ledger as confirmed and disagreement goes through noteConflict; other
 * failures are only logged. The ledger may be null, and its entries are then skipped.
 */
#include "core/account/enrollment/AccountCommitmentRecorder.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionManager.hpp"
#include "core/account/keys/VaultKeyCommitmentLedger.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/profile/AccountProfile.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/net/NetworkEgress.hpp"

namespace velmora {

namespace {

const Logger& commitmentLogger() {
    static const Logger logger("AccountEnrollment");
    return logger;
}

} // namespace

// The error must not be null, because std::rethrow_exception has undefined behaviour on a null
// pointer. The same holds for the two classifiers below.
std::optional<std::string> AccountCommitmentRecorder::networkFailureReason(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetworkEgressError& failure) {
        return std::string("network ") + NetworkEgressError::kindName(failure.kind());
    } catch (...) {
        return std::nullopt;
    }
}

// A server failure counts only with status 403; a 500, for example, gives false, and
// recordCommitment then stops without reading the profile back.
bool AccountCommitmentRecorder::mayAlreadyBeSet(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountProfileError& failure) {
        using Code = AccountProfileError::Code;
        return (failure.code() == Code::server && failure.status() == 403) || failure.code() == Code::noRowMatched ||
               failure.code() == Code::writeNotConfirmed;
    } catch (...) {
        return false;
    }
}

// The result is logged as public text, so it is built from fixed words, the kind of network
// failure and the status number, not from the error's own message. A server failure with status
// 503 gives "server 503".
std::string AccountCommitmentRecorder::commitmentFailure(const std::exception_ptr& error) {
    if (auto network = networkFailureReason(error)) return *network;
    try {
        std::rethrow_exception(error);
    } catch (const AccountProfileError& failure) {
        using Code = AccountProfileError::Code;
        switch (failure.code()) {
        case Code::server: return "server " + std::to_string(failure.status());
        case Code::malformed: return "malformed";
        case Code::noRowMatched: return "no row matched";
        case Code::writeNotConfirmed: return "not confirmed";
        default: return "other";
        }
    } catch (const AccountAuthError& failure) {
        return failure.code() == AccountAuthError::Code::notSignedIn ? "not signed in" : "other";
    } catch (...) {
        return "other";
    }
}

Task<void> AccountCommitmentRecorder::noteConflict(std::string userID, std::shared_ptr<VaultKeyCommitmentLedger> ledger,
                                           std::shared_ptr<AccountSessionManager> sessions) {
    commitmentLogger().error("Account Vault Key does not match the account's key commitment; it is left as it is, "
                             "and iCloud Keychain restore is off for this account");
    // The conflict is in the ledger before the wait for the iCloud copy's removal begins.
    if (ledger) ledger->recordConflict(userID);
    auto removing = sessions->iCloudKeyBackup()->removeICloudCopyUnlessHeld(userID, false);
    co_await std::move(removing);
}

Task<void> AccountCommitmentRecorder::recordCommitment(std::string commitment, std::string userID,
                                               std::optional<std::string> over, std::string accessToken,
                                               std::shared_ptr<AccountProfileStore> profiles,
                                               std::shared_ptr<VaultKeyCommitmentLedger> ledger,
                                               std::shared_ptr<AccountSessionManager> sessions) {
    const Logger& logger = commitmentLogger();
    // The profile already had a commitment when the caller read it, so nothing is written to the
    // service here: a different value stays as it is and is noted as a conflict.
    if (over) {
        if (*over == commitment) {
            if (ledger) ledger->recordConfirmed(userID, commitment);
        } else {
            auto noting = noteConflict(userID, ledger, sessions);
            co_await std::move(noting);
        }
        co_return;
    }
    std::exception_ptr writeFailure;
    try {
        auto writing = profiles->setVaultKeyCommitment(commitment, userID, accessToken);
        co_await std::move(writing);
    } catch (...) {
        // The failure is kept for later because C++ allows no co_await inside a catch handler, and
        // the read-back below has to wait.
        writeFailure = std::current_exception();
    }
    if (!writeFailure) {
        if (ledger) ledger->recordConfirmed(userID, commitment);
        logger.notice("Account key commitment recorded");
        co_return;
    }
    if (!mayAlreadyBeSet(writeFailure)) {
        logger.error("Account key commitment not recorded: {}", {pub(commitmentFailure(writeFailure))});
        co_return;
    }
    // The write may have found the value already there: read what the account holds.
    std::optional<AccountProfile> stored;
    try {
        auto fetching = profiles->fetch(userID, accessToken);
        stored = co_await std::move(fetching);
    } catch (...) {
        logger.error("Account key commitment not recorded, and the stored one could not be read: {}",
                     {pub(commitmentFailure(std::current_exception()))});
        co_return;
    }
    // Still no value at the service means that the write really failed, so the write's own failure
    // is the one logged.
    if (!stored || !stored->vaultKeyCommitment) {
        logger.error("Account key commitment not recorded: {}", {pub(commitmentFailure(writeFailure))});
    } else if (*stored->vaultKeyCommitment != commitment) {
        auto noting = noteConflict(userID, ledger, sessions);
        co_await std::move(noting);
    } else {
        // Equal values are enough to confirm: it does not matter which write stored the
        // commitment.
        if (ledger) ledger->recordConfirmed(userID, commitment);
        logger.notice("Account key commitment already recorded by another computer");
    }
}

} // namespace velmora
