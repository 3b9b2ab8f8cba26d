#pragma once

#include <memory>

namespace velmora {

class ClipboardPopupViewModel;
class Executor;
class PopupActionsPane;
class PopupDetailEdits;
class PopupDetailPane;
class PopupItemActions;
class PopupListPane;
class PopupMultiClip;
class PopupWritingPane;

// The popup's panes as the views are handed them: a view keeps the ones it shows
// and never sees the model that owns them. Each includes the header of the
// panes it uses, so a change to one pane rebuilds only what uses it.
struct PopupPanes {
    PopupListPane& list;
    PopupDetailPane& detail;
    PopupDetailEdits& edits;
    PopupActionsPane& actions;
    PopupWritingPane& writing;
    // What the popup does to one clip: its banners, pins and revealed secrets.
    PopupItemActions& itemActions;
    // Several clips at once and the paste stack.
    PopupMultiClip& multiClip;
    // Where the panes' callbacks start their work (a save, a refresh of files).
    Executor& main;
    // Whether the panes still exist, for callbacks that must not keep them alive.
    std::weak_ptr<bool> lifetime;
};

// The panes of this model, for the places that build views from it.
PopupPanes popupPanesOf(ClipboardPopupViewModel& model);

} // namespace velmora
