#pragma once

#include "app/popup/PopupContextMenuState.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;

// While the right-click menu shows a submenu beside its root, the pointer
// crossing a plain root row on its way into the submenu must not close it:
// the hover of such a row is held back 140 ms and dropped when the pointer
// reaches the submenu first. A submenu row switches at once; the open
// submenu's own row changes nothing. Main thread only.
class PopupContextMenuSubmenuSwitch {
public:
    using Forward = std::function<void(int, PopupPoint)>;
    static constexpr std::chrono::milliseconds delay{140};

    explicit PopupContextMenuSubmenuSwitch(Executor& main);
    ~PopupContextMenuSubmenuSwitch();
    PopupContextMenuSubmenuSwitch(const PopupContextMenuSubmenuSwitch&) = delete;
    PopupContextMenuSubmenuSwitch& operator=(const PopupContextMenuSubmenuSwitch&) = delete;

    // The pointer over root row `row` of `state`'s menu: passes the hover on
    // through `forward` now, later or never.
    void hoverRootRow(int row, PopupPoint point, const PopupContextMenuState& state, Forward forward);
    // The pointer entered (true) or left the submenu; entering drops a held hover.
    void setPointerInsideSubmenu(bool inside);
    bool isPointerInsideSubmenu() const { return pointerInsideSubmenu_; }
    // Drops a held hover (a root row was clicked, the submenu closed, the menu hid).
    void cancel();
    bool isPending() const { return pending_.has_value(); }

private:
    Executor& main_;
    bool pointerInsideSubmenu_ = false;
    std::optional<TimerHandle> pending_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
