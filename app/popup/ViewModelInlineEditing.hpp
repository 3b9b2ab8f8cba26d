#pragma once

#include "app/popup/PopupInlineEditing.hpp"

namespace velmora {

class ClipboardPopupViewModel;

// The popup's inline edits as the view model's own operations carry them out.
class ViewModelInlineEditing final : public PopupInlineEditing {
public:
    // The view model owns this object and outlives it.
    explicit ViewModelInlineEditing(ClipboardPopupViewModel& viewModel) : viewModel_(viewModel) {}

    bool isEditingInline() const override;
    std::optional<std::string> inlineEditItemID() const override;
    bool inlineEditIsNewSnippet() const override;
    bool keepEditingNewSnippetDraft() override;
    bool editSelectedItem() override;
    bool renameSelectedItem() override;
    void cancelInlineEdit() override;
    void reassessInlineEditSecrecy() override;
    void popupWillShow() override;

private:
    ClipboardPopupViewModel& viewModel_;
};

} // namespace velmora
