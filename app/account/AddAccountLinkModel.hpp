#pragma once

#include "app/account/AccountScreenState.hpp"
#include "app/account/AccountViewModelFields.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AccountEnrollment;
class AccountSignInModel;

// The add-account link from another computer (the address and Secret Key that computer showed),
// as the shell's inbox hands it out once: it pre-fills only the address step of the account
// window, which the user then sees and confirms, and the Account & Sync settings open that window
// when one arrives. Taken links are dropped unless the address step is showing and nobody is
// signed in. The link's values never reach the log. Plain C++ on the main executor over the state
// the account screens share. Built with make() and held shared.
class AddAccountLinkModel {
public:
    // The link's pair.
    struct AddAccountLink {
        std::string email;
        std::string secretKey;
    };

    struct Dependencies {
        std::shared_ptr<AccountScreenState> screen{};    // required
        std::shared_ptr<AccountEnrollment> enrollment{}; // required
        // The address step's password and Secret Key fields, and where the link's key is held; required.
        std::shared_ptr<AccountSignInModel> signIn{};
        // Takes the waiting link from the shell's inbox; none: links are not adopted (logged).
        std::function<std::optional<AddAccountLink>()> takeAddAccountLink{};
    };

    // Throws std::invalid_argument without any of the required dependencies.
    static std::shared_ptr<AddAccountLinkModel> make(Dependencies dependencies);
    AddAccountLinkModel(const AddAccountLinkModel&) = delete;
    AddAccountLinkModel& operator=(const AddAccountLinkModel&) = delete;

    // --- watched fields ---

    AccountModelState<bool> addAccountLinkArrived{false};
    AccountModelState<bool> setupCodePendingContinue{false};

    // --- operations ---

    // Takes the waiting add-account link and pre-fills the address step with it (signed out only).
    Task<void> adoptAddAccountLink();
    // True when a link's continue is pending while signed out; always clears the pending flag.
    bool consumeSetupCodeContinue();
    // The pane took in the arrival of an add-account link.
    void consumeAddAccountLinkArrival();

private:
    explicit AddAccountLinkModel(Dependencies dependencies);

    Dependencies deps_;
    AccountScreenState& screen_;
    Logger logger_{"AddAccountLinkModel"};
};

} // namespace velmora
