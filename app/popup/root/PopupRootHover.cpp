#include "app/popup/root/PopupRootHover.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "app/popup/root/PopupRootContext.hpp"

namespace velmora {

namespace {

void wireHoverPanel(PopupHoverSidePanelController& panel, const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                    ClipboardPopupViewModel& viewModel) {
    ClipboardPopupViewModel* model = &viewModel;
    panel.openLink = [model](const std::string& url) { model->itemActions().openWebURL(url); };
    panel.onAction = [model](const HoverCardAction& action, const std::string& id) {
        model->detailPane().performHoverCardAction(action, id);
    };
    panel.onShowDetails = [model, lifetime = std::weak_ptr<PopupHostLifetime>(hostLifetime)](const std::string& id) {
        if (const auto held = lifetime.lock()) held->hoveredRowPayload.reset();
        model->detailPane().showDetailsFromHover(id);
    };
}

void updateHoverPanel(PopupHoverSidePanelController& panel, const std::optional<PopupHoverPreviewPayload>& payload,
                      bool suppressed, ClipboardPopupViewModel& viewModel) {
    ClipboardPopupViewModel* model = &viewModel;
    panel.update(payload, suppressed, [model](std::optional<ClipboardPopupViewModel::HoverIdentity> identity) {
        model->detailPane().hoverPreviewChanged(std::move(identity));
    });
}

} // namespace

PopupRootHover::PopupRootHover(PopupRootContext& context, std::function<void()> reconcileRoot)
    : context_(context), reconcileRoot_(std::move(reconcileRoot)) {}

const std::shared_ptr<PopupHostLifetime>& PopupRootHover::hostLifetime() const { return context_.hostLifetime(); }

std::optional<PopupHoverPreviewPayload> PopupRootHover::currentHoverPayload() const {
    if (context_.hostLifetime()->hoveredRowPayload) return context_.hostLifetime()->hoveredRowPayload;
    return hoveredRowPayload_;
}

bool PopupRootHover::isHoverSideCalloutSuppressed(const ClipboardPopupViewModel& viewModel,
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

bool PopupRootHover::isHoverSideCalloutSuppressed() const {
    const auto payload = currentHoverPayload();
    return isHoverSideCalloutSuppressed(context_.viewModel(),
                                        payload ? std::optional<std::string>(payload->itemID) : std::nullopt);
}

void PopupRootHover::routeHoverPreviewPayload(const std::optional<PopupHoverPreviewPayload>& payload,
                                              const std::shared_ptr<PopupHoverSidePanelController>& controller,
                                              const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                              ClipboardPopupViewModel& viewModel) {
    if (!hostLifetime) return;
    auto panel = hostLifetime->hoverSidePanelController.lock();
    if (!panel) panel = controller;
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

std::function<void(const std::optional<PopupHoverPreviewPayload>&)> PopupRootHover::hoverReportRoute() {
    // The panel is the one known when the route is made; the lifetime's, when
    // set, wins at each report. Reports after this model is gone do nothing.
    return [controller = std::weak_ptr<PopupHoverSidePanelController>(context_.hoverPanel()),
            lifetime = std::weak_ptr<PopupHostLifetime>(context_.hostLifetime()), self = this,
            alive = context_.aliveToken()](const std::optional<PopupHoverPreviewPayload>& payload) {
        const auto held = alive.lock();
        const auto heldLifetime = lifetime.lock();
        if (!held || !*held || !heldLifetime) return;
        routeHoverPreviewPayload(payload, controller.lock(), heldLifetime, self->context_.viewModel());
        // The card's report may have ended a dismissal.
        self->reconcileRoot_();
    };
}

void PopupRootHover::hoverPreferenceChanged(const std::optional<PopupHoverPreviewPayload>& payload) {
    if (payload == currentHoverPayload()) return;
    hoveredRowPayload_ = payload;
    context_.hostLifetime()->hoveredRowPayload = payload;
    syncHoverSidePanel(payload);
}

void PopupRootHover::syncHoverSidePanel(const std::optional<PopupHoverPreviewPayload>& payload) {
    const bool suppressed = isHoverSideCalloutSuppressed();
    lastSuppressed_ = suppressed;
    if (const auto panel = context_.hoverPanel()) {
        wireHoverPanel(*panel, context_.hostLifetime(), context_.viewModel());
        updateHoverPanel(*panel, payload, suppressed, context_.viewModel());
    } else {
        context_.viewModel().detailPane().hoverPreviewChanged(PopupHoverPreviewPayload::identityOf(payload));
    }
}

void PopupRootHover::reconcileHoverSuppression() {
    const bool suppressed = isHoverSideCalloutSuppressed();
    const auto edit = context_.viewModel().inlineEditor().openEdit.get();
    const auto editItemID = edit ? std::optional<std::string>(edit->itemID) : std::nullopt;
    if (suppressed == lastSuppressed_ && editItemID == lastInlineEditItemID_) return;
    lastSuppressed_ = suppressed;
    lastInlineEditItemID_ = editItemID;
    syncHoverSidePanel(currentHoverPayload());
}

void PopupRootHover::dismissOverlaysForDrag() {
    hoveredRowPayload_.reset();
    context_.hostLifetime()->hoveredRowPayload.reset();
    if (const auto panel = context_.hoverPanel()) panel->hideImmediately();
    if (const auto menu = context_.contextMenuPanel()) menu->hideImmediately();
    context_.viewModel().detailPane().hoverPreviewChanged(std::nullopt);
    context_.viewModel().actionsPane().closeActionPanel(true);
}

void PopupRootHover::popupDidHide() {
    hoveredRowPayload_.reset();
    context_.hostLifetime()->hoveredRowPayload.reset();
    if (const auto panel = context_.hoverPanel()) panel->hideImmediately();
    if (const auto menu = context_.contextMenuPanel()) menu->hideImmediately();
    context_.viewModel().detailPane().hoverPreviewChanged(std::nullopt);
}

} // namespace velmora
