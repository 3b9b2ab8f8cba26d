/*
 * Stands in for the popup's item actions: requests to paste, pin, delete or use the action panel
 * do nothing but pass through refuse, and those with a result return false. Closing the panel and
 * hiding secrets are silent no-ops, while the secret test still gives a real answer.
 */
#include "app/popup/UnavailablePopupItemActions.hpp"

#include "app/history/ClipboardManager.hpp"

namespace velmora {

// Counts before the early return, so refusals_ grows with every refused request even though the
// notice is logged once.
void UnavailablePopupItemActions::refuse(const char* operation) {
    ++refusals_;
    if (logged_) return;
    logged_ = true;
    logger_.notice("Popup item actions are unavailable; refused %{public}s", {pub(operation)});
}

bool UnavailablePopupItemActions::togglePinForSelectedItem() {
    refuse("pin toggle");
    return false;
}
void UnavailablePopupItemActions::pasteItem(const VelmoraItem&) { refuse("paste"); }
bool UnavailablePopupItemActions::pasteUnpinnedItem(int) {
    refuse("quick paste");
    return false;
}
bool UnavailablePopupItemActions::deleteSelectedItem() {
    refuse("delete");
    return false;
}
bool UnavailablePopupItemActions::deleteMultiSelection() {
    refuse("delete");
    return false;
}
bool UnavailablePopupItemActions::offerBulkDelete() {
    refuse("bulk delete");
    return false;
}
bool UnavailablePopupItemActions::openActionPanel() {
    refuse("action panel");
    return false;
}
// Nothing can be open, so there is nothing to close or move.
void UnavailablePopupItemActions::closeActionPanel(bool) {}
// Unlike closeActionPanel, this and the two calls below count as refusals, although they have no
// result to tell the caller so.
void UnavailablePopupItemActions::moveActionSelection(int) { refuse("action panel"); }
void UnavailablePopupItemActions::runSelectedAction() { refuse("action panel"); }
void UnavailablePopupItemActions::runPanelShortcut(const std::string&, bool) { refuse("action panel"); }
std::optional<bool> UnavailablePopupItemActions::handlePointerMenuKey(const PopupKeyEvent&) { return std::nullopt; }
// Nothing can be revealed without the reveal, so nothing needs hiding.
void UnavailablePopupItemActions::rehideRevealedSecretsOnSelectionChange(const std::optional<std::string>&) {}
void UnavailablePopupItemActions::clearRevealedSecrets() {}
// Not refused: an item is secret exactly when ClipboardManager finds a reason for it, so secrets
// are recognised even without the actions.
bool UnavailablePopupItemActions::isSecret(const VelmoraItem& item) {
    return ClipboardManager::detectedSecretReason(item).has_value();
}

} // namespace velmora
