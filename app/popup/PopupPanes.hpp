#pragma once

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupWritingPane.hpp"

#include <memory>

namespace velmora {

class ClipboardPopupViewModel;
class Executor;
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
    // Where the panes' callbacks start their work (a save, a refresh of files).
    Executor& main;
    // Whether the panes still exist, for callbacks that must not keep them alive.
    std::weak_ptr<bool> lifetime;
};

// The panes of this model, for the places that build views from it.
PopupPanes popupPanesOf(ClipboardPopupViewModel& model);

} // namespace velmora
