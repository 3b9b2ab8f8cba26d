/*
 * Drives the enterprise settings tab as live widgets and checks both what a person would see and
 * what ends up stored. The fixture builds the managers over an optional managed file and an
 * in-memory defaults store, then hands the view raw pointers to them, so a view must not outlive
 * the managers it was given. Tests act through the widgets, drain the main queue and Qt's events
 * where a change has to travel, and then read labels or the stored policy. The last two tests put
 * the same exporter behind the settings panes and the audit export sheet.
 */
#include "app/audit/AuditTestSupport.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/model/SecurityAuditSink.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/settings/AuditExportSheetModel.hpp"
#include "app/settings/EnterpriseDashboardModel.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/views/AuditExportSheet.hpp"
#include "app/settings/views/EnhancedAdminDashboardView.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace velmora::testing {
namespace {

// The dashboard over the real policy managers (a managed file of the test's own), the
// dashboard's exporter over a real audit log, and an owner check that says yes.
class EnhancedAdminDashboardViewTest : public AuditLogTest {
protected:
    // Qt widgets can't be constructed before a QApplication exists, so this runs once ahead of the
    // suite's tests.
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override {
        logger = makeLogger();
        managedPath = folder / "managed-policy.json";
        DashboardAuditExporter::Inputs inputs;
        inputs.auditLogger = logger;
        inputs.policy = [] { return AdminAuditExportPolicy{false, true, false}; };
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame. This
        // one captures nothing, so the task doesn't depend on the closure staying alive.
        inputs.freshOwnerCheck = []() -> Task<bool> { co_return true; };
        inputs.exportDirectory = folder / "Exports";
        inputs.main = &main;
        inputs.clock = &clock;
        exporter = DashboardAuditExporter::make(std::move(inputs));
    }

    // Wraps the given policy object under the key the managed file uses. Tests call it before
    // makeDashboard, so the file is in place when the manager is built over its path.
    void installManaged(const std::string& policyJSON) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the mode is set. The explicit chmod makes the mode 0644 whatever the umask of the run.
        std::ofstream(managedPath) << R"({"VelmoraAdminPolicy":)" << policyJSON << "}";
        ::chmod(managedPath.c_str(), 0644);
    }

    // Builds the managers in dependency order, then a shown and settled view over them. A second
    // call replaces the managers, so the previous view must be gone by then; tests that loop keep
    // the view local to one iteration.
    std::unique_ptr<EnhancedAdminDashboardView> makeDashboard(
        std::function<void(const std::filesystem::path&, std::function<void(bool)>)> reveal = {}) {
        managed = std::make_unique<EnterpriseIntegrationManager>(managedPath);
        AdminPolicyManager::Environment adminEnvironment{main, clock, *defaults};
        adminEnvironment.managed = managed.get();
        admin = std::make_unique<AdminPolicyManager>(adminEnvironment);
        EnterprisePolicyManager::Environment enterpriseEnvironment{clock, *defaults, *admin};
        enterpriseEnvironment.managed = managed.get();
        enterpriseEnvironment.currentSecurityLevel = [] { return SecurityLevel::standard; };
        enterprise = std::make_unique<EnterprisePolicyManager>(enterpriseEnvironment);
        EnhancedAdminDashboardView::Sources sources;
        sources.main = &main;
        sources.adminPolicy = admin.get();
        sources.enterprisePolicy = enterprise.get();
        // Looks up the member when called instead of capturing the manager, and passes a fixed
        // date so the result doesn't hang on the wall clock.
        sources.managedPolicy = [this] { return managed->managedAdminPolicy(Date(1)); };
        sources.clock = &clock;
        sources.exporter = exporter;
        sources.revealInFileManager = std::move(reveal);
        auto view = std::make_unique<EnhancedAdminDashboardView>(std::move(sources));
        view->resize(660, 1400);
        view->show();
        // Work queued on the main executor runs first, then Qt delivers the events that this work
        // and show() have posted.
        main.runUntilIdle();
        QApplication::processEvents();
        return view;
    }

    // Maps each visible section's title to the label and button texts visible in it. Visibility is
    // asked relative to the pane, so it doesn't matter whether the pane's own window is showing.
    // Text held in combo boxes isn't gathered, and repeated texts collapse into one, so a count is
    // 0 or 1.
    static std::map<std::string, std::set<std::string>> shownTexts(const SettingsForm& pane) {
        std::map<std::string, std::set<std::string>> found;
        for (auto* section : pane.sections()) {
            if (!section->model().title || !section->isVisibleTo(&pane)) continue;
            // Creates the entry even when the section has no texts, so a missing key means that no
            // visible section bears that title.
            auto& texts = found[*section->model().title];
            for (auto* label : section->findChildren<QLabel*>())
                if (label->isVisibleTo(&pane)) texts.insert(label->text().toStdString());
            for (auto* button : section->findChildren<QAbstractButton*>())
                if (button->isVisibleTo(&pane)) texts.insert(button->text().toStdString());
        }
        return found;
    }

    // Finds a row by the exact text of any label inside it, hidden ones included. Returns null
    // when nothing matches, so callers assert before using it.
    static SettingsToggleRow* switchRow(const SettingsForm& pane, const QString& title) {
        for (auto* row : pane.findChildren<SettingsToggleRow*>()) {
            for (auto* label : row->findChildren<QLabel*>())
                if (label->text() == title) return row;
        }
        return nullptr;
    }

    // Reads the policy from the defaults store rather than from a manager, so it shows what was
    // really written. Missing or undecodable data gives a default policy; expecting a default
    // value here would therefore not prove that anything was stored.
    AdminPolicy storedPolicy() const {
        const auto data = defaults->dataForKey(AdminPolicyManager::policyKey);
        if (!data) return {};
        return AdminPolicy::decode(std::span<const std::uint8_t>(data->data(), data->size()),
                                   AdminPolicy::DateCoding::iso8601, Date(1))
            .value_or(AdminPolicy{});
    }

    std::filesystem::path managedPath;
    // Members are destroyed in reverse order, so keep this sequence: the enterprise manager goes
    // before the admin manager it refers to, and both go before the managed source and the
    // defaults.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::unique_ptr<EnterpriseIntegrationManager> managed;
    std::unique_ptr<AdminPolicyManager> admin;
    std::unique_ptr<EnterprisePolicyManager> enterprise;
    std::shared_ptr<AuditLogExporter> exporter;
};

// Walks the search catalog instead of a fixed list, so a searchable setting that the tab doesn't
// show under its section fails here.
TEST_F(EnhancedAdminDashboardViewTest, EverySearchableSettingIsShownUnderItsHeadingInOrder) {
    auto pane = makeDashboard();
    QStringList titles;
    // The placeholder keeps an untitled section in the list, where it breaks the comparison below
    // instead of passing unnoticed.
    for (auto* section : pane->sections()) titles << QString::fromStdString(section->model().title.value_or("<none>"));
    EXPECT_EQ(titles, (QStringList{"Organization", "Members & Roles", "Admin Policy", "Audit Logs", "Single Sign-On"}));
    SettingsSearchAvailability availability;
    availability.showsEnterprise = true;
    const auto shown = shownTexts(*pane);
    std::size_t checked = 0;
    for (const auto& entry : SettingsSearchCatalog::entries(availability)) {
        if (entry.tab != SettingsTab::enterprise || entry.title == entry.section) continue;
        // Shown only for a policy resolved with an organisation.
        if (entry.section == "Admin Policy" && entry.title == "Organization") continue;
        ++checked;
        ASSERT_TRUE(shown.count(entry.section)) << entry.section;
        EXPECT_TRUE(shown.at(entry.section).count(entry.title)) << entry.title << " under " << entry.section;
    }
    // Guards against a loop that passes because the catalog returned few or no enterprise entries.
    EXPECT_GE(checked, 10u);
    EXPECT_TRUE(shown.at("Audit Logs").count("No previous exports"));
    EXPECT_TRUE(shown.at("Members & Roles").count("Read-only access"));
    EXPECT_TRUE(shown.at("Members & Roles").count(EnterpriseDashboardModel::rolesFooter));
    // "Resolved At" writes its date as the other panes do, the month by name and the year in full.
    const std::regex namedDate(R"([A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4})");
    // A text containing "Jan 5, 2026" matches, while "2026-01-05" doesn't. The date may sit inside
    // a longer text.
    EXPECT_TRUE(std::any_of(shown.at("Admin Policy").begin(), shown.at("Admin Policy").end(),
                            [&](const std::string& text) { return std::regex_search(text, namedDate); }));
    auto* picker = pane->findChild<QComboBox*>("enterprise.minimum-security-level-picker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->accessibleName(), "Minimum Security Level");
    EXPECT_FALSE(picker->isEnabled()) << "enforcement is off by default";
}

// The lock needs a managed file that also allows overrides: without a file, or with overrides
// refused, the switch stays usable and the warning is absent.
TEST_F(EnhancedAdminDashboardViewTest, AManagedPolicyWithOverridesLocksItsSwitchAndShowsTheWarning) {
    struct Case {
        std::optional<const char*> managedJSON;
        bool locked;
    };
    const Case cases[] = {{std::nullopt, false},
                          {R"({"isEnabled":true,"allowMDMOverrides":true})", true},
                          {R"({"isEnabled":true,"allowMDMOverrides":false})", false}};
    for (const auto& c : cases) {
        // Clears the file left by the previous case. Removing a file that isn't there is no error,
        // so the first case passes through here too.
        std::filesystem::remove(managedPath);
        if (c.managedJSON) installManaged(*c.managedJSON);
        auto pane = makeDashboard();
        auto* overrides = switchRow(*pane, "Allow Policy File Overrides");
        ASSERT_TRUE(overrides);
        EXPECT_EQ(overrides->isEnabled(), !c.locked) << c.managedJSON.value_or("none");
        EXPECT_EQ(shownTexts(*pane).at("Admin Policy").count(EnterpriseDashboardModel::managedOverridesWarning),
                  c.locked ? 1u : 0u)
            << c.managedJSON.value_or("none");

        // With VELMORA_SCREENSHOT_DIR set, keeps the tab in both schemes for a person to look at.
        if (const char* shots = std::getenv("VELMORA_SCREENSHOT_DIR"); shots && c.managedJSON != cases[2].managedJSON) {
            // The third case is left out by the condition above: it isn't locked, so its pictures
            // would also be named "local-" and overwrite those of the first.
            QDir().mkpath(QString::fromUtf8(shots));
            for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
                QApplication::setPalette(DesignPalette::make(scheme));
                QApplication::processEvents();
                pane->widget()->grab().save(QString::fromUtf8(shots) + "/enterprise-" +
                                             (c.locked ? "managed-" : "local-") +
                                             (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
            }
            // The palette belongs to the whole application, so it is put back for the cases and
            // tests that follow.
            QApplication::setPalette(DesignPalette::make(ColorScheme::light));
        }
    }
}

TEST_F(EnhancedAdminDashboardViewTest, FlippingASwitchStoresThePolicyAndEnablesThePicker) {
    auto pane = makeDashboard();
    auto* enforce = switchRow(*pane, "Enforce Minimum Security Level");
    ASSERT_TRUE(enforce);
    enforce->toggle()->click();
    main.runUntilIdle();
    QApplication::processEvents();
    EXPECT_TRUE(storedPolicy().enforceMinimumSecurityLevel);
    auto* picker = pane->findChild<QComboBox*>("enterprise.minimum-security-level-picker");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isEnabled());
    // Changing the index from code doesn't emit activated, which Qt reserves for a user's choice,
    // so the next line emits it by hand.
    picker->setCurrentIndex(2);
    emit picker->activated(2);
    main.runUntilIdle();
    EXPECT_EQ(storedPolicy().minimumSecurityLevel, SecurityLevel::maximum);
}

TEST_F(EnhancedAdminDashboardViewTest, ApplyPolicyNowSaysWhatItDidBesideTheButton) {
    struct Case {
        const char* name;
        const char* policyJSON;
        std::string shownPrefix;
    };
    const Case cases[] = {
        {"policy off", R"({"isEnabled":false})",
         "Nothing was applied: the admin policy is off. Turn on Enable Admin Policy to apply it."},
        {"policy on", R"({"isEnabled":true,"requireBiometricForExport":false})", "Policy applied: "},
    };
    for (const auto& c : cases) {
        const auto policy =
            AdminPolicy::fromJSON(nlohmann::json::parse(c.policyJSON), AdminPolicy::DateCoding::iso8601, Date(1));
        ASSERT_TRUE(policy) << c.name;
        // Seeds the store before the managers are built over it, and replaces whatever the
        // previous case left there.
        defaults->set(AdminPolicyManager::policyKey, policy->encoded());
        auto pane = makeDashboard();
        auto* apply = pane->findChild<QPushButton*>("enterprise.apply-policy");
        ASSERT_TRUE(apply) << c.name;
        apply->click();
        main.runUntilIdle();
        QApplication::processEvents();
        auto* outcome = pane->findChild<QLabel*>("enterprise.apply-policy-outcome");
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_TRUE(outcome->isVisibleTo(pane.get())) << c.name;
        // Only the start is compared, so what follows "Policy applied: " is left open.
        EXPECT_TRUE(outcome->text().toStdString().starts_with(c.shownPrefix)) << c.name << ": " << outcome->text().toStdString();
    }
}

TEST_F(EnhancedAdminDashboardViewTest, AnExportTheFileManagerCouldNotShowSaysWhereTheFileIs) {
    std::filesystem::create_directories(folder / "Exports");
    std::ofstream(folder / "Exports" / "audit-2026-12-31.csv") << "timestamp,event\n";
    // Holds the view's callback so the test decides when the file manager answers. Both locals are
    // declared before the pane because the reveal function refers to them.
    std::function<void(bool)> answer;
    std::filesystem::path asked;
    auto pane = makeDashboard([&](const std::filesystem::path& file, std::function<void(bool)> shown) {
        asked = file;
        answer = std::move(shown);
    });
    QToolButton* reveal = nullptr;
    for (auto* button : pane->findChildren<QToolButton*>())
        if (button->accessibleName() == "Show in File Manager") reveal = button;
    ASSERT_TRUE(reveal);
    reveal->click();
    // No queue is drained after the click, so this also requires the request to be made
    // synchronously.
    EXPECT_EQ(asked, folder / "Exports" / "audit-2026-12-31.csv");
    EXPECT_EQ(pane->findChild<QLabel*>("enterprise.reveal-failed"), nullptr) << "nothing is said before the answer";
    // Calling an empty std::function throws, so a callback that never arrived has to stop the test
    // here.
    ASSERT_TRUE(answer);
    answer(false);
    QApplication::processEvents();
    auto* failed = pane->findChild<QLabel*>("enterprise.reveal-failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text().toStdString(), "The file manager couldn't be opened. audit-2026-12-31.csv is in " +
                                                (folder / "Exports").string() + ".");
}

// Stands in for the login item service, so building the panes can't change what starts at login.
struct DashboardNoLoginItems final : LaunchAtLoginManaging {
    Status status() const override { return Status::notRegistered; }
    void enable() override {}
    void disable() override {}
    void openSystemSettingsLoginItems() override {}
};

TEST_F(EnhancedAdminDashboardViewTest, TheSettingsPanesBuildTheTabOverOneExporterAndNoneWithoutTheManagers) {
    // The returned view is destroyed at the end of this statement, while the managers stay in the
    // fixture.
    makeDashboard(); // the managers
    int exportersMade = 0;
    SettingsPanes::Sources sources;
    sources.main = &main;
    sources.defaults = defaults.get();
    sources.loginItems = std::make_shared<DashboardNoLoginItems>();
    sources.enterprise.adminPolicy = admin.get();
    sources.enterprise.enterprisePolicy = enterprise.get();
    sources.enterprise.clock = &clock;
    sources.enterprise.makeAuditExporter = [this, &exportersMade] {
        ++exportersMade;
        return exporter;
    };
    {
        SettingsPanes panes(sources);
        for (int opening = 0; opening < 2; ++opening) {
            // The pane is owned here and destroyed before the next opening, so a count of 1 shows
            // that the exporter is kept by the panes object and not made per pane.
            std::unique_ptr<SettingsForm> pane(panes.makePane(SettingsTab::enterprise));
            ASSERT_NE(dynamic_cast<EnhancedAdminDashboardView*>(pane.get()), nullptr);
        }
        EXPECT_EQ(exportersMade, 1);
    }
    // The admin manager is still set, so losing just one of the two is enough to get no tab.
    sources.enterprise.enterprisePolicy = nullptr;
    SettingsPanes withoutManager(sources);
    EXPECT_EQ(withoutManager.makePane(SettingsTab::enterprise), nullptr);
}

TEST_F(EnhancedAdminDashboardViewTest, TheSheetOpensOnItsDefaultsAndHidesTheFrameworkForOtherFormats) {
    AuditExportSheet::Sources sources;
    sources.main = &main;
    sources.exporter = exporter;
    sources.clock = &clock;
    AuditExportSheet sheet(std::move(sources));
    sheet.show();
    QApplication::processEvents();
    auto combos = sheet.findChildren<QComboBox*>();
    // The combos are told apart by position, so the count must hold before they are indexed.
    ASSERT_EQ(combos.size(), 2);
    QComboBox* format = combos[0];
    QComboBox* framework = combos[1];
    EXPECT_EQ(format->currentText(), "Compliance Report");
    EXPECT_EQ(framework->currentText(), "SOC 2");
    EXPECT_TRUE(framework->isVisible());
    auto* days = sheet.findChild<QSpinBox*>();
    ASSERT_TRUE(days);
    EXPECT_EQ(days->value(), 30);
    EXPECT_EQ(days->minimum(), 1);
    EXPECT_EQ(days->maximum(), 365);
    auto* integrity = sheet.findChild<QCheckBox*>();
    ASSERT_TRUE(integrity);
    EXPECT_TRUE(integrity->isChecked());

    // Taken before the format changes below, so the pictures show the sheet with its defaults.
    if (const char* shots = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(shots));
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            QApplication::setPalette(DesignPalette::make(scheme));
            QApplication::processEvents();
            sheet.grab().save(QString::fromUtf8(shots) + "/enterprise-sheet-" +
                              (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
        }
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
    }

    format->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(format->currentText(), "JSON");
    EXPECT_FALSE(framework->isVisible());
    EXPECT_EQ(sheet.model().request().framework, std::nullopt);
    // Set while the framework picker is hidden: the choice must survive and reach the request once
    // the format brings the picker back.
    framework->setCurrentIndex(1);
    format->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(framework->isVisible());
    EXPECT_EQ(sheet.model().request().framework, AuditComplianceFramework::hipaa);
    days->setValue(1);
    EXPECT_EQ(sheet.model().periodText(), "Period: 1 days");
}

} // namespace
} // namespace velmora::testing
