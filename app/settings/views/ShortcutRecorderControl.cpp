/*
 * Joins a button and a message label to the recorder model. Clicks, keys, focus loss and hiding
 * turn into calls on the model, and the state observer set in the constructor leads back to
 * refresh(), which redraws the field and takes or gives up the keyboard. The event handlers
 * therefore leave the button and the grab alone. holdsKeyboard_ records whether this control has
 * the grab, so that it is taken and released once per recording.
 */
#include "app/settings/views/ShortcutRecorderControl.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/settings/views/ShortcutKeyNames.hpp"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

ShortcutRecorderControl::ShortcutRecorderControl(KeyboardShortcuts& shortcuts, std::string name,
                                                 std::optional<std::string> accessibilityID,
                                                 ShortcutRecorderModel::ChangeHandler onChange, QWidget* parent)
    : QWidget(parent), model_(shortcuts, std::move(name), std::move(accessibilityID), std::move(onChange)),
      field_(new QPushButton(this)), message_(new DesignLabel(QString(), VLFont::help, secondaryTextStyle(), this)) {
    setObjectName(QString::fromStdString(model_.accessibilityIdentifier()));
    // Reached with Tab too; Space or Return then starts recording.
    setFocusPolicy(Qt::StrongFocus);
    field_->setObjectName(objectName() + "-field");
    field_->setCheckable(true);
    // The control keeps the focus: the keys go to it, not to the button.
    field_->setFocusPolicy(Qt::NoFocus);
    field_->setMinimumWidth(150);
    message_->setWordWrap(true);
    message_->setMaximumWidth(260);
    message_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(field_, 0, Qt::AlignRight);
    layout->addWidget(message_, 0, Qt::AlignRight);

    // The button is checkable, so a click has already flipped its checked state when this runs;
    // refresh() sets it again from the model.
    connect(field_, &QPushButton::clicked, this, [this] {
        if (model_.state() == ShortcutRecorderModel::State::recording) {
            model_.cancelRecording();
        } else {
            startRecording();
        }
    });
    model_.setStateObserver([this] { refresh(); });
    refresh();
}

ShortcutRecorderControl::~ShortcutRecorderControl() {
    // The observer captures this control, so it is removed before the members go.
    model_.setStateObserver({});
    if (holdsKeyboard_) releaseKeyboard();
}

void ShortcutRecorderControl::reload(std::optional<std::string> refusal) { model_.reload(std::move(refusal)); }

void ShortcutRecorderControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.appeared();
}

void ShortcutRecorderControl::hideEvent(QHideEvent* event) {
    // Recording ends before the base class handles the event, so a hidden control does not keep
    // the keyboard.
    model_.cancelRecording();
    QWidget::hideEvent(event);
}

void ShortcutRecorderControl::startRecording() {
    model_.beginRecording();
    setFocus(Qt::MouseFocusReason);
}

// Gives back the keyboard only and leaves the model's state alone: refresh() calls it once the
// model is no longer recording. To end a recording, call cancelRecording() on the model. The flag
// is cleared before the release, so a nested call returns at the first line.
void ShortcutRecorderControl::stopRecording() {
    if (!holdsKeyboard_) return;
    holdsKeyboard_ = false;
    releaseKeyboard();
}

void ShortcutRecorderControl::mousePressEvent(QMouseEvent* event) {
    // A click beside the field while recording ends the recording.
    model_.cancelRecording();
    QWidget::mousePressEvent(event);
}

void ShortcutRecorderControl::focusOutEvent(QFocusEvent* event) {
    // Another control or window taking the focus ends the recording.
    model_.cancelRecording();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorderControl::keyPressEvent(QKeyEvent* event) {
    if (model_.state() != ShortcutRecorderModel::State::recording) {
        if (event->modifiers() == Qt::NoModifier &&
            (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            event->accept();
            startRecording();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    // While recording, every key is accepted, even one that leads to nothing, so none travels on
    // to a parent widget.
    event->accept();
    // Only these four modifiers count. Delete on the keypad carries the keypad modifier, which the
    // mask drops, so it is still plain; Ctrl+Backspace is not plain and goes on to be read as a
    // chord.
    const auto plain = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                                              Qt::MetaModifier)) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        model_.cancelRecording();
        return;
    }
    if (plain && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        model_.clearPressed();
        return;
    }
    // A key held down counts once. Without this, holding the Space that started the recording
    // would send its repeats on as chords.
    if (event->isAutoRepeat()) return;
    // A press that gives no chord leaves the model as it was, and recording goes on.
    if (const auto chord = shortcutChordFromKeyEvent(*event)) model_.chordPressed(*chord);
}

void ShortcutRecorderControl::refresh() {
    const bool recording = model_.state() == ShortcutRecorderModel::State::recording;
    // refresh() can run several times in one recording; the flag stops a second grab. The
    // visibility test is there because Qt lets only a visible widget grab the keyboard.
    if (recording && !holdsKeyboard_ && isVisible()) {
        holdsKeyboard_ = true;
        grabKeyboard();
    } else if (!recording) {
        stopRecording();
    }
    const QString text = QString::fromStdString(model_.displayText());
    field_->setText(text);
    field_->setChecked(recording);
    const QString current = model_.currentShortcut() ? QString::fromStdString(model_.currentShortcut()->displayText())
                                                     : QStringLiteral("none");
    // While recording, the spoken name is the prompt on the field; otherwise it is the stored
    // shortcut, or "Shortcut: none" without one.
    field_->setAccessibleName(recording ? text : QStringLiteral("Shortcut: ") + current);
    const auto message = model_.message();
    message_->setText(message ? QString::fromStdString(*message) : QString());
    message_->setStyleSource(model_.messageIsRefusal()
                                 ? DesignLabel::StyleSource([](const DesignEnvironment&) {
                                       return ForegroundStyle::of(VLStatus::critical);
                                   })
                                 : secondaryTextStyle());
    message_->setVisible(message.has_value());
    // Showing or hiding the message changes the height this control needs, so the layout around it
    // must measure again.
    updateGeometry();
}

} // namespace velmora
