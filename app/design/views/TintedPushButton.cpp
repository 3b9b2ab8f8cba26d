/*
 * Keeps a push button's text and symbol in one dynamic colour, resolved again on restyle events.
 */
#include "app/design/views/TintedPushButton.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

namespace velmora {

TintedPushButton::TintedPushButton(const QString& text, DynamicColor tint, std::string symbol, QWidget* parent)
    : QPushButton(text, parent), tint_(tint), symbol_(std::move(symbol)) {
    retint();
}

bool TintedPushButton::event(QEvent* event) {
    const bool handled = QPushButton::event(event);
    // The flag stops setPalette() from starting another retint() through the palette change it
    // sends here.
    if (DesignStyle::isRestyleEvent(event) && !retinting_) retint();
    return handled;
}

void TintedPushButton::retint() {
    retinting_ = true;
    const QColor color = DesignStyle::resolve(tint_, this);
    QPalette palette = this->palette();
    // The disabled group is left alone, so a disabled button keeps the palette's own text colour.
    palette.setColor(QPalette::Active, QPalette::ButtonText, color);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, color);
    setPalette(palette);
    if (!symbol_.empty()) setIcon(SymbolIcons::icon(symbol_, color));
    retinting_ = false;
}

} // namespace velmora
