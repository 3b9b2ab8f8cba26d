#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupKeyEvent.hpp"

namespace velmora {

void ClipboardPopupViewModel::moveCustomCategorySelection(int delta) {
    auto picker = customCategoryPicker.get();
    if (!picker) return;
    const int rows = picker->rowCount();
    picker->highlightedIndex = ((picker->highlightedIndex + delta) % rows + rows) % rows;
    customCategoryPicker.set(std::move(picker));
}

void ClipboardPopupViewModel::submitCustomCategorySelection() {
    const auto picker = customCategoryPicker.get();
    if (!picker) return;
    const int index = picker->highlightedIndex;
    std::optional<std::string> label;
    if (index >= 1 && index <= static_cast<int>(picker->customLabels.size())) {
        label = picker->customLabels[static_cast<std::size_t>(index - 1)];
    }
    displayList_->setAICategoryFilter(std::move(label));
    customCategoryPicker.set(std::nullopt);
}

void ClipboardPopupViewModel::closeCustomCategoryPicker() {
    if (customCategoryPicker.get()) customCategoryPicker.set(std::nullopt);
}

// The open picker keeps every key but Escape; a key with Shift, Ctrl, Alt or
// Super held is kept and does nothing.
bool ClipboardPopupViewModel::handleCustomCategoryPickerKey(const PopupKeyEvent& event) {
    const PopupKeyModifiers& held = event.modifiers;
    const bool modified = held.shift || held.ctrl || held.alt || held.super;
    switch (event.key) {
    case PopupKey::upArrow:
        if (!modified) listPane_->navigateUp();
        return true;
    case PopupKey::downArrow:
        if (!modified) listPane_->navigateDown();
        return true;
    case PopupKey::returnKey:
        if (!modified) listPane_->submit();
        return true;
    case PopupKey::escape: closeCustomCategoryPicker(); return true;
    default:
        return true;
    }
}

} // namespace velmora
