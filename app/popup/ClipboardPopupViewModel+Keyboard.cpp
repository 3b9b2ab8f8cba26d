#include "app/popup/ClipboardPopupViewModel.hpp"

#include "app/popup/PopupKeyEvent.hpp"

namespace velmora {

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
    case PopupKey::escape: actionsPane_->closeCustomCategoryPicker(); return true;
    default:
        return true;
    }
}

} // namespace velmora
