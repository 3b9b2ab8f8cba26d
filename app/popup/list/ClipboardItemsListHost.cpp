/*
 * Compares each new set of inputs with the last accepted set to tell whether the list needs
 * building again, while the hover callback travels separately through a shared coordinator.
 */
#include "app/popup/list/ClipboardItemsListHost.hpp"

#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

namespace velmora {

ClipboardItemsListHost::ClipboardItemsListHost() : coordinator_(std::make_shared<Coordinator>()) {}

bool ClipboardItemsListHost::update(Inputs inputs, HoverCallback onHoverPreviewChange) {
    // Stored before the comparison, so a fresh callback takes effect even when the inputs are
    // equal and the list is kept.
    coordinator_->onHoverPreviewChange = std::move(onHoverPreviewChange);
    if (lastInputs_ && *lastInputs_ == inputs) return false;
    lastInputs_ = std::move(inputs);
    return true;
}

ClipboardItemsListHost::HoverCallback ClipboardItemsListHost::hoverForwarder() const {
    std::weak_ptr<Coordinator> weak = coordinator_;
    return [weak](const std::optional<PopupHoverPreviewPayload>& payload) {
        const auto coordinator = weak.lock();
        if (!coordinator || !coordinator->onHoverPreviewChange) return;
        coordinator->onHoverPreviewChange(payload);
    };
}

} // namespace velmora
