#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "app/search/FacetedQuery.hpp"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// The evaluable rules grouped by category, for the popup's category filters:
// a clip passes a rule category's filter when its own category is that
// category, or when it is not secret and any of the category's queries matches it.
struct SmartCategoryMatcher {
    // Each category's queries, in rule order.
    std::map<std::string, std::vector<FacetedQuery>> queriesByCategory{};
    // The categories in the order of their first rule.
    std::vector<std::string> categories{};

    SmartCategoryMatcher() = default;
    explicit SmartCategoryMatcher(const std::vector<CategoryRule>& rules);

    // The category's queries; none when no rule files into it.
    const std::vector<FacetedQuery>* queriesFor(const std::string& category) const {
        const auto found = queriesByCategory.find(category);
        return found == queriesByCategory.end() ? nullptr : &found->second;
    }
};

} // namespace velmora
