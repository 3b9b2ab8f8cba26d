#pragma once

#include "app/popup/PopupActionPanelServices.hpp"

#include <memory>

namespace velmora {

class OnDeviceAIWritingService;

// What the popup's action panel gets from the shell: the local text transforms
// and the writing assistant's offer are real; categories keep the popup's own
// unavailable answers until those services exist in this build.
class ShellActionPanelServices final : public PopupActionPanelServices {
public:
    // `writing`: the on-device writing service; none: the writing actions are not offered.
    explicit ShellActionPanelServices(std::shared_ptr<OnDeviceAIWritingService> writing = nullptr);

    CategoryAffordances categoryAffordances() override;
    bool writeCategory(const std::optional<std::string>& label, const std::string& itemID, bool persist,
                       bool supersedesRuleLabel) override;
    bool createSourceAppRule(const std::string& app, const std::string& category) override;
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item) override;
    bool isAIWritingOffered() override;

private:
    std::shared_ptr<PopupActionPanelServices> unavailable_;
    std::shared_ptr<OnDeviceAIWritingService> writing_;
};

} // namespace velmora
