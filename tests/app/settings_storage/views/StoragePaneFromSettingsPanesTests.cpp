// The History & Storage tab as the settings window gets it: SettingsPanes builds the pane over the
// application's clipboard manager and payload store, sharing the window's settings model.

#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/views/HistoryExportSheet.hpp"
#include "app/settings/views/HistoryImportSheet.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/settings/views/StorageSettingsPane.hpp"
#include "app/shell/assembly/HistoryPorts.hpp"
#include "tests/app/history/ManagerFixture.hpp"
#include "tests/app/settings_storage/StorageSettingsTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>

namespace velmora {
namespace {

// Builds the storage pane through SettingsPanes rather than directly, so these tests cover how the
// sources are handed on to the pane's model.
class StoragePaneFromSettingsPanesTest : public testing::ManagerFixture {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    // The sources hold plain pointers to fixture members, so the returned panes must go before the
    // fixture does. With withHistory false the storage sources stay at their defaults, which is
    // the case where the storage tab gets no pane.
    std::unique_ptr<SettingsPanes> panes(bool withHistory) {
        SettingsPanes::Sources sources;
        sources.main = &main;
        sources.defaults = settings.get();
        sources.notifications = &center;
        sources.loginItems = std::make_shared<testing::NoLoginItems>();
        if (withHistory) {
            sources.storage.history = HistoryPorts::storageSettingsHistory(*parts);
            sources.storage.storageManager = &storage;
            sources.storage.background = &background;
            sources.storage.dataFolder = folder.path();
        }
        return std::make_unique<SettingsPanes>(std::move(sources));
    }

    // Two rounds, because a finished job can leave Qt events behind and handling those can queue
    // further jobs. One round could stop with the pane half updated.
    void settle() {
        runAll();
        QApplication::processEvents();
        runAll();
        QApplication::processEvents();
    }
};

// Goes from the missing pane, through a filled one, to Clear All, using the fixture's manager and
// a real file in its folder.
TEST_F(StoragePaneFromSettingsPanesTest, TheTabGetsAPaneOverTheHistoryThatSharesTheWindowsModel) {
    EXPECT_EQ(panes(false)->makePane(SettingsTab::storage), nullptr) << "without the history: the placeholder";

    manager->insertIntoHistory(capture("A", 10));
    manager->insertIntoHistory(capture("B", 11));
    runAll();
    const auto crashReports = folder.path() / StorageSettingsPaneModel::crashReportsFileName;
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the pane is built.
    std::ofstream(crashReports) << "[]";

    auto settingsPanes = panes(true);
    // Set before the pane exists, with a value that is not a preset. The picker can show "750
    // (custom)" only if the pane reads this same model.
    settingsPanes->viewModel().historyLimit.set(750);
    // Declared after settingsPanes, so the pane is destroyed first, while the panes object that
    // made it still exists.
    std::unique_ptr<SettingsForm> form(settingsPanes->makePane(SettingsTab::storage));
    // The cast gives null both for no pane and for a pane of another type, so the assertion below
    // covers both.
    auto* pane = dynamic_cast<StorageSettingsPane*>(form.get());
    ASSERT_NE(pane, nullptr);
    pane->resize(680, 1200);
    pane->show();
    settle();
    EXPECT_EQ(pane->historyLimitPicker()->currentText(), "750 (custom)") << "the window's model, shared";
    const auto lines = pane->model().storageLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->clipboardItems, "2");
    EXPECT_EQ(lines->encryptedFiles, "2") << "the payload folder was scanned";

    // Calls the model directly, which skips the confirmation alert; settle then carries the
    // erasure and the new figures through.
    pane->model().confirmClearAll();
    settle();
    EXPECT_TRUE(manager->clipboardItems().empty());
    EXPECT_FALSE(std::filesystem::exists(crashReports)) << "the retained crash reports go first";
    EXPECT_EQ(pane->model().storageLines()->encryptedFiles, "0");
    EXPECT_FALSE(pane->model().isLoading());
}

// Counterpart to the file check in the test above: there no remover is given and the file
// disappears, here one is given and the file must stay.
TEST_F(StoragePaneFromSettingsPanesTest, ClearAllEmptiesTheCrashArchiveThroughTheRemoverTheShellGives) {
    const auto crashReports = folder.path() / StorageSettingsPaneModel::crashReportsFileName;
    std::ofstream(crashReports) << "[]";
    int removals = 0;
    SettingsPanes::Sources sources;
    sources.main = &main;
    sources.defaults = settings.get();
    sources.notifications = &center;
    sources.loginItems = std::make_shared<testing::NoLoginItems>();
    sources.storage.history = HistoryPorts::storageSettingsHistory(*parts);
    sources.storage.storageManager = &storage;
    sources.storage.background = &background;
    sources.storage.dataFolder = folder.path();
    // Only counts and deletes nothing, so a file that vanished would show that the pane had also
    // removed it by itself. The counter is declared before the panes and outlives them.
    sources.storage.clearCrashReports = [&removals] { ++removals; };
    SettingsPanes settingsPanes(std::move(sources));
    std::unique_ptr<SettingsForm> form(settingsPanes.makePane(SettingsTab::storage));
    auto* pane = dynamic_cast<StorageSettingsPane*>(form.get());
    ASSERT_NE(pane, nullptr);
    pane->model().confirmClearAll();
    settle();
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(std::filesystem::exists(crashReports)) << "the given remover, not a second one by file name";
}

// Each pass builds fresh panes. In the second pass the three transfer functions stay empty, and
// both buttons must then answer with a notice instead of a sheet.
TEST_F(StoragePaneFromSettingsPanesTest, TheExportAndImportButtonsOpenSheetsOverTheTransferTheShellGivesOrSayWhyNot) {
    for (const bool withTransfer : {true, false}) {
        SCOPED_TRACE(withTransfer ? "with the transfer" : "without it");
        SettingsPanes::Sources sources;
        sources.main = &main;
        sources.defaults = settings.get();
        sources.notifications = &center;
        sources.loginItems = std::make_shared<testing::NoLoginItems>();
        sources.storage.history = HistoryPorts::storageSettingsHistory(*parts);
        sources.storage.storageManager = &storage;
        sources.storage.background = &background;
        if (withTransfer) {
            // Answers yes, so authorization cannot be what keeps the export sheet from opening.
            sources.storage.authorizeExport = []() -> Task<bool> { co_return true; };
            // Returns an empty summary without touching a path. The test opens the sheets but
            // starts no transfer.
            sources.storage.exportHistory =
                [](std::filesystem::path, std::optional<std::string>, HistoryTransferProgress,
                   CancellationToken) -> Task<HistoryExportSummary> { co_return HistoryExportSummary{}; };
            sources.storage.importHistory =
                [](std::filesystem::path, std::optional<std::string>, HistoryTransferProgress,
                   CancellationToken) -> Task<HistoryImportSummary> { co_return HistoryImportSummary{}; };
        }
        SettingsPanes settingsPanes(std::move(sources));
        std::unique_ptr<SettingsForm> form(settingsPanes.makePane(SettingsTab::storage));
        auto* pane = dynamic_cast<StorageSettingsPane*>(form.get());
        ASSERT_NE(pane, nullptr);
        pane->show();
        settle();

        pane->findChild<QPushButton*>("storage.export-history-button")->click();
        settle();
        auto* exporting = pane->findChild<HistoryExportSheet*>("storage.export-sheet");
        // Clicked while the export sheet is still open, so both sheets are expected to be visible
        // together below.
        pane->findChild<QPushButton*>("storage.import-history-button")->click();
        settle();
        auto* importing = pane->findChild<HistoryImportSheet*>("storage.import-sheet");
        // Collected after both clicks, hence two notices without the transfer, one for each
        // button.
        const auto notices = pane->findChildren<QMessageBox*>("storage.notice");
        if (withTransfer) {
            ASSERT_NE(exporting, nullptr);
            ASSERT_NE(importing, nullptr);
            EXPECT_NE(exporting->model(), nullptr) << "the live model, over the main executor and the settings";
            EXPECT_NE(importing->model(), nullptr);
            EXPECT_TRUE(exporting->isVisible());
            EXPECT_TRUE(importing->isVisible());
            EXPECT_TRUE(notices.empty());
            // Closed in the reverse of the opening order; the settle at the end of the pass
            // handles the closing before the pane is destroyed.
            importing->reject();
            exporting->reject();
        } else {
            EXPECT_EQ(exporting, nullptr);
            EXPECT_EQ(importing, nullptr);
            ASSERT_EQ(notices.size(), 2);
            for (auto* notice : notices) {
                EXPECT_EQ(notice->text(), "This isn't available in this build.");
                notice->reject();
            }
        }
        settle();
    }
}

// A tab that has no pane at all passes the loop too, since casting null gives null. The storage
// check after the loop shows that these same sources do produce the pane.
TEST_F(StoragePaneFromSettingsPanesTest, OnlyTheHistoryAndStorageTabGetsThatPane) {
    auto settingsPanes = panes(true);
    for (const SettingsTab tab : {SettingsTab::security, SettingsTab::privacy, SettingsTab::enterprise,
                                  SettingsTab::accountSync, SettingsTab::about}) {
        std::unique_ptr<SettingsForm> form(settingsPanes->makePane(tab));
        EXPECT_EQ(dynamic_cast<StorageSettingsPane*>(form.get()), nullptr) << static_cast<int>(tab);
    }
    // This local hides the fixture's `storage` member for the rest of the test.
    std::unique_ptr<SettingsForm> storage(settingsPanes->makePane(SettingsTab::storage));
    EXPECT_NE(dynamic_cast<StorageSettingsPane*>(storage.get()), nullptr);
}

} // namespace
} // namespace velmora
