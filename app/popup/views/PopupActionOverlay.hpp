#pragma once

#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupPanes.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class Executor;
class PopupActionPanelView;
class PopupContextMenuPanels;
class PopupContextMenuView;
class PopupRunLoop;

// Lies over the whole popup content and shows what the view model's action
// panel state asks for: the right-click menu while the state carries one,
// else the keyboard action panel, and nothing (hidden, so the popup beneath
// gets every event) while no panel is open. It redraws on the view model's
// action-panel signal and hands the views' callbacks to the view model.
class PopupActionOverlay final : public QWidget {
    Q_OBJECT
public:
    enum class Showing { nothing, menu, panel };

    PopupActionOverlay(PopupPanes panes, Executor& main, std::shared_ptr<PopupRunLoop> runLoop,
                       QWidget* parent);
    ~PopupActionOverlay() override;

    // Opens the menu of what lies under a right press outside the menu
    // (window coordinates), as if the press had landed there.
    std::function<void(PopupPoint)> onSecondaryPressBeneath;
    // Seconds of system uptime, the clock of input events.
    std::function<double()> uptimeNow;

    Showing showing() const { return showing_; }
    // Each none until it first shows.
    PopupContextMenuView* menuView() const { return menu_; }
    PopupActionPanelView* panelView() const { return panel_; }
    // The menu card's width and row height, scaled with the body text.
    static double scaledMenuWidth();
    static double scaledMenuRowHeight();

    // Draws the right-click menu in these windows beside the popup instead
    // of inside it; none: inside.
    void setMenuPanels(std::shared_ptr<PopupContextMenuPanels> panels);

    // Reads the view model's state into the views now.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRefresh();
    void fitParent();
    PopupContextMenuView& menu();
    PopupActionPanelView& panel();
    void hideViews();

    PopupPanes panes_;
    Executor& main_;
    std::shared_ptr<PopupRunLoop> runLoop_;
    PopupContextMenuView* menu_ = nullptr;
    PopupActionPanelView* panel_ = nullptr;
    Showing showing_ = Showing::nothing;
    std::optional<PopupPoint> shownAnchor_;
    std::shared_ptr<PopupContextMenuPanels> panels_;
    // What the panels were last synced with: the state without its hit
    // geometry, the card's metrics and whether the screen was watched.
    struct PanelSyncKey {
        PopupContextMenuState stateWithoutHitGeometry;
        double width = 0;
        double rowHeight = 0;
        bool isScreenObscured = false;
        bool operator==(const PanelSyncKey&) const = default;
    };
    std::optional<PanelSyncKey> lastPanelSync_;
    bool refreshQueued_ = false;
    ObservationToken changes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
