#include "app/popup/PopupListPane.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include <utility>

namespace velmora {

void PopupListPane::setSelectedIndex(int index) { owner_.setSelectedIndex(index); }
bool PopupListPane::canSelectCurrent() const { return owner_.canSelectCurrent(); }
void PopupListPane::clearMultiSelection() { owner_.clearMultiSelection(); }
std::int64_t PopupListPane::popupOpenScrollRevision() const { return owner_.popupOpenScrollRevision(); }
std::int64_t PopupListPane::popupHideScrollRevision() const { return owner_.popupHideScrollRevision(); }
bool PopupListPane::handleDeleteChord() { return owner_.handleDeleteChord(); }
bool PopupListPane::handleKeyPress(const PopupKeyEvent& event) { return owner_.handleKeyPress(event); }
void PopupListPane::navigateUp() { owner_.navigateUp(); }
void PopupListPane::navigateDown() { owner_.navigateDown(); }
void PopupListPane::submit() { owner_.submit(); }
bool PopupListPane::toggleSnippetsViaChord() { return owner_.toggleSnippetsViaChord(); }
bool PopupListPane::isSecret(const VelmoraItem& item) { return owner_.isSecret(item); }
void PopupListPane::updateFilteredItems() { owner_.updateFilteredItems(); }
OwnedPublished<bool, ClipboardPopupViewModel>& PopupListPane::isBeingObserved() const { return owner_.isBeingObserved; }
OwnedPublished<std::int64_t, ClipboardPopupViewModel>& PopupListPane::syncIssuesGeneration() const {
    return owner_.syncIssuesGeneration;
}
void PopupListPane::requestSearchFocus() { owner_.requestSearchFocus(); }
OwnedPublished<bool, ClipboardPopupViewModel>& PopupListPane::pressPastes() const { return owner_.pressPastes; }
bool PopupListPane::reduceMotion() const { return owner_.reduceMotion(); }
void PopupListPane::setReduceMotion(bool reduce) { owner_.setReduceMotion(reduce); }
void PopupListPane::handlePopupHideNotification() { owner_.handlePopupHideNotification(); }
void PopupListPane::handlePopupWillShowNotification(const Notification& notification) {
    owner_.handlePopupWillShowNotification(notification);
}
void PopupListPane::handlePopupDidHideNotification() { owner_.handlePopupDidHideNotification(); }
void PopupListPane::clearRevealedSecrets() { owner_.clearRevealedSecrets(); }
void PopupListPane::refreshPresentationPolicies() { owner_.refreshPresentationPolicies(); }
void PopupListPane::popupDidHide() { owner_.popupDidHide(); }
PopupItemActionCatalogue::MultiSelectionCapabilities PopupListPane::multiSelectionCapabilities() {
    return owner_.multiSelectionCapabilities();
}
std::function<std::optional<std::string>()>& PopupListPane::pasteFromStackShortcutText() const {
    return owner_.pasteFromStackShortcutText;
}
PopupSelection& PopupListPane::selection() const { return owner_.selection(); }
PopupDisplayList& PopupListPane::displayList() const { return owner_.displayList(); }
PopupHistory& PopupListPane::history() const { return owner_.history(); }
std::shared_ptr<PopupClipList> PopupListPane::sharedClipList() const { return owner_.sharedClipList(); }
PopupMultiClip& PopupListPane::multiClip() const { return owner_.multiClip(); }
PopupPasteStacking& PopupListPane::pasteStacking() const { return owner_.pasteStacking(); }
NotificationCenter& PopupListPane::notificationCenter() const { return owner_.notificationCenter(); }
std::function<void(const std::string&)>& PopupListPane::announceHighlight() const { return owner_.announceHighlight(); }
std::function<bool()>& PopupListPane::isVoiceOverRunning() const { return owner_.isVoiceOverRunning(); }

} // namespace velmora
