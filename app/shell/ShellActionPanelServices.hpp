#pragma once

#include "app/popup/PopupActionPanelServices.hpp"

#include <memory>

namespace velmora {

// What the popup's action panel gets from the shell: the local text transforms
// are real; categories and the writing assistant keep the popup's own
// unavailable answers until those services exist in this build.
class ShellActionPanelServices final : public PopupActionPanelServices {
public:
    ShellActionPanelServices();

    CategoryAffordances categoryAffordances() override;
    bool writeCategory(const std::optional<std::string>& label, const std::string& itemID, bool persist,
                       bool supersedesRuleLabel) override;
    bool createSourceAppRule(const std::string& app, const std::string& category) override;
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item) override;
    bool isAIWritingOffered() override;

private:
    std::shared_ptr<PopupActionPanelServices> unavailable_;
};

} // namespace velmora
