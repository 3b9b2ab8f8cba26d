#pragma once

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupWritingPane.hpp"

namespace velmora {

class ClipboardPopupViewModel;
class PopupItemActions;

// The popup's panes as the views are handed them: a view keeps the ones it shows
// and never sees the model that owns them.
struct PopupPanes {
    PopupListPane& list;
    PopupDetailPane& detail;
    PopupDetailEdits& edits;
    PopupActionsPane& actions;
    PopupWritingPane& writing;
    // What the popup does to one clip: its banners, pins and revealed secrets.
    PopupItemActions& itemActions;
    // The model itself, opaque here: handed on to the detail pane's builders
    // (DetailPreviewPanel::make, PaneEditActions::make), which read it whole.
    ClipboardPopupViewModel& owner;
};

// The panes of this model, for the places that build views from it.
PopupPanes popupPanesOf(ClipboardPopupViewModel& model);

} // namespace velmora
