#pragma once

#include "app/search/FacetedQuery.hpp"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// The user's category rules as the popup reads them: for each category the
// rule queries the rule engine can evaluate, in rule order, and the category
// names in order of first appearance.
struct PopupCategoryRules {
    std::vector<std::string> categoryNames;
    std::map<std::string, std::vector<FacetedQuery>> queries;

    const std::vector<FacetedQuery>* queriesFor(const std::string& category) const {
        const auto found = queries.find(category);
        return found == queries.end() ? nullptr : &found->second;
    }
};

} // namespace velmora
