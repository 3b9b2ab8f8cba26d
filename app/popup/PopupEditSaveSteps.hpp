#pragma once

#include <string>

namespace velmora {

struct VelmoraItem;

// What the inline editor asks of the edit session once a save is done, and whether the edited
// clip's secret is revealed (its draft is then not concealed). The detail edits answer it: made
// after the editor, they connect to it as they are made.
class PopupEditSaveSteps {
public:
    virtual ~PopupEditSaveSteps() = default;

    virtual bool isRevealed(const std::string& itemID) const = 0;
    // Ends the open edit's session (the draft is gone, the search field takes the keyboard back).
    virtual void finishInlineEditSession() = 0;
    // Tells the user the edited clip (or snippet) was deleted meanwhile.
    virtual void confirmEditedClipGone(bool isSnippet) = 0;
    // Hides the edited clip's secret again.
    virtual void endInlineEditReveal() = 0;
    // Pastes a saved clip.
    virtual void pasteSaved(const VelmoraItem& item) = 0;
    // Shows a snippet just created in the list, opening the pane when asked.
    virtual void showCreatedSnippet(const VelmoraItem& snippet, bool openPane) = 0;
};

} // namespace velmora
