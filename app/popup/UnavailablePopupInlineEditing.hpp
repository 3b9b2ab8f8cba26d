#pragma once

#include "app/popup/PopupInlineEditing.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

// Stands in for inline editing and renaming until they are built: no edit is
// ever open, every start is refused, and the first refusal logs that editing
// is unavailable.
class UnavailablePopupInlineEditing final : public PopupInlineEditing {
public:
    bool isEditingInline() const override { return false; }
    std::optional<std::string> inlineEditItemID() const override { return std::nullopt; }
    bool inlineEditIsNewSnippet() const override { return false; }
    bool keepEditingNewSnippetDraft() override { return false; }
    bool editSelectedItem() override;
    bool renameSelectedItem() override;
    void cancelInlineEdit() override {}
    void reassessInlineEditSecrecy() override {}
    void popupWillShow() override {}

private:
    void refuse(const char* operation);

    const Logger logger_{"PopupInlineEditing"};
    bool logged_ = false;
};

} // namespace velmora
