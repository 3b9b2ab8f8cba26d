#pragma once

#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/menus/PopupMenuPlacement.hpp"
#include "app/popup/views/PopupContextMenuView.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;

namespace velmora {

class Executor;
class PopupContextMenuSubmenuSwitch;

// A borderless window beside the popup that holds one card of the
// right-click menu. It never takes the keyboard: typing stays with the
// popup while the menu is shown. It tells when the pointer enters or leaves it.
class PopupContextMenuPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PopupContextMenuPanel(QWidget* parentWindow);

    std::function<void(bool)> onPointerHoverChanged;
    PopupContextMenuCard* card() const { return card_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PopupContextMenuCard* card_;
};

// The right-click menu drawn in two windows beside the popup, so that it may
// reach past the popup's edges: the root card placed against the screen's
// visible area next to the point the menu was asked for, and the open
// submenu's card beside the root, lined up with its row. It keeps both in
// step with the menu state, holds back a plain root row's hover while a
// submenu is open, reports where the cards ended up, closes the menu when
// the popup's list scrolls, and hides both at once. Main thread only.
class PopupContextMenuPanels final : public QObject, public PopupContextMenuPanelController {
    Q_OBJECT
public:
    // `parentWindow` is the popup's window: the panels are its children and
    // points are in its coordinates.
    PopupContextMenuPanels(QWidget* parentWindow, Executor& main);
    ~PopupContextMenuPanels() override;

    // Shows, moves and updates both panels for the state.
    void sync(const PopupContextMenuState& state, const PopupContextMenuState::HitGeometry& baseGeometry,
              double width, double rowHeight, bool isScreenObscured, const PopupContextMenuCallbacks& callbacks);
    void hideImmediately() override;
    // Live scrolling of this area closes the menu.
    void closeOnScrolling(QAbstractScrollArea* area);

    PopupContextMenuPanel* rootPanel() const { return root_; }
    PopupContextMenuPanel* submenuPanel() const { return submenu_; }
    PopupContextMenuSubmenuSwitch& submenuSwitch() const { return *switch_; }

private:
    QRect visibleFrame() const;
    void showPanel(PopupContextMenuPanel* panel, const PopupRect& frame);
    void hidePanel(PopupContextMenuPanel* panel);
    PopupRect toParent(const PopupRect& screen) const;

    QPointer<QWidget> parent_;
    // Children of the popup's window: they go when it goes.
    QPointer<PopupContextMenuPanel> root_;
    QPointer<PopupContextMenuPanel> submenu_;
    std::unique_ptr<PopupContextMenuSubmenuSwitch> switch_;
    std::function<void()> latestOnClose_;
};

} // namespace velmora
