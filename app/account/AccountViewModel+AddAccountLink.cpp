// The add-account link from another computer: it pre-fills only the address step, which the user
// then sees and confirms. The link's values never reach the log.
#include "app/account/AccountViewModel.hpp"

#include "core/account/AccountEnrollment.hpp"

namespace velmora {

Task<void> AccountViewModel::adoptAddAccountLink() {
    if (!deps_.takeAddAccountLink) {
        logger_.error("An add-account link arrived, but no link inbox is connected: the link was not adopted");
        co_return;
    }
    std::optional<AddAccountLink> link = deps_.takeAddAccountLink();
    if (!link) co_return;
    // Taken links are dropped unless the address step is showing and nobody is signed in.
    if (!phase.get().is(Phase::Kind::signedOut)) co_return;
    Task<bool> askSignedIn = deps_.enrollment->isSignedIn();
    if (co_await std::move(askSignedIn)) co_return;
    errorMessage.set(std::nullopt);
    signIn_->password.set({});
    signIn_->secretKeyInput.set({});
    email.set(link->email);
    signIn_->holdSetupCodeKey(link->email, link->secretKey);
    setupCodePendingContinue.set(true);
    addAccountLinkArrived.set(true);
}

bool AccountViewModel::consumeSetupCodeContinue() {
    const bool pending = setupCodePendingContinue.get() && phase.get().is(Phase::Kind::signedOut);
    setupCodePendingContinue.set(false);
    return pending;
}

} // namespace velmora
