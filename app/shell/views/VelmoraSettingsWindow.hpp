#pragma once

#include "app/sync/AdvancedSyncSectionModel.hpp"
#include "app/sync/views/AdvancedSyncSectionView.hpp"

#include <QWidget>

#include <functional>
#include <memory>

class QTabWidget;

namespace velmora {

class Executor;
class SettingsForm;

// The settings window, "Velmora Settings". This build has one tab, "Account & Sync", holding
// the "Advanced" section (pairing with a nearby computer, the WebDAV entry); the shell offers
// the window only while that section has something to show. Closing the window hides it: the
// section's state (a code being typed) is kept for the next opening, and a pairing attempt
// still waiting for the other computer is stopped, as it ends with the pane.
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
    };

    static constexpr const char* title = "Velmora Settings";
    static constexpr const char* accountSyncTabTitle = "Account & Sync";

    // The switches of this run: ENABLE_LOCAL_PAIRING and ENABLE_WEBDAV.
    static AdvancedSyncSectionModel::Switches switchesOfThisRun();

    // Throws std::invalid_argument without a main executor.
    explicit VelmoraSettingsWindow(Sources sources, QWidget* parent = nullptr);
    ~VelmoraSettingsWindow() override;

    // Shows the window (or brings it to the front) and gives the keyboard to the item the
    // section names for an opening window.
    void present();

    QTabWidget* tabs() const { return tabs_; }
    AdvancedSyncSectionModel& advancedModel() { return *model_; }
    AdvancedSyncSectionView* advancedSection() const { return advanced_; }
    // Told after the user closed the window.
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Sources sources_;
    std::unique_ptr<AdvancedSyncSectionModel> model_;
    QTabWidget* tabs_;
    SettingsForm* form_;
    AdvancedSyncSectionView* advanced_;
};

} // namespace velmora
