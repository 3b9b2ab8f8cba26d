/*
 * Shows the security pane and the audit viewer as real Qt widgets over in-memory settings and a
 * log file written for the test. plantLog swaps in a signed log, and a viewer built afterwards
 * from viewerEnvironment reads it. Updates need both the main executor and the Qt event loop to
 * run, and log pages are decoded on a real thread pool, so the tests wait with pumpUntil before
 * they look up children by object name. One further test checks the totals of the integrity report
 * without showing a widget.
 */
#include "app/audit/AuditTestSupport.hpp"
#include "app/security_auth/SecurityAuthTestSupport.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/settings/SecurityAuditViewModel.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/views/SecurityAuditView.hpp"
#include "app/settings/views/SecuritySettingsPane.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace velmora::testing {
namespace {

class SecurityViewsTest : public AuditLogTest {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override {
        logger = makeLogger();
        // Main fills both executor roles, so one run of it carries work and answers. The last
        // argument skips the capability check, and the two probes before it are left null; the
        // pane gets its own probes from paneSources().
        security = std::make_shared<SecurityManager>(SecurityManager::Environment{
            main, main, clock, center, *defaults, evaluator, audit, nullptr, nullptr, true});
    }
    // Removes dialogs a test left open, so that a later search through topLevelWidgets() does not
    // find one from an earlier test.
    void TearDown() override {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget)) delete widget;
        }
    }

    // `count` signed entries in today's file, the one at `tampered` (1-based; 0: none) changed afterwards.
    void plantLog(int count, int tampered) {
        // Order matters: the key is read first, then pending writes are flushed and the logger is
        // let go, so that nothing it still held is written over the file planted below.
        const Bytes key = signingKey();
        logger->flushPendingWrites();
        logger.reset();
        IndependentChain chain(key);
        std::vector<std::string> lines;
        const Date now = Date::fromTimePoint(clock.wallNow());
        for (int index = 0; index < count; ++index) {
            // Entries are one second apart, oldest first: with a count of 1,200, n = 0 lies 1,200
            // seconds before now and n = 1199 one second before.
            std::string line = chain.line(SecurityAuditLogger::createStructuredLogEntry(sampleEvent(
                now.addingTimeInterval(-static_cast<double>(count - index)), {{"action", "copy"}, {"n", std::to_string(index)}})));
            line.pop_back();
            lines.push_back(line);
        }
        if (tampered > 0) {
            auto& changed = lines[static_cast<std::size_t>(tampered - 1)];
            // The line was signed with the old text, so the signed content no longer matches. Both
            // strings are six characters, quotes included, so the length stays the same. The text
            // must be present: replace() throws out_of_range when find() returns npos.
            changed.replace(changed.find("\"copy\""), 6, "\"COPY\"");
        }
        writeText(dayFile(), joinLines(lines));
        // The stored tip is that of the chain as signed, so the changed line is the only thing
        // that does not fit. File and tip must both be in place before the new logger is made.
        putStored(SecurityAuditLogger::tipAccount, chain.tipJSON());
        logger = makeLogger();
    }

    SecuritySettingsPane::Sources paneSources() {
        SecuritySettingsPane::Sources sources;
        sources.model.main = &main;
        sources.model.background = &main;
        sources.model.defaults = defaults.get();
        sources.model.securityManager = security.get();
        sources.model.probeDiskEncryption = [this] { return disk; };
        sources.model.probeKeyProtection = [] { return KeyProtectionState::keychainOnlyNoEnclave; };
        sources.model.pendingRetirementNotice = [] { return std::optional<std::string>("HIPAA mode is now plain settings"); };
        sources.model.markRetirementNoticeShown = [] {};
        // Runs when a viewer is wanted, not now, so it takes the logger that is current then, even
        // if plantLog() has replaced it since.
        sources.makeAuditViewer = [this] { return std::make_unique<SecurityAuditViewModel>(viewerEnvironment()); };
        return sources;
    }
    SecurityAuditViewModel::Environment viewerEnvironment() {
        return {&main, &clock, logger, [] { return AdminAuditExportPolicy{}; }, {}, &pages};
    }
    // The deadline uses real time because the pool's threads work in real time. The 1 ms sleep
    // leaves them room between turns. ASSERT_LT returns from this function alone, so after a
    // timeout the test is marked failed but goes on with its next line.
    template <typename Predicate>
    void pumpUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            main.runUntilIdle();
            QApplication::processEvents();
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    static QString labelText(QWidget* root, const char* name) {
        auto* label = root->findChild<DesignLabel*>(QString::fromUtf8(name));
        return label ? label->text() : QString();
    }
    void shoot(QWidget& widget, const QString& name) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (!folder) return;
        QDir().mkpath(QString::fromUtf8(folder));
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }

    NotificationCenter center;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::shared_ptr<ScriptedEvaluator> evaluator = std::make_shared<ScriptedEvaluator>();
    std::shared_ptr<RecordingAuthAudit> audit = std::make_shared<RecordingAuthAudit>();
    std::shared_ptr<SecurityManager> security;
    FileVaultStatus disk = FileVaultStatus::off;
    ThreadPool pages{"com.velmora.audit.test.pages", 2};
};

TEST_F(SecurityViewsTest, ThePaneShowsThePostureAndItsSwitchesWriteTheSettings) {
    SecuritySettingsPane pane(paneSources());
    pane.resize(700, 1100);
    pane.show();
    pumpUntil([&] { return pane.model().diskEncryptionStatus() == FileVaultStatus::off; });
    QApplication::processEvents();
    for (const char* name : {"security.key-storage-status", "security.threat-detection-toggle",
                             "security.hide-clips-while-sharing-toggle", "security.filevault-status",
                             "security.audit-log-row", "security.compliance-retirement-notice",
                             "security.compliance-retirement-open-storage", "security.compliance-retirement-notice-dismiss"}) {
        EXPECT_NE(pane.findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    EXPECT_EQ(pane.findChild<QWidget*>("security.filevault-settings-link"), nullptr)
        << "there is no system settings page to link to";
    auto* diskRow = pane.findChild<QWidget*>("security.filevault-status");
    auto* diskValue = diskRow->findChild<SecurityStatusValue*>();
    ASSERT_NE(diskValue, nullptr);
    EXPECT_EQ(diskValue->valueLabel()->text(), "Off");
    EXPECT_EQ(diskValue->severity(), PostureSeverity::attention);
    auto* hide = pane.findChild<QWidget*>("security.hide-clips-while-sharing-toggle")->findChild<VLSwitch*>();
    ASSERT_NE(hide, nullptr);
    hide->click();
    EXPECT_TRUE(defaults->boolForKey("hideClipsWhileScreenSharing"));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        QApplication::processEvents();
        shoot(pane, scheme == ColorScheme::dark ? "security-pane-dark" : "security-pane-light");
    }
    // The palette belongs to the whole application, so it must go back to light for the tests that
    // follow.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));

    pane.findChild<QPushButton*>("security.compliance-retirement-notice-dismiss")->click();
    // The notice widget is hidden, not deleted, so it can still be found. isVisibleTo() asks about
    // visibility relative to the pane, whatever the state of the window itself.
    EXPECT_FALSE(pane.findChild<QWidget*>("security.compliance-retirement-notice")->isVisibleTo(&pane));
}

TEST_F(SecurityViewsTest, EverySecuritySettingTheSearchFindsIsShownUnderItsHeading) {
    SecuritySettingsPane pane(paneSources());
    pane.resize(660, 1100);
    pane.show();
    QApplication::processEvents();
    // Maps each heading to the label and button texts under it. Sections with the same title share
    // one set; untitled ones are skipped, because catalog entries are looked up by heading.
    std::map<std::string, std::set<std::string>> shown;
    for (auto* section : pane.sections()) {
        if (!section->model().title) continue;
        auto& texts = shown[*section->model().title];
        for (auto* label : section->findChildren<QLabel*>()) texts.insert(label->text().toStdString());
        for (auto* button : section->findChildren<QAbstractButton*>()) texts.insert(button->text().toStdString());
    }
    std::size_t checked = 0;
    for (const auto& entry : SettingsSearchCatalog::entries(SettingsSearchAvailability::everything())) {
        if (entry.tab != SettingsTab::security) continue;
        ++checked;
        const auto section = shown.find(entry.section);
        ASSERT_NE(section, shown.end()) << entry.section;
        if (entry.title != entry.section) {
            EXPECT_TRUE(section->second.count(entry.title)) << entry.title;
        }
    }
    // Without this the test would pass with nothing checked if the catalog held no security
    // entries.
    EXPECT_GT(checked, 5U);
}

TEST_F(SecurityViewsTest, TheViewerPagesALongListAndShowsABrokenChainPlainly) {
    plantLog(1'200, 600);
    SecurityAuditView view(std::make_unique<SecurityAuditViewModel>(viewerEnvironment()));
    view.resize(700, 500);
    view.show();
    pumpUntil([&] {
        return !view.model().isLoading() && view.model().chainState() != SecurityAuditViewModel::ChainState::checking;
    });
    QApplication::processEvents();
    EXPECT_EQ(view.listModel()->rowCount(), static_cast<int>(SecurityAuditViewModel::pageSize)) << "the first page only";
    // Row totals after each fetch: the second adds the 200 left of the 1,200. The changed entry
    // counts as a row too, so a broken chain does not shorten the list.
    for (const int rows : {1'000, 1'200}) {
        ASSERT_TRUE(view.listModel()->canFetchMore({}));
        view.listModel()->fetchMore({});
        // Qt views ask canFetchMore() while scrolling, so it must say no until the running fetch
        // ends, or the same page could be requested twice.
        EXPECT_FALSE(view.listModel()->canFetchMore({})) << "while the page is decoded";
        pumpUntil([&] { return !view.model().isFetchingMoreEvents(); });
        EXPECT_EQ(view.listModel()->rowCount(), rows);
    }
    EXPECT_FALSE(view.listModel()->canFetchMore({}));
    // The last row holds the last planted entry, n = 1199, so the list runs in file order, oldest
    // first.
    EXPECT_EQ(view.listModel()->data(view.listModel()->index(1'199), SecurityAuditEventListModel::detailsRole).toString(),
              "action: copy \u2022 n: 1199");
    EXPECT_EQ(view.listModel()->data(view.listModel()->index(0), SecurityAuditEventListModel::headingRole).toString(),
              "dataAccess \u2022 info");

    EXPECT_EQ(view.model().chainState(), SecurityAuditViewModel::ChainState::broken);
    auto* chain = view.findChild<DesignLabel*>("security.audit-chain-status");
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->isVisibleTo(&view));
    EXPECT_TRUE(chain->text().startsWith(QString::fromUtf8(SecurityAuditViewModel::brokenChainHeadline))) << chain->text().toStdString();
    auto* details = view.findChild<QPushButton*>("security.audit-chain-details");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->isVisibleTo(&view));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        QApplication::processEvents();
        shoot(view, scheme == ColorScheme::dark ? "security-audit-broken-dark" : "security-audit-broken-light");
    }
    details->click();
    QApplication::processEvents();
    auto* report = QApplication::activeModalWidget();
    IntegrityReportDetailView* shown = nullptr;
    // This runs with the report still open, so click() must return without waiting for it to
    // close. The window is then found by its type among the top-level widgets.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<IntegrityReportDetailView*>(widget)) shown = found;
    }
    (void)report;
    ASSERT_NE(shown, nullptr);
    shoot(*shown, "security-integrity-details");
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

TEST(IntegrityReportOverview, CountsEveryFileValidOrNot) {
    AuditIntegrityReport first;
    first.totalEntries = 10;
    first.validEntries = 10;
    AuditIntegrityReport second;
    second.totalEntries = 10;
    second.validEntries = 7;
    second.addFinding("Hash chain broken at line 8");
    // Entries add up over both files: 10 + 10 = 20 in total and 10 + 7 = 17 valid. Only the first
    // file counts as valid, hence 1/2, yet the second still adds its 7 valid entries.
    const auto overview = IntegrityReportDetailView::overviewOf({first, second});
    EXPECT_EQ(overview.validFiles, "1/2");
    EXPECT_EQ(overview.totalEntries, "20");
    EXPECT_EQ(overview.validEntries, "17");
    const auto empty = IntegrityReportDetailView::overviewOf({});
    EXPECT_EQ(empty.validFiles, "0/0");
    EXPECT_EQ(empty.totalEntries, "0");
}

} // namespace
} // namespace velmora::testing
