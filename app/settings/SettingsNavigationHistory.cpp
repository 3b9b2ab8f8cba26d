/*
 * Keeps the list of visited settings tabs and moves a cursor over it, with Back and Forward
 * searching outward from the cursor for the nearest tab in the visible set.
 */
#include "app/settings/SettingsNavigationHistory.hpp"

namespace velmora {

void SettingsNavigationHistory::visit(SettingsTab tab) {
    if (index >= 0 && index < static_cast<int>(stack.size()) && stack[static_cast<std::size_t>(index)] == tab) return;
    // Cuts off what Forward could reach: with A, B, C and the cursor on B, visiting D leaves A, B,
    // D and the cursor on D.
    stack.resize(static_cast<std::size_t>(index) + 1);
    stack.push_back(tab);
    index = static_cast<int>(stack.size()) - 1;
}

bool SettingsNavigationHistory::canGoBack(const TabSet& visible) const {
    for (int position = index - 1; position >= 0; --position)
        if (visible.contains(stack[static_cast<std::size_t>(position)])) return true;
    return false;
}

bool SettingsNavigationHistory::canGoForward(const TabSet& visible) const {
    for (auto position = static_cast<std::size_t>(index) + 1; position < stack.size(); ++position)
        if (visible.contains(stack[position])) return true;
    return false;
}

std::optional<SettingsTab> SettingsNavigationHistory::back(const TabSet& visible) {
    for (int position = index - 1; position >= 0; --position) {
        if (visible.contains(stack[static_cast<std::size_t>(position)])) {
            // The cursor jumps over hidden entries without removing them, so they can be reached
            // again once visible.
            index = position;
            return stack[static_cast<std::size_t>(position)];
        }
    }
    return std::nullopt;
}

std::optional<SettingsTab> SettingsNavigationHistory::forward(const TabSet& visible) {
    for (auto position = static_cast<std::size_t>(index) + 1; position < stack.size(); ++position) {
        if (visible.contains(stack[position])) {
            index = static_cast<int>(position);
            return stack[position];
        }
    }
    return std::nullopt;
}

} // namespace velmora
