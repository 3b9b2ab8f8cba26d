#include "app/settings/views/SettingsNumericFields.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QEvent>
#include <QLocale>

namespace velmora {

namespace {

std::string decimalSeparatorOf(const QWidget& widget) { return widget.locale().decimalPoint().toStdString(); }

// The look and the draft wiring both fields share.
template <typename Field, typename State>
void setUpNumericField(Field& field, State& state, double width) {
    vlRoundedTextFieldStyle(field);
    field.setFixedWidth(DesignStyle::points(width));
    field.setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field.setText(QString::fromStdString(state.draftText()));
    QObject::connect(&field, &QLineEdit::textEdited, &field,
                     [&state](const QString& text) { state.edit(text.toStdString()); });
}

} // namespace

SettingsIntField::SettingsIntField(std::function<std::int64_t()> read, std::function<void(std::int64_t)> write,
                                   IntFieldRange range, double width, QWidget* parent)
    : QLineEdit(parent), state_(makeIntCommittedField(std::move(read), std::move(write), range)) {
    setUpNumericField(*this, state_, width);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        state_.submit();
        showDraft();
    });
}

SettingsIntField::~SettingsIntField() { state_.disappeared(); }

void SettingsIntField::showDraft() {
    const auto text = QString::fromStdString(state_.draftText());
    if (this->text() != text) setText(text);
}

void SettingsIntField::boundValueChanged() {
    state_.boundValueChanged();
    showDraft();
}

void SettingsIntField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    state_.focusChanged(true);
}

void SettingsIntField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    state_.focusChanged(false);
    showDraft();
}

void SettingsIntField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    state_.setEnabled(isEnabled());
    state_.appeared();
    showDraft();
}

void SettingsIntField::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    state_.disappeared();
    showDraft();
}

void SettingsIntField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        state_.setEnabled(isEnabled());
        // A field that becomes disabled loses its edit, as it loses focus.
        if (!isEnabled()) state_.commitIfNeeded();
        showDraft();
    }
}

SettingsDoubleField::SettingsDoubleField(std::function<double()> read, std::function<void(double)> write,
                                         DoubleFieldRange range, QWidget* parent)
    : QLineEdit(parent),
      state_(makeDoubleCommittedField(std::move(read), std::move(write), range, decimalSeparatorOf(*this))) {
    setUpNumericField(*this, state_, 60);
    connect(this, &QLineEdit::returnPressed, this, [this] {
        state_.submit();
        showDraft();
    });
}

SettingsDoubleField::~SettingsDoubleField() { state_.disappeared(); }

void SettingsDoubleField::showDraft() {
    const auto text = QString::fromStdString(state_.draftText());
    if (this->text() != text) setText(text);
}

void SettingsDoubleField::boundValueChanged() {
    state_.boundValueChanged();
    showDraft();
}

void SettingsDoubleField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    state_.focusChanged(true);
}

void SettingsDoubleField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    state_.focusChanged(false);
    showDraft();
}

void SettingsDoubleField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    state_.setEnabled(isEnabled());
    state_.contextChanged(decimalSeparatorOf(*this));
    state_.appeared();
    showDraft();
}

void SettingsDoubleField::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    state_.disappeared();
    showDraft();
}

void SettingsDoubleField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        state_.setEnabled(isEnabled());
        // A field that becomes disabled loses its edit, as it loses focus.
        if (!isEnabled()) state_.commitIfNeeded();
        showDraft();
    }
    if (event->type() == QEvent::LocaleChange) {
        state_.contextChanged(decimalSeparatorOf(*this));
        showDraft();
    }
}

} // namespace velmora
