#include "app/popup/root/PopupRootContext.hpp"

#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/hover/PopupHoverPanels.hpp"
#include "app/popup/root/PopupHostLifetime.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"

namespace velmora {

namespace {

const Logger& rootContextLogger() {
    static const Logger logger("PopupRoot");
    return logger;
}

} // namespace

PopupRootContext::PopupRootContext(Services s, PopupRootEnvironment environment)
    : panes_(s.panes), center_(s.center), clock_(s.clock), main_(s.main), defaults_(s.userDefaults),
      pasteStack_(s.pasteStack), syncStatus_(s.syncStatus), popupVisibility_(s.popupVisibility),
      shellRequests_(s.shellRequests != nullptr ? *s.shellRequests : unheardRequests_),
      hostLifetime_(s.hostLifetime ? std::move(s.hostLifetime) : std::make_shared<PopupHostLifetime>()),
      env_(std::move(environment)), environmentHoverPanel_(std::move(s.hoverSidePanel)),
      environmentContextMenuPanel_(std::move(s.contextMenuPanel)) {
    if (s.shellRequests == nullptr) noteMissing("the shell's requests (settings)");
}

PopupRootContext::~PopupRootContext() { *alive_ = false; }

std::shared_ptr<PopupHoverSidePanelController> PopupRootContext::hoverPanel() const {
    if (auto held = hostLifetime_->hoverSidePanelController.lock()) return held;
    return environmentHoverPanel_;
}

std::shared_ptr<PopupContextMenuPanelController> PopupRootContext::contextMenuPanel() const {
    if (auto held = hostLifetime_->popupContextMenuPanelController.lock()) return held;
    return environmentContextMenuPanel_;
}

void PopupRootContext::lendPanelsToLifetime() {
    if (environmentHoverPanel_ && hostLifetime_->hoverSidePanelController.expired()) {
        hostLifetime_->hoverSidePanelController = environmentHoverPanel_;
    }
    if (environmentContextMenuPanel_ && hostLifetime_->popupContextMenuPanelController.expired()) {
        hostLifetime_->popupContextMenuPanelController = environmentContextMenuPanel_;
    }
}

void PopupRootContext::refreshReferenceTime() { referenceNow_ = env_.pinnedNow ? *env_.pinnedNow : clock_.wallNow(); }

void PopupRootContext::postWhileAlive(std::function<void()> work) const {
    main_.post([work = std::move(work), alive = std::weak_ptr<bool>(alive_)] {
        const auto held = alive.lock();
        if (held && *held) work();
    });
}

void PopupRootContext::closePopup() {
    if (env_.setShowing) {
        env_.setShowing(false);
    } else {
        noteMissing("hiding the popup");
    }
    center_.post(PopupNotificationNames::hideClipboardPopup);
}

void PopupRootContext::noteMissing(const char* what) const {
    if (!missingLogged_.insert(what).second) return;
    rootContextLogger().error("The popup has no way to reach {}; it is left out", {pub(std::string(what))});
}

void PopupRootContext::notifyChanged() const {
    if (changeReport_) changeReport_();
}

} // namespace velmora
