#pragma once

#include "app/model/PopupVisibilityRoad.hpp"

namespace velmora {

class NotificationCenter;

// The popup's model, its window's root and its search field take the popup's showing and hiding
// from the application's notification centre: this listener of the popup's visibility road posts
// "clipboardPopupWillShow" (with "alreadyVisible" and "focusReassertion" when true) and
// "clipboardPopupDidHide" there, in the road's call, on the shell's thread.
class PopupVisibilityNotices final : public PopupVisibilityListener {
public:
    explicit PopupVisibilityNotices(NotificationCenter& center) : center_(center) {}

    void popupWillShow(const PopupShowing& showing) override;
    void popupDidHide() override;

private:
    NotificationCenter& center_;
};

} // namespace velmora
