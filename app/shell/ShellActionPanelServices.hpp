#pragma once

#include "app/popup/PopupActionPanelServices.hpp"

#include <memory>

namespace velmora {

class CategoryOrganizationCoordinator;
class OnDeviceAIWritingService;

// What the popup's action panel gets from the shell: the user's categories
// through the category coordinator, the local text transforms and the writing
// assistant's offer.
class ShellActionPanelServices final : public PopupActionPanelServices {
public:
    // `categories`: none keeps the popup's unavailable answers for categories.
    // `writing`: the on-device writing service; none: the writing actions are not offered.
    explicit ShellActionPanelServices(CategoryOrganizationCoordinator* categories,
                                      std::shared_ptr<OnDeviceAIWritingService> writing = nullptr);

    CategoryAffordances categoryAffordances() override;
    bool writeCategory(const std::optional<std::string>& label, const std::string& itemID, bool persist,
                       bool supersedesRuleLabel) override;
    bool createSourceAppRule(const std::string& app, const std::string& category) override;
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item) override;
    bool isAIWritingOffered() override;

private:
    CategoryOrganizationCoordinator* categories_;
    std::shared_ptr<PopupActionPanelServices> unavailable_;
    std::shared_ptr<OnDeviceAIWritingService> writing_;
};

} // namespace velmora
