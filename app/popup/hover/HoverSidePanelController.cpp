/*
 * Decides when the side panel beside the popup shows a hover card, where it goes and when it
 * leaves. Rows report through update, and the panel reports the pointer and card actions through
 * callbacks set in the constructor. When the pointer leaves a row, a short bridge timer keeps the
 * card up so that the pointer can reach it. presentedPayload_ is the card on show,
 * latestRowPayload_ the row's last report, and the two may differ while the timer runs. Link cards
 * can also load details, whose result is presented again through the same path.
 */
#include "app/popup/hover/HoverSidePanelController.hpp"

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/popup/linkpreview/LinkHoverURLSafety.hpp"
#include "app/popup/linkpreview/LinkPreviewURL.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

PopupRect hoverRowRect(const PopupHoverRowFrame& frame) { return {{frame.x, frame.y}, {frame.width, frame.height}}; }

} // namespace

// The executor and the panel are held by reference, so both must outlive their use here. Null
// defaults are allowed, but then neither the automatic nor the requested details load starts.
HoverSidePanelController::HoverSidePanelController(Executor& main, PopupHoverSidePanelHost& panel,
                                                   DetailsLoader loadDetails, const UserDefaults* defaults)
    : main_(main), panel_(panel), loadDetails_(std::move(loadDetails)), defaults_(defaults) {
    // The panel's callbacks hold the controller weakly: once it is gone they do nothing.
    std::weak_ptr<bool> alive = alive_;
    panel_.onPointerHoverChanged = [this, alive](bool inside) {
        if (!alive.expired()) handleCalloutPointerHover(inside);
    };
    LinkHoverCardActions actions;
    actions.openLink = [this, alive](const std::string& address) {
        if (!alive.expired()) openCardAddress(address);
    };
    actions.loadDetails = [this, alive] {
        if (!alive.expired()) loadDetailsForPresentedCard();
    };
    actions.performAction = [this, alive](const HoverCardAction& action, const std::string& itemID) {
        if (!alive.expired()) performCardAction(action, itemID);
    };
    actions.showDetails = [this, alive](const std::string& itemID) {
        if (!alive.expired()) showCardDetails(itemID);
    };
    actions.defaults = defaults_;
    panel_.cardActions = std::move(actions);
}

// Stops the timer and clears the quick reshow flag, which is static and would otherwise stay set
// after the controller is gone. The panel is neither hidden nor closed here; tearDown does both.
HoverSidePanelController::~HoverSidePanelController() {
    *alive_ = false;
    bridgeTask_.cancel();
    PopupHoverPreview::isQuickReshowActive = false;
}

void HoverSidePanelController::update(const std::optional<PopupHoverPreviewPayload>& payload, bool isSuppressed,
                                      IdentityChange onActiveIdentityChange) {
    // Stored before anything else, because the timer and the pointer callback read these values
    // later to decide whether the card may go.
    latestRowPayload_ = payload;
    latestSuppressed_ = isSuppressed;
    identitySink_ = std::move(onActiveIdentityChange);
    // Suppression hides the card at once, without a bridge. A hovered row is still published as
    // the active identity, so only the panel disappears.
    if (isSuppressed) {
        cancelBridge();
        presentedParentFrame_ = {};
        hidePanel();
        presentedPayload_.reset();
        PopupHoverPreview::isQuickReshowActive = false;
        if (!payload) {
            if (!isPointerInsideCallout_) publishIdentity(std::nullopt);
            return;
        }
        publishIdentity(payload->identity());
        return;
    }
    if (!payload) {
        if (!presentedPayload_) {
            PopupHoverPreview::isQuickReshowActive = false;
            publishIdentity(std::nullopt);
            return;
        }
        // The row was left while its card is up. The card stays for rowBridgeDelay; if the pointer
        // is already inside the card no timer starts, and leaving the card starts one instead.
        PopupHoverPreview::isQuickReshowActive = true;
        if (!isPointerInsideCallout_) scheduleBridgeDismiss(rowBridgeDelay);
        return;
    }
    // A pending dismissal belongs to the row that was left, so it goes before the new card comes
    // up. Loading comes last because it works on the payload that present has stored, which is
    // missing if present declined.
    cancelBridge();
    present(*payload);
    publishIdentity(payload->identity());
    loadDetailsAutomaticallyIfWanted();
}

// Measures, places and shows a card, or hides the panel when there is no parent or the row has no
// height or lies wholly above or below the parent's visible span. Details loading calls it as
// well, to redraw the same card with new content.
void HoverSidePanelController::present(const PopupHoverPreviewPayload& payload) {
    const auto parent = panel_.parentFrame();
    const PopupRect row = hoverRowRect(payload.rowFrame);
    if (!parent || row.size.height <= 0 || row.maxY() <= 0 || parent->size.height <= row.minY()) {
        decline();
        return;
    }
    // A row may report the same payload repeatedly. If the parent has not moved and the panel is
    // still up, measuring and installing again would change nothing.
    if (presentedPayload_ && *presentedPayload_ == payload && presentedParentFrame_ == *parent && panel_.isVisible() &&
        panel_.isAttachedToParent()) {
        PopupHoverPreview::isQuickReshowActive = true;
        return;
    }
    const PopupRect visible = panel_.visibleFrame();
    PopupHoverCardRequest request{payload.content,   PopupHoverSidePlacement::ArrowEdge::leading,
                                  measuringArrowTip, false,
                                  measuringWidth,    payload.metadata,
                                  payload.itemID};
    PopupHoverSidePlacement placement =
        PopupHoverSidePlacement::compute(*parent, row, panel_.measure(request), visible);
    // The frame's width includes the strip for the arrow, so that is taken off, and the rest is
    // kept between minimumDrawnWidth and measuringWidth.
    const double cardWidth =
        std::min(std::max(placement.frame.size.width - arrowStrip, minimumDrawnWidth), measuringWidth);
    auto arrowEdgeFor = [](const PopupHoverSidePlacement& placed) {
        // The arrow always points back at the popup.
        return placed.side == PopupHoverSidePlacement::Side::trailing ? PopupHoverSidePlacement::ArrowEdge::leading
                                                                      : PopupHoverSidePlacement::ArrowEdge::trailing;
    };
    // The first measurement assumed the full width. A card narrowed by more than half a point is
    // measured and placed again, since its height may depend on its width; the tolerance ignores
    // rounding differences.
    if (cardWidth < measuringWidth - 0.5) {
        request.arrowEdge = arrowEdgeFor(placement);
        request.availableCardWidth = cardWidth;
        placement = PopupHoverSidePlacement::compute(*parent, row, panel_.measure(request), visible);
    }
    request.arrowEdge = arrowEdgeFor(placement);
    request.arrowTipOffsetFromTop = placement.arrowTipOffsetFromTop;
    request.overlapsPopup = placement.overlapsPopup;
    request.availableCardWidth = cardWidth;
    panel_.install(request);
    panel_.setFrame(placement.frame);
    if (!panel_.isAttachedToParent() || !panel_.isVisible()) panel_.attachAndShow();
    presentedPayload_ = payload;
    presentedParentFrame_ = *parent;
    PopupHoverPreview::isQuickReshowActive = true;
}

void HoverSidePanelController::decline() {
    presentedPayload_.reset();
    PopupHoverPreview::isQuickReshowActive = false;
    presentedParentFrame_ = {};
    hidePanel();
}

void HoverSidePanelController::hidePanel() {
    if (panel_.isAttachedToParent() || panel_.isVisible()) panel_.detachAndHide();
}

// Raising the generation makes a callback that still runs after the cancel recognise itself as out
// of date.
void HoverSidePanelController::cancelBridge() {
    bridgeTask_.cancel();
    bridgeTask_ = TimerHandle();
    hasBridgeTask_ = false;
    ++bridgeGeneration_;
}

void HoverSidePanelController::scheduleBridgeDismiss(std::chrono::milliseconds delay) {
    cancelBridge();
    hasBridgeTask_ = true;
    // Taken after cancelBridge has raised the counter, so that it matches this timer only.
    const std::uint64_t generation = bridgeGeneration_;
    bridgeTask_ = main_.postAfter(delay, [this, alive = std::weak_ptr<bool>(alive_), generation] {
        if (alive.expired() || generation != bridgeGeneration_) return;
        hasBridgeTask_ = false;
        // Rechecked after the wait: a row or the card may have taken over.
        if (latestSuppressed_ || latestRowPayload_ || isPointerInsideCallout_) return;
        presentedPayload_.reset();
        PopupHoverPreview::isQuickReshowActive = false;
        presentedParentFrame_ = {};
        hidePanel();
        publishIdentity(std::nullopt);
    });
}

// The flag is recorded even while suppressed, because update and the timer rely on it. Leaving the
// card starts the dismissal only when no row is hovered; otherwise that row keeps the card up.
void HoverSidePanelController::handleCalloutPointerHover(bool inside) {
    isPointerInsideCallout_ = inside;
    if (latestSuppressed_) return;
    if (inside) {
        cancelBridge();
        PopupHoverPreview::isQuickReshowActive = true;
        return;
    }
    if (!latestRowPayload_) {
        PopupHoverPreview::isQuickReshowActive = true;
        scheduleBridgeDismiss(cardBridgeDelay);
    }
}

// Drops the card without a bridge, but keeps latestRowPayload_ and the pointer flag. With no card
// on show it does nothing, so the active identity stays as it is.
void HoverSidePanelController::dismissFromScroll() {
    if (!presentedPayload_) return;
    cancelBridge();
    presentedPayload_.reset();
    PopupHoverPreview::isQuickReshowActive = false;
    presentedParentFrame_ = {};
    hidePanel();
    publishIdentity(std::nullopt);
}

void HoverSidePanelController::hideImmediately() {
    cancelBridge();
    // If this stayed true, the next card would not be dismissed when its row is left, since update
    // starts no timer while the pointer counts as inside.
    isPointerInsideCallout_ = false;
    latestRowPayload_.reset();
    presentedPayload_.reset();
    PopupHoverPreview::isQuickReshowActive = false;
    presentedParentFrame_ = {};
    hidePanel();
    publishIdentity(std::nullopt);
}

void HoverSidePanelController::tearDown() {
    if (tornDown_) return;
    hideImmediately();
    tornDown_ = true;
    panel_.close();
}

void HoverSidePanelController::publishIdentity(const Identity& identity) {
    if (identity == activeIdentity_) return;
    // Stored before the sink is called, so a sink that leads back here with the same identity
    // stops at the check above.
    activeIdentity_ = identity;
    if (identitySink_) identitySink_(identity);
}

void HoverSidePanelController::openCardAddress(const std::string& address) {
    const auto url = WebURLOpenPolicy::openableURL(address);
    if (!url) return;
    if (openLink) openLink(*url);
}

void HoverSidePanelController::performCardAction(const HoverCardAction& action, const std::string& itemID) {
    // Editing takes the card away before the handler runs; the other actions leave it up.
    if (action.kind == HoverCardAction::Kind::edit) hideImmediately();
    if (onAction) onAction(action, itemID);
}

void HoverSidePanelController::showCardDetails(const std::string& itemID) {
    hideImmediately();
    if (onShowDetails) onShowDetails(itemID);
}

// Serves a request made on the card itself. Unlike the automatic load it does not consult
// autoLoadedLink_, so the same link can be loaded again as long as the card offers it.
void HoverSidePanelController::loadDetailsForPresentedCard() {
    if (!presentedPayload_ || presentedPayload_->content.kind != PopupHoverPreviewPayload::Kind::link ||
        !presentedPayload_->content.linkCard) {
        return;
    }
    if (defaults_ == nullptr || !presentedPayload_->content.linkCard->offersLoadDetails(*defaults_)) return;
    startDetailsLoad();
}

void HoverSidePanelController::loadDetailsAutomaticallyIfWanted() {
    if (!presentedPayload_ || presentedPayload_->content.kind != PopupHoverPreviewPayload::Kind::link ||
        !presentedPayload_->content.linkCard || defaults_ == nullptr ||
        !LinkHoverPreviewPreferences::isEnabled(*defaults_)) {
        return;
    }
    const LinkHoverCardModel& card = *presentedPayload_->content.linkCard;
    // Details that are present, on their way or already known to be unavailable are not requested
    // automatically.
    if (card.hasFetchedDetails || card.isLoading || card.detailsUnavailable) return;
    const auto url = LinkPreviewURL::parse(card.fullURL);
    if (!url || !LinkHoverURLSafety::allowsWithoutDNS(*url)) return;
    // A row that reports the same link again does not start another load.
    std::pair<std::string, std::string> link{presentedPayload_->itemID, card.fullURL};
    // The item is part of the key, so two clips with the same address each get a load. Only the
    // latest pair is remembered: after links A, B and A again, A may load once more.
    if (autoLoadedLink_ == link) return;
    autoLoadedLink_ = std::move(link);
    startDetailsLoad();
}

// The caller must have checked that a link card is presented, as it is read here without a test.
void HoverSidePanelController::startDetailsLoad() {
    if (!loadDetails_) return;
    // Copied before the loading flag is set. It supplies the local title for the rebuilt card, and
    // is shown again if no card can be built.
    const LinkHoverCardModel before = *presentedPayload_->content.linkCard;
    PopupHoverPreviewPayload loading = *presentedPayload_;
    loading.content.linkCard->isLoading = true;
    loading.content.linkCard->detailsUnavailable = false;
    present(loading);
    // Read from the local copy, because present may have declined and cleared presentedPayload_.
    const std::string itemID = loading.itemID;
    const std::string url = before.fullURL;
    loadDetails_(
        itemID, url,
        [this, alive = std::weak_ptr<bool>(alive_), itemID, url, before](std::optional<LinkFetchedMetadata> fetched) {
            // The result may arrive after the pointer has moved on. It is used only if the same
            // item with the same address is still presented; otherwise it is dropped.
            if (alive.expired() || !presentedPayload_ || presentedPayload_->itemID != itemID) return;
            const auto& shown = presentedPayload_->content;
            if (shown.kind != PopupHoverPreviewPayload::Kind::link || !shown.linkCard ||
                shown.linkCard->fullURL != url) {
                return;
            }
            auto rebuilt = LinkHoverCardModel::build(url, before.localLinkTitle, fetched, false);
            // A failed fetch still rebuilds the card, now marked as unavailable, which also ends
            // the loading state.
            if (rebuilt) rebuilt->detailsUnavailable = !fetched.has_value();
            PopupHoverPreviewPayload next = *presentedPayload_;
            next.content.linkCard = rebuilt ? *rebuilt : before;
            present(next);
        });
}

} // namespace velmora
