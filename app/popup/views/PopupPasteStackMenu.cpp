/*
 * Turns one set of paste-stack inputs into a chip's look, tooltip and accessible description, and
 * into a menu of operations. PopupPasteStackMenuModel decides which symbol, texts and items apply;
 * the code here maps those answers to Qt colours, fonts and actions. setInputs stores the inputs
 * and recomputes the chip from them, while buildMenu and the handlers it connects read the same
 * stored copy later.
 */
#include "app/popup/views/PopupPasteStackMenu.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/qt/QtMenuText.hpp"

#include <QActionGroup>
#include <QMenu>

namespace velmora {

namespace {

QColor stackChipTint(PopupPasteStackMenuModel::ChipTint tint, const QWidget& widget) {
    switch (tint) {
    case PopupPasteStackMenuModel::ChipTint::critical: return DesignStyle::resolve(VLStatus::critical, &widget);
    case PopupPasteStackMenuModel::ChipTint::pinned: return DesignStyle::resolve(VLAccent::pinned, &widget);
    case PopupPasteStackMenuModel::ChipTint::secondary: break;
    }
    // Reached by the secondary tint, whose case breaks out of the switch, so every path returns a
    // colour.
    return DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(&widget)), &widget);
}

} // namespace

PopupPasteStackMenu::PopupPasteStackMenu(QWidget* parent) : PopupMenuButton(parent) {
    // The length is passed explicitly, so the identifier need not end in a null byte.
    setObjectName(QString::fromUtf8(PopupPasteStackMenuModel::identifier.data(),
                                    static_cast<int>(PopupPasteStackMenuModel::identifier.size())));
    setAccessibleName(QStringLiteral("Paste stack"));
    setMenuBuilder([this](QMenu& menu) { buildMenu(menu); });
    // Gives the chip a complete look and texts before any caller supplies inputs.
    setInputs({});
}

void PopupPasteStackMenu::setInputs(PopupPasteStackMenuModel::Inputs inputs) {
    inputs_ = std::move(inputs);
    const auto chip = PopupPasteStackMenuModel::chip(inputs_.depth, inputs_.isRecording);
    Look look;
    look.symbol = chip.symbol;
    look.symbolPointSize = chip.symbolPointSize;
    // A function rather than a fixed colour: the tint is resolved for the widget passed in at each
    // call. It copies the enum value because `chip` is gone once setInputs returns.
    look.tint = [tint = chip.tint](const QWidget& widget) { return stackChipTint(tint, widget); };
    if (chip.showsDepth) {
        look.text = QString::number(inputs_.depth);
        look.textFont = FontSpec::style(TextStyle::caption, FontWeight::semibold).withMonospaced();
        look.spacing = 3;
        look.horizontalPadding = 6;
        look.verticalPadding = 2;
        look.capsule = [tint = chip.tint](const QWidget& widget) -> std::optional<QColor> {
            QColor fill = stackChipTint(tint, widget);
            fill.setAlphaF(0.15);
            return fill;
        };
    }
    setLook(std::move(look));
    const std::string chord = PopupPasteStackMenuModel::chord(inputs_.dispenseShortcut);
    setToolTip(QString::fromStdString(PopupPasteStackMenuModel::helpText(inputs_.depth, inputs_.isRecording, chord)));
    setAccessibleDescription(
        QString::fromStdString(PopupPasteStackMenuModel::accessibilityValue(inputs_.depth, inputs_.isRecording, chord)));
}

void PopupPasteStackMenu::buildMenu(QMenu& menu) {
    using Kind = PopupPasteStackMenuModel::ItemKind;
    // Created at the first checkable item and owned by the menu, so it goes when the menu does.
    // All checkable items share this one group, even across separators, and checking one unchecks
    // the others.
    QActionGroup* order = nullptr;
    for (const auto& item : PopupPasteStackMenuModel::items(inputs_)) {
        if (item.kind == Kind::separator) {
            menu.addSeparator();
            continue;
        }
        auto* action = menu.addAction(menuItemText(item.title));
        action->setEnabled(item.enabled);
        if (item.checkable) {
            if (order == nullptr) {
                order = new QActionGroup(&menu);
                order->setExclusive(true);
            }
            action->setCheckable(true);
            action->setChecked(item.checked);
            order->addAction(action);
        }
        if (item.destructive) {
            action->setIcon(SymbolIcons::icon("trash", DesignStyle::resolve(VLStatus::critical, this)));
        }
        // The kind is copied because `item` belongs to the loop. Naming the chip as context drops
        // the connection if the chip is destroyed before the menu.
        connect(action, &QAction::triggered, this, [this, kind = item.kind] {
            // The inputs of this moment: a menu outlives no change of them (it is built on opening).
            PopupPasteStackMenuModel::perform(kind, inputs_);
        });
    }
}

} // namespace velmora
