/*
 * Drives the diagnostics export sheet as a user would, with clicks and key presses, while its
 * outside effects are replaced by recorders in the fixture. Showing the sheet requests a report;
 * the test answers that request by hand and then checks the text, the buttons and the copied or
 * saved bytes. Emailing requests a build of its own. The last test only runs when an environment
 * variable names a folder for pictures.
 */
#include "app/design/views/DesignPalette.hpp"
#include "app/settings/views/DiagnosticsExportSheet.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

// The time is fixed, so the report does not change with the clock. The parameter affects only the
// crash archive flag, which selects the note the sheet shows about crash reports.
DiagnosticsRecipe::Outcome sampleOutcome(bool archiveConnected = true) {
    DiagnosticsRecipe::Outcome outcome;
    auto& s = outcome.document.snapshot;
    s.appVersion = "0.1.0";
    s.osVersion = "12.0.0";
    s.architecture = "x86_64";
    s.bootIntegrity = "signed";
    s.encryptedDataContainer = "present";
    s.historyItemCount = 214;
    s.generatedAt = Date::fromTimeIntervalSince1970(1797327000);
    outcome.crashArchiveConnected = archiveConnected;
    return outcome;
}

class DiagnosticsExportSheetViewTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    // Builds are held for the test to answer, while a mail draft is answered with success at once.
    // Sheets made in one test share these recorders, so builds counts requests across them. The
    // callbacks capture the fixture, so a sheet must not outlive it.
    std::unique_ptr<DiagnosticsExportSheet> makeSheet() {
        DiagnosticsExportSheetModel::Environment environment;
        environment.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
            builds.push_back(std::move(done));
        };
        environment.copyText = [this](const std::string& text) {
            clipboard = text;
            return true;
        };
        environment.launchMailDraft = [this](std::vector<std::string> command, std::function<void(bool)> done) {
            drafts.push_back(std::move(command));
            done(true);
        };
        environment.showAlert = [](const std::string&, const std::string&) {};
        auto sheet = std::make_unique<DiagnosticsExportSheet>(std::move(environment), [this] { ++dismissals; });
        // Stands in for the file dialog. saveTo is read when the sheet asks, so a test can set it
        // after making the sheet; left empty, it means no destination was chosen.
        sheet->chooseSaveDestination = [this](QWidget*) { return saveTo; };
        return sheet;
    }
    // sendEvent() delivers the key before it returns, so the next line of a test can already check
    // its effect, and the widget does not need keyboard focus.
    static void press(QWidget& widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &down);
    }

    std::vector<std::function<void(DiagnosticsRecipe::Outcome)>> builds;
    std::vector<std::vector<std::string>> drafts;
    std::optional<std::string> clipboard;
    std::optional<std::filesystem::path> saveTo;
    int dismissals = 0;
};

TEST_F(DiagnosticsExportSheetViewTest, WhileBuildingOnlyDoneAndEmailWorkAndReturnSavesNothing) {
    auto sheet = makeSheet();
    sheet->show();
    ASSERT_EQ(builds.size(), 1u) << "the sheet builds its report when shown";
    // isVisible() is true only if the parents are shown too, so this check depends on the show()
    // above.
    EXPECT_TRUE(sheet->findChild<QProgressBar*>("diagnostics.progress")->isVisible());
    EXPECT_FALSE(sheet->copyButton()->isEnabled());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    EXPECT_TRUE(sheet->emailButton()->isEnabled());
    testing::TemporaryFolder folder;
    saveTo = folder.path() / "report.json";
    // A destination is already set, so if no file appears it is because the sheet ignored the key
    // while its report was unfinished.
    press(*sheet, Qt::Key_Return);
    EXPECT_FALSE(std::filesystem::exists(*saveTo));

    sheet->emailButton()->click();
    // The sheet's own build still waits at index 0; the email asked for a second one. Answering
    // that alone is enough to open the draft.
    ASSERT_EQ(builds.size(), 2u);
    builds[1](sampleOutcome());
    EXPECT_EQ(drafts.size(), 1u);
    EXPECT_EQ(sheet->model().statusMessage(), "A draft to support@velmora.app is open in your mail app.");

    // Closing must work although the sheet's own build is still unanswered.
    press(*sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(DiagnosticsExportSheetViewTest, TheShownReportIsWhatCopyAndSaveGive) {
    auto sheet = makeSheet();
    sheet->show();
    builds[0](sampleOutcome());
    ASSERT_TRUE(sheet->reportText()->isVisible());
    const std::string onScreen = sheet->reportText()->toPlainText().toStdString();
    EXPECT_EQ(onScreen, *sheet->model().encoded());
    EXPECT_EQ(sheet->findChild<QLabel*>("diagnostics.crash-reports-note")->text(), "No crash reports");

    sheet->copyButton()->click();
    EXPECT_EQ(clipboard, onScreen);
    EXPECT_EQ(sheet->copyButton()->text(), "Copied");

    testing::TemporaryFolder folder;
    saveTo = folder.path() / "Velmora Diagnostics.json";
    press(*sheet, Qt::Key_Return);
    // Read as binary so the comparison covers the exact bytes. The Return key that saved nothing
    // during the build now writes the file.
    std::ifstream saved(*saveTo, std::ios::binary);
    std::stringstream bytes;
    bytes << saved.rdbuf();
    EXPECT_EQ(bytes.str(), onScreen);
}

TEST_F(DiagnosticsExportSheetViewTest, ShowsTheFailureAndTheMissingCrashArchive) {
    auto failing = makeSheet();
    failing->show();
    auto broken = sampleOutcome();
    // A lone 0xff byte is not valid UTF-8, so the build itself succeeds but encoding its document
    // fails. The sheet must show the error's type and offer nothing to save.
    broken.document.snapshot.appVersion = std::string("\xff", 1);
    builds[0](broken);
    auto* failure = failing->findChild<QLabel*>("diagnostics.failure-message");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), "The report could not be built (EncodingError). Nothing was shared.");
    EXPECT_FALSE(failing->reportText()->isVisible());
    EXPECT_FALSE(failing->saveButton()->isEnabled());

    auto unconnected = makeSheet();
    unconnected->show();
    // Index 1 belongs to the second sheet, since the answered request of the first stays in the
    // list.
    builds[1](sampleOutcome(false));
    EXPECT_EQ(unconnected->findChild<QLabel*>("diagnostics.crash-reports-note")->text().toStdString(),
              DiagnosticsExportSheetModel::crashArchiveMissingText);
}

// With VELMORA_SCREENSHOT_DIR set, keeps pictures of the shown sheet in light and dark.
TEST_F(DiagnosticsExportSheetViewTest, PicturesInLightAndDark) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the sheet is made, so the sheet starts out with the colours of its scheme.
        QApplication::setPalette(DesignPalette::make(scheme));
        auto sheet = makeSheet();
        sheet->show();
        // back() is the request of the sheet just shown; requests from the earlier pass are still
        // in the list.
        builds.back()(sampleOutcome());
        // Points at a folder not expected to exist, so the picture also shows the sheet after an
        // attempted save.
        sheet->model().saveReport(std::filesystem::path("/nonexistent/folder/x.json"));
        // Lets pending layout and paint events run before the picture is taken.
        QApplication::processEvents();
        // Saving an image does not create folders. mkpath() makes the missing ones and also
        // succeeds if the folder is already there.
        QDir().mkpath(QString::fromUtf8(folder));
        sheet->grab().save(QString::fromUtf8(folder) + (scheme == ColorScheme::light ? "/diag-light.png" : "/diag-dark.png"));
        EXPECT_TRUE(sheet->reportText()->isVisible());
    }
    // The palette belongs to the whole application and would otherwise stay dark for later tests.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace
} // namespace velmora
