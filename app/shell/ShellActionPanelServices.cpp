/*
 * Answers the popup action panel's questions by passing them to the category coordinator, the text
 * transform service and the writing pane. The category methods test categories_ first and, when it
 * is null, give the answer of unavailable_ instead. The transforms and the writing offer do not
 * depend on the coordinator.
 */
#include "app/shell/ShellActionPanelServices.hpp"

#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/intelligence/transforms/TextTransformService.hpp"
#include "app/popup/PopupWritingPane.hpp"

namespace velmora {

// The fallback is built even when a coordinator is given, so the category methods can use
// unavailable_ without a check of its own.
ShellActionPanelServices::ShellActionPanelServices(CategoryOrganizationCoordinator* categories,
                                                   std::shared_ptr<OnDeviceAIWritingService> writing)
    : categories_(categories), unavailable_(makeUnavailablePopupActionPanelServices()), writing_(std::move(writing)) {}

PopupActionPanelServices::CategoryAffordances ShellActionPanelServices::categoryAffordances() {
    if (categories_ == nullptr) return unavailable_->categoryAffordances();
    auto affordances = categories_->actionAffordances();
    return {std::move(affordances.assignableCategories), affordances.canCreateCategory,
            std::move(affordances.userCategoryKeys)};
}

// The coordinator reports its own refusals; the write is taken once it has it.
bool ShellActionPanelServices::writeCategory(const std::optional<std::string>& label, const std::string& itemID,
                                             bool persist, bool supersedesRuleLabel) {
    // False can come only from the fallback here; with a coordinator the result is true even if it
    // then refuses the write.
    if (categories_ == nullptr) return unavailable_->writeCategory(label, itemID, persist, supersedesRuleLabel);
    categories_->writeCategory(label, itemID, persist, supersedesRuleLabel);
    return true;
}

bool ShellActionPanelServices::createSourceAppRule(const std::string& app, const std::string& category) {
    if (categories_ == nullptr) return unavailable_->createSourceAppRule(app, category);
    // Unlike writeCategory, this reports the coordinator's result: an empty optional becomes
    // false.
    return categories_->createSourceAppRule(app, category).has_value();
}

std::vector<QuickAction::TextTransform> ShellActionPanelServices::applicableTransforms(const VelmoraItem& item) {
    return TextTransformService::applicableTransforms(item);
}

bool ShellActionPanelServices::isAIWritingOffered() { return PopupWritingPane::offersAIWriting(writing_.get()); }

} // namespace velmora
