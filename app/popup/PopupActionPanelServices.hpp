#pragma once

#include "app/model/QuickAction.hpp"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

struct VelmoraItem;

// What the action panel asks of the services beside the popup: the user's
// categories (what a clip may be moved to, which categories may be managed,
// writing a clip's category, filing an application's clips), the text
// transforms a clip offers and whether the writing assistant is offered.
class PopupActionPanelServices {
public:
    virtual ~PopupActionPanelServices() = default;

    struct CategoryAffordances {
        // The labels a clip may be moved to, in display order.
        std::vector<std::string> assignableLabels;
        bool canCreateCategory = false;
        // The user's own categories, lower-cased: these may be renamed or deleted.
        std::set<std::string> managedCategories;
    };

    virtual CategoryAffordances categoryAffordances() = 0;
    // Writes the label (none removes it) to the clip; with
    // `supersedesRuleLabel` the user's choice replaces a label a rule gave.
    // False when the write was not taken up.
    virtual bool writeCategory(const std::optional<std::string>& label, const std::string& itemID, bool persist,
                               bool supersedesRuleLabel) = 0;
    // Files every future clip of the application into the category. False
    // when no rule was created.
    virtual bool createSourceAppRule(const std::string& app, const std::string& category) = 0;
    // The transforms that apply to the clip, in the order to offer them.
    virtual std::vector<QuickAction::TextTransform> applicableTransforms(const VelmoraItem& item) = 0;
    // Whether the writing assistant is allowed, switched on and can run here.
    virtual bool isAIWritingOffered() = 0;
};

// Stands in until the category services are built: no category is offered,
// none can be created, every write is refused, no transform and no writing
// assistant are offered; the first use logs that categories are unavailable.
std::shared_ptr<PopupActionPanelServices> makeUnavailablePopupActionPanelServices();

} // namespace velmora
