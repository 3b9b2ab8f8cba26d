/*
 * Builds two icon buttons that run the caller's callbacks on a click or shortcut. No history is
 * kept here: the owner reports through setStates() which directions are open. The icons depend on
 * the colour scheme, so they are drawn at construction and again on each restyle event.
 */
#include "app/settings/views/SettingsHistoryButtons.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QToolButton>

#include <utility>

namespace velmora {

namespace {

QToolButton* historyButton(const char* identifier, const QString& label, const QKeySequence& shortcut,
                           std::function<void()> action, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(identifier);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setShortcut(shortcut);
    // Starts disabled, so neither a click nor the shortcut runs the action before setStates()
    // allows it.
    button->setEnabled(false);
    QObject::connect(button, &QToolButton::clicked, parent, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button given no action does nothing instead.
        if (action) action();
    });
    return button;
}

} // namespace

SettingsHistoryButtons::SettingsHistoryButtons(std::function<void()> back, std::function<void()> forward,
                                               QWidget* parent)
    : QWidget(parent) {
    back_ = historyButton(backIdentifier, tr("Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), std::move(back),
                          this);
    forward_ = historyButton(forwardIdentifier, tr("Forward"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
                             std::move(forward), this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(back_);
    layout->addWidget(forward_);
    drawIcons();
}

void SettingsHistoryButtons::setStates(bool canGoBack, bool canGoForward) {
    back_->setEnabled(canGoBack);
    forward_->setEnabled(canGoForward);
}

void SettingsHistoryButtons::drawIcons() {
    const auto scheme = DesignStyle::colorSchemeOf(this);
    back_->setIcon(SymbolIcons::icon("chevron.left", scheme));
    forward_->setIcon(SymbolIcons::icon("chevron.right", scheme));
}

bool SettingsHistoryButtons::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Adding child widgets sends this widget events while the constructor is still running; the
    // null checks keep drawIcons() away until both buttons exist.
    if (back_ && forward_ && DesignStyle::isRestyleEvent(event)) drawIcons();
    return handled;
}

} // namespace velmora
