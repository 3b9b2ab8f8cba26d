/*
 * Narrows and orders the popup's list by type, category label and sort order. A setter compares
 * the new value with the published one, stores it and only then asks for a rebuild, so a rebuild
 * reads the new state and setting the same value again costs nothing. The snippets toggle goes
 * through the type setter and remembers the type to return to.
 */
#include "app/popup/PopupListFilters.hpp"

#include "app/popup/PopupFilterChoices.hpp"
#include "app/popup/PopupHistory.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace velmora {

PopupListFilters::PopupListFilters(Dependencies d, PopupRowsRebuild& rows)
    : history_(d.history), categoryRules_(std::move(d.categoryRules)), announce_(std::move(d.announce)), rows_(rows) {}

void PopupListFilters::setSortOrder(SortOrder order) {
    if (order == sortOrder.get()) return;
    sortOrder.set(order);
    rows_.updateFilteredItems();
}

void PopupListFilters::setCategoryFilter(PopupFilterCategory category) {
    if (category == categoryFilter.get()) return;
    categoryFilter.set(category);
    // Picking another type directly drops the remembered one, so a later toggle cannot bring back
    // a stale choice.
    if (category != PopupFilterCategory::snippets && priorCategoryFilterBeforeSnippets.get()) {
        priorCategoryFilterBeforeSnippets.set(std::nullopt);
    }
    rows_.updateFilteredItems();
}

void PopupListFilters::setAICategoryFilter(std::optional<std::string> label) {
    if (label == aiCategoryFilter.get()) return;
    aiCategoryFilter.set(std::move(label));
    rows_.updateFilteredItems();
}

std::vector<std::string> PopupListFilters::availableAICategories() const {
    return PopupFilterChoices::aiCategories(history_.clips().clipboardItems(),
                                            categoryRules_ ? categoryRules_() : PopupCategoryRules{});
}

// A chosen label that the current clips and rules no longer offer is cleared through the setter,
// which also rebuilds the rows.
void PopupListFilters::reconcileAICategoryFilter() {
    const auto label = aiCategoryFilter.get();
    if (!label) return;
    const auto offered = availableAICategories();
    if (std::find(offered.begin(), offered.end(), *label) == offered.end()) setAICategoryFilter(std::nullopt);
}

void PopupListFilters::toggleSnippetsFilter() {
    if (categoryFilter.get() == PopupFilterCategory::snippets) {
        std::optional<PopupFilterCategory> prior = priorCategoryFilterBeforeSnippets.get();
        priorCategoryFilterBeforeSnippets.set(std::nullopt);
        // With nothing remembered, as when snippets was set directly, turning the filter off falls
        // back to all.
        const PopupFilterCategory back =
            prior && *prior != PopupFilterCategory::snippets ? *prior : PopupFilterCategory::all;
        setCategoryFilter(back);
        announce_("All items shown");
        return;
    }
    const PopupFilterCategory previous = categoryFilter.get();
    setCategoryFilter(PopupFilterCategory::snippets);
    priorCategoryFilterBeforeSnippets.set(previous);
    const std::int64_t count = history_.clips().snippetCount().get();
    announce_("Snippets filter on, " + std::to_string(count) + (count == 1 ? " snippet" : " snippets"));
}

} // namespace velmora
