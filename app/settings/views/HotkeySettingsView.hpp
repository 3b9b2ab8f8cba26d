#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "platform/runtime/Subscription.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QPushButton;

namespace velmora {

class BrandLinkButton;
class DesignLabel;
class Executor;
class HotkeySettingsModel;
class KeyboardShortcuts;
class PasteStackManager;
class ShortcutRecorderControl;
class UserDefaults;

// The Hotkeys pane of the settings window: "Global Shortcuts" (show the history,
// saving on/off, the numbered-paste reminder) and "Paste Stack" (its two shortcuts, the
// order, the count and clearing). Each shortcut row has a recorder and "Reset". The
// stack rows follow the paste stack as it changes.
class HotkeySettingsView : public SettingsForm {
    Q_OBJECT
public:
    // All four are needed; a missing one is refused with std::invalid_argument.
    struct Sources {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        KeyboardShortcuts* shortcuts = nullptr;
        PasteStackManager* pasteStack = nullptr;
    };

    explicit HotkeySettingsView(Sources sources, QWidget* parent = nullptr);
    ~HotkeySettingsView() override;

    HotkeySettingsModel& model() const { return *model_; }
    ShortcutRecorderControl* recorder(const std::string& name) const;
    BrandLinkButton* resetButton(const std::string& name) const;
    // Under a shortcut row: shown while another program holds the row's shortcut.
    DesignLabel* takenLabel(const std::string& name) const;
    DesignLabel* pasteItemLabel() const { return pasteItemLabel_; }
    DesignLabel* stackLabel() const { return stackLabel_; }
    QPushButton* clearStackButton() const { return clearButton_; }
    // The row holding the clear button: shown only while the stack has entries.
    QWidget* clearStackRow() const { return clearRow_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* recorderRow(const std::string& name);
    QWidget* takenRow(const std::string& name);
    void refreshResets();
    void refreshTexts();

    std::unique_ptr<HotkeySettingsModel> model_;
    KeyboardShortcuts* shortcuts_;
    std::map<std::string, ShortcutRecorderControl*> recorders_;
    std::map<std::string, BrandLinkButton*> resets_;
    std::map<std::string, DesignLabel*> takenLabels_;
    Subscription grabWatch_;
    DesignLabel* pasteItemLabel_ = nullptr;
    DesignLabel* stackLabel_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QWidget* clearRow_ = nullptr;
    std::vector<Subscription> stackWatch_;
};

} // namespace velmora
