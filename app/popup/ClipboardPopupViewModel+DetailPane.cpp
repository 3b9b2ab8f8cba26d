/*
 * Keeps the model's record of the detail pane in step with the view and works out which action
 * buttons the pane may offer for a clip. That answer starts with nothing offered and gains an
 * action as each check passes.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/DetailPaneContent.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

void ClipboardPopupViewModel::detailPaneVisibilityChanged(bool visible) {
    selection_->setSelectionDrawnByPane(visible);
    isDetailPaneOpen_ = visible;
}

// The flag is cleared before the request goes out, so whoever hears it already finds the pane
// marked closed.
void ClipboardPopupViewModel::closeDetailPane() {
    isDetailPaneOpen_ = false;
    hideInfoRequests.announce();
}

void ClipboardPopupViewModel::paneTextKeyboardChanged(bool holds) { paneTextHoldsKeyboard_ = holds; }

ClipboardPopupViewModel::DetailActionPresence ClipboardPopupViewModel::detailActionPresence(
    const std::function<std::optional<VelmoraItem>()>& item, bool isDetailVisible) {
    DetailActionPresence presence;
    // The clip comes from a function so that it is not fetched at all while the pane is hidden or
    // isBeingObserved is set.
    if (!isDetailVisible || isBeingObserved.get() || !item) return presence;
    const std::optional<VelmoraItem> clip = item();
    if (!clip) return presence;
    // Reveal is decided ahead of the redaction check: a redacted clip can still offer it, while
    // file and link actions, which depend on the content, stay off.
    presence.reveal = itemActions_->canToggleSecretReveal(*clip);
    if (itemActions_->shouldRedactPreview(*clip)) return presence;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(clip->content);
    switch (DetailPaneContent::contentKind(*clip, trimmed)) {
    case DetailPaneContent::ContentKind::file:
        presence.fileActions = !detailFileTargets(*clip).empty();
        break;
    case DetailPaneContent::ContentKind::url:
        presence.openURL = !isSecret(*clip) && WebURLOpenPolicy::openableURL(trimmed).has_value();
        break;
    default:
        break;
    }
    return presence;
}

std::optional<std::string> ClipboardPopupViewModel::aiLabel(const VelmoraItem& item) {
    // The same rule as the category filter's, so the pane names what the filter offers.
    return PopupDisplayListBuilder::aiLabel(item);
}

} // namespace velmora
