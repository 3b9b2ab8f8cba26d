/*
 * Turns the events of a Qt line edit into calls on a committed field, which holds the draft and
 * decides what is written to the setting. Typing goes into the draft through edit(); after Return,
 * lost focus, a show or a hide, showDraft() brings the resulting draft back into the widget. The
 * subclasses own the state and hand it to the base through setUp().
 */
#include "app/settings/views/SettingsNumericFields.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QEvent>
#include <QLocale>

namespace velmora {

namespace {

std::string decimalSeparatorOf(const QWidget& widget) { return widget.locale().decimalPoint().toStdString(); }

} // namespace

void SettingsCommittedLineEdit::setUp(Field& field, double width) {
    field_ = &field;
    vlRoundedTextFieldStyle(*this);
    setFixedWidth(DesignStyle::points(width));
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setText(QString::fromStdString(field.draftText()));
    // textEdited reports the user's typing but not setText(), so text put in by showDraft() is not
    // fed back as an edit.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { field_->edit(text.toStdString()); });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        field_->submit();
        showDraft();
    });
}

void SettingsCommittedLineEdit::showDraft() {
    const auto text = QString::fromStdString(field_->draftText());
    // setText() moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches.
    if (this->text() != text) setText(text);
}

void SettingsCommittedLineEdit::boundValueChanged() {
    field_->boundValueChanged();
    showDraft();
}

void SettingsCommittedLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    field_->focusChanged(true);
}

void SettingsCommittedLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    field_->focusChanged(false);
    showDraft();
}

void SettingsCommittedLineEdit::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // The enabled state and the locale's separator are brought up to date before the field is told
    // it has appeared; the text is drawn last, from the outcome.
    field_->setEnabled(isEnabled());
    contextMayHaveChanged();
    field_->appeared();
    showDraft();
}

void SettingsCommittedLineEdit::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    field_->disappeared();
    showDraft();
}

void SettingsCommittedLineEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        field_->setEnabled(isEnabled());
        // A field that becomes disabled loses its edit, as it loses focus.
        if (!isEnabled()) field_->commitIfNeeded();
        showDraft();
    }
    if (event->type() == QEvent::LocaleChange) {
        contextMayHaveChanged();
        showDraft();
    }
}

SettingsIntField::SettingsIntField(std::function<std::int64_t()> read, std::function<void(std::int64_t)> write,
                                   IntFieldRange range, double width, QWidget* parent)
    : SettingsCommittedLineEdit(parent), state_(makeIntCommittedField(std::move(read), std::move(write), range)) {
    setUp(field_, width);
}

// The field going away commits a pending edit; its state goes with this subclass.
SettingsIntField::~SettingsIntField() { state_.disappeared(); }

// The QWidget base is already constructed when state_ is initialised, so the locale can be read
// from *this there.
SettingsDoubleField::SettingsDoubleField(std::function<double()> read, std::function<void(double)> write,
                                         DoubleFieldRange range, QWidget* parent)
    : SettingsCommittedLineEdit(parent),
      state_(makeDoubleCommittedField(std::move(read), std::move(write), range, decimalSeparatorOf(*this))) {
    setUp(field_, 60);
}

SettingsDoubleField::~SettingsDoubleField() { state_.disappeared(); }

void SettingsDoubleField::contextMayHaveChanged() { state_.contextChanged(decimalSeparatorOf(*this)); }

} // namespace velmora
