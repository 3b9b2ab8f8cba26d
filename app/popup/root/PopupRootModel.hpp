#pragma once

#include "app/capture/PasteboardDetection.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "app/popup/PopupFocusOrder.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/root/PopupRootEnvironment.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velmora {

class PopupShellRequestListener;
class Clock;
class Executor;
class NotificationCenter;
class PasteStackManager;
class PopupContextMenuPanelController;
class PopupHoverSidePanelController;
class PopupRootContext;
class PopupRootDetailPane;
class PopupRootHover;
class PopupRootListZone;
class PopupRootNotices;
class PopupRootPasteStack;
class PopupVisibilityCallbacks;
class PopupVisibilityRoad;
class SyncStatusRoad;
class UserDefaults;
struct PopupHostLifetime;

// The popup root's state and rules, free of widgets: what it refreshes and
// resets when the popup shows and hides, keyboard focus, the keys the root
// claims before the view model's key map, and the search row. Its parts hold
// the rest: the banners' notices, the list zone, the detail pane, the
// paste-stack control and the hover cards; a caller includes the header of
// the part it uses. The Qt root widget owns one, forwards key presses, focus
// moves, appearance and the list's hover reports to it, and redraws when the
// change report fires. Main thread only.
class PopupRootModel {
public:
    using Target = PopupFocusOrder::Target;
    using TimePoint = std::chrono::system_clock::time_point;
    using DistributionChannel = velmora::DistributionChannel;
    using PendingUpdateReminder = PopupPendingUpdateReminder;
    // Where the pasteboard-denied notice stands.
    using PasteboardDeniedPlacement = velmora::PasteboardDeniedPlacement;
    using Environment = PopupRootEnvironment;
    enum class KeyPhase { down, repeat };

    struct Dependencies {
        Dependencies(PopupPanes popupPanes, NotificationCenter& centre, const Clock& clockSource,
                     Executor& mainExecutor)
            : panes(std::move(popupPanes)), center(centre), clock(clockSource), main(mainExecutor) {}

        // The popup's panes the root reads and acts on.
        PopupPanes panes;
        NotificationCenter& center;
        const Clock& clock;
        Executor& main;
        // "enableAutoPaste" and "autoStartMonitoring"; none: both read as on.
        UserDefaults* userDefaults = nullptr;
        PasteStackManager* pasteStack = nullptr;
        // The sync's standing, for the upgrade notice; none: the notice is read only when drawn.
        SyncStatusRoad* syncStatus = nullptr;
        // The popup's showing and hiding, on which the root refreshes and resets; none: it never
        // does (said once in the log).
        PopupVisibilityRoad* popupVisibility = nullptr;
        // Where the settings are asked for (the gear, the notices, the keys); none: the requests
        // reach nobody (said once in the log).
        PopupShellRequestListener* shellRequests = nullptr;
        std::shared_ptr<PopupHostLifetime> hostLifetime;
        Environment environment;
        // The panels from the environment, used when the lifetime holds none.
        std::shared_ptr<PopupHoverSidePanelController> hoverSidePanel;
        std::shared_ptr<PopupContextMenuPanelController> contextMenuPanel;
        // Whether the view starts with the detail pane open.
        bool isDetailVisible = false;
    };

    explicit PopupRootModel(Dependencies dependencies);
    ~PopupRootModel();
    PopupRootModel(const PopupRootModel&) = delete;
    PopupRootModel& operator=(const PopupRootModel&) = delete;

    // `report` runs after the root's own state changed; the widget redraws.
    void setChangeReport(std::function<void()> report);

    // --- the parts --------------------------------------------------------------------
    PopupRootNotices& notices() const { return *notices_; }
    PopupRootListZone& listZone() const { return *listZone_; }
    PopupRootDetailPane& detailPane() const { return *detailPane_; }
    PopupRootPasteStack& pasteStackControl() const { return *pasteStack_; }
    PopupRootHover& hover() const { return *hover_; }

    // --- lifecycle ----------------------------------------------------------------------
    void appear();
    void disappear();
    bool isMountedInHost() const;
    bool isPopupOnScreen() const;
    // The moment the rows' relative times are told from: the last showing's.
    TimePoint referenceNow() const;
    // Re-reads what the root derives from the view model: the orphaned edit,
    // the present focus targets and the hover card's suppression.
    void reconcile();
    // The accessibility actions "Make Larger" and "Make Smaller".
    void makeLarger();
    void makeSmaller();

    // --- focus and keys ----------------------------------------------------------------
    // What is on screen, as the focus order and the banner slot read it.
    PopupFocusOrder::Presence presence() const;
    const std::optional<Target>& focusTarget() const { return focusTarget_; }
    const PopupFocusOrder::Request& requestedFocus() const { return requestedFocus_; }
    int operatorHintToggleToken() const { return operatorHintToggleToken_; }
    // Focus moved in the widget tree (none: no popup control holds it).
    void setFocusTarget(std::optional<Target> target);
    std::set<Target> presentFocusTargets() const;
    void advanceFocus(PopupFocusOrder::Direction direction);
    void performSpace(PopupFocusOrder::SpaceAction action, Target target);
    // The toolbar controls Space presses, as the widgets that draw them answer for them.
    void setControlPressing(std::function<bool(Target)> isEnabled, std::function<void(Target)> press);
    // True when the press was used; presses the root does not claim go to the
    // view model's key map.
    bool handleKeyPress(const PopupKeyEvent& event, KeyPhase phase = KeyPhase::down);

    // --- search row --------------------------------------------------------------------
    // The road of the popup's showings the root was given (none: null), for the search field,
    // which takes the keyboard at each one.
    PopupVisibilityRoad* popupVisibility() const;
    PopupShellRequestListener& shellRequests() const;
    bool isSearchTextLocked() const;
    void searchCancel();
    void searchTab(PopupFocusOrder::Direction direction);
    void searchFieldFocusChanged(bool hasFocus);
    bool canSaveSearch() const;
    void saveSearch();

private:
    void observeNotifications();
    void showSteps(bool alreadyVisible, bool focusReassertion);
    void hideSteps();
    void popupOnScreenStep();
    void setPopupOnScreen(bool onScreen);
    void reconcilePresentTargets();
    void handFocusToSearchField();
    bool forwardToViewModel(const PopupKeyEvent& event);
    bool handleEscape();
    PopupFocusOrder::SpaceHandlers spaceHandlers();
    void resize(bool growing);
    // Every change of the root's state may change which controls are present.
    void notifyChanged();

    std::unique_ptr<PopupRootContext> context_;
    std::unique_ptr<PopupRootNotices> notices_;
    std::unique_ptr<PopupRootListZone> listZone_;
    std::unique_ptr<PopupRootDetailPane> detailPane_;
    std::unique_ptr<PopupRootPasteStack> pasteStack_;
    std::unique_ptr<PopupRootHover> hover_;
    const PopupPanes& panes_;
    Executor& main_;

    std::function<void()> changeReport_;
    std::optional<Target> focusTarget_;
    PopupFocusOrder::Request requestedFocus_;
    int operatorHintToggleToken_ = 0;
    std::set<Target> lastPresentTargets_;
    // What the root hears of the popup's showing and hiding; connected while its token lives.
    std::unique_ptr<PopupVisibilityCallbacks> popupShowings_;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
