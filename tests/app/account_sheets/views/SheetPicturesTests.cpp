// Pictures of every key sheet on the real screen, in light and dark, empty, filled and in error;
// skipped unless VELMORA_SCREENSHOT_DIR names where to keep them.
#include "tests/app/account_sheets/views/SheetsViewFixture.hpp"

#include "app/account/views/AccountWindows.hpp"
#include "app/account/views/MasterPasswordReauthSheet.hpp"
#include "app/account/views/MasterPasswordSheet.hpp"
#include "app/account/views/PasswordlessReauthSheet.hpp"
#include "app/design/views/RevealableSecureField.hpp"

#include <QPushButton>

namespace velmora {
namespace SheetPicturesTests {

using Action = ReauthAction;

class SheetPictures : public testing::KeySheetsOverService {
protected:
    // The variable is checked before the base arrangement, so a skipped run returns without
    // setting up the account and service.
    void SetUp() override {
        if (!std::getenv("VELMORA_SCREENSHOT_DIR")) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        testing::KeySheetsOverService::SetUp();
    }
    // Builds names such as "reauth-code-dark-error", so the light and dark pictures of one state
    // never overwrite each other.
    static std::string named(const char* sheet, ColorScheme scheme, const char* state) {
        return std::string(sheet) + "-" + schemeName(scheme) + "-" + state;
    }
};

TEST_F(SheetPictures, MasterPasswordSheet) {
    // The account is unlocked once for both schemes, so each pass has to put back the model state
    // it changed.
    unlockedPasswordless("pia@velmora.test");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        {
            // The inner block destroys this sheet before the next is made on the same model.
            MasterPasswordSheet sheet(masterPasswordSheetModels(model), main, [] {});
            picture(sheet, named("master-password-add", scheme, "empty"));
            type(sheet.newPasswordField(), "quartz lantern meadow 58");
            // One character short of the new password on purpose, so the filled picture shows two
            // entries that differ.
            type(sheet.confirmPasswordField(), "quartz lantern meadow 5");
            picture(sheet, named("master-password-add", scheme, "filled"));
            // Adds the missing last character: "58" now ends both fields, and the form can be
            // submitted.
            type(sheet.confirmPasswordField(), "8");
            sheet.submitButton()->click();
            // The first submit brings up the code section. The same button then sends the code
            // typed there.
            ASSERT_TRUE(settle([&] { return sheet.showsCodeSection() && !sheet.isBusy(); }));
            type(sheet.verificationCodeField(), "000000");
            sheet.submitButton()->click();
            ASSERT_TRUE(settle([&] { return !sheet.errorText().isEmpty() && !sheet.isBusy(); }));
            picture(sheet, named("master-password-add", scheme, "error"));
        }
        // Changing this flag on the model is enough to make the next sheet ask for the current
        // password.
        model->screen().setHasMasterPassword(true);
        {
            MasterPasswordSheet sheet(masterPasswordSheetModels(model), main, [] {});
            sheet.show(); // showing clears an earlier error: the one pictured comes after
            settle();
            type(sheet.currentPasswordField(), "not the password");
            type(sheet.newPasswordField(), "short");
            type(sheet.confirmPasswordField(), "shorter");
            // The error is set by hand, so this picture needs no round trip to the service.
            AccountViewModelArrangement(*model).setErrorMessage("That current master password is incorrect.");
            picture(sheet, named("master-password-change", scheme, "error"));
        }
        // Undone so that the dark pass opens the form for adding a password again.
        model->screen().setHasMasterPassword(false);
        AccountViewModelArrangement(*model).setConfirmedPasswordless(true);
    }
}

TEST_F(SheetPictures, ReauthSheets) {
    unlockedPasswordless("pia@velmora.test");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        // The password sheet is pictured first, on an action made pending directly.
        model->reauth().askForMasterPassword(Action::regenerateEmergencyKit());
        {
            MasterPasswordReauthSheet sheet(std::shared_ptr<AccountReauthModel>(model, &model->reauth()), main);
            picture(sheet, named("reauth-password", scheme, "empty"));
            type(sheet.passwordField(), "not it");
            picture(sheet, named("reauth-password", scheme, "filled"));
            sheet.continueButton()->click();
            ASSERT_TRUE(settle([&] { return !sheet.errorText().isEmpty() && !sheet.isBusy(); }));
            picture(sheet, named("reauth-password", scheme, "error"));
            // Busy is set by hand because a real proof could end before the picture is taken.
            AccountViewModelArrangement(*model).setReauthBusy(true);
            picture(sheet, named("reauth-password", scheme, "busy"));
            // Cleared before the sheet goes and the prompt is cancelled, so both happen on an idle
            // model.
            AccountViewModelArrangement(*model).setReauthBusy(false);
        }
        // Forgets the kit action, so the sign-out below starts with nothing pending.
        model->reauth().cancelMasterPasswordPrompt();
        AccountViewModelArrangement(*model).setConfirmedPasswordless(true);
        // With the account confirmed passwordless this asks for an emailed code, which is the step
        // the next sheet shows.
        run(model->deviceList().signOutOtherDevices());
        {
            PasswordlessReauthSheet sheet(std::shared_ptr<AccountReauthModel>(model, &model->reauth()), main);
            picture(sheet, named("reauth-code", scheme, "empty"));
            type(sheet.codeField(), "123456");
            picture(sheet, named("reauth-code", scheme, "filled"));
            sheet.verifyButton()->click();
            ASSERT_TRUE(settle([&] { return !sheet.errorText().isEmpty() && !sheet.isBusy(); }));
            picture(sheet, named("reauth-code", scheme, "error"));
        }
        // This call also ends the emailed-code prompt, so the dark pass starts with no action
        // pending.
        model->reauth().cancelMasterPasswordPrompt();
    }
}

} // namespace SheetPicturesTests
} // namespace velmora
