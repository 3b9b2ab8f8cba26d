#pragma once

#include "app/popup/window/PopupKeyboardOwnership.hpp"
#include "app/popup/views/PopupFieldEditor.hpp"
#include "app/popup/window/SearchFieldCommands.hpp"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QAction;

namespace velmora {

class ObservationToken;
class FieldPaste;
class PopupVisibilityCallbacks;
class PopupVisibilityRoad;

// The popup's search field: a line edit that turns the navigation keys (Up, Down, Shift+Up,
// Shift+Down, Enter, Shift+Enter, Esc, Tab, Shift+Tab) into callbacks instead of editing, so
// the list can be driven while the text keeps the keyboard. It is the keyboard's home in the
// popup panel: it installs the panel's returnKeyboardHome and, with autoFocus, takes the
// keyboard when created, when placed in a window, each time the popup is about to show and when
// the focus token changes. A spinner stands in for the clear button while a search runs.
class KeyboardNavSearchField : public QLineEdit, public PopupKeyboardHolder {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onMoveUp;
        std::function<void()> onMoveDown;
        std::function<void()> onExtendUp;
        std::function<void()> onExtendDown;
        std::function<void()> onSubmit;
        std::function<void()> onShiftSubmit;
        std::function<void()> onCancel;
        // After the clear button emptied the field.
        std::function<void()> onClear;
        std::function<void()> onTab;
        std::function<void()> onBacktab;
        // The field gained (true) or lost (false) the keyboard.
        std::function<void(bool)> onFocusChange;
        // The bound text changed by typing.
        std::function<void(const std::string&)> onTextChange;
    };

    static constexpr const char* busyAccessibilityLabel = "Searching clipboard history";

    KeyboardNavSearchField(const QString& placeholder, const QString& accessibilityID, bool autoFocus,
                           PopupVisibilityRoad* popupVisibility, QWidget* parent = nullptr);
    ~KeyboardNavSearchField() override;

    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }
    // Where the field's pastes (keys and menu) read the clipboard, off the main thread.
    void setFieldPaste(std::shared_ptr<FieldPaste> paste) { pastes_.setFieldPaste(std::move(paste)); }
    LineEditPaste& pastes() { return pastes_; }

    // The bound search text: the field shows it, and typing writes it back (unless locked).
    void setBoundText(const std::string& text);
    const std::string& boundText() const { return boundText_; }
    // Typing is turned back at once while locked (a rename or an inline edit is open).
    void setTextLocked(bool locked) { textLocked_ = locked; }
    bool isTextLocked() const { return textLocked_; }
    // A changed token asks the field to take the keyboard (once per turn of the event loop).
    void setFocusToken(int token);
    int focusToken() const { return lastFocusToken_; }
    void setBusy(bool busy);
    bool isBusy() const { return showsBusy_; }

    // Takes the keyboard unless a claimant (the inline editor) holds it or the panel refuses,
    // then puts the caret at the end of the text.
    void takeKeyboard();
    // Makes the field the panel's keyboard home (nothing outside the popup panel).
    void becomeKeyboardHome();
    // The field draws its accent outline: its window is active and it holds the keyboard.
    bool drawsFocusEdge() const;

    // What the clear button runs.
    void cancelButtonPressed();
    QAction* clearAction() const { return clearAction_; }
    QWidget* busyIndicator() const { return spinner_; }

    PopupResponderKind popupResponderKind() const override { return PopupResponderKind::searchField; }

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void textWasEdited(const QString& text);
    void placeBusyIndicator();
    void tintIcons();
    int spinnerSlotWidth() const;
    void updateClearButton();
    void scheduleTakeKeyboard();
    void movedToWindow();
    bool runCommand(SearchFieldCommand command);

    Callbacks callbacks_;
    LineEditPaste pastes_{*this};
    std::string boundText_;
    bool autoFocus_;
    bool textLocked_ = false;
    bool showsBusy_ = false;
    int lastFocusToken_ = 0;
    bool takePending_ = false;
    QPointer<QWidget> lastWindow_;
    QAction* searchAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QWidget* spinner_ = nullptr;
    // What the field hears of the popup's showings; connected while its token lives.
    std::unique_ptr<PopupVisibilityCallbacks> showings_;
    std::unique_ptr<ObservationToken> showObserver_;
};

} // namespace velmora
