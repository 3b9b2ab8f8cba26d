#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The keyboard state of the custom category picker. Index 0 is "All
// Categories"; index i from 1 is customLabels[i - 1].
struct CustomCategoryPickerState {
    std::vector<std::string> customLabels;
    int highlightedIndex = 0;

    CustomCategoryPickerState() = default;
    CustomCategoryPickerState(std::vector<std::string> labels, const std::optional<std::string>& activeLabel)
        : customLabels(std::move(labels)) {
        if (!activeLabel) return;
        const auto found = std::find(customLabels.begin(), customLabels.end(), *activeLabel);
        if (found != customLabels.end()) highlightedIndex = static_cast<int>(found - customLabels.begin()) + 1;
    }

    int rowCount() const { return static_cast<int>(customLabels.size()) + 1; }

    bool operator==(const CustomCategoryPickerState&) const = default;
};

} // namespace velmora
