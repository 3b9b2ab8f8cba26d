/*
 * Builds the sort button's label and its menu of orders from one stored value, `order_`. Choosing
 * an entry only calls `choose_`; the stored order, and with it the label and the check mark,
 * changes when the owner answers with `setOrder`. The constructor styles the label once itself,
 * because `setOrder` returns early for an order that is already set.
 */
#include "app/popup/views/PopupSortMenu.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/controls/PopupCustomCategoryPickerModel.hpp"
#include "platform/qt/QtMenuText.hpp"

#include <QActionGroup>
#include <QMenu>

namespace velmora {

namespace {

QString sortTitle(PopupSortOrder order) {
    // The raw value is also the visible title, so a change to it changes the menu text. Its length
    // is passed along, so no terminating null is needed.
    const auto raw = rawValue(order);
    return QString::fromUtf8(raw.data(), static_cast<int>(raw.size()));
}

} // namespace

PopupSortMenu::PopupSortMenu(std::function<void(PopupSortOrder)> choose, QWidget* parent)
    : PopupMenuButton(parent), choose_(std::move(choose)) {
    setObjectName(PopupSortMenuModel::identifier);
    setAccessibleName(PopupSortMenuModel::accessibilityLabel);
    setToolTip(PopupSortMenuModel::helpText);
    setMenuBuilder([this](QMenu& menu) {
        // The group is a child of the menu being filled, so it is deleted with that menu.
        auto* group = new QActionGroup(&menu);
        group->setExclusive(true);
        for (const PopupSortOrder order : allPopupSortOrders) {
            auto* action = menu.addAction(menuItemText(sortTitle(order)));
            action->setCheckable(true);
            // `order_` is read when the builder runs, so the mark follows earlier `setOrder`
            // calls.
            action->setChecked(order == order_);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, order] {
                if (choose_) choose_(order);
            });
        }
    });
    restyleLabel();
}

void PopupSortMenu::setOrder(PopupSortOrder order) {
    if (order == order_) return;
    order_ = order;
    restyleLabel();
}

void PopupSortMenu::restyleLabel() {
    Look look;
    look.symbol = PopupSortMenuModel::symbol;
    look.symbolPointSize = 12;
    if (PopupSortMenuModel::showsTitle(order_)) {
        look.text = sortTitle(order_);
        look.textFont = FontSpec::style(TextStyle::caption, FontWeight::medium);
        look.tint = [](const QWidget& widget) {
            return DesignStyle::toQColor(PopupStyles::resolvedAccent(DesignStyle::colorSchemeOf(&widget)));
        };
    } else {
        // No text is set on this branch, which leaves the symbol alone.
        look.tint = [](const QWidget& widget) {
            return DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(&widget)),
                                           &widget);
        };
    }
    setLook(std::move(look));
    // The spoken value always names the order, the default included.
    setAccessibleDescription(sortTitle(order_));
}

} // namespace velmora
