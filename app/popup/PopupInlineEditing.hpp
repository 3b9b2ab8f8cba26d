#pragma once

#include <optional>
#include <string>

namespace velmora {

// The popup's inline editing and renaming as the rest of the view model
// reaches them: whether an edit is open and of which clip, the Ctrl+E and
// Ctrl+R starts, and the edit's reactions to the popup's state.
class PopupInlineEditing {
public:
    virtual ~PopupInlineEditing() = default;

    virtual bool isEditingInline() const = 0;
    // The clip of the open edit; none when no edit is open.
    virtual std::optional<std::string> inlineEditItemID() const = 0;
    // The open edit writes a new snippet (not a row of the list).
    virtual bool inlineEditIsNewSnippet() const = 0;
    // When the open edit is asking whether to discard its new snippet,
    // withdraws the question and returns true; false otherwise.
    virtual bool keepEditingNewSnippetDraft() = 0;
    // Returns to an open edit or starts editing the highlighted text clip.
    virtual bool editSelectedItem() = 0;
    // Starts renaming the highlighted clip when it may be renamed.
    virtual bool renameSelectedItem() = 0;
    // Ends the open edit without saving.
    virtual void cancelInlineEdit() = 0;
    // Re-evaluates whether the open edit's draft may hold a secret.
    virtual void reassessInlineEditSecrecy() = 0;
    // The popup opened: ends an edit whose clip is gone, then resumes the edit.
    virtual void popupWillShow() = 0;
};

} // namespace velmora
