/*
 * Gives the store's write methods bodies that refuse: each returns a task that fails with a server
 * error of status 501 naming the method, and its arguments are ignored.
 */
#include "core/account/AccountProfileStore.hpp"

#include "core/account/AccountProfileError.hpp"

namespace velmora {

namespace {

// The name is kept as a bare pointer, so callers pass string literals, which outlive the task.
Task<void> refuseNotImplemented(const char* name) {
    throw AccountProfileError::server(501, std::string(name) + " not implemented");
    // Never reached, but it makes this function a coroutine, so the error travels in the task
    // instead of being thrown at the call.
    co_return;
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

Task<void> AccountProfileStore::recordTermsAcceptance(std::string, std::string) {
    return refuseNotImplemented("recordTermsAcceptance");
}

} // namespace velmora
