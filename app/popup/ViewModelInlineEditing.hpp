#pragma once

#include "app/popup/PopupInlineEditing.hpp"

namespace velmora {

class PopupDetailEdits;

// The popup's inline edits as the popup's edits part carries them out.
class ViewModelInlineEditing final : public PopupInlineEditing {
public:
    // The edits outlive this object.
    explicit ViewModelInlineEditing(PopupDetailEdits& edits) : edits_(edits) {}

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
    PopupDetailEdits& edits_;
};

} // namespace velmora
