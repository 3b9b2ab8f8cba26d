/*
 * Builds the item actions from the popup's other parts; the list pane, inline editor and transform
 * cache are dereferenced here, so they have to be made first.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupTextTransformCache.hpp"

#include <memory>

namespace velmora {

std::unique_ptr<PopupItemActions> ClipboardPopupViewModel::makeItemActions() {
    return std::make_unique<PopupItemActions>(*listPane_, *inlineEditor_, seams_, *panelTransforms_, alive_, main_,
                                              history_, center_, defaults_);
}

void ClipboardPopupViewModel::clearRevealedSecrets() { listPane_->clearRevealedSecrets(); }

} // namespace velmora
