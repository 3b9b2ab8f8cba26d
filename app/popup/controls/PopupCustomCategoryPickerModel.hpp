#pragma once

#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupFacetTitle.hpp"
#include "app/popup/PopupSortOrder.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the custom category picker card shows for its state and the current
// label filter: the "All Categories" row, then one row per custom label (its
// title fitted like the filter menu's), which row is highlighted, which one
// carries the check mark, and how tall the list may grow before it scrolls.
class PopupCustomCategoryPickerModel {
public:
    PopupCustomCategoryPickerModel() = delete;

    static constexpr const char* allCategoriesTitle = "All Categories";
    static constexpr const char* headerTitle = "Custom Categories";
    static constexpr const char* identifier = "velmora-popup.custom-category-picker";
    static constexpr double cardWidth = 220;
    static constexpr double rowPitch = 30;
    static constexpr double listCap = 240;

    struct Row {
        // None: the "All Categories" row.
        std::optional<std::string> label;
        std::string title;
        bool highlighted = false;
        bool checked = false;
        bool operator==(const Row&) const = default;
    };

    static std::vector<Row> rows(const CustomCategoryPickerState& state, const std::optional<std::string>& selectedLabel,
                                 double maxWidth, const PopupFacetTitle::Measure& measure);
    // The list's maximum height for `labelCount` custom labels.
    static double maxListHeight(std::size_t labelCount);
};

// The sort menu's label for an order: the bare symbol for the default order,
// the symbol and the order's title in the accent colour for any other.
class PopupSortMenuModel {
public:
    PopupSortMenuModel() = delete;

    static constexpr const char* symbol = "arrow.up.arrow.down";
    static constexpr const char* identifier = "velmora-popup.sort-menu";
    static constexpr const char* helpText = "Sort clipboard history";
    static constexpr const char* accessibilityLabel = "Sort";

    // Whether the label names the order beside the symbol.
    static bool showsTitle(PopupSortOrder order) { return order != PopupSortOrder::dateDescending; }
};

} // namespace velmora
