/*
 * Turns the picker's state and the selected label into rows, with "All Categories" first and the
 * custom labels after it in their stored order, and works out the list's height limit.
 */
#include "app/popup/controls/PopupCustomCategoryPickerModel.hpp"

#include <algorithm>

namespace velmora {

std::vector<PopupCustomCategoryPickerModel::Row>
PopupCustomCategoryPickerModel::rows(const CustomCategoryPickerState& state,
                                     const std::optional<std::string>& selectedLabel, double maxWidth,
                                     const PopupFacetTitle::Measure& measure) {
    std::vector<Row> rows;
    Row all;
    all.title = allCategoriesTitle;
    all.highlighted = state.highlightedIndex == 0;
    all.checked = !selectedLabel.has_value();
    rows.push_back(std::move(all));
    const auto titles = PopupFacetTitle::displayTitles(state.customLabels, maxWidth, measure);
    // Index 0 belongs to "All Categories", so customLabels[0] is highlighted at index 1.
    int index = 1;
    for (const std::string& label : state.customLabels) {
        Row row;
        row.label = label;
        row.title = PopupFacetTitle::lookup(titles, label);
        row.highlighted = state.highlightedIndex == index;
        // An empty selection equals no label, leaving the check mark on the first row alone.
        row.checked = selectedLabel == label;
        rows.push_back(std::move(row));
        ++index;
    }
    return rows;
}

double PopupCustomCategoryPickerModel::maxListHeight(std::size_t labelCount) {
    // The extra 1 counts the "All Categories" row: 3 labels give 4 * 30 + 4 = 124, while 7 give
    // 244, cut to 240.
    return std::min(listCap, static_cast<double>(labelCount + 1) * rowPitch + 4);
}

} // namespace velmora
