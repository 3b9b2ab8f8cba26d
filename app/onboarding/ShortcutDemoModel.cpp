#include "app/onboarding/ShortcutDemoModel.hpp"

#include "app/settings/SettingsSearchCatalog.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

ShortcutDemoPose ShortcutDemoPose::at(double shownFraction) {
    const double hidden = 1.0 - shownFraction;
    return {std::clamp(shownFraction, 0.0, 1.0), 1.0 - (1.0 - ShortcutDemoModel::hiddenScale) * hidden,
            ShortcutDemoModel::hiddenOffsetY * hidden};
}

ShortcutDemoModel::ShortcutDemoModel(Executor& main, bool reduceMotion, bool isOpen)
    : main_(main), reduceMotion_(reduceMotion), isOpen_(isOpen), shown_(isOpen || reduceMotion ? 1.0 : 0.0) {}

void ShortcutDemoModel::setOpen(bool isOpen) {
    if (isOpen_ == isOpen) return;
    isOpen_ = isOpen;
    if (reduceMotion_) return;
    shown_.animate(isOpen ? 1.0 : 0.0, OnboardingMotion::life(), main_.now());
}

ShortcutDemoPose ShortcutDemoModel::pose() const { return ShortcutDemoPose::at(shown_.value(main_.now())); }

bool ShortcutDemoModel::isMoving() const { return shown_.isMoving(main_.now()); }

const std::vector<ShortcutDemoModel::MockRow>& ShortcutDemoModel::rows() {
    static const std::vector<MockRow> all = [] {
        const std::vector<std::string> texts = {"Ship the redesign Thursday…", "let key = deriveKey(salt)",
                                                std::string(SettingsSearchCatalog::webDomain) + "/security"};
        std::vector<MockRow> built;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            built.push_back({id, texts[i], "Ctrl+" + std::to_string(id), id == 1});
        }
        return built;
    }();
    return all;
}

std::string ShortcutDemoModel::accessibilityLabel() { return "Clipboard history, 3 items, item 1 selected"; }

} // namespace velmora
