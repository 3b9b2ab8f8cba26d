// Pictures of every form of the account window on the real screen, in light and dark, empty,
// filled and with an error; only when VELMORA_SCREENSHOT_DIR names a folder for them.
#include "tests/app/account_window/views/WindowViewFixture.hpp"

#include "app/account/views/AccountCredentialsStepView.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include <QDir>

#include <cstdlib>

namespace velmora {
namespace account_window_pictures {

using Phase = AccountViewModel::Phase;

// One test walks the account window through its forms and writes pictures of each to a folder,
// once in light and once in dark. The accounts, the Recovery Key and the mailed code are made
// before the loop, and both passes use them again. Most forms are reached by setting the phase
// directly, while the sign-in step and the recovery steps past the code also run the model's own
// calls, so the blocks depend on their order. Inputs live in the model and outlast a form, so they
// are cleared between forms.
class AccountWindowPictures : public testing::AccountWindowViewTest {
protected:
    // Needs `folder` and `scheme` set first: in the dark pass "unlock-error" becomes
    // dark-unlock-error.png. A picture that can't be kept fails the test but lets the remaining
    // ones be taken.
    void snap(const std::string& name) {
        settle();
        view->move(40, 40);
        EXPECT_TRUE(testing::keepScreenPicture(*view, folder + "/" + scheme + "-" + name + ".png", [this] { settle(); }));
    }
    // Empty, filled and failed, for one form.
    void threeStates(const std::string& name, const std::function<void()>& fill) {
        snap(name + "-empty");
        fill();
        snap(name + "-filled");
        showError("Something went wrong. Check your connection and try again.");
        snap(name + "-error");
        // Just the message is taken back. The filled values stay, and the sign-in step relies on
        // that: it continues from the address filled in here.
        model->screen().clearErrorMessage();
    }
    // Leaves `model->email` alone; a form that must start without an address has it reset
    // separately.
    void clearInputs() {
        model->signIn().password.set("");
        model->signIn().secretKeyInput.set("");
        model->recovery().recoveryKeyInput.set("");
        model->recovery().recoveryOTP.set("");
        model->recovery().newPassword.set("");
        model->screen().clearErrorMessage();
    }

    std::string folder;
    std::string scheme;
};

TEST_F(AccountWindowPictures, PicturesOfEveryForm) {
    const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    folder = dir;
    // Missing parent folders are created too, and a folder that already exists is fine.
    QDir().mkpath(QString::fromStdString(folder));
    serviceAccount("grace@velmora.test");
    // The new-password step comes after a Recovery Key the service takes, for a code it sent.
    const std::string recovering = "rhea@velmora.test";
    const SymmetricKey recoveryKey = AccountCrypto::generateRecoveryKey();
    {
        // The vault key is wrapped twice. The first wrapping key is random and not kept, so it is
        // `recoveryKey` that opens this vault.
        const std::string accountID = service->createUser(recovering, hash, true);
        const AccountProfile profile(
            AccountKDFParams::forLogin(recovering),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::generateVaultKey(), accountID, 1),
            AccountCrypto::wrapVaultKey(key, AccountCrypto::deriveRecoveryKEK(recoveryKey), accountID, 1),
            std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, service->signInDirectly(recovering).accessToken));
        syncWait(facade->recovery().recover(recovering));
    }
    // Read after `recover`, which has the service send it; no code gives an empty string.
    const std::string recoveryCode = service->lastCode(recovering, "password-reset").value_or("");
    for (const ColorScheme colors : {ColorScheme::light, ColorScheme::dark}) {
        scheme = colors == ColorScheme::light ? "light" : "dark";
        QApplication::setPalette(DesignPalette::make(colors));
        arrange(Phase::signedOut());
        model->email.set("");
        clearInputs();
        open(true);

        threeStates("address", [this] { model->email.set("grace@velmora.test"); });

        // The step runs as a task on the main executor, so the wait covers both its end and the
        // new form's arrival.
        JoinHandle<void> next = spawn(main, view->model().continueFromAddress());
        settle([&] { return next.isDone() && form<AccountCredentialsStepView>() != nullptr; });
        threeStates("sign-in", [this] {
            model->signIn().password.set("a long and memorable passphrase");
            model->signIn().secretKeyInput.set(secretKey);
        });

        clearInputs();
        arrange(Phase::needsMasterPassword("lee@velmora.test"));
        threeStates("create-account", [this] {
            model->signIn().password.set("correct horse battery");
            view->model().setConfirmPassword("correct horse");
        });

        clearInputs();
        arrange(Phase::locked("ada@velmora.test"));
        threeStates("unlock", [this] { model->signIn().password.set("typed password"); });

        clearInputs();
        arrange(Phase::needsVaultKey());
        threeStates("vault-key", [this] {
            model->recovery().recoveryKeyInput.set(
                "0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 89ab cdef");
        });

        clearInputs();
        model->email.set("");
        arrange(Phase::recoveryRequest());
        threeStates("recovery-request", [this] { model->email.set("grace@velmora.test"); });

        arrange(Phase::recoveryRedeem());
        threeStates("recovery-code", [this] { model->recovery().recoveryOTP.set("123456"); });

        model->email.set(recovering);
        model->recovery().recoveryOTP.set(recoveryCode);
        // Has the length and digits of a Recovery Key but is not this account's, so the refusal is
        // about the key itself.
        model->recovery().recoveryKeyInput.set(std::string(64, 'a'));
        run(view->model().submitRecovery(AccountOnboardingModel::RedeemStep::code));
        run(view->model().submitRecovery(AccountOnboardingModel::RedeemStep::recoveryKey));
        snap("recovery-key-refused");
        // The right key follows in the same recovery, without the code being submitted again.
        model->recovery().recoveryKeyInput.set(AccountCrypto::recoveryKeyHex(recoveryKey));
        run(view->model().submitRecovery(AccountOnboardingModel::RedeemStep::recoveryKey));
        threeStates("recovery-new-password", [this] {
            model->recovery().newPassword.set("correct horse battery");
            view->model().setConfirmPassword("correct horse");
        });

        // The window goes before the phase is reset, so the next pass opens a new one under its
        // own palette.
        view.reset();
        arrange(Phase::signedOut());
        settle();
    }
    // The palette belongs to the whole application and would otherwise stay dark for later tests.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace account_window_pictures
} // namespace velmora
