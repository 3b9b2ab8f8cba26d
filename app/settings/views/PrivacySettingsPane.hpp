#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "app/settings/PrivacySettingsPaneModel.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <memory>
#include <vector>

class QDialog;

namespace velmora {

// The Privacy pane of the settings window: "Secrets & Passwords", "Automation & Network", the
// don't-save list and "Usage data & crash reports". The rules are in PrivacySettingsPaneModel; the
// pane draws them and draws itself again (one turn of the event loop later) whenever a setting it
// shows, the don't-save lists or the stored administrator policy change, however they changed.
class PrivacySettingsPane : public SettingsForm {
    Q_OBJECT
public:
    // `environment.defaults` is required and outlives the pane (see the model for the rest).
    explicit PrivacySettingsPane(PrivacySettingsPaneModel::Environment environment, QWidget* parent = nullptr);
    ~PrivacySettingsPane() override;

    PrivacySettingsPaneModel& model() const { return *model_; }
    // Draws the pane now rather than on the next turn of the event loop.
    void rebuildNow();

    // The add-name sheet, the application chooser and the reset confirmation (each built fresh).
    QDialog* openAddNameSheet();
    QDialog* openApplicationChooser();
    QDialog* openResetConfirmation();

private:
    void scheduleRebuild();
    SettingsSection* makeSecretsSection();
    SettingsSection* makeAutomationSection();
    SettingsSection* makeDontSaveSection();
    SettingsSection* makeUsageSection();

    UserDefaults& defaults_;
    std::unique_ptr<PrivacySettingsPaneModel> model_;
    std::vector<ObservationToken> observations_;
    bool rebuildPending_ = false;
};

} // namespace velmora
