/*
 * Turns the categories and labels found among clips into ordered lists for the filter menu. Labels
 * are collected in a set first, so one carried by several clips or also by a rule appears once,
 * and taxonomyOrdered then puts the starter labels ahead of the rest.
 */
#include "app/popup/PopupFilterChoices.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"

#include <algorithm>

namespace velmora {

const std::vector<std::string>& PopupFilterChoices::starterTaxonomy() {
    // PopupFacetTitle and, through it, PopupFilterMenuRules use this list too, so a change here
    // also moves the width cap and what counts as a built-in label.
    static const std::vector<std::string> labels = {"Prompts",           "Code",          "Links", "Addresses",
                                                    "Emails & Messages", "Numbers & IDs", "Notes"};
    return labels;
}

std::vector<PopupFilterCategory> PopupFilterChoices::typeFilters(const std::set<PopupFilterCategory>& found) {
    std::vector<PopupFilterCategory> offered;
    for (PopupFilterCategory category : allPopupFilterCategories) {
        if (category == PopupFilterCategory::all || found.contains(category)) offered.push_back(category);
    }
    return offered;
}

void PopupFilterChoices::addClipLabel(const VelmoraItem& item, std::set<std::string>& labels) {
    if (auto label = PopupDisplayListBuilder::aiLabel(item)) labels.insert(std::move(*label));
}

void PopupFilterChoices::addRuleCategories(const PopupCategoryRules& rules, std::set<std::string>& labels) {
    for (const std::string& name : rules.categories) labels.insert(name);
}

std::vector<std::string> PopupFilterChoices::taxonomyOrdered(const std::set<std::string>& labels) {
    std::vector<std::string> ordered;
    const auto& starters = starterTaxonomy();
    for (const std::string& starter : starters) {
        if (labels.contains(starter)) ordered.push_back(starter);
    }
    // A std::set is already in ascending string order.
    for (const std::string& label : labels) {
        // For Work, Notes, Other and Code the result is Code, Notes, Work; a lower-case "other"
        // would stay.
        if (label == "Other" || std::find(starters.begin(), starters.end(), label) != starters.end()) continue;
        ordered.push_back(label);
    }
    return ordered;
}

} // namespace velmora
