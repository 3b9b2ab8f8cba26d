/*
 * Maps the kind of an item action to the usage event that counts it, reading nothing else from the
 * action.
 */
#include "app/popup/PopupActionTelemetry.hpp"

#include "app/popup/PopupItemAction.hpp"

namespace velmora {

TelemetryEvent popupActionTelemetryEvent(const PopupItemAction& action) {
    using Kind = PopupItemAction::Kind;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a kind added without an event.
    switch (action.kind) {
    case Kind::toggleReveal: return TelemetryEvent::actionReveal;
    case Kind::openLink: return TelemetryEvent::actionOpenLink;
    case Kind::togglePin: return TelemetryEvent::actionPinToggle;
    case Kind::assignCategory: return TelemetryEvent::actionCategoryAssign;
    case Kind::removeCategory: return TelemetryEvent::actionCategoryRemove;
    case Kind::renameCategory: return TelemetryEvent::actionCategoryRename;
    case Kind::deleteCategory: return TelemetryEvent::actionCategoryDelete;
    case Kind::alwaysFileHere: return TelemetryEvent::actionAlwaysFileHere;
    case Kind::transform: return TelemetryEvent::actionTransform;
    case Kind::mergeSelectionWithAI: return TelemetryEvent::actionMergeWithAI;
    case Kind::addNote: return TelemetryEvent::actionNote;
    // Pasting, copying or stacking a selection maps to the same event as the single-clip action,
    // so those counts do not tell one clip from several. Deleting does: deleteSelection and
    // deleteItem have separate events.
    case Kind::pasteSelection: return TelemetryEvent::actionPaste;
    case Kind::copySelection: return TelemetryEvent::actionCopy;
    case Kind::addSelectionToPasteStack: return TelemetryEvent::actionPasteStackAdd;
    case Kind::deleteSelection: return TelemetryEvent::actionDeleteSelection;
    case Kind::paste: return TelemetryEvent::actionPaste;
    case Kind::pasteAsPlainText: return TelemetryEvent::actionPastePlainText;
    case Kind::copy: return TelemetryEvent::actionCopy;
    case Kind::saveImage: return TelemetryEvent::actionSaveImage;
    case Kind::share: return TelemetryEvent::actionShare;
    case Kind::addToPasteStack: return TelemetryEvent::actionPasteStackAdd;
    case Kind::newCategory: return TelemetryEvent::actionCategoryNew;
    case Kind::rewriteWithAI: return TelemetryEvent::actionRewriteWithAI;
    case Kind::cleanUpFormatting: return TelemetryEvent::actionCleanUpFormatting;
    case Kind::edit: return TelemetryEvent::actionEdit;
    case Kind::saveAsSnippet: return TelemetryEvent::actionSaveAsSnippet;
    case Kind::rename: return TelemetryEvent::actionRename;
    case Kind::deleteItem: return TelemetryEvent::actionDelete;
    case Kind::showInfo: return TelemetryEvent::actionShowInfo;
    }
    // Each case returns, so only a kind with no case above gets here, and it is counted as
    // actionShowInfo. A new kind therefore needs its own case, or it inflates that count.
    return TelemetryEvent::actionShowInfo;
}

} // namespace velmora
