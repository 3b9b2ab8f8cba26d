#pragma once

#include "app/model/classification/PopupFilterCategory.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

struct SmartCategoryMatcher;
using PopupCategoryRules = SmartCategoryMatcher;
struct VelmoraItem;

// Which filters the popup's filter menu offers: the type tabs found among the
// loaded clips and the category labels of the clips and of the user's rules,
// in display order.
class PopupFilterChoices {
public:
    PopupFilterChoices() = delete;

    // The starter category labels, in their order.
    static const std::vector<std::string>& starterTaxonomy();

    // The categories of the clips, walked in order until every category but
    // `all` was found. `categoryOf` gives a clip's category, or none when it
    // is not known yet (such a clip contributes nothing).
    template <typename Items>
    static std::set<PopupFilterCategory> foundCategories(
        const Items& items, const std::function<std::optional<PopupFilterCategory>(const VelmoraItem&)>& categoryOf) {
        std::set<PopupFilterCategory> found;
        for (const VelmoraItem& item : items) {
            if (const auto category = categoryOf(item)) found.insert(*category);
            if (found.size() >= allPopupFilterCategories.size() - 1) break;
        }
        return found;
    }
    // `all`, then every other tab that was found, in declaration order.
    static std::vector<PopupFilterCategory> typeFilters(const std::set<PopupFilterCategory>& found);

    // The labels of the clips (by the same rule as the list's label) and the
    // rule categories as they are, in taxonomy order.
    template <typename Items>
    static std::vector<std::string> aiCategories(const Items& items, const PopupCategoryRules& rules) {
        std::set<std::string> labels;
        for (const VelmoraItem& item : items) addClipLabel(item, labels);
        addRuleCategories(rules, labels);
        return taxonomyOrdered(labels);
    }

    // The starter labels present, in their order; then the rest (without the
    // starter labels and the exact "Other") in ascending string order.
    static std::vector<std::string> taxonomyOrdered(const std::set<std::string>& labels);

private:
    static void addClipLabel(const VelmoraItem& item, std::set<std::string>& labels);
    static void addRuleCategories(const PopupCategoryRules& rules, std::set<std::string>& labels);
};

} // namespace velmora
