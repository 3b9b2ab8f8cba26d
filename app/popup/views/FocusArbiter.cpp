/*
 * Follows key and mouse presses and focus changes across the whole application on behalf of one
 * popup panel. The event filter sees a press before its target does, so when a click or Tab then
 * moves the focus, the press behind it is already recorded. focusChanged puts moves inside the
 * panel to the gate and undoes a refused one by focusing the old widget again. Two flags keep it
 * from judging changes made under setGating or by its own restoring.
 */
#include "app/popup/views/FocusArbiter.hpp"

#include "app/popup/views/PopupKeyboardGate.hpp"
#include "app/popup/views/PopupUptime.hpp"
#include "platform/foundation/Logger.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velmora {

namespace {

const Logger& focusArbiterLogger() {
    static const Logger logger("FocusArbiter");
    return logger;
}

// Wording for the log only. The return after the switch covers a value outside the enumerators.
const char* responderKindName(PopupResponderKind kind) {
    switch (kind) {
    case PopupResponderKind::nothing: return "nothing";
    case PopupResponderKind::panel: return "the panel";
    case PopupResponderKind::searchField: return "the search field";
    case PopupResponderKind::renameField: return "a name field";
    case PopupResponderKind::paneEditor: return "the pane's editor";
    case PopupResponderKind::paneText: return "the pane's text";
    case PopupResponderKind::other: return "another control";
    }
    return "another control";
}

} // namespace

// The panel owns this object as its QObject parent. The gate is held by reference and must outlive
// it.
FocusArbiter::FocusArbiter(QWidget& panel, PopupKeyboardGate& gate) : QObject(&panel), panel_(panel), gate_(gate) {
    if (auto* application = qApp) {
        application->installEventFilter(this);
        connect(application, &QApplication::focusChanged, this, &FocusArbiter::focusChanged);
    }
}

FocusArbiter::~FocusArbiter() {
    // The application object may already be gone when the panel is destroyed, hence the check.
    if (auto* application = qApp) application->removeEventFilter(this);
}

// The panel is compared by address before the holder interface is asked, so it counts as the panel
// even if it implements that interface. A widget without the interface is reported as other.
PopupResponderKind FocusArbiter::responderKind(const QWidget* widget, const QWidget* panel) {
    if (widget == nullptr) return PopupResponderKind::nothing;
    if (widget == panel) return PopupResponderKind::panel;
    if (const auto* holder = dynamic_cast<const PopupKeyboardHolder*>(widget)) return holder->popupResponderKind();
    return PopupResponderKind::other;
}

// Returns false in every case, so presses are observed and still reach their targets.
bool FocusArbiter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            // A press offered to several widgets in turn is recorded each time, with the same facts.
            const auto* key = static_cast<QKeyEvent*>(event);
            {
                PopupUserEvent recorded;
                recorded.kind = PopupUserEvent::Kind::keyDown;
                // The choice rests on the text the key produces: Shift pressed alone has none and
                // is recorded as none, while the letter A is recorded as other.
                recorded.key = key->key() == Qt::Key_Tab      ? PopupUserEvent::Key::tab
                               : key->key() == Qt::Key_Backtab ? PopupUserEvent::Key::backtab
                               : key->text().isEmpty()         ? PopupUserEvent::Key::none
                                                               : PopupUserEvent::Key::other;
                // Shift+Tab can arrive either as Key_Backtab or as Key_Tab with the Shift
                // modifier. Both are recorded as backtab.
                if (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)) {
                    recorded.key = PopupUserEvent::Key::backtab;
                }
                recorded.timestamp = popupUptime();
                // A press can reach the native window object before a widget. That object is no
                // widget, so the press counts as outside the panel until it is offered to a widget
                // and recorded again.
                recorded.inPanel = watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &panel_;
                lastUserEvent_ = recorded;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Unlike a key press, a mouse press on a non-widget object leaves the previous record
            // in place.
            if (!watched->isWidgetType()) break;
            PopupUserEvent recorded;
            recorded.kind = mouse->button() == Qt::LeftButton    ? PopupUserEvent::Kind::leftMouseDown
                            : mouse->button() == Qt::RightButton ? PopupUserEvent::Kind::rightMouseDown
                                                                 : PopupUserEvent::Kind::otherMouseDown;
            recorded.timestamp = popupUptime();
            recorded.inPanel = static_cast<QWidget*>(watched)->window() == &panel_;
            lastUserEvent_ = recorded;
            break;
        }
        default:
            break;
    }
    return false;
}

void FocusArbiter::focusChanged(QWidget* old, QWidget* now) {
    const bool oldInPanel = old != nullptr && old->window() == &panel_;
    const bool nowInPanel = now != nullptr && now->window() == &panel_;
    if (nowInPanel) {
        // Who has the keyboard, for whoever follows the popup in the log (the end-to-end tests).
        focusArbiterLogger().debug("Popup keyboard holder: {}", {pub(responderKindName(responderKind(now, &panel_)))});
    }
    // setFocus below emits focusChanged again before it returns. Without restoring_, giving the
    // keyboard back would itself be judged by the gate.
    if (gating_ || restoring_) return;
    if (nowInPanel && now != &panel_) {
        // A previous holder outside the panel is passed as null, so the gate sees only widgets of
        // this panel. On refusal the keyboard goes back only to a holder that was inside.
        if (gate_.allowsKeyboardChange(oldInPanel ? old : nullptr, now)) return;
        if (oldInPanel) {
            restoring_ = true;
            old->setFocus(Qt::OtherFocusReason);
            restoring_ = false;
        }
        return;
    }
    // The panel itself, or nobody in an active panel, holds the keyboard: send it home.
    if (now == &panel_ || (now == nullptr && oldInPanel && panel_.isActiveWindow())) {
        // With no new holder, the panel must still be the active window. When the user switches to
        // another window the focus also becomes null, and the keyboard is then left alone.
        gate_.sendUnclaimedKeyboardHome();
    }
}

} // namespace velmora
