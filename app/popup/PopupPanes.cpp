/*
 * Gathers one model's panes, main executor and lifetime watch into a PopupPanes, which borrows the
 * panes by reference and owns none.
 */
#include "app/popup/PopupPanes.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"

namespace velmora {

PopupPanes popupPanesOf(ClipboardPopupViewModel& model) {
    return PopupPanes{model.listPane(),    model.detailPane(),  model.detailEdits(),  model.actionsPane(),
                      model.writingPane(), model.itemActions(), model.multiClip(),  model.mainExecutor(),
                      model.lifetime()};
}

} // namespace velmora
