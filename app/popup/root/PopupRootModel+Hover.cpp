/*
 * Keeps the hover side panel, the detail pane's hover identity and the stored row payload in step.
 * A payload comes in through hoverPreferenceChanged or the route made by hoverReportRoute, is
 * stored, then goes to the panel with a suppressed flag; with no panel, the detail pane is told
 * directly. The payload lives in two places, the shared host lifetime and this model, and the
 * lifetime's copy is read first. Later changes to editing or the action panel come in through
 * reconcileHoverSuppression, which sends the current payload again with the new flag.
 */
#include "app/popup/root/PopupHostLifetime.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/root/PopupHoverPanels.hpp"
#include "app/popup/root/PopupRootModel.hpp"

namespace velmora {

std::optional<PopupHoverPreviewPayload> PopupRootModel::currentHoverPayload() const {
    if (hostLifetime_->hoveredRowPayload) return hostLifetime_->hoveredRowPayload;
    return hoveredRowPayload_;
}

// Several states block the callout whatever row is hovered, so they are asked before the row. An
// open inline edit blocks only its own row: with an edit open on item a, hovering a is suppressed
// and hovering b is not. With no hovered row the answer is then false.
bool PopupRootModel::isHoverSideCalloutSuppressed(const ClipboardPopupViewModel& viewModel,
                                                  const std::optional<std::string>& hoveredItemID) {
    if (viewModel.detailPane().hoverPreviewDismissed()) return true;
    if (viewModel.actionsPane().isActionPanelPresented()) return true;
    if (viewModel.actionsPane().customCategoryPicker().get()) return true;
    if (viewModel.detailEdits().rename().get().itemID) return true;
    if (viewModel.listPane().isBeingObserved().get()) return true;
    if (!hoveredItemID) return false;
    const auto edit = viewModel.inlineEditor().openEdit.get();
    return edit && edit->itemID == *hoveredItemID;
}

bool PopupRootModel::isHoverSideCalloutSuppressed() const {
    const auto payload = currentHoverPayload();
    return isHoverSideCalloutSuppressed(viewModel_,
                                        payload ? std::optional<std::string>(payload->itemID) : std::nullopt);
}

// Both callers in this file wire again before an update, so the callbacks act on the view model
// and lifetime passed last. The view model is held as a raw pointer and must outlive the panel's
// use of it; the lifetime is held weakly, so the panel does not keep it alive.
void PopupRootModel::wireHoverPanel(PopupHoverSidePanelController& panel,
                                    const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                    ClipboardPopupViewModel& viewModel) {
    ClipboardPopupViewModel* model = &viewModel;
    panel.openLink = [model](const std::string& url) { model->itemActions().openWebURL(url); };
    panel.onAction = [model](const HoverCardAction& action, const std::string& id) {
        model->detailPane().performHoverCardAction(action, id);
    };
    panel.onShowDetails = [model, lifetime = std::weak_ptr<PopupHostLifetime>(hostLifetime)](const std::string& id) {
        // Clears the stored hover before details open, so a later report of the same row differs
        // from the stored value and is not dropped as a repeat.
        if (const auto held = lifetime.lock()) held->hoveredRowPayload.reset();
        model->detailPane().showDetailsFromHover(id);
    };
}

void PopupRootModel::updateHoverPanel(PopupHoverSidePanelController& panel,
                                      const std::optional<PopupHoverPreviewPayload>& payload, bool suppressed,
                                      ClipboardPopupViewModel& viewModel) {
    ClipboardPopupViewModel* model = &viewModel;
    panel.update(payload, suppressed, [model](std::optional<ClipboardPopupViewModel::HoverIdentity> identity) {
        model->detailPane().hoverPreviewChanged(std::move(identity));
    });
}

void PopupRootModel::routeHoverPreviewPayload(const std::optional<PopupHoverPreviewPayload>& payload,
                                              const std::shared_ptr<PopupHoverSidePanelController>& controller,
                                              const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                              ClipboardPopupViewModel& viewModel) {
    if (!hostLifetime) return;
    auto panel = hostLifetime->hoverSidePanelController.lock();
    if (!panel) panel = controller;
    // Compared with the lifetime's copy alone; a repeated report leaves the panel untouched.
    if (payload == hostLifetime->hoveredRowPayload) return;
    hostLifetime->hoveredRowPayload = payload;
    const bool suppressed =
        isHoverSideCalloutSuppressed(viewModel, payload ? std::optional<std::string>(payload->itemID) : std::nullopt);
    if (panel) {
        wireHoverPanel(*panel, hostLifetime, viewModel);
        updateHoverPanel(*panel, payload, suppressed, viewModel);
    } else {
        viewModel.detailPane().hoverPreviewChanged(PopupHoverPreviewPayload::identityOf(payload));
    }
}

std::function<void(const std::optional<PopupHoverPreviewPayload>&)> PopupRootModel::hoverReportRoute() {
    // The panel is the one known when the route is made; the lifetime's, when
    // set, wins at each report. Reports after this model is gone do nothing.
    return [controller = std::weak_ptr<PopupHoverSidePanelController>(resolvedHoverPanel()),
            lifetime = std::weak_ptr<PopupHostLifetime>(hostLifetime_), self = this,
            alive = std::weak_ptr<bool>(alive_)](const std::optional<PopupHoverPreviewPayload>& payload) {
        // self is a plain pointer, so it is used only after alive_ is seen to hold true.
        const auto held = alive.lock();
        const auto heldLifetime = lifetime.lock();
        if (!held || !*held || !heldLifetime) return;
        routeHoverPreviewPayload(payload, controller.lock(), heldLifetime, self->viewModel_);
        // The card's report may have ended a dismissal.
        self->reconcile();
    };
}

void PopupRootModel::hoverPreferenceChanged(const std::optional<PopupHoverPreviewPayload>& payload) {
    if (payload == currentHoverPayload()) return;
    // Both copies are stored before syncing, because syncHoverSidePanel works out suppression from
    // currentHoverPayload and not from its argument.
    hoveredRowPayload_ = payload;
    hostLifetime_->hoveredRowPayload = payload;
    syncHoverSidePanel(payload);
}

void PopupRootModel::syncHoverSidePanel(const std::optional<PopupHoverPreviewPayload>& payload) {
    const bool suppressed = isHoverSideCalloutSuppressed();
    lastSuppressed_ = suppressed;
    if (const auto panel = resolvedHoverPanel()) {
        wireHoverPanel(*panel, hostLifetime_, viewModel_);
        updateHoverPanel(*panel, payload, suppressed, viewModel_);
    } else {
        viewModel_.detailPane().hoverPreviewChanged(PopupHoverPreviewPayload::identityOf(payload));
    }
}

void PopupRootModel::reconcileHoverSuppression() {
    const bool suppressed = isHoverSideCalloutSuppressed();
    const auto edit = viewModel_.inlineEditor().openEdit.get();
    const auto editItemID = edit ? std::optional<std::string>(edit->itemID) : std::nullopt;
    // The edit's item is compared too, since suppression can stay true while the edit moves from
    // item a to item b, and the panel is then still updated.
    if (suppressed == lastSuppressed_ && editItemID == lastInlineEditItemID_) return;
    lastSuppressed_ = suppressed;
    lastInlineEditItemID_ = editItemID;
    syncHoverSidePanel(currentHoverPayload());
}

void PopupRootModel::dismissOverlaysForDrag() {
    // Both copies go, because currentHoverPayload falls back to the model's when the lifetime's is
    // empty.
    hoveredRowPayload_.reset();
    hostLifetime_->hoveredRowPayload.reset();
    if (const auto panel = resolvedHoverPanel()) panel->hideImmediately();
    if (const auto menu = resolvedContextMenuPanel()) menu->hideImmediately();
    viewModel_.detailPane().hoverPreviewChanged(std::nullopt);
    viewModel_.actionsPane().closeActionPanel(true);
}

} // namespace velmora
