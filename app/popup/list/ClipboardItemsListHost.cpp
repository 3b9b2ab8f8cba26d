#include "app/popup/list/ClipboardItemsListHost.hpp"

#include "app/popup/root/PopupHoverPreviewPayload.hpp"

namespace velmora {

ClipboardItemsListHost::ClipboardItemsListHost() : coordinator_(std::make_shared<Coordinator>()) {}

ClipboardItemsListHost::Change ClipboardItemsListHost::update(Inputs inputs, HoverCallback onHoverPreviewChange) {
    coordinator_->onHoverPreviewChange = std::move(onHoverPreviewChange);
    if (lastInputs_ && *lastInputs_ == inputs) return Change::none;
    Change change = Change::everything;
    if (lastInputs_) {
        Inputs sameTime = inputs;
        sameTime.now = lastInputs_->now;
        if (sameTime == *lastInputs_) change = Change::referenceTime;
    }
    lastInputs_ = std::move(inputs);
    return change;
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
