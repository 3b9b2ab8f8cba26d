#pragma once

#include "app/popup/PopupSortOrder.hpp"
#include "app/popup/views/PopupMenuButton.hpp"

#include <functional>

namespace velmora {

// The sort control in the popup's title row: the sort symbol alone for the
// default order, the symbol and the order's name in the accent colour for any
// other, and a menu of the five orders with the current one checked. Choosing
// goes out through `choose`; the popup hands the order back with `setOrder`.
class PopupSortMenu final : public PopupMenuButton {
    Q_OBJECT
public:
    explicit PopupSortMenu(std::function<void(PopupSortOrder)> choose, QWidget* parent = nullptr);

    void setOrder(PopupSortOrder order);
    PopupSortOrder order() const { return order_; }

private:
    void restyleLabel();

    std::function<void(PopupSortOrder)> choose_;
    PopupSortOrder order_ = PopupSortOrder::dateDescending;
};

} // namespace velmora
