#include "app/popup/PopupActionsPane.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include <utility>

namespace velmora {

bool PopupActionsPane::handleCustomCategoryPickerKey(const PopupKeyEvent& event) {
    return owner_.handleCustomCategoryPickerKey(event);
}
void PopupActionsPane::submitCustomCategorySelection() { owner_.submitCustomCategorySelection(); }
const std::optional<PopupActionPanelState>& PopupActionsPane::actionPanel() const { return owner_.actionPanel(); }
ChangeAnnouncer& PopupActionsPane::actionPanelChanges() const { return owner_.actionPanelChanges; }
OwnedPublished<std::int64_t, ClipboardPopupViewModel>& PopupActionsPane::actionPanelNonHighlightRevision() const {
    return owner_.actionPanelNonHighlightRevision;
}
bool PopupActionsPane::isActionPanelPresented() const { return owner_.isActionPanelPresented(); }
OwnedPublished<std::optional<CustomCategoryPickerState>, ClipboardPopupViewModel>&
PopupActionsPane::customCategoryPicker() const {
    return owner_.customCategoryPicker;
}
void PopupActionsPane::closeCustomCategoryPicker() { owner_.closeCustomCategoryPicker(); }
std::function<double()>& PopupActionsPane::doubleClickInterval() const { return owner_.doubleClickInterval; }
PopupActionPanelServices& PopupActionsPane::actionPanelServices() const { return owner_.actionPanelServices(); }
void PopupActionsPane::installActionPanelServices(std::shared_ptr<PopupActionPanelServices> services) {
    owner_.installActionPanelServices(std::move(services));
}
const PopupHighlightTiming& PopupActionsPane::highlightTiming() const { return owner_.highlightTiming(); }
void PopupActionsPane::useRunLoop(std::shared_ptr<PopupRunLoop> runLoop) { owner_.useRunLoop(std::move(runLoop)); }
void PopupActionsPane::assignActionPanel(std::optional<PopupActionPanelState> next) {
    owner_.assignActionPanel(std::move(next));
}
bool PopupActionsPane::openActionPanel() { return owner_.openActionPanel(); }
bool PopupActionsPane::openActionPanel(const VelmoraItem& item, std::optional<PopupPoint> point) {
    return owner_.openActionPanel(item, std::move(point));
}
void PopupActionsPane::closeActionPanel(bool animated) { owner_.closeActionPanel(animated); }
bool PopupActionsPane::closeActionPanelIfPresented() { return owner_.closeActionPanelIfPresented(); }
void PopupActionsPane::moveActionSelection(int delta) { owner_.moveActionSelection(delta); }
void PopupActionsPane::hoverActionRow(int row, PopupPoint point) { owner_.hoverActionRow(row, std::move(point)); }
std::vector<PopupItemAction> PopupActionsPane::actions(const VelmoraItem& item, bool isRedacted, int selectionCount) {
    return owner_.actions(item, isRedacted, selectionCount);
}
std::vector<QuickAction::TextTransform> PopupActionsPane::applicableTransforms(const VelmoraItem& item) {
    return owner_.applicableTransforms(item);
}
int PopupActionsPane::resolveContextMenuSelectionCount(const std::string& itemID) {
    return owner_.resolveContextMenuSelectionCount(itemID);
}
void PopupActionsPane::runSelectedAction() { owner_.runSelectedAction(); }
std::optional<PopupItemAction> PopupActionsPane::panelActionPrintingCommand(
    const std::optional<std::string>& characters) const {
    return owner_.panelActionPrintingCommand(characters);
}
std::optional<PopupItemAction> PopupActionsPane::panelActionPrintingCommandShift(
    const std::optional<std::string>& characters) const {
    return owner_.panelActionPrintingCommandShift(characters);
}
void PopupActionsPane::runPanelShortcut(const std::string& character, bool withShift) {
    owner_.runPanelShortcut(character, withShift);
}
std::optional<bool> PopupActionsPane::handlePointerMenuKey(const PopupKeyEvent& event) {
    return owner_.handlePointerMenuKey(event);
}
std::optional<bool> PopupActionsPane::hoverPointerMenuRow(int row, PopupPoint point) {
    return owner_.hoverPointerMenuRow(row, std::move(point));
}
std::optional<bool> PopupActionsPane::hoverPointerRootRow(int row, PopupPoint point) {
    return owner_.hoverPointerRootRow(row, std::move(point));
}
void PopupActionsPane::dragPointerMenu(PopupPoint point) { owner_.dragPointerMenu(std::move(point)); }
void PopupActionsPane::releasePointerMenu(PopupPoint point) { owner_.releasePointerMenu(std::move(point)); }
void PopupActionsPane::closePointerSubmenu() { owner_.closePointerSubmenu(); }
void PopupActionsPane::updatePointerMenuGeometry(const PopupContextMenuState::HitGeometry& geometry) {
    owner_.updatePointerMenuGeometry(geometry);
}
void PopupActionsPane::activatePointerMenuRow(std::optional<int> row) { owner_.activatePointerMenuRow(std::move(row)); }
void PopupActionsPane::activatePointerRootRow(int row) { owner_.activatePointerRootRow(row); }
void PopupActionsPane::presentCustomCategoryPicker() { owner_.presentCustomCategoryPicker(); }
void PopupActionsPane::showCustomCategoryPicker(CustomCategoryPickerState picker) {
    owner_.showCustomCategoryPicker(std::move(picker));
}
void PopupActionsPane::handleCategoryAction(const PopupItemAction& action, const VelmoraItem& item) {
    owner_.handleCategoryAction(action, item);
}
PopupItemActions& PopupActionsPane::itemActions() const { return owner_.itemActions(); }

} // namespace velmora
