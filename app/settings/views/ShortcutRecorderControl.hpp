#pragma once

#include "app/settings/ShortcutRecorderModel.hpp"

#include <QWidget>

#include <optional>
#include <string>

class QPushButton;

namespace velmora {

class DesignLabel;
class KeyboardShortcuts;

// The control through which the user records one global shortcut. It shows the
// shortcut ("Ctrl+Alt+V", or "Record Shortcut" without one); a click, or Space or Return
// while it has the focus, starts recording, and the next chord pressed becomes the
// shortcut through the keyboard-shortcut component. While recording it holds the whole keyboard, so a chord that is already
// one of the application's global shortcuts reaches the recorder instead of firing.
// Escape cancels, Backspace or Delete removes the shortcut. A chord the component
// refuses is explained under the field, and the old shortcut stays. Each time the
// control comes on screen it reads the stored shortcut and reports it to `onChange`,
// as it does after every change. Its object name is its identifier.
class ShortcutRecorderControl : public QWidget {
    Q_OBJECT
public:
    ShortcutRecorderControl(KeyboardShortcuts& shortcuts, std::string name,
                            std::optional<std::string> accessibilityID = std::nullopt,
                            ShortcutRecorderModel::ChangeHandler onChange = {}, QWidget* parent = nullptr);
    ~ShortcutRecorderControl() override;

    ShortcutRecorderModel& model() { return model_; }
    QPushButton* field() const { return field_; }
    // The refusal or the recording hint; hidden when there is none.
    DesignLabel* messageLabel() const { return message_; }
    // After the shortcut was changed elsewhere: shows the stored one (and a refusal, if given).
    void reload(std::optional<std::string> refusal = std::nullopt);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void refresh();

    ShortcutRecorderModel model_;
    QPushButton* field_;
    DesignLabel* message_;
    bool holdsKeyboard_ = false;
};

} // namespace velmora
