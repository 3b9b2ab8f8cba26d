/*
 * Drives the export and import history sheets as real Qt widgets, with scripted effects behind
 * their view models and a virtual clock instead of real waiting. The flow tests open a sheet
 * through the fixture, act on its controls with clicks and key events, let queued work finish, and
 * read texts, visibility and enabled states back from the widgets. One ManualExecutor is shared by
 * the scripts, the models and the tests, so a scripted item completes only when a test advances
 * the clock. The remaining tests build the confirmation alert, the file panels, live sheets and
 * the secure field directly, without scripted answers.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/RevealableSecureField.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/settings/views/HistoryExportSheet.hpp"
#include "app/settings/views/HistoryImportSheet.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/settings_transfer/TransferSheetTestSupport.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace velmora {
namespace {

using namespace std::chrono_literals;

using testing::keepPicture;
using testing::useScheme;
using transfertest::ScriptedExport;
using transfertest::ScriptedImport;

// Sends the events straight to the target, whether or not it has focus, and Qt passes a key the
// target ignores up to its parents; that is how Return in a field can reach the sheet's default
// button. Delivery is synchronous, but work queued on the executor still needs settle(). The
// release goes to the same pointer, so the target must survive whatever the press sets off.
void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Adds to the text already in the field, since each event inserts at the cursor. The loop goes by
// UTF-16 unit, so a letter and its combining accent arrive as two key presses, and the field holds
// the decomposed form exactly as given.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
    }
}

// Holds one script per flow and opens a sheet on it on request. Tests set the script's answers
// before opening the sheet or starting the flow, because the scripted steps read them as they run.
class TransferSheetView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    // The sheets go first, while the scripts and the executor their models use are still alive.
    // Events they leave behind are then processed, and the light scheme is put back because a test
    // may have chosen the dark one.
    void TearDown() override {
        exportSheet.reset();
        importSheet.reset();
        QApplication::processEvents();
        useScheme(ColorScheme::light);
    }
    // Runs what is ready without moving the clock, so a scripted sleep stays pending. Executor
    // work can post Qt events and Qt events can queue executor work, hence the alternating rounds;
    // a chain with more than four such hand-overs would need a higher count.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            main.runUntilIdle();
            QApplication::processEvents();
        }
    }
    // Sleeps that follow one another complete within one call: advancing 2s finishes two scripted
    // items of one second each. The widgets then catch up in settle().
    void advance(std::chrono::seconds by) {
        main.advance(by);
        settle();
    }
    // The sheet gets a factory, not a model, and the script outlives both. The password rule is
    // fixed here for the model's whole life, so a test that wants it must pass true when opening.
    void openExport(bool requiresPassword = false) {
        exportSheet = std::make_unique<HistoryExportSheet>(
            [this, requiresPassword] { return exportScript.makeModel(requiresPassword); }, [this] { ++dismissals; });
        exportSheet->show();
        settle();
    }
    void openImport() {
        importSheet = std::make_unique<HistoryImportSheet>([this] { return importScript.makeModel(); },
                                                           [this] { ++dismissals; });
        // Showing is needed before any isVisible() check, since a child of a hidden window never
        // counts as visible.
        importSheet->show();
        settle();
    }
    // A picture in the scheme the sheet was opened in.
    void picture(QWidget& sheet, const QString& name) {
        // Pending layout and repaint work must be done first, or the picture could show the state
        // before the last change.
        settle();
        // The suffix keeps the two schemes apart: "export-editing" is kept as
        // "export-editing-light" or "export-editing-dark", so the dark test can reuse the names of
        // the others.
        keepPicture(sheet, name + (scheme == ColorScheme::dark ? "-dark" : "-light"));
    }
    // Call this before opening a sheet. It also records the choice for picture(), which calling
    // useScheme alone would not do.
    void useSchemeForTest(ColorScheme chosen) {
        scheme = chosen;
        useScheme(chosen);
    }
    ColorScheme scheme = ColorScheme::light;
    std::string exportStatus() const { return exportSheet->statusText()->text().toStdString(); }
    std::string importStatus() const { return importSheet->statusText()->text().toStdString(); }

    // The order of these members matters: the scripts hold a reference to the executor, so it is
    // built before them, and being destroyed in reverse order, it outlives the scripts and the
    // sheets.
    ManualExecutor main;
    ScriptedExport exportScript{main};
    ScriptedImport importScript{main};
    std::unique_ptr<HistoryExportSheet> exportSheet;
    std::unique_ptr<HistoryImportSheet> importSheet;
    // Counts the dismissal callbacks of both sheets together, so a test that opens both can't tell
    // them apart by this number.
    int dismissals = 0;
};

// Export is enabled for a plain file, or for a protected one once the password has at least eight
// characters and the confirmation matches. The note under the fields names the first condition
// that fails, length before match.
TEST_F(TransferSheetView, TheExportSheetBindsTheKindAndThePasswordsAndEnablesExportByTheRule) {
    openExport();
    HistoryExportSheet& sheet = *exportSheet;
    EXPECT_EQ(sheet.width(), HistoryExportSheet::sheetWidth);
    EXPECT_EQ(sheet.titleLabel()->text(), "Export history");
    ASSERT_NE(sheet.kindPicker(), nullptr);
    EXPECT_EQ(sheet.kindPicker()->accessibleName(), "Kind of file");
    // The line is not created at all when the user may choose, so the check is for null and not
    // for visibility.
    EXPECT_EQ(sheet.lockLine(), nullptr);
    EXPECT_TRUE(sheet.protectedOption()->isChecked());
    EXPECT_TRUE(sheet.passwordFields()->isVisible());
    EXPECT_FALSE(sheet.plainWarning()->isVisible());
    EXPECT_FALSE(sheet.statusRow()->isVisible());
    EXPECT_EQ(sheet.passwordNote()->text(), HistoryExportViewModel::passwordReminderText);
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    EXPECT_EQ(sheet.cancelButton()->text(), "Cancel");
    picture(sheet, "export-editing");

    // Seven accented letters, each a letter and a combining accent, are seven characters.
    typeInto(sheet.passwordField(), QString::fromUtf8("e\xCC\x81").repeated(7));
    // Both fields get the same text, so the length is the only thing left to complain about.
    // Counting UTF-16 units would give 14 and let the password through.
    typeInto(sheet.confirmationField(), QString::fromUtf8("e\xCC\x81").repeated(7));
    settle();
    EXPECT_EQ(sheet.passwordNote()->text(), "Use at least 8 characters.");
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    // The first field now has eight characters and the confirmation seven, so the length passes
    // and the note moves on to the mismatch.
    typeInto(sheet.passwordField(), QString::fromUtf8("e\xCC\x81"));
    settle();
    EXPECT_EQ(sheet.passwordNote()->text(), "The two passwords don't match.");
    // The fields now differ in their last character's encoding, U+0065 U+0301 against U+00E9, so a
    // plain comparison of code units would still report a mismatch.
    typeInto(sheet.confirmationField(), QString::fromUtf8("\xC3\xA9")); // precomposed: the same text
    settle();
    EXPECT_EQ(sheet.passwordNote()->text(), HistoryExportViewModel::passwordReminderText);
    EXPECT_TRUE(sheet.exportButton()->isEnabled());

    sheet.protectedOption()->setChecked(false);
    sheet.plainOption()->click();
    settle();
    EXPECT_FALSE(sheet.passwordFields()->isVisible());
    EXPECT_TRUE(sheet.plainWarning()->isVisible());
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    picture(sheet, "export-plain");
    sheet.protectedOption()->click();
    settle();
    EXPECT_TRUE(sheet.passwordFields()->isVisible());
    // Switching to plain and back must not clear the fields: the seven letters typed first and the
    // one added later make eight.
    EXPECT_EQ(sheet.passwordField()->text(), QString::fromUtf8("e\xCC\x81").repeated(8)) << "typed passwords stay";
    testing::expectNothingClipped(sheet);
}

// When passwords are required there is no choice to offer, so the picker is null and the password
// fields show from the start. The date in the suggested name comes from the script's fixed clock,
// not from the day the test runs.
TEST_F(TransferSheetView, WithPasswordsRequiredTheLockLineReplacesThePicker) {
    openExport(true);
    EXPECT_EQ(exportSheet->kindPicker(), nullptr);
    ASSERT_NE(exportSheet->lockLine(), nullptr);
    EXPECT_TRUE(exportSheet->lockLine()->isVisible());
    EXPECT_TRUE(exportSheet->passwordFields()->isVisible());
    EXPECT_EQ(exportSheet->model()->suggestedFileName(), "Velmora History 2025-03-01.vxexport");
    picture(*exportSheet, "export-required");
}

// With three items of one second each, the phases fall at known times: preparing at 0s, "1 of 3"
// at 1s, finished at 3s.
TEST_F(TransferSheetView, TheExportPhasesDriveTheStatusTheBlockAndTheButtons) {
    exportScript.items = 3;
    exportScript.summary = {3, 0};
    // The finished status is expected to name only the last part of this path, without the folder.
    exportScript.destination = "/home/me/Velmora History 2025-03-01.vxexport";
    openExport();
    typeInto(exportSheet->passwordField(), "correct horse");
    typeInto(exportSheet->confirmationField(), "correct horse");
    settle();
    // Return in a field is the default action: Export….
    pressKey(exportSheet->confirmationField(), Qt::Key_Return);
    // No virtual time passes here, so the script is held in its first sleep before any progress
    // call. That is why the spinner shows and not the bar.
    settle();
    EXPECT_EQ(exportScript.confirmCalls, 1);
    EXPECT_TRUE(exportSheet->spinner()->isVisible());
    EXPECT_EQ(exportStatus(), "Preparing the file…");
    EXPECT_FALSE(exportSheet->protectionBlock()->isEnabled());
    EXPECT_FALSE(exportSheet->exportButton()->isEnabled());
    EXPECT_TRUE(exportSheet->kindPicker()->isEnabled()) << "the picker stays usable";
    picture(*exportSheet, "export-preparing");

    advance(1s);
    EXPECT_FALSE(exportSheet->spinner()->isVisible());
    ASSERT_TRUE(exportSheet->progressBar()->isVisible());
    EXPECT_EQ(exportSheet->progressBar()->value(), 1);
    EXPECT_EQ(exportSheet->progressBar()->maximum(), 3);
    EXPECT_EQ(exportStatus(), "Exporting 1 of 3…");
    picture(*exportSheet, "export-working");

    // Covers items two and three; the script then returns its summary, and the 3 in the sentence
    // comes from that summary, not from the progress count.
    advance(2s);
    EXPECT_EQ(exportStatus(), "Exported 3 items to Velmora History 2025-03-01.vxexport.");
    EXPECT_EQ(exportSheet->statusIcon()->symbolName(), "checkmark.circle");
    EXPECT_EQ(exportSheet->cancelButton()->text(), "Done");
    EXPECT_FALSE(exportSheet->exportButton()->isVisible());
    EXPECT_TRUE(exportSheet->protectionBlock()->isEnabled());
    // Unlike a change of kind, a finished export empties both fields, so another one would start
    // with the passwords typed anew.
    EXPECT_TRUE(exportSheet->passwordField()->text().isEmpty());
    EXPECT_TRUE(exportSheet->confirmationField()->text().isEmpty());
    testing::expectNothingClipped(*exportSheet);
    picture(*exportSheet, "export-finished");

    // The same button serves as Cancel and Done; with nothing running, it just closes the sheet
    // and reports one dismissal.
    exportSheet->cancelButton()->click();
    settle();
    EXPECT_FALSE(exportSheet->isVisible());
    EXPECT_EQ(dismissals, 1);
}

// The script has no items by default, so it reaches its refusal without sleeping and settle() is
// enough to see the failure.
TEST_F(TransferSheetView, AFailedExportShowsItsSentenceAndOffersExportAgain) {
    exportScript.refuse = [] { throw ExportError(ExportError::Code::plainNotAllowed); };
    openExport();
    exportSheet->plainOption()->click();
    exportSheet->exportButton()->click();
    settle();
    EXPECT_EQ(exportStatus(),
              "The export didn't finish, and no file was saved. Only password-protected exports are allowed.");
    EXPECT_EQ(exportSheet->statusIcon()->symbolName(), "xmark.octagon");
    EXPECT_EQ(exportSheet->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(exportSheet->exportButton()->isVisible());
    EXPECT_TRUE(exportSheet->exportButton()->isEnabled()) << "a plain export needs no password";
    testing::expectNothingClipped(*exportSheet);
    picture(*exportSheet, "export-failed");
}

TEST_F(TransferSheetView, EscapeWhileExportingClosesTheSheetAndStopsTheExport) {
    exportScript.items = 5;
    openExport();
    exportSheet->plainOption()->click();
    exportSheet->exportButton()->click();
    advance(1s);
    ASSERT_TRUE(exportSheet->progressBar()->isVisible());
    // The button has no use for Escape, so the key travels up to the sheet, which closes and
    // cancels the run.
    pressKey(exportSheet->exportButton(), Qt::Key_Escape);
    EXPECT_FALSE(exportSheet->isVisible());
    EXPECT_EQ(dismissals, 1);
    // The model stops counting as running at once, before the executor has run again. The
    // coroutine is still in its sleep; settle() lets CancelledError unwind it, and the phase
    // returns to editing instead of showing a failure.
    EXPECT_FALSE(exportSheet->model()->isRunning());
    settle();
    EXPECT_EQ(exportSheet->model()->phase(), HistoryExportViewModel::Phase(HistoryExportViewModel::Editing{}));
    // Goes well past the four seconds the other items would have taken. The count of one shows
    // that nothing started the export a second time.
    advance(10s);
    EXPECT_EQ(exportScript.runCalls, 1);
}

TEST_F(TransferSheetView, ReturnAndEscapeCancelTheExportAlertAndNeitherConfirmsIt) {
    for (const bool isProtected : {true, false}) {
        // The alert is made without a parent, so the unique_ptr is its only owner.
        std::unique_ptr<QMessageBox> alert(HistoryExportSheet::makeConfirmationAlert(isProtected, nullptr));
        const auto texts = HistoryExportViewModel::confirmationTexts(isProtected);
        EXPECT_EQ(alert->icon(), QMessageBox::Warning);
        EXPECT_EQ(alert->text().toStdString(), texts.message);
        EXPECT_EQ(alert->informativeText().toStdString(), texts.informativeText);
        QPushButton* exportButton = HistoryExportSheet::confirmationExportButton(*alert);
        ASSERT_NE(exportButton, nullptr);
        EXPECT_EQ(exportButton->text(), "Export");
        ASSERT_EQ(alert->buttons().size(), 2);
        alert->show();
        settle();
        EXPECT_FALSE(exportButton->isDefault());
        // A platform may give no widget the focus in a test run; the key then goes to the alert
        // itself, which still has to apply its default button.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : alert.get();
        pressKey(focused, Qt::Key_Return);
        settle();
        // Return does what the default button says, which is never Export.
        ASSERT_NE(alert->clickedButton(), nullptr) << "Return did nothing";
        EXPECT_EQ(alert->clickedButton()->text(), "Cancel");
        EXPECT_FALSE(alert->isVisible());
        alert->show();
        settle();
        pressKey(alert.get(), Qt::Key_Escape);
        settle();
        ASSERT_NE(alert->clickedButton(), nullptr);
        EXPECT_EQ(alert->clickedButton()->text(), "Cancel");
        EXPECT_FALSE(alert->isVisible());
        // The picture has one fixed name for both rounds, so it is kept for the protected wording
        // only.
        if (isProtected) {
            alert->show();
            settle();
            keepPicture(*alert, "export-confirmation");
            alert->hide();
        }
    }
}

TEST_F(TransferSheetView, ThePanelsAskForTheirOwnKindOfFile) {
    std::unique_ptr<QFileDialog> save(
        HistoryExportSheet::makeSavePanel("Velmora History 2025-03-01.jsonl", false, nullptr));
    EXPECT_EQ(save->windowTitle(), "Export History");
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->nameFilters(), QStringList{"Plain export (*.jsonl)"});
    EXPECT_EQ(save->defaultSuffix(), "jsonl");
    // Only the protection flag differs in kind here: it alone must select the filter, as the bare
    // name "x.vxexport" carries no folder or date.
    std::unique_ptr<QFileDialog> sealed(HistoryExportSheet::makeSavePanel("x.vxexport", true, nullptr));
    EXPECT_EQ(sealed->nameFilters(), QStringList{"Password-protected export (*.vxexport)"});

    std::unique_ptr<QFileDialog> open(HistoryImportSheet::makeOpenPanel(nullptr));
    EXPECT_EQ(open->windowTitle(), "Import History");
    EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(open->nameFilters(), QStringList{"Velmora export (*.vxexport *.jsonl)"});

    struct Case {
        const char* chosen;
        bool isProtected;
        const char* placed;
    };
    // An ending that doesn't match the kind is kept and the right one added after it, never
    // swapped: a protected "History.jsonl" becomes "History.jsonl.vxexport", and a plain
    // "History.txt" becomes "History.txt.jsonl". A matching ending is left as it is.
    const Case cases[] = {
        {"/home/me/History.vxexport", true, "/home/me/History.vxexport"},
        {"/home/me/History", true, "/home/me/History.vxexport"},
        {"/home/me/History.jsonl", true, "/home/me/History.jsonl.vxexport"},
        {"/home/me/History.jsonl", false, "/home/me/History.jsonl"},
        {"/home/me/History.txt", false, "/home/me/History.txt.jsonl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HistoryExportSheet::withExportExtension(c.chosen, c.isProtected), std::filesystem::path(c.placed));
    }
}

// The script compares the password with "correct horse" before its first sleep, so a wrong one is
// answered without advancing the clock. The sheet then stays at the prompt with an emptied field,
// ready for another try.
TEST_F(TransferSheetView, TheImportSheetAsksForThePasswordAndShowsTheProblemOfAWrongOne) {
    openImport();
    HistoryImportSheet& sheet = *importSheet;
    EXPECT_EQ(sheet.width(), HistoryImportSheet::sheetWidth);
    EXPECT_EQ(sheet.titleLabel()->text(), "Import history");
    EXPECT_FALSE(sheet.passwordPrompt()->isVisible());
    EXPECT_FALSE(sheet.statusRow()->isVisible());
    EXPECT_TRUE(sheet.chooseButton()->isVisible());
    EXPECT_TRUE(sheet.chooseButton()->isDefault());
    EXPECT_FALSE(sheet.importButton()->isVisible());
    picture(sheet, "import-choosing");

    // Choosing only reads the header at this point; because it says the file is protected, the
    // import itself waits for a password.
    pressKey(sheet.chooseButton(), Qt::Key_Return);
    settle();
    EXPECT_EQ(importScript.chooseCalls, 1);
    ASSERT_TRUE(sheet.passwordPrompt()->isVisible());
    EXPECT_EQ(sheet.fileLine()->text(), "history.vxexport is password-protected.");
    EXPECT_FALSE(sheet.problemText()->isVisible());
    EXPECT_FALSE(sheet.chooseButton()->isVisible());
    EXPECT_TRUE(sheet.importButton()->isVisible());
    EXPECT_FALSE(sheet.importButton()->isEnabled()) << "nothing typed yet";

    typeInto(sheet.passwordField(), "wrong");
    settle();
    EXPECT_TRUE(sheet.importButton()->isEnabled());
    pressKey(sheet.passwordField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(sheet.problemText()->text(), HistoryImportViewModel::wrongPasswordText);
    EXPECT_TRUE(sheet.problemText()->isVisible());
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    testing::expectNothingClipped(sheet);
    picture(sheet, "import-password-problem");

    typeInto(sheet.passwordField(), "correct horse");
    // A click on a disabled button does nothing in Qt, so typing alone must have enabled Import
    // again, with no settle() in between.
    sheet.importButton()->click();
    settle();
    EXPECT_TRUE(sheet.spinner()->isVisible());
    EXPECT_EQ(importStatus(), "Checking the file…");
    // Choose comes back into view once the prompt is gone, but stays disabled so that a second
    // file can't be picked during the import.
    EXPECT_TRUE(sheet.chooseButton()->isVisible());
    EXPECT_FALSE(sheet.chooseButton()->isEnabled());
    picture(sheet, "import-checking");
    advance(1s);
    EXPECT_TRUE(sheet.progressBar()->isVisible());
    EXPECT_EQ(importStatus(), "Importing 1 of 3…");
    picture(sheet, "import-working");
}

// The note depends on the script's isSlow answer alone. It shows where the wait matters, at the
// prompt and while checking, and goes away with the first progress report, when the file is
// evidently open.
TEST_F(TransferSheetView, AFileSlowToOpenShowsItsNoteAtThePromptAndWhileChecking) {
    importScript.isSlow = true;
    openImport();
    HistoryImportSheet& sheet = *importSheet;
    EXPECT_FALSE(sheet.slowNote()->isVisible());
    pressKey(sheet.chooseButton(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(sheet.passwordPrompt()->isVisible());
    EXPECT_TRUE(sheet.slowNote()->isVisible());
    EXPECT_EQ(sheet.slowNote()->text(), HistoryImportViewModel::slowToOpenText);
    testing::expectNothingClipped(sheet);
    picture(sheet, "import-slow-prompt");

    typeInto(sheet.passwordField(), "correct horse");
    sheet.importButton()->click();
    settle();
    EXPECT_EQ(importStatus(), "Checking the file…");
    EXPECT_TRUE(sheet.slowNote()->isVisible());
    testing::expectNothingClipped(sheet);
    picture(sheet, "import-slow-checking");
    advance(1s);
    EXPECT_EQ(importStatus(), "Importing 1 of 3…");
    EXPECT_FALSE(sheet.slowNote()->isVisible());
}

// Without protection the import starts right after the choice, with no prompt. Cancelling a
// running import, unlike an export, must not close the sheet, because items already added stay and
// the user has to be told how many.
TEST_F(TransferSheetView, CancelDuringTheImportKeepsTheSheetOpenForTheOutcome) {
    importScript.isProtected = false;
    openImport();
    importSheet->chooseButton()->click();
    settle();
    ASSERT_EQ(importStatus(), "Checking the file…");
    // No item has been added yet, so the script rethrows CancelledError and the sheet goes back to
    // its first state without a message.
    importSheet->cancelButton()->click();
    EXPECT_TRUE(importSheet->isVisible()) << "the sheet stays while the import ends";
    settle();
    EXPECT_FALSE(importSheet->statusRow()->isVisible()) << "back to the first state";
    EXPECT_TRUE(importSheet->chooseButton()->isEnabled());
    EXPECT_EQ(dismissals, 0);

    importSheet->chooseButton()->click();
    // Two items are in and the third is sleeping when Escape arrives, so the script throws
    // stoppedPartway with a count of 2, which the sentence must repeat.
    advance(2s);
    pressKey(importSheet->cancelButton(), Qt::Key_Escape);
    EXPECT_TRUE(importSheet->isVisible());
    settle();
    EXPECT_EQ(importStatus(), "The import stopped after adding 2 items, which stay in your history. Import the file "
                              "again to add the rest; items already here are skipped.");
    EXPECT_EQ(importSheet->statusIcon()->symbolName(), "xmark.octagon");
    EXPECT_TRUE(importSheet->chooseButton()->isVisible());
    picture(*importSheet, "import-stopped");

    // Nothing is running any more, so the same button now closes the sheet, and this is the first
    // dismissal of the test.
    importSheet->cancelButton()->click();
    EXPECT_FALSE(importSheet->isVisible());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(TransferSheetView, AFinishedImportShowsTheSummaryAndOnlyDone) {
    importScript.isProtected = false;
    // The three numbers are items added, already here and not kept, each with its own sentence.
    // The script returns them unchanged, whatever its progress reports said.
    importScript.summary = {1, 2, 1};
    openImport();
    importSheet->chooseButton()->click();
    advance(3s);
    EXPECT_EQ(importStatus(), "Added 1 item. 2 were already here. 1 wasn't kept: too large, or older than your "
                              "history limit allows.");
    EXPECT_EQ(importSheet->statusIcon()->symbolName(), "checkmark.circle");
    EXPECT_EQ(importSheet->cancelButton()->text(), "Done");
    EXPECT_FALSE(importSheet->chooseButton()->isVisible());
    EXPECT_FALSE(importSheet->importButton()->isVisible());
    testing::expectNothingClipped(*importSheet);
    picture(*importSheet, "import-finished");
    // Return presses Done, as the button does.
    EXPECT_TRUE(importSheet->cancelButton()->isDefault());
    // The key goes to the sheet and not to the button, so it is the default-button handling that
    // closes it.
    pressKey(importSheet.get(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(importSheet->isVisible());
    EXPECT_EQ(dismissals, 1);
}

// The other tests keep their pictures in the light scheme; these are the same states in the dark.
TEST_F(TransferSheetView, TheSheetsInTheDarkScheme) {
    // Must come before the sheet is opened, so that it is built and pictured in the dark scheme.
    useSchemeForTest(ColorScheme::dark);
    exportScript.items = 2;
    exportScript.summary = {1, 1};
    openExport();
    typeInto(exportSheet->passwordField(), "short");
    settle();
    picture(*exportSheet, "export-editing");
    // "short" has five characters and would block a protected export, but a plain one ignores what
    // the fields hold.
    exportSheet->plainOption()->click();
    picture(*exportSheet, "export-plain");
    exportSheet->exportButton()->click();
    advance(1s);
    EXPECT_TRUE(exportSheet->progressBar()->isVisible());
    picture(*exportSheet, "export-working");
    advance(1s);
    EXPECT_EQ(exportStatus(),
              "Exported 1 items to Velmora History.vxexport. 1 couldn't be read and aren't in it.");
    testing::expectNothingClipped(*exportSheet);
    picture(*exportSheet, "export-finished");

    // Three items were already here and none was left out, so the expected text has no sentence
    // for the last number, while "Added 0 items" is still said.
    importScript.summary = {0, 3, 0};
    // The export sheet stays open behind this one; both are driven by the same executor.
    openImport();
    importSheet->chooseButton()->click();
    settle();
    typeInto(importSheet->passwordField(), "wrong");
    importSheet->importButton()->click();
    settle();
    picture(*importSheet, "import-password-problem");
    typeInto(importSheet->passwordField(), "correct horse");
    importSheet->importButton()->click();
    advance(1s);
    picture(*importSheet, "import-working");
    advance(2s);
    EXPECT_EQ(importStatus(), "Added 0 items. 3 were already here.");
    picture(*importSheet, "import-finished");
}

// Covers two ways to end up without a model: no factory at all, and a live factory given a null
// executor. Both sheets must still open, explain themselves and, as the import sheet shows, close
// with Cancel even without a dismissal callback.
TEST_F(TransferSheetView, SheetsWithoutAModelSayImportingOrExportingIsNotAvailable) {
    HistoryExportSheet exporting(nullptr);
    exporting.show();
    settle();
    EXPECT_FALSE(exporting.exportButton()->isEnabled());
    EXPECT_EQ(exporting.statusText()->text(), "Exporting isn't available here.");
    HistoryImportSheet importing(HistoryImportSheet::liveModel({nullptr, {}}));
    importing.show();
    settle();
    EXPECT_FALSE(importing.chooseButton()->isEnabled());
    EXPECT_EQ(importing.statusText()->text(), "Importing isn't available here.");
    importing.cancelButton()->click();
    EXPECT_FALSE(importing.isVisible());
}

// The setting is read when the factory is called, not when the factory is made and not again
// later. The first model therefore keeps forbidding plain files after the setting is turned off,
// while the next one from the same factory allows them.
TEST_F(TransferSheetView, TheLiveExportModelReadsThePasswordRuleOnceWhenItIsMade) {
    auto defaults = UserDefaults::makeInMemory();
    defaults->set(HistoryExportViewModel::exportRequiresPasswordKey, true);
    auto factory = HistoryExportSheet::liveModel({&main, defaults.get(), {}, {}});
    auto model = factory();
    ASSERT_TRUE(model);
    defaults->set(HistoryExportViewModel::exportRequiresPasswordKey, false);
    EXPECT_FALSE(model->plainAllowed());
    EXPECT_TRUE(factory()->plainAllowed());
}

// Each opening over the pane: its own sheet with its own model, window-modal, gone once closed.
template <typename Sheet>
void expectFreshSheetsThatFreeThemselves(const std::function<void(QWidget*)>& open, const char* name) {
    SCOPED_TRACE(name);
    // The pane owns the sheets as their parent, so the one still open is destroyed with it when
    // this helper returns.
    QWidget pane;
    pane.show();
    open(&pane);
    open(&pane);
    QApplication::processEvents();
    const auto sheets = pane.findChildren<Sheet*>(name);
    // Both sheets carry the same object name and are alive together. The assertion also guards the
    // indexing below, as it leaves the helper when the count is wrong.
    ASSERT_EQ(sheets.size(), 2);
    ASSERT_NE(sheets[0]->model(), nullptr);
    EXPECT_NE(sheets[0]->model(), sheets[1]->model());
    EXPECT_EQ(sheets[0]->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheets[0]->isVisible());
    // A QPointer turns null when its object is destroyed, so the check below never touches a freed
    // sheet.
    QPointer<Sheet> closed(sheets[0]);
    closed->reject();
    // Closing only schedules the deletion, and processEvents() does not carry out deferred deletes
    // outside an event loop, so they are delivered here by type for all receivers.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(pane.findChildren<Sheet*>(name).size(), 1);
}

TEST_F(TransferSheetView, TheOpenersShowAFreshLiveSheetAtEachOpeningThatFreesItselfWhenClosed) {
    // Declared before the openers run, so the settings outlive the sheets made from them.
    auto defaults = UserDefaults::makeInMemory();
    expectFreshSheetsThatFreeThemselves<HistoryExportSheet>(HistoryExportSheet::opener({&main, defaults.get(), {}, {}}),
                                                            "storage.export-sheet");
    expectFreshSheetsThatFreeThemselves<HistoryImportSheet>(HistoryImportSheet::opener({&main, {}}),
                                                            "storage.import-sheet");
}

TEST_F(TransferSheetView, TheSecureFieldHidesUntilAskedAndHidesAgainWhenEmptied) {
    RevealableSecureField field("Password");
    EXPECT_EQ(field.accessibleName(), "Password");
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    field.setText("secret");
    field.revealAction()->trigger();
    EXPECT_EQ(field.echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.revealAction()->text(), "Hide password");
    // Emptying the field must also undo the reveal, or the next password typed would appear in
    // clear text.
    field.clear();
    EXPECT_EQ(field.echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.revealAction()->text(), "Show password");
}

} // namespace
} // namespace velmora
