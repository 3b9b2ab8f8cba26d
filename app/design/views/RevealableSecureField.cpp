/*
 * Switches a line edit between masked and plain echo through a trailing action. The button,
 * outside callers and the hiding of an emptied field all go through setRevealed, which keeps the
 * flag, the echo mode and the action's label and icon in step.
 */
#include "app/design/views/RevealableSecureField.hpp"

#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QAction>
#include <QEvent>

namespace velmora {

RevealableSecureField::RevealableSecureField(const QString& title, QWidget* parent)
    : QLineEdit(parent), reveal_(new QAction(this)) {
    setPlaceholderText(title);
    setAccessibleName(title);
    setEchoMode(QLineEdit::Password);
    vlRoundedTextFieldStyle(*this);
    addAction(reveal_, QLineEdit::TrailingPosition);
    connect(reveal_, &QAction::triggered, this, [this] { setRevealed(!revealed_); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && revealed_) setRevealed(false);
    });
    // Until this first call the action has neither text nor icon.
    restyle();
}

void RevealableSecureField::setRevealed(bool revealed) {
    revealed_ = revealed;
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    restyle();
}

void RevealableSecureField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // The icon is drawn in a fixed colour, so it must be made again when the palette changes, or
    // when enabling or disabling the field selects another colour group.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) restyle();
}

void RevealableSecureField::restyle() {
    const QString label = revealed_ ? QStringLiteral("Hide password") : QStringLiteral("Show password");
    reveal_->setText(label);
    reveal_->setToolTip(label);
    reveal_->setIcon(SymbolIcons::icon(revealed_ ? "eye.slash" : "eye", palette().color(QPalette::PlaceholderText)));
}

} // namespace velmora
