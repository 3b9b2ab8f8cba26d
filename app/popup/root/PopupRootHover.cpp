/*
 * Works out which row's hover card shows beside the popup, and when that card is held back. Hover
 * reports arrive either through the callback made by `hoverReportRoute` or through
 * `hoverPreferenceChanged`. Both store the payload in the shared host lifetime, work out
 * suppression, wire the panel and update it. The panel then reports the card's identity back to
 * the detail pane; with no panel, the detail pane is told directly. `reconcileHoverSuppression`
 * repeats the update when the reason for holding back changes while the pointer stays still.
 */
#include "app/popup/root/PopupRootHover.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "app/popup/root/PopupRootContext.hpp"

namespace velmora {

namespace {

// The callbacks keep raw pointers to the panes, so the item actions and the detail pane must
// outlive any call the panel makes through them. This runs before each `updateHoverPanel`,
// replacing the earlier callbacks, so the panel acts on the panes of the latest update.
void wireHoverPanel(PopupHoverSidePanelController& panel, const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                    const PopupPanes& panes) {
    PopupItemActions* actions = &panes.itemActions;
    PopupDetailPane* detail = &panes.detail;
    panel.openLink = [actions](const std::string& url) { actions->openWebURL(url); };
    panel.onAction = [detail](const HoverCardAction& action, const std::string& id) {
        detail->performHoverCardAction(action, id);
    };
    // The lifetime is held weakly so the panel does not keep it alive. The shared hovered row is
    // cleared before the details open, and the details still open if the lifetime is already gone.
    panel.onShowDetails = [detail, lifetime = std::weak_ptr<PopupHostLifetime>(hostLifetime)](const std::string& id) {
        if (const auto held = lifetime.lock()) held->hoveredRowPayload.reset();
        detail->showDetailsFromHover(id);
    };
}

void updateHoverPanel(PopupHoverSidePanelController& panel, const std::optional<PopupHoverPreviewPayload>& payload,
                      bool suppressed, const PopupPanes& panes) {
    PopupDetailPane* detail = &panes.detail;
    panel.update(payload, suppressed, [detail](std::optional<PopupHoverIdentity> identity) {
        detail->hoverPreviewChanged(std::move(identity));
    });
}

} // namespace

PopupRootHover::PopupRootHover(PopupRootContext& context, std::function<void()> reconcileRoot)
    : context_(context), reconcileRoot_(std::move(reconcileRoot)) {}

const std::shared_ptr<PopupHostLifetime>& PopupRootHover::hostLifetime() const { return context_.hostLifetime(); }

std::optional<PopupHoverPreviewPayload> PopupRootHover::currentHoverPayload() const {
    // The shared payload wins because the list's callback writes only that one. The member copy
    // answers when the shared one is empty.
    if (context_.hostLifetime()->hoveredRowPayload) return context_.hostLifetime()->hoveredRowPayload;
    return hoveredRowPayload_;
}

bool PopupRootHover::isHoverSideCalloutSuppressed(const PopupPanes& panes,
                                                  const std::optional<std::string>& hoveredItemID) {
    // These first conditions hold back any card, even with no row hovered. The edit test below
    // concerns one clip only: with an edit open on "a", hovering "a" is suppressed while hovering
    // "b" is not.
    if (panes.detail.hoverPreviewDismissed()) return true;
    if (panes.actions.isActionPanelPresented()) return true;
    if (panes.actions.customCategoryPicker().get()) return true;
    if (panes.edits.rename().get().itemID) return true;
    if (panes.list.isBeingObserved().get()) return true;
    if (!hoveredItemID) return false;
    const auto edit = panes.edits.inlineEditor().openEdit.get();
    return edit && edit->itemID == *hoveredItemID;
}

bool PopupRootHover::isHoverSideCalloutSuppressed() const {
    const auto payload = currentHoverPayload();
    return isHoverSideCalloutSuppressed(context_.panes(),
                                        payload ? std::optional<std::string>(payload->itemID) : std::nullopt);
}

void PopupRootHover::routeHoverPreviewPayload(const std::optional<PopupHoverPreviewPayload>& payload,
                                              const std::shared_ptr<PopupHoverSidePanelController>& controller,
                                              const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                              const PopupPanes& panes) {
    if (!hostLifetime) return;
    // The lifetime's own panel takes precedence over the one passed in, which is the fallback once
    // the first has gone.
    auto panel = hostLifetime->hoverSidePanelController.lock();
    if (!panel) panel = controller;
    // A repeated report for the same row ends here, so the panel is neither rewired nor updated
    // again. Being static, this method cannot record `lastSuppressed_`; that is left to
    // `syncHoverSidePanel` and `reconcileHoverSuppression`.
    if (payload == hostLifetime->hoveredRowPayload) return;
    hostLifetime->hoveredRowPayload = payload;
    const bool suppressed =
        isHoverSideCalloutSuppressed(panes, payload ? std::optional<std::string>(payload->itemID) : std::nullopt);
    if (panel) {
        wireHoverPanel(*panel, hostLifetime, panes);
        updateHoverPanel(*panel, payload, suppressed, panes);
    } else {
        panes.detail.hoverPreviewChanged(PopupHoverPreviewPayload::identityOf(payload));
    }
}

std::function<void(const std::optional<PopupHoverPreviewPayload>&)> PopupRootHover::hoverReportRoute() {
    // The panel is the one known when the route is made; the lifetime's, when
    // set, wins at each report. Reports after this model is gone do nothing.
    return [controller = std::weak_ptr<PopupHoverSidePanelController>(context_.hoverPanel()),
            lifetime = std::weak_ptr<PopupHostLifetime>(context_.hostLifetime()), self = this,
            alive = context_.aliveToken()](const std::optional<PopupHoverPreviewPayload>& payload) {
        // `self` is a raw pointer, so it may be touched only after the token is both still held
        // and true. The lifetime must also exist, since the payload is stored there.
        const auto held = alive.lock();
        const auto heldLifetime = lifetime.lock();
        if (!held || !*held || !heldLifetime) return;
        routeHoverPreviewPayload(payload, controller.lock(), heldLifetime, self->context_.panes());
        // The card's report may have ended a dismissal.
        self->reconcileRoot_();
    };
}

void PopupRootHover::hoverPreferenceChanged(const std::optional<PopupHoverPreviewPayload>& payload) {
    // The comparison is with the current payload, not the member copy. If the list's callback has
    // already stored row "a", the same row arriving here does no second update.
    if (payload == currentHoverPayload()) return;
    hoveredRowPayload_ = payload;
    // Both copies are written before the sync, because the suppression test reads the stored
    // payload and not the argument.
    context_.hostLifetime()->hoveredRowPayload = payload;
    syncHoverSidePanel(payload);
}

void PopupRootHover::syncHoverSidePanel(const std::optional<PopupHoverPreviewPayload>& payload) {
    const bool suppressed = isHoverSideCalloutSuppressed();
    // Remembers the state the card was last given, so the next reconcile acts only on a real
    // change.
    lastSuppressed_ = suppressed;
    if (const auto panel = context_.hoverPanel()) {
        wireHoverPanel(*panel, context_.hostLifetime(), context_.panes());
        updateHoverPanel(*panel, payload, suppressed, context_.panes());
    } else {
        context_.panes().detail.hoverPreviewChanged(PopupHoverPreviewPayload::identityOf(payload));
    }
}

void PopupRootHover::reconcileHoverSuppression() {
    const bool suppressed = isHoverSideCalloutSuppressed();
    const auto edit = context_.panes().edits.inlineEditor().openEdit.get();
    const auto editItemID = edit ? std::optional<std::string>(edit->itemID) : std::nullopt;
    // The edited clip is compared as well as the flag. If the pointer rests on "c" while an edit
    // moves from "a" to "b", suppression stays false both times, yet the card is still refreshed.
    if (suppressed == lastSuppressed_ && editItemID == lastInlineEditItemID_) return;
    lastSuppressed_ = suppressed;
    lastInlineEditItemID_ = editItemID;
    syncHoverSidePanel(currentHoverPayload());
}

void PopupRootHover::dismissOverlaysForDrag() {
    // Both copies must go, since `currentHoverPayload` falls back to the member when the shared
    // one is empty and would bring the old row back.
    hoveredRowPayload_.reset();
    context_.hostLifetime()->hoveredRowPayload.reset();
    if (const auto panel = context_.hoverPanel()) panel->hideImmediately();
    if (const auto menu = context_.contextMenuPanel()) menu->hideImmediately();
    context_.panes().detail.hoverPreviewChanged(std::nullopt);
    context_.panes().actions.closeActionPanel(true);
}

void PopupRootHover::popupDidHide() {
    hoveredRowPayload_.reset();
    context_.hostLifetime()->hoveredRowPayload.reset();
    if (const auto panel = context_.hoverPanel()) panel->hideImmediately();
    if (const auto menu = context_.contextMenuPanel()) menu->hideImmediately();
    // The detail pane is told here directly, whether or not a panel exists. Unlike a drag, hiding
    // leaves the action panel alone.
    context_.panes().detail.hoverPreviewChanged(std::nullopt);
}

} // namespace velmora
