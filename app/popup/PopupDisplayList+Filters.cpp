/*
 * Changes the category and label filters and works out which choices can be offered for the loaded
 * clips. Both setters ignore a value that is already set; otherwise they store it and rebuild the
 * rows through updateFilteredItems. The snippets toggle remembers the category it left, so that
 * toggling again goes back there.
 */
#include "app/popup/PopupDisplayList.hpp"

#include "app/popup/PopupFilterChoices.hpp"
#include "app/popup/PopupHistory.hpp"

#include <algorithm>

namespace velmora {

void PopupDisplayList::setCategoryFilter(PopupFilterCategory category) {
    if (category == categoryFilter.get()) return;
    categoryFilter.set(category);
    // Choosing another category ends the snippets view, so there is nothing left to go back from.
    if (category != PopupFilterCategory::snippets && priorCategoryFilterBeforeSnippets.get()) {
        priorCategoryFilterBeforeSnippets.set(std::nullopt);
    }
    updateFilteredItems();
}

void PopupDisplayList::setAICategoryFilter(std::optional<std::string> label) {
    if (label == aiCategoryFilter.get()) return;
    aiCategoryFilter.set(std::move(label));
    updateFilteredItems();
}

std::vector<PopupFilterCategory> PopupDisplayList::availableTypeFilters() {
    const bool warmupPending = rowCaches_.isCacheWarmupPending();
    const auto& items = history_.clips().clipboardItems();
    offeredTypeFilters_ = PopupFilterChoices::foundCategories(
        items, [this, warmupPending](const VelmoraItem& item) -> std::optional<PopupFilterCategory> {
            // During warm-up a clip without a cached category is passed over, so the choices can
            // be incomplete until it ends.
            if (warmupPending && !rowCaches_.categoryCacheHit(item)) return std::nullopt;
            return rowCaches_.cachedPrimaryCategory(item);
        });
    return PopupFilterChoices::typeFilters(offeredTypeFilters_);
}

std::vector<std::string> PopupDisplayList::availableAICategories() const {
    return PopupFilterChoices::aiCategories(history_.clips().clipboardItems(), currentCategoryRules());
}

void PopupDisplayList::reconcileAICategoryFilter() {
    const auto label = aiCategoryFilter.get();
    if (!label) return;
    const auto offered = availableAICategories();
    // A label that is no longer offered would keep the list narrowed by a choice the user cannot
    // see. Clearing it also rebuilds the rows.
    if (std::find(offered.begin(), offered.end(), *label) == offered.end()) setAICategoryFilter(std::nullopt);
}

void PopupDisplayList::toggleSnippetsFilter() {
    if (categoryFilter.get() == PopupFilterCategory::snippets) {
        std::optional<PopupFilterCategory> prior = priorCategoryFilterBeforeSnippets.get();
        priorCategoryFilterBeforeSnippets.set(std::nullopt);
        // Nothing is remembered when snippets was chosen directly through setCategoryFilter; the
        // toggle then goes back to all.
        const PopupFilterCategory back =
            prior && *prior != PopupFilterCategory::snippets ? *prior : PopupFilterCategory::all;
        setCategoryFilter(back);
        host_.announce("All items shown");
        return;
    }
    // Read before the setter runs, or snippets would be remembered as its own predecessor.
    const PopupFilterCategory previous = categoryFilter.get();
    setCategoryFilter(PopupFilterCategory::snippets);
    priorCategoryFilterBeforeSnippets.set(previous);
    const std::int64_t count = history_.clips().snippetCount().get();
    host_.announce("Snippets filter on, " + std::to_string(count) + (count == 1 ? " snippet" : " snippets"));
}

} // namespace velmora
