#include "app/diagnostics/DesktopMailDraft.hpp"
#include "app/settings/DiagnosticsExportSheetModel.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace velmora {
namespace {

DiagnosticsRecipe::Outcome outcomeWith(std::string version, bool archiveConnected = true) {
    DiagnosticsRecipe::Outcome outcome;
    outcome.document.snapshot.appVersion = std::move(version);
    outcome.document.snapshot.buildNumber = "512";
    outcome.crashArchiveConnected = archiveConnected;
    return outcome;
}

// A sheet whose builds, clipboard, drafts and alerts are held by hand.
struct SheetHarness {
    SheetHarness() {
        DiagnosticsExportSheetModel::Environment environment;
        environment.buildDocument = [this](std::function<void(DiagnosticsRecipe::Outcome)> done) {
            pendingBuilds.push_back(std::move(done));
        };
        environment.copyText = [this](const std::string& text) {
            if (!clipboardWorks) return false;
            clipboard = text;
            return true;
        };
        environment.launchMailDraft = [this](std::vector<std::string> command, std::function<void(bool)> done) {
            drafts.push_back(command);
            pendingDrafts.push_back(std::move(done));
        };
        environment.showAlert = [this](const std::string& title, const std::string& message) {
            alerts.push_back(title + " | " + message);
        };
        model = std::make_unique<DiagnosticsExportSheetModel>(std::move(environment));
    }
    void finishBuild(DiagnosticsRecipe::Outcome outcome) {
        auto done = std::move(pendingBuilds.front());
        pendingBuilds.erase(pendingBuilds.begin());
        done(std::move(outcome));
    }

    std::vector<std::function<void(DiagnosticsRecipe::Outcome)>> pendingBuilds;
    std::vector<std::function<void(bool)>> pendingDrafts;
    std::vector<std::vector<std::string>> drafts;
    std::vector<std::string> alerts;
    std::optional<std::string> clipboard;
    bool clipboardWorks = true;
    std::unique_ptr<DiagnosticsExportSheetModel> model;
};

TEST(DiagnosticsExportSheetModelTest, BuildsOnceThenCopiesAndSavesTheTextOnScreen) {
    SheetHarness sheet;
    sheet.model->load();
    sheet.model->load();
    ASSERT_EQ(sheet.pendingBuilds.size(), 1u);
    EXPECT_EQ(sheet.model->phase(), DiagnosticsExportSheetModel::Phase::building);
    EXPECT_FALSE(sheet.model->canCopyOrSave());
    sheet.model->copyReport();
    EXPECT_FALSE(sheet.clipboard.has_value()) << "nothing to copy while building";

    sheet.finishBuild(outcomeWith("2.4"));
    ASSERT_EQ(sheet.model->phase(), DiagnosticsExportSheetModel::Phase::shown);
    EXPECT_EQ(sheet.model->crashReportsNote(), "No crash reports");
    sheet.model->copyReport();
    EXPECT_EQ(sheet.clipboard, sheet.model->encoded());
    EXPECT_EQ(sheet.model->copyButtonTitle(), "Copied");

    testing::TemporaryFolder folder;
    sheet.model->saveReport(folder.path() / "missing-folder" / "Velmora Diagnostics.json");
    ASSERT_TRUE(sheet.model->saveErrorMessage().has_value());
    EXPECT_EQ(sheet.model->saveErrorMessage()->rfind("Could not save: ", 0), 0u);
    sheet.model->saveReport(std::nullopt);
    EXPECT_TRUE(sheet.model->saveErrorMessage().has_value()) << "cancelling keeps the earlier error";

    const auto target = folder.path() / "Velmora Diagnostics.json";
    sheet.model->saveReport(target);
    EXPECT_FALSE(sheet.model->saveErrorMessage().has_value());
    std::ifstream saved(target, std::ios::binary);
    std::stringstream bytes;
    bytes << saved.rdbuf();
    EXPECT_EQ(bytes.str(), *sheet.model->encoded());
}

TEST(DiagnosticsExportSheetModelTest, AFailedBuildNamesTheErrorTypeAndAMissingArchiveIsSaidSo) {
    SheetHarness failing;
    failing.model->load();
    failing.finishBuild(outcomeWith(std::string("\xc3", 1)));
    EXPECT_EQ(failing.model->phase(), DiagnosticsExportSheetModel::Phase::failed);
    EXPECT_EQ(failing.model->failureMessage(), "The report could not be built (EncodingError). Nothing was shared.");
    EXPECT_FALSE(failing.model->canCopyOrSave());

    SheetHarness unconnected;
    unconnected.model->load();
    unconnected.finishBuild(outcomeWith("2.4", false));
    EXPECT_EQ(unconnected.model->crashReportsNote(), DiagnosticsExportSheetModel::crashArchiveMissingText);

    SheetHarness closing;
    closing.model->load();
    auto late = std::move(closing.pendingBuilds.front());
    closing.model.reset();
    late(outcomeWith("2.4")); // the sheet is gone: dropped without touching it
}

TEST(DiagnosticsExportSheetModelTest, EmailBuildsAFreshReportAndFallsBackToTheClipboardWithTheAlert) {
    SheetHarness sheet;
    sheet.model->load(); // still building: e-mail works anyway
    sheet.model->emailSupport();
    ASSERT_EQ(sheet.pendingBuilds.size(), 2u);
    sheet.finishBuild(outcomeWith("screen"));
    sheet.finishBuild(outcomeWith("2.4"));
    ASSERT_EQ(sheet.drafts.size(), 1u);
    EXPECT_EQ(sheet.drafts[0][0], "xdg-email");
    EXPECT_NE(sheet.drafts[0][1].find("2.4%20%28512%29"), std::string::npos) << "the mail's own build, not the screen's";

    sheet.pendingDrafts[0](false);
    ASSERT_TRUE(sheet.clipboard.has_value());
    EXPECT_EQ(sheet.clipboard->rfind("Subject: Velmora problem report 2.4 (512)\n\nWhat went wrong?", 0), 0u);
    ASSERT_EQ(sheet.alerts.size(), 1u);
    EXPECT_EQ(sheet.alerts[0], "No mail app is set up on this computer | The report has been copied to your "
                               "clipboard. Paste it into an email to support@velmora.app.");

    sheet.model->emailSupport();
    sheet.finishBuild(outcomeWith("2.4"));
    sheet.pendingDrafts[1](true);
    EXPECT_EQ(sheet.model->statusMessage(), "A draft to support@velmora.app is open in your mail app.");
    EXPECT_EQ(sheet.alerts.size(), 1u);

    sheet.clipboardWorks = false;
    sheet.model->emailSupport();
    sheet.finishBuild(outcomeWith("2.4"));
    sheet.pendingDrafts[2](false);
    EXPECT_EQ(sheet.model->statusMessage(),
              "No mail app is set up and no clipboard is available. Write to support@velmora.app.");
}

TEST(DesktopMailDraftTest, OpenedOnlyWhenTheDesktopNamesAMailProgramAndTheComposerSucceedsOrStaysRunning) {
    ManualClock clock;
    ManualExecutor main{clock};
    const std::vector<std::string> handler{"echo", "thunderbird.desktop"};
    const std::filesystem::path ran = std::filesystem::temp_directory_path() /
                                      ("velmora-mail-composer-ran-" + std::to_string(::getpid()));
    std::filesystem::remove(ran);
    struct Case {
        std::vector<std::string> query;
        std::vector<std::string> command;
        bool opened;
    };
    const Case cases[] = {
        {handler, {"true"}, true},
        {handler, {"false"}, false},
        {handler, {"/nonexistent/xdg-email", "mailto:x"}, false},
        {handler, {"sleep", "3"}, true},
        // An argument that a shell would act on reaches the program as text.
        {handler, {"test", "$(touch /tmp/velmora-diag-shell-ran)", "=", "$(touch /tmp/velmora-diag-shell-ran)"}, true},
        {{}, {"true"}, true},
        // No mail program for mailto: links (a blank answer, a failing or missing query): nothing is started.
        {{"printf", " \n"}, {"touch", ran.string()}, false},
        {{"false"}, {"touch", ran.string()}, false},
        {{"/nonexistent/xdg-mime"}, {"touch", ran.string()}, false},
    };
    for (const auto& c : cases) {
        const auto launch = desktopMailDraftLauncher(main, std::chrono::milliseconds(300), c.query);
        std::optional<bool> answer;
        launch(c.command, [&answer](bool opened) { answer = opened; });
        for (int i = 0; i < 200 && !answer; ++i) {
            main.runUntilIdle();
            if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(answer.has_value()) << c.command[0];
        EXPECT_EQ(*answer, c.opened) << c.command[0];
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/velmora-diag-shell-ran"));
    EXPECT_FALSE(std::filesystem::exists(ran)) << "no composer starts without a mail program";
    EXPECT_EQ(mailtoHandlerQuery(), (std::vector<std::string>{"xdg-mime", "query", "default", "x-scheme-handler/mailto"}));
}

} // namespace
} // namespace velmora
