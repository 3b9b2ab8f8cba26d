#pragma once

#include "app/account/views/AccountOnboardingView.hpp"
#include "app/account/views/AccountPDFExport.hpp"
#include "app/account/views/MasterPasswordSheet.hpp"
#include "app/account/views/RecoveryKitView.hpp"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class AccountViewModel;
class Executor;

// The account window as the program presents it: the Emergency Kit view inside it kept current
// with the model, the master password sheet that view offers, and the Secret Key help sheet.
struct AccountWindowSources {
    std::shared_ptr<AccountViewModel> viewModel; // required
    Executor* main = nullptr;                    // required: the Qt main thread's executor
    // The presenter's close; none: the forms show no ordinary Cancel.
    std::function<void()> onCancel{};
    // Opens the terms, privacy and account pages; none: the desktop's browser.
    std::function<void(const std::string& url)> openExternalURL{};
    // The concealed, self-clearing copy of key material; none: a copy says it could not.
    RecoveryKitView::CopySecret copySecret{};
    // Replace the kit's save and print dialogs (tests); the program leaves them unset.
    AccountPDFExport::PerformSavePDF performSavePDF{};
    AccountPDFExport::PerformPrint performPrint{};
};

// Throws std::invalid_argument without a view model or a main executor.
AccountOnboardingView* makeAccountWindow(AccountWindowSources sources, QWidget* parent = nullptr);

// The master password sheet's models out of the view model, each sharing its ownership, so a
// request running when the sheet goes still finishes with the view model's hooks.
MasterPasswordSheet::Models masterPasswordSheetModels(const std::shared_ptr<AccountViewModel>& model);

} // namespace velmora
