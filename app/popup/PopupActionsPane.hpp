#pragma once

#include "app/model/QuickAction.hpp"
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupContextMenuState.hpp"
#include "app/popup/PopupGeometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

class ChangeAnnouncer;
class ClipboardPopupViewModel;
class PopupItemActions;
class PopupActionPanelServices;
class PopupHighlightTiming;
class PopupRunLoop;
struct PopupKeyEvent;
struct VelmoraItem;

// What the popup offers to do with a clip: the action panel and its pointer
// menu, the category picker and the category actions.
// The popup's model owns it (ClipboardPopupViewModel::actionsPane()); a view that shows this part
// of the popup is handed it and includes nothing of the rest.
class PopupActionsPane {
public:
    explicit PopupActionsPane(ClipboardPopupViewModel& owner) : owner_(owner) {}
    PopupActionsPane(const PopupActionsPane&) = delete;
    PopupActionsPane& operator=(const PopupActionsPane&) = delete;

    // What the popup does to one clip, owned by the popup's model.
    PopupItemActions& itemActions() const;

    bool handleCustomCategoryPickerKey(const PopupKeyEvent& event);
    void submitCustomCategorySelection();
    // The open action panel; changes are announced through actionPanelChanges.
    const std::optional<PopupActionPanelState>& actionPanel() const;
    ChangeAnnouncer& actionPanelChanges() const;
    OwnedPublished<std::int64_t, ClipboardPopupViewModel>& actionPanelNonHighlightRevision() const;
    bool isActionPanelPresented() const;
    OwnedPublished<std::optional<CustomCategoryPickerState>, ClipboardPopupViewModel>& customCategoryPicker() const;
    void closeCustomCategoryPicker();
    // action panel, pointer menu, categories
    // The desktop's double-click interval in seconds, read at each click.
    std::function<double()>& doubleClickInterval() const;
    PopupActionPanelServices& actionPanelServices() const;
    // A null pointer keeps what is there.
    void installActionPanelServices(std::shared_ptr<PopupActionPanelServices> services);
    const PopupHighlightTiming& highlightTiming() const;
    // The loop of the window the popup is drawn in: highlight moves are
    // timed until it next waits (until then, until the main executor runs).
    void useRunLoop(std::shared_ptr<PopupRunLoop> runLoop);
    // Every write of actionPanel goes through here: it announces the change
    // and bumps actionPanelNonHighlightRevision unless only the highlight moved.
    void assignActionPanel(std::optional<PopupActionPanelState> next);
    bool openActionPanel();
    // For a row: with a point the panel carries the right-click menu there.
    bool openActionPanel(const VelmoraItem& item, std::optional<PopupPoint> point);
    void closeActionPanel(bool animated);
    // Escape: closes the pointer menu's submenu when one is open, else the panel.
    bool closeActionPanelIfPresented();
    void moveActionSelection(int delta);
    void hoverActionRow(int row, PopupPoint point);
    std::vector<PopupItemAction> actions(const VelmoraItem& item, bool isRedacted, int selectionCount);
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item);
    int resolveContextMenuSelectionCount(const std::string& itemID);
    // Runs the highlighted row of the panel, or of its pointer menu.
    void runSelectedAction();
    // The panel action whose shortcut is Ctrl (or Ctrl+Shift) and this one character.
    std::optional<PopupItemAction> panelActionPrintingCommand(const std::optional<std::string>& characters) const;
    std::optional<PopupItemAction> panelActionPrintingCommandShift(const std::optional<std::string>& characters) const;
    void runPanelShortcut(const std::string& character, bool withShift);
    // The pointer menu's own keys: none leaves the key to the panel.
    std::optional<bool> handlePointerMenuKey(const PopupKeyEvent& event);
    std::optional<bool> hoverPointerMenuRow(int row, PopupPoint point);
    std::optional<bool> hoverPointerRootRow(int row, PopupPoint point);
    void dragPointerMenu(PopupPoint point);
    void releasePointerMenu(PopupPoint point);
    void closePointerSubmenu();
    void updatePointerMenuGeometry(const PopupContextMenuState::HitGeometry& geometry);
    // A click on a row of the menu's current page, or Enter (no row).
    void activatePointerMenuRow(std::optional<int> row);
    void activatePointerRootRow(int row);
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
        const auto& panel = actionPanel();
        if (!panel || !panel->pointerMenu) return std::optional<Result>();
        PopupContextMenuState copy = *panel->pointerMenu;
        Result result{};
        if constexpr (std::is_void_v<StepResult>) {
            step(copy);
        } else {
            result = step(copy);
        }
        if (!(copy == *panel->pointerMenu)) {
            PopupActionPanelState next = *panel;
            next.pointerMenu = std::move(copy);
            assignActionPanel(std::move(next));
        }
        return std::optional<Result>(std::move(result));
    }

private:
    ClipboardPopupViewModel& owner_;
};

} // namespace velmora
