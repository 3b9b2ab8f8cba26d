#include "app/shell/ShellActionPanelServices.hpp"

#include "app/intelligence/TextTransformService.hpp"

namespace velmora {

ShellActionPanelServices::ShellActionPanelServices() : unavailable_(makeUnavailablePopupActionPanelServices()) {}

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

bool ShellActionPanelServices::isAIWritingOffered() { return unavailable_->isAIWritingOffered(); }

} // namespace velmora
