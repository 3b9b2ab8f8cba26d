#pragma once

#include "app/model/QuickAction.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupListRoles.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupActionRoutes.hpp"
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Logger.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class Clock;
class Executor;
class NotificationCenter;
class PopupActionPanelServices;
class PopupDisplayList;
class PopupListFilters;
class PopupRowCaches;
class PopupClipActions;
class PopupListPane;
class PopupRunLoop;
class PopupSecretVerdicts;
class PopupTextTransformCache;
struct PopupSeams;
struct PopupKeyEvent;
struct VelmoraItem;

// What the popup offers to do with a clip: the action panel and its pointer
// menu, the category picker and the category actions. It owns the open panel,
// the picker and the timing of their highlight moves, and reaches the rest of
// the popup only through its ports. A view that shows this part of the popup
// is handed it and includes nothing of the rest.
class PopupActionsPane final : public PopupListPanel {
public:
    using MultiSelectionCapabilities = PopupItemActionCatalogue::MultiSelectionCapabilities;
    // What a line of the menu showed when its view drew it: the clip the menu was open for and
    // the line's row. The view draws the menu a turn after it changes, so a click may come for a
    // line the menu no longer has.
    struct DrawnMenuLine {
        std::string itemID;
        PopupContextMenuLayout::Row row;
    };
    template <typename T>
    using Observed = OwnedPublished<T, PopupActionsPane>;

    // What the pane reads and asks of the rest of the popup.
    struct Ports {
        Ports(Executor& mainExecutor, const Clock& clockSource, PopupShellRequestListener& requests, PopupListPane& listPane,
              PopupHighlightTiming& timing, const PopupSeams& popupSeams, PopupSecretVerdicts& verdicts,
              PopupClipActions& actions, PopupActionRoutes& actionRoutes, PopupTextTransformCache& transformCache)
            : main(mainExecutor), clock(clockSource), shellRequests(requests), list(listPane), highlightTiming(timing),
              seams(popupSeams), secrets(verdicts), clipActions(actions), routes(actionRoutes),
              transforms(transformCache) {}

        Executor& main;
        const Clock& clock;
        // Where the category composer is asked for.
        PopupShellRequestListener& shellRequests;
        // The highlighted row and the multi-selection the panel is opened on, the rows shown,
        // their secret verdicts and the category filter, whether the screen is watched (clips
        // are hidden then), what the multi-selection may be offered as a whole.
        PopupListPane& list;
        // How the highlight moved, the list's keys and the panel's alike; the popup's model owns it.
        PopupHighlightTiming& highlightTiming;
        // The announcer (refusals are spoken) and the inline editing in place (no panel opens over an edit).
        const PopupSeams& seams;
        // Whether a clip's preview is shown redacted.
        PopupSecretVerdicts& secrets;
        // Runs an action the panel or its menu chose.
        PopupClipActions& clipActions;
        // Where the pane takes the category actions it carries out.
        PopupActionRoutes& routes;
        // The transforms worked out for each clip's text (forgotten as the clip is deleted).
        PopupTextTransformCache& transforms;
    };

    explicit PopupActionsPane(Ports ports);
    PopupActionsPane(const PopupActionsPane&) = delete;
    PopupActionsPane& operator=(const PopupActionsPane&) = delete;

    // The open action panel; changes are announced through actionPanelChanges.
    const std::optional<PopupActionPanelState>& actionPanel() const override { return actionPanel_; }
    ChangeAnnouncer& actionPanelChanges() { return actionPanelChanges_; }
    Observed<std::int64_t>& actionPanelNonHighlightRevision() { return actionPanelNonHighlightRevision_; }
    bool isActionPanelPresented() const { return actionPanel_.has_value(); }
    Observed<std::optional<CustomCategoryPickerState>>& customCategoryPicker() { return customCategoryPicker_; }
    bool isCustomCategoryPickerShown() const override { return customCategoryPicker_.get().has_value(); }
    void closeCustomCategoryPicker() override;
    // The open picker keeps every key but Escape, which closes it; a key with Shift, Ctrl, Alt or
    // Super held is kept and does nothing.
    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event) override;
    // Moves the picker's highlight by `delta` rows, wrapping around.
    void moveCustomCategorySelection(int delta) override;
    // Filters by the highlighted label ("All" clears the filter) and closes the picker.
    void submitCustomCategorySelection() override;
    // The desktop's double-click interval in seconds, read at each click.
    std::function<double()>& doubleClickInterval() { return doubleClickInterval_; }
    PopupActionPanelServices& actionPanelServices() const { return *actionPanelServices_; }
    // A null pointer keeps what is there.
    void installActionPanelServices(std::shared_ptr<PopupActionPanelServices> services);
    // The timing of highlight moves, the list's included.
    const PopupHighlightTiming& highlightTiming() const { return highlightTiming_; }
    PopupHighlightTiming& highlightTiming() { return highlightTiming_; }
    // The loop of the window the popup is drawn in: highlight moves are
    // timed until it next waits (until then, until the main executor runs).
    void useRunLoop(std::shared_ptr<PopupRunLoop> runLoop) { highlightTiming_.setRunLoop(std::move(runLoop)); }
    // Every write of actionPanel goes through here: it announces the change
    // and bumps actionPanelNonHighlightRevision unless only the highlight moved.
    void assignActionPanel(std::optional<PopupActionPanelState> next);
    // Typing into the open panel's filter: a character added, or the last one taken
    // away; the first matching row is highlighted.
    void appendToFilter(const std::string& text) override;
    void deleteFilterBackward() override;
    bool openActionPanel() override;
    // For a row: with a point the panel carries the right-click menu there.
    bool openActionPanel(const VelmoraItem& item, std::optional<PopupPoint> point);
    void closeActionPanel(bool animated) override;
    // Escape: closes the pointer menu's submenu when one is open, else the panel.
    bool closeActionPanelIfPresented();
    void moveActionSelection(int delta) override;
    void hoverActionRow(int row, PopupPoint point);
    std::vector<PopupItemAction> actions(const VelmoraItem& item, bool isRedacted, int selectionCount);
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item);
    int resolveContextMenuSelectionCount(const std::string& itemID);
    // Runs the highlighted row of the panel, or of its pointer menu.
    void runSelectedAction() override;
    // Performs the action on the clip the panel is open for, then closes the panel. A clip the
    // list no longer shows is told of in the banner, and the panel closes.
    void runPanelAction(const PopupItemAction& action) override;
    // Performs the action on the clip, found by its id in the list shown now wherever it stands
    // (a row of the panel runs on the clip its drawn panel was open for); a clip the list no
    // longer shows is told of in the banner. The open panel closes when it is that clip's.
    void runActionOnClip(const PopupItemAction& action, const std::string& itemID);
    // Opens the panel for the multi-selection with its bulk delete highlighted (Enter then
    // confirms it); false when the panel did not open.
    bool offerBulkDelete() override;
    // The panel action whose shortcut is Ctrl (or Ctrl+Shift) and this one character.
    std::optional<PopupItemAction> panelActionPrintingCommand(const std::optional<std::string>& characters) const;
    std::optional<PopupItemAction> panelActionPrintingCommandShift(
        const std::optional<std::string>& characters) const override;
    void runPanelShortcut(const std::string& character, bool withShift) override;
    // The pointer menu's own keys: none leaves the key to the panel.
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event) override;
    std::optional<bool> hoverPointerMenuRow(int row, PopupPoint point);
    std::optional<bool> hoverPointerRootRow(int row, PopupPoint point);
    void dragPointerMenu(PopupPoint point);
    void releasePointerMenu(PopupPoint point);
    void closePointerSubmenu();
    void updatePointerMenuGeometry(const PopupContextMenuState::HitGeometry& geometry);
    // A click on a row of the menu's current page, or Enter (no row).
    void activatePointerMenuRow(std::optional<int> row);
    void activatePointerRootRow(int row);
    // A click on a line as the view drew it. While the menu still shows that line for that clip
    // the click is the menu's own; otherwise the line's action runs on the clip it was drawn for
    // (told of when the list no longer shows it), and a submenu line of a menu since changed
    // opens nothing.
    void activateDrawnPointerMenuRow(int row, const DrawnMenuLine& drawn);
    void activateDrawnPointerRootRow(int row, const DrawnMenuLine& drawn);
    void presentCustomCategoryPicker();
    // Shows the picker with these labels (closing the action panel).
    void showCustomCategoryPicker(CustomCategoryPickerState picker);
    // The six category actions; any other action does nothing.
    void handleCategoryAction(const PopupItemAction& action, const VelmoraItem& item);

    // Applies one step to a copy of the pointer menu and writes the copy back
    // only when it changed. None when no panel or no pointer menu is open (the
    // step does not run); otherwise the step's result (monostate for a step
    // that returns nothing).
    template <typename Step>
    auto updatePointerMenu(Step&& step) {
        using StepResult = std::invoke_result_t<Step&, PopupContextMenuState&>;
        using Result = std::conditional_t<std::is_void_v<StepResult>, std::monostate, StepResult>;
        if (!actionPanel_ || !actionPanel_->pointerMenu) return std::optional<Result>();
        PopupContextMenuState copy = *actionPanel_->pointerMenu;
        Result result{};
        if constexpr (std::is_void_v<StepResult>) {
            step(copy);
        } else {
            result = step(copy);
        }
        if (!(copy == *actionPanel_->pointerMenu)) {
            PopupActionPanelState next = *actionPanel_;
            next.pointerMenu = std::move(copy);
            assignActionPanel(std::move(next));
        }
        return std::optional<Result>(std::move(result));
    }

private:
    bool isScreenObserved() const;
    void presentActionPanel(const std::string& itemID, const std::vector<PopupItemAction>& actions,
                            std::optional<PopupContextMenuState> pointerMenu);
    double pointerMenuNow() const;
    double pointerDoubleClickInterval() const;
    void reportPointerActivation(const std::optional<PopupContextMenuState::Activation>& activation);
    // Whether the open menu is the drawn line's clip's and shows that line at this index.
    bool menuStillShows(int row, bool onRootPanel, const DrawnMenuLine& drawn) const;
    // A drawn line the menu no longer shows.
    void activateStaleLine(const DrawnMenuLine& drawn);
    void postCategoryRequest(const PopupItemAction& action, const std::string& itemID);

    Ports ports_;
    std::optional<PopupActionPanelState> actionPanel_;
    ChangeAnnouncer actionPanelChanges_;
    Observed<std::int64_t> actionPanelNonHighlightRevision_{0};
    Observed<std::optional<CustomCategoryPickerState>> customCategoryPicker_{std::nullopt};
    std::function<double()> doubleClickInterval_;
    std::shared_ptr<PopupActionPanelServices> actionPanelServices_;
    PopupHighlightTiming& highlightTiming_;
    const Logger actionHoverLogger_{"PopupActionHover"};
    // The category actions come here for as long as the pane lives.
    ObservationToken categoryRoute_;
    // The list reaches the panel and the picker for as long as the pane lives.
    ObservationToken listRole_;
};

} // namespace velmora
