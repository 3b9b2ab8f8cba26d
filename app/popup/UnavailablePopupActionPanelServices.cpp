/*
 * Provides action panel services that offer nothing and change nothing, for a popup without
 * categories. Callers get it from the factory as the base type and need no null checks.
 */
#include "app/popup/PopupActionPanelServices.hpp"

#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

class UnavailablePopupActionPanelServices final : public PopupActionPanelServices {
public:
    CategoryAffordances categoryAffordances() override {
        noteUnavailable("category list");
        return {};
    }
    bool writeCategory(const std::optional<std::string>&, const std::string&, bool, bool) override {
        noteUnavailable("category change");
        return false;
    }
    bool createSourceAppRule(const std::string&, const std::string&) override {
        noteUnavailable("filing rule");
        return false;
    }
    // This and isAIWritingOffered answer without noteUnavailable, so asking them does not use up
    // the single notice.
    std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem&) override { return {}; }
    bool isAIWritingOffered() override { return false; }

private:
    // One flag covers all operations, so the log names just the first one refused by this object.
    void noteUnavailable(const char* operation) {
        if (logged_) return;
        logged_ = true;
        logger_.notice("Categories are unavailable to the popup; refused {}", {pub(operation)});
    }

    const Logger logger_{"PopupActionPanelServices"};
    bool logged_ = false;
};

} // namespace

std::shared_ptr<PopupActionPanelServices> makeUnavailablePopupActionPanelServices() {
    return std::make_shared<UnavailablePopupActionPanelServices>();
}

} // namespace velmora
