// The road of a new account through the windows the program presents (the account window with
// its real Emergency Kit view), over the real view model, against the test account service: the
// account is set up and its kit saved as a PDF on one computer; the user signs out; on another
// computer the saved kit's PDF fills in the Secret Key at sign-in; after a restart that left no
// copy of the vault key there, the master password unlocks the vault.

#include "tests/app/account_window/views/WindowViewFixture.hpp"

#include "app/account/EmergencyKitHelperReader.hpp"
#include "app/account/views/AccountCredentialsStepView.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountMasterPasswordFormView.hpp"
#include "app/account/views/AccountRecoveryFormView.hpp"
#include "app/account/views/AccountSecretKeyField.hpp"
#include "app/account/views/AccountUnlockFormView.hpp"
#include "app/account/views/AccountAddressStepView.hpp"
#include "app/account/views/AccountWindows.hpp"
#include "app/account/views/RecoveryKitView.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"

#include <QCheckBox>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace velmora::testing {
namespace account_road {

class AccountRoad : public AccountWindowViewTest {
protected:
    void SetUp() override {
        adjustDependencies = [this](AccountViewModel::Dependencies& v) {
            v.kitPDFReader = std::make_shared<EmergencyKitHelperReader>(VELMORA_KIT_READ_HELPER);
            v.kitReading = &kitQueue;
        };
        AccountWindowViewTest::SetUp();
    }

    // The window as the program builds it, with the save dialog answered by the test.
    void openWindow() {
        AccountWindowSources sources;
        sources.viewModel = model;
        sources.main = &main;
        sources.onCancel = [this] { ++cancels; };
        sources.openExternalURL = [this](const std::string& url) { opened.push_back(url); };
        sources.copySecret = [this](const std::string& text) {
            copied.push_back(text);
            return true;
        };
        sources.performSavePDF = [this](const QString& suggested) -> std::optional<std::filesystem::path> {
            suggestedName = suggested.toStdString();
            return folder.path() / "Kit.pdf";
        };
        view.reset(makeAccountWindow(std::move(sources)));
        view->chooseEmergencyKitFile = [this](QWidget*) { return chosenFile; };
        view->show();
        settle();
    }

    // The window closed, the model's work ended, and the account layer built again over
    // `store`, `copies` and `secretKeys`.
    void restartComputer() {
        view.reset();
        settle();
        drainMain(40);
        buildComputer();
    }

    SerialQueue kitQueue{"account-road.kit-reading"};
    TemporaryFolder folder;
    std::vector<std::string> copied;
    std::string suggestedName;
};

TEST_F(AccountRoad, ANewAccountsSavedKitSignsInOnAnotherComputerAndItsPasswordUnlocks) {
    const std::string address = "noor@velmora.test";
    const QString password = QStringLiteral("a quiet harbour at dawn 1987");
    newAccount(address);

    // Computer A: the restored session has no vault yet, so the setup asks for a master password
    // (the unlock form shows only until the service has said so).
    openWindow();
    auto* setup = waitFor<AccountMasterPasswordFormView>();
    ASSERT_NE(setup, nullptr);
    type(setup->passwordField(), password);
    type(setup->confirmField(), password);
    ASSERT_TRUE(setup->submitBar()->primaryButton()->isEnabled());
    setup->submitBar()->primaryButton()->click();

    // The Emergency Kit replaces the form; the way on opens only after a save and the tick.
    auto* kitView = waitFor<RecoveryKitView>();
    ASSERT_NE(kitView, nullptr) << "the window shows the program's Emergency Kit view";
    const std::string recoveryKey = model->recoveryKit().recoveryKeyHex.get().value_or("");
    ASSERT_EQ(recoveryKey.size(), 64u);
    const std::optional<std::string> kitSecretKey = model->recoveryKit().recoveryKitSecretKey.get();
    ASSERT_TRUE(kitSecretKey.has_value());
    EXPECT_FALSE(kitView->finishButton()->isEnabled());
    kitView->copyButton()->click();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied[0].find(EmergencyKitDocument::grouped(recoveryKey)), std::string::npos)
        << "the copied kit carries the Recovery Key";
    kitView->saveButton()->click();
    settle();
    const std::filesystem::path kitFile = folder.path() / "Kit.pdf";
    ASSERT_TRUE(std::filesystem::exists(kitFile)) << "saved where the dialog said";
    struct stat info {};
    ASSERT_EQ(::stat(kitFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the kit is readable by its owner only";
    EXPECT_NE(suggestedName.find(".pdf"), std::string::npos);
    kitView->confirmation()->click();
    ASSERT_TRUE(kitView->finishButton()->isEnabled());
    kitView->finishButton()->click();
    ASSERT_NE(waitFor<AccountAddressStepView>(), nullptr) << "the open vault's form follows the kit";
    EXPECT_EQ(model->phase.get(), Phase::unlocked());
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), std::nullopt);

    // The settings pane's Sign Out.
    run(model->signOut());
    EXPECT_EQ(model->phase.get(), Phase::signedOut());

    // Computer B knows nothing of the account: no session, no Secret Key, no vault-key copy.
    store = std::make_shared<InMemoryAccountSessionStore>();
    copies = std::make_shared<RecordingVaultKeyStore>();
    secretKeys = AccountSecretKeyStore::inMemory();
    restartComputer();
    openWindow();
    auto* addressStep = waitFor<AccountAddressStepView>();
    ASSERT_NE(addressStep, nullptr);
    type(addressStep->emailField(), QString::fromStdString(address));
    pressReturn(addressStep->emailField());
    auto* signIn = waitFor<AccountCredentialsStepView>();
    ASSERT_NE(signIn, nullptr);
    ASSERT_TRUE(signIn->secretKeyField()->isVisible()) << "a computer without the Secret Key asks for it";
    EXPECT_FALSE(signIn->submitBar()->primaryButton()->isEnabled());

    // "Use Emergency Kit PDF…" with the kit saved on computer A, read through the kit reader.
    chosenFile = kitFile;
    signIn->secretKeyField()->useKitButton()->click();
    ASSERT_TRUE(settle([&] { return !model->signIn().secretKeyInput.get().empty(); }))
        << model->errorMessage.get().value_or("");
    EXPECT_EQ(model->signIn().secretKeyInput.get(), *kitSecretKey);
    EXPECT_EQ(signIn->secretKeyField()->field()->text().toStdString(), *kitSecretKey);
    type(signIn->passwordField(), password);
    ASSERT_TRUE(signIn->submitBar()->primaryButton()->isEnabled());
    pressReturn(signIn->passwordField());
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }))
        << model->errorMessage.get().value_or("no error line");

    // A restart of computer B that finds no copy of the vault key: the vault is locked, and the
    // master password alone opens it, the Secret Key being kept here since the sign-in.
    copies = std::make_shared<RecordingVaultKeyStore>();
    restartComputer();
    openWindow();
    auto* locked = waitFor<AccountUnlockFormView>();
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(model->phase.get(), Phase::locked(address));
    EXPECT_FALSE(locked->submitBar()->primaryButton()->isEnabled()) << "nothing typed yet";
    type(locked->passwordField(), password);
    ASSERT_TRUE(locked->submitBar()->primaryButton()->isEnabled());
    locked->submitBar()->primaryButton()->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }))
        << model->errorMessage.get().value_or("no error line");
    EXPECT_EQ(cancels, 0);
}

// A forgotten master password: the recovery through the window shows a kit that says the earlier
// kit's Secret Key stopped working, and on a third computer the earlier kit's PDF no longer signs
// in with the new password while the new kit's does.
TEST_F(AccountRoad, AfterARecoveryOnlyTheNewKitSignsInOnAThirdComputer) {
    const std::string address = "ines@velmora.test";
    const QString password = QStringLiteral("a quiet harbour at dawn 1987");
    const QString newPassword = QStringLiteral("lanterns over the river in june");
    newAccount(address);

    // Computer A sets the account up and saves its first kit.
    openWindow();
    auto* setup = waitFor<AccountMasterPasswordFormView>();
    ASSERT_NE(setup, nullptr);
    type(setup->passwordField(), password);
    type(setup->confirmField(), password);
    setup->submitBar()->primaryButton()->click();
    auto* firstKit = waitFor<RecoveryKitView>();
    ASSERT_NE(firstKit, nullptr);
    EXPECT_FALSE(firstKit->replacedNotice()->isVisible()) << "a kit of new keys replaces nothing";
    const std::string recoveryKey = model->recoveryKit().recoveryKeyHex.get().value_or("");
    const std::string firstSecretKey = model->recoveryKit().recoveryKitSecretKey.get().value_or("");
    firstKit->saveButton()->click();
    settle();
    const std::filesystem::path earlierKit = folder.path() / "Earlier Kit.pdf";
    std::filesystem::rename(folder.path() / "Kit.pdf", earlierKit);
    firstKit->confirmation()->click();
    firstKit->finishButton()->click();
    ASSERT_TRUE(settle([this] { return !model->recoveryKit().recoveryKeyHex.get().has_value(); }));

    // A restart finds no copy of the vault key; the password is forgotten: recovery from the
    // locked screen with the mailed code and the Recovery Key off the first kit.
    copies = std::make_shared<RecordingVaultKeyStore>();
    restartComputer();
    openWindow();
    auto* locked = waitFor<AccountUnlockFormView>();
    ASSERT_NE(locked, nullptr);
    locked->forgotPasswordButton()->click();
    auto* recovery = waitFor<AccountRecoveryFormView>();
    ASSERT_NE(recovery, nullptr);
    recovery->submitBar()->primaryButton()->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::recoveryRedeem(); }))
        << model->errorMessage.get().value_or("no error line");
    recovery = waitFor<AccountRecoveryFormView>();
    const std::optional<std::string> code = service->lastCode(address, "password-reset");
    ASSERT_TRUE(code.has_value());
    ASSERT_TRUE(settle([&] { return recovery->codeField()->isVisible(); }));
    type(recovery->codeField(), QString::fromStdString(*code));
    pressReturn(recovery->codeField());
    ASSERT_TRUE(settle([&] { return recovery->recoveryKeyField()->isVisible(); }));
    // One digit typed wrong: the key's own step says so, before a new password is asked for.
    std::string mistyped = EmergencyKitDocument::grouped(recoveryKey);
    mistyped[11] = mistyped[11] == '7' ? '8' : '7';
    type(recovery->recoveryKeyField(), QString::fromStdString(mistyped));
    pressReturn(recovery->recoveryKeyField());
    ASSERT_TRUE(settle([&] { return recovery->errorLine()->isVisible(); }));
    EXPECT_EQ(recovery->errorLine()->text().toStdString(),
              "That recovery key doesn't match this account. Check your Emergency Kit and try again.");
    EXPECT_TRUE(recovery->recoveryKeyField()->isVisible()) << "still on the key's step";
    EXPECT_FALSE(recovery->newPasswordField()->isVisible());
    // Corrected, the same code takes it.
    recovery->recoveryKeyField()->selectAll();
    type(recovery->recoveryKeyField(), QString::fromStdString(EmergencyKitDocument::grouped(recoveryKey)));
    pressReturn(recovery->recoveryKeyField());
    ASSERT_TRUE(settle([&] { return recovery->newPasswordField()->isVisible(); }))
        << model->errorMessage.get().value_or("no error line");
    type(recovery->newPasswordField(), newPassword);
    type(recovery->confirmPasswordField(), newPassword);
    pressReturn(recovery->confirmPasswordField());

    auto* newKit = waitFor<RecoveryKitView>();
    ASSERT_NE(newKit, nullptr) << model->errorMessage.get().value_or("no error line");
    EXPECT_TRUE(newKit->replacedNotice()->isVisible());
    EXPECT_EQ(newKit->replacedNotice()->accessibleName().toStdString(), RecoveryKitScreen::secretKeyReplacedNotice);
    EXPECT_FALSE(newKit->headlineLabel()->text().contains("won't be shown again"));
    EXPECT_EQ(model->recoveryKit().recoveryKeyHex.get(), recoveryKey) << "the Recovery Key stays";
    EXPECT_NE(model->recoveryKit().recoveryKitSecretKey.get().value_or(firstSecretKey), firstSecretKey)
        << "the Secret Key is new";
    newKit->saveButton()->click();
    settle();
    const std::filesystem::path currentKit = folder.path() / "Kit.pdf";
    ASSERT_TRUE(std::filesystem::exists(currentKit));
    newKit->confirmation()->click();
    newKit->finishButton()->click();
    ASSERT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }));
    run(model->signOut());

    // A third computer that never saw the account: the earlier kit's Secret Key is refused with
    // the new password, the new kit's is taken.
    store = std::make_shared<InMemoryAccountSessionStore>();
    copies = std::make_shared<RecordingVaultKeyStore>();
    secretKeys = AccountSecretKeyStore::inMemory();
    restartComputer();
    openWindow();
    auto* addressStep = waitFor<AccountAddressStepView>();
    ASSERT_NE(addressStep, nullptr);
    type(addressStep->emailField(), QString::fromStdString(address));
    pressReturn(addressStep->emailField());
    for (const auto& [kitFile, opens] : {std::pair{earlierKit, false}, std::pair{currentKit, true}}) {
        SCOPED_TRACE(kitFile.filename().string());
        auto* signIn = waitFor<AccountCredentialsStepView>();
        ASSERT_NE(signIn, nullptr);
        model->signIn().secretKeyInput.set({});
        chosenFile = kitFile;
        signIn->secretKeyField()->useKitButton()->click();
        ASSERT_TRUE(settle([&] { return !model->signIn().secretKeyInput.get().empty(); }))
            << model->errorMessage.get().value_or("");
        erase(signIn->passwordField());
        type(signIn->passwordField(), newPassword);
        pressReturn(signIn->passwordField());
        if (opens) {
            EXPECT_TRUE(settle([this] { return model->phase.get() == Phase::unlocked(); }))
                << model->errorMessage.get().value_or("no error line");
        } else {
            EXPECT_TRUE(settle([this] { return model->errorMessage.get().has_value(); }));
            EXPECT_NE(model->phase.get(), Phase::unlocked());
        }
    }
}

} // namespace account_road
} // namespace velmora::testing
