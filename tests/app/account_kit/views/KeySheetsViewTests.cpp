// The Secret Key sheets over the real account model and the test account service: the reveal
// sheet shows, copies, saves and prints the revealed key and withdraws it whenever it ends; the
// add-Secret-Key sheet's flow; the help sheet's sections and link.

#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AddSecretKeySheet.hpp"
#include "app/account/views/RecoveryKitQRView.hpp"
#include "app/account/views/SecretKeyHelpSheet.hpp"
#include "app/account/views/SecretKeyRevealSheet.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "tests/app/account_kit/views/KitViewSupport.hpp"
// The screen monitor's dependencies have a field named like Qt's `signals` keyword.
#pragma push_macro("signals")
#undef signals
#include "tests/app/account_support/AccountKeysFixture.hpp"
#pragma pop_macro("signals")

#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace velmora {
namespace key_sheets_view_tests {

// These two make the single account of this file; in unlockedWithoutSecretKey the address also
// fixes the key derivation parameters, so address and password have to be used together.
constexpr const char* owner = "sheets@velmora.test";
constexpr const char* ownerPassword = "correct horse battery staple";

// The print dialogs open on `owner`: Qt's, from the print dialog library the program loads (this
// program does not link Qt Print Support).
QList<QDialog*> printDialogsOf(const QWidget& owner) {
    QList<QDialog*> found;
    // findChildren looks through the whole tree below the widget, and the class is compared by
    // name through Qt's meta-object, so no symbol of QPrintDialog is needed at link time.
    for (QDialog* dialog : owner.findChildren<QDialog*>()) {
        if (dialog->inherits("QPrintDialog")) found.push_back(dialog);
    }
    return found;
}

// The master password model as the settings pane hands it to its sheets: held through the view model.
std::shared_ptr<AccountMasterPasswordModel> masterPasswordOf(const std::shared_ptr<AccountViewModel>& model) {
    // This is the aliasing constructor of shared_ptr: the pointer aims at the part but counts as
    // an owner of the whole view model, so a sheet that holds it keeps the view model alive too.
    return {model, &model->masterPassword()};
}

class KeySheetsTest : public testing::AccountKeysOverService {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    // The revealed key of an unlocked account with a master password, as the model hands it out.
    AccountSecretKeyModel::RevealedSecretKey reveal() {
        unlockedWithMasterPassword(owner, ownerPassword);
        // The kit is cleared from the model before the reveal, so what a test then finds in the
        // model comes from the reveal alone.
        AccountViewModelArrangement(*model).clearRecoveryKit();
        run(model->secretKey().revealCurrentSecretKey());
        // EXPECT rather than ASSERT, because ASSERT can only stand in a function that returns
        // void. The value_or below then hands out an empty key, so a failed reveal shows up as
        // failed checks and not as an exception.
        EXPECT_TRUE(model->secretKey().revealedSecretKey.get().has_value());
        return model->secretKey().revealedSecretKey.get().value_or(AccountSecretKeyModel::RevealedSecretKey{});
    }
    // Builds a sheet whose effects on the outside world land in the fixture's fields: copies, file
    // names, printed pages and dismissals. Its callbacks capture the fixture, so a sheet must not
    // outlive the test body. Dismissing also goes on to the real model, which lets a test check
    // that the key is gone there.
    std::unique_ptr<SecretKeyRevealSheet> makeRevealSheet(const AccountSecretKeyModel::RevealedSecretKey& revealed) {
        auto sheet = std::make_unique<SecretKeyRevealSheet>(
            revealed, *monitor, main,
            [this](const std::string& text) {
                // The text is recorded before the answer is given, so a refused copy is counted in
                // copies as well.
                copies.push_back(text);
                return copyWorks;
            },
            [this] {
                ++dismissals;
                model->secretKey().dismissSecretKey();
            });
        sheet->performSavePDF = [this](const QString& suggested) {
            suggestedNames.push_back(suggested.toStdString());
            // An empty saveTo plays the user who cancels the file dialog; a path plays the one who
            // chose that file.
            return saveTo;
        };
        sheet->performPrint = [this](const AccountPrintPage& page, std::function<void(bool)> done) {
            printedPages.push_back(page.image());
            // The print is reported as done within the click itself, so a test can look at
            // printedPages right after it.
            done(true);
        };
        return sheet;
    }
    // An unlocked account made before Secret Keys: its vault opens with the password alone.
    void unlockedWithoutSecretKey(const std::string& address, const std::string& password) {
        // The order matters: the service gives out the account ID, which goes into both wrapped
        // keys and the commitment, and the profile can only be inserted with the access token that
        // signing in brings.
        const AccountKDFParams params = AccountKDFParams::forLogin(address);
        const PasswordKeys keys{params, Argon2idKDF().deriveMasterKey(password, params)};
        const std::string hashText = AccountCrypto::authHashString(keys.masterKey);
        const std::string accountID = service->createUser(address, hashText, true);
        syncWait(manager->signIn(address, hashText));
        // The same vault key is wrapped twice, once under the key from the password and once under
        // a new recovery key that is not kept, so a test can open this account only by its
        // password.
        const AccountProfile profile(params, AccountCrypto::wrapVaultKey(key, keys.kek(), accountID, 1),
                                     AccountCrypto::wrapVaultKey(key, AccountCrypto::generateRecoveryKey(), accountID, 1),
                                     std::nullopt, 1, AccountCrypto::vaultKeyCommitment(key, accountID));
        syncWait(stack->profiles->insert(profile, accountID, syncWait(manager->currentAccessToken(false))));
        keepStoredCopy(accountID);
        // The unlock goes through the restored session, so the sign-in, the profile and the stored
        // copy must all be in place by now.
        run(model->checkForRestoredSession());
        // A failure here returns from this helper only; the calling test runs on.
        ASSERT_EQ(model->phase.get(), AccountViewModel::Phase::unlocked());
    }
    // Events and main-executor tasks can set each other off. The first pass delivers what Qt has
    // queued, runUntilIdle runs the tasks that this posted, and the second pass delivers the
    // events those tasks posted in turn.
    void pump() {
        QCoreApplication::processEvents();
        main.runUntilIdle();
        QCoreApplication::processEvents();
    }

    testing::TemporaryFolder folder;
    // Starts empty, so a save counts as cancelled until a test sets a path. It keeps its value
    // from one click to the next.
    std::optional<std::filesystem::path> saveTo;
    std::vector<std::string> suggestedNames;
    std::vector<QImage> printedPages;
    std::vector<std::string> copies;
    bool copyWorks = true;
    int dismissals = 0;
};

TEST_F(KeySheetsTest, TheRevealSheetShowsAndCopiesTheKeyAndWithdrawsItWhenDone) {
    const AccountSecretKeyModel::RevealedSecretKey revealed = reveal();
    auto sheet = makeRevealSheet(revealed);
    sheet->show();
    // The text can't be selected with the mouse or keyboard, which leaves the copy button, and so
    // the copy hook, as the way to the clipboard.
    EXPECT_EQ(sheet->keyLabel()->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_TRUE(sheet->keyLabel()->accessibleName().startsWith("Secret Key: V1, "));
    EXPECT_TRUE(sheet->qrColumn()->isVisible());
    // The two images are compared pixel by pixel, which shows that the code holds the setup link
    // and not the bare key.
    EXPECT_EQ(sheet->qrView()->code(), RecoveryKitQRView::image(revealed.setupLink));

    sheet->copyKeyButton()->click();
    EXPECT_EQ(sheet->copyKeyButton()->text(), "Copied");
    // Time moves only by these calls. The link is copied at 600 ms, and from then on only its
    // button may read "Copied"; at 1800 ms, which is 1200 ms after that second copy, it has its
    // own text back too.
    main.advance(std::chrono::milliseconds(600));
    sheet->copyLinkButton()->click();
    EXPECT_EQ(copies, (std::vector<std::string>{revealed.secretKey, revealed.setupLink}));
    EXPECT_EQ(sheet->copyKeyButton()->text(), "Copy Secret Key");
    EXPECT_EQ(sheet->copyLinkButton()->text(), "Copied");
    main.advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(sheet->copyLinkButton()->text(), "Copy Setup Code Link");

    // A refused copy must not read as a success: the button keeps its usual text and the problem
    // line appears.
    copyWorks = false;
    sheet->copyKeyButton()->click();
    EXPECT_TRUE(sheet->problemLine()->isVisible());
    EXPECT_EQ(sheet->copyKeyButton()->text(), "Copy Secret Key");

    QTest::keyClick(sheet.get(), Qt::Key_Return); // Done
    // At least one dismissal is asked for, not exactly one: withdrawing the key a second time does
    // no harm, while missing it would leave the key in the model.
    EXPECT_GE(dismissals, 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
}

// However narrow the sheet, the key breaks between its groups: also where groups open with a digit,
// after which a "-" gives no break of its own.
TEST_F(KeySheetsTest, TheRevealedKeyWrapsOnlyBetweenGroups) {
    const AccountSecretKeyModel::RevealedSecretKey revealed = reveal();
    for (const std::string& key : {revealed.secretKey, std::string(testing::digitLedSecretKey)}) {
        SCOPED_TRACE(key);
        AccountSecretKeyModel::RevealedSecretKey shown = revealed;
        // Only the key is replaced, so the setup link still belongs to the account's own key; that
        // doesn't matter here because just the label is examined.
        shown.secretKey = key;
        auto sheet = makeRevealSheet(shown);
        // The sheet needn't be shown, since the check lays out the label's text itself, in the
        // label's font, at each width it tries.
        testing::expectSecretKeyBreaksOnlyBetweenGroups(*sheet->keyLabel(), key);
    }
}

TEST_F(KeySheetsTest, TheRevealSheetClosesWhileTheScreenIsWatched) {
    const AccountSecretKeyModel::RevealedSecretKey revealed = reveal();
    // Set before the sheet exists, so this half covers a screen that is already being watched when
    // the sheet opens; the second half covers a watch that starts later.
    screenObserved = true;
    auto watchedAtOnce = makeRevealSheet(revealed);
    watchedAtOnce->show();
    pump();
    EXPECT_FALSE(watchedAtOnce->isVisible());
    EXPECT_GE(dismissals, 1);
    EXPECT_FALSE(watchedAtOnce->qrColumn()->isVisible());
    EXPECT_TRUE(watchedAtOnce->qrView()->code().isNull()) << "no code is made for a watched screen";

    screenObserved = false;
    // Counted from zero again, so the last check can't be met by the first sheet's dismissal.
    dismissals = 0;
    auto later = makeRevealSheet(revealed);
    later->show();
    pump();
    // Shows that the sheet stays open on an unwatched screen, so the closing below is the work of
    // the change and not of the pump.
    ASSERT_TRUE(later->isVisible());
    screenObserved = true;
    // Changing the flag tells nobody; refresh makes the monitor look at it again, and the pump
    // then carries the news to the sheet.
    monitor->refresh();
    pump();
    EXPECT_FALSE(later->isVisible());
    EXPECT_GE(dismissals, 1);
}

TEST_F(KeySheetsTest, AWatchedScreenEndsThePrintDialogAndThenTheSheet) {
    auto sheet = makeRevealSheet(reveal());
    // Without the hook the sheet takes its real way of printing, which opens Qt's dialog.
    sheet->performPrint = nullptr;
    sheet->show();
    pump();
    sheet->printButton()->click();
    ASSERT_EQ(printDialogsOf(*sheet).size(), 1);
    // The dialog may be deleted while it is being closed. A QPointer turns null then, where a
    // plain pointer would dangle in the check below.
    QPointer<QDialog> dialog = printDialogsOf(*sheet).front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    sheet->printButton()->click(); // one dialog at a time
    EXPECT_EQ(printDialogsOf(*sheet).size(), 1);

    screenObserved = true;
    monitor->refresh();
    pump();
    // Both ends are accepted: a dialog already deleted, or one that is hidden and still waits for
    // its deletion.
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_GE(dismissals, 1);
    EXPECT_FALSE(model->secretKey().revealedSecretKey.get().has_value());
}

TEST_F(KeySheetsTest, TheSetupCodeSheetIsSavedForTheOwnerOnlyAndPrinted) {
    const AccountSecretKeyModel::RevealedSecretKey revealed = reveal();
    auto sheet = makeRevealSheet(revealed);
    sheet->show();
    sheet->saveButton()->click(); // cancelled
    EXPECT_EQ(sheet->openAlert(), nullptr);

    saveTo = folder.path() / "Velmora Setup Code.pdf";
    sheet->saveButton()->click();
    EXPECT_EQ(suggestedNames.back(), "Velmora Setup Code.pdf");
    // 0600 lets the owner read and write the file and gives group and others nothing.
    EXPECT_EQ(testing::fileMode(*saveTo), 0600);
    EXPECT_TRUE(testing::qpdfAccepts(*saveTo));
    EXPECT_EQ(sheet->openAlert(), nullptr);

    // The folder "gone" is never created, so the write fails with the system's "No such file or
    // directory", which the alert passes on.
    saveTo = folder.path() / "gone" / "sheet.pdf";
    sheet->saveButton()->click();
    ASSERT_NE(sheet->openAlert(), nullptr);
    EXPECT_EQ(sheet->openAlert()->windowTitle(), "Couldn't Save Setup Code Sheet");
    EXPECT_EQ(sheet->saveErrorMessage(), "The Setup Code sheet could not be saved: No such file or directory");

    sheet->printButton()->click();
    ASSERT_EQ(printedPages.size(), 1u);
    EXPECT_FALSE(printedPages[0].isNull());

    auto unseen = makeRevealSheet(revealed); // never shown: no window on screen
    // With no hook and no window on screen there is nothing for a print dialog to open on, so the
    // sheet points to saving instead.
    unseen->performPrint = nullptr;
    unseen->printButton()->click();
    EXPECT_EQ(unseen->printErrorMessage(),
              "Couldn't open the print panel. Use Save Setup Code Sheet\u2026 instead, and print the saved PDF from your "
              "PDF viewer.");
}

TEST_F(KeySheetsTest, TheSetupCodeSheetOfAKeyThatIsNotTheAddresssIsNotMade) {
    AccountSecretKeyModel::RevealedSecretKey wrong = reveal();
    // The key was made for the owner's address, so with another address beside it the pair no
    // longer matches.
    wrong.email = "someone.else@velmora.test";
    auto sheet = makeRevealSheet(wrong);
    saveTo = folder.path() / "sheet.pdf";
    sheet->saveButton()->click();
    // No file name was suggested, which shows that the PDF is made before the user is asked where
    // to put it.
    EXPECT_TRUE(suggestedNames.empty());
    EXPECT_EQ(sheet->saveErrorMessage(),
              "The Setup Code PDF could not be generated. Copy or write down the Secret Key shown above instead.");
    sheet->printButton()->click();
    EXPECT_TRUE(printedPages.empty());
    EXPECT_EQ(sheet->printErrorMessage(),
              "The Setup Code print page could not be prepared. Use Save Setup Code Sheet\u2026 or Copy Secret Key "
              "instead.");
}

TEST_F(KeySheetsTest, AddingASecretKeyAsksForTheMasterPasswordAndShowsTheNewKit) {
    unlockedWithoutSecretKey(owner, ownerPassword);
    // The error text is kept in the model, which several screens share, so a sheet has to tell its
    // own errors from one that was there before it opened.
    AccountViewModelArrangement(*model).setErrorMessage("left by another screen");
    AddSecretKeySheet sheet(masterPasswordOf(model), main, [this] { ++dismissals; });
    sheet.show();
    pump();
    EXPECT_FALSE(sheet.errorLine()->isVisible()) << "an error of another screen is not shown here";
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    // Return must not get round the disabled button: with an empty field it neither submits nor
    // closes.
    QTest::keyClick(sheet.passwordField(), Qt::Key_Return);
    pump();
    EXPECT_EQ(dismissals, 0);

    QTest::keyClicks(sheet.passwordField(), "not the password");
    ASSERT_TRUE(sheet.addButton()->isEnabled());
    sheet.addButton()->click();
    pump();
    EXPECT_FALSE(sheet.addButton()->isEnabled()) << "disabled while the model works";
    EXPECT_TRUE(sheet.isSpinning());
    // Waits for both signs, because the model may stop being busy before the sheet has drawn the
    // error.
    ASSERT_TRUE(
        runUntil([&] { return !model->masterPassword().masterPasswordBusy.get() && sheet.errorLine()->isVisible(); }));
    EXPECT_EQ(sheet.errorLine()->text(), "That current master password is incorrect.");
    // The wrong password stays in the field so that it can be corrected; the first edit, here a
    // backspace, takes the error away.
    EXPECT_EQ(sheet.passwordField()->text(), "not the password");
    QTest::keyClick(sheet.passwordField(), Qt::Key_Backspace);
    pump();
    EXPECT_FALSE(sheet.errorLine()->isVisible());

    sheet.passwordField()->setText(ownerPassword);
    QTest::keyClick(sheet.passwordField(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return dismissals == 1; }));
    // The typed password doesn't stay behind in the closed sheet.
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(model->recoveryKit().recoveryKeyHex.get().has_value()) << "the new kit is on show";
    EXPECT_TRUE(model->recoveryKit().recoveryKitSecretKey.get().has_value());
}

TEST_F(KeySheetsTest, EscapeEndsTheAddSheetAtAnyTime) {
    // No account is unlocked in this test, so closing must not depend on the state of the model.
    AddSecretKeySheet sheet(masterPasswordOf(model), main, [this] { ++dismissals; });
    sheet.show();
    QTest::keyClicks(sheet.passwordField(), "typed");
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(KeySheetsTest, TheHelpSheetListsWhereToLookAndHandsOverTheDeletionPage) {
    // Declared before the sheet, whose callback refers to it, so it is still there when the sheet
    // is destroyed.
    std::vector<std::string> opened;
    SecretKeyHelpSheet sheet(main, [&](const std::string& url) { opened.push_back(url); }, [this] { ++dismissals; });
    sheet.show();
    const auto headings = sheet.findChildren<DesignLabel*>("account.secret-key-help.heading");
    ASSERT_EQ(headings.size(), 4);
    EXPECT_EQ(headings.front()->text(), "1. On a computer you've signed in on before");
    EXPECT_EQ(headings.back()->text(), "If no computer or saved copy still has your Secret Key");
    // One divider fewer than headings: they stand between the sections, not after the last.
    EXPECT_EQ(sheet.findChildren<QFrame*>("account.secret-key-help.divider").size(), 3);
    EXPECT_EQ(sheet.deleteAccountLink()->text(), "Open velmora.app/delete-account/ \u2197");

    sheet.deleteAccountLink()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://velmora.app/delete-account/"});
    // Opening the page leaves the sheet up; only Return, just below, ends it.
    EXPECT_TRUE(sheet.isVisible());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(KeySheetsTest, PicturesOfTheSheetsInLightAndDark) {
    if (!testing::pictureFolder()) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const AccountSecretKeyModel::RevealedSecretKey revealed = reveal();
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        const std::string tone = scheme == ColorScheme::light ? "light" : "dark";
        auto shown = makeRevealSheet(revealed);
        testing::keepPicture(*shown, "reveal-" + tone);
        auto copied = makeRevealSheet(revealed);
        copied->show();
        copied->copyLinkButton()->click();
        saveTo = folder.path() / "gone" / "sheet.pdf";
        // The failed save leaves an alert open beside the "Copied" button. On an xcb session the
        // picture takes in the whole screen and so the alert; elsewhere it is the sheet's own
        // drawing.
        copied->saveButton()->click();
        testing::keepPicture(*copied, "reveal-error-" + tone);

        AddSecretKeySheet empty(masterPasswordOf(model), main, [] {});
        testing::keepPicture(empty, "add-secret-key-empty-" + tone);
        AddSecretKeySheet failed(masterPasswordOf(model), main, [] {});
        failed.show();
        QTest::keyClicks(failed.passwordField(), "wrong password");
        // Set only after the sheet is shown and the password typed, because an older error is not
        // shown and typing clears one.
        AccountViewModelArrangement(*model).setErrorMessage("That current master password is incorrect.");
        pump();
        EXPECT_TRUE(failed.errorLine()->isVisible());
        testing::keepPicture(failed, "add-secret-key-error-" + tone);

        SecretKeyHelpSheet help(main, [](const std::string&) {}, [] {});
        testing::keepPicture(help, "help-" + tone);
    }
    // The palette belongs to the whole application, so the light one is put back for the tests
    // that run after this.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace key_sheets_view_tests
} // namespace velmora
