#pragma once

#include "app/design/AppAppearance.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

namespace velmora {

class AppAppearanceTarget;
class DesignLabel;
class Executor;
class GeneralSettingsPaneModel;
class KeyboardShortcuts;
class NotificationCenter;
class SettingsDoubleField;
class SettingsHelpText;
class SettingsIntField;
class SettingsViewModel;
class UserDefaults;

// The General pane of the settings window: "Startup", "Pasting", "Copy feedback", "Filtering",
// "Capture Rules", the Categories section the caller makes, and the reset button. The rules are in
// GeneralSettingsPaneModel; this lays them out and keeps the conditional rows and the footer in step.
class GeneralSettingsPane : public SettingsForm {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        SettingsViewModel* viewModel = nullptr;
        KeyboardShortcuts* shortcuts = nullptr;
        NotificationCenter* notifications = nullptr;
        // Whether this process may send keystrokes (X11: the server offers XTEST).
        std::function<bool()> hasAccessibility;
        std::function<void()> requestAccessibilityPermission;
        // Applies a chosen appearance to the running application.
        std::function<void(AppAppearance)> applyAppearance;
        // The Categories section, placed after "Capture Rules"; when empty, a section saying category
        // rules are not available takes its place.
        std::function<SettingsSection*()> makeCategoriesSection;
    };

    // `main`, `defaults` and `viewModel` are required and outlive the pane.
    explicit GeneralSettingsPane(Sources sources, QWidget* parent = nullptr);
    ~GeneralSettingsPane() override;

    GeneralSettingsPaneModel& model() const { return *model_; }
    SettingsIntField* minimumTextLengthField() const { return minTextLengthField_; }
    SettingsIntField* maximumImageSizeField() const { return maxImageSizeField_; }
    SettingsDoubleField* rapidCopyWindowField() const { return rapidChangeField_; }

    // Asks "Reset General Settings?" and resets on "Reset to Defaults".
    void confirmReset();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SettingsSection* makeStartupSection();
    SettingsSection* makePastingSection();
    SettingsSection* makeCopyFeedbackSection();
    SettingsSection* makeFilteringSection();
    SettingsSection* makeCategoriesSection();
    SettingsSection* makeResetSection();
    void refresh();
    void showPermissionNotice(const QString& text);

    Sources sources_;
    std::unique_ptr<AppAppearanceTarget> appearanceTarget_;
    std::unique_ptr<GeneralSettingsPaneModel> model_;

    QWidget* grantedLabel_ = nullptr;
    QPushButton* grantButton_ = nullptr;
    QButtonGroup* appearanceGroup_ = nullptr;
    QWidget* startupFooter_ = nullptr;
    SettingsHelpText* permissionHelp_ = nullptr;
    QWidget* approvalLine_ = nullptr;
    DesignLabel* launchAtLoginError_ = nullptr;
    DesignLabel* hotkeyText_ = nullptr;
    QWidget* minTextLengthRow_ = nullptr;
    QWidget* rapidChangeRow_ = nullptr;
    QWidget* maxImageSizeRow_ = nullptr;
    SettingsIntField* minTextLengthField_ = nullptr;
    SettingsIntField* maxImageSizeField_ = nullptr;
    SettingsDoubleField* rapidChangeField_ = nullptr;
    std::vector<Subscription> fieldSubscriptions_;
    ObservationToken rapidChangeObservation_;
};

} // namespace velmora
