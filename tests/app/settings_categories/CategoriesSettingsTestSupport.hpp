#pragma once

#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// The real coordinator and rule list over one sealed category store, with the manual
// executor as the main one.
class CategoriesSettingsFixture : public CoordinatorFixture {
public:
    std::unique_ptr<CategoryRuleList> list = std::make_unique<CategoryRuleList>(*store, center, queue);

    // Stores `count` rules named "rule 1"… (from distinct apps, into "Notes"), `enabled` of them on.
    void storeRules(std::size_t count, std::size_t enabled) {
        std::vector<CategoryRule> rules;
        for (std::size_t i = 0; i < count; ++i) {
            CategoryRule rule;
            rule.name = "rule " + std::to_string(i + 1);
            rule.query = "from:App" + std::to_string(i + 1);
            rule.category = "Notes";
            rule.isEnabled = i < enabled;
            rules.push_back(rule);
        }
        ASSERT_TRUE(store->setRules(rules));
        reloadList();
    }
    void reloadList() {
        queue.post([this] { list->reload(); });
        queue.runUntilIdle();
    }
    std::vector<std::string> ruleNames() const {
        std::vector<std::string> names;
        for (const CategoryRule& rule : list->rules.get()) names.push_back(rule.name);
        return names;
    }
};

} // namespace velmora::testing
