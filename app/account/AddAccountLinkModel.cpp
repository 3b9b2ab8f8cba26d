// The add-account link from another computer: it pre-fills only the address step, which the user
// then sees and confirms. The link's values never reach the log.
#include "app/account/AddAccountLinkModel.hpp"

#include "app/account/AccountSignInModel.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"

#include <stdexcept>

namespace velmora {

std::shared_ptr<AddAccountLinkModel> AddAccountLinkModel::make(Dependencies dependencies) {
    if (!dependencies.screen) throw std::invalid_argument("AddAccountLinkModel needs the account screens' state");
    if (!dependencies.enrollment) throw std::invalid_argument("AddAccountLinkModel needs the account facade");
    if (!dependencies.signIn) throw std::invalid_argument("AddAccountLinkModel needs the sign-in model");
    return std::shared_ptr<AddAccountLinkModel>(new AddAccountLinkModel(std::move(dependencies)));
}

AddAccountLinkModel::AddAccountLinkModel(Dependencies dependencies)
    : deps_(std::move(dependencies)), screen_(*deps_.screen) {
    if (!deps_.takeAddAccountLink) {
        logger_.notice("No add-account link inbox was given: add-account links are not adopted");
    }
}

Task<void> AddAccountLinkModel::adoptAddAccountLink() {
    if (!deps_.takeAddAccountLink) {
        logger_.error("An add-account link arrived, but no link inbox is connected: the link was not adopted");
        co_return;
    }
    std::optional<AddAccountLink> link = deps_.takeAddAccountLink();
    if (!link) co_return;
    // Taken links are dropped unless the address step is showing and nobody is signed in.
    if (!screen_.phase.get().is(AccountPhase::Kind::signedOut)) co_return;
    Task<bool> askSignedIn = deps_.enrollment->isSignedIn();
    if (co_await std::move(askSignedIn)) co_return;
    screen_.errorMessage.set(std::nullopt);
    deps_.signIn->password.set({});
    deps_.signIn->secretKeyInput.set({});
    screen_.email.set(link->email);
    deps_.signIn->holdSetupCodeKey(link->email, link->secretKey);
    setupCodePendingContinue.set(true);
    addAccountLinkArrived.set(true);
}

bool AddAccountLinkModel::consumeSetupCodeContinue() {
    const bool pending = setupCodePendingContinue.get() && screen_.phase.get().is(AccountPhase::Kind::signedOut);
    setupCodePendingContinue.set(false);
    return pending;
}

void AddAccountLinkModel::consumeAddAccountLinkArrival() { addAccountLinkArrived.set(false); }

} // namespace velmora
