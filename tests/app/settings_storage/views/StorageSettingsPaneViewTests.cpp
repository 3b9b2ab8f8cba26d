/*
 * Drives the storage settings pane as a user would, by clicks, key presses and picker choices,
 * over a fake history and in-memory defaults. The fixture builds the sources, shows the pane and
 * settles it, so a test normally starts with the first figures already displayed. Tests change the
 * fake's fields before building a pane, or change them later and ask the model to read them again.
 * Results are read from the widgets, the defaults, the notification center or the fake's record.
 * Main and background work share one manual executor unless a test swaps in a held one, so nothing
 * advances until settle runs.
 */
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/views/SettingsNumericFields.hpp"
#include "app/settings/views/StorageSettingsPane.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/settings_storage/StorageSettingsTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <map>
#include <memory>
#include <set>

namespace velmora {
namespace {

// Holds what the pane depends on, so a pane must be destroyed before the fixture; the tests keep
// theirs in local variables, which go first.
class StorageSettingsPaneViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    StorageSettingsPaneViewTest() {
        // Quiets logging below fault for the length of a test. The level is shared by the whole
        // process, so the destructor sets it to info again.
        Logger::setMinimumLevel(LogLevel::fault);
        viewModel = std::make_unique<SettingsViewModel>(ViewModelDependencies{}, *defaults, main, loginItems);
        // The clips' dates, which the pane's oldest and newest show.
        history->dates = StorageSettingsHistory::ClipDates{Date(1000), Date(90000)};
    }
    // Deletes message boxes that are still around, because openBox searches the whole application
    // and could otherwise find a box left by an earlier test.
    ~StorageSettingsPaneViewTest() override {
        for (auto* box : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(box)) delete box;
        }
        Logger::setMinimumLevel(LogLevel::info);
    }

    // Leaves the sheet openers empty, which is the "not available" case; a test fills in the ones
    // it needs. The history is shared, so changing its fields later also affects a pane that is
    // already built.
    StorageSettingsPane::Sources sources() {
        StorageSettingsPane::Sources sources;
        sources.model.main = &main;
        sources.model.background = &main;
        sources.model.defaults = defaults.get();
        sources.model.notifications = &notifications;
        sources.model.viewModel = viewModel.get();
        sources.model.history = history;
        // A fixed answer in place of a disk scan. The path is what the location footer is later
        // checked for.
        sources.model.scanStorage = [] { return StorageStatistics{4, 4096, Date(1000), Date(90000), "/home/u/.local/share/Velmora/encrypted"}; };
        return sources;
    }

    // Settles before returning, so jobs queued on `main` while the pane is built have run. Work
    // sent to another executor is still pending.
    std::unique_ptr<StorageSettingsPane> makePane(StorageSettingsPane::Sources sources) {
        auto pane = std::make_unique<StorageSettingsPane>(std::move(sources));
        pane->resize(680, 1400);
        pane->show();
        settle();
        return pane;
    }
    std::unique_ptr<StorageSettingsPane> makePane() { return makePane(sources()); }

    // Repeated because Qt events can queue new jobs and jobs can queue new events.
    void settle() {
        main.runUntilIdle();
        QApplication::processEvents();
        main.runUntilIdle();
        QApplication::processEvents();
    }

    static QStringList shownTitles(const StorageSettingsPane& pane) {
        QStringList titles;
        for (auto* section : pane.sections()) {
            if (section->isVisibleTo(&pane)) titles << QString::fromStdString(section->model().title.value_or("<none>"));
        }
        return titles;
    }

    // Skips boxes that are closed but not yet deleted, and returns null when no visible one has
    // the name.
    static QMessageBox* openBox(const char* name) {
        for (auto* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->objectName() == QLatin1String(name) && box->isVisible()) return box;
        }
        return nullptr;
    }

    // Order matters: members are destroyed in reverse, so the view model goes before the executor,
    // defaults and login items it was given.
    ManualExecutor main;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter notifications;
    testing::NoLoginItems loginItems;
    std::unique_ptr<SettingsViewModel> viewModel;
    std::shared_ptr<testing::FakeStorageHistory> history = std::make_shared<testing::FakeStorageHistory>();
};

// Starts with every section's condition met, then takes the conditions away and builds a second
// pane.
TEST_F(StorageSettingsPaneViewTest, TheSixSectionsShowInOrderAndTheConditionalOnesFollowTheHistory) {
    history->review = {2, 2000, 1, 5'000'000};
    history->setAside.waitingCopies = 1;
    history->binCount = 3;
    history->shown = {40, 2, 0, 40, true, 0};
    history->tablePinned = 2;
    auto pane = makePane();
    EXPECT_EQ(shownTitles(*pane), (QStringList{"History Limits", "Storage", "Recently Deleted", "Review",
                                               "Export and Import", "Maintenance"}));
    for (const char* name : {"storage.history-limit-field", "storage.max-storage-field", "storage.clear-history-button",
                             "storage.clear-all-data-button", "storage.capacity-gauge", "storage.review-oversized-button",
                             "storage.set-aside-dismiss-button", "storage.export-requires-password-toggle"}) {
        EXPECT_NE(pane->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    // The button is created but hidden, as findChild finds hidden widgets too. Only waitingCopies
    // was set, and there is no notice.
    EXPECT_FALSE(pane->findChild<QWidget*>("storage.set-aside-dismiss-button")->isVisibleTo(pane.get()))
        << "waiting copies alone have nothing to dismiss";
    EXPECT_EQ(pane->findChild<QWidget*>("storage.history-limit-field")->accessibleName(), "Maximum items");
    EXPECT_EQ(pane->findChild<QWidget*>("storage.max-storage-field")->accessibleName(), "Maximum storage in megabytes");

    // With VELMORA_SCREENSHOT_DIR set, keeps the pane in both schemes for a person to look at.
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        // A 1 MB limit is 1,048,576 bytes, so 1,000,000 counted bytes put the gauge at about 95
        // percent in the pictures.
        defaults->set("MaxStorageSizeMB", 1);
        history->countable = 1'000'000;
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The palette belongs to the application, so it is set before each pane is built and
            // returned to light after the loop.
            QApplication::setPalette(DesignPalette::make(scheme));
            auto shown = makePane();
            shown->widget()->grab().save(QString::fromUtf8(folder) + "/storage-pane-" +
                                         (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
        }
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
    }

    // binCount is still 3 here, yet Recently Deleted goes: the section follows whether removed
    // clips are kept, not how many there are. Review needs both its summary and the set-aside
    // status emptied.
    history->keeps = false;
    history->review = {};
    history->setAside = {};
    auto plain = makePane();
    EXPECT_EQ(shownTitles(*plain), (QStringList{"History Limits", "Storage", "Export and Import", "Maintenance"}));
}

// The background work is held back, so the pane stays in its loading state even after makePane has
// settled.
TEST_F(StorageSettingsPaneViewTest, TheStorageSectionShowsCheckingUntilTheFirstFiguresAndNoGaugeWhenUnlimited) {
    defaults->set("MaxStorageSizeMB", 0);
    // The qualifier is needed because the new local hides the method of the same name, even inside
    // its own initializer.
    auto sources = this->sources();
    // Declared before the pane, so it outlives the pane that posts to it.
    testing::HeldExecutor held;
    sources.model.background = &held;
    auto pane = makePane(std::move(sources));
    auto* loading = pane->findChild<SettingsLoadingState*>();
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisibleTo(pane.get()));
    // Runs the held work first; the settle after it lets the results reach the widgets on the main
    // executor.
    held.runAll();
    settle();
    EXPECT_FALSE(loading->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->gaugeRow()->isVisibleTo(pane.get())) << "a storage limit of 0 is unlimited";
    EXPECT_NE(pane->findChild<QLabel*>("storage.location-footer")->text().indexOf("/home/u/.local/share/Velmora/encrypted"), -1);
}

// 750 matches no preset, so the picker holds eight presets plus the custom entry, nine in all.
// Choosing index 2 stores 200 and leaves the eight.
TEST_F(StorageSettingsPaneViewTest, ACustomLimitIsTheSelectedLastEntryUntilAPresetIsChosen) {
    viewModel->historyLimit.set(750);
    auto pane = makePane();
    auto* picker = pane->historyLimitPicker();
    EXPECT_EQ(picker->count(), 9);
    EXPECT_EQ(picker->currentText(), "750 (custom)");
    picker->setCurrentIndex(2);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // by hand.
    emit picker->activated(2);
    settle();
    EXPECT_EQ(viewModel->historyLimit.get(), 200);
    EXPECT_EQ(picker->count(), 8) << "choosing a preset removes the custom entry";
    EXPECT_EQ(picker->currentText(), "200");
}

// Covers two ways a typed limit gets stored: with Return, and by destroying the pane while the
// text is still a draft.
TEST_F(StorageSettingsPaneViewTest, TheStorageLimitIsClampedOnReturnAndADraftIsKeptWhenThePaneGoes) {
    // Sends one key press per character with key code 0, so the field has only the event's text to
    // go by.
    auto type = [](QWidget& field, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&field, &press);
        }
    };
    auto pane = makePane();
    auto* field = pane->maxStorageField();
    field->setFocus();
    // Selecting everything makes the first typed character replace the present value instead of
    // adding to it.
    field->selectAll();
    type(*field, QStringLiteral("250000"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    settle();
    // 250000 is above the upper bound, so 100000 is stored.
    EXPECT_EQ(defaults->integerForKey("MaxStorageSizeMB"), 100000);
    EXPECT_EQ(history->restarts, 1) << "the sweep restarts for the new limit";

    field->selectAll();
    type(*field, QStringLiteral("512"));
    // No Return was sent for 512, so the write has to happen during destruction. The defaults
    // belong to the fixture and are still there to receive it.
    pane.reset();
    EXPECT_EQ(defaults->integerForKey("MaxStorageSizeMB"), 512) << "the draft is written as the field goes, after the model";
}

// Only the Recently Deleted opener is filled in, so a single pane shows both outcomes.
TEST_F(StorageSettingsPaneViewTest, AnEmptyOpenerSaysTheSheetIsNotAvailableAndAGivenOneOpensOverThePane) {
    QWidget* openedOver = nullptr;
    auto sources = this->sources();
    sources.openRecentlyDeleted = [&openedOver](QWidget* parent) { openedOver = parent; };
    auto pane = makePane(std::move(sources));

    pane->findChild<QPushButton*>("storage.export-history-button")->click();
    settle();
    auto* notice = openBox("storage.notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "This isn't available in this build.");
    notice->reject();
    settle();

    pane->findChild<QPushButton*>("storage.recently-deleted-show-button")->click();
    settle();
    // The opener receives the pane itself as the parent, not the button or the section.
    EXPECT_EQ(openedOver, pane.get());
}

// The button only posts a notification and the test counts it; no history is erased here.
TEST_F(StorageSettingsPaneViewTest, ClearHistoryPostsTheRequestAndIsDisabledWhenNothingWouldGo) {
    int requests = 0;
    auto token = notifications.addObserver("clearHistoryRequested", [&requests](const Notification&) { ++requests; });
    auto pane = makePane();
    auto* clear = pane->findChild<QPushButton*>("storage.clear-history-button");
    clear->click();
    // Checked without settling, so the observer must be called during the click itself.
    EXPECT_EQ(requests, 1);
    history->wouldRemove = false;
    // The pane does not see the changed field until the model reads the counts again; the button
    // must then be disabled at once.
    pane->model().updateHistoryCounts();
    EXPECT_FALSE(clear->isEnabled());
}

// Checks the wording and the button roles first, then follows Clear All through to the erase call
// on the fake.
TEST_F(StorageSettingsPaneViewTest, ClearAllAsksWithCancelAsDefaultAndErasesOnClearAll) {
    // Declared before the pane, so the record is still there for calls made while the pane is
    // destroyed.
    std::vector<std::string> events;
    history->events = &events;
    auto pane = makePane();
    pane->findChild<QPushButton*>("storage.clear-all-data-button")->click();
    settle();
    auto* alert = openBox("storage.clear-all-alert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Clear All Data");
    // Compared with the model's own text for an account that is not syncing, so the wording is
    // kept in one place.
    EXPECT_EQ(alert->informativeText().toStdString(),
              StorageSettingsPaneModel::clearAllAlertMessage(SyncDeletionReach::notSyncing,
                                                             StoredVaultKeyErasureImpact::none, false, 0));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
    // With both roles on Cancel, neither Return nor Escape can erase anything by accident.
    EXPECT_EQ(alert->escapeButton(), alert->defaultButton());

    QAbstractButton* clearAll = nullptr;
    // Matched by text, so the test does not depend on the order of the buttons.
    for (auto* button : alert->buttons()) {
        if (button->text() == "Clear All") clearAll = button;
    }
    ASSERT_NE(clearAll, nullptr);
    clearAll->click();
    settle();
    // Searched for rather than compared as a list, because the fake also records other calls, such
    // as status reads.
    EXPECT_NE(std::find(events.begin(), events.end(), "erase"), events.end());
    EXPECT_TRUE(pane->findChild<QPushButton*>("storage.clear-all-data-button")->isEnabled())
        << "enabled again once the figures are in";
}

// Gathers the visible texts under each heading, then looks up the catalog's storage entries among
// them. A renamed label or a moved setting fails here until the catalog agrees with the pane.
TEST_F(StorageSettingsPaneViewTest, EverySettingTheSearchFindsIsShownUnderItsHeading) {
    // Gives the Review section something to show; while hidden it would be skipped, and its
    // catalog entries would find no heading.
    history->review = {1, 10, 1, 10};
    history->setAside.waitingCopies = 2;
    auto pane = makePane();
    std::map<std::string, std::set<std::string>> shown;
    for (auto* section : pane->sections()) {
        if (!section->model().title || !section->isVisibleTo(pane.get())) continue;
        // Sections that share a title add to the same set.
        auto& texts = shown[*section->model().title];
        for (auto* label : section->findChildren<QLabel*>())
            if (label->isVisibleTo(pane.get())) texts.insert(label->text().toStdString());
        for (auto* button : section->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(pane.get())) texts.insert(button->text().toStdString());
    }
    std::size_t checked = 0;
    for (const auto& entry : SettingsSearchCatalog::entries(SettingsSearchAvailability::everything())) {
        if (entry.tab != SettingsTab::storage) continue;
        ++checked;
        const auto section = shown.find(entry.section);
        ASSERT_NE(section, shown.end()) << "no heading \"" << entry.section << "\"";
        // An entry named like its section stands for the heading itself, which the lookup above
        // has already found.
        if (entry.title != entry.section) {
            EXPECT_TRUE(section->second.count(entry.title)) << "\"" << entry.title << "\" is not under \"" << entry.section << "\"";
        }
    }
    // Keeps the test from passing on an empty loop, for instance if no entry belonged to the
    // storage tab.
    EXPECT_GT(checked, 10u);
}

// Uses one row throughout, so the tint has to follow each new gauge upwards and back down again.
TEST_F(StorageSettingsPaneViewTest, TheGaugeIsTintedBySeverity) {
    using Gauge = ClipboardHistoryPolicy::StorageCapacityGauge;
    StorageCapacityGaugeRow row(*Gauge::resolve(95, 1));
    // 95 percent of 1 MB: 1,048,576 * 95 / 100 gives 996,147 bytes, which is attention but not yet
    // critical.
    row.setGauge(*Gauge::resolve(1048576LL * 95 / 100, 1));
    EXPECT_EQ(row.tint(), DesignStyle::resolve(VLStatus::attention, &row));
    EXPECT_EQ(row.bar()->palette().color(QPalette::Highlight), row.tint());
    // Twice the limit; the bar stops at its maximum, while the accessible name still carries the
    // gauge's own summary.
    row.setGauge(*Gauge::resolve(1048576LL * 2, 1));
    EXPECT_EQ(row.tint(), DesignStyle::resolve(VLStatus::critical, &row));
    EXPECT_EQ(row.bar()->value(), row.bar()->maximum()) << "full past the limit";
    EXPECT_EQ(row.accessibleName(), QString::fromStdString(row.gauge().summaryText));
    row.setGauge(*Gauge::resolve(0, 1));
    EXPECT_NE(row.tint(), DesignStyle::resolve(VLStatus::critical, &row));
    EXPECT_EQ(row.bar()->value(), 0);
}

} // namespace
} // namespace velmora
