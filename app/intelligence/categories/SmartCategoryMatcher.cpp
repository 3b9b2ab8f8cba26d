/*
 * Groups the queries of the evaluable rules by category in one pass.
 */
#include "app/intelligence/categories/SmartCategoryMatcher.hpp"

#include "app/intelligence/categories/CategoryRuleEngine.hpp"

namespace velmora {

SmartCategoryMatcher::SmartCategoryMatcher(const std::vector<CategoryRule>& rules) {
    for (auto& rule : CategoryRuleEngine::evaluableRules(rules)) {
        auto [entry, created] = queriesByCategory.try_emplace(rule.category);
        // Only a category's first rule adds its name, so no name repeats.
        if (created) categories.push_back(rule.category);
        entry->second.push_back(std::move(rule.query));
    }
}

} // namespace velmora
