#pragma once

#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupListRowPorts.hpp"
#include "app/popup/PopupSortOrder.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class PopupHistory;

// What the popup's list is narrowed and ordered by besides the search: the type filter (with
// the one it goes back to when the snippets filter is turned off), the category label and the
// sort order. A change has the rows built again through PopupRowsRebuild.
class PopupListFilters {
public:
    // Observed state: anyone reads and subscribes, only the filters change it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupListFilters>;
    using SortOrder = PopupSortOrder;

    struct Dependencies {
        explicit Dependencies(PopupHistory& popupHistory) : history(popupHistory) {}

        PopupHistory& history;
        // The user's category rules, read at each use.
        std::function<PopupCategoryRules()> categoryRules;
        // Speaks a confirmation.
        std::function<void(const std::string&)> announce;
    };

    // `rows` outlive the filters.
    PopupListFilters(Dependencies dependencies, PopupRowsRebuild& rows);
    PopupListFilters(const PopupListFilters&) = delete;
    PopupListFilters& operator=(const PopupListFilters&) = delete;

    Observed<SortOrder> sortOrder{SortOrder::dateDescending};
    void setSortOrder(SortOrder order);
    Observed<PopupFilterCategory> categoryFilter{PopupFilterCategory::all};
    void setCategoryFilter(PopupFilterCategory category);
    Observed<std::optional<PopupFilterCategory>> priorCategoryFilterBeforeSnippets{std::nullopt};
    Observed<std::optional<std::string>> aiCategoryFilter{std::nullopt};
    void setAICategoryFilter(std::optional<std::string> label);
    std::vector<std::string> availableAICategories() const;
    void toggleSnippetsFilter();
    void reconcileAICategoryFilter();

private:
    PopupHistory& history_;
    std::function<PopupCategoryRules()> categoryRules_;
    std::function<void(const std::string&)> announce_;
    PopupRowsRebuild& rows_;
};

} // namespace velmora
