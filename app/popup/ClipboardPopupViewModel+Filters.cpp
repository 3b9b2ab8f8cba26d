/*
 * Changes the popup's two filters and derives the choices offered for them from the loaded clips.
 * Both setters ignore an unchanged value and otherwise rebuild the list.
 */
#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/history/ClipboardManager.hpp"
#include "app/popup/PopupFilterChoices.hpp"

#include <algorithm>

namespace velmora {

void ClipboardPopupViewModel::setCategoryFilter(PopupFilterCategory category) {
    if (category == categoryFilter.get()) return;
    categoryFilter.set(category);
    // Moving to anything but snippets drops the category remembered from before snippets, so a
    // later return cannot restore an outdated one.
    if (category != PopupFilterCategory::snippets && priorCategoryFilterBeforeSnippets.get()) {
        priorCategoryFilterBeforeSnippets.set(std::nullopt);
    }
    updateFilteredItems();
}

void ClipboardPopupViewModel::setAICategoryFilter(std::optional<std::string> label) {
    if (label == aiCategoryFilter.get()) return;
    aiCategoryFilter.set(std::move(label));
    updateFilteredItems();
}

std::vector<PopupFilterCategory> ClipboardPopupViewModel::availableTypeFilters() {
    const bool warmupPending = cacheWarmupScheduled_ || cacheWarmupRunning_;
    const auto& items = manager_.clipboardItems();
    offeredTypeFilters_ = PopupFilterChoices::foundCategories(
        items, [this, warmupPending](const VelmoraItem& item) -> std::optional<PopupFilterCategory> {
            // While the cache is still warming, clips without a cached category are passed over
            // instead of being classified on the spot. The offered types can therefore be
            // incomplete until warm-up ends.
            if (warmupPending && !categoryCacheHit(item)) return std::nullopt;
            return cachedPrimaryCategory(item);
        });
    return PopupFilterChoices::typeFilters(offeredTypeFilters_);
}

std::vector<std::string> ClipboardPopupViewModel::availableAICategories() const {
    return PopupFilterChoices::aiCategories(manager_.clipboardItems(), currentCategoryRules());
}

// Clears a filter whose label no clip offers any longer. Going through the setter also rebuilds
// the list, which would otherwise stay filtered by the vanished label.
void ClipboardPopupViewModel::reconcileAICategoryFilter() {
    const auto label = aiCategoryFilter.get();
    if (!label) return;
    const auto offered = availableAICategories();
    if (std::find(offered.begin(), offered.end(), *label) == offered.end()) setAICategoryFilter(std::nullopt);
}

} // namespace velmora
