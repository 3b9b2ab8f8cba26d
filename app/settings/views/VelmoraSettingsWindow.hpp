#pragma once

#include "app/settings/SettingsSearchEntry.hpp"
#include "app/settings/SettingsTab.hpp"
#include "app/settings/SettingsWindowSizing.hpp"
#include "app/sync/peer/AdvancedSyncSectionModel.hpp"
#include "app/sync/views/AdvancedSyncSectionView.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class Executor;
class SettingsForm;
class SettingsHistoryButtons;
class SettingsSidebar;
class SettingsWindowModel;
class SettingsWindowScreenObserver;
class UserDefaults;

// Builds the pane of a tab, a new one each time the tab is selected anew; null when this build
// has no pane for it.
using SettingsPaneFactory = std::function<SettingsForm*(SettingsTab)>;

// The settings window: the sidebar (search and tabs, 240 points, always shown) on the leading
// side and the selected tab's pane beside it, under Back and Forward; the window is titled with
// the tab's title. The whole content is 900 points wide and as tall as its screen allows. The
// selected tab is the one stored under "selectedSettingsTab", so storing a tab there opens the
// window on it, and switches it while it is open.
//
// A tab without a pane in this build shows a placeholder that says so. The Account & Sync pane
// ends with the "Advanced" section (pairing with a nearby computer, the WebDAV entry) while that
// section has something to show. Closing the window hides it: the section's state (a code being
// typed) is kept for the next opening, and a pairing attempt still waiting for the other computer
// is stopped.
class VelmoraSettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        Executor* main{nullptr};
        // Read every time the section is drawn; the environment's switches by default.
        AdvancedSyncSectionModel::SwitchSource switches{};
        // The pane's one pairing controller, asked for the first time the pairing block shows.
        AdvancedSyncSectionModel::ControllerSource pairingController{};
        WebDAVSheetSources webDAV{};
        // Where the selected tab is stored; settings kept in memory for this window when none.
        UserDefaults* defaults{nullptr};
        SettingsPaneFactory makePane{};
        // Which optional settings exist now, for the search; asked each time the window appears.
        std::function<SettingsSearchAvailability()> availability{};
        // Records the usage event of each pane shown.
        std::function<void(std::string_view)> recordTelemetry{};
    };

    // The switches of this run: ENABLE_LOCAL_PAIRING and ENABLE_WEBDAV, each on only when "1".
    static AdvancedSyncSectionModel::Switches switchesOfThisRun();
    // The line a placeholder pane shows under the pane's name.
    static constexpr const char* unavailablePaneText = "This pane is not available in this build.";

    // Throws std::invalid_argument without a main executor.
    explicit VelmoraSettingsWindow(Sources sources, QWidget* parent = nullptr);
    ~VelmoraSettingsWindow() override;

    // Shows the window (or brings it to the front) and, on the Account & Sync pane, gives the
    // keyboard to the item the "Advanced" section names for an opening window.
    void present();

    SettingsWindowModel& model() { return *model_; }
    AdvancedSyncSectionModel& advancedModel() { return *advancedModel_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    SettingsHistoryButtons* historyButtons() const { return historyButtons_; }
    // The pane shown now, and its tab.
    SettingsForm* pane() const { return pane_; }
    SettingsTab paneTab() const { return paneTab_; }
    // The "Advanced" section of the Account & Sync pane; null on another pane or while hidden.
    AdvancedSyncSectionView* advancedSection() const { return advanced_; }
    // The size the content was last fitted to.
    SettingsWindowFit::Size contentSize() const { return contentSize_; }
    // Measures the window's screen and fits the content to it.
    void refit();
    std::optional<QString> markedRowTitle() const;

    // Told after the user closed the window.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void update();
    void showPane(SettingsTab tab);
    SettingsForm* placeholderPane(SettingsTab tab) const;
    void applySize(const SettingsWindowFit::Size& size);

    Sources sources_;
    std::unique_ptr<UserDefaults> ownDefaults_;
    std::unique_ptr<AdvancedSyncSectionModel> advancedModel_;
    std::unique_ptr<SettingsWindowModel> model_;
    QWidget* content_ = nullptr;
    SettingsSidebar* sidebar_ = nullptr;
    SettingsHistoryButtons* historyButtons_ = nullptr;
    QLabel* paneTitle_ = nullptr;
    QVBoxLayout* paneHolder_ = nullptr;
    SettingsForm* pane_ = nullptr;
    SettingsTab paneTab_ = SettingsTab::general;
    AdvancedSyncSectionView* advanced_ = nullptr;
    SettingsWindowScreenObserver* screenObserver_ = nullptr;
    SettingsWindowFit::Size contentSize_{};
    bool askedForCaptureExclusion_ = false;
    // Whether the window has been given its first place on a screen.
    bool placed_ = false;
};

} // namespace velmora
