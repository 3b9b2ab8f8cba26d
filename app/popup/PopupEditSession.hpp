#pragma once

#include <string>

namespace velmora {

// The open edit's session and the rename, as the parts that work on the open edit reach them:
// the writing drafts and several clips at once. The detail edits answer it.
class PopupEditSession {
public:
    virtual ~PopupEditSession() = default;

    // A row is being renamed; ending the rename closes its field.
    virtual bool isRenaming() const = 0;
    virtual void endRename() = 0;
    // Brings back the open edit instead of starting another over it.
    virtual void returnToOpenInlineEdit() = 0;
    // Selects the row of the edited (or drafted-from) clip when the list shows it.
    virtual void selectInlineEditedClip(const std::string& itemID) = 0;
    // Re-checks whether the open edit may hold a secret.
    virtual void reassessInlineEditSecrecy() = 0;
    // Hides the edited clip's secret again.
    virtual void endInlineEditReveal() = 0;
    // Ends the open edit: the draft is gone and the search field takes the keyboard back.
    virtual void finishInlineEditSession() = 0;
};

} // namespace velmora
