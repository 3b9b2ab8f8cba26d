/*
 * Holds whether the detail pane is open and which hover card was dismissed, and works out which
 * buttons the pane may offer for a clip. Opening and closing set the flag first and then announce
 * a request, which the window answers; the window's own changes come back through
 * detailPaneVisibilityChanged, which announces nothing and so starts no loop. Showing details from
 * a hover card goes through the list's selection, because the pane draws the selected row.
 */
#include "app/popup/PopupDetailPane.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSecretVerdicts.hpp"

#include "app/popup/DetailPaneContent.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <utility>

namespace velmora {

PopupDetailPane::PopupDetailPane(Ports ports) : ports_(std::move(ports)) {
    // Both connections lead back into this object, so their tokens are kept as members. They are
    // declared last and so destroyed first, while the state the calls use still exists.
    showInfoRoute_ = ports_.routes.route({PopupItemAction::Kind::showInfo},
                                         [this](const PopupItemAction&, const VelmoraItem&) { showDetailPane(); });
    listRole_ = ports_.list.connect(static_cast<PopupListDetailFiles&>(*this));
}

bool PopupDetailPane::isScreenObserved() const { return ports_.list.isBeingObserved().get(); }

// Cleared before the members go, so a holder of the flag that outlasts the pane reads false.
PopupDetailPane::~PopupDetailPane() { *alive_ = false; }

bool PopupDetailPane::isSecret(const VelmoraItem& item) { return ports_.list.rowCaches().isSecret(item); }

void PopupDetailPane::showDetailPane() {
    // Set before announcing, so a listener that asks isDetailPaneOpen() already gets the new
    // answer.
    isDetailPaneOpen_ = true;
    showInfoRequests_.announce();
}

void PopupDetailPane::detailPaneVisibilityChanged(bool visible) {
    ports_.list.selection().setSelectionDrawnByPane(visible);
    isDetailPaneOpen_ = visible;
}

void PopupDetailPane::closeDetailPane() {
    isDetailPaneOpen_ = false;
    hideInfoRequests_.announce();
}

PopupDetailActionPresence PopupDetailPane::detailActionPresence(
    const std::function<std::optional<VelmoraItem>()>& item, bool isDetailVisible) {
    PopupDetailActionPresence presence;
    // An unset callback is caught here because calling an empty std::function throws.
    if (!isDetailVisible || isScreenObserved() || !item) return presence;
    const std::optional<VelmoraItem> clip = item();
    if (!clip) return presence;
    presence.reveal = ports_.secrets.canToggleSecretReveal(*clip);
    // Comes after reveal is decided: a redacted clip may still offer its reveal toggle, but no
    // file or address buttons.
    if (ports_.secrets.shouldRedactPreview(*clip)) return presence;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(clip->content);
    switch (DetailPaneContent::contentKind(*clip, trimmed)) {
    case DetailPaneContent::ContentKind::file:
        presence.fileActions = !detailFileTargets(*clip).empty();
        break;
    case DetailPaneContent::ContentKind::url:
        // A secret gets no open button even when its preview is not redacted. The trimmed text is
        // judged, so a newline copied along with an address does not count against it.
        presence.openURL = !isSecret(*clip) && WebURLOpenPolicy::openableURL(trimmed).has_value();
        break;
    default:
        break;
    }
    return presence;
}

std::optional<std::string> PopupDetailPane::aiLabel(const VelmoraItem& item) {
    // The same rule as the category filter's, so the pane names what the filter offers.
    return PopupDisplayListBuilder::aiLabel(item);
}

void PopupDetailPane::hoverPreviewChanged(std::optional<PopupHoverIdentity> identity) {
    // The same identity reported again changes nothing, so a dismissed card stays dismissed until
    // another identity, or none, arrives.
    if (identity == hoverPreviewIdentity_) return;
    hoverPreviewIdentity_ = std::move(identity);
    hoverPreviewDismissed_ = false;
}

bool PopupDetailPane::dismissHoverPreviewIfShowing() {
    if (!hoverPreviewIdentity_ || hoverPreviewDismissed_) return false;
    // The identity is kept, so hoverPreviewChanged still recognises this card and does not bring
    // it back.
    hoverPreviewDismissed_ = true;
    return true;
}

void PopupDetailPane::showDetailsFromHover(const std::string& itemID) {
    if (isScreenObserved()) return;
    const auto shown = std::find_if(ports_.list.displayList().displayItems().begin(), ports_.list.displayList().displayItems().end(),
                                    [&itemID](const VelmoraItem& row) { return row.id == itemID; });
    // The pane shows the selected row, so a clip the list does not show cannot be opened.
    if (shown == ports_.list.displayList().displayItems().end()) return;
    // Selected before the announcement, so the pane opens on the hovered clip and not on the one
    // selected earlier.
    selectHoveredClip(*shown);
    showDetailPane();
}

} // namespace velmora
