#pragma once

#include "app/popup/window/PopupKeyboardOwnership.hpp"

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace velmora {

class PopupKeyboardGate;

// Watches the application's input for the popup panel: it records the user's last key or
// mouse press (the "current event" the keyboard rules judge), and it puts every change of
// keyboard holder inside the panel that Qt makes by itself (a click, Tab, a hidden widget)
// to the panel's rules (`gate`), giving the keyboard back to the holder when they refuse. When
// the panel is left with no holder, it sends the keyboard home. It is the panel's child.
class FocusArbiter : public QObject {
    Q_OBJECT
public:
    FocusArbiter(QWidget& panel, PopupKeyboardGate& gate);
    ~FocusArbiter() override;

    // The user's last press, with its monotonic time (popupUptime()).
    std::optional<PopupUserEvent> lastUserEvent() const { return lastUserEvent_; }
    // Changes made through the panel's own gate are not judged again.
    bool isGating() const { return gating_; }
    void setGating(bool gating) { gating_ = gating; }

    // The kind of holder a widget is (the search field, an editor, ...).
    static PopupResponderKind responderKind(const QWidget* widget, const QWidget* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);

    QWidget& panel_;
    PopupKeyboardGate& gate_;
    std::optional<PopupUserEvent> lastUserEvent_;
    bool gating_ = false;
    bool restoring_ = false;
};

} // namespace velmora
