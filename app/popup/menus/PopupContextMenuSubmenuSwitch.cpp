/*
 * Decides when a hover over a root row reaches the menu. Submenu rows, and plain rows with no
 * submenu page showing, are forwarded at once; a plain row met while one shows waits, so the
 * pointer can cross it on the way to the submenu.
 */
#include "app/popup/menus/PopupContextMenuSubmenuSwitch.hpp"

#include "platform/runtime/Executor.hpp"

namespace velmora {

PopupContextMenuSubmenuSwitch::PopupContextMenuSubmenuSwitch(Executor& main) : main_(main) {}

PopupContextMenuSubmenuSwitch::~PopupContextMenuSubmenuSwitch() { cancel(); }

void PopupContextMenuSubmenuSwitch::cancel() {
    if (pending_) pending_->cancel();
    pending_.reset();
}

void PopupContextMenuSubmenuSwitch::setPointerInsideSubmenu(bool inside) {
    pointerInsideSubmenu_ = inside;
    if (inside) cancel();
}

void PopupContextMenuSubmenuSwitch::hoverRootRow(int row, PopupPoint point, const PopupContextMenuState& state,
                                                 Forward forward) {
    if (pointerInsideSubmenu_ || !forward) return;
    const std::vector<PopupContextMenuLayout::Row> rows = state.menu.rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const PopupContextMenuLayout::Row& target = rows[static_cast<std::size_t>(row)];
    if (target.isSubmenu()) {
        cancel();
        // The pending switch is already cancelled, so returning to the open submenu's own row
        // keeps it open.
        if (state.openSubmenu == target.submenu) return;
        forward(row, point);
        return;
    }
    if (state.page().kind != PopupContextMenuState::Page::Kind::submenu) {
        cancel();
        forward(row, point);
        return;
    }
    // Each new plain row restarts the delay, so only the last one hovered is forwarded.
    cancel();
    std::weak_ptr<bool> alive = alive_;
    pending_ = main_.postAfter(delay, [this, alive, row, point, forward = std::move(forward)] {
        if (alive.expired()) return;
        // Cleared before forwarding, so the finished task is no longer held as pending.
        pending_.reset();
        if (pointerInsideSubmenu_) return;
        forward(row, point);
    });
}

} // namespace velmora
