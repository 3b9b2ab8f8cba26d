#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/PopupInlineEdit.hpp"

#include <optional>
#include <string>

namespace velmora {

class PopupRootContext;

// The root's detail pane: whether it is open, the clip it shows (the one in
// an inline edit, else the selected row), the new-snippet draft it holds, and
// the edit left open on a clip that is gone. Main thread only.
class PopupRootDetailPane {
public:
    PopupRootDetailPane(PopupRootContext& context, bool isVisible);
    PopupRootDetailPane(const PopupRootDetailPane&) = delete;
    PopupRootDetailPane& operator=(const PopupRootDetailPane&) = delete;

    bool isDetailVisible() const { return isDetailVisible_; }
    void setDetailVisible(bool visible);
    std::optional<VelmoraItem> selectedItem() const;
    // The selected row's clip as the list holds it, for a look within this turn: the list's
    // next change may replace it. A clip is not copied (its whole text with it) to be looked at.
    const VelmoraItem* selectedListItem() const;
    std::optional<VelmoraItem> paneItem() const;
    bool isDetailPanePresent() const;
    // The view tells which clip its detail pane shows (none when the pane is
    // hidden); each time that changes to a clip, a peer's edit of it counts as seen.
    void noteDetailPaneShows(const std::optional<std::string>& id);
    std::optional<PopupInlineEdit> newSnippetDraft() const;
    bool canBeginNewSnippetDraft() const;
    void beginNewSnippetDraft();

    // --- the root's steps
    // The pane opens where the view model holds a pane or an edit open; the view model is told.
    void appear();
    // The view model is told whether the pane is open.
    void mirrorDetailVisibility();
    // An inline edit whose clip went away is ended, and the user told.
    void reconcileOrphanedEdit();

private:
    PopupRootContext& context_;
    bool isDetailVisible_ = false;
    std::optional<std::string> detailPaneShows_;
    bool lastOrphaned_ = false;
};

} // namespace velmora
