// The Emergency Kit screen as the user meets it: what it shows for each kind of account, its
// save, print and copy, and that it lets the user go only after an export and the tick.

#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/RecoveryKitQRView.hpp"
#include "app/account/views/RecoveryKitView.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/account_kit/views/KitViewSupport.hpp"

#include <QCheckBox>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPushButton>

#include <chrono>

namespace velmora {
namespace recovery_kit_view_tests {

const std::string address = "kit@velmora.test";
// Two different keys of 64 hex digits. Handing a view the second one is what makes a kit count as
// new.
const std::string recoveryHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string otherHex = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

class RecoveryKitViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    std::unique_ptr<RecoveryKitView> makeView(std::optional<std::string> secretKey, bool hasMasterPassword,
                                              std::string email = address, bool withSheet = true) {
        // Stays empty when withSheet is false, which gives a view that can't offer the master
        // password sheet.
        RecoveryKitView::MasterPasswordSheetFactory factory;
        if (withSheet) {
            factory = [this](std::function<void()> onDismiss) {
                // The view's own way of closing the sheet is kept, so a test can end the sheet
                // when it likes by calling dismissSheet.
                dismissSheet = std::move(onDismiss);
                ++sheetsBuilt;
                // A plain label stands in for the sheet. It has no parent and the fixture keeps no
                // pointer to it, so the view has to take it over.
                auto* sheet = new QLabel(QStringLiteral("master password sheet"));
                return static_cast<QWidget*>(sheet);
            };
        }
        auto view = std::make_unique<RecoveryKitView>(
            recoveryHex, std::move(email), std::move(secretKey), hasMasterPassword, [this] { ++saved; }, main,
            [this](const std::string& text) {
                copies.push_back(text);
                return copyWorks;
            },
            std::move(factory));
        view->performSavePDF = [this](const QString& suggested) {
            suggestedNames.push_back(suggested.toStdString());
            return saveTo;
        };
        view->performPrint = [this](const AccountPrintPage& page, std::function<void(bool)> done) {
            printedPages.push_back(page.image());
            lastPage = page;
            // The answer is held back rather than given at once, so a test can decide how the
            // dialog ends and change the kit in the meantime.
            printDone = std::move(done);
        };
        return view;
    }

    // Nothing timed happens until a test advances this executor, which makes the passing of the
    // "Copied" text exact.
    ManualExecutor main;
    testing::TemporaryFolder folder;
    std::optional<std::filesystem::path> saveTo;
    std::vector<std::string> suggestedNames;
    std::vector<QImage> printedPages;
    std::optional<AccountPrintPage> lastPage;
    std::function<void(bool)> printDone;
    std::vector<std::string> copies;
    bool copyWorks = true;
    int saved = 0;
    int sheetsBuilt = 0;
    std::function<void()> dismissSheet;
    // Made for the fixture's address, because the setup link and the PDF need a key that belongs
    // to the address on the kit.
    const std::string secretKey = AccountSecretKey::generate(address);
};

TEST_F(RecoveryKitViewTest, WhatTheScreenShowsFollowsTheAccount) {
    // One kind of account and what the screen must show for it; hasMasterPassword and
    // withSecretKey vary on their own, so neither may be inferred from the other.
    struct Case {
        const char* name;
        bool withSecretKey;
        std::string email;
        bool hasMasterPassword;
        const char* headlineOpening;
        const char* qrLabel;
        bool offersMasterPassword;
    };
    const char* linkLabel = "Setup Code QR for signing in on another computer";
    const char* keyLabel = "QR code containing your Recovery Key";
    // The headline goes by the master password first: the fourth account has a Secret Key, yet it
    // gets the provider's headline. The QR code holds the setup link only when both the key and
    // the address are there, so the fifth account, with an empty address, falls back to the
    // Recovery Key.
    const Case cases[] = {
        {"master password and Secret Key", true, address, true, "This kit holds your Secret Key", linkLabel, false},
        {"master password, no Secret Key", false, address, true, "If you forget your master password", keyLabel, false},
        {"provider account", false, address, false, "Signing in proves who you are", keyLabel, true},
        {"Secret Key, no master password", true, address, false, "Signing in proves who you are", linkLabel, true},
        {"Secret Key, address withheld", true, "", true, "This kit holds your Secret Key", keyLabel, false},
    };
    for (const Case& c : cases) {
        auto view = makeView(c.withSecretKey ? std::optional(secretKey) : std::nullopt, c.hasMasterPassword, c.email);
        view->show();
        EXPECT_TRUE(view->headlineLabel()->text().startsWith(QString::fromUtf8(c.headlineOpening))) << c.name;
        EXPECT_EQ(view->secretKeyRow()->isVisible(), c.withSecretKey) << c.name;
        EXPECT_TRUE(view->qrView()->isVisible()) << c.name;
        EXPECT_EQ(view->qrView()->accessibleName().toStdString(), c.qrLabel) << c.name;
        EXPECT_EQ(view->addMasterPasswordButton()->isVisible(), c.offersMasterPassword) << c.name;
        // The label shows the 64 digits as sixteen groups of four; the digits themselves are
        // unchanged.
        EXPECT_EQ(view->recoveryKeyLabel()->text().toStdString(),
                  "0011 2233 4455 6677 8899 aabb ccdd eeff 0011 2233 4455 6677 8899 aabb ccdd eeff")
            << c.name;
    }
    // The code of a kit without a link is the Recovery Key's 64 digits as they are.
    auto plain = makeView(std::nullopt, true);
    EXPECT_EQ(plain->qrView()->code(), RecoveryKitQRView::image(recoveryHex));
    auto linked = makeView(secretKey, true);
    // make gives an optional, which can be dereferenced here because the key was generated for
    // this address.
    EXPECT_EQ(linked->qrView()->code(), RecoveryKitQRView::image(*SetupCodeLink::make(address, secretKey)));
}

// Each key and the QR code carry a name that says what they are, so the code is not taken for
// the Recovery Key beside it; the Secret Key wraps only between its groups.
TEST_F(RecoveryKitViewTest, TheKeysAndTheCodeAreNamed) {
    // The title above the Recovery Key is the same in both cases; only the caption under the code
    // changes with what the code holds.
    struct Case {
        const char* name;
        std::optional<std::string> secretKey;
        const char* caption;
    };
    const Case cases[] = {
        {"the code holds the setup link", secretKey, "Setup Code\nyour email and Secret Key"},
        {"the code holds the Recovery Key", std::nullopt, "Recovery Key"},
    };
    for (const Case& c : cases) {
        auto view = makeView(c.secretKey, true);
        view->show();
        EXPECT_TRUE(view->recoveryKeyTitle()->isVisible()) << c.name;
        EXPECT_EQ(view->recoveryKeyTitle()->text(), "Recovery Key") << c.name;
        EXPECT_TRUE(view->qrCaption()->isVisible()) << c.name;
        EXPECT_EQ(view->qrCaption()->text().toStdString(), c.caption) << c.name;
    }
    for (const std::string& key : {secretKey, std::string(testing::digitLedSecretKey)}) {
        SCOPED_TRACE(key);
        auto view = makeView(key, true);
        // The digit-led key was not generated for this address, which is no hindrance: only the
        // label's text and font are used.
        testing::expectSecretKeyBreaksOnlyBetweenGroups(*view->secretKeyLabel(), key);
    }
}

// A kit after a recovery: the Secret Key is new and the Recovery Key is the one just typed, so the
// screen says the earlier kit no longer signs in and calls nothing new that is not.
TEST_F(RecoveryKitViewTest, AKitAfterARecoverySaysTheEarlierKitNoLongerSignsIn) {
    auto view = makeView(secretKey, true);
    view->show();
    // A view starts as a kit of new keys; the recovery wording comes only from setAfterRecovery,
    // which works on a view that is already shown.
    EXPECT_FALSE(view->replacedNotice()->isVisible());
    view->setAfterRecovery(true);
    EXPECT_TRUE(view->replacedNotice()->isVisible());
    EXPECT_EQ(view->replacedNotice()->accessibleName().toStdString(), RecoveryKitScreen::secretKeyReplacedNotice);
    EXPECT_TRUE(view->headlineLabel()->text().startsWith("This kit holds your new Secret Key"));
    EXPECT_FALSE(view->headlineLabel()->text().contains("won't be shown again"));
    // The kit on paper and the copied kit say it too; a kit of new keys replaces nothing.
    const std::string replaces = "This kit replaces your earlier Emergency Kit.";
    saveTo = folder.path() / "after-reset.pdf";
    view->saveButton()->click();
    view->copyButton()->click();
    ASSERT_EQ(copies.size(), 1u);
    // A PDF writes a text string between parentheses, so the opening one in the search means that
    // the notice starts a string of its own in the page.
    EXPECT_NE(testing::readText(*saveTo).find("(" + replaces), std::string::npos);
    EXPECT_NE(copies[0].find(replaces), std::string::npos) << copies[0];
    view->setAfterRecovery(false);
    EXPECT_FALSE(view->replacedNotice()->isVisible());
    EXPECT_TRUE(view->headlineLabel()->text().contains("won't be shown again"));
    // A second file, so the search below can't meet the notice that was saved in the first.
    saveTo = folder.path() / "new-keys.pdf";
    view->saveButton()->click();
    // Lets the first copy's "Copied" state pass before the button is used again.
    main.advance(std::chrono::milliseconds(1200));
    view->copyButton()->click();
    ASSERT_EQ(copies.size(), 2u);
    // The title is looked for first: it shows that the text of this PDF can be searched, without
    // which not finding the notice would prove nothing.
    EXPECT_NE(testing::readText(*saveTo).find("(Velmora Emergency Kit)"), std::string::npos);
    EXPECT_EQ(testing::readText(*saveTo).find(replaces), std::string::npos);
    EXPECT_EQ(copies[1].find(replaces), std::string::npos);
}

TEST_F(RecoveryKitViewTest, TheCodeOnScreenReadsBackAsItsText) {
    if (!testing::toolInstalled("zbarimg")) GTEST_SKIP() << "zbarimg is not installed";
    const std::string link = *SetupCodeLink::make(address, secretKey);
    for (const std::string& text : {recoveryHex, link}) {
        const QImage code = RecoveryKitQRView::image(text);
        ASSERT_FALSE(code.isNull());
        // The width is a whole number of pixelScale steps, so no module of the code is drawn with
        // a fraction of a pixel.
        EXPECT_EQ(code.width() % RecoveryKitQRView::pixelScale, 0);
        const std::filesystem::path png = folder.path() / "code.png";
        ASSERT_TRUE(code.save(QString::fromStdString(png.string())));
        const std::filesystem::path out = folder.path() / "code.txt";
        // With --raw zbarimg prints the bare text without the kind of code in front; it ends it
        // with a line break, hence the "\n" in the comparison.
        ASSERT_EQ(testing::run("zbarimg -q --raw " + testing::shellQuoted(png) + " > " + testing::shellQuoted(out)), 0);
        EXPECT_EQ(testing::readText(out), text + "\n");
    }
    // Empty text gives a null image and not a code that holds nothing.
    EXPECT_TRUE(RecoveryKitQRView::image("").isNull());
}

TEST_F(RecoveryKitViewTest, ASavedKitIsASoundPDFOnlyTheOwnerCanReadAndUnlocksTheConfirmation) {
    auto view = makeView(secretKey, true);
    view->show();
    // The way out has two locks: an export enables the tick box, and the tick enables the finish
    // button. The test tries each one too early before it opens it.
    EXPECT_FALSE(view->confirmation()->isEnabled());
    EXPECT_FALSE(view->finishButton()->isEnabled());
    EXPECT_TRUE(view->exportFirstNote()->isVisible());
    EXPECT_NE(qobject_cast<BrandProminentButton*>(view->saveButton()), nullptr) << "Save PDF… leads before an export";
    view->confirmation()->click(); // disabled: no tick before an export
    EXPECT_FALSE(view->exportState().hasConfirmedSaved());

    saveTo = folder.path() / "Velmora Emergency Kit.pdf";
    // With the mask at 0 the file's mode can come only from the code that creates it. Under a mask
    // of 077 a file asked for with 0666 would end up as 0600 as well, and the check would pass for
    // the wrong reason. The mask belongs to the whole process, so it is put back right after the
    // click.
    const mode_t mask = ::umask(0);
    view->saveButton()->click();
    ::umask(mask);
    EXPECT_EQ(suggestedNames, std::vector<std::string>{"Velmora Emergency Kit.pdf"});
    EXPECT_EQ(testing::fileMode(*saveTo), 0600);
    EXPECT_TRUE(testing::qpdfAccepts(*saveTo));
    // rfind with position 0 can match only at the very start, so this asks whether the file begins
    // with "%PDF-".
    EXPECT_EQ(testing::readText(*saveTo).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(view->openAlert(), nullptr);

    EXPECT_FALSE(view->exportFirstNote()->isVisible());
    // An object can't change its class, so after the export saveButton gives a different button.
    // Ask the view for it each time and don't keep the pointer across an export.
    EXPECT_EQ(qobject_cast<BrandProminentButton*>(view->saveButton()), nullptr);
    EXPECT_TRUE(view->saveButton()->isVisible());
    EXPECT_TRUE(view->confirmation()->isEnabled());
    EXPECT_FALSE(view->finishButton()->isEnabled());
    // An export without the tick is not enough: this click must not reach the callback that counts
    // in saved.
    view->finishButton()->click();
    EXPECT_EQ(saved, 0);
    view->confirmation()->click();
    ASSERT_TRUE(view->finishButton()->isEnabled());
    view->finishButton()->click();
    EXPECT_EQ(saved, 1);
}

TEST_F(RecoveryKitViewTest, ACancelledSaveChangesNothingAndAFailedOneSaysWhy) {
    auto view = makeView(std::nullopt, true);
    view->show();
    view->saveButton()->click(); // the dialog was cancelled
    // The one suggested name shows that the dialog was reached, so the unchanged state below comes
    // from cancelling and not from a PDF that failed.
    EXPECT_EQ(suggestedNames.size(), 1u);
    EXPECT_EQ(view->openAlert(), nullptr);
    EXPECT_FALSE(view->exportState().hasExportedKit());

    // The missing folder makes the write itself fail, after a path was chosen; the kit then
    // doesn't count as exported.
    saveTo = folder.path() / "no such folder" / "kit.pdf";
    view->saveButton()->click();
    ASSERT_NE(view->openAlert(), nullptr);
    EXPECT_EQ(view->openAlert()->windowTitle(), "Couldn't Save Emergency Kit");
    EXPECT_EQ(view->openAlert()->text(), "The Emergency Kit could not be saved: No such file or directory");
    EXPECT_EQ(view->saveErrorMessage(), "The Emergency Kit could not be saved: No such file or directory");
    EXPECT_FALSE(view->exportState().hasExportedKit());
    EXPECT_FALSE(view->confirmation()->isEnabled());
    // Closing the alert by its button also clears the message behind it, so a later look at the
    // view finds no old error.
    view->openAlert()->buttons().front()->click();
    EXPECT_EQ(view->saveErrorMessage(), std::nullopt);
}

TEST_F(RecoveryKitViewTest, AKitThatCannotBeWrittenIsReportedForSaveAndPrint) {
    // A Secret Key of another account: the writer refuses to put it on this account's kit.
    auto view = makeView(AccountSecretKey::generate("someone.else@velmora.test"), true);
    view->show();
    saveTo = folder.path() / "kit.pdf";
    view->saveButton()->click();
    EXPECT_TRUE(suggestedNames.empty()) << "no dialog without a PDF";
    // The PDF is refused before a path is asked for, so the path set above is never written to.
    EXPECT_FALSE(std::filesystem::exists(*saveTo));
    ASSERT_NE(view->openAlert(), nullptr);
    EXPECT_EQ(view->openAlert()->text().toStdString(),
              "The Emergency Kit PDF could not be generated. Use Print\u2026 or Copy instead \u2014 your Recovery Key is "
              "still shown above.");

    // Printing draws on the same document and fails for the same reason, but its message names
    // another way out than the save's.
    view->printButton()->click();
    EXPECT_TRUE(printedPages.empty());
    ASSERT_NE(view->openAlert(), nullptr);
    EXPECT_EQ(view->openAlert()->windowTitle(), "Couldn't Print Emergency Kit");
    // Here the advice is to save, while the failed save advised Print or Copy: each message names
    // the ways other than the one that just failed.
    EXPECT_EQ(view->printErrorMessage(), "The Emergency Kit print page could not be prepared. Use Save PDF\u2026 instead.");
    EXPECT_EQ(view->saveErrorMessage(), std::nullopt) << "the save alert went when the print alert came";
}

TEST_F(RecoveryKitViewTest, APrintCountsOnlyWhenItRanForTheKitOnShow) {
    auto view = makeView(secretKey, true);
    view->show();
    view->printButton()->click();
    ASSERT_EQ(printedPages.size(), 1u);
    // The page is the kit's own: a US Letter page drawn from the PDF.
    EXPECT_NEAR(double(printedPages[0].width()) / printedPages[0].height(), 612.0 / 792.0, 0.01);
    {
        const std::filesystem::path paper = folder.path() / "printed.pdf";
        // A PDF writer takes the place of the printer: both are paged paint devices, so printOn
        // draws on it as it would on paper.
        QPdfWriter writer(QString::fromStdString(paper.string()));
        writer.setPageSize(QPageSize(QPageSize::Letter));
        EXPECT_TRUE(lastPage->printOn(writer));
        EXPECT_TRUE(testing::qpdfAccepts(paper));
    }
    // Answering false plays a dialog that was closed without printing: no export and no alert.
    printDone(false); // cancelled
    EXPECT_FALSE(view->exportState().hasExportedKit());
    EXPECT_EQ(view->openAlert(), nullptr);

    view->printButton()->click();
    view->setKit(otherHex, address, secretKey); // a new kit arrived while the dialog was up
    // This answer belongs to the page of the earlier kit. Were it counted, the user could confirm
    // a Recovery Key that was never put on paper.
    printDone(true);
    EXPECT_FALSE(view->exportState().hasExportedKit());

    // The same click, now answered while its own kit is still on show, does count.
    view->printButton()->click();
    printDone(true);
    EXPECT_TRUE(view->exportState().hasExportedKit());
    EXPECT_TRUE(view->confirmation()->isEnabled());
}

TEST_F(RecoveryKitViewTest, WithoutAWindowOnScreenPrintingSaysToUseTheSavedPDF) {
    auto view = makeView(std::nullopt, true);
    // Without the hook the view takes its real way of printing, and as it was never shown there is
    // no window for the dialog.
    view->performPrint = nullptr;
    view->printButton()->click();
    ASSERT_NE(view->openAlert(), nullptr);
    EXPECT_EQ(view->printErrorMessage(),
              "Couldn't open the print panel. Use Save PDF\u2026 or Copy instead, and print the saved PDF from your PDF "
              "viewer.");
}

TEST_F(RecoveryKitViewTest, CopyingGoesThroughTheHookAndIsNoExport) {
    auto view = makeView(secretKey, true);
    view->show();
    view->copyButton()->click();
    ASSERT_EQ(copies.size(), 1u);
    // The copied text carries the Recovery Key in groups, as grouped writes it, and not as one run
    // of digits.
    EXPECT_NE(copies[0].find(EmergencyKitDocument::grouped(recoveryHex)), std::string::npos);
    EXPECT_NE(copies[0].find(secretKey), std::string::npos);
    EXPECT_EQ(view->copyButton()->text(), "Copied");
    // The clipboard doesn't last, so a copy leaves the tick box disabled; only a saved or printed
    // kit opens it.
    EXPECT_FALSE(view->confirmation()->isEnabled());
    main.advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(view->copyButton()->text(), "Copy");

    copyWorks = false;
    view->copyButton()->click();
    EXPECT_EQ(view->copyButton()->text(), "Copy");
    EXPECT_TRUE(view->problemLine()->isVisible());
    EXPECT_EQ(view->problemLine()->text().toStdString(),
              "The Emergency Kit couldn't be copied. Use Save PDF\u2026 or Print\u2026 instead.");
    // The next copy that works takes the problem line away again.
    copyWorks = true;
    view->copyButton()->click();
    EXPECT_FALSE(view->problemLine()->isVisible());

    // Built without makeView to pass no copy hook at all: the button must then report a failed
    // copy and not call an empty function.
    auto unhooked = std::make_unique<RecoveryKitView>(recoveryHex, address, std::nullopt, true, [] {}, main, nullptr,
                                                      nullptr);
    unhooked->show();
    unhooked->copyButton()->click();
    EXPECT_TRUE(unhooked->problemLine()->isVisible());
}

TEST_F(RecoveryKitViewTest, ANewRecoveryKeyStartsTheExportOverAndRedrawsTheCode) {
    auto view = makeView(std::nullopt, true);
    view->show();
    saveTo = folder.path() / "kit.pdf";
    view->saveButton()->click();
    view->confirmation()->click();
    ASSERT_TRUE(view->finishButton()->isEnabled());
    // Both are taken before the kit changes, to compare with what the view holds afterwards.
    const Date firstShown = view->generatedAt();
    const QImage firstCode = view->qrView()->code();

    // A different Recovery Key makes the earlier export worthless, so the export, the tick and the
    // finish button all go back to the start.
    view->setKit(otherHex, address, std::nullopt);
    EXPECT_FALSE(view->exportState().hasExportedKit());
    EXPECT_FALSE(view->confirmation()->isChecked());
    EXPECT_FALSE(view->confirmation()->isEnabled());
    EXPECT_FALSE(view->finishButton()->isEnabled());
    EXPECT_TRUE(view->exportFirstNote()->isVisible());
    // Not earlier, rather than later: the two times may be equal when the clock has not moved on
    // between them.
    EXPECT_GE(view->generatedAt().timeIntervalSinceReferenceDate(), firstShown.timeIntervalSinceReferenceDate());
    EXPECT_NE(view->qrView()->code(), firstCode);
    EXPECT_EQ(view->kitSpec().recoveryKeyHex, otherHex);

    // A Secret Key added later redraws the code and keeps the export.
    view->saveButton()->click();
    // The Recovery Key is the same as in the export just made, so that export still counts
    // although the Secret Key is new to the kit.
    view->setKit(otherHex, address, secretKey);
    EXPECT_TRUE(view->exportState().hasExportedKit());
    EXPECT_EQ(view->qrView()->accessibleName(), "Setup Code QR for signing in on another computer");
}

TEST_F(RecoveryKitViewTest, TheMasterPasswordSheetTakesThePlaceOfTheKitAndGivesItBack) {
    auto view = makeView(std::nullopt, false);
    view->show();
    // The kit is exported first, so the test can see that the detour through the master password
    // sheet doesn't lose it.
    saveTo = folder.path() / "kit.pdf";
    view->saveButton()->click();
    view->addMasterPasswordButton()->click();
    EXPECT_EQ(sheetsBuilt, 1);
    EXPECT_TRUE(view->showsMasterPasswordSheet());
    EXPECT_FALSE(view->finishButton()->isVisible());
    // Ends the sheet as the sheet itself would, through the callback the factory was given.
    dismissSheet();
    EXPECT_FALSE(view->showsMasterPasswordSheet());
    EXPECT_TRUE(view->finishButton()->isVisible());
    EXPECT_TRUE(view->exportState().hasExportedKit());

    // The model reports the new master password: the offer goes, the headline follows.
    view->setHasMasterPassword(true);
    EXPECT_FALSE(view->addMasterPasswordButton()->isVisible());
    EXPECT_TRUE(view->headlineLabel()->text().startsWith("If you forget your master password"));

    // The same account with no sheet factory: the button is still offered, but pressing it
    // explains and leaves the kit in place.
    auto without = makeView(std::nullopt, false, address, false);
    without->show();
    without->addMasterPasswordButton()->click();
    EXPECT_FALSE(without->showsMasterPasswordSheet());
    EXPECT_TRUE(without->problemLine()->isVisible());
    EXPECT_TRUE(without->problemLine()->text().startsWith("Adding a master password isn't available here."));
}

TEST_F(RecoveryKitViewTest, PicturesInLightAndDarkBeforeAndAfterSavingAndInError) {
    if (!testing::pictureFolder()) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        const std::string tone = scheme == ColorScheme::light ? "light" : "dark";
        // As wide as the account window that shows it.
        const int width = DesignStyle::points(accountWindowWidth);
        auto fresh = makeView(std::nullopt, false);
        // The kit's text wraps, so its height follows from its width and has to be worked out for
        // the width just chosen.
        fresh->setFixedSize(width, fresh->heightForWidth(width)); // as the account window sizes it
        testing::keepPicture(*fresh, "kit-provider-" + tone);
        auto filled = makeView(secretKey, true);
        filled->setFixedSize(width, filled->heightForWidth(width)); // as the account window sizes it
        // The saved kit lands beside the pictures, to be looked at too.
        saveTo = std::filesystem::path(testing::pictureFolder()) / ("kit-" + tone + ".pdf");
        // Exported, ticked and copied in this order, because the tick box takes a click only after
        // the export.
        filled->saveButton()->click();
        filled->confirmation()->click();
        filled->copyButton()->click();
        testing::keepPicture(*filled, "kit-saved-" + tone);
        auto recovered = makeView(secretKey, true);
        recovered->setAfterRecovery(true);
        recovered->setFixedSize(width, recovered->heightForWidth(width)); // as the account window sizes it
        testing::keepPicture(*recovered, "kit-after-recovery-" + tone);
        auto failing = makeView(secretKey, true);
        failing->setFixedSize(width, failing->heightForWidth(width)); // as the account window sizes it
        saveTo = folder.path() / "missing" / "kit.pdf";
        // Refused for this one click, which brings up the problem line; the failed save below adds
        // its alert, so one picture shows both errors.
        copyWorks = false;
        failing->copyButton()->click();
        copyWorks = true;
        failing->show();
        failing->saveButton()->click();
        // The account window grows with the error line (its layout holds the kit's height for its width).
        failing->setFixedSize(width, failing->heightForWidth(width));
        testing::keepPicture(*failing, "kit-error-" + tone);
        EXPECT_TRUE(failing->saveErrorMessage().has_value());
    }
    // The palette is shared by the whole application, so later tests get the light one back.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace recovery_kit_view_tests
} // namespace velmora
