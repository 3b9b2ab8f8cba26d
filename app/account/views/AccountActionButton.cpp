/*
 * Draws a push button whose symbol is tinted with the palette's button text colour, rebuilding the
 * icon when the title, palette or enabled state changes.
 */
#include "app/account/views/AccountActionButton.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QEvent>

namespace velmora {

AccountActionButton::AccountActionButton(const QString& title, std::string symbol, QWidget* parent)
    : QPushButton(parent) {
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(DesignStyle::points(26));
    setTitle(title, std::move(symbol));
}

void AccountActionButton::setTitle(const QString& title, std::string symbol) {
    setText(title);
    setAccessibleName(title);
    symbol_ = std::move(symbol);
    retint();
}

void AccountActionButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // The icon is made for one colour, so without this it would keep the old tint after an
    // appearance change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) retint();
}

void AccountActionButton::retint() {
    if (symbol_.empty()) return;
    setIcon(SymbolIcons::icon(symbol_, palette().color(QPalette::ButtonText)));
}

} // namespace velmora
