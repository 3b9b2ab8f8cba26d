#include "app/shell/ShellActionPanelServices.hpp"

#include "app/intelligence/OnDeviceAIWriting.hpp"
#include "app/intelligence/TextTransformService.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

ShellActionPanelServices::ShellActionPanelServices(std::shared_ptr<OnDeviceAIWritingService> writing)
    : unavailable_(makeUnavailablePopupActionPanelServices()), writing_(std::move(writing)) {}

PopupActionPanelServices::CategoryAffordances ShellActionPanelServices::categoryAffordances() {
    return unavailable_->categoryAffordances();
}

bool ShellActionPanelServices::writeCategory(const std::optional<std::string>& label, const std::string& itemID,
                                             bool persist, bool supersedesRuleLabel) {
    return unavailable_->writeCategory(label, itemID, persist, supersedesRuleLabel);
}

bool ShellActionPanelServices::createSourceAppRule(const std::string& app, const std::string& category) {
    return unavailable_->createSourceAppRule(app, category);
}

std::vector<QuickAction::TextTransform> ShellActionPanelServices::applicableTransforms(const VelmoraItem& item) {
    return TextTransformService::applicableTransforms(item);
}

bool ShellActionPanelServices::isAIWritingOffered() { return ClipboardPopupViewModel::offersAIWriting(writing_.get()); }

} // namespace velmora
