/*
 * Edits a clip's name in place and reports the result through `coordinator_`. Showing the field
 * claims the panel's keyboard and takes it one event-loop turn later; hiding it releases the
 * claim. In between, an application-wide event filter keeps `lastPress_` up to date, and
 * `allowsKeyboardToLeaveNow` weighs that press to tell the user's moves from the popup's. Keys end
 * the edit directly, while a loss of focus either ends it or brings the caret back.
 */
#include "app/popup/views/PopupInlineNameField.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldPasteFilter.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/PopupUptime.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

// Null when the field's window is not a popup panel; callers then do without the claim or use
// plain Qt focus.
ClipboardPopupPanel* nameFieldPanel(const QWidget* field) { return qobject_cast<ClipboardPopupPanel*>(field->window()); }

} // namespace

PopupInlineNameField::PopupInlineNameField(const QString& initialName, PopupRowRename rename, QWidget* parent)
    : QLineEdit(initialName, parent), coordinator_(std::move(rename)) {
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QStringLiteral("Name for this clip"));
    setPlaceholderText(QStringLiteral("Name"));
    setFrame(false);
    setFont(DesignStyle::font(FontSpec::style(TextStyle::callout, FontWeight::medium)));
    setTextMargins(4, 2, 4, 2);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field draws its own rounded box; the line edit's plain background stays out of it.
    QPalette clear = palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setFocusPolicy(Qt::StrongFocus);
    FieldPasteFilter::pastesItself(*this);
    // A press anywhere in the application counts for the keyboard guard.
    qApp->installEventFilter(this);
}

// A field destroyed while shown does not get its own `hideEvent`, as the derived part is already
// gone when QWidget hides it. The claim is therefore released here too.
PopupInlineNameField::~PopupInlineNameField() {
    qApp->removeEventFilter(this);
    releasePanelKeyboard();
}

bool PopupInlineNameField::allowsKeyboardToLeaveNow() const {
    return PopupNameFieldKeyboardGuard::allowsKeyboardToLeave(coordinator_.isRenameCurrent(), isLeavingWindow_,
                                                              lastPress_, popupUptime());
}

bool PopupInlineNameField::allowsKeyboardToLeave(PopupResponderKind, bool) const {
    // Even the popup's own move back to its search field waits for the user.
    return allowsKeyboardToLeaveNow();
}

// Returns whether the field holds the keyboard at the end. In a panel the panel decides; elsewhere
// `setFocus` may not take effect at once, for instance in an inactive window, so the focus is read
// back.
bool PopupInlineNameField::takeKeyboard() {
    if (!coordinator_.isRenameCurrent() || !isVisible()) return false;
    if (hasFocus()) return true;
    if (auto* panel = nameFieldPanel(this)) return panel->makeFirstResponder(this);
    setFocus(Qt::OtherFocusReason);
    return hasFocus();
}

// Installed on the application, it sees a press before the widget under the pointer does, so
// `lastPress_` is already set when that press moves the focus. After a press and then a typed
// letter it is empty again. Returning false lets the events through.
bool PopupInlineNameField::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        lastPress_ = PopupNameFieldKeyboardGuard::PointerPress{popupUptime()};
        break;
    case QEvent::KeyPress:
        // The newest input is no longer a press.
        lastPress_.reset();
        break;
    default: break;
    }
    return false;
}

bool PopupInlineNameField::event(QEvent* event) {
    // Tab and Shift+Tab commit rather than move the focus.
    if (event->type() == QEvent::KeyPress) {
        // Handled here because QWidget's `event` uses Tab for moving the focus before
        // `keyPressEvent` would see it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            coordinator_.perform(PopupInlineNameCoordinator::Command::commit, text().toStdString());
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void PopupInlineNameField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        coordinator_.perform(PopupInlineNameCoordinator::Command::commit, text().toStdString());
        event->accept();
        return;
    case Qt::Key_Escape:
        coordinator_.perform(PopupInlineNameCoordinator::Command::cancel, text().toStdString());
        // Accepting the key keeps it from travelling on to the parent widgets, where Esc or Enter
        // could act a second time.
        event->accept();
        return;
    default:
        // Qt's own paste would read the clipboard here, waiting on its owner.
        if (LineEditPaste::isPasteKey(*event)) {
            pastes_.paste(*this);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
}

void PopupInlineNameField::contextMenuEvent(QContextMenuEvent* event) {
    PopupFieldEditor::showContextMenu(*this, pastes_, event);
}

void PopupInlineNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A finished rename has nothing left to report, and a hidden field does not commit because of
    // its focus.
    if (coordinator_.isFinished() || !isVisible()) return;
    const bool byClick = event->reason() == Qt::MouseFocusReason;
    if (!byClick && !allowsKeyboardToLeaveNow()) {
        // A move the user did not cause with a click: the caret comes back.
        QPointer<PopupInlineNameField> self(this);
        // Waits for the next turn of the event loop, since taking the focus back inside this
        // handler would cut into the change still under way. The rename may have finished by then,
        // so that is checked again.
        QTimer::singleShot(0, this, [self] {
            if (self != nullptr && !self->isFinished()) self->takeKeyboard();
        });
        return;
    }
    // Reached by a click, or when the guard lets the keyboard go for another reason, such as a
    // press it still counts as recent.
    coordinator_.editingEnded(text().toStdString());
}

void PopupInlineNameField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    isLeavingWindow_ = false;
    // `inWindow_` pairs the calls: one `onFieldInWindow(true)` for a show, one `false` for the
    // hide that follows, even if more show events arrive.
    if (inWindow_) return;
    inWindow_ = true;
    if (coordinator_.rename().onFieldInWindow) coordinator_.rename().onFieldInWindow(true);
    claimPanelKeyboard();
    QPointer<PopupInlineNameField> self(this);
    // The keyboard is taken after the show has been dealt with. The field may be gone, hidden or
    // finished by then; if it is still wanted but cannot get the keyboard, the row is told through
    // `onKeyboardRefused`.
    QTimer::singleShot(0, this, [self] {
        if (self == nullptr || !self->isVisible() || self->isFinished()) return;
        if (!self->takeKeyboard() && self->coordinator_.rename().onKeyboardRefused) {
            self->coordinator_.rename().onKeyboardRefused();
        }
    });
}

void PopupInlineNameField::hideEvent(QHideEvent* event) {
    // Set before the base class runs, so a check made while the field is going away already sees
    // it as leaving.
    isLeavingWindow_ = true;
    QLineEdit::hideEvent(event);
    if (!inWindow_) return;
    inWindow_ = false;
    releasePanelKeyboard();
    if (coordinator_.rename().onFieldInWindow) coordinator_.rename().onFieldInWindow(false);
}

void PopupInlineNameField::claimPanelKeyboard() {
    if (auto* panel = nameFieldPanel(this)) {
        QPointer<PopupInlineNameField> self(this);
        // The panel keeps this function, so it holds the field weakly. False means the field makes
        // no claim now: it is gone, may give the keyboard up, or could not take it.
        panel->claimKeyboard(this, [self] {
            if (self == nullptr || self->allowsKeyboardToLeaveNow()) return false;
            return self->takeKeyboard();
        });
    }
}

void PopupInlineNameField::releasePanelKeyboard() {
    if (auto* panel = nameFieldPanel(this)) panel->releaseKeyboardClaim(this);
}

void PopupInlineNameField::paintEvent(QPaintEvent* event) {
    {
        // The rounded text box: the text background, outlined inside in the accent colour.
        QPainter painter(this);
        // This painter lives in its own block and ends there, because the base class opens another
        // one on the same widget. The inset of 0.75 is half the 1.5 pen, which keeps the outline
        // inside the field.
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(DesignStyle::toQColor(PopupStyles::resolvedAccent(DesignStyle::colorSchemeOf(this))), 1.5));
        // Read from the application's palette, as the field's own Base colour was made transparent
        // in the constructor.
        painter.setBrush(QApplication::palette().color(QPalette::Base));
        painter.drawRoundedRect(box, 6, 6);
    }
    QLineEdit::paintEvent(event);
}

} // namespace velmora
