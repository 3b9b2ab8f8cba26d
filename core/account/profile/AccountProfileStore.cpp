/*
 * Gives every operation of the store but the pure virtual fetch a default body that fails with
 * server error 501 and the operation's name. The bodies ignore their arguments and return the task
 * of one of two file-local coroutines, one for operations without a reply and one for those with a
 * reply. An implementation that leaves an operation out therefore still compiles, and the gap
 * shows as a failed task.
 */
#include "core/account/profile/AccountProfileStore.hpp"

#include "core/account/profile/AccountProfileError.hpp"

namespace velmora {

namespace {

// The unreachable co_return makes this a coroutine, so the exception is handed to the task's
// promise. The frame keeps only the pointer, so name must outlive the task, as the string literals
// passed below do.
Task<void> refuseNotImplemented(const char* name) {
    throw AccountProfileError::server(501, std::string(name) + " not implemented");
    co_return;
}

template <typename T>
Task<T> refuseNotImplementedWithReply(const char* name) {
    throw AccountProfileError::server(501, std::string(name) + " not implemented");
    // Never reached, but T must be constructible without arguments. For
    // ScheduledDeletionCancelWireOutcome this value would be cancelled, a success, so the throw
    // has to stay ahead of it.
    co_return T{};
}

} // namespace

Task<void> AccountProfileStore::insert(AccountProfile, std::string, std::string) {
    return refuseNotImplemented("insert");
}

Task<void> AccountProfileStore::updateRecoveryWrap(AccountCrypto::WrappedKey, std::string, std::string) {
    return refuseNotImplemented("updateRecoveryWrap");
}

Task<void> AccountProfileStore::updatePasswordColumns(std::optional<AccountCrypto::WrappedKey>,
                                                      std::optional<AccountKDFParams>, std::uint32_t, std::string,
                                                      std::string) {
    return refuseNotImplemented("updatePasswordColumns");
}

Task<void> AccountProfileStore::setVaultKeyCommitment(std::string, std::string, std::string) {
    return refuseNotImplemented("setVaultKeyCommitment");
}

Task<void> AccountProfileStore::setICloudKeyBackupOff(std::string, std::string) {
    return refuseNotImplemented("setICloudKeyBackupOff");
}

Task<ICloudBackupOnChallengeReply> AccountProfileStore::requestICloudBackupOnChallenge(std::string) {
    return refuseNotImplementedWithReply<ICloudBackupOnChallengeReply>("requestICloudBackupOnChallenge");
}

Task<void> AccountProfileStore::submitICloudBackupOnProof(std::string, Bytes, std::string) {
    return refuseNotImplemented("submitICloudBackupOnProof");
}

Task<DeletionCancelChallengeReply> AccountProfileStore::requestDeletionCancelChallenge(std::string) {
    return refuseNotImplementedWithReply<DeletionCancelChallengeReply>("requestDeletionCancelChallenge");
}

Task<ScheduledDeletionCancelWireOutcome> AccountProfileStore::submitScheduledDeletionCancel(std::string, Bytes,
                                                                                            std::string) {
    return refuseNotImplementedWithReply<ScheduledDeletionCancelWireOutcome>("submitScheduledDeletionCancel");
}

Task<void> AccountProfileStore::recordTermsAcceptance(std::string, std::string) {
    return refuseNotImplemented("recordTermsAcceptance");
}

} // namespace velmora
