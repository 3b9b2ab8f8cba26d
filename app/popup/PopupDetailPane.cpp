#include "app/popup/PopupDetailPane.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/HoverCardMetadata.hpp"

#include <utility>

namespace velmora {

bool PopupDetailPane::isDetailPaneOpen() const { return owner_.isDetailPaneOpen(); }
void PopupDetailPane::detailPaneVisibilityChanged(bool visible) { owner_.detailPaneVisibilityChanged(visible); }
void PopupDetailPane::closeDetailPane() { owner_.closeDetailPane(); }
bool PopupDetailPane::paneTextHoldsKeyboard() const { return owner_.paneTextHoldsKeyboard(); }
void PopupDetailPane::paneTextKeyboardChanged(bool holds) { owner_.paneTextKeyboardChanged(holds); }
ChangeAnnouncer& PopupDetailPane::showInfoRequests() const { return owner_.showInfoRequests; }
ChangeAnnouncer& PopupDetailPane::hideInfoRequests() const { return owner_.hideInfoRequests; }
const std::optional<PopupHoverIdentity>& PopupDetailPane::hoverPreviewIdentity() const {
    return owner_.hoverPreviewIdentity();
}
bool PopupDetailPane::hoverPreviewDismissed() const { return owner_.hoverPreviewDismissed(); }
void PopupDetailPane::hoverPreviewChanged(std::optional<PopupHoverIdentity> identity) {
    owner_.hoverPreviewChanged(std::move(identity));
}
bool PopupDetailPane::dismissHoverPreviewIfShowing() { return owner_.dismissHoverPreviewIfShowing(); }
void PopupDetailPane::showDetailsFromHover(const std::string& itemID) { owner_.showDetailsFromHover(itemID); }
PopupDetailActionPresence PopupDetailPane::detailActionPresence(const std::function<std::optional<VelmoraItem>()>& item,
                                                                bool isDetailVisible) {
    return owner_.detailActionPresence(item, isDetailVisible);
}
std::function<std::optional<std::string>(const std::string& itemID)>& PopupDetailPane::syncIssueCaption() const {
    return owner_.syncIssueCaption;
}
std::function<std::optional<std::string>(const VelmoraItem& item)>& PopupDetailPane::originDeviceLabel() const {
    return owner_.originDeviceLabel;
}
OwnedPublished<std::map<std::string, std::vector<std::string>>, ClipboardPopupViewModel>&
PopupDetailPane::cachedDetailFileTargets() const {
    return owner_.cachedDetailFileTargets;
}
std::function<Task<std::optional<ClipboardData>>(std::string itemID)>& PopupDetailPane::detailClipboardDataLoader()
    const {
    return owner_.detailClipboardDataLoader;
}
std::function<void(const std::vector<std::string>& paths)>& PopupDetailPane::quickLookPresenter() const {
    return owner_.quickLookPresenter;
}
std::function<void(const std::vector<std::string>& paths)>& PopupDetailPane::finderRevealer() const {
    return owner_.finderRevealer;
}
std::filesystem::path& PopupDetailPane::detailHomeFolder() const { return owner_.detailHomeFolder; }
std::vector<std::string> PopupDetailPane::detailFileTargets(const VelmoraItem& item) {
    return owner_.detailFileTargets(item);
}
Task<void> PopupDetailPane::refreshDetailFileTargets(VelmoraItem item) {
    return owner_.refreshDetailFileTargets(std::move(item));
}
std::function<PopupOriginDeviceResolution(const VelmoraItem& item)>& PopupDetailPane::originDeviceNames() const {
    return owner_.originDeviceNames;
}
PopupOriginDeviceResolution PopupDetailPane::originDeviceResolution(const VelmoraItem& item) const {
    return owner_.originDeviceResolution(item);
}
std::optional<HoverCardMetadata> PopupDetailPane::hoverCardMetadata(const VelmoraItem& item, bool isImage, bool isLink,
                                                                    const std::vector<std::string>& resolvedFileURLs,
                                                                    std::optional<PopupSize> imagePixelSize) {
    return owner_.hoverCardMetadata(item, isImage, isLink, resolvedFileURLs, std::move(imagePixelSize));
}
void PopupDetailPane::performHoverCardAction(const HoverCardAction& action, const std::string& itemID) {
    owner_.performHoverCardAction(action, itemID);
}

} // namespace velmora
